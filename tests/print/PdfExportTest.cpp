#include "docset/PackageFile.h"
#include "docset/Stamps.h"
#include "platform/Errors.h"
#include "print/PdfExport.h"
#include "print/PrintRun.h"
#include "print/PrintCheckers.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include <QDir>
#include <functional>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSamples = QStringLiteral(FOLIO_SAMPLES_DIR);

class PdfExportTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        if (!HaveTool("qpdf") || !HaveTool("pdftotext") || !HaveTool("pdftoppm") || !HaveTool("zbarimg"))
            GTEST_SKIP() << "qpdf, poppler-utils and zbar-tools are needed";
        ASSERT_TRUE(work.isValid());
        // Every export makes its folder under TMPDIR: a folder of our own shows what is left.
        previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    void TearDown() override {
        if (previousTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp);
        SettingsFixture::TearDown();
    }
    static std::unique_ptr<TDocSet> Load(const QString& file) {
        TQXRMemoryStream bytes;
        bytes.LoadFromFile(file);
        return ReadPackage(bytes).set;
    }

    QTemporaryDir work;
    QTemporaryDir tmp;
    QByteArray previousTmp;
};

class TRecordedStatus : public IExportStatus {
public:
    void ShowStatus(const QString& text, const QString& detail) override { lines << text + " " + detail; }
    void CloseStatus() override { lines << "closed"; }
    QStringList lines;
};

TEST_F(PdfExportTest, PackagePagesWithBarcodesNamingEachPage) {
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

        const QStringList expected = ExpectedBarcodes(*set, tree);
        ASSERT_EQ(expected.size(), run.pagesAdded);

        const QString pdf = work.filePath(QString(name) + " out.pdf");  // a blank in the name
        TRecordedStatus status;
        const TConvertResult result = ConvertPCLStringToPDF(run.job, pdf, &status);
        ASSERT_TRUE(result.written);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(status.lines, QStringList({"Running PCL to PDF converter ...Please wait...", "closed"}));
        EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
        EXPECT_EQ(PdfPageCount(pdf), run.pagesAdded);
        const QString text = QString::fromUtf8(RunTool("pdftotext", {pdf, "-"}).out);
        EXPECT_TRUE(text.contains("UNIFORM RESIDENTIAL LOAN APPLICATION"));
        EXPECT_TRUE(text.contains("Plat.400"));  // the form-name stamp
        EXPECT_EQ(BarcodesPerPage(pdf, work.path()), expected);
        EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "an export left files behind";
    }
}

TEST_F(PdfExportTest, EmptyJobGivesOneEmptyPage) {
    const QString pdf = work.filePath("empty.pdf");
    EXPECT_TRUE(ConvertPCLStringToPDF(QByteArray(), pdf).written);
    EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(PdfExportTest, TargetThatCannotBeWrittenIsReported) {
    const QString pdf = work.filePath("no such folder/out.pdf");
    const TConvertResult result = ConvertPCLStringToPDF("\x1b" "Ehello\x0c", pdf);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(prompt.Entries().empty());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST_F(PdfExportTest, ConverterIsExtractedExecutable) {
    const QString exe = ExtractConverter(work.path());
    ASSERT_EQ(exe, work.filePath("Laserfold.EXE"));
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_GT(QFileInfo(exe).size(), 10000);
    EXPECT_NO_THROW(CheckConverterAvailable());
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
    EXPECT_TRUE(folder.endsWith(
        "\nPlease contact your systems administrator to provide READ/WRITE access\nto this directory."));
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(PdfExportTest, FoliotoolPdfOnBothFormats) {
    const QString tool = QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "foliotool is not built";
    for (const char* name : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(name);
        const QString pdf = work.filePath(QString(name) + ".pdf");
        const TToolRun run = RunTool(tool, {"pdf", kSamples + "/" + name, pdf, "--barcodes", "--selected", "DEED.300,1003.010"});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
        const QStringList codes = BarcodesPerPage(pdf, work.path());
        EXPECT_EQ(codes, QStringList({"00047111003.01011", "00047111003.01012", "00047111003.01013",
                                      "0004711DEED.30011", "0004711DEED.30012"}));
        EXPECT_NE(RunTool(tool, {"pdf", kSamples + "/" + name, pdf, "--selected", "NOPE"}).exitCode, 0);
    }
}

} // namespace

namespace {

class PdfViewerCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            saved.push_back({name, qgetenv(name)});
            qputenv(name, (dir.path() + "/" + name).toLocal8Bit());
        }
        QDir().mkpath(dir.path() + "/XDG_DATA_DIRS/applications");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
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
    Write("XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=editor.desktop;\n");
    EXPECT_EQ(TPDFDetector().AcrobatVersion(), TPDFDetector::avNotInstalled);
    EXPECT_EQ(OpenPdfFile("/loans/x.pdf"), "No PDF viewer is set up on this desktop, so\n/loans/x.pdf\ncannot be viewed.");

    Write("XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=viewer.desktop;\n");
    EXPECT_EQ(TPDFDetector().AcrobatVersion(), TPDFDetector::avSeven);
}

} // namespace
