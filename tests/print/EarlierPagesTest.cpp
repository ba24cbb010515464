// A page printed without the pages of its form before it (Print Selected, Print Remaining, Print
// Changed, a verification reprint, a PDF of a selection) still gets their soft fonts and macros,
// and prints as it does in Print All.
#include "docset/PackageFile.h"
#include "print/PclPrintPages.h"
#include "print/PrintRun.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include "laserfold/interpreter.h"
#include "laserfold/recording_device.h"
#include "pcl/RasterDevice.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

QByteArray Esc(const char* text) { return QByteArray(1, '\x1b') + text; }

// A bitmap font header (64 bytes): font type 1, symbol set 14, height 48 quarter dots.
QByteArray FontHeader() {
    QByteArray h(64, '\0');
    h[1] = 64;
    h[3] = 1;
    h[15] = 0x0E;
    h[19] = 0x30;
    h[25] = 0x05;
    h[26] = 0x10;
    return h;
}

// One character cell: 16 x 16 dots, rows of the given pattern, advance 20 dots.
QByteArray Character(std::uint8_t row) {
    QByteArray c(16, '\0');
    c[0] = 4;
    c[2] = 14;
    c[3] = 1;
    c[9] = 16;  // top offset
    c[11] = 16; // width
    c[13] = 16; // height
    c[15] = 80; // advance in quarter dots
    for (int i = 0; i < 16; ++i)
        c.append(QByteArray(2, char(row)));
    return c;
}

// Page 1 resets the printer, downloads font 3 (its "A" a striped block) and defines macro 5 (a
// bar across the head of the sheet), and prints a box of its own. Page 2 sets text in font 3 and
// runs macro 5; alone, it would print Courier A's and no bar.
QByteArray SoftPage1() {
    return Esc("E") + Esc("*c3D") + Esc(")s64W") + FontHeader() + Esc("*c65E") + Esc("(s48W") + Character(0xAA) +
           Esc("&f5y0X") + Esc("*p100x100Y") + Esc("*c1200a30b0P") + Esc("&f1X") + Esc("*p300x1500Y") +
           Esc("*c90a90b0P") + "ONE";
}
QByteArray SoftPage2() { return Esc("*p300x600Y") + Esc("(3X") + "AAAA" + Esc("&f5Y") + Esc("&f2X"); }
QByteArray SoftPage3() { return Esc("*p300x900Y") + "THREE"; }

TDocSetForm* AddForm(TDocSet& set, const QString& name, const QList<QByteArray>& pages) {
    auto form = std::make_unique<TDocSetForm>(name, name + " description", 1, "BORROWER", "LTR", true, false, false,
                                              QString());
    for (int p = 1; p <= pages.size(); ++p)
        form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), pages[p - 1]));
    TDocSetForm* raw = form.get();
    set.fForms.Add(name, std::move(form));
    return raw;
}

class EarlierPagesTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "print_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        AddForm(set, "PLAIN", {Esc("E") + "PLAIN:1"});
        soft = AddForm(set, "SOFT", {SoftPage1(), SoftPage2(), SoftPage3()});
        AddForm(set, "LAST", {Esc("E") + "LAST:1"});
        tree.Build(&set);
    }
    // The pages of a job as the printer's drawing surface gets them, on paper.
    static QList<QImage> Pages(const QByteArray& job) {
        TRasterOptions look;
        look.depth = 1;
        look.forScreen = false;
        QList<QImage> pages;
        DrawJobPages(job, look, [&pages](const TJobPage& page) {
            pages << page.image;
            return true;
        });
        return pages;
    }
    const TTreeNode* SoftPage(int n) const { return tree.FindForm("SOFT")->children.at(n - 1).get(); }
    static std::string Md5(const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    }

    TDocSet set;
    TDocTreeModel tree;
    TDocSetForm* soft = nullptr;
};

// Print All writes what it wrote before pages learned to carry the definitions of the pages
// before them: every page of a form follows its predecessor there. The hashes were taken of the
// jobs the writer made before that change.
TEST_F(EarlierPagesTest, PrintAllBytesStayAsTheyWere) {
    struct Case {
        const char* what;
        bool formNames, barCodes, duplex;
        int copies;
        TPrintOrder order;
        const char* fixtureMd5;
        const char* demoMd5;
    };
    const Case cases[] = {
        {"plain", false, false, false, 0, TPrintOrder::AsDisplayed, "31e616e1eddf6a181529929bcd1d56cb",
         "caceebae05c77f73801f8bff2c1880f2"},
        {"stamps and a copy", true, true, false, 1, TPrintOrder::AsDisplayed, "8244d07cfdb369d0f1fa605fb89812d0",
         "174a73c8e269e53bcdc58ba586d167af"},
        {"duplex, legal first", false, false, true, 0, TPrintOrder::LegalFirst, "2f38c59d0cf72607a0bd02934a3e0929",
         "88b95a7f30fea53095017a24d0a837e3"},
    };
    TQXRMemoryStream demoBytes;
    demoBytes.LoadFromFile(QStringLiteral(FOLIO_SAMPLES_DIR "/demo.qrb"));
    std::unique_ptr<TDocSet> demo = ReadPackage(demoBytes).set;
    ASSERT_TRUE(demo);
    TDocTreeModel demoTree;
    demoTree.Build(demo.get());
    for (const Case& c : cases) {
        TPrintRunOptions o;
        o.formNames = c.formNames;
        o.barCodes = c.barCodes;
        o.duplex = c.duplex;
        o.additionalCopies = c.copies;
        o.order = c.order;
        o.footers = QStringList{"ORIGINAL", "COPY 1", "", ""};
        EXPECT_EQ(Md5(RunPrint(tree, o).job), std::string(c.fixtureMd5)) << c.what;
        EXPECT_EQ(Md5(RunPrint(demoTree, o).job), std::string(c.demoMd5)) << c.what;
    }
}

