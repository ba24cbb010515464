/*
 * GUI tests drive the bar-code verification window, the main window's stacking-order, properties
 * and verify commands, and the printing of missing pages to a local CUPS test server. Scanning is
 * simulated with key events posted to the bar-code field, paced by a polling timer, so reads
 * happen only while the window's own run loop is waiting. Dialogs are answered ahead of time
 * through OnNextModal or injected plan-code callbacks, and TScriptedPrompt records each prompt
 * text for checking. Stored verify groups are cleared around the tests that use them so runs don't
 * leak groups into each other, and package tests work on a writable temporary copy of the demo
 * package.
 */
#include "app/LoginForm.h"
#include "app/MainWindow.h"
#include "app/NodePropertiesForm.h"
#include "app/PlanCodeOrder.h"
#include "app/VerifyDocs.h"
#include "docset/StackingOrder.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "print/CupsTestServer.h"
#include "print/PrinterDlg.h"
#include "print/PrintTestSets.h"
#include "windows/WindowSteps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Keys as a keyboard-wedge scanner sends them: queued, not yet delivered.
void QueueKeys(QWidget* to, const QString& text) {
    // Each character goes as a press and a release with key code 0 and the character as text;
    // postEvent only queues them, so nothing reaches the field until an event loop runs, as
    // ReadTheBarCode does in the first test.
    for (const QChar c : text) {
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
    }
}
// Return carries "\r" as its text; the window takes it as the end of a code, so keys queued after
// it belong to no read.
void QueueEnter(QWidget* to) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
}

// Scans the codes one after another, as a person scans a stack: each once the run is waiting and
// the read before it has been shown; then atEnd runs (it presses Stop).
void ScanInTurn(TfrmVerifyDocs& frm, const QStringList& codes, std::function<void()> atEnd) {
    // Parented to the form so it is deleted with it; it polls every 5 ms rather than firing a
    // fixed schedule, because each step waits on the window's state.
    auto* timer = new QTimer(&frm);
    timer->setInterval(5);
    // Shared so the copied lambda keeps one counter across ticks; it counts the codes already
    // queued.
    auto next = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &frm, [&frm, codes, atEnd, timer, next] {
        // The field is enabled only while a run is waiting for input.
        if (!frm.edBarCode->isEnabled())
            return; // the run has not started yet
        // A code is queued only after the one before it is shown. For example, after the first
        // code next is 1, and the tick waits until lblBarcode reads "Barcode: " followed by
        // codes[0], so two reads never overlap.
        if (*next > 0 && frm.lblBarcode->text() != "Barcode: " + codes[*next - 1])
            return; // the last code is not read yet
        // Stopping before atEnd keeps the timer from firing again while Stop runs.
        if (*next == codes.size()) {
            timer->stop();
            atEnd();
            return;
        }
        // Post-increment queues the current code and advances the counter in one step.
        QueueKeys(frm.edBarCode, codes[(*next)++]);
        QueueEnter(frm.edBarCode);
    });
    timer->start();
}

// Item texts are returned in row order, so the tests can compare whole lists.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Worksheet 12345 with A (2 pages), B and C (1 page each).
class VerifyWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears the stored groups so a group saved by another test or run does not show up here;
        // TearDown clears them again.
        SetVerifyGroups({});
        set.fworksheetNumber = "12345";
        AddTestForm(set, "A", "LTR", 2);
        AddTestForm(set, "B", "LTR", 1);
        AddTestForm(set, "C", "LTR", 1);
        // The tree is built only after all three forms are added, so it holds four pages.
        tree.Build(&set);
        // The host hands the window this fixture's tree, offers A, B and C for a new group, and
        // records every print request as one entry, reporting success.
        host.tree = [this] { return &tree; };
        host.documentsForNewGroup = [] { return QStringList{"A", "B", "C"}; };
        host.printMissing = [this](const QList<const TTreeNode*>& pages) {
            printed.append(pages);
            return true;
        };
    }
    void TearDown() override { SetVerifyGroups({}); }

    TDocSet set;
    TDocTreeModel tree;
    TVerifyDocsHost host;
    // One entry per printMissing call, each holding the pages passed in that call.
    QList<QList<const TTreeNode*>> printed;
    // Records the text of each prompt shown; tests read it through Entries().
    TScriptedPrompt prompt;
};

