// A working session with the main window and its viewers: captions, notes of other people,
// saving from either window, reordering, help, keys and where windows open.
#include "app/MainWindow.h"
#include "app/OptionsForm.h"
#include "app/WidgetPrompt.h"
#include "docset/PackageFile.h"
#include "platform/CommandLine.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "viewer/PageForm.h"
#include "viewer/ViewerMath.h"

#include "windows/WindowSteps.h"
#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QWindow>

// Texts in failures as text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Registers the window test environment at static initialization, before any test runs; gtest
// takes ownership of the object, and the returned pointer is kept only so the call has somewhere
// to run.
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "windows_session_tests"}));

// Each test gets a fresh temporary folder holding a writable copy of the demo package in fPackage,
// a fixed viewer zoom and a bare command line, so saves and order files never touch the samples
// and one test's changes cannot reach the next.
class WorkingSessionTest : public testing::Test {
protected:
    void SetUp() override {
        // Every later path is built from this folder, so the test stops here if it could not be
        // created.
        ASSERT_TRUE(fDir.isValid());
        fPackage = CopySample("demo.qrb", "demo.qrb");
        // A fixed zoom keeps note positions converted through NoteAnchor and viewer sizes the same
        // in every test.
        TPageForm::SetZoom(20);
        // Resets the command line to the program name alone, undoing any argument an earlier test
        // set.
        SetCommandLine({"folioview"});
    }

    // Copies a sample from the samples folder into the temporary folder under the given name and
    // returns the target path; a failed copy is reported but the path is still returned.
    QString CopySample(const char* sample, const QString& name) {
        const QString target = fDir.filePath(name);
        // QFile::copy does not overwrite an existing file, so an earlier copy under the same name
        // is removed first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/" + sample, target));
        // A copy keeps the source's permissions, which may be read-only; owner read and write lets
        // tests save back into it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // The demo Quirebook read back from its file, as the next session would see it.
    TLoadedPackage ReadBack(const QString& file) {
        // EXPECT rather than ASSERT because the helper returns a value; if the open fails, readAll
        // gives an empty array and callers check the result's set.
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return ReadPackage(TQXRMemoryStream(f.readAll()));
    }
    // The demo under another name, every form for another borrower.
    QString DemoFor(const QString& borrower, const QString& name) {
        // Round-trips the demo through ReadPackage and SavePackage with its own kind, so the new
        // file differs only in the borrower names.
        TLoadedPackage package = ReadBack(fPackage);
        EXPECT_TRUE(package.set);
        // Counts through fForms but writes each form through Form(i).
        for (int i = 0; i < package.set->fForms.Count(); ++i)
            package.set->Form(i)->fBorrowerName = borrower;
        const QString target = fDir.filePath(name);
        EXPECT_TRUE(SavePackage(*package.set, target, package.kind).Saved());
        return target;
    }
    // Walks the whole tree in Next order and returns the first node whose text matches exactly, or
    // nullptr when none does.
    static TTreeNode* FindNode(TfrmMain& w, const QString& text) {
        for (TTreeNode* n = w.TreeModel()->Root(); n; n = w.TreeModel()->Next(n))
            if (n->text == text)
                return n;
        return nullptr;
    }
    // Opens a viewer on a node as a double click does.
    static TPageForm* View(TfrmMain& w, TTreeNode* node) {
        // Selects just this node, so ViewIt acts on it alone, as a double click would.
        w.SelectNodes({node});
        w.ProcessSelectedNodes(TWhatToDo::ViewIt);
        // The last entry of Pages() is taken as the viewer just opened; nullptr only when no
        // viewer exists at all.
        return w.Pages().empty() ? nullptr : w.Pages().back();
    }
    static TPageForm* ViewFirstPage(TfrmMain& w) {
        // The first child of the loan application's form node is that form's first page.
        return View(w, FindNode(w, "Uniform Residential Loan Application")->children.front().get());
    }
    // Sends one KeyPress per character, with key code 0 and the character as the event's text; no
    // key release follows, so only widgets reading the event text see the input.
    static void Type(QWidget* w, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }

    QTemporaryDir fDir;
    QString fPackage;
    // Tests queue answers on this prompt and read back the texts it was asked to show.
    TScriptedPrompt fPrompt;
};

// The caption follows the borrower of whichever package was loaded last, while message boxes carry
// the application's name.
TEST_F(WorkingSessionTest, CaptionNamesTheOpenPackagesBorrowerAndMessagesNameTheProgram) {
    // Written before the window exists, so the file is on disk when OpenFile runs.
    const QString other = DemoFor("JOHN PUBLIC", "public.qrb");
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    EXPECT_EQ(w.windowTitle(), "Folioview - JANE Q SAMPLE");
    w.OpenFile(other);
    ASSERT_EQ(w.DiskFileName(), other);
    EXPECT_EQ(w.windowTitle(), "Folioview - JOHN PUBLIC");

    // A message box after both loads is captioned with the program, not a borrower.
    TWidgetPrompt real;
    // SetPrompt returns the prompt it replaces, here the scripted one, so it can be put back; the
    // real widget prompt is needed for an actual box with a caption.
    IPrompt* scripted = SetPrompt(&real);
    QString caption;
    // Records the next modal's title and accepts it, so ShowMessageBox returns instead of
    // blocking.
    OnNextModal([&caption](QWidget* box) {
        caption = box->windowTitle();
        static_cast<QDialog*>(box)->accept();
    });
    ShowMessageBox("Saved.");
    // Put back before the checks, so the fixture's later tests still record into the scripted
    // prompt.
    SetPrompt(scripted);
    EXPECT_EQ(caption, QCoreApplication::applicationName());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// Runs the built program as a separate process, once per switch, with the package given too: the
// help switch must win over opening the file.
TEST_F(WorkingSessionTest, HelpSwitchesPrintTheUsageAndEndWithoutAWindow) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        QProcess program;
        program.start(QString(FOLIO_BINARY_DIR) + "/app/folioview", {fPackage, help});
        // A timeout here means a window opened and the program sat in its event loop.
        ASSERT_TRUE(program.waitForFinished(20000)) << "the program kept running";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith("Usage: folioview")) << out.toStdString();
        // Each listed switch must appear somewhere in the usage text.
        for (const char* name :
             {"--help", "/NoTaskBar", "/NAME=", "/BARCODE=", "/Instance=", "email=", "password=", "debug"})
            EXPECT_TRUE(out.contains(name)) << name;
    }
}

