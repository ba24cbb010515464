/*
 * Tests the PCL that TQXRPrintJobStream writes. It covers the command builders; the paper-size,
 * duplex, tray and orientation commands before each page; form-feed handling; copy footers and bar
 * codes; and the steps of sending a job to a raw printer. Most tests split a job with PagePrefixes
 * and compare what stands between one page's end and the next page's preamble. A fake printer
 * factory replaces the real spooler, so the order of printer calls and the error messages can be
 * checked without a printer.
 */
#include "print/PclCommands.h"
#include "print/PrintJobStream.h"
#include "print/RawPrinter.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace {

const QByteArray E("\x1b");

class PrintJobTest : public SettingsFixture {
protected:
    // What was written before each page's preamble, in order.
    static QList<QByteArray> PagePrefixes(const QByteArray& job) {
        QList<QByteArray> prefixes;
        const QByteArray preamble = TQXRPrintJobStream::PagePreamble();
        qsizetype from = 0;
        for (qsizetype at = job.indexOf(preamble); at >= 0; at = job.indexOf(preamble, from)) {
            // A page ends at its form feed; what follows up to the next preamble is the prefix.
            const qsizetype start = from == 0 ? 0 : job.indexOf('\x0c', from - 1) + 1;
            prefixes << job.mid(start, at - start);
            // The next search starts past this preamble, so each preamble is found only once.
            from = at + preamble.size();
        }
        return prefixes;
    }

    TDocSet set;
};

TEST(PclCommands, BuildersWriteTheirCommands) {
    EXPECT_EQ(PclDuplex(), E + "&l1S");
    EXPECT_EQ(PclSimplex(), E + "&l0S");
    EXPECT_EQ(PclReset(), QByteArray("\x1b"
                                     "E"));
    EXPECT_EQ(PclPitch(10), E + "(s10.00H");
    EXPECT_EQ(PclHeight(12.5), E + "(s12.50V");
    EXPECT_EQ(PclSymbolSet("10U"), E + "(10U");
    EXPECT_EQ(PclMacroStart(10003), E + "&f10003Y" + E + "&f0X");
    EXPECT_EQ(PclMacroEndDelete(7), E + "&f1X" + E + "&f7Y" + E + "&f8X");
    EXPECT_EQ(PclMacroEmpty(7), E + "&f7Y" + E + "&f0X" + E + "&f1X");
    EXPECT_EQ(PclMacroDelete(7), E + "&f7Y" + E + "&f8X");
    EXPECT_EQ(PclPatternTransparency(1), E + "*v1O");
    EXPECT_EQ(PclFormFeed(), QByteArray("\x0c"));
    // Values that are not in the table's right-hand column snap to one that is, for example 10 → 8
    // and 11 → 12. The values 100, 0 and −3 pass through unchanged.
    const std::pair<int, int> lpi[] = {{1, 1},   {4, 4},     {5, 6},   {7, 8},   {10, 8},  {11, 12},
                                       {13, 12}, {14, 16},   {20, 16}, {21, 24}, {36, 24}, {37, 48},
                                       {99, 48}, {100, 100}, {0, 0},   {-3, -3}};
    for (const auto& [n, m] : lpi)
        EXPECT_EQ(PclLinesPerInch(n), E + "&l" + QByteArray::number(m) + "D") << n;
}

TEST_F(PrintJobTest, DuplexSheetsOfOneLetterForm) {
    TDocSetForm* form = AddTestForm(set, "F1", "LTR", 3);
    for (bool duplex : {true, false}) {
        TQXRPrintJobStream job;
        job.SetDocSet(&set);
        job.SetDuplex(duplex);
        for (int p = 1; p <= 3; ++p)
            job.AddPCLPage(PageOf(form, p));
        const QList<QByteArray> prefixes = PagePrefixes(job.Bytes());
        ASSERT_EQ(prefixes.size(), 3);
        if (duplex) {
            // ESC&l2A selects Letter and ESC&l1S duplex. Page 2 is the back of the first sheet and
            // gets no prefix. Page 3 starts a new sheet, which is marked by writing the size
            // command again, so duplex gives two size commands and simplex gives one.
            EXPECT_EQ(prefixes[0], E + "&l2A" + E + "&l1S");
            EXPECT_EQ(prefixes[1], QByteArray()); // back of sheet 1
            EXPECT_EQ(prefixes[2], E + "&l2A");   // a new sheet
        } else {
            EXPECT_EQ(prefixes[0], E + "&l2A" + E + "&l0S");
            EXPECT_EQ(prefixes[1], QByteArray());
            EXPECT_EQ(prefixes[2], QByteArray());
        }
        EXPECT_EQ(job.Bytes().count(E + "&l2A"), duplex ? 2 : 1);
    }
}