TEST_F(VerifyWindowsTest, EnterEndsTheCodeAndKeysAfterItAreDropped) {
    TfrmVerifyDocs frm(host);
    frm.show();
    // The field is enabled by hand, so the read runs without Start.
    frm.edBarCode->setEnabled(true);
    QueueKeys(frm.edBarCode, "0012345a11");
    QueueEnter(frm.edBarCode);
    QueueKeys(frm.edBarCode, "zz9"); // typed after Enter, before the read completes
    // The read returns the keys typed before Enter in upper case and stops at Enter.
    EXPECT_EQ(frm.ReadTheBarCode(), "0012345A11");
    EXPECT_EQ(frm.edBarCode->text(), "");
    // After a read the field is empty and barCodeRead is false, so the next read starts afresh.
    EXPECT_FALSE(frm.barCodeRead);

    QueueKeys(frm.edBarCode, "b2");
    QueueEnter(frm.edBarCode);
    // Only "B2" arrives, which shows that the "zz9" typed after Enter was discarded rather than
    // held for the next read.
    EXPECT_EQ(frm.ReadTheBarCode(), "B2"); // nothing of "zz9" came through
}

TEST_F(VerifyWindowsTest, ScanningTheStackShowsEachReadAndStopListsTheMissingPages) {
    TfrmVerifyDocs frm(host);
    frm.show();
    // With order checking on, a page that comes before the one expected is reported as an order
    // break.
    frm.rbOrderImportant->setChecked(true);
    // The user scans A1, a code of another worksheet, then C (A2 and B are missing), then stops.
    ScanInTurn(frm, {"0012345A11", "0099999X11", "0012345C11"}, [&] {
        EXPECT_EQ(frm.lblForm->text(), "C Description");
        EXPECT_EQ(frm.lblPage->text(), "1 of 1");
        frm.btnStop->click();
    });
    // The click returns only after the run ends, which is when atEnd presses Stop, so the checks
    // below see the finished run.
    frm.btnStart->click();

    const QStringList messages = Texts(frm.lbxMessages);
    ASSERT_EQ(messages.size(), 3); // the expectation, the unknown code, the order break
    EXPECT_EQ(messages[1], "Unknown BarCode: 0099999X11");
    EXPECT_TRUE(messages[2].startsWith("Out of order: C Description (C)")) << messages[2].toStdString();
    EXPECT_TRUE(messages[2].contains("expected A Description (A), borrower 1 Borrower, page 2 of 2"));
    EXPECT_TRUE(frm.btnStart->isEnabled());
    EXPECT_FALSE(frm.edBarCode->isEnabled());
    EXPECT_TRUE(frm.btnMissing->isVisible());

    // Stop opens the missing-pages window, listing each missing page with its form and borrower.
    TfrmMissingDocs* missing = frm.frmMissingDocs;
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(missing->Items(), QStringList({"A Description (A), borrower 1 Borrower: page 2 of 2",
                                             "B Description (B), borrower 1 Borrower: page 1 of 1"}));
    EXPECT_EQ(missing->btnPrintAll->text(), "Print all missing");
    // Print all makes a single printMissing call that carries both missing pages in tree order: A
    // page 2, then B.
    missing->btnPrintAll->click();
    ASSERT_EQ(printed.size(), 1);
    ASSERT_EQ(printed[0].size(), 2);
    EXPECT_EQ(printed[0][0]->info.fForm->fName, "A");
    EXPECT_EQ(printed[0][0]->info.fPageIndex, 2);
    EXPECT_EQ(printed[0][1]->info.fForm->fName, "B");
    EXPECT_FALSE(missing->isVisible());
}

TEST_F(VerifyWindowsTest, NothingMissingOffersTheConfirmation) {
    TfrmVerifyDocs frm(host);
    frm.show();
    // All four pages are scanned, out of tree order, so nothing is listed as missing.
    ScanInTurn(frm, {"0012345A12", "0012345A11", "0012345C11", "0012345B11"}, [&] { frm.btnStop->click(); });
    frm.btnStart->click();
    EXPECT_EQ(frm.lblMissing->text(), "All 4 page(s) were scanned.");
    EXPECT_TRUE(frm.frmMissingDocs->Items().isEmpty());
    // With nothing missing, the print button prints a confirmation, which reaches printMissing as
    // an empty list.
    EXPECT_EQ(frm.frmMissingDocs->btnPrintAll->text(), "Print Confirmation");
    frm.frmMissingDocs->btnPrintAll->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].isEmpty());
}

