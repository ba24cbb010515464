/*
 * Tests the PCL-to-PDF export end to end. Sample packages are loaded, printed to a PCL job with
 * RunPrint, and converted with ConvertPCLStringToPDF. The resulting PDF is then checked with
 * outside tools (qpdf, pdftotext, pdftoppm, zbarimg) for validity, page count, text, bar codes and
 * where the stamps sit. Failure paths are covered as well: a target that cannot be written, a
 * converter stopped by a file-size limit, and a missing resource. For each test the fixture points
 * TMPDIR at a temporary folder of its own, so a test can assert that an export left nothing
 * behind, and it restores the old value afterwards. A second fixture redirects the XDG folders to
 * check how a PDF viewer is detected from a MIME cache.
 */
#include "docset/PackageFile.h"
#include "docset/Stamps.h"
#include "platform/Errors.h"
#include "print/PdfExport.h"
#include "print/PrintRun.h"
#include "print/PrintCheckers.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <QFile>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The sample packages come from a folder fixed at build time by FOLIO_SAMPLES_DIR.
const QString kSamples = QStringLiteral(FOLIO_SAMPLES_DIR);

class PdfExportTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // GTEST_SKIP in SetUp keeps the test body from running, so a machine without these tools
        // skips the tests instead of failing them.
        if (!HaveTool("qpdf") || !HaveTool("pdftotext") || !HaveTool("pdftoppm") || !HaveTool("zbarimg"))
            GTEST_SKIP() << "qpdf, poppler-utils and zbar-tools are needed";
        // Every test writes its PDFs and page renders into this folder, so it must exist.
        ASSERT_TRUE(work.isValid());
        // Every export makes its folder under TMPDIR: a folder of our own shows what is left.
        previousTmp = qgetenv("TMPDIR");
        // tmp is a member, so it is already created when SetUp runs. Each test gets a fresh, empty
        // folder, which is what the isEmpty checks at the end of the tests rely on.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    void TearDown() override {
        // qgetenv gives an empty value both for an unset variable and for an empty one. Both cases
        // end with TMPDIR unset.
        if (previousTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp);
        SettingsFixture::TearDown();
    }
    // Reads the whole package file into a memory stream and returns the parsed set. Callers ASSERT
    // that the result is non-null before they use it.
    static std::unique_ptr<TDocSet> Load(const QString& file) {
        TQXRMemoryStream bytes;
        bytes.LoadFromFile(file);
        return ReadPackage(bytes).set;
    }

    // work holds the test's own outputs. tmp is where TMPDIR points during the test, and
    // previousTmp is the value TearDown puts back.
    QTemporaryDir work;
    QTemporaryDir tmp;
    QByteArray previousTmp;
};

// Keeps every status call as one line, in order, so a test can compare the exact sequence of what
// was shown and when it was closed.
class TRecordedStatus : public IExportStatus {
public:
    // Text and detail are joined with one blank, so an empty detail leaves a trailing blank in the
    // recorded line.
    void ShowStatus(const QString& text, const QString& detail) override { lines << text + " " + detail; }
    void CloseStatus() override { lines << "closed"; }
    QStringList lines;
};

