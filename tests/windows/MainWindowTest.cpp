#include "app/ErrorsWindow.h"
#include "app/MainWindow.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/CommandLine.h"
#include "platform/Prompt.h"
#include "viewer/PageForm.h"
#include "viewer/TreeNodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

class TAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Keep the per-user folders and settings of the test run in a scratch place.
        qputenv("HOME", fHome.path().toLocal8Bit());
        qputenv("APPDATA", fHome.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (fHome.path() + "/config").toLocal8Bit());
        static int argc = 1;
        static char arg0[] = "windows_widget_tests";
        static char* argv[] = {arg0, nullptr};
        fApp = std::make_unique<QApplication>(argc, argv);
        TSettingsFiles files;
        files.userFile = fHome.filePath("user.conf");
        files.machineFile = fHome.filePath("machine.conf");
        files.configFile = fHome.filePath("folioview.cfg");
        files.programFile = fHome.filePath("folioview");
        fRegistry = std::make_unique<TQXRRegistry>(files);
        SetQXRRegistry(fRegistry.get());
    }
    void TearDown() override {
        SetQXRRegistry(nullptr);
        fRegistry.reset();
        fApp.reset();
    }

private:
    QTemporaryDir fHome;
    std::unique_ptr<QApplication> fApp;
    std::unique_ptr<TQXRRegistry> fRegistry;
};
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new TAppEnvironment);

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fPackage = fDir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        TPageForm::SetZoom(20);
    }

    QTreeWidgetItem* FindNode(TfrmMain& w, const QString& text) {
        for (QTreeWidgetItem* n = w.Tree()->topLevelItem(0); n; n = NextNode(n))
            if (n->text(0) == text)
                return n;
        return nullptr;
    }
    void SelectOnly(TfrmMain& w, QTreeWidgetItem* node) {
        w.Tree()->clearSelection();
        w.Tree()->setCurrentItem(node);
        node->setSelected(true);
    }
    QByteArray FileHash() {
        QFile f(fPackage);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                           : QByteArray();
    }
    static void Type(QWidget* w, const QString& text) {
        for (QChar c : text) {
            const bool enter = c == u'\n';
            QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : 0, Qt::NoModifier,
                            enter ? QString("\r") : QString(c));
            QApplication::sendEvent(w, &press);
        }
    }

    QTemporaryDir fDir;
    QString fPackage;
    TScriptedPrompt fPrompt;
};

TEST_F(MainWindowTest, OpenedPackageFillsTreeWithTextsDataAndOrder) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidget* tree = w.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "WS # 4711   Plan: FHA30");
    EXPECT_EQ(NodeInfo(root), nullptr);
    QStringList texts;
    for (int i = 0; i < root->childCount(); ++i)
        texts << root->child(i)->text(0);
    EXPECT_EQ(texts, QStringList({"Uniform Residential Loan Application", "Notice Of Right To Cancel",
                                  "Deed Of Trust", "Survey Plat"}));
    const TInfo* attachment = NodeInfo(tree->topLevelItem(1));
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->fNodeType, ntAttachment);
    QTreeWidgetItem* page2 = root->child(0)->child(1);
    EXPECT_EQ(page2->text(0), "Page 2");
    EXPECT_EQ(NodeInfo(page2)->fPageIndex, 2);
    EXPECT_EQ(NodeInfo(page2)->fForm, w.DocSet()->Form(0));
    EXPECT_EQ(w.windowTitle(), "Folioview - " + w.DocSet()->Form(0)->fBorrowerName);
    EXPECT_EQ(w.StatusPanelText(6), "demo.qrb");
    SelectOnly(w, root->child(0));
    EXPECT_EQ(w.StatusPanelText(5), "3 of 9 pgs");
    EXPECT_EQ(w.StatusPanelText(3), "Not modified");
}

TEST_F(MainWindowTest, MissingFileAndUnsupportedTypesAreReported) {
    TfrmMain w;
    EXPECT_FALSE(w.LoadFile(fDir.filePath("nothere.qrb")));
    w.fFileNameToOpen = fDir.filePath("archive.zip");
    w.FileOpen(false);
    ASSERT_EQ(fPrompt.Texts().size(), 2);
    EXPECT_EQ(fPrompt.Texts()[0], fDir.filePath("nothere.qrb") + " does not exist");
    EXPECT_EQ(fPrompt.Texts()[1], "Only PCL, PDF, QRB or SHF file types are supported");
    EXPECT_EQ(w.StatusPanelText(6), "NOT Loaded");
}

