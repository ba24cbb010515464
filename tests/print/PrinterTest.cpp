#include "docset/PackageFile.h"
#include "print/CupsTestServer.h"
#include "print/PrintCheckers.h"
#include "print/PrintJobStream.h"
#include "print/PrintRun.h"
#include "print/PrintTestSets.h"
#include "print/Printers.h"
#include "settings/SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QString kSamples = QStringLiteral(FOLIO_SAMPLES_DIR);
const QString kTool = QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool");

// Sockets and painting need the application object the program always has.
void EnsureApplication() {
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "print_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

std::unique_ptr<TDocSet> Load(const QString& file) {
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(file);
    return ReadPackage(bytes).set;
}

class CupsRawTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        EnsureApplication();
        if (!TCupsTestServer::Installed())
            GTEST_SKIP() << "cupsd is not installed";
        cups = std::make_unique<TCupsTestServer>();
        QString why;
        ASSERT_TRUE(cups->Start(why)) << why.toStdString();
    }
    void TearDown() override {
        cups.reset();
        qunsetenv("CUPS_SERVER");
        SettingsFixture::TearDown();
    }
    std::unique_ptr<TCupsTestServer> cups;
};

TEST_F(CupsRawTest, PrintRunBytesReachThePrinterUnchanged) {
    std::unique_ptr<TDocSet> set = Load(kSamples + "/demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    TPrintRunOptions options;
    options.printerName = TCupsTestServer::kQueue;
    options.barCodes = true;
    options.duplex = true;
    options.additionalCopies = 1;
    const TPrintRunResult run = RunPrint(tree, options);
    ASSERT_GT(run.job.size(), 0);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
    const QByteArray received = cups->WaitForJob();
    EXPECT_EQ(received.size(), run.job.size()) << cups->ErrorLog().toStdString();
    EXPECT_TRUE(received == run.job);
}

TEST_F(CupsRawTest, BrowserFormsGoInTheirPlaceInTheOneJobAsRaster) {
    TDocSet set;
    AddTestForm(set, "A", "LTR", 1);
    AddTestForm(set, "H", "LTR", 1)->fDataFormat = fmtHTML;
    AddTestForm(set, "B", "LGL", 1);
    AddTestForm(set, "O", "LTR", 1)->fDataFormat = fmtSmartDoc;
    TDocTreeModel tree;
    tree.Build(&set);
    // A stand-in for the browser: the HTML form prints on two sheets, each with a black bar;
    // the DIVIR Oda cannot be printed.
    QStringList asked;
    TPrintRunOptions options;
    options.printerName = TCupsTestServer::kQueue;
    options.additionalCopies = 1;
    options.printBrowserForm = [&](const TInfo& page) {
        asked << page.fForm->fName;
        if (page.fForm->fName == "O")
            throw std::runtime_error("no view");
        QImage sheet(2550, 3300, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter(&sheet).fillRect(QRect(300, 300, 600, 60), Qt::black);
        return QList<QImage>{sheet, sheet};
    };
    const TPrintRunResult run = RunPrint(tree, options);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
    // Each browser form is printed once; the copy takes the same sheets.
    EXPECT_EQ(asked, QStringList({"H", "O"}));
    EXPECT_EQ(PageKinds(run.job), QStringList({"A:1", "sheet", "sheet", "B:1", "A:1", "sheet", "sheet", "B:1"}));
    EXPECT_EQ(run.pagesAdded, 8);
    EXPECT_EQ(run.browserPagesPrinted, 4);
    EXPECT_TRUE(run.leftOut.isEmpty());
    EXPECT_EQ(run.failed, QStringList({"O description"}));
    EXPECT_TRUE(PrintJobStatusText(run).endsWith("8 pages sent to folio-raw, 4 of them printed by the browser; "
                                                 "the browser could not print: O description"))
        << PrintJobStatusText(run).toStdString();
    EXPECT_TRUE(MissingFormsMessage(run).endsWith("missing them:\n\nO description"));
    // The sheets go on letter paper: the legal form after them asks for its paper again.
    const qsizetype sheet = run.job.indexOf("\x1b*b2M");
    EXPECT_LT(run.job.lastIndexOf("\x1b&l2A", sheet), sheet);
    EXPECT_GT(run.job.indexOf("\x1b&l3A", sheet), sheet);

    // One job, what a PCL printer reads.
    const QByteArray received = cups->WaitForJob();
    EXPECT_TRUE(received == run.job);
    EXPECT_FALSE(received.contains("%PDF"));
    EXPECT_TRUE(cups->WaitForJob(1500).isEmpty()) << "a second job";

    // A PDF is made from PCL alone: the browser is not asked, the forms are named as left out.
    asked.clear();
    options.outputAsPdf = true;
    const TPrintRunResult pdf = RunPrint(tree, options);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(PageKinds(pdf.job), QStringList({"A:1", "B:1"}));
    EXPECT_EQ(pdf.leftOut, QStringList({"H description", "O description"}));
    EXPECT_TRUE(pdf.failed.isEmpty());
    EXPECT_TRUE(MissingFormsMessage(pdf).isEmpty());
}

TEST_F(CupsRawTest, UnknownQueueIsReported) {
    TDocSet set;
    TDocSetForm* form = AddTestForm(set, "F", "LTR", 1);
    TQXRPrintJobStream job;
    job.AddPCLPage(PageOf(form, 1));
    const QStringList errors = job.PrintIt("no-such-queue", "Folioview-1", 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Could not open printer : no-such-queue\n"));
}

TEST_F(CupsRawTest, FoliotoolPrintSendsWhatPclWrites) {
    if (!QFile::exists(kTool))
        GTEST_SKIP() << "foliotool is not built";
    QTemporaryDir work;
    for (const char* name : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(name);
        // The PCL forms: whether the browser forms print depends on the browser engine, which
        // the browser tests cover.
        const QStringList switches = {
            "--selected", "1003.010,DISC.200,DEED.300,PLAT.400", "--legal-first", "--copies", "2", "--form-names",
            "--all-legal"};
        const QString pcl = work.filePath(QString(name) + ".pcl");
        ASSERT_EQ(RunTool(kTool, QStringList{"pcl", kSamples + "/" + name, pcl} + switches).exitCode, 0);
        QFile file(pcl);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray expected = file.readAll();
        ASSERT_FALSE(expected.isEmpty());

        QProcess tool;
        tool.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("CUPS_SERVER", cups->Address());
            return env;
        }());
        tool.start(kTool, QStringList{"print", kSamples + "/" + name, "--printer", TCupsTestServer::kQueue} + switches);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
        EXPECT_TRUE(cups->WaitForJob() == expected);
    }
}

// A form the browser cannot print (here one too large for it) is missing from the stack: the
// rest is still sent, and the tool says which form is missing and fails.
TEST_F(CupsRawTest, FoliotoolPrintFailsWhenTheBrowserCannotPrintAForm) {
    if (!QFile::exists(kTool))
        GTEST_SKIP() << "foliotool is not built";
    TDocSet set;
    AddTestForm(set, "A", "LTR", 1);
    TDocSetForm* html = AddTestForm(set, "H", "LTR", 1);
    html->fDataFormat = fmtHTML;
    html->Page(0)->fpclData->Clear();
    html->Page(0)->fpclData->AppendStr("<HTML><BODY>" + QByteArray(3 * 1024 * 1024, 'x') + "</BODY></HTML>");
    QTemporaryDir work;
    const QString package = work.filePath("big-form.qrb");
    ASSERT_TRUE(SavePackage(set, package, *PackageKindFor(package)).Saved());

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", cups->Address());
    tool.setProcessEnvironment(env);
    tool.start(kTool, {"print", package, "--printer", TCupsTestServer::kQueue});
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("the browser could not print H description; the job is missing them"))
        << said.toStdString();
    EXPECT_EQ(PageMarks(cups->WaitForJob()), QStringList({"A:1"}));
}

