#include "app/ErrorsWindow.h"
#include "app/MainWindow.h"
#include "docset/PackageEnvironment.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/CommandLine.h"
#include "platform/DesktopOpen.h"
#include "platform/Prompt.h"
#include "viewer/PageForm.h"
#include "viewer/ViewerMath.h"

#include "FileSizeLimit.h"
#include "TestPrinters.h"
#include "windows/PclOnlyDemo.h"
#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "windows_widget_tests"}));

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fPackage = fDir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        TPageForm::SetZoom(20);
    }

    static TTreeNode* FindNode(TfrmMain& w, const QString& text) {
        for (TTreeNode* n = w.TreeModel()->Root(); n; n = w.TreeModel()->Next(n))
            if (n->text == text)
                return n;
        return nullptr;
    }
    static void SelectOnly(TfrmMain& w, TTreeNode* node) { w.SelectNodes({node}); }
    static TTreeNode* Child(TTreeNode* node, int i) { return node->children.at(size_t(i)).get(); }
    static QFont FontOf(TfrmMain& w, TTreeNode* node) {
        return w.TreeModel()->data(w.TreeModel()->IndexOf(node), Qt::FontRole).value<QFont>();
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
    QTreeView* view = w.Tree();
    ASSERT_EQ(view->model()->rowCount(), 2);
    const QModelIndex rootIndex = view->model()->index(0, 0);
    EXPECT_EQ(rootIndex.data().toString(), "WS # 4711   Plan: FHA30");
    EXPECT_TRUE(view->isExpanded(rootIndex));
    TTreeNode* root = w.TreeModel()->Root();
    QStringList texts;
    for (const auto& child : root->children)
        texts << child->text;
    EXPECT_EQ(texts, QStringList({"Uniform Residential Loan Application", "Notice Of Right To Cancel", "Deed Of Trust",
                                  "Survey Plat", "Loan Estimate", "Privacy Notice"}));
    EXPECT_EQ(w.TreeModel()->TopLevel(1)->info.fNodeType, ntAttachment);
    TTreeNode* page2 = Child(Child(root, 0), 1);
    EXPECT_EQ(view->model()->index(1, 0, view->model()->index(0, 0, rootIndex)).data().toString(), "Page 2");
    EXPECT_EQ(page2->info.fPageIndex, 2);
    EXPECT_EQ(page2->info.fForm, w.DocSet()->Form(0));
    EXPECT_EQ(w.windowTitle(), "Folioview - " + w.DocSet()->Form(0)->fBorrowerName);
    EXPECT_EQ(w.StatusPanelText(6), "demo.qrb");
    EXPECT_EQ(w.SelectedNodes(), QList<TTreeNode*>({root}));
    SelectOnly(w, Child(root, 0));
    EXPECT_EQ(w.StatusPanelText(5), "3 of 11 pgs");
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
    TTreeNode* first = Child(FindNode(w, "Uniform Residential Loan Application"), 0);
    SelectOnly(w, first);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    const QSize picture = page->PictureSize();
    EXPECT_EQ(picture.height(), 3300); // letter at 300 dots per inch
    EXPECT_EQ(page->ImageSize(), QSize(RoundHalfEven(picture.width() * 0.2), RoundHalfEven(picture.height() * 0.2)));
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
    // The plat is the last page once the browser forms are gone.
    ASSERT_TRUE(WritePclOnlyDemo(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* plat = FindNode(w, "Survey Plat");
    SelectOnly(w, plat);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    fPrompt.QueueAnswer(TPromptAnswer::No);
    page->NextPage();
    EXPECT_EQ(fPrompt.Texts().back(), "End of document list reached.  Do you wish to start at the beginning?");
    EXPECT_EQ(page->CurrentNode(), plat);
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    page->NextPage();
    EXPECT_EQ(page->CurrentNode()->info.fForm, w.DocSet()->Form(0));
    EXPECT_EQ(page->CurrentNode()->info.fPageIndex, 1);
    EXPECT_TRUE(page->CurrentNode()->viewed);
}

TEST_F(MainWindowTest, ThreeLineNoteAtZoom100IsSavedAndReadBackAsOneNote) {
    int before = 0;
    {
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(fPackage));
        SelectOnly(w, Child(FindNode(w, "Uniform Residential Loan Application"), 0));
        TPageForm::SetZoom(100);
        w.ProcessSelectedNodes(TWhatToDo::ViewIt);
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
        EXPECT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        EXPECT_FALSE(w.DocSet()->fIsDirty);
    }
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* node = Child(FindNode(w, "Uniform Residential Loan Application"), 0);
    const TDocSetPage* stored = node->info.fForm->Page(0);
    int lines = 0;
    for (const auto& a : stored->fAnnotationList)
        if (a->fContent == "FIRST LINE" || a->fContent == "SECOND" || a->fContent == "THIRD ONE")
            ++lines;
    EXPECT_EQ(lines, 3);
    SelectOnly(w, node);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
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
    f.write("\x1b"
            "EHello\x0c");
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
    TTreeNode* group = FindNode(w, "Notice Of Right To Cancel");
    ASSERT_EQ(group->children.size(), 2u);
    SelectOnly(w, group);
    const int total = w.DocSet()->TotalPageCount();
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Child(group, i)->info.fForm->fDeleted);
    EXPECT_TRUE(FontOf(w, group).strikeOut());
    EXPECT_TRUE(FontOf(w, Child(group, 0)).strikeOut());
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    EXPECT_EQ(w.DocSet()->TotalPageCount(), total - 2);
    EXPECT_EQ(w.Action("mnuDeleteform")->text(), "&Undelete ");
    EXPECT_EQ(w.StatusPanelText(3), "Changed");
    // A deleted form is never opened.
    SelectOnly(w, Child(group, 0));
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    EXPECT_EQ(w.FormCount(), 0);
    SelectOnly(w, group);
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(Child(group, i)->info.fForm->fDeleted);
    EXPECT_FALSE(FontOf(w, group).strikeOut());
    EXPECT_EQ(w.Action("mnuDeleteform")->text(), "&Delete ");
}