// Page 2 printed alone draws as page 2 of Print All: font 3's striped A's and macro 5's bar, and
// nothing of page 1. Drawn from its own bytes only, it has neither: the fixture shows the fault.
TEST_F(EarlierPagesTest, APageAloneDrawsAsInPrintAll) {
    TPrintRunOptions o;
    const QList<QImage> all = Pages(RunPrint(tree, o).job);
    ASSERT_EQ(all.size(), 5); // PLAIN:1, SOFT:1-3, LAST:1
    EXPECT_NE(all[2], Pages(SoftPage2()).value(0)) << "page 2 does not need page 1 in this fixture";

    o.whatToPrint = TWhatToPrint::Selected;
    const QByteArray alone = RunPrint(tree, o, {SoftPage(2)}).job;
    const QList<QImage> pages = Pages(alone);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0] == all[2]) << "page 2 alone differs from page 2 of Print All";
    EXPECT_FALSE(alone.contains("ONE")) << "page 1's text is in the job";
}

// Print Selected, Remaining and Changed, with copies and stamps: each page as in Print All (with
// the same stamps), the definitions written once for each run of pages that starts in the middle
// of the form.
TEST_F(EarlierPagesTest, SelectionsRemaindersAndCopies) {
    struct Case {
        const char* what;
        TWhatToPrint whatToPrint;
        QList<int> softPages; // the SOFT pages selected
        int copies;
        bool barCodes;
        QList<int> allPages; // the pages of Print All the job's pages must match, 0-based
        int downloads;       // times the font header is in the job
    };
    soft->fChanged = true;
    const Case cases[] = {
        {"pages 2 and 3, one extra copy: page 2 of each copy starts a run",
         TWhatToPrint::Selected,
         {2, 3},
         1,
         false,
         {2, 3, 2, 3},
         2},
        {"page 3 alone, with bar codes as a verification reprint prints it",
         TWhatToPrint::Selected,
         {3},
         0,
         true,
         {3},
         1},
        {"remaining from page 2: page 3 follows it", TWhatToPrint::Remaining, {2}, 0, false, {2, 3, 4}, 1},
        {"changed: the whole form from its first page", TWhatToPrint::Changed, {}, 0, false, {1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        TPrintRunOptions o;
        o.barCodes = c.barCodes;
        const QList<QImage> all = Pages(RunPrint(tree, o).job);
        o.whatToPrint = c.whatToPrint;
        o.additionalCopies = c.copies;
        TTreeSelection selected;
        for (int n : c.softPages)
            selected << SoftPage(n);
        const QByteArray job = RunPrint(tree, o, selected).job;
        const QList<QImage> pages = Pages(job);
        ASSERT_EQ(pages.size(), c.allPages.size()) << c.what;
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i] == all[c.allPages[i]]) << c.what << ": page " << i + 1;
        EXPECT_EQ(job.count("\x1b)s64W"), c.downloads) << c.what;
    }
}

// The PDF of a selection: the job Laserfold gets sets page 2's A's from the downloaded font and
// runs the macro, as the raster device draws it.
TEST_F(EarlierPagesTest, PdfOfASelectionCarriesTheFontAndTheMacro) {
    TPrintRunOptions o;
    const QByteArray all = GetPCLToCreatePDF(tree, o, {}, false, false);
    const QByteArray selection = GetPCLToCreatePDF(tree, o, {SoftPage(2)}, true, false);
    const QList<QImage> pages = Pages(selection);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0] == Pages(all).value(2));

    lftest::TempFolderSweep sweep;
    laserfold::LfState S;
    std::string log;
    S.io.log = &log;
    lftest::RecordingDevice device;
    S.device = &device;
    laserfold::PCL_Init(S);
    laserfold::LfMemoryInput in(selection.constData(), std::size_t(selection.size()));
    laserfold::PCL_ByteLoop(S, in);
    laserfold::PCL_FinishRun(S);
    sweep.folder = S.tempFolder;
    EXPECT_EQ(device.characters.size(), 4u) << "the four A's drawn from the soft font";
    std::u32string text;
    for (const auto& run : device.runs)
        text += run.Text();
    EXPECT_EQ(text.find(U"AAAA"), std::u32string::npos) << "the A's fell back to a built-in font";
    const bool bar = std::any_of(device.rects.begin(), device.rects.end(), [](const lftest::RecordingDevice::Rect& r) {
        return r.rect.width > 250 && r.rect.height > 5 && r.rect.height < 10; // 1200 x 30 dots: 288 x 7.2 points
    });
    EXPECT_TRUE(bar) << "macro 5's bar";
}

} // namespace