TEST_F(MainWindowTest, ViewerShowsPageAtTheSharedZoom) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* first = FindNode(w, "Uniform Residential Loan Application")->child(0);
    SelectOnly(w, first);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    const QSize picture = page->PictureSize();
    EXPECT_EQ(picture.height(), 3300); // letter at 300 dots per inch
    EXPECT_EQ(page->ImageSize(),
              QSize(RoundHalfEven(picture.width() * 0.2), RoundHalfEven(picture.height() * 0.2)));
    EXPECT_EQ(page->StatusText(0), "Scale : 20%");
    EXPECT_EQ(page->GotoCaption(), "1 of 3");
    page->ZoomIn();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), 40);
    page->ZoomIn();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), 80);
    EXPECT_EQ(page->ImageSize(), QSize(RoundHalfEven(picture.width() * 0.8), 2640));
    page->ZoomIn();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), 80);
    page->ZoomOut();
    page->ZoomOut();
    page->ZoomOut();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), 10);
    page->ZoomOut();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), 10);
    // At 10% a colour page gets two smoothing passes (round(0.07 * 10) = 1).
    EXPECT_EQ(page->SmoothingPasses(), 2);
    page->NextPage();
    EXPECT_EQ(page->GotoCaption(), "2 of 3");
    page->GoToPage(3);
    EXPECT_EQ(page->GotoCaption(), "3 of 3");
    w.CloseAnyOpenForms();
    EXPECT_EQ(w.FormCount(), 0);
}

TEST_F(MainWindowTest, NextOnTheLastPageAsksToWrapAndNoStays) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* plat = FindNode(w, "Survey Plat");
    SelectOnly(w, plat);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    fPrompt.QueueAnswer(TPromptAnswer::No);
    page->NextPage();
    EXPECT_EQ(fPrompt.Texts().back(), "End of document list reached.  Do you wish to start at the beginning?");
    EXPECT_EQ(page->CurrentNode(), plat);
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    page->NextPage();
    EXPECT_EQ(NodeInfo(page->CurrentNode())->fForm, w.DocSet()->Form(0));
    EXPECT_EQ(NodeInfo(page->CurrentNode())->fPageIndex, 1);
}

TEST_F(MainWindowTest, ThreeLineNoteAtZoom100IsSavedAndReadBackAsOneNote) {
    int before = 0;
    {
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(fPackage));
        SelectOnly(w, FindNode(w, "Uniform Residential Loan Application")->child(0));
        TPageForm::SetZoom(100);
        w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
        ASSERT_EQ(w.FormCount(), 1);
        TPageForm* page = w.Pages().front();
        before = int(page->Annotations().size());
        page->SetAddTextMode(true);
        page->ImageClick(QPoint(600, 900));
        ASSERT_EQ(int(page->Annotations().size()), before + 1);
        TAnnotation* note = page->FCurrentEditControl;
        ASSERT_NE(note, nullptr);
        Type(note, "first line\nsecond\nthird one");
        EXPECT_EQ(note->toPlainText(), "FIRST LINE\nSECOND\nTHIRD ONE");
        EXPECT_TRUE(w.DocSet()->fIsDirty);
        EXPECT_TRUE(page->SaveAnnotations(false));
        EXPECT_FALSE(w.DocSet()->fIsDirty);
    }
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* node = FindNode(w, "Uniform Residential Loan Application")->child(0);
    const TDocSetPage* stored = NodeInfo(node)->fForm->Page(0);
    int lines = 0;
    for (const auto& a : stored->fAnnotationList)
        if (a->fContent == "FIRST LINE" || a->fContent == "SECOND" || a->fContent == "THIRD ONE")
            ++lines;
    EXPECT_EQ(lines, 3);
    SelectOnly(w, node);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    ASSERT_EQ(w.FormCount(), 1);
    const auto notes = w.Pages().front()->Annotations();
    EXPECT_EQ(int(notes.size()), before + 1);
    int found = 0;
    for (TAnnotation* n : notes)
        if (n->toPlainText() == "FIRST LINE\nSECOND\nTHIRD ONE")
            ++found;
    EXPECT_EQ(found, 1);
}