TEST_F(MainWindowTest, DraggingAFormPutsItBeforeTheTargetAndRefusesOtherDrops) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* root = w.TreeModel()->Root();
    TTreeNode* plat = FindNode(w, "Survey Plat");
    TTreeNode* group = FindNode(w, "Notice Of Right To Cancel");
    EXPECT_FALSE(w.MoveFormNode(plat, root));
    EXPECT_FALSE(w.MoveFormNode(FindNode(w, "Page 2"), group));
    EXPECT_FALSE(w.UserChangedOrder());
    EXPECT_FALSE(w.Action("mnuFileSave")->isEnabled());
    ASSERT_TRUE(w.MoveFormNode(plat, group));
    EXPECT_TRUE(w.UserChangedOrder());
    EXPECT_EQ(Child(root, 1), plat);
    EXPECT_EQ(w.SelectedNodes(), QList<TTreeNode*>({plat}));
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

TEST_F(MainWindowTest, SaveThatWritesNothingKeepsTheChangesAndTheClosingQuestion) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    const auto fallback = PackageEnvironment().perUserDataFolder;
    PackageEnvironment().perUserDataFolder = nullptr; // no copy in the per-user folder either
    w.DocSet()->fFileName = fDir.filePath("no such folder/demo.qrb");
    w.DocSet()->fIsDirty = true;
    EXPECT_FALSE(w.FileSave(true));
    EXPECT_TRUE(fPrompt.Texts().back().startsWith("Error saving to " + fDir.filePath("no such folder/demo.qrb")));
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    EXPECT_EQ(w.StatusPanelText(3), "Changed");
    EXPECT_TRUE(w.Action("mnuFileSave")->isEnabled());
    // Closing still asks, and a Yes whose save fails again keeps the window and the changes.
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    PackageEnvironment().perUserDataFolder = fallback;
    fPrompt.QueueAnswer(TPromptAnswer::No);
    EXPECT_TRUE(w.close());
}