// F1 opens the how-to dialog; the test reads its text browser and rejects the dialog so the
// trigger returns.
TEST_F(WorkingSessionTest, HowToShowsTheReadmesUserPartFromTheProgramItself) {
    TfrmMain w;
    QAction* howTo = w.Action("actHowTo");
    ASSERT_NE(howTo, nullptr);
    EXPECT_EQ(howTo->shortcut(), QKeySequence(Qt::Key_F1));
    QString shown;
    OnNextModal([&shown](QWidget* dialog) {
        // Found by object name; if it is absent, shown stays empty and the startsWith check fails.
        if (auto* text = Child<QTextBrowser>(dialog, "howToText"))
            shown = text->toPlainText();
        static_cast<QDialog*>(dialog)->reject();
    });
    howTo->trigger();
    EXPECT_TRUE(shown.startsWith("Using Folioview")) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.contains("Open a package with File"));
    EXPECT_TRUE(shown.contains("Check a printed stack"));
    // Headings from the part of the readme not meant for users must be absent.
    EXPECT_FALSE(shown.contains("Where things live")) << "only the user's part";
    EXPECT_FALSE(shown.contains("./folio"));
}

TEST_F(WorkingSessionTest, NewViewersCascadeWithinTheScreenAndStartAgain) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    const QRect area = w.screen()->availableGeometry();
    // The last viewer was left near the screen's bottom-right corner.
    SetWindowPlace("PageForm", {area.right() - 400, area.bottom() - 400, 600, 500});
    TTreeNode* page = FindNode(w, "Uniform Residential Loan Application")->children.front().get();
    QList<QPoint> corners;
    // Eighteen viewers on the same page; the check below requires that the cascade wraps back to
    // its start within them.
    for (int i = 0; i < 18; ++i) {
        TPageForm* viewer = View(w, page);
        ASSERT_NE(viewer, nullptr);
        // Lets showing and placement settle before the frame geometry is read.
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(viewer->frameGeometry()))
            << i << ": " << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
        corners << viewer->frameGeometry().topLeft();
    }
    // With no room after the remembered place, the first viewer goes to the available area's
    // top-left corner.
    EXPECT_EQ(corners[0], area.topLeft()) << "no room for a step: the cascade starts at the corner";
    // The next one is offset by kCascadeStep on both axes.
    EXPECT_EQ(corners[1], corners[0] + QPoint(kCascadeStep, kCascadeStep));
    // Some later viewer lands on the first corner again, so the cascade restarted instead of
    // running off screen.
    EXPECT_GE(corners.count(corners[0]), 2) << "the cascade starts again";
    w.CloseAnyOpenForms();
}

