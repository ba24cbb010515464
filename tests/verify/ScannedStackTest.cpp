// A printed stack scanned for real: the demo package goes to PDF with bar codes, each page is
// rendered by pdftoppm and read by zbarimg, and the codes read, shuffled and with one page
// dropped, one read twice and one foreign code added, go to the check and to foliotool.

#include "docset/BarcodeVerify.h"
#include "docset/PackageFile.h"
#include "print/PdfExport.h"
#include "print/PrintCheckers.h"
#include "print/PrintRun.h"
#include "settings/SettingsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

// FOLIO_SAMPLES_DIR comes from the build; the demo package is read both here and by foliotool.
const QString kDemo = QStringLiteral(FOLIO_SAMPLES_DIR "/demo.qrb");
// This code is meant to be unknown to the demo's check, as the tests expect.
const QString kForeign = QStringLiteral("0099999URLA11");

// Reads the package file into memory and returns its set; SetUp asserts that the result is not
// null.
std::unique_ptr<TDocSet> LoadDemo() {
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(kDemo);
    return ReadPackage(bytes).set;
}

class ScannedStackTest : public SettingsFixture {
protected:
    // The codes zbarimg reads off the printed pages, in printed order: made once for all tests.
    static QStringList& Printed() {
        // A function-local static keeps the codes across tests in this program, so printing,
        // rendering and reading happen once. The list stays empty until one SetUp gets through, so
        // a failed first attempt is retried by the next test.
        static QStringList codes;
        return codes;
    }

    void SetUp() override {
        SettingsFixture::SetUp();
        // GTEST_SKIP inside SetUp skips the test body as well.
        if (!HaveTool("pdftoppm") || !HaveTool("zbarimg") || !HaveTool("pdfinfo"))
            GTEST_SKIP() << "poppler-utils and zbar-tools are needed";
        set = LoadDemo();
        ASSERT_TRUE(set);
        tree.Build(set.get());
        if (Printed().isEmpty()) {
            TPrintRunOptions options;
            // Bar codes must be on for the pages to carry codes.
            options.barCodes = true;
            options.outputAsPdf = true;
            const TPrintRunResult run = RunPrint(tree, options);
            ASSERT_GT(run.pagesAdded, 3);
            const QString pdf = work.filePath("stack.pdf");
            ASSERT_TRUE(ConvertPCLStringToPDF(run.job, pdf).written);
            Printed() = BarcodesPerPage(pdf, work.path());
            // Each rendered page yields one code, so the count must match the pages the run added.
            ASSERT_EQ(Printed().size(), run.pagesAdded);
        }
        tree.Build(set.get()); // the print run made forms current; lay the tree out afresh
    }

    // The stack as scanned: shuffled, the page at `dropAt` (of the shuffled stack) left out, the
    // first page read twice, a foreign code at the end.
    static QStringList ScrambledStack(int dropAt, QString* dropped) {
        QStringList stack = Printed();
        // A fixed seed makes the shuffle repeat on every run with the same standard library, so
        // the dropped page and the order stay the same.
        std::mt19937 random(16);
        std::shuffle(stack.begin(), stack.end(), random);
        *dropped = stack.takeAt(dropAt);
        // For n printed pages, the drop leaves n - 1 codes. The copy of the first code then sits
        // at index 2, and the foreign code makes n + 1 reads in all.
        stack.insert(2, stack.first());
        stack << kForeign;
        return stack;
    }

    // Writes the codes file into folder and runs foliotool verify on the demo package with it plus
    // the extra options. The run's exit code and output come back.
    static TToolRun Foliotool(const QStringList& codes, const QStringList& extra, const QString& folder) {
        QFile file(folder + "/codes.txt");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // As a scanner types them: lower case may come through, each code ends with Enter.
        for (const QString& code : codes)
            file.write(code.toLower().toLatin1() + "\r\n");
        file.close();
        return RunTool(FOLIOTOOL_PROGRAM, QStringList{"verify", kDemo, "--codes", file.fileName()} + extra);
    }

    std::unique_ptr<TDocSet> set;
    TDocTreeModel tree;
    QTemporaryDir work;
};

TEST_F(ScannedStackTest, PrintedCodesAreThePagesTheCheckExpects) {
    TBarcodeVerification check(tree, {}, false);
    QStringList expected;
    for (const TVerifyPage& page : check.Pages())
        expected << page.code;
    // The codes read off the paper match the check's pages one to one and in order, so the print
    // stamps exactly the pages the check expects.
    EXPECT_EQ(Printed(), expected);
    // Every page came back with a code.
    EXPECT_FALSE(Printed().contains(QString()));
}