// Save onto a disk that fills up: the package on disk stays whole, one message names the file
// and the cause, and the set stays "Changed". The upload queue, written before the package, meets
// the full disk first under the lower limit.
TEST_F(MainWindowTest, SaveOnAFullDiskKeepsThePackageAndTheChanges) {
    // An empty current folder of its own, so that a file left in the build's by an older run
    // cannot pass for one this save wrote.
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    struct Restore {
        QString path;
        ~Restore() { QDir::setCurrent(path); }
    } restore{previous};
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    const QByteArray before = FileHash();
    for (const rlim_t limit : {rlim_t(4096), rlim_t(512)}) {
        fPrompt.Clear();
        const auto fallback = PackageEnvironment().perUserDataFolder;
        PackageEnvironment().perUserDataFolder = nullptr;
        w.DocSet()->fIsDirty = true;
        {
            TFileSizeLimit full(limit);
            EXPECT_FALSE(w.FileSave(true));
        }
        PackageEnvironment().perUserDataFolder = fallback;
        EXPECT_EQ(FileHash(), before);
        ASSERT_EQ(fPrompt.Texts().size(), 1) << limit << ": " << fPrompt.Texts().join("\n|").toStdString();
        EXPECT_TRUE(fPrompt.Texts().back().contains(": File too large")) << fPrompt.Texts().back().toStdString();
        // Whatever was queued went to the program's data folder, never the current one.
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("uploadstatus.xml")));
        EXPECT_TRUE(w.DocSet()->fIsDirty);
        EXPECT_EQ(w.StatusPanelText(3), "Changed");
        EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"demo.qrb"});
    }
    fPrompt.QueueAnswer(TPromptAnswer::No);
    EXPECT_TRUE(w.close());
}

TEST_F(MainWindowTest, GoToPageWorksInEveryViewerAfterAnotherOneClosed) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    // Answers the go-to dialog once it is up: page 3.
    const auto goToThree = [] {
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Go To Page");
            dialog->findChild<QLineEdit*>("edPageNum")->setText("3");
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    for (int round = 0; round < 2; ++round) {
        SelectOnly(w, Child(FindNode(w, "Uniform Residential Loan Application"), 0));
        w.ProcessSelectedNodes(TWhatToDo::ViewIt);
        ASSERT_EQ(w.FormCount(), 1);
        TPageForm* page = w.Pages().front();
        goToThree();
        page->ShowGoToDialog();
        EXPECT_EQ(page->GotoCaption(), "3 of 3");
        // The viewer closes and deletes itself; the next one's dialog owes nothing to it.
        w.CloseAnyOpenForms();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.findChildren<TPageForm*>().isEmpty());
    }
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
    const int before = w.TreeModel()->TopLevelCount();
    w.AttachFile(fDir.filePath("memo.txt"));
    EXPECT_EQ(w.TreeModel()->TopLevelCount(), before + 1);
    EXPECT_EQ(w.TreeModel()->TopLevel(before)->text, "memo.txt");
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    w.AttachFile(fDir.filePath("memo.txt"));
    EXPECT_EQ(fPrompt.Texts().back(), "memo.txt attachment refreshed");
    EXPECT_EQ(w.TreeModel()->TopLevelCount(), before + 1);
}