// Stored notes of a page as "content@x,y/user date time".
QStringList StoredNotes(const TDocSetPage* page) {
    QStringList out;
    for (const auto& a : page->fAnnotationList)
        out << QString("%1@%2,%3/%4 %5 %6")
                   .arg(a->fContent)
                   .arg(a->fXPosition)
                   .arg(a->fYPosition)
                   .arg(a->fUserId, a->fModifiedDate, a->fModifiedTime);
    return out;
}

TEST_F(WorkingSessionTest, OtherPeoplesNotesKeepTheirTextAuthorAndDateWhenSavedOrMoved) {
    // New notes are stamped with this user, which the "/ann " check then finds.
    qputenv("USER", "ann");
    // The demo's existing note, written as StoredNotes renders it.
    const QString theirs = "Checked against the purchase contract@200,2400/demo 12/01/2026 09:30:00";
    {
        TfrmMain w;
        ASSERT_TRUE(w.LoadFile(fPackage));
        TPageForm* page = ViewFirstPage(w);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->Annotations().size(), 1);
        // Shown in upper case, as notes are.
        EXPECT_EQ(page->Annotations().front()->font().capitalization(), QFont::AllUppercase);
        page->SetAddTextMode(true);
        // In add-text mode a click on the page image opens an edit control at that place.
        page->ImageClick(QPoint(300, 500));
        // Typed in lower case; the stored text is expected as "MINE", in upper case.
        Type(page->FCurrentEditControl, "mine");
        ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
        w.CloseAnyOpenForms();
    }
    TLoadedPackage saved = ReadBack(fPackage);
    ASSERT_TRUE(saved.set);
    QStringList notes = StoredNotes(saved.set->Form(0)->Page(0));
    ASSERT_EQ(notes.size(), 2);
    // Their note stays first and unchanged in text, place, author and date.
    EXPECT_EQ(notes[0], theirs);
    EXPECT_TRUE(notes[1].startsWith("MINE@")) << notes[1].toStdString();
    EXPECT_TRUE(notes[1].contains("/ann ")) << notes[1].toStdString();

    // Moving their note: only its place changes.
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    TAnnotation* note = page->Annotations().front();
    // The widget's pclX matches the stored x of 200.
    ASSERT_EQ(note->pclX, 200);
    // Attaching the sizer picks the note up, which on its own must leave the package clean.
    page->AttachSizer(note);
    EXPECT_FALSE(w.DocSet()->fIsDirty) << "picking a note up changes nothing";
    // Moved by 40 and 60 widget pixels.
    note->move(note->pos() + QPoint(40, 60));
    // NoteAnchor turns the widget position at the current zoom into stored coordinates, the same
    // way the expected string is built below.
    const QPoint anchor = NoteAnchor(note->pos(), TPageForm::Zoom());
    // Dropping the sizer after a move is what marks the package dirty.
    page->KillSizer();
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
    w.CloseAnyOpenForms();
    saved = ReadBack(fPackage);
    notes = StoredNotes(saved.set->Form(0)->Page(0));
    ASSERT_EQ(notes.size(), 2);
    // Only x and y differ from the original; text, user and timestamp are kept.
    EXPECT_EQ(notes[0], QString("Checked against the purchase contract@%1,%2/demo 12/01/2026 09:30:00")
                            .arg(anchor.x())
                            .arg(anchor.y()));
    // Guards that the move really changed the stored place, so the equality above proves
    // something.
    EXPECT_NE(anchor, QPoint(200, 2400));
}