TEST_F(VerifyWindowsTest, MissingListShowsWholeLines) {
    TfrmMissingDocs missing;
    // The long line can't fit on one row at these widths, so it must wrap without being clipped.
    const QString line = "Uniform Residential Loan Application (1003.010), borrower 1 JANE Q SAMPLE: page 1 of 9, "
                         "page 2 of 9, page 4 of 9, page 5 of 9, page 7 of 9, page 8 of 9";
    missing.AddToList(line);
    missing.AddToList("B Description (B), borrower 1 Borrower: page 1 of 1");
    missing.show();
    QApplication::processEvents();
    QListWidget* list = missing.ListofMissingDocs;
    const QFontMetrics metrics(list->font());
    // Checked at the first width and again 300 pixels wider, so the items' heights are recomputed
    // on resize.
    for (int width : {missing.width(), missing.width() + 300}) {
        SCOPED_TRACE(width);
        missing.resize(width, missing.height());
        QApplication::processEvents();
        for (int i = 0; i < list->count(); ++i) {
            const QRect shown = list->visualItemRect(list->item(i));
            EXPECT_LE(shown.right(), list->viewport()->width()) << i;
            // The text wrapped in a little less than the item's width still fits its height.
            const QRect needed = metrics.boundingRect(QRect(0, 0, shown.width() - 12, 100000), Qt::TextWordWrap,
                                                      list->item(i)->text());
            EXPECT_GE(shown.height(), needed.height()) << i;
        }
    }
}

TEST_F(VerifyWindowsTest, CustomGroupsAreKeptAndEdited) {
    // Stored groups are single strings: the group name, then each document, joined by this
    // character.
    const QChar fd(0x00FD);
    {
        TfrmVerifyDocs frm(host);
        frm.show();
        EXPECT_EQ(frm.lbxGroups->count(), 0); // no groups: an empty list
        // Answers the next modal dialog: the name field starts empty, gets "Closing", and OK is
        // pressed.
        OnNextModal([](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>("edGroupName");
            ASSERT_TRUE(field);
            EXPECT_TRUE(field->text().isEmpty());
            field->setText("Closing");
            dialog->findChild<QPushButton*>("btnOk")->click();
        });
        // The documents come from host.documentsForNewGroup, and the group is written to the
        // settings at once.
        frm.AddNewGroup();
        EXPECT_EQ(GetVerifyGroups(), QStringList({QStringList({"Closing", "A", "B", "C"}).join(fd)}));
    }
    // A new window finds the group in the settings.
    TfrmVerifyDocs frm(host);
    frm.show();
    ASSERT_EQ(Texts(frm.lbxGroups), QStringList({"Closing"}));
    frm.lbxGroups->setCurrentRow(0);
    EXPECT_EQ(Texts(frm.lbxDocuments), QStringList({"A", "B", "C"}));

    // With no row selected, removal only prompts the user, and neither the list nor the settings
    // change.
    frm.lbxDocuments->setCurrentRow(-1);
    frm.btnRemoveDocument->click();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, "Please select the form you wish\r\nto remove from this grouping.");

    // Row 1 is B; removing it rewrites the stored group as well.
    frm.lbxDocuments->setCurrentRow(1);
    frm.btnRemoveDocument->click();
    EXPECT_EQ(Texts(frm.lbxDocuments), QStringList({"A", "C"}));
    EXPECT_EQ(GetVerifyGroups(), QStringList({QStringList({"Closing", "A", "C"}).join(fd)}));

    // The group's Start expects its checked documents only.
    frm.lbxDocuments->item(0)->setCheckState(Qt::Unchecked);
    ScanInTurn(frm, {"0012345C11"}, [&] { frm.btnGroupStop->click(); });
    frm.btnGroupStart->click();
    EXPECT_EQ(frm.lblMissing->text(), "All 1 page(s) were scanned.");

    frm.lbxGroups->setCurrentRow(0);
    // Deleting the group empties both the list and the stored settings.
    frm.btnDeleteGroup->click();
    EXPECT_EQ(frm.lbxGroups->count(), 0);
    EXPECT_TRUE(GetVerifyGroups().isEmpty());
}