TEST_F(CupsRawTest, FoliotoolDrawnPrintingReachesTheQueue) {
    if (!QFile::exists(kTool) || !HaveTool("qpdf"))
        GTEST_SKIP() << "foliotool or qpdf is missing";
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", cups->Address());
    tool.setProcessEnvironment(env);
    tool.start(kTool, {"print", kSamples + "/demo.qrb", "--printer", TCupsTestServer::kQueue, "--gdi", "--selected",
                       "DISC.200"});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    // Qt hands drawn pages to CUPS as PDF; the raw queue passes it on unchanged.
    const QByteArray received = cups->WaitForJob();
    ASSERT_TRUE(received.startsWith("%PDF")) << received.left(40).constData();
    QTemporaryDir work;
    const QString pdf = work.filePath("drawn.pdf");
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(received);
    out.close();
    EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
    EXPECT_EQ(PdfPageCount(pdf), 2); // one page for each borrower's form
}

TEST_F(CupsRawTest, QueuesAreListedWithTheirDevicesLocationsAndNames) {
    QString error;
    const QList<TPrinterInfo> printers = EnumeratePrinters(&error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList names;
    for (const TPrinterInfo& p : printers)
        names << p.name;
    EXPECT_EQ(names,
              QStringList({TCupsTestServer::kGoneQueue, TCupsTestServer::kQueue, TCupsTestServer::kRemoteQueue}));
    EXPECT_EQ(PrinterDisplayName(TCupsTestServer::kQueue, printers),
              QString("folio-raw on %1 located in 2nd floor").arg(cups->PrinterUri()));
    EXPECT_EQ(PrinterDisplayName(TCupsTestServer::kRemoteQueue, printers), "folio-remote on srv1.invalid");
    EXPECT_EQ(PrinterPicture(TCupsTestServer::kRemoteQueue, printers), ppNetwork);
    EXPECT_EQ(PrinterPicture(TCupsTestServer::kQueue, printers), ppLocal);
    EXPECT_FALSE(printers.last().acceptingJobs);

    QString why;
    ASSERT_TRUE(cups->RemoveQueue(TCupsTestServer::kGoneQueue, why)) << why.toStdString();
    EXPECT_EQ(PrinterDisplayName(TCupsTestServer::kGoneQueue, EnumeratePrinters()), "folio-gone is Unavailable");
}

TEST_F(CupsRawTest, TheJobIsNamedAndARefusedJobSaysWhyAndSendsNothing) {
    TDocSet set;
    AddTestForm(set, "A", "LTR", 2);
    set.fworksheetNumber = "4711";
    TDocTreeModel tree;
    tree.Build(&set);
    TPrintRunOptions options;
    options.printerName = TCupsTestServer::kQueue;
    QList<TPrintProgress::TPhase> phases;
    qint64 sent = 0;
    options.progress = [&](const TPrintProgress& p) {
        phases << p.phase;
        if (p.phase == TPrintProgress::Sending)
            sent = p.done;
        return true;
    };
    TPrintRunResult run = RunPrint(tree, options);
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join("\n").toStdString();
    EXPECT_EQ(cups->WaitForJob(), run.job);
    EXPECT_GT(run.jobId, 0);
    EXPECT_EQ(PrintJobStatusText(run),
              QString("Print job folio-raw-%1 (Folioview-4711): 2 pages sent to folio-raw").arg(run.jobId));
    EXPECT_EQ(phases.count(TPrintProgress::Building), 3); // 0, 1 and 2 of 2
    EXPECT_EQ(sent, run.job.size());

    options.printerName = TCupsTestServer::kRemoteQueue; // not accepting jobs
    run = RunPrint(tree, options);
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_EQ(run.jobId, 0);
    const QString message = PrintFailureMessage(run);
    EXPECT_TRUE(message.startsWith("Printing on folio-remote failed:\n\nStartDocPrinter: ")) << message.toStdString();
    EXPECT_TRUE(message.contains("not accepting jobs")) << message.toStdString();
    EXPECT_TRUE(cups->WaitForJob(3000).isEmpty());

    // Cancelled while sending: the job is withdrawn and nothing reaches the printer.
    options.printerName = TCupsTestServer::kQueue;
    options.progress = [](const TPrintProgress& p) { return p.phase == TPrintProgress::Building; };
    run = RunPrint(tree, options);
    EXPECT_TRUE(run.cancelled);
    EXPECT_TRUE(cups->WaitForJob(3000).isEmpty());
}

// A test that ends while a queue is still sending (a job it did not wait for) stops the
// printer with that connection open; the half-received job is dropped with the server.
TEST_F(CupsRawTest, StoppingWhileAJobIsArrivingDropsItSafely) {
    const int port = QUrl(cups->PrinterUri()).port();
    ASSERT_GT(port, 0);
    auto send = [port](QTcpSocket& device, const QByteArray& bytes) {
        device.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(device.waitForConnected(5000)) << device.errorString().toStdString();
        device.write(bytes);
        ASSERT_TRUE(device.waitForBytesWritten(5000));
    };
    QTcpSocket whole;
    send(whole, "\x1b"
                "Ewhole\x0c");
    whole.disconnectFromHost();
    EXPECT_EQ(cups->WaitForJob(5000), QByteArray("\x1b"
                                                 "Ewhole\x0c"));

    QTcpSocket half;
    send(half, "\x1b"
               "Ehalf");
    EXPECT_TRUE(cups->WaitForJob(500).isEmpty()); // taken and read, never finished
    cups.reset();
    EXPECT_TRUE(half.state() == QAbstractSocket::UnconnectedState || half.waitForDisconnected(5000));
}

class GdiPrintTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        EnsureApplication();
        if (!HaveTool("qpdf") || !HaveTool("pdftoppm") || !HaveTool("zbarimg"))
            GTEST_SKIP() << "qpdf, poppler-utils and zbar-tools are needed";
        ASSERT_TRUE(work.isValid());
    }
    QTemporaryDir work;
};