TEST_F(WorkingSessionTest, DeletingANoteFromItsMenuAsksAsDelTextDoes) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    TAnnotation* note = page->Annotations().front();
    // The note's right-click menu, its "Delete Annotation" chosen.
    auto chooseDelete = [] {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Keeps polling until the popup is actually up.
            if (!menu)
                return;
            // Stopped and freed on the first pass that finds the menu, so later menus are not
            // touched.
            timer->stop();
            timer->deleteLater();
            for (QAction* a : menu->actions())
                if (a->text() == "Delete Annotation")
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        timer->start();
    };
    // First No keeps the note (one left), then Yes removes it (none left).
    for (TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        // Cleared each round so exactly one question is counted per delete.
        fPrompt.Clear();
        fPrompt.QueueAnswer(answer);
        chooseDelete();
        // Right click at (2,2) inside the note, sent to its viewport where the note's widget
        // receives mouse events.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), note->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(note->viewport(), &menuEvent);
        // Lets any deferred work from the menu action finish before counting notes.
        QApplication::processEvents();
        ASSERT_EQ(fPrompt.Texts().size(), 1);
        EXPECT_EQ(fPrompt.Texts().front(), "Delete the note \"Checked against the purchase contract\"?");
        EXPECT_EQ(page->Annotations().size(), answer == TPromptAnswer::No ? 1 : 0);
    }
    // The confirmed deletion leaves the package changed.
    EXPECT_TRUE(w.DocSet()->fIsDirty);
    // Queues No for any question the close asks about the unsaved deletion.
    fPrompt.QueueAnswer(TPromptAnswer::No);
    w.CloseAnyOpenForms();
}

TEST_F(WorkingSessionTest, TheMainWindowShowsAndSavesWhatAnOpenViewerChanged) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    QAction* save = w.Action("mnuFileSave");
    QAction* saveAs = w.Action("actFileSaveAs");
    // Reads the saved file afresh each time; an unreadable file gives an empty list.
    auto notesInFile = [&] {
        TLoadedPackage file = ReadBack(fPackage);
        return file.set ? StoredNotes(file.set->Form(0)->Page(0)) : QStringList();
    };
    // Add mode is switched off after typing, which ends the edit.
    auto addNote = [&](QPoint at, const QString& text) {
        page->SetAddTextMode(true);
        page->ImageClick(at);
        Type(page->FCurrentEditControl, text);
        page->SetAddTextMode(false);
    };

    // A note typed in the viewer: the main window says so at once, and both saves are offered
    // with the page's node selected.
    addNote(QPoint(300, 500), "first");
    // Status panel 3 shows the package's change state, updated as soon as the viewer changes.
    EXPECT_EQ(w.StatusPanelText(3), "Changed");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveAs->isEnabled());

    // The viewer's Save writes the file; the main window shows the file's state.
    ASSERT_EQ(page->SaveAnnotations(false), TSaveNotes::Saved);
    // Two notes now: the demo's own and "first".
    EXPECT_EQ(notesInFile().size(), 2);
    EXPECT_EQ(w.StatusPanelText(3), "Not modified");
    EXPECT_FALSE(save->isEnabled());

    // Another note, saved with Ctrl+S in the main window while the viewer is still open.
    addNote(QPoint(300, 700), "second");
    EXPECT_EQ(w.StatusPanelText(3), "Changed");
    ASSERT_TRUE(save->isEnabled());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Ctrl+S goes to the main window after it is active, since window shortcuts fire only in the
    // active window.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    const QStringList stored = notesInFile();
    // The joined notes are printed if the count is off.
    ASSERT_EQ(stored.size(), 3) << stored.join(" | ").toStdString();
    EXPECT_TRUE(stored[2].startsWith("SECOND@"));
    EXPECT_EQ(w.StatusPanelText(3), "Not modified");
    EXPECT_FALSE(save->isEnabled());
    // The main window's save also clears the viewer's own change flag, so the viewer has nothing
    // left to save.
    EXPECT_FALSE(page->fAnnotationsChanged);

    // Nothing is left to ask about.
    fPrompt.Clear();
    // Closing succeeds with no question asked, because both windows agree nothing is unsaved.
    EXPECT_TRUE(w.CloseAnyOpenForms());
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join('|').toStdString();
}