TEST_F(MainWindowTest, PlainPclFileViewerRefusesNotes) {
    TfrmMain w;
    const QString pcl = fDir.filePath("one.txt");
    QFile f(pcl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x1b" "EHello\x0c");
    f.close();
    w.fFileNameToOpen = pcl;
    w.FileOpen(false);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    // The zoom is what the control's width makes of 37%.
    const int width = page->PictureSize().width();
    EXPECT_DOUBLE_EQ(TPageForm::Zoom(), RoundHalfEven(width * 0.37) * 100.0 / width);
    page->SetAddTextMode(true);
    EXPECT_FALSE(page->InAddTextMode);
    page->NextPage(); // one page: nothing happens
    EXPECT_EQ(page->GotoCaption(), "1 of 1");
}

TEST_F(MainWindowTest, DeletingAGroupDeletesEveryBorrowerAndAgainUndeletes) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* group = FindNode(w, "Notice Of Right To Cancel");
    ASSERT_EQ(group->childCount(), 2);
    SelectOnly(w, group);
    const int total = w.DocSet()->TotalPageCount();
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(NodeInfo(group->child(i))->fForm->fDeleted);
    EXPECT_TRUE(group->font(0).strikeOut());
    EXPECT_TRUE(group->child(0)->font(0).strikeOut());
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    EXPECT_EQ(w.DocSet()->TotalPageCount(), total - 2);
    EXPECT_EQ(w.Action("mnuDeleteform")->text(), "&Undelete ");
    EXPECT_EQ(w.StatusPanelText(3), "Changed");
    // A deleted form is never opened.
    SelectOnly(w, group->child(0));
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    EXPECT_EQ(w.FormCount(), 0);
    EXPECT_TRUE(w.FatalErrorsExist);
    SelectOnly(w, group);
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(NodeInfo(group->child(i))->fForm->fDeleted);
    EXPECT_FALSE(group->font(0).strikeOut());
    EXPECT_EQ(w.Action("mnuDeleteform")->text(), "&Delete ");
}

TEST_F(MainWindowTest, DraggingAFormPutsItBeforeTheTargetAndRefusesOtherDrops) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* root = w.Tree()->topLevelItem(0);
    QTreeWidgetItem* plat = FindNode(w, "Survey Plat");
    QTreeWidgetItem* group = FindNode(w, "Notice Of Right To Cancel");
    TDocSetForm* platForm = NodeInfo(plat)->fForm;
    EXPECT_FALSE(w.MoveFormNode(plat, root));
    EXPECT_FALSE(w.MoveFormNode(FindNode(w, "Page 2"), group));
    EXPECT_FALSE(w.MoveFormNode(plat, w.Tree()->topLevelItem(1))); // a form onto an attachment
    EXPECT_FALSE(w.UserChangedOrder());
    ASSERT_TRUE(w.MoveFormNode(plat, group));
    EXPECT_TRUE(w.UserChangedOrder());
    EXPECT_EQ(root->child(1)->text(0), "Survey Plat");
    EXPECT_EQ(root->child(2)->text(0), "Notice Of Right To Cancel");
    TDocSet* set = w.DocSet();
    const int platIndex = set->fForms.IndexOfObject(platForm);
    EXPECT_EQ(set->Form(platIndex + 1), NodeInfo(group->child(0))->fForm);
    EXPECT_EQ(set->Form(platIndex + 2), NodeInfo(group->child(1))->fForm);
    // The group moves as a whole, its borrowers staying together and in order.
    ASSERT_TRUE(w.MoveFormNode(group, FindNode(w, "Uniform Residential Loan Application")));
    const int first = set->fForms.IndexOfObject(NodeInfo(group->child(0))->fForm);
    EXPECT_EQ(set->Form(first + 1), NodeInfo(group->child(1))->fForm);
    EXPECT_EQ(root->child(0), group);
    EXPECT_TRUE(w.Action("mnuFileSave")->isEnabled());
}

TEST_F(MainWindowTest, ClosingWithUnsavedChangesFollowsTheAnswer) {
    const QByteArray original = FileHash();
    {
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(fPackage));
        w.show();
        w.DocSet()->fIsDirty = true;
        fPrompt.QueueAnswer(TPromptAnswer::Cancel);
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(fPrompt.Texts().back(), "Document has been modified.  Do you want to save the changes?");
        fPrompt.QueueAnswer(TPromptAnswer::No);
        EXPECT_TRUE(w.close());
        EXPECT_EQ(FileHash(), original);
    }
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    w.DocSet()->Form(0)->fDescription = "CHANGED DESCRIPTION";
    w.DocSet()->fIsDirty = true;
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_NE(FileHash(), original);
    TfrmMain again;
    ASSERT_TRUE(again.LoadFile(fPackage));
    EXPECT_EQ(again.DocSet()->Form(0)->fDescription, "CHANGED DESCRIPTION");
}