// The main window's stacking-order commands on the demo package.
class StackingWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        package = dir.filePath("demo.qrb");
        // The test works on a copy in the temporary directory, because the tests save and reload
        // it.
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", package));
        // Gives the owner read and write on the copy, whatever permissions the source has.
        QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
        // Only a path: the order file doesn't exist until a save writes it.
        orderFile = dir.filePath("PLANCODE.ORD");
    }
    QTemporaryDir dir;
    QString package;
    QString orderFile;
    TScriptedPrompt prompt;
};

TEST_F(StackingWindowTest, SaveReorderAndDeleteTheOrderOfAPlan) {
    TfrmMain w;
    // The order file is set before loading, so loading and saving both use the temporary path.
    w.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(w.LoadFile(package));
    TDocSet* set = w.DocSet();
    // Saving needs an authenticated set and a plan code to file the order under.
    set->fAuthenticated = true;
    set->fPlanCode = "PLAN7";
    // Recomputes which menu actions are enabled from the set's state.
    w.CheckOptionsAvailable();
    EXPECT_TRUE(w.Action("mnuSaveStackingOrder")->isEnabled());
    EXPECT_FALSE(w.Action("mnuDeleteStackingOrder")->isEnabled()); // no file yet

    // Move the last form before the first one, then save.
    TDocTreeModel* tree = w.TreeModel();
    TTreeNode* first = tree->Root()->children.front().get();
    TTreeNode* last = tree->Root()->children.back().get();
    const QString lastName = last->info.fForm->fName;
    // Puts the last form before the first and marks the order as changed by the user.
    ASSERT_TRUE(w.MoveFormNode(last, first));
    w.Action("mnuSaveStackingOrder")->trigger();
    EXPECT_FALSE(w.UserChangedOrder());
    EXPECT_FALSE(w.Action("mnuSaveStackingOrder")->isEnabled());
    EXPECT_TRUE(w.Action("mnuDeleteStackingOrder")->isEnabled());
    const QStringList entries = ReadPlanCodeOrders(orderFile);
    ASSERT_EQ(entries.size(), 1);
    // An entry holds the plan code, the separator, and then the form names in their new order, so
    // the moved form comes first.
    EXPECT_TRUE(entries[0].startsWith("PLAN7" + QString(QChar(0xFD)) + lastName + QChar(0xFD)))
        << entries[0].toStdString();

    // Loading the package again does not reorder it (its plan code is its own), but a set of
    // plan PLAN7 is sorted into the order.
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(package);
    // The package is read from memory bytes and its plan code is set before LoadTree, so the saved
    // PLAN7 order is applied as the tree loads.
    TLoadedPackage again = ReadPackage(bytes);
    again.set->fPlanCode = "PLAN7";
    w.LoadTree(std::move(again));
    EXPECT_EQ(w.DocSet()->Form(0)->fName, lastName);
    EXPECT_TRUE(w.DocSet()->fReordered);

    // Delete Stacking Order: the window lists the plan codes and deletes the selected one.
    w.SetPlanCodeDialog([](TfrmPlanCodeOrder& dialog, bool deleting) {
        EXPECT_TRUE(deleting);
        dialog.LoadPlanCodes();
        EXPECT_EQ(dialog.sgPlanCodes->rowCount(), 1);
        EXPECT_EQ(dialog.sgPlanCodes->item(0, 0)->text(), "PLAN7");
        dialog.sgPlanCodes->selectRow(0);
        dialog.DeleteSelected();
        return int(QDialog::Accepted);
    });
    w.Action("mnuDeleteStackingOrder")->trigger();
    // Deleting PLAN7 removes the only entry, which leaves the file with none.
    EXPECT_TRUE(ReadPlanCodeOrders(orderFile).isEmpty());
}