TEST_F(PrintJobTest, DuplexStartsANewSheetForEveryOtherForm) {
    TDocSetForm* a = AddTestForm(set, "A", "LTR", 1);
    TDocSetForm* b = AddTestForm(set, "B", "LTR", 2, /*duplexable*/ false);
    TQXRPrintJobStream job;
    job.SetDocSet(&set);
    job.SetDuplex(true);
    job.AddPCLPage(PageOf(a, 1));
    job.AddPCLPage(PageOf(b, 1));
    job.AddPCLPage(PageOf(b, 2));
    const QList<QByteArray> prefixes = PagePrefixes(job.Bytes());
    ASSERT_EQ(prefixes.size(), 3);
    // In duplex, a change of form starts a new sheet, and so does a page of a form that is not
    // duplexable, even where a back side would otherwise be free.
    EXPECT_EQ(prefixes[1], E + "&l2A"); // other form
    EXPECT_EQ(prefixes[2], E + "&l2A"); // not duplexable
}

TEST_F(PrintJobTest, PageSizesAndAllOnLegal) {
    TDocSetForm* letter = AddTestForm(set, "L", "Letter", 1);
    TDocSetForm* legal = AddTestForm(set, "G", "LGL", 1);
    // The Letter page's own data carries a Letter size command ahead of its marker.
    letter->Page(0)->fpclData->SetBytes(E + "&l2AL:1");
    {
        TQXRPrintJobStream job;
        job.AddPCLPage(PageOf(letter, 1));
        job.AddPCLPage(PageOf(legal, 1));
        const QList<QByteArray> prefixes = PagePrefixes(job.Bytes());
        ASSERT_EQ(prefixes.size(), 2);
        EXPECT_TRUE(prefixes[0].startsWith(E + "&l2A"));
        EXPECT_EQ(prefixes[1], E + "&l3A");
        EXPECT_EQ(job.CurrentPageSize(), "LGL");
    }
    {
        TQXRPrintJobStream job;
        job.SetPrintAllOnLegal(true);
        job.AddPCLPage(PageOf(letter, 1));
        job.AddPCLPage(PageOf(legal, 1));
        // With everything on Legal, even the size command inside the page's own data is rewritten,
        // so ESC&l3A appears twice: once in the prefix and once in the page.
        EXPECT_EQ(job.Bytes().count(E + "&l2A"), 0); // the page's own letter command became legal
        EXPECT_EQ(PagePrefixes(job.Bytes())[0], E + "&l3A" + E + "&l0S");
        EXPECT_EQ(job.Bytes().count(E + "&l3A"), 2);
    }
}

TEST_F(PrintJobTest, TraysFollowThePaper) {
    TDocSetForm* letter = AddTestForm(set, "L", "LTR", 1);
    TDocSetForm* legal = AddTestForm(set, "G", "LGL", 1);
    TQXRPrintJobStream job;
    job.SetLetterTray("&l4H");
    job.SetLegalTray("&l1H");
    job.AddPCLPage(PageOf(letter, 1));
    job.AddPCLPage(PageOf(legal, 1));
    const QList<QByteArray> prefixes = PagePrefixes(job.Bytes());
    // The tray command comes before the size command, and the tray changes along with the paper.
    EXPECT_TRUE(prefixes[0].startsWith(E + "&l4H" + E + "&l2A"));
    EXPECT_EQ(prefixes[1], E + "&l1H" + E + "&l3A");
}