TEST_F(MainWindowTest, ReportsGoToTheErrorWindow) {
    TfrmMain w;
    w.ShowErrorReport();
    EXPECT_EQ(fPrompt.Texts().back(), "no DocSet loaded");
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.ShowXMLFormlist();
    EXPECT_EQ(w.ErrorsWindow()->windowTitle(), "DocSet XML");
    EXPECT_FALSE(w.ErrorsWindow()->Lines().isEmpty());
    w.ErrorsWindow()->AddStringList({"<Request>", "  <Password>x</Password>"});
    w.ErrorsWindow()->MaskLines(false);
    EXPECT_EQ(w.ErrorsWindow()->Lines()[1], "   <Password>*****</Password>");
}

TEST_F(MainWindowTest, AttachAddsANodeAndRefusesUnsafeTypes) {
    TfrmMain w;
    w.AttachFile(fDir.filePath("x.txt"));
    EXPECT_EQ(fPrompt.Texts().back(), "A document must be loaded before you can attach additional documents.");
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.AttachFile(fDir.filePath("tool.exe"));
    EXPECT_TRUE(fPrompt.Texts().back().startsWith("For security reasons, files of this type (.EXE)"));
    // Attaching needs an authenticated set; without a server the log-in cannot succeed.
    w.DocSet()->fAuthenticated = true;
    QFile f(fDir.filePath("memo.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("memo");
    f.close();
    const int before = w.Tree()->topLevelItemCount();
    w.AttachFile(fDir.filePath("memo.txt"));
    EXPECT_EQ(w.Tree()->topLevelItemCount(), before + 1);
    EXPECT_EQ(w.Tree()->topLevelItem(before)->text(0), "memo.txt");
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    w.AttachFile(fDir.filePath("memo.txt"));
    EXPECT_EQ(fPrompt.Texts().back(), "memo.txt attachment refreshed");
    EXPECT_EQ(w.Tree()->topLevelItemCount(), before + 1);
}

TEST_F(MainWindowTest, SaveAsSheafletAsksAndWritesAReadablePackage) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    const QString target = fDir.filePath("copy");
    w.SetFileChooser([&](const QString&, const QString&, const QString&, const QString&, int& index) {
        index = 2; // Sheaflet
        return QStringList{target};
    });
    fPrompt.QueueAnswer(TPromptAnswer::Yes); // features question
    fPrompt.QueueAnswer(TPromptAnswer::Yes); // reload
    w.FileSaveAs();
    ASSERT_TRUE(QFile::exists(target + ".shf"));
    EXPECT_EQ(w.DiskFileName(), target + ".shf");
    EXPECT_EQ(FindNode(w, "Notice Of Right To Cancel")->childCount(), 2);
}

TEST_F(MainWindowTest, StartUpLoadsTheFirstArgumentAndPlacesANumberedInstance) {
    {
        SetCommandLine({"folioview", fDir.filePath("missing.qrb")});
        TfrmMain w;
        w.StartUp();
        ASSERT_FALSE(fPrompt.Texts().isEmpty());
        EXPECT_EQ(fPrompt.Texts().back(), "File : " + fDir.filePath("missing.qrb") + "\ndoes not exist");
        EXPECT_EQ(w.windowTitle(), "Folioview");
    }
    {
        // A missing file of another type says nothing.
        fPrompt.Clear();
        SetCommandLine({"folioview", fDir.filePath("missing.pcl")});
        TfrmMain w;
        w.StartUp();
        EXPECT_TRUE(fPrompt.Texts().isEmpty());
    }
    SetCommandLine({"folioview", fPackage, "/Instance=3"});
    TfrmMain w;
    w.StartUp();
    EXPECT_EQ(w.DiskFileName(), fPackage);
    EXPECT_EQ(w.DocSet()->fFileName, fPackage);
    EXPECT_EQ(w.windowTitle(), "Folioview - " + w.DocSet()->Form(0)->fBorrowerName);
    EXPECT_EQ(w.pos(), QPoint(50, 70));
    SetCommandLine({"folioview"});
}

TEST_F(MainWindowTest, TiffFileOpensInAViewerWithoutPaging) {
    QImage tiff(850, 1100, QImage::Format_RGB32);
    tiff.fill(Qt::white);
    const QString name = fDir.filePath("scan.tif");
    ASSERT_TRUE(tiff.save(name, "TIFF"));
    TfrmMain w;
    w.fFileNameToOpen = name;
    w.FileOpen(false);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    EXPECT_TRUE(page->fCurrentImageIsTiff);
    EXPECT_EQ(page->PictureSize(), QSize(850, 1100));
    EXPECT_EQ(page->ImageSize(), QSize(170, 220));
    EXPECT_EQ(page->windowTitle(), name);
}

TEST_F(MainWindowTest, SaveSelectedAsPdfRunsTheConverterOnTheChosenForms) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    SelectOnly(w, FindNode(w, "Survey Plat"));
    const QString target = fDir.filePath("plat.pdf");
    w.SetFileChooser([&](const QString&, const QString& title, const QString&, const QString&, int& index) {
        EXPECT_EQ(title, "Save selected as");
        index = 3;
        return QStringList{target};
    });
    w.SaveSelected();
    QFile pdf(target);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << fPrompt.Texts().join(" | ").toStdString();
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_EQ(QProcess::execute("qpdf", {"--check", target}), 0);
    QProcess info;
    info.start("pdfinfo", {target});
    ASSERT_TRUE(info.waitForFinished());
    EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:           1"));
}