TEST_F(ScannedStackTest, TheDroppedPageIsMissingAndTheForeignCodeUnknown) {
    QString dropped;
    const QStringList stack = ScrambledStack(3, &dropped);
    // Both modes see the same stack, so the counts may differ only in out-of-order verdicts.
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        TBarcodeVerification check(tree, {}, ordered);
        QStringList unknown;
        int duplicates = 0;
        int outOfOrder = 0;
        for (const QString& code : stack) {
            const TScanOutcome outcome = check.Scan(code);
            if (outcome.verdict == TScanVerdict::Unknown)
                unknown << outcome.message;
            duplicates += outcome.verdict == TScanVerdict::Duplicate;
            outOfOrder += outcome.verdict == TScanVerdict::OutOfOrder;
        }
        EXPECT_EQ(unknown, QStringList{"Unknown BarCode: " + kForeign});
        EXPECT_EQ(duplicates, 1);
        // The count is n - 1 in both modes, so out-of-order reads still count as scanned while the
        // duplicate does not.
        EXPECT_EQ(check.ScannedCount(), Printed().size() - 1);
        const std::vector<TMissingForm> missing = check.Missing();
        ASSERT_EQ(missing.size(), 1u);
        ASSERT_EQ(missing[0].pages.size(), 1);
        EXPECT_EQ(missing[0].pages[0]->code, dropped);
        // A shuffled stack must break the order at least once; without an order check it never
        // does.
        if (ordered)
            EXPECT_GT(outOfOrder, 0);
        else
            EXPECT_EQ(outOfOrder, 0);
    }
}

TEST_F(ScannedStackTest, FoliotoolNamesTheMissingPageAndTheShuffle) {
    QString dropped;
    const QStringList stack = ScrambledStack(5, &dropped);

    const TToolRun unordered = Foliotool(stack, {}, work.path());
    // Exit code 1 marks a check with something missing, and the JSON report is on standard output.
    ASSERT_EQ(unordered.exitCode, 1) << unordered.err.constData();
    const QJsonObject report = QJsonDocument::fromJson(unordered.out).object();
    EXPECT_EQ(report["expectedPages"].toInt(), Printed().size());
    EXPECT_EQ(report["scannedPages"].toInt(), Printed().size() - 1);
    EXPECT_EQ(report["unknown"].toArray(), QJsonArray{kForeign});
    // No order was asked for, so there are no out-of-order entries.
    EXPECT_TRUE(report["outOfOrder"].toArray().isEmpty());
    const QJsonArray missing = report["missing"].toArray();
    ASSERT_EQ(missing.size(), 1);
    const QJsonArray missingPages = missing[0].toObject()["pages"].toArray();
    ASSERT_EQ(missingPages.size(), 1);
    EXPECT_EQ(missingPages[0].toObject()["code"].toString(), dropped);
    // Each read has its read-out; the duplicate is reported, not counted.
    const QJsonArray reads = report["reads"].toArray();
    // Every line of the codes file gives a read, the duplicate and the foreign code included. Read
    // 2 is the copy of read 0 that ScrambledStack inserted.
    ASSERT_EQ(reads.size(), stack.size());
    EXPECT_EQ(reads[0].toObject()["result"].toString(), "found");
    EXPECT_FALSE(reads[0].toObject()["form"].toString().isEmpty());
    EXPECT_FALSE(reads[0].toObject()["page"].toString().isEmpty());
    EXPECT_EQ(reads[2].toObject()["result"].toString(), "duplicate");

    const TToolRun ordered = Foliotool(stack, {"--ordered"}, work.path());
    ASSERT_EQ(ordered.exitCode, 1);
    const QJsonArray shuffled = QJsonDocument::fromJson(ordered.out).object()["outOfOrder"].toArray();
    ASSERT_FALSE(shuffled.isEmpty());
    // Each out-of-order entry names the code that was due.
    EXPECT_FALSE(shuffled[0].toObject()["expected"].toObject()["code"].toString().isEmpty());
}

TEST_F(ScannedStackTest, FoliotoolAcceptsACompleteStackInOrder) {
    const TToolRun run = Foliotool(Printed(), {"--ordered"}, work.path());
    // Exit code 0 means every page was read in printed order and nothing else was read.
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    EXPECT_TRUE(report["missing"].toArray().isEmpty());
    EXPECT_TRUE(report["outOfOrder"].toArray().isEmpty());
    EXPECT_TRUE(report["unknown"].toArray().isEmpty());
}

TEST_F(ScannedStackTest, FoliotoolChecksTheNamedFormsOnly) {
    TBarcodeVerification all(tree, {}, false);
    // The form name of the first expected page picks the form. Every page with that name is
    // collected, so all its borrowers are included.
    const TDocSetForm* first = all.Pages().front().form;
    QStringList firstFormCodes;
    for (const TVerifyPage& page : all.Pages())
        if (page.form->fName == first->fName)
            firstFormCodes << page.code;

    const TToolRun run = Foliotool(firstFormCodes, {"--forms", first->fName}, work.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).object()["expectedPages"].toInt(), firstFormCodes.size());

    // Exit code 2 is given for an unknown form name and for a run with no codes file.
    EXPECT_EQ(Foliotool({}, {"--forms", "NO SUCH FORM"}, work.path()).exitCode, 2);
    EXPECT_EQ(RunTool(FOLIOTOOL_PROGRAM, {"verify", kDemo}).exitCode, 2); // no codes file
}

} // namespace