TEST_F(MainWindowTest, ASheafletRefusesAttachmentsAndAQuirebookKeepsOnlyTheFileName) {
    QFile f(fDir.filePath("memo.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("memo");
    f.close();
    const QString shf = fDir.filePath("demo.shf");
    ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.shf", shf));
    QFile::setPermissions(shf, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = [&] {
        QFile in(shf);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    {
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(shf));
        w.DocSet()->fAuthenticated = true;
        w.CheckOptionsAvailable();
        EXPECT_FALSE(w.Action("actAttachDocs")->isEnabled());
        EXPECT_TRUE(w.Action("actFileOpen")->isEnabled());
        // Dropped files or a command that gets through are refused before anything is taken.
        const int forms = w.DocSet()->fForms.Count();
        const int nodes = w.TreeModel()->TopLevelCount();
        w.AttachFile(f.fileName());
        ASSERT_FALSE(fPrompt.Texts().isEmpty());
        EXPECT_EQ(fPrompt.Texts().back(), "A Sheaflet package has no place for attachments: nothing was attached.\n\n"
                                          "To attach files, save the package as a Quirebook (File > Save As, .qrb) "
                                          "and attach them there.");
        EXPECT_EQ(w.DocSet()->fForms.Count(), forms);
        EXPECT_EQ(w.TreeModel()->TopLevelCount(), nodes);
        EXPECT_FALSE(w.DocSet()->fIsDirty);
        EXPECT_EQ(w.StatusPanelText(3), "Not modified");
    }
    QFile in(shf);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);

    // A Quirebook takes the file; what it stores names the file, not where it came from.
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    EXPECT_TRUE(w.Action("actAttachDocs")->isEnabled());
    w.DocSet()->fAuthenticated = true;
    w.DocSet()->fIsSuperUser = true; // no server here
    w.AttachFile(f.fileName());
    ASSERT_TRUE(w.FileSave(true));
    ASSERT_TRUE(w.LoadFile(fPackage));
    const TDocSetForm* memo = nullptr;
    for (const auto& item : w.DocSet()->fForms)
        if (item.object->fDescription == "memo.txt")
            memo = item.object.get();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Page(0)->fstamp->fname, "memo.txt");
    EXPECT_EQ(memo->Page(0)->fpclData->Bytes(), "memo");
    EXPECT_EQ(memo->fDocType, "LN"); // as the package's attachment carries
    EXPECT_EQ(memo->fDocumentType, "memo.txt");
    QFile saved(fPackage);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains(fDir.path().toUtf8()));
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
    EXPECT_EQ(FindNode(w, "Notice Of Right To Cancel")->children.size(), 2u);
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
    TTreeNode* plat = FindNode(w, "Survey Plat");
    SelectOnly(w, plat);
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt);
    bool asked = false;
    w.SetFileChooser([&](const QString&, const QString&, const QString&, const QString&, int&) {
        asked = true;
        return QStringList();
    });
    w.SaveSelected();
    EXPECT_FALSE(asked);
    EXPECT_EQ(fPrompt.Texts().back(), "These form(s) have been deleted.\n\n" + plat->info.fForm->fDescription +
                                          "\n\nPlease unselect these forms and try again.\n\nNothing will be saved.");
}

TEST_F(MainWindowTest, RootSelectionViewsTheFirstFormOnlyAndRootWithAFormViewsNothing) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* root = w.TreeModel()->Root();
    w.SelectNodes({root, Child(root, 2)});
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    EXPECT_EQ(w.FormCount(), 0);
    SelectOnly(w, root);
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(w.FormCount(), 1);
    EXPECT_EQ(w.Pages().front()->CurrentNode()->info.fForm, Child(root, 0)->info.fForm);
}

TEST_F(MainWindowTest, ChangedFormsAreRedAndALockedSetKeepsThemUndeleted) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TTreeNode* plat = FindNode(w, "Survey Plat");
    plat->info.fForm->fChanged = true;
    w.DocSet()->fLocked = true;
    const QModelIndex index = w.TreeModel()->IndexOf(plat);
    EXPECT_EQ(w.TreeModel()->data(index, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    SelectOnly(w, plat);
    EXPECT_FALSE(w.Action("mnuDeleteform")->isEnabled());
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt);
    EXPECT_FALSE(plat->info.fForm->fDeleted);
    EXPECT_FALSE(FontOf(w, plat).strikeOut());
    w.DocSet()->fLocked = false;
    w.ProcessSelectedNodes(TWhatToDo::DeleteIt);
    EXPECT_TRUE(FontOf(w, plat).strikeOut());
    EXPECT_FALSE(FontOf(w, plat).bold());
}