TEST_F(MainWindowTest, SelectedDeletedFormsAreNamedAndNothingIsSaved) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* plat = FindNode(w, "Survey Plat");
    SelectOnly(w, plat);
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL);
    bool asked = false;
    w.SetFileChooser([&](const QString&, const QString&, const QString&, const QString&, int&) {
        asked = true;
        return QStringList();
    });
    w.SaveSelected();
    EXPECT_FALSE(asked);
    EXPECT_EQ(fPrompt.Texts().back(), "These form(s) have been deleted.\n\n" + NodeInfo(plat)->fForm->fDescription +
                                          "\n\nPlease unselect these forms and try again.\n\nNothing will be saved.");
}

TEST_F(MainWindowTest, RootSelectionViewsTheFirstFormOnlyAndRootWithAFormViewsNothing) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* root = w.Tree()->topLevelItem(0);
    SelectOnly(w, root);
    root->child(2)->setSelected(true);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    EXPECT_EQ(w.FormCount(), 0);
    SelectOnly(w, root);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    ASSERT_EQ(w.FormCount(), 1);
    EXPECT_EQ(NodeInfo(w.Pages().front()->CurrentNode())->fForm, NodeInfo(root->child(0))->fForm);
}

TEST_F(MainWindowTest, ChangedFormsAreRedAndALockedSetKeepsThemUndeleted) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    QTreeWidgetItem* plat = FindNode(w, "Survey Plat");
    NodeInfo(plat)->fForm->fChanged = true;
    w.DocSet()->fLocked = true;
    w.RefreshNodePainting();
    EXPECT_EQ(plat->foreground(0).color(), QColor(255, 0, 0));
    SelectOnly(w, plat);
    EXPECT_FALSE(w.Action("mnuDeleteform")->isEnabled());
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL);
    EXPECT_FALSE(NodeInfo(plat)->fForm->fDeleted);
    EXPECT_FALSE(plat->font(0).strikeOut());
    w.DocSet()->fLocked = false;
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL);
    EXPECT_TRUE(plat->font(0).strikeOut());
    EXPECT_FALSE(plat->font(0).bold());
}

TEST_F(MainWindowTest, SheafletSampleOpensWithTheSameForms) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(QString(FOLIO_SAMPLES_DIR) + "/demo.shf"));
    QTreeWidgetItem* root = w.Tree()->topLevelItem(0);
    QStringList texts;
    for (int i = 0; i < root->childCount(); ++i)
        texts << root->child(i)->text(0);
    EXPECT_EQ(texts, QStringList({"Uniform Residential Loan Application", "Notice Of Right To Cancel",
                                  "Deed Of Trust", "Survey Plat"}));
    EXPECT_EQ(w.Tree()->topLevelItemCount(), 1); // no attachment in a Sheaflet
    SelectOnly(w, root->child(3));
    w.ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    ASSERT_EQ(w.FormCount(), 1);
    EXPECT_FALSE(w.Pages().front()->PictureSize().isEmpty());
}

} // namespace
