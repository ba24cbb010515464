// DIVIR Oda and HTML forms in the real browser engine: the viewer's tabs, caption and zoom, the
// guard against outside requests, and printing to the test's own print server.
#include "app/MainWindow.h"
#include "docset/DocTreeModel.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "print/CupsTestServer.h"
#include "print/PrintRun.h"
#include "print/PrintTestSets.h"
#include "print/RawPrinter.h"
#include "viewer/FormBrowser.h"
#include "viewer/PageForm.h"
#include "viewer/SmartDoc.h"

#include "TestPrinters.h"
#include "windows/WindowSteps.h"
#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The environment is registered with gtest while statics are initialised, before any test runs,
// and gtest owns it from then on; the pointer is kept only so the call has somewhere to go, and
// the flag asks for the browser engine these tests need.
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "smartdoc_browser_tests", .browserEngine = true}));

// Wraps the body in a smart document whose DATA holds one Rate element and whose VIEW is a whole
// HTML page titled "Loan Estimate" with a one-row table; the body follows that table. The tests
// read the title as the window caption, "Interest rate" as page text, and DATA as the first child
// in the data tree.
QByteArray OdaXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SMART_DOCUMENT><DATA><Rate>6.125</Rate></DATA><VIEW>"
           "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>"
           "<title>Loan Estimate</title><style type=\"text/css\">td { border: 1px solid #000; }</style></head>"
           "<body><table><tr><td>Interest rate</td><td>6.125%</td></tr></table>" +
           body + "</body></html></VIEW></SMART_DOCUMENT>";
}

// Builds one form with a single page, page index 1, that carries the data, and files it under its
// name. The description is the name plus " description", which is the text the PDF run names when
// it leaves a form out.
void AddFormWithData(TDocSet& set, const QString& name, TDataFormat format, const QByteArray& data) {
    auto form = std::make_unique<TDocSetForm>(name, name + " description", 1, "BORROWER", "LTR", true, false, false,
                                              QString());
    // The format is set after construction; the viewer and the print run choose between the
    // browser and PCL by this field.
    form->fDataFormat = format;
    form->addPage(std::make_unique<TDocSetPage>(1, QString(), false, QString(), QDateTime(), data));
    set.fForms.Add(name, std::move(form));
}

// Walks the tree in display order and returns the first childless node that is page 1 of the named
// form, or nullptr if there is none. Root and Next hand out const nodes, but View and SelectNodes
// take a mutable one, hence the cast.
TTreeNode* PageNode(const TDocTreeModel& tree, const QString& form) {
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
        if (n->info.fForm && n->info.fForm->fName == form && n->info.fPageIndex == 1 && n->children.empty())
            return const_cast<TTreeNode*>(n);
    return nullptr;
}

// Waits for the load, then asks the page for its plain text; the text arrives in a callback that
// stores it and ends the local loop.
QString PageText(TSmartDoc* view) {
    EXPECT_TRUE(view->WaitUntilLoaded());
    QString text;
    bool done = false;
    QEventLoop loop;
    view->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The callback may already have run before exec, and then the loop must not be started. The
    // 20-second timer bounds the wait, and if it fires an empty string comes back, so the contains
    // checks fail rather than hang.
    if (!done)
        loop.exec();
    return text;
}

// The text pdftotext reads from a PDF, after qpdf found the file sound.
QString CheckedPdfText(const QByteArray& pdf) {
    // The temporary directory, and with it the PDF, lasts until the function returns, after both
    // tools have read the file.
    QTemporaryDir dir;
    const QString file = dir.filePath("job.pdf");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    out.close();
    QProcess qpdf;
    // qpdf --check exits with 0 only for a structurally sound file; its report goes into the
    // failure message. These checks do not stop the function, so the text is still returned.
    qpdf.start("qpdf", {"--check", file});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    QProcess text;
    // -layout keeps each line's words in their positions, and "-" sends the text to standard
    // output.
    text.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(text.waitForFinished(60000));
    return QString::fromUtf8(text.readAllStandardOutput());
}

// Each test gets one form named ODA holding a smart document. Members are destroyed in reverse
// order, so the tree goes before the set it was built from. The scripted prompt collects every
// message the code would have shown, and the tests expect it to stay empty.
class SmartDocViewerTest : public testing::Test {
protected:
    void SetUp() override {
        // The body holds a UTF-8 non-breaking space (C2 A0); the first test accepts it either as
        // it is or turned into a plain space.
        AddFormWithData(set, "ODA", fmtSmartDoc, OdaXml("<p>Closing on\xC2\xA0time</p>"));
        tree.Build(&set);
    }
    TDocSet set;
    TDocTreeModel tree;
    TScriptedPrompt prompt;
};

} // namespace