// Top-level node texts in tree order, i.e. the order of the forms.
QStringList FormOrder(TfrmMain& w) {
    QStringList order;
    for (const auto& child : w.TreeModel()->Root()->children)
        order << child->text;
    return order;
}

TEST_F(WorkingSessionTest, FormsMoveByDragAndDropAndByKeysAndOnlyAnOtherOrderIsReordered) {
    // The stacking order is written to this file in the temporary folder, not beside the package.
    const QString orderFile = fDir.filePath("PLANCODE.ORD");
    const QStringList packageOrder = {"Uniform Residential Loan Application",
                                      "Notice Of Right To Cancel",
                                      "Deed Of Trust",
                                      "Survey Plat",
                                      "Loan Estimate",
                                      "Privacy Notice"};
    TfrmMain w;
    w.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(w.LoadFile(fPackage));
    ASSERT_EQ(FormOrder(w), packageOrder);
    // Marks the set authenticated before any move is attempted.
    w.DocSet()->fAuthenticated = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTreeView* tree = w.Tree();
    TDocTreeModel* model = w.TreeModel();
    TTreeNode* deed = FindNode(w, "Deed Of Trust");
    TTreeNode* notice = FindNode(w, "Notice Of Right To Cancel");

    // The mouse picks a form up (a page stays put) and drops it on another form: it goes before
    // it. (A drag runs the window system's own loop, which the headless platform does not have:
    // the drop is the window's move.)
    EXPECT_TRUE(tree->dragEnabled());
    EXPECT_TRUE(model->flags(model->IndexOf(deed)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(model->flags(model->IndexOf(notice)).testFlag(Qt::ItemIsDropEnabled));
    EXPECT_FALSE(model->flags(model->IndexOf(notice->children.front().get())).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(model->supportedDragActions().testFlag(Qt::MoveAction));
    // The caller owns the QMimeData the model returns, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->IndexOf(deed)}));
    ASSERT_TRUE(dragged);
    // Row and column -1 mean a drop onto the notice node itself rather than between rows.
    EXPECT_TRUE(model->canDropMimeData(dragged.get(), Qt::MoveAction, -1, -1, model->IndexOf(notice)));
    // Does what the drop would: the deed goes directly before the notice, i.e. from index 2 to
    // index 1.
    ASSERT_TRUE(w.MoveFormNode(deed, notice));
    EXPECT_EQ(FormOrder(w).mid(0, 3),
              QStringList({"Uniform Residential Loan Application", "Deed Of Trust", "Notice Of Right To Cancel"}));

    // The keys move it one place at a time; the first form goes no higher.
    tree->setFocus();
    // Alt+Up moves the selected form up one place, from index 1 to the top.
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(FormOrder(w).front(), "Deed Of Trust");
    // At the top the move-up action is disabled.
    EXPECT_FALSE(w.Action("actMoveFormUp")->isEnabled());
    QTest::keyClick(tree, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(FormOrder(w).front(), "Deed Of Trust");
    // Selection stays on the moved form.
    EXPECT_EQ(w.SelectedNodes(), QList<TTreeNode*>({deed}));
    // Writes the current form order to the order file.
    w.SaveStackingOrder();

    TfrmMain again;
    again.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(again.LoadFile(fPackage));
    EXPECT_EQ(FormOrder(again).front(), "Deed Of Trust");
    // A load whose order comes from the order file and differs from the package adds "
    // (reordered)" to the root caption.
    EXPECT_EQ(again.TreeModel()->Root()->text, "WS # 4711   Plan: FHA30 (reordered)");

    // Moved back where the package has it and saved: the next load is in the package's order.
    again.DocSet()->fAuthenticated = true;
    again.SelectNodes({FindNode(again, "Deed Of Trust")});
    // Each call moves the selected form down by one place, so two take the deed from index 0 back
    // to index 2, where the package has it.
    ASSERT_TRUE(again.MoveSelectedForm(1));
    ASSERT_TRUE(again.MoveSelectedForm(1));
    ASSERT_EQ(FormOrder(again), packageOrder);
    // The saved order now equals the package's, so the next load below shows no " (reordered)".
    again.SaveStackingOrder();
    TfrmMain third;
    third.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(third.LoadFile(fPackage));
    EXPECT_EQ(FormOrder(third), packageOrder);
    EXPECT_EQ(third.TreeModel()->Root()->text, "WS # 4711   Plan: FHA30");
}

// Every item of every menu under a menu bar (or menu) has an access letter of its own.
void ExpectAccessLetters(const QList<QAction*>& actions, const QString& where) {
    QList<QChar> letters;
    for (QAction* a : actions) {
        // Separators and untitled items need no access letter.
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const QString text = a->text();
        const qsizetype amp = text.indexOf(u'&');
        EXPECT_TRUE(amp >= 0 && amp + 1 < text.size()) << (where + " > " + text).toStdString();
        // Without a letter after the ampersand there is nothing to compare, and reading
        // text.at(amp + 1) would go out of range.
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        // Lower-cased, so "&File" and "&find" count as the same letter.
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << (where + " > " + text + ": the letter is taken").toStdString();
        letters << letter;
        if (a->menu())
            ExpectAccessLetters(a->menu()->actions(), where + " > " + text);
    }
}

TEST_F(WorkingSessionTest, TheViewerPagesFromTheKeyboardAndMenusHaveAccessLetters) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    ExpectAccessLetters(w.menuBar()->actions(), "main window");
    TPageForm* page = ViewFirstPage(w);
    ASSERT_NE(page, nullptr);
    ExpectAccessLetters(page->menuBar()->actions(), "viewer");
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    // The loan application's first page, of three.
    ASSERT_EQ(page->GotoCaption(), "1 of 3");
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* caption;
    } steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "2 of 3"}, {Qt::Key_PageDown, Qt::NoModifier, "3 of 3"},
        {Qt::Key_PageUp, Qt::NoModifier, "2 of 3"},   {Qt::Key_Home, Qt::ControlModifier, "1 of 3"},
        {Qt::Key_End, Qt::ControlModifier, "3 of 3"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(page, step.key, step.modifiers);
        EXPECT_EQ(page->GotoCaption(), step.caption)
            << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    // Page Down on a form's last page goes on to the next form, through the tree.
    QTest::keyClick(page, Qt::Key_PageDown);
    // The fourth PageDown runs off the form's last page into the next form in the tree.
    EXPECT_EQ(page->CurrentNode()->info.fForm->fName, "DISC.200");

    // Go To Page puts the cursor in its number, ready to type over.
    page->GoToPage(1);
    page->View(FindNode(w, "Uniform Residential Loan Application")->children.front().get());
    QString focused;
    QString selected;
    // The dialog's own focus widget: the application's follows only once the window manager has
    // activated the dialog, which a loaded machine may not have done yet.
    OnNextModal([&](QWidget* dialog) {
        if (QWidget* widget = dialog->focusWidget())
            focused = widget->objectName();
        if (auto* number = qobject_cast<QLineEdit*>(dialog->focusWidget()))
            selected = number->selectedText();
        static_cast<QDialog*>(dialog)->reject();
    });
    // Ctrl+G opens Go To Page, read through the dialog's own focus widget as explained above.
    QTest::keyClick(page, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(focused, "edPageNum");
    // The whole current number is selected, so typing replaces it.
    EXPECT_EQ(selected, "1");
    w.CloseAnyOpenForms();
}

TEST_F(WorkingSessionTest, TheTreeAnswersArrowKeysAfterAnAttachWithItsLogInBox) {
    // A one-line text file for the attach to pick.
    const QString file = fDir.filePath("letter.txt");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Dear borrower\n");
    text.close();
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(fPackage));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTreeView* tree = w.Tree();
    tree->setFocus();
    // The chooser returns the file without showing a dialog.
    w.SetFileChooser(
        [&](const QString&, const QString&, const QString&, const QString&, int&) { return QStringList{file}; });
    // The log-in box comes up for the attach; the user closes it.
    bool loginShown = false;
    OnNextModal([&loginShown](QWidget* login) {
        loginShown = true;
        static_cast<QDialog*>(login)->reject();
    });
    w.Action("actAttachDocs")->trigger();
    // Lets queued events run so focus can return after the log-in box closes.
    QApplication::processEvents();
    ASSERT_TRUE(loginShown);
    // Focus must be back on the tree, or the arrow key below would go elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), tree);
    // value(0) gives nullptr when nothing is selected.
    const TTreeNode* before = w.SelectedNodes().value(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(w.SelectedNodes().size(), 1);
    EXPECT_NE(w.SelectedNodes().front(), before);
    // Down selects the next node in tree order.
    EXPECT_EQ(w.SelectedNodes().front(), w.TreeModel()->Next(before));
}

TEST_F(WorkingSessionTest, AFileOpenedOnItsOwnShowsItsViewerAloneAndEndsWithIt) {
    const QString pcl = fDir.filePath("letter.pcl");
    QFile file(pcl);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A short print file whose text ends with a form feed.
    file.write("\x1b"
               "EDear borrower,\r\nyour loan is approved.\f");
    file.close();
    const struct {
        QString argument;
        bool mainShown;
    } cases[] = {{pcl, false}, {fPackage, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        // StartUp reads this command line.
        SetCommandLine({"folioview", c.argument});
        TfrmMain w;
        // The spy is attached before startup, so no emission is missed.
        QSignalSpy done(&w, &TfrmMain::viewingAloneDone);
        w.StartUp();
        w.ShowAfterStartUp();
        EXPECT_EQ(w.isVisible(), c.mainShown);
        if (c.mainShown)
            continue;
        ASSERT_EQ(w.Pages().size(), 1u);
        TPageForm* viewer = w.Pages().front();
        EXPECT_TRUE(viewer->isVisible());
        // Nothing is emitted while the viewer is still open.
        EXPECT_TRUE(done.isEmpty());
        viewer->close();
        // Runs pending deleteLater deletions, so the signal tied to the viewer going away has
        // fired before it is counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(done.size(), 1) << "the program ends with its only window";
    }
}

TEST_F(WorkingSessionTest, AboutNamesTheHistoryFolderTheOptionsChose) {
    const QString chosen = fDir.filePath("histories");
    // Points the history folder at the temporary folder; the last line sets it back to the
    // per-user data folder for later tests.
    SetShfletHistoryDir(chosen);
    TfrmMain w;
    w.Action("actAbout")->trigger();
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    // About reports through a single prompt whose text names the chosen folder.
    EXPECT_TRUE(fPrompt.Texts()[0].contains("Package histories: " + chosen)) << fPrompt.Texts()[0].toStdString();
    SetShfletHistoryDir(PerUserDataFolder());
}

TEST_F(WorkingSessionTest, RegisteringFileTypesNamesEveryTypeItRegisters) {
    TfrmMain w;
    // Found by object name inside the options dialog; clicking it registers the types and reports
    // through the prompt.
    auto* button = w.OptionsDlg()->findChild<QPushButton*>("btnRegisterFileTypes");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    // The message lists all four registered extensions.
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("File extensions for QRB, SHF, SHZ, DSP have been registered"))
        << fPrompt.Texts()[0].toStdString();
}

} // namespace
