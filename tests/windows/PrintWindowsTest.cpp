// The printer dialog, the options dialog and the print commands of the main window and the
// page viewer, against the test's own print server.
#include "app/MainWindow.h"
#include "app/OptionsForm.h"
#include "app/OptionsLogic.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "print/CupsTestServer.h"
#include "print/PrintRun.h"
#include "print/PrinterDlg.h"
#include "viewer/PageForm.h"

#include "ScratchSettings.h"
#include "TestPrinters.h"
#include "windows/PclOnlyDemo.h"
#include "windows/WindowSteps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void ChoosePrinter(QWidget* dialog, const QString& queue) {
    auto* list = Child<QListWidget>(dialog, "cbxPrinters");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == queue)
            list->setCurrentRow(i);
}

class PrintWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fPackage = fDir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        if (!TCupsTestServer::Installed())
            GTEST_SKIP() << "cupsd is not installed";
        fCups = std::make_unique<TCupsTestServer>();
        QString why;
        ASSERT_TRUE(fCups->Start(why)) << why.toStdString();
        SetUsePrinter(TCupsTestServer::kQueue);
        SetPrinterDlg(0);
        SetAdditionalCopies(0);
        SetPrintType(0);
        SetPrintAllOnLegal(0);
    }
    void TearDown() override {
        fCups.reset();
        qunsetenv("CUPS_SERVER");
    }
    // The job a run with these choices makes, built without sending it.
    static QByteArray ExpectedJob(const TDocTreeModel& tree, TPrintRunOptions options,
                                  const TTreeSelection& selected = {}) {
        options.printerName.clear();
        return RunPrint(tree, options, selected).job;
    }

    QTemporaryDir fDir;
    QString fPackage;
    TScriptedPrompt fPrompt;
    std::unique_ptr<TCupsTestServer> fCups;
};

TEST_F(PrintWindowsTest, PrinterDialogListsTheQueuesByTheirNamesAndPictures) {
    TfrmPrinterDlg dialog;
    dialog.show();
    auto* list = Child<QListWidget>(&dialog, "cbxPrinters");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(dialog.AliasPrinterList(), QStringList({"folio-gone on " + fCups->PrinterUri(),
                                                      "folio-raw on " + fCups->PrinterUri() + " located in 2nd floor",
                                                      "folio-remote on srv1.invalid"}));
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), TCupsTestServer::kQueue); // the printer used last
    const QImage local = list->item(1)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(list->item(0)->icon().pixmap(16, 16).toImage(), local);
    EXPECT_NE(list->item(2)->icon().pixmap(16, 16).toImage(), local); // the network picture
    EXPECT_EQ(dialog.windowTitle(), "Printer Setup");

    // A queue removed while Folioview runs stays in the list, unavailable.
    QString why;
    ASSERT_TRUE(fCups->RemoveQueue(TCupsTestServer::kGoneQueue, why)) << why.toStdString();
    dialog.hide();
    dialog.show();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "folio-gone is Unavailable");

    // GDI mode takes duplex away and gives it back; OK keeps the choices.
    auto* gdi = Child<QCheckBox>(&dialog, "cbxPrintModeGDI");
    auto* duplex = Child<QCheckBox>(&dialog, "cbxDuplex");
    gdi->setChecked(true);
    EXPECT_FALSE(duplex->isEnabled());
    gdi->setChecked(false);
    EXPECT_TRUE(duplex->isEnabled());
    gdi->setChecked(true);
    Child<QSpinBox>(&dialog, "edAdditionalCopies")->setValue(2);
    EXPECT_EQ(dialog.AdditionalCopies(), 2);
    ChoosePrinter(&dialog, TCupsTestServer::kRemoteQueue);
    Child<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(GetUsePrinter(), TCupsTestServer::kRemoteQueue);
    EXPECT_EQ(GetPrintType(), 1);
    EXPECT_EQ(dialog.AdditionalCopies(), 2);
    EXPECT_EQ(GetAdditionalCopies(), 2);
    EXPECT_EQ(Child<QSpinBox>(&dialog, "edAdditionalCopies")->maximum(), 3);
}