TEST_F(StackingWindowTest, ClosingAsksToSaveAChangedOrder) {
    TfrmMain w;
    w.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(w.LoadFile(package));
    w.DocSet()->fAuthenticated = true;
    w.DocSet()->fPlanCode = "PLAN9";
    w.show();
    TDocTreeModel* tree = w.TreeModel();
    ASSERT_TRUE(w.MoveFormNode(tree->Root()->children.back().get(), tree->Root()->children.front().get()));
    // The prompt's Yes saves the changed order under PLAN9 before the window closes.
    w.close(); // the scripted user answers Yes
    ASSERT_FALSE(prompt.Entries().empty());
    EXPECT_EQ(prompt.Entries().front().text, "You have changed the document order.  Save the order for this plan?");
    const QStringList entries = ReadPlanCodeOrders(orderFile);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(PlanCodeOfEntry(entries[0]), "PLAN9");
}

TEST_F(StackingWindowTest, PlanCodeIsAskedForAndALockedSetIsSaid) {
    TfrmMain w;
    w.Session().SetStackingOrderFile(orderFile);
    ASSERT_TRUE(w.LoadFile(package));
    // An empty plan code makes the save ask for one first, through the dialog in save mode.
    w.DocSet()->fPlanCode.clear();
    w.DocSet()->fAuthenticated = true;
    w.SetPlanCodeDialog([](TfrmPlanCodeOrder& dialog, bool deleting) {
        EXPECT_FALSE(deleting);
        dialog.edPlanCode->setText("NEW1");
        return int(QDialog::Accepted);
    });
    w.SaveStackingOrder();
    // The typed plan code is both stored in the set and used for the saved entry.
    EXPECT_EQ(w.DocSet()->fPlanCode, "NEW1");
    EXPECT_EQ(ReadPlanCodeOrders(orderFile).size(), 1);

    // Without authentication the log-in window is offered first; declining it leaves the order locked.
    w.DocSet()->fAuthenticated = false;
    // Earlier entries are cleared, so back() below comes from this save.
    prompt.Clear();
    bool loginOffered = false;
    // Runs once the event loop spins inside SaveStackingOrder, which is while the log-in window is
    // showing; it records that the window is visible and then declines it.
    QTimer::singleShot(0, &w, [&] {
        loginOffered = w.LoginForm()->isVisible();
        w.LoginForm()->reject();
    });
    w.SaveStackingOrder();
    EXPECT_TRUE(loginOffered);
    ASSERT_FALSE(prompt.Entries().empty());
    EXPECT_EQ(prompt.Entries().back().text,
              "The plan code order has been locked for this document set and can not be saved.");
}

TEST_F(StackingWindowTest, VerifyDocumentsChecksTheLoadedSetAndGroupsTheSelectedForms) {
    SetVerifyGroups({});
    TfrmMain w;
    // Verify is disabled until a set is loaded.
    EXPECT_FALSE(w.Action("mnuTrackingVerify")->isEnabled());
    ASSERT_TRUE(w.LoadFile(package));
    EXPECT_TRUE(w.Action("mnuTrackingVerify")->isEnabled());
    TTreeNode* form = w.TreeModel()->Root()->children.front().get();
    // The selected forms become the documents of a new group made from this verify window.
    w.SelectNodes({form});
    w.Action("mnuTrackingVerify")->trigger();
    TfrmVerifyDocs* verify = w.VerifyDocsWindow();
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->isVisible());
    EXPECT_TRUE(verify->isModal());

    OnNextModal([](QWidget* dialog) {
        // The name field is checked for, so any other modal dialog is left alone.
        if (auto* field = dialog->findChild<QLineEdit*>("edGroupName")) {
            field->setText("First");
            dialog->findChild<QPushButton*>("btnOk")->click();
        }
    });
    verify->AddNewGroup();
    EXPECT_EQ(GetVerifyGroups(), QStringList({"First" + QString(QChar(0xFD)) + form->info.fForm->fName}));
    // This fixture's TearDown does not clear the groups, so the test clears them itself.
    SetVerifyGroups({});
}