TEST_F(SmartDocViewerTest, DivirOdaPageShowsWithItsTitleTabsAndZoom) {
    TPageForm viewer;
    viewer.fTree = &tree;
    viewer.fDocSet = &set;
    viewer.View(PageNode(tree, "ODA"));
    viewer.show();
    ASSERT_NE(viewer.SmartDocView(), nullptr);
    const QString text = PageText(viewer.SmartDocView());
    EXPECT_TRUE(text.contains("Interest rate")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Closing on\xC2\xA0time")) || text.contains("Closing on time"));
    EXPECT_EQ(viewer.windowTitle(), "Loan Estimate");
    EXPECT_TRUE(viewer.fCurrentImageIsSmartDoc);
    // While a browser page is shown, the scroll box that holds PCL pictures stays hidden.
    EXPECT_FALSE(viewer.findChild<QWidget*>("ScrollBox")->isVisible());

    QTabWidget* tabs = viewer.SmartDocTabs();
    // The Data tab shows because the document has a DATA element; the View tab is the one that
    // opens.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "View");
    EXPECT_EQ(tabs->tabText(1), "Data");
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The data tree's single root is the document element, its first child is DATA, and nothing in
    // it can be edited.
    QTreeWidget* data = viewer.SmartDocDataView();
    ASSERT_EQ(data->topLevelItemCount(), 1);
    EXPECT_EQ(data->topLevelItem(0)->text(0), "SMART_DOCUMENT");
    EXPECT_EQ(data->topLevelItem(0)->child(0)->text(0), "DATA");
    EXPECT_EQ(data->editTriggers(), QAbstractItemView::NoEditTriggers);

    // In: 150, 225, 337.5 and no further than 400; the browser's zoom follows rounded.
    const double expectedIn[] = {150, 225, 337.5, 400, 400};
    // Five steps in from 100: 150, 225 and 337.5 each go up by half; the fourth step would give
    // 506.25 and is held at 400, and so is the fifth. At each step the browser's factor must
    // follow the scale.
    for (double expected : expectedIn) {
        viewer.ZoomIn();
        EXPECT_DOUBLE_EQ(viewer.HTMLPageScale, expected);
        EXPECT_DOUBLE_EQ(viewer.SmartDocView()->zoomFactor(), SmartDocBrowserZoomFactor(expected));
    }
    EXPECT_EQ(viewer.StatusText(0), "Scale : 400%");
    // Four steps out from 400 must reach 25.
    viewer.ZoomOut();
    viewer.ZoomOut();
    viewer.ZoomOut();
    viewer.ZoomOut();
    EXPECT_DOUBLE_EQ(viewer.HTMLPageScale, 25);
    // OriginalSize goes back to 100, which is a browser factor of exactly 1.
    viewer.OriginalSize();
    EXPECT_DOUBLE_EQ(viewer.HTMLPageScale, 100);
    EXPECT_DOUBLE_EQ(viewer.SmartDocView()->zoomFactor(), 1.0);
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join("|").toStdString();
}

TEST_F(SmartDocViewerTest, PagingFromAFormToAPclPageBringsThePictureBack) {
    // The set has changed, so the tree is rebuilt and the PCL form's page follows the browser form
    // in it.
    AddFormWithData(set, "PCL", fmtDEFAULT, "\x1b&l0O\x1b*p300x400Y PCL:1\x0c");
    tree.Build(&set);
    TPageForm viewer;
    viewer.fTree = &tree;
    viewer.fDocSet = &set;
    viewer.View(PageNode(tree, "ODA"));
    viewer.show();
    ASSERT_TRUE(viewer.SmartDocView()->WaitUntilLoaded());
    EXPECT_TRUE(viewer.SmartDocTabs()->isVisible());
    EXPECT_EQ(viewer.GotoCaption(), "1 of 1"); // a form in the browser is one page
    EXPECT_FALSE(viewer.findChild<QToolButton*>("btnGotoPage")->isEnabled());
    EXPECT_TRUE(viewer.findChild<QToolButton*>("btnNext")->isEnabled()); // on through the tree
    // Paging goes on through the tree: from the browser form to the PCL page. The picture view
    // comes back and has a real size.
    viewer.NextPage();
    EXPECT_EQ(viewer.CurrentNode(), PageNode(tree, "PCL"));
    EXPECT_FALSE(viewer.fCurrentImageIsSmartDoc);
    EXPECT_FALSE(viewer.SmartDocTabs()->isVisible());
    EXPECT_TRUE(viewer.findChild<QWidget*>("ScrollBox")->isVisible());
    EXPECT_GT(viewer.ImageSize().width(), 0);
    // Paging back brings the browser and its tabs back.
    viewer.PrevPage();
    EXPECT_TRUE(viewer.fCurrentImageIsSmartDoc);
    EXPECT_TRUE(viewer.SmartDocTabs()->isVisible());
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join("|").toStdString();
}

TEST_F(SmartDocViewerTest, DataThatIsNoFormShowsAsTextWithoutDataTab) {
    struct TCase {
        const char* what;
        QByteArray data;
        bool htmlForm;
        QString shows;
        bool dataTab;
    };
    // The binary case is given its length explicitly because of its zero bytes; a plain C string
    // would end at the first one. Each case names text the page must show and whether the Data tab
    // is offered.
    const TCase cases[] = {
        {"broken XML", QByteArray("<SMART_DOCUMENT><VIEW>unclosed & <b>bold", 41), false, "unclosed & <b>bold", false},
        {"binary", QByteArray("PK\x03\x04\x00\x00zip", 9), false, "PK", false},
        {"legacy HTML", "<HTML><BODY><P>Right to cancel<P>second</BODY></HTML>", true, "Right to cancel", false},
        {"XML without a view", "<SMART_DOCUMENT><DATA>only data</DATA></SMART_DOCUMENT>", false, "only data", true},
    };
    // One viewer is used for every case, so each ViewSmartDoc replaces the last page. The Data
    // tab's visibility must therefore be reset on every load and not carried over from the case
    // before.
    TPageForm viewer;
    viewer.show();
    for (const TCase& c : cases) {
        viewer.ViewSmartDoc(c.data, c.htmlForm, false);
        const QString text = PageText(viewer.SmartDocView());
        EXPECT_TRUE(text.contains(c.shows)) << c.what << ": " << text.toStdString();
        EXPECT_EQ(viewer.SmartDocTabs()->isTabVisible(1), c.dataTab) << c.what;
    }
}

TEST_F(SmartDocViewerTest, FilesWithoutAFormViewAreReported) {
    QTemporaryDir dir;
    const QString name = dir.filePath("answers.xml");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<ANSWERS><Q>1</Q></ANSWERS>");
    file.close();
    TPageForm viewer;
    // An XML file with no form view does not load, and the user is told so with the file's name.
    EXPECT_FALSE(viewer.LoadSmartDocFile(name));
    EXPECT_EQ(prompt.Texts(), QStringList{"No SmartDocs html data found in answers.xml"});

    // A page of plain XHTML opens with its title; it has no data besides its view.
    const QString page = dir.filePath("notice.htm");
    QFile htm(page);
    ASSERT_TRUE(htm.open(QIODevice::WriteOnly));
    htm.write("<html><head><title>Privacy Notice</title></head><body><p>We share nothing.</p></body></html>");
    htm.close();
    // The message from the first half is cleared so that the plain page can be checked for none.
    prompt.Clear();
    TPageForm second;
    ASSERT_TRUE(second.LoadSmartDocFile(page));
    second.show();
    EXPECT_TRUE(PageText(second.SmartDocView()).contains("We share nothing."));
    EXPECT_EQ(second.windowTitle(), "Privacy Notice");
    EXPECT_FALSE(second.SmartDocTabs()->isTabVisible(1));
    EXPECT_TRUE(prompt.Texts().isEmpty());
    // On its own it is one page with nowhere to go: the paging controls say so.
    EXPECT_EQ(second.GotoCaption(), "1 of 1");
    for (const char* name : {"btnPrev", "btnNext", "btnGotoPage"})
        EXPECT_FALSE(second.findChild<QToolButton*>(name)->isEnabled()) << name;
    for (const char* name : {"actNextPage", "actPrevPage"})
        EXPECT_FALSE(second.findChild<QAction*>(name)->isEnabled()) << name;
}

TEST(SmartDocGuard, AFormThatAsksForOutsideDataGetsNothingAndStillShows) {
    // A local server stands in for the outside world: it counts every connection it is offered and
    // closes each one at once.
    QTcpServer outside;
    ASSERT_TRUE(outside.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(outside.serverPort());
    int connections = 0;
    QObject::connect(&outside, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = outside.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    TSmartDoc doc;
    doc.resize(600, 400);
    doc.show();
    // The page points at that server in five ways: an image, a stylesheet, a frame, a script and a
    // CSS background. Only the paragraph's own text may show.
    TQXRMemoryStream data(OdaXml("<img src=\"" + base + "/logo.png\"/><link rel=\"stylesheet\" href=\"" + base +
                                 "/site.css\"/><iframe src=\"" + base + "/frame\"></iframe><script src=\"" + base +
                                 "/track.js\"></script><p style=\"background:url(" + base + "/bg.png)\">Shown</p>"));
    // Order matters: the XML is loaded, its HTML is taken out, and then it is rendered.
    ASSERT_TRUE(doc.LoadXMLSmartDoc(data));
    ASSERT_TRUE(doc.GetSmartDocHTML());
    doc.RenderHTML();
    const QString text = PageText(&doc);
    EXPECT_TRUE(text.contains("Shown"));
    // Give a request that slipped through time to arrive.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(connections, 0);
    // A link the user follows leads nowhere either.
    doc.setUrl(QUrl(QString::fromLatin1(base + "/next")));
    // The same local loop is run again for another second after the navigation.
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_EQ(connections, 0);
}

// Print tests run against a private print server. Without cupsd they are skipped before anything
// is built, because the base SetUp is called last. The chosen printer is the server's queue, and
// print type 1 means the queue is sent a document to draw.
class SmartDocPrintTest : public SmartDocViewerTest {
protected:
    void SetUp() override {
        if (!TCupsTestServer::Installed())
            GTEST_SKIP() << "cupsd is not installed";
        fCups = std::make_unique<TCupsTestServer>();
        QString why;
        ASSERT_TRUE(fCups->Start(why)) << why.toStdString();
        SetUsePrinter(TCupsTestServer::kQueue);
        SetPrintType(1); // GDI-style: the queue gets a document to draw, not PCL
        SmartDocViewerTest::SetUp();
    }
    void TearDown() override {
        fCups.reset();
        // After the server stops, CUPS_SERVER is cleared from the process environment.
        qunsetenv("CUPS_SERVER");
    }
    std::unique_ptr<TCupsTestServer> fCups;
};

TEST_F(SmartDocPrintTest, ViewerPrintsTheFormAsRasterPclUnderItsTitle) {
    TPageForm viewer;
    viewer.fTree = &tree;
    viewer.fDocSet = &set;
    viewer.View(PageNode(tree, "ODA"));
    viewer.show();
    ASSERT_TRUE(viewer.SmartDocView()->WaitUntilLoaded());
    bool asked = false;
    // The next modal dialog is answered by selecting the row whose item data is the test queue and
    // pressing OK. The asked flag proves the dialog appeared.
    OnNextModal([&](QWidget* dialog) {
        asked = true;
        auto* list = dialog->findChild<QListWidget*>("cbxPrinters");
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == TCupsTestServer::kQueue)
                list->setCurrentRow(i);
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    viewer.PrintPage();
    ASSERT_TRUE(asked);
    // A raw queue gets what a PCL printer reads: the sheet as raster, no PDF.
    const QByteArray job = fCups->WaitForJob();
    // The literal is split in two because "\x1bE" would be read as a single hex escape; what is
    // expected is ESC followed by E, the PCL reset.
    EXPECT_TRUE(job.startsWith("\x1b"
                               "E"))
        << job.left(40).toStdString();
    EXPECT_FALSE(job.contains("%PDF"));
    EXPECT_EQ(PageKinds(job), QStringList({"sheet"}));
    // The print server must hold a job titled after the form's caption.
    EXPECT_GT(NewestCupsJob(TCupsTestServer::kQueue, "Folioview-Loan Estimate"), 0);
    EXPECT_TRUE(viewer.statusBar()->currentMessage().startsWith("Print job folio-raw-"))
        << viewer.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join("|").toStdString();
}

TEST_F(SmartDocPrintTest, PrintRunPutsBrowserFormsInPlaceAndPdfRunsLeaveThemOut) {
    TDocSet mixed;
    // The mixed set's order is HTML form, PCL page, and a smart document with a forced page break.
    // The browser therefore prints 1 + 2 = 3 sheets, and with the PCL page that makes 4.
    AddFormWithData(mixed, "HTM", fmtHTML, "<HTML><BODY><H1>Right to Cancel</H1><P>Three days.</BODY></HTML>");
    AddFormWithData(mixed, "PCL", fmtDEFAULT, "\x1b&l0O\x1b*p300x400Y PCL:1");
    AddFormWithData(mixed, "ODA", fmtSmartDoc,
                    OdaXml("<p>Long form</p><p style=\"page-break-before: always\">End</p>"));
    TDocTreeModel mixedTree;
    mixedTree.Build(&mixed);
    TPrintRunOptions options;
    options.printerName = TCupsTestServer::kQueue;
    options.printBrowserForm = BrowserFormPrinter();
    const TPrintRunResult run = RunPrint(mixedTree, options);
    EXPECT_EQ(run.browserPagesPrinted, 3);
    EXPECT_TRUE(run.leftOut.isEmpty()) << run.leftOut.join(",").toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(",").toStdString();
    EXPECT_TRUE(PrintJobStatusText(run).endsWith("4 pages sent to folio-raw, 3 of them printed by the browser"))
        << PrintJobStatusText(run).toStdString();

    // One job in the order of the tree: the HTML form, the PCL page, the DIVIR Oda's two sheets.
    const QByteArray received = fCups->WaitForJob();
    // The bytes the queue received are exactly the job the run reports.
    EXPECT_TRUE(received == run.job);
    EXPECT_EQ(PageKinds(received), QStringList({"sheet", "PCL:1", "sheet", "sheet"}));
    EXPECT_FALSE(received.contains("%PDF"));
    // Waiting 1.5 seconds shows that nothing else followed the single job.
    EXPECT_TRUE(fCups->WaitForJob(1500).isEmpty()) << "a second job";

    // A PDF is made by the converter from PCL alone: the browser forms are named as left out.
    TPrintRunOptions pdf = options;
    pdf.outputAsPdf = true;
    // In a PDF run no browser pages print; the left-out forms are named by description, in tree
    // order, and no job reaches the queue.
    const TPrintRunResult made = RunPrint(mixedTree, pdf);
    EXPECT_EQ(made.browserPagesPrinted, 0);
    EXPECT_EQ(made.leftOut, (QStringList{"HTM description", "ODA description"}));
    EXPECT_TRUE(PrintJobStatusText(made).endsWith("; not printed: HTM description, ODA description"));
    EXPECT_TRUE(fCups->WaitForJob(1500).isEmpty());
}

// The demo packages' own browser forms, as a user meets them in the main window.
class DemoFormsTest : public SmartDocPrintTest {
protected:
    // Finds the first node in display order whose text matches, or returns nullptr.
    static TTreeNode* FormNode(TfrmMain& w, const QString& text) {
        for (TTreeNode* n = w.TreeModel()->Root(); n; n = w.TreeModel()->Next(n))
            if (n->text == text)
                return n;
        return nullptr;
    }
    // Does what the print test's lambda does, but as a static so it can be passed to OnNextModal
    // as a plain function.
    static void ChooseTheTestQueue(QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("cbxPrinters");
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == TCupsTestServer::kQueue)
                list->setCurrentRow(i);
        dialog->findChild<QPushButton*>("btnOK")->click();
    }
    // Packages are copied here and loaded from here, so the sample files themselves are never
    // opened by the window.
    QTemporaryDir fDir;
};

TEST_F(DemoFormsTest, BothPackagesShowTheLoanEstimateAndThePrivacyNoticeAndZoomThem) {
    const struct {
        const char* node;
        const char* caption;
        const char* text;
        bool dataTab;
    } forms[] = {
        {"Loan Estimate", "Loan Estimate", "Monthly principal and interest", true},
        // Plain HTML is no XML: the viewer keeps the page's own caption.
        {"Privacy Notice", "PRIV.600: Privacy Notice,JANE Q SAMPLE, Page 1 of 1", "We do not share this information",
         false},
    };
    // Both package formats must present the same two forms in the same way.
    for (const char* package : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(package);
        const QString copy = fDir.filePath(package);
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/" + package, copy));
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(copy));
        for (const auto& form : forms) {
            SCOPED_TRACE(form.node);
            TTreeNode* node = FormNode(w, form.node);
            ASSERT_NE(node, nullptr);
            w.SelectNodes({node});
            w.ProcessSelectedNodes(TWhatToDo::ViewIt);
            // Viewing one node opens exactly one viewer, and it holds the browser page.
            ASSERT_EQ(w.Pages().size(), 1u);
            TPageForm* viewer = w.Pages().front();
            ASSERT_TRUE(viewer->fCurrentImageIsSmartDoc);
            const QString text = PageText(viewer->SmartDocView());
            EXPECT_TRUE(text.contains(form.text)) << text.toStdString();
            EXPECT_EQ(viewer->windowTitle(), form.caption);
            // isVisibleTo judges the tab bar relative to the viewer, so the result does not depend
            // on the window being shown.
            EXPECT_EQ(viewer->SmartDocTabs()->tabBar()->isVisibleTo(viewer), form.dataTab);
            viewer->ZoomIn();
            viewer->ZoomIn();
            // Two steps in from 100 give 150 and then 225.
            EXPECT_DOUBLE_EQ(viewer->HTMLPageScale, 225);
            EXPECT_DOUBLE_EQ(viewer->SmartDocView()->zoomFactor(), SmartDocBrowserZoomFactor(225));
            // The viewer is closed and the events are processed, so that the next form again finds
            // exactly one viewer.
            viewer->close();
            QApplication::processEvents();
        }
        EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join("|").toStdString();
    }
}

TEST_F(DemoFormsTest, EachFormPrintsUnderItsOwnTitle) {
    // The clock is fixed so that the date printed in each header is known; it is cleared at the
    // end.
    SetFixedNow(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb");
    TLoadedPackage package = ReadPackage(bytes);
    ASSERT_TRUE(package.set);
    // Prints one named form's page 1 to PDF and returns the first non-empty line of its text, with
    // layout spaces collapsed to one.
    const auto header = [&](const QString& name) {
        TInfo page;
        page.fForm = package.set->Form(package.set->fForms.IndexOf(name));
        page.fPageIndex = 1;
        QString error;
        const QByteArray pdf = PrintedFormPdf(page, Now().date(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const QStringList lines = CheckedPdfText(pdf).split(u'\n', Qt::SkipEmptyParts);
        return lines.value(0).simplified();
    };
    // The Loan Estimate first, as Print All reaches it: the notice after it keeps its own name.
    EXPECT_EQ(header("LE.500"), "Loan Estimate 5/6/2026");
    EXPECT_EQ(header("PRIV.600"), "PRIV.600: Privacy Notice,JANE Q SAMPLE, Page 1 of 1 5/6/2026");
    SetFixedNow(QDateTime());
}

TEST_F(DemoFormsTest, PrintAllSendsOneJobInTreeOrderThatAPclPrinterReads) {
    // Print type 0 sends the job's bytes to the queue unchanged, so the received bytes can be read
    // as PCL.
    SetPrintType(0); // raw: the queue gets the job's bytes
    const QString copy = fDir.filePath("demo.qrb");
    ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", copy));
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(copy));
    OnNextModal(&DemoFormsTest::ChooseTheTestQueue);
    w.PrintAll();
    const QByteArray received = fCups->WaitForJob();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(fCups->WaitForJob(1500).isEmpty()) << "a second job";
    EXPECT_FALSE(received.contains("%PDF"));

    // The stack as the tree lists it: each PCL page, and the browser forms' sheets where they stand.
    QStringList expected;
    const TDocTreeModel& tree = *w.TreeModel();
    // The expected stack is built from the tree's leaves: "pcl" for each default-format page and
    // "sheet" for each HTML or smart-document form. Leaves of any other format, such as the
    // attachment, add nothing.
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n)) {
        const TDocSetForm* form = n->info.fForm;
        if (!n->children.empty() || !form)
            continue;
        if (form->fDataFormat == fmtDEFAULT)
            expected << "pcl";
        else if (form->fDataFormat == fmtHTML || form->fDataFormat == fmtSmartDoc)
            expected << "sheet"; // each demo form prints on one sheet
    }
    QStringList kinds = PageKinds(received);
    // PageKinds labels PCL pages by their own content, for example "PCL:1", so every label other
    // than "sheet" is folded into "pcl" before the two lists are compared.
    for (QString& kind : kinds)
        if (kind != "sheet")
            kind = "pcl";
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(expected.count("sheet"), 2);
    const QString said = w.statusBar()->currentMessage();
    // The attachment is no page to print.
    EXPECT_TRUE(said.endsWith(QString("%1 pages sent to folio-raw, 2 of them printed by the browser; not printed: "
                                      "Appraisal summary")
                                  .arg(expected.size())))
        << said.toStdString();
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join("|").toStdString();
}

TEST_F(DemoFormsTest, FoliotoolPrintSendsTheBrowserFormsAsPclWrites) {
    // The tool first writes the package as a PCL file; the two browser forms appear in it as
    // sheets.
    const QString tool = QString(FOLIO_BINARY_DIR) + "/tools/foliotool";
    const QString pcl = fDir.filePath("demo.pcl");
    QProcess write;
    write.start(tool, {"pcl", QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", pcl});
    ASSERT_TRUE(write.waitForFinished(120000));
    ASSERT_EQ(write.exitCode(), 0) << write.readAllStandardError().toStdString();
    QFile file(pcl);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(PageKinds(written).count("sheet"), 2);

    QProcess print;
    // Only the child process is pointed at the test server, through CUPS_SERVER.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", fCups->Address());
    print.setProcessEnvironment(env);
    print.start(tool, {"print", QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", "--printer", TCupsTestServer::kQueue});
    ASSERT_TRUE(print.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(print.readAllStandardError());
    EXPECT_EQ(print.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("(2 printed by the browser)")) << said.toStdString();
    EXPECT_TRUE(said.contains("not printed: Appraisal summary\n")) << said.toStdString();
    // What the tool prints must be byte for byte what it wrote.
    EXPECT_TRUE(fCups->WaitForJob() == written);
}

TEST(SmartDocTool, RenderDrawsBrowserFormsAsPrinted) {
    QTemporaryDir dir;
    const QString package = dir.filePath("forms.qrb");
    {
        TQuirebook set;
        set.fworksheetNumber = "4711";
        AddFormWithData(set, "ODA", fmtSmartDoc, OdaXml("<p style=\"font-size:40pt\">BIG TEXT</p>"));
        AddFormWithData(set, "HTM", fmtHTML, "<HTML><BODY><H1>Right to Cancel</H1><P>Three days.</BODY></HTML>");
        set.SaveToFile(package, stALL, true, false);
    }
    // A package's forms, and the demo's forms as files of their own, drawn as the viewer shows
    // them (not as PCL).
    const QString samples = QString(FOLIO_SAMPLES_DIR);
    // Each entry is an output name and the tool's arguments: two forms picked from the package by
    // name, and two sample files rendered on their own.
    const std::pair<QString, QStringList> renders[] = {
        {"ODA", {package, "--form", "ODA"}},
        {"HTM", {package, "--form", "HTM"}},
        {"loan-estimate.xml", {samples + "/loan-estimate.xml"}},
        {"privacy-notice.htm", {samples + "/privacy-notice.htm"}},
    };
    for (const auto& [form, what] : renders) {
        const QString png = dir.filePath(form + ".png");
        QProcess tool;
        tool.start(QString(FOLIO_BINARY_DIR) + "/tools/foliotool",
                   QStringList{"render"} + what + QStringList{"-o", png});
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QImage page(png);
        // A letter sheet at 300 dpi: 8.5 x 300 = 2550 by 11 x 300 = 3300 dots.
        ASSERT_EQ(page.size(), QSize(2550, 3300)) << form.toStdString();
        // The 0.75-inch (225-dot) margin stays blank; the form's text is drawn inside it.
        int marginInk = 0;
        int bodyInk = 0;
        // Every third dot is sampled in both directions; a dot whose gray level is under 128
        // counts as ink.
        for (int y = 0; y < page.height(); y += 3)
            for (int x = 0; x < page.width(); x += 3) {
                const bool ink = qGray(page.pixel(x, y)) < 128;
                // The band that is checked is 220 dots wide, 5 dots inside the 225-dot margin, so
                // text that touches the margin's inner edge is not counted as margin ink.
                const bool margin = x < 220 || y < 220 || x >= 2550 - 220 || y >= 3300 - 220;
                (margin ? marginInk : bodyInk) += ink;
            }
        EXPECT_EQ(marginInk, 0) << form.toStdString();
        EXPECT_GT(bodyInk, 500) << form.toStdString();
    }
}