TEST_F(PrintWindowsTest, DatabasePermissionsDisableWhatTheyName) {
    QTemporaryDir db;
    const TSettingsFiles files = ScratchSettingsFiles(db.path());
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(files.configFile, "[SETTINGS]\nDatabase IP Address=10.1.2.3\n");
    write(db.filePath("settings.ini"), "[SETTINGS]\nAdditional Copies=1\n");
    // Refused: the system tab, the legal tray, copies and GDI mode in the printer dialog, form
    // names there; everything else this dialog asks about is granted.
    write(db.filePath("permissions.ini"),
          "[Settings]\nCanRunFolioview=1\n_tbsPrinting=1\n_tbsSystem=0\n_edLetterTray=1\n_edLegalTray=0\n"
          "_cbxBarCodes=1\n_cbxFormNames=0\n_cbxPrintAllOnLegal=1\n_cbxPrintMode=1\n_edAdditionalCopies=1\n"
          "_edOriginal=1\n_edFirstCopy=1\n_edSecondCopy=1\n_edThirdCopy=1\n_rbAlways=1\n_rbFirstPrintOnly=1\n"
          "_rbNever=0\n_OKBtn=1\n_cbxPrinters=1\n_edAdditionalCopies2=0\n_gbOrder=1\n_cbxDuplex=1\n"
          "_cbxPrintAllOnLegal2=1\n_cbxPrintMode2=0\n");
    qputenv("FOLIOVIEW_FAKEDB_DIR", QFile::encodeName(db.path()));
    auto store = std::make_unique<TQXRRegistry>(files);
    ASSERT_TRUE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY));
    TQXRRegistry* previous = SetQXRRegistry(store.get());
    {
        TfrmPrinterDlg printer;
        printer.show();
        EXPECT_TRUE(Child<QListWidget>(&printer, "cbxPrinters")->isEnabled());
        EXPECT_FALSE(Child<QSpinBox>(&printer, "edAdditionalCopies")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(&printer, "cbxFormNames")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(&printer, "cbxPrintModeGDI")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(&printer, "cbxBarCodes")->isEnabled());
        EXPECT_TRUE(Child<QGroupBox>(&printer, "gbOrder")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(&printer, "cbxDuplex")->isEnabled());
        EXPECT_EQ(Child<QSpinBox>(&printer, "edAdditionalCopies")->value(), 1); // the database's setting

        TfrmOptions options;
        options.show();
        EXPECT_FALSE(Child<QWidget>(&options, "tbsSystem")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(&options, "btnCreateShortCut")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(&options, "edLetterTray")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(&options, "edLegalTray")->isEnabled());
        EXPECT_FALSE(Child<QRadioButton>(&options, "rbNever")->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(&options, "rbAlways")->isEnabled());
        auto* tabs = Child<QTabWidget>(&options, "pgOptions");
        EXPECT_TRUE(tabs->isTabVisible(TfrmOptions::tabMultiUser));
        EXPECT_EQ(Child<QLineEdit>(&options, "edDatabaseIP")->text(), "10.1.2.3");
    }
    SetQXRRegistry(previous);
    store.reset();
    qunsetenv("FOLIOVIEW_FAKEDB_DIR");

    // Outside database mode everything is granted and the multi-user tab is not there.
    TfrmOptions options;
    options.show();
    EXPECT_TRUE(Child<QWidget>(&options, "tbsSystem")->isEnabled());
    EXPECT_FALSE(Child<QTabWidget>(&options, "pgOptions")->isTabVisible(TfrmOptions::tabMultiUser));
    // Every right of the options' list has its control.
    for (const TOptionsControl& c : kOptionsPermissionControls)
        EXPECT_NE(options.ControlFor(c.right), nullptr) << PermissionName(c.right).toStdString();
}