TEST_F(StackingWindowTest, PlanCodeWindowAsksOrListsAndDeletes) {
    const QChar fd(0xFD);
    // P1 appears twice, so deleting one plan code can remove more than one entry.
    WritePlanCodeOrders(orderFile, {"P1" + QString(fd) + "A", "P2" + QString(fd) + "B", "P1" + QString(fd) + "C"});
    TfrmPlanCodeOrder window(orderFile);

    // In save mode only the plan-code field shows, and the grid stays hidden.
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Save plan code order");
        auto* field = dialog->findChild<QLineEdit*>("edPlanCode");
        EXPECT_TRUE(field->isVisible());
        EXPECT_FALSE(dialog->findChild<QTableWidget*>("sgPlanCodes")->isVisible());
        field->setText("P9");
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_EQ(window.SaveNewPlanCode(), int(QDialog::Accepted));
    EXPECT_EQ(window.PlanCode(), "P9");

    // In delete mode the grid lists one row per entry; deleting the selected P1 removes both P1
    // rows and leaves only P2.
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Delete a reordered plan");
        auto* grid = dialog->findChild<QTableWidget*>("sgPlanCodes");
        EXPECT_TRUE(grid->isVisible());
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Plan code");
        EXPECT_EQ(grid->rowCount(), 3);
        grid->selectRow(0); // P1
        dialog->findChild<QPushButton*>("btnDelete")->click();
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 0)->text(), "P2");
        dialog->findChild<QPushButton*>("btnClose")->click();
    });
    window.DeletePlanCode();
    // The file is rewritten without the deleted plan's entries.
    EXPECT_EQ(ReadPlanCodeOrders(orderFile), QStringList({"P2" + QString(fd) + "B"}));
    EXPECT_TRUE(window.edPlanCode->text().isEmpty()); // emptied when shown again
}

TEST_F(StackingWindowTest, PropertiesOfTheSelectedForm) {
    TfrmMain w;
    // With no set loaded, the window only reports that no properties are available.
    w.ViewFormProperties();
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, "No properties available; Shflet is not loaded");

    ASSERT_TRUE(w.LoadFile(package));
    TTreeNode* form = w.TreeModel()->Root()->children.front().get();
    w.SelectNodes({form});
    // A properties form used directly, so its Lines() can be read without showing it.
    TfrmNodeProperties properties;
    properties.ViewNodeProperties(form, *w.DocSet(), false);
    const QStringList lines = properties.Lines();
    // The demo's first form takes notes without a log-in; reordering waits for one.
    ASSERT_TRUE(form->info.fForm->fCanAnnotate);
    // Thirteen lines in a fixed order; only some positions are checked.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], "Format: " + form->info.fForm->fName);
    EXPECT_EQ(lines[1], "Desc: " + form->info.fForm->fDescription);
    EXPECT_EQ(lines[9], "Form Node: True");
    EXPECT_EQ(lines[10], "Can Annotate: Yes");
    EXPECT_EQ(lines[11], "Can Reorder: No");
    // The root is not a form, so only the instruction line is shown.
    properties.ViewNodeProperties(w.TreeModel()->Root(), *w.DocSet(), false);
    EXPECT_EQ(properties.Lines(),
              QStringList({"No document has been selected. Please left click on document and then right click to "
                           "view properties."}));
}

// Printing what a check found missing, to a real queue.
class MissingPrintTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        package = dir.filePath("demo.qrb");
        ASSERT_TRUE(QFile::copy(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb", package));
        QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
        // GTEST_SKIP in SetUp skips the test body when cupsd is absent.
        if (!TCupsTestServer::Installed())
            GTEST_SKIP() << "cupsd is not installed";
        cups = std::make_unique<TCupsTestServer>();
        QString why;
        // Start reports through why when the server fails, and that text becomes the failure
        // message.
        ASSERT_TRUE(cups->Start(why)) << why.toStdString();
        // Printing goes to the test server's queue.
        SetUsePrinter(TCupsTestServer::kQueue);
        SetPrinterDlg(0);
        // The stored choices are the user's for other runs: no bar codes, two more copies.
        SetBarCode(false);
        SetAdditionalCopies(2);
        SetPrintType(0);
    }
    void TearDown() override {
        // Stops the server and clears the CUPS_SERVER environment variable along with it.
        cups.reset();
        qunsetenv("CUPS_SERVER");
    }
    QTemporaryDir dir;
    QString package;
    TScriptedPrompt prompt;
    std::unique_ptr<TCupsTestServer> cups;
};