TEST_F(MainWindowTest, SheafletSampleOpensWithTheSameForms) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(QString(FOLIO_SAMPLES_DIR) + "/demo.shf"));
    TTreeNode* root = w.TreeModel()->Root();
    QStringList texts;
    for (const auto& child : root->children)
        texts << child->text;
    EXPECT_EQ(texts, QStringList({"Uniform Residential Loan Application", "Notice Of Right To Cancel", "Deed Of Trust",
                                  "Survey Plat", "Loan Estimate", "Privacy Notice"}));
    EXPECT_EQ(w.TreeModel()->TopLevelCount(), 1); // no attachment in a Sheaflet
    SelectOnly(w, Child(root, 3));
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(w.FormCount(), 1);
    EXPECT_FALSE(w.Pages().front()->PictureSize().isEmpty());
}

} // namespace

namespace {

// Stored annotations of a page as "TEXT@x,y/user", in list order.
QStringList Stored(const TDocSetPage* page) {
    QStringList out;
    for (const auto& a : page->fAnnotationList)
        out << a->fContent + "@" + QString::number(a->fXPosition) + "," + QString::number(a->fYPosition) + "/" +
                   a->fUserId;
    return out;
}

class FolioviewForStaffTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fPreviousOpener = SetDesktopOpener([this](const QString& path) {
            fOpened << path;
            return fOpenerWorks;
        });
    }
    void TearDown() override { SetDesktopOpener(fPreviousOpener); }
    TPageForm* ViewFirstPage(TfrmMain& w) {
        SelectOnly(w, Child(Child(w.TreeModel()->Root(), 0), 0)); // the loan application's first page
        w.ProcessSelectedNodes(TWhatToDo::ViewIt);
        return w.Pages().empty() ? nullptr : w.Pages().back();
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(fDir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray Sample(const char* name) {
        QFile f(QString(FOLIO_SAMPLES_DIR) + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QStringList fOpened;
    bool fOpenerWorks = true;
    TDesktopOpener fPreviousOpener;
};

TEST_F(FolioviewForStaffTest, NotesNobodyMovedKeepTheirPlaceAtEveryZoom) {
    qputenv("USER", "ann");
    for (double zoom : {37.0, 20.0, 55.0}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(QFile::remove(fPackage));
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", fPackage));
        QFile::setPermissions(fPackage, QFile::ReadOwner | QFile::WriteOwner);
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(fPackage));
        TPageForm::SetZoom(zoom);
        TPageForm* page = ViewFirstPage(w);
        ASSERT_NE(page, nullptr);
        const TDocSetPage* stored = page->CurrentNode()->info.fForm->Page(0);
        ASSERT_EQ(Stored(stored), QStringList({"Checked against the purchase contract@200,2400/demo"}));
        page->SetAddTextMode(true);
        page->ImageClick(QPoint(300, 500));
        Type(page->FCurrentEditControl, "new");
        ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        // The old note where and as it was; the new one where it was clicked, signed by the
        // desktop user.
        const QPoint clicked = ScreenToPCL(QPoint(300, 500), TPageForm::Zoom());
        const QStringList first = Stored(stored);
        EXPECT_EQ(first, QStringList({"Checked against the purchase contract@200,2400/demo",
                                      QString("NEW@%1,%2/ann").arg(clicked.x()).arg(clicked.y())}));
        // Saving again, and at another zoom, moves nothing.
        page->ZoomIn();
        page->FCurrentEditControl = page->Annotations().front();
        Type(page->Annotations().back(), "!");
        ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        EXPECT_EQ(stored->fAnnotationList[0]->fXPosition, 200);
        EXPECT_EQ(stored->fAnnotationList[0]->fYPosition, 2400);
        EXPECT_EQ(stored->fAnnotationList[1]->fYPosition, clicked.y());

        // A note the user moves is stored where the user put it, and stays there.
        TAnnotation* moved = page->Annotations().back();
        page->AttachSizer(moved);
        moved->move(moved->pos() + QPoint(40, 60));
        const QPoint anchor = NoteAnchor(moved->pos(), TPageForm::Zoom());
        page->KillSizer();
        ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        EXPECT_EQ(stored->fAnnotationList[1]->fXPosition, anchor.x());
        EXPECT_EQ(stored->fAnnotationList[1]->fYPosition, anchor.y());
        page->ZoomOut();
        page->ZoomOut();
        Type(page->Annotations().back(), "?");
        ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        EXPECT_EQ(stored->fAnnotationList[1]->fXPosition, anchor.x());
        EXPECT_EQ(stored->fAnnotationList[1]->fYPosition, anchor.y());
        EXPECT_EQ(stored->fAnnotationList[0]->fYPosition, 2400);
    }
}

TEST_F(FolioviewForStaffTest, ViewingAPageChangesNothing) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->Annotations().isEmpty());
    // Shown on a desktop, a note takes the focus and loses it again.
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    page->Annotations().front()->setFocus();
    QApplication::processEvents();
    // A desktop's input method talks to the focused note without typing anything, and Qt calls
    // that a change of the text.
    QInputMethodEvent nothingTyped(QString(), {});
    QApplication::sendEvent(page->Annotations().front(), &nothingTyped);
    page->Annotations().front()->document()->markContentsDirty(0, 1);
    page->findChild<QWidget*>("ScrollBox")->setFocus();
    QApplication::processEvents();
    // Zooming redraws the notes in another font size: a change of format, not of the notes.
    page->ZoomIn();
    page->ZoomOut();
    page->BestFit();
    page->NextPage();
    page->PrevPage();
    EXPECT_TRUE(w.CloseAnyOpenForms());
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join('|').toStdString();
    EXPECT_FALSE(w.DocSet()->fIsDirty);
    EXPECT_EQ(w.StatusPanelText(3), "Not modified");
    EXPECT_FALSE(w.Action("mnuFileSave")->isEnabled());
}