TEST_F(PrintWindowsTest, PrintAllLegalFirstWithTwoCopiesSendsExactlyTheRunsBytes) {
    ASSERT_TRUE(WritePclOnlyDemo(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    bool asked = false;
    OnNextModal([&](QWidget* dialog) {
        asked = true;
        EXPECT_TRUE(Child<QRadioButton>(dialog, "rbWhatAll")->isChecked());
        Child<QRadioButton>(dialog, "rgLegalFirst")->setChecked(true);
        Child<QSpinBox>(dialog, "edAdditionalCopies")->setValue(2);
        ChoosePrinter(dialog, TCupsTestServer::kQueue);
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    w.PrintAll();
    ASSERT_TRUE(asked);
    const QByteArray received = fCups->WaitForJob();

    TPrintRunOptions expected = PrintRunOptionsFromSettings();
    expected.order = TPrintOrder::LegalFirst;
    expected.additionalCopies = 2;
    expected.printerName.clear();
    const TPrintRunResult run = RunPrint(*w.TreeModel(), expected);
    ASSERT_FALSE(run.job.isEmpty());
    EXPECT_EQ(received.size(), run.job.size());
    EXPECT_TRUE(received == run.job);
    // Three copies of every PCL page, the legal ones first.
    ASSERT_GT(run.pagesAdded, 0);
    EXPECT_EQ(run.pagesAdded % 3, 0);
    const int pages = run.pagesAdded / 3;
    EXPECT_GE(received.count("\x1b*p0Y\x1b&l0L"), 3 * pages);
    EXPECT_LT(received.indexOf("\x1b&l3A"), received.indexOf("\x1b&l2A"));
    const QString said = w.statusBar()->currentMessage();
    EXPECT_TRUE(said.startsWith("Print job folio-raw-")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString("(Folioview-4711): %1 pages sent to folio-raw").arg(3 * pages)))
        << said.toStdString();
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join("|").toStdString();

    // With "first print only" the next run goes without the dialog.
    SetPrinterDlg(1);
    w.Session().fPrinterHasBeenSet = false;
    OnNextModal([](QWidget* dialog) { Child<QPushButton>(dialog, "btnOK")->click(); });
    w.PrintChanged();
    EXPECT_TRUE(w.Session().fPrinterHasBeenSet);
    bool askedAgain = false;
    QPointer<QTimer> watcher = OnNextModal([&](QWidget* dialog) {
        askedAgain = true;
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    w.PrintChanged();
    EXPECT_FALSE(askedAgain);
    delete watcher.data();
    SetPrinterDlg(0);
}

TEST_F(PrintWindowsTest, PrintChangedWithNothingChangedSendsNothingAndARefusalIsSaidOnce) {
    ASSERT_TRUE(WritePclOnlyDemo(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    for (int i = 0; i < w.DocSet()->fForms.Count(); ++i)
        w.DocSet()->Form(i)->fChanged = false;
    OnNextModal([](QWidget* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, "rbWhatChanged")->isChecked());
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    w.PrintChanged();
    EXPECT_TRUE(fCups->WaitForJob(2000).isEmpty());
    EXPECT_TRUE(w.statusBar()->currentMessage().startsWith("Nothing was printed"))
        << w.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(fPrompt.Texts().isEmpty());

    // A queue that does not accept jobs: one clear message, nothing printed.
    OnNextModal([](QWidget* dialog) {
        ChoosePrinter(dialog, TCupsTestServer::kRemoteQueue);
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    w.PrintAll();
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    EXPECT_TRUE(fPrompt.Texts().first().startsWith("Printing on folio-remote failed:"))
        << fPrompt.Texts().join("|").toStdString();
    EXPECT_TRUE(fPrompt.Texts().first().contains("not accepting jobs")) << fPrompt.Texts().join("|").toStdString();
    EXPECT_TRUE(fCups->WaitForJob(2000).isEmpty());

    // Cancelling the dialog prints nothing.
    fPrompt.Clear();
    OnNextModal([](QWidget* dialog) { Child<QPushButton>(dialog, "btnCancel")->click(); });
    EXPECT_FALSE(w.PrintForms(w.TreeModel()->Root(), false, false));
    EXPECT_TRUE(fCups->WaitForJob(1000).isEmpty());
}

TEST_F(PrintWindowsTest, OptionsOkChecksTheCopiesAndTheCopiesEnableTheFooters) {
    TfrmOptions options;
    options.show();
    auto* copies = Child<QSpinBox>(&options, "edAdditionalCopies");
    copies->setValue(4);
    Child<QPushButton>(&options, "OKBtn")->click();
    EXPECT_TRUE(options.isVisible());
    EXPECT_EQ(fPrompt.Texts(), QStringList{"Additional copies invalid.\r\nRange is 0 to 3"});
    EXPECT_EQ(GetAdditionalCopies(), 0); // nothing saved

    copies->setValue(2);
    EXPECT_TRUE(Child<QLineEdit>(&options, "edOriginal")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&options, "edFirstCopy")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(&options, "edSecondCopy")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(&options, "edThirdCopy")->isEnabled());
    Child<QLineEdit>(&options, "edFirstCopy")->setText("COPY");
    Child<QLineEdit>(&options, "edLetterTray")->setText("&l1H");
    Child<QRadioButton>(&options, "rbFirstPrintOnly")->setChecked(true);
    Child<QPushButton>(&options, "OKBtn")->click();
    EXPECT_FALSE(options.isVisible());
    EXPECT_EQ(GetAdditionalCopies(), 2);
    EXPECT_EQ(GetCopy1(), "COPY");
    EXPECT_EQ(GetLetterTray(), "&l1H");
    EXPECT_EQ(GetPrinterDlg(), 1);

    // Cancel reads the settings back.
    options.show();
    Child<QLineEdit>(&options, "edLetterTray")->setText("&l9H");
    Child<QPushButton>(&options, "CancelBtn")->click();
    EXPECT_EQ(Child<QLineEdit>(&options, "edLetterTray")->text(), "&l1H");
    EXPECT_EQ(GetLetterTray(), "&l1H");

    // The server environment waits for Ctrl over the System tab.
    auto* environment = Child<QGroupBox>(&options, "rgServer");
    EXPECT_TRUE(environment->isHidden());
    QWidget* system = Child<QWidget>(&options, "tbsSystem");
    QMouseEvent plain(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(system, &plain);
    EXPECT_TRUE(environment->isHidden());
    QMouseEvent ctrl(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(system, &ctrl);
    EXPECT_FALSE(environment->isHidden());

    SetLetterTray("");
    SetCopy1("");
    SetPrinterDlg(0);
}

TEST_F(PrintWindowsTest, ViewerPrintsItsPageThroughTheSameDialogAndJob) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* page2 = nullptr;
    for (TTreeNode* n = w.TreeModel()->Root(); n; n = w.TreeModel()->Next(n))
        if (n->info.fNodeType == ntPage && n->info.fPageIndex == 2) {
            page2 = n;
            break;
        }
    ASSERT_NE(page2, nullptr);
    w.SelectNodes({page2});
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* viewer = w.Pages().front();
    EXPECT_EQ(viewer->fPrinterDlg, w.PrinterDlg());
    OnNextModal([](QWidget* dialog) {
        EXPECT_FALSE(Child<QGroupBox>(dialog, "rgWhatToPrint")->isEnabled());
        EXPECT_FALSE(Child<QGroupBox>(dialog, "gbOrder")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "cbxDuplex")->isEnabled());
        EXPECT_TRUE(Child<QSpinBox>(dialog, "edAdditionalCopies")->isEnabled());
        Child<QCheckBox>(dialog, "cbxFormNames")->setChecked(true);
        ChoosePrinter(dialog, TCupsTestServer::kQueue);
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    viewer->PrintPage();
    const QByteArray received = fCups->WaitForJob();
    TPrintRunOptions expected = PrintRunOptionsFromSettings();
    expected.formNames = true;
    expected.whatToPrint = TWhatToPrint::Selected;
    EXPECT_TRUE(received == ExpectedJob(*w.TreeModel(), expected, {page2}));
    EXPECT_EQ(received.count("\x1b*p0Y\x1b&l0L"), 1);
    EXPECT_TRUE(viewer->statusBar()->currentMessage().contains("1 page sent to folio-raw"))
        << viewer->statusBar()->currentMessage().toStdString();
    // The main window's dialog offers everything again afterwards.
    EXPECT_TRUE(w.PrinterDlg()->Offer().order && w.PrinterDlg()->Offer().whatToPrint);
    w.CloseAnyOpenForms();
}

} // namespace