TEST_F(MissingPrintTest, MissingPagesPrintWithBarcodesOneSidedAndTheDialogIsGivenBack) {
    TfrmMain w;
    ASSERT_TRUE(w.LoadFile(package));
    // Duplex and order are set to values that the missing-page print overrides and must then give
    // back.
    w.PrinterDlg()->SetDuplex(true);
    w.PrinterDlg()->SetOrder(TPrintOrder::LegalFirst);

    TBarcodeVerification check(*w.TreeModel(), {}, false);
    ASSERT_GT(check.Pages().size(), 2u);
    // Scanning every page but the first leaves exactly one page missing.
    for (size_t i = 1; i < check.Pages().size(); ++i) // every page but the first was scanned
        check.Scan(check.Pages()[i].code);
    const QList<const TTreeNode*> missing = check.MissingNodes();
    ASSERT_EQ(missing.size(), 1);

    bool asked = false;
    // The dialog shows the forced settings, disabled: one-sided, as displayed, with bar codes, no
    // extra copies, and the selection only.
    OnNextModal([&](QWidget* dialog) {
        asked = true;
        auto* duplex = dialog->findChild<QCheckBox*>("cbxDuplex");
        ASSERT_TRUE(duplex);
        EXPECT_FALSE(duplex->isChecked());
        EXPECT_FALSE(duplex->isEnabled());
        auto* displayed = dialog->findChild<QRadioButton*>("rgAsDisplayed");
        EXPECT_TRUE(displayed->isChecked());
        EXPECT_FALSE(dialog->findChild<QGroupBox*>("gbOrder")->isEnabled());
        // As it prints: with bar codes, and one copy.
        auto* barCodes = dialog->findChild<QCheckBox*>("cbxBarCodes");
        EXPECT_TRUE(barCodes->isChecked());
        EXPECT_FALSE(barCodes->isEnabled());
        auto* copies = dialog->findChild<QSpinBox*>("edAdditionalCopies");
        EXPECT_EQ(copies->value(), 0);
        EXPECT_FALSE(copies->isEnabled());
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("rbWhatSelected")->isChecked());
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(w.PrintMissingPages(missing));
    EXPECT_TRUE(asked);
    // Waits for the job the queue received.
    const QByteArray received = cups->WaitForJob();

    // The same job is rendered locally from the forced options, so it can be compared byte for
    // byte with the one received.
    TPrintRunOptions expected = w.PrinterDlg()->RunOptions();
    expected.printerName.clear();
    expected.whatToPrint = TWhatToPrint::Selected;
    expected.barCodes = true;
    expected.duplex = false;
    expected.order = TPrintOrder::AsDisplayed;
    expected.additionalCopies = 0;
    const TPrintRunResult run = RunPrint(*w.TreeModel(), expected, TTreeSelection{missing.first()});
    EXPECT_EQ(run.pagesAdded, 1);
    EXPECT_TRUE(received == run.job);
    // The same page rendered without bar codes must differ from what was printed.
    expected.barCodes = false;
    EXPECT_FALSE(received == RunPrint(*w.TreeModel(), expected, TTreeSelection{missing.first()}).job)
        << "the reprinted page carries its bar code";
    // The dialog has its choices back, and the stored ones are as they were.
    EXPECT_TRUE(w.PrinterDlg()->Duplex());
    EXPECT_EQ(w.PrinterDlg()->Order(), TPrintOrder::LegalFirst);
    EXPECT_EQ(w.PrinterDlg()->AdditionalCopies(), 2);
    EXPECT_FALSE(w.PrinterDlg()->RunOptions().barCodes);
    EXPECT_FALSE(GetBarCode());
    EXPECT_EQ(GetAdditionalCopies(), 2);

    // Nothing missing: the confirmation page, without the dialog now that the printer is set.
    EXPECT_TRUE(w.PrintMissingPages({}));
    const QByteArray confirmation = cups->WaitForJob();
    // The confirmation job must contain the escape sequence, a row of 68 asterisks, and the
    // worksheet line.
    EXPECT_TRUE(confirmation.contains("\x1b"
                                      "E" +
                                      QByteArray(68, '*') + "\n\r"));
    EXPECT_TRUE(confirmation.contains("All forms exist for worksheet : " + w.DocSet()->fworksheetNumber.toLatin1()));
}

} // namespace