TEST_F(FolioviewForStaffTest, ReplacingAChangedSetAsksFirst) {
    const QByteArray original = FileHash();
    const QString other = QString(FOLIO_SAMPLES_DIR) + "/demo.shf";
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.DocSet()->Form(0)->fDescription = "MY CHANGE";
    w.DocSet()->fIsDirty = true;
    // Cancel keeps everything as it was.
    fPrompt.QueueAnswer(TPromptAnswer::Cancel);
    w.OpenFile(other);
    EXPECT_EQ(fPrompt.Texts().back(), "Document has been modified.  Do you want to save the changes?");
    EXPECT_EQ(w.DiskFileName(), fPackage);
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    // Yes saves, then opens the other package.
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    w.OpenFile(other);
    EXPECT_EQ(w.DiskFileName(), other);
    EXPECT_NE(FileHash(), original);
    // No discards.
    w.DocSet()->fIsDirty = true;
    fPrompt.QueueAnswer(TPromptAnswer::No);
    w.OpenFile(fPackage);
    EXPECT_EQ(w.DiskFileName(), fPackage);
    EXPECT_EQ(w.DocSet()->Form(0)->fDescription, "MY CHANGE");

    // A viewer's question about its notes offers Cancel too, and Cancel keeps the window open.
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    page->SetAddTextMode(true);
    page->ImageClick(QPoint(100, 100));
    Type(page->FCurrentEditControl, "keep me");
    w.show();
    fPrompt.QueueAnswer(TPromptAnswer::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(fPrompt.Texts().back(), "Annotations were changed on this page.  Save them now?");
    EXPECT_EQ(w.FormCount(), 1);
    EXPECT_EQ(page->Annotations().back()->toPlainText(), "KEEP ME");
    fPrompt.QueueAnswer(TPromptAnswer::No); // the note
    fPrompt.QueueAnswer(TPromptAnswer::No); // the set
    EXPECT_TRUE(w.close());
}

TEST_F(FolioviewForStaffTest, ADamagedPackageIsSaidOnceAndTheOpenSetStays) {
    const QByteArray demo = Sample("demo.qrb");
    const qsizetype xmlEnd = demo.indexOf("</DocSet>");
    ASSERT_GT(xmlEnd, 0);
    const QString cut = Write("cut short.qrb", demo.left(xmlEnd / 2));
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    fPrompt.Clear();
    w.OpenFile(cut);
    ASSERT_EQ(fPrompt.Texts().size(), 1) << fPrompt.Texts().join('|').toStdString();
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("Folioview cannot open \"cut short.qrb\"."));
    EXPECT_TRUE(fPrompt.Texts()[0].contains(cut));
    EXPECT_EQ(w.FormCount(), 0); // no viewer of raw bytes
    EXPECT_EQ(w.DiskFileName(), fPackage);
    EXPECT_EQ(w.StatusPanelText(6), "demo.qrb");
    EXPECT_EQ(w.DocSet()->fworksheetNumber, "4711");

    // Not a package at all, named as a Quirebook: not called a damaged Sheaflet.
    fPrompt.Clear();
    w.OpenFile(Write("letter.qrb", "Dear borrower,\n"));
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    EXPECT_TRUE(fPrompt.Texts()[0].contains("neither a Quirebook nor a Sheaflet package"));
    EXPECT_EQ(w.DiskFileName(), fPackage);

    // Cut inside the pages: the package opens, and what is missing is said once.
    const QString pages = Write("pages cut.qrb", demo.left(demo.size() - 2000));
    fPrompt.Clear();
    w.OpenFile(pages);
    ASSERT_EQ(fPrompt.Texts().size(), 1) << fPrompt.Texts().join('|').toStdString();
    EXPECT_TRUE(fPrompt.Texts()[0].contains("problem in qrb: "));
    EXPECT_EQ(w.DiskFileName(), pages);
}