TEST_F(PrintJobTest, OrientationCommandFollowsTheForm) {
    // Only portrait and unspecified give ESC&l0O; every other orientation gives ESC&l1O, written
    // right after the preamble.
    const std::pair<TpclOrientation, QByteArray> cases[] = {{pclPortrait, "&l0O"},
                                                            {pclNoOrientationSpecified, "&l0O"},
                                                            {pclLandscape, "&l1O"},
                                                            {pclReversePortrait, "&l1O"},
                                                            {pclReverseLandscape, "&l1O"}};
    TDocSetForm* form = AddTestForm(set, "O", "LTR", 1);
    for (const auto& [orientation, command] : cases) {
        form->fOrientation = orientation;
        TQXRPrintJobStream job;
        job.AddPCLPage(PageOf(form, 1));
        EXPECT_TRUE(job.Bytes().contains(TQXRPrintJobStream::PagePreamble() + E + command)) << orientation;
    }
}

TEST_F(PrintJobTest, FormFeedUnlessTheTemplateEndsWithOne) {
    TDocSetForm* form = AddTestForm(set, "T", "LTR", 1);
    // Page data that ends with its own form feed gets no second one.
    form->Page(0)->fpclData->SetBytes("T:1\x0c"); // the scan drops the page's own form feed
    {
        TQXRPrintJobStream job;
        job.AddPCLPage(PageOf(form, 1));
        EXPECT_EQ(job.Bytes().count('\x0c'), 1);
        EXPECT_TRUE(job.Bytes().endsWith("\x0c"));
    }
    // A template counts as ending with a form feed when the form feed lies within its last 100
    // bytes. Here it is followed by 99 bytes, so no form feed is added and the job ends with the
    // x's; with 100 bytes after it, a second form feed is written.
    form->Page(0)->fpclTemplate->SetBytes("TEMPLATE\x0c" + QByteArray(99, 'x'));
    {
        TQXRPrintJobStream job;
        job.AddPCLPage(PageOf(form, 1));
        EXPECT_EQ(job.Bytes().count('\x0c'), 1);
        EXPECT_TRUE(job.Bytes().endsWith(QByteArray(99, 'x')));
    }
    form->Page(0)->fpclTemplate->SetBytes("TEMPLATE\x0c" + QByteArray(100, 'x'));
    {
        TQXRPrintJobStream job;
        job.AddPCLPage(PageOf(form, 1));
        EXPECT_EQ(job.Bytes().count('\x0c'), 2);
    }
}

TEST_F(PrintJobTest, FootersPerCopyAndBarcodeOfThePrintedPage) {
    SetOriginalCopy("ORIGINAL");
    SetCopy1("");
    SetCopy2("SECOND COPY");
    set.fworksheetNumber = "4711";
    TDocSetForm* other = AddTestForm(set, "OTHER", "LTR", 1);
    TDocSetForm* form = AddTestForm(set, "F1", "LTR", 2);
    set.fCurrentForm = other;
    TQXRPrintJobStream job;
    job.SetDocSet(&set);
    job.SetPrintFooters(true);
    job.SetPrintBarCodes(true);
    job.PageFooters() = GetCopyFooters();
    // The list has four entries, and copy 1's footer and the fourth entry are empty.
    EXPECT_EQ(job.PageFooters(), QStringList({"ORIGINAL", "", "SECOND COPY", ""}));
    // SetCurrentSet picks the footer by copy index, so copy 1, with its empty footer, prints none.
    for (int copy : {0, 1, 2}) {
        job.SetCurrentSet(copy);
        job.AddPCLPage(PageOf(form, 2));
    }
    const QByteArray bytes = job.Bytes();
    EXPECT_EQ(bytes.count("ORIGINAL"), 1);
    EXPECT_EQ(bytes.count("SECOND COPY"), 1);
    EXPECT_LT(bytes.indexOf("ORIGINAL"), bytes.indexOf("SECOND COPY"));
    // Adding a page also moves the set's current form to that page's form and sets the zero-based
    // page index, so page 2 gives index 1.
    EXPECT_EQ(set.fCurrentForm, form);
    EXPECT_EQ(form->fPageIndex, 1);
}