TEST_F(GdiPrintTest, PagesDrawnThroughThePrinter) {
    std::unique_ptr<TDocSet> set = Load(kSamples + "/demo.shf");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    TPrintRunOptions options;
    options.barCodes = true;
    const TPrintRunResult run = RunPrint(tree, options); // no printer: built only
    ASSERT_GT(run.pagesAdded, 1);

    TQXRPrintJobStream job;
    job.SetBytes(run.job);
    const QString pdf = work.filePath("gdi.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const TPicturePrintResult printed = job.PrintThroughPrinter(printer, "Folioview-4711");
    EXPECT_FALSE(printed.aborted);
    EXPECT_EQ(printed.pagesDrawn, run.pagesAdded);
    EXPECT_TRUE(printed.error.isEmpty()) << printed.error.toStdString();
    EXPECT_EQ(RunTool("qpdf", {"--check", pdf}).exitCode, 0);
    EXPECT_EQ(PdfPageCount(pdf), run.pagesAdded);
    // Drawn as pictures, on both paper sizes and after a landscape page, each page carries a bar
    // code naming itself, the landscape plat's too (as the raw job and the PDF export do).
    const QStringList expected = ExpectedBarcodes(*set, tree);
    ASSERT_EQ(expected.size(), 8);
    ASSERT_TRUE(expected.last().contains("PLAT"));
    EXPECT_EQ(BarcodesPerPage(pdf, work.path()), expected);

    // Legal pages come out on legal paper, letter pages on letter, the plat turned.
    const QString sizes = QString::fromLatin1(RunTool("pdfinfo", {"-f", "1", "-l", "99", pdf}).out);
    EXPECT_TRUE(sizes.contains("612 x 792")) << sizes.toStdString();
    EXPECT_TRUE(sizes.contains("612 x 1008")) << sizes.toStdString();
    const QString lastPage = QString::fromLatin1(RunTool("pdfinfo", {"-f", "8", "-l", "8", pdf}).out);
    EXPECT_TRUE(lastPage.contains("792 x 612") || lastPage.contains("rot:  90") || lastPage.contains("1008 x 612"))
        << lastPage.toStdString();
}

TEST_F(GdiPrintTest, JobWithoutPagesAbortsTheDocument) {
    TQXRPrintJobStream job;
    job.Reset();
    const QString pdf = work.filePath("none.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const TPicturePrintResult printed = job.PrintThroughPrinter(printer, "Folioview-1");
    EXPECT_TRUE(printed.aborted);
    EXPECT_EQ(printed.pagesDrawn, 0);
    EXPECT_FALSE(QFile::exists(pdf)); // no document, not even a blank sheet
}

} // namespace