TEST_F(FolioviewForStaffTest, PdfFilesAndAttachmentsGoToTheDesktop) {
    // A desktop with a PDF program.
    QTemporaryDir xdg;
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    QDir().mkpath(xdg.filePath("applications"));
    QFile cache(xdg.filePath("applications/mimeinfo.cache"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\napplication/pdf=viewer.desktop;\n");
    cache.close();
    qputenv("XDG_DATA_DIRS", xdg.path().toLocal8Bit());

    const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    const QString named = Write("statement.pdf", pdf);
    const QString misnamed = Write("statement.pcl", pdf);
    SetCommandLine({"folioview", named});
    {
        TfrmMain w;
        w.StartUp();
        EXPECT_EQ(w.FormCount(), 0);
        EXPECT_EQ(fOpened, QStringList({named}));
    }
    SetCommandLine({"folioview"});
    TfrmMain w;
    w.OpenFile(misnamed);
    EXPECT_EQ(w.FormCount(), 0) << "a PDF is never shown as PCL";
    EXPECT_EQ(fOpened.last(), misnamed);
    qputenv("XDG_DATA_DIRS", savedDirs);

    // The demo's attachment goes to a private folder of this user, and a failure says so plainly.
    ASSERT_TRUE(w.LoadFile(fPackage));
    fOpenerWorks = false;
    SelectOnly(w, w.TreeModel()->TopLevel(1));
    w.ProcessSelectedNodes(TWhatToDo::ViewIt);
    ASSERT_EQ(fOpened.size(), 3);
    const QFileInfo written(fOpened.last());
    EXPECT_TRUE(written.exists());
    EXPECT_NE(written.absolutePath(), QDir::tempPath());
    EXPECT_EQ(QFileInfo(written.absolutePath()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(fPrompt.Texts().back().startsWith("No program could open \"" + written.fileName() + "\"."));
    EXPECT_FALSE(fPrompt.Texts().back().contains("ShellExecute"));
}

TEST_F(FolioviewForStaffTest, TheWindowKeepsTheSizeTheUserGaveIt) {
    {
        SetCommandLine({"folioview", fPackage});
        TfrmMain w;
        w.StartUp();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Sized to the tree at first, wide enough for the status bar.
        EXPECT_GE(w.width(), w.statusBar()->sizeHint().width());
        // Within the test screen (800x600): a size off the screen is brought back onto it.
        w.resize(700, 500);
        const QModelIndex group = w.TreeModel()->IndexOf(FindNode(w, "Notice Of Right To Cancel"));
        w.Tree()->expand(group);
        w.Tree()->collapse(group);
        QApplication::processEvents();
        EXPECT_EQ(w.size(), QSize(700, 500));
        w.move(30, 40);
        EXPECT_TRUE(w.close());
    }
    TfrmMain again;
    again.StartUp();
    EXPECT_EQ(again.size(), QSize(700, 500));
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    SetCommandLine({"folioview"});
    SetWindowPlace("frmMain", {});
}

TEST_F(FolioviewForStaffTest, KeysMenusAndTheSavedPdfAsADesktopUserExpects) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    EXPECT_EQ(w.Action("actFileOpen")->shortcut(), QKeySequence::keyBindings(QKeySequence::Open).value(0));
    EXPECT_EQ(w.Action("mnuFileSave")->shortcut(), QKeySequence::keyBindings(QKeySequence::Save).value(0));
    EXPECT_EQ(w.Action("actPrintAll")->shortcut(), QKeySequence::keyBindings(QKeySequence::Print).value(0));
    ASSERT_NE(w.Action("actAbout"), nullptr);
    ASSERT_NE(w.Action("actHowTo"), nullptr);

    // Enter on a page node opens it; Esc closes the viewer.
    SelectOnly(w, Child(FindNode(w, "Uniform Residential Loan Application"), 1));
    QTest::keyClick(w.Tree(), Qt::Key_Return);
    ASSERT_EQ(w.FormCount(), 1);
    TPageForm* page = w.Pages().front();
    EXPECT_EQ(page->GotoCaption(), "2 of 3");
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    page->activateWindow();
    QTest::keyClick(page, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(w.FormCount(), 0);

    // The picture is scaled smoothly to the label, not stretched by it.
    page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    const QLabel* image = page->findChild<QLabel*>("Image");
    EXPECT_FALSE(image->hasScaledContents());
    EXPECT_EQ(image->pixmap().size(), image->size());

    // Del Text asks before a note goes.
    TAnnotation* note = page->Annotations().front();
    page->FCurrentEditControl = note;
    fPrompt.QueueAnswer(TPromptAnswer::No);
    page->findChild<QToolButton*>("btnDelText")->click();
    EXPECT_EQ(fPrompt.Texts().back(), "Delete the note \"Checked against the purchase contract\"?");
    EXPECT_EQ(page->Annotations().size(), 1);
    w.CloseAnyOpenForms();

    // Save Selected as PDF tells where the PDF went, its pages and what it left out; the PDF's
    // title names the package.
    w.SelectNodes({FindNode(w, "Survey Plat"), w.TreeModel()->TopLevel(1)});
    const QString target = fDir.filePath("selected.pdf");
    w.SetFileChooser([&](const QString&, const QString&, const QString&, const QString&, int& index) {
        index = 3;
        return QStringList{target};
    });
    w.SaveSelected();
    const QString said = w.statusBar()->currentMessage();
    EXPECT_TRUE(said.startsWith("Saved 1 page to " + target)) << said.toStdString();
    EXPECT_TRUE(said.contains(w.TreeModel()->TopLevel(1)->text)) << said.toStdString();
    QProcess info;
    info.start("pdfinfo", {target});
    ASSERT_TRUE(info.waitForFinished());
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("WS # 4711"));
}

} // namespace