TEST_F(PdfExportTest, PackagePagesWithBarcodesNamingEachPage) {
    // Both package formats must give the same kind of output.
    for (const char* name : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TDocSet> set = Load(kSamples + "/" + name);
        ASSERT_TRUE(set);
        TDocTreeModel tree;
        tree.Build(set.get());
        TPrintRunOptions options;
        options.barCodes = true;
        options.formNames = true;
        options.outputAsPdf = true;
        const TPrintRunResult run = RunPrint(tree, options);
        ASSERT_GT(run.pagesAdded, 0);

        // ExpectedBarcodes gives one code per printed page, in page order. That is why its size
        // must equal pagesAdded.
        const QStringList expected = ExpectedBarcodes(*set, tree);
        ASSERT_EQ(expected.size(), run.pagesAdded);

        // The blank in the file name checks that the path reaches the converter as one argument.
        const QString pdf = work.filePath(QString(name) + " out.pdf"); // a blank in the name
        TRecordedStatus status;
        const TConvertResult result = ConvertPCLStringToPDF(run.job, pdf, &status);
        ASSERT_TRUE(result.written);
        EXPECT_EQ(result.exitCode, 0);
        // The status is shown once while the converter runs and then closed exactly once.
        EXPECT_EQ(status.lines, QStringList({"Running PCL to PDF converter ...Please wait...", "closed"}));
        EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
        EXPECT_EQ(PdfPageCount(pdf), run.pagesAdded);
        const QString text = QString::fromUtf8(RunTool("pdftotext", {pdf, "-"}).out);
        EXPECT_TRUE(text.contains("UNIFORM RESIDENTIAL LOAN APPLICATION"));
        EXPECT_TRUE(text.contains("Plat.400")); // the form-name stamp
        // BarcodesPerPage renders and reads each page in turn, so this comparison checks both the
        // codes and their page order.
        EXPECT_EQ(BarcodesPerPage(pdf, work.path()), expected);
        // The export's working files, the converter among them, must all be gone from TMPDIR.
        EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "an export left files behind";
    }
}

// The words of each page as pdftotext places them, in points from the page's top-left corner.
struct TPlacedWord {
    // Box corners are in points, from xMin/yMin to xMax/yMax, with y growing down the page.
    QString text;
    QRectF box;
};
struct TPlacedPage {
    QSizeF size;
    std::vector<TPlacedWord> words;
};
// Parses the XHTML of pdftotext -bbox line by line. It relies on each page and word element
// standing on a line of its own, and drops any word met before the first page element. For
// example, a line <word xMin="10" yMin="20" xMax="30" yMax="32">ORIGINAL</word> gives the text
// ORIGINAL with a box from (10,20) to (30,32).
std::vector<TPlacedPage> PlacedWords(const QString& pdf) {
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<TPlacedPage> pages;
    const QString xml = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}).out);
    for (const QString& line : xml.split(u'\n')) {
        if (const QRegularExpressionMatch m = page.match(line); m.hasMatch())
            pages.push_back({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        else if (const QRegularExpressionMatch w = word.match(line); w.hasMatch() && !pages.empty())
            pages.back().words.push_back(
                {w.captured(5), QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                       QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()))});
    }
    return pages;
}