TEST_F(PrintJobTest, PagesThatCannotPrintAddNothing) {
    TDocSetForm* html = AddTestForm(set, "H", "LTR", 1);
    html->fDataFormat = fmtHTML;
    TDocSetForm* empty = AddTestForm(set, "E", "LTR", 0);
    TQXRPrintJobStream job;
    job.AddPCLPage(PageOf(html, 1));
    // An HTML form and a form without pages, asked for page −1, add no bytes and count no page.
    job.AddPCLPage(PageOf(empty, -1));
    EXPECT_EQ(job.Size(), 0);
    EXPECT_EQ(job.PagesPrinted(), 0);
}

// A spooler that records the steps and fails where told.
struct TFakeSpool {
    QStringList steps;
    QByteArray written;
    QString failAt;
};

class TFakePrinter : public IRawPrinter {
public:
    explicit TFakePrinter(TFakeSpool& spool) : s(spool) {}
    // failAt must match the whole step text, such as "Open Queue", for that step to fail.
    bool Step(const QString& name, QString& error) {
        s.steps << name;
        if (s.failAt == name) {
            error = "boom";
            return false;
        }
        return true;
    }
    bool Open(const QString& n, QString& e) override { return Step("Open " + n, e); }
    bool StartDocument(const QString& t, QString& e) override { return Step("StartDoc " + t, e); }
    bool StartPage(QString& e) override { return Step("StartPage", e); }
    bool Write(const char* d, qint64 n, QString& e) override {
        // Bytes are recorded before the step can fail, so a failing Write still shows what was
        // handed over.
        s.written.append(d, n);
        return Step("Write", e);
    }
    bool EndPage(QString& e) override { return Step("EndPage", e); }
    bool EndDocument(QString& e) override { return Step("EndDoc", e); }
    void Close() override { s.steps << "Close"; }
    // A reference to the test's spool, so the test reads the steps after the printer is gone.
    TFakeSpool& s;
};

TEST_F(PrintJobTest, RawSendingStepsAndMessages) {
    TFakeSpool spool;
    const TRawPrinterFactory previous = SetRawPrinterFactory(
        [&spool] { return std::make_unique<TFakePrinter>(spool); });
    TDocSetForm* form = AddTestForm(set, "F1", "LTR", 1);
    TQXRPrintJobStream job;
    job.AddPCLPage(PageOf(form, 1));
    // 40,000 bytes, on top of the page, come out as three Write calls below.
    job.AppendStr(QByteArray(40000, 'z')); // more than two blocks

    // A blank queue name sends nothing and reports no error.
    EXPECT_TRUE(job.PrintIt("   ", "title", 0).isEmpty());
    EXPECT_TRUE(spool.steps.isEmpty());

    // The queue name is trimmed before it is opened: " Queue " is opened as Queue.
    EXPECT_TRUE(job.PrintIt(" Queue ", "Folioview-4711", 5).isEmpty()); // no such way: nothing
    EXPECT_TRUE(spool.steps.isEmpty());

    EXPECT_TRUE(job.PrintIt(" Queue ", "Folioview-4711", 0).isEmpty());
    EXPECT_EQ(spool.written, job.Bytes());
    EXPECT_EQ(spool.steps, QStringList({"Open Queue", "StartDoc Folioview-4711", "StartPage", "Write", "Write", "Write",
                                        "EndPage", "EndDoc", "Close"}));

    const std::pair<QString, QString> failures[] = {{"Open Queue", "Could not open printer : Queue\nboom"},
                                                    {"Write", "SendStream to Printer,WritePrinter: boom"},
                                                    {"EndDoc", "EndDocPrinter: boom"},
                                                    {"EndPage", "EndPagePrinter: boom"}};
    for (const auto& [step, message] : failures) {
        // The factory captures the spool by reference, so each round starts from a fresh spool
        // with one failing step.
        spool = TFakeSpool{};
        spool.failAt = step;
        ASSERT_EQ(job.PrintIt("Queue", "t", 0), QStringList({message})) << step.toStdString();
        // Close is the last step even when an earlier step fails.
        EXPECT_EQ(spool.steps.last(), "Close") << step.toStdString();
        if (step == "Write") {
            EXPECT_FALSE(spool.steps.contains("EndDoc")); // half a job is cancelled
        }
    }
    SetRawPrinterFactory(previous);
}

} // namespace