TEST_F(PdfExportTest, StampsStandOnALineOfTheirOwnAtTheFootOfEverySheet) {
    // The demo's forms carry their own footer near the sheet's foot; the stamps keep above it.
    std::unique_ptr<TDocSet> set = Load(kSamples + "/demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    TPrintRunOptions options;
    options.barCodes = true;
    options.formNames = true;
    options.footers = {"ORIGINAL"};
    options.outputAsPdf = true;
    const TPrintRunResult run = RunPrint(tree, options);
    const QString pdf = work.filePath("stamped.pdf");
    ASSERT_TRUE(ConvertPCLStringToPDF(run.job, pdf).written);

    QStringList stamped;
    // Only leaf nodes whose form has the default data format yield a stamped page, one each. The
    // size check below depends on that one-to-one match between pages and names.
    for (const TTreeNode* node = tree.Root(); node; node = tree.Next(node))
        if (node->children.empty() && node->info.fForm && node->info.fForm->fDataFormat == fmtDEFAULT)
            stamped << TitleCaseFormName(node->info.fForm->fName);
    const std::vector<TPlacedPage> pages = PlacedWords(pdf);
    ASSERT_EQ(int(pages.size()), stamped.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(stamped[p].toStdString() + ", page " + std::to_string(p + 1));
        // 205 dots (49.2 points) above the foot of the sheet, whatever its paper and orientation:
        // the baseline of both texts, their boxes reaching a little below it.
        const double line = pages[p].size.height() - 205 * 72.0 / 300;
        const TPlacedWord* name = nullptr;
        const TPlacedWord* footer = nullptr;
        for (const TPlacedWord& w : pages[p].words) {
            if (w.text == stamped[p])
                name = &w;
            else if (w.text == "ORIGINAL")
                footer = &w;
        }
        ASSERT_TRUE(name && footer);
        for (const TPlacedWord* stamp : {name, footer}) {
            // The bottom of the box must lie between 0 and 3 points below the baseline: descenders
            // reach a little below it, but no further.
            EXPECT_LT(stamp->box.bottom() - line, 3.0) << stamp->box.bottom() << " " << line;
            EXPECT_GT(stamp->box.bottom() - line, 0.0) << stamp->box.bottom() << " " << line;
            for (const TPlacedWord& w : pages[p].words) {
                if (&w != name && &w != footer) {
                    // A stamp may touch no other word on the page, including the form's own footer
                    // text.
                    EXPECT_FALSE(stamp->box.intersects(w.box)) << "over " << w.text.toStdString();
                }
            }
        }
    }
}

// Even an empty job yields a valid PDF with one page, not a missing or broken file.
TEST_F(PdfExportTest, EmptyJobGivesOneEmptyPage) {
    const QString pdf = work.filePath("empty.pdf");
    EXPECT_TRUE(ConvertPCLStringToPDF(QByteArray(), pdf).written);
    EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(PdfExportTest, TargetThatCannotBeWrittenIsReported) {
    // The folder does not exist, so the converter cannot create the target.
    const QString pdf = work.filePath("no such folder/out.pdf");
    const TConvertResult result = ConvertPCLStringToPDF("\x1b"
                                                        "Ehello\x0c",
                                                        pdf);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.error.isEmpty());
    // The failure comes back in result.error alone; no prompt entries are recorded.
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

// The converter runs out of room for its working files half-way: its failure is the export's,
// with its warning, and the PDF it could not finish replaces nothing.
TEST_F(PdfExportTest, AConverterThatFailsHandsOnNothing) {
    // The size limit applies to each file written, and the converter itself is extracted under it.
    // So the limit must exceed the converter's size, and 256 KiB more still lets the export start.
    const qint64 converterSize = QFileInfo(ExtractConverter(work.path())).size();
    const qint64 limit = converterSize + 256 * 1024;
    // Run-length raster rows: 42 bytes each in the job, 2,308 in the converter's raster file.
    QByteArray job = "\x1b*t300R\x1b*r0A\x1b*b2M";
    QByteArray row;
    // The byte 0x81 is a PackBits repeat of the next byte 128 times, so each of the 18 pairs
    // unpacks to 128 bytes, 2,304 in all. One row command, ESC*b36W plus 36 bytes, is 42 bytes.
    for (int i = 0; i < 18; ++i)
        row += "\x81\xff";
    // 200 rows beyond what fits under the limit push the converter's raster file about 460 KB past
    // it, so the converter must fail partway through.
    for (qint64 i = 0; i < limit / 2308 + 200; ++i)
        job += "\x1b*b" + QByteArray::number(row.size()) + "W" + row;
    job += "\x1b*rB";
    // The job file itself has to stay under the limit, so that it is the converter, not the
    // export's own write, that fails.
    ASSERT_LT(job.size(), limit);
    const QString pdf = work.filePath("out.pdf");
    // The older PDF already at the target must survive the failed conversion unchanged.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-1.2 an older export");
    old.close();
    TConvertResult result;
    {
        // The block confines the object's lifetime to the conversion, so the checks and cleanup
        // that follow run without the limit.
        TFileSizeLimit full{rlim_t(limit)}; // the converter started by the export inherits it
        result = ConvertPCLStringToPDF(job, pdf);
    }
    EXPECT_FALSE(result.written);
    // The converter's own exit code is passed through in the result.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.error.startsWith("The PCL to PDF converter failed (exit code 2).\nWARNING: Write to '"))
        << result.error.toStdString();
    EXPECT_TRUE(result.error.endsWith("' failed (File too large)!")) << result.error.toStdString();
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "%PDF-1.2 an older export");
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST_F(PdfExportTest, ConverterIsExtractedExecutable) {
    const QString exe = ExtractConverter(work.path());
    ASSERT_EQ(exe, work.filePath("Laserfold.EXE"));
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // The extracted file must hold a real program, not an empty or near-empty file.
    EXPECT_GT(QFileInfo(exe).size(), 10000);
    EXPECT_NO_THROW(CheckConverterAvailable());
    // Returns the message of an EFolioError thrown by f, or an empty string when f throws nothing.
    // Any other exception type passes through to the test.
    const auto raised = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EFolioError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(raised([&] { ExtractResourceToFile("NoSuchThing", work.filePath("x")); }),
              "Could not find the NoSuchThing resource");
    const QString folder = raised([&] { ExtractConverter(work.filePath("missing/folder")); });
    EXPECT_TRUE(folder.startsWith("Can not create temporary files in "));
    // The fixed text, then why the converter could not be written there.
    EXPECT_TRUE(folder.endsWith("\nPlease contact your systems administrator to provide READ/WRITE access\nto this "
                                "directory.\nCannot create file " +
                                work.filePath("missing/folder/Laserfold.EXE") + ": No such file or directory"))
        << folder.toStdString();
    // These errors are thrown to the caller; none of them records a prompt entry.
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(PdfExportTest, FoliotoolPdfOnBothFormats) {
    // The command-line tool is only present in builds that include it, so its absence skips the
    // test.
    const QString tool = QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "foliotool is not built";
    for (const char* name : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(name);
        const QString pdf = work.filePath(QString(name) + ".pdf");
        const TToolRun run = RunTool(tool, {"pdf", kSamples + "/" + name, pdf, "--barcodes", "--selected",
                                            "DEED.300,1003.010"});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
        const QStringList codes = BarcodesPerPage(pdf, work.path());
        // The pages come in this order even though the names were given with the deed first.
        EXPECT_EQ(codes, QStringList({"00047111003.01011", "00047111003.01012", "00047111003.01013",
                                      "0004711DEED.30011", "0004711DEED.30012"}));
        // A selection naming no form in the package must make the tool fail.
        EXPECT_NE(RunTool(tool, {"pdf", kSamples + "/" + name, pdf, "--selected", "NOPE"}).exitCode, 0);
    }
}

} // namespace

namespace {

// Points the four XDG variables into a temporary folder, so MIME lookups see only the files a test
// writes there. The old values are saved so TearDown can restore them.
class PdfViewerCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            saved.push_back({name, qgetenv(name)});
            qputenv(name, (dir.path() + "/" + name).toLocal8Bit());
        }
        // Write cannot create folders, so the applications folder that holds the MIME cache is
        // made here.
        QDir().mkpath(dir.path() + "/XDG_DATA_DIRS/applications");
    }
    void TearDown() override {
        // A variable that was unset or empty before is left unset.
        for (const auto& [name, value] : saved)
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
    // An ASSERT failing inside this void helper returns only from the helper; the test carries on.
    void Write(const QString& relative, const QByteArray& text) {
        QFile f(dir.path() + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
    std::vector<std::pair<const char*, QByteArray>> saved;
    TScriptedPrompt prompt;
};

TEST_F(PdfViewerCheck, AProgramForPdfFilesCounts) {
    // A cache with a handler only for text/plain means no PDF viewer: the detector reports
    // avNotInstalled and opening a PDF returns the message below.
    Write("XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=editor.desktop;\n");
    EXPECT_EQ(TPDFDetector().AcrobatVersion(), TPDFDetector::avNotInstalled);
    EXPECT_EQ(OpenPdfFile("/loans/x.pdf"),
              "No PDF viewer is set up on this desktop, so\n/loans/x.pdf\ncannot be viewed.");

    Write("XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n");
    // Any handler for application/pdf counts as a viewer and is reported as avSeven.
    EXPECT_EQ(TPDFDetector().AcrobatVersion(), TPDFDetector::avSeven);
}

} // namespace
