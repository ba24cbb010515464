/*
 * Google Test cases that fix how TSession and the free functions around it turn a loaded document
 * set and a tree selection into enabled commands, page counts, deletions, saves, print and e-mail
 * choices, stacking orders, attachments and open actions. Most tests build the same five-form
 * sample set, build a TDocTreeModel over it, take nodes with Root and FindForm, and compare
 * results against a table of cases. Lambdas passed to SetPermissions and SetAuthenticate supply
 * the user's rights and log-in answers, and they count how often they are asked. Form indices in
 * every test follow the sample's insertion order: A, B, ANN's C, BOB's C, D.
 */
#include "app/Session.h"

#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Prompt.h"
#include "server/ServerFlows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Builds a form whose description is "the <name> form"; refusal and PDF messages checked further
// down quote exactly this text. Each page carries a one-byte body, so a form has content without
// holding real page data.
std::unique_ptr<TDocSetForm> Form(const QString& name, const QString& borrower, int pages,
                                  TDataFormat format = fmtDEFAULT) {
    auto form = std::make_unique<TDocSetForm>(name, "the " + name + " form", 1, borrower, "LTR", false, false, false,
                                              QString());
    form->fDataFormat = format;
    // Pages are numbered from 1, so a form built with pages = 3 holds pages 1, 2 and 3; pages = 0
    // gives a form with no children in the tree.
    for (int p = 0; p < pages; ++p)
        form->addPage(std::make_unique<TDocSetPage>(p + 1, QString(), false, QString(), QDateTime(), QByteArray("x")));
    return form;
}

// A: two pages; B: three pages; C twice (a group of two borrowers, one page each); D: no pages.
std::unique_ptr<TDocSet> SampleSet() {
    // The fixture most tests share; Form(i) on the result follows this order, so Form(1) is B,
    // Form(2) and Form(3) are the C forms of ANN and BOB, and Form(4) is D.
    auto set = std::make_unique<TDocSet>();
    set->fForms.Add("A", Form("A", "ANN", 2));
    set->fForms.Add("B", Form("B", "ANN", 3));
    set->fForms.Add("C", Form("C", "ANN", 1));
    // A second entry under the key "C" with another borrower; the tree turns the two C forms into
    // one ntMultipleBorrower group node, as PagesOfASelection asserts.
    set->fForms.Add("C", Form("C", "BOB", 1));
    set->fForms.Add("D", Form("D", "ANN", 0));
    return set;
}

// Reads an expected command row written as '1' and '0' digits, with spaces ignored so columns can
// be grouped in fours as in the table header; any character other than '1' counts as false. The
// EXPECT flags a row whose digit count differs from kCommandCount, reporting the row text.
TEnabledCommands Row(const char* ones) {
    TEnabledCommands row{};
    size_t i = 0;
    for (const char* c = ones; *c; ++c)
        if (*c != ' ')
            row.at(i++) = *c == '1';
    EXPECT_EQ(i, size_t(kCommandCount)) << ones;
    return row;
}

} // namespace

// Each case is a hand-built TSessionState checked against EnabledCommands, so a change to any
// command's rule shows up as a one-digit difference in a named row.
TEST(SessionCommands, EnabledCommandsForEachState) {
    TSessionRights all;
    // Four explicit falses, so this holds no rights, while the default-constructed one above is
    // the state the "all" rows are read against.
    TSessionRights none{false, false, false, false};
    TSelectionFacts rootOnly{1, true, false, false, false, false};
    TSelectionFacts twoForms{2, false, true, true, false, false};
    TSelectionFacts deletedForms{2, false, false, false, true, true};
    TSelectionFacts onePage{1, false, true, false, false, false};
    // Every state built here is loaded and carries attachments; dirty, errors, changes, lock and
    // flow flags keep their defaults unless a case sets them afterwards.
    auto loaded = [](TSelectionFacts sel, TSessionRights rights) {
        TSessionState s;
        s.loaded = true;
        s.carriesAttachments = true;
        s.selection = sel;
        s.rights = rights;
        return s;
    };
    // Differs from the empty default only in the Netparcels right, and its expected row differs
    // from the "nothing loaded" row only in the Netparcels column.
    TSessionState nothingNoNetparcels;
    nothingNoNetparcels.rights.netparcels = false;
    // Dirty, with errors and with some changed forms, over a two-form selection with every right:
    // the case that expects every digit of the row to be 1.
    TSessionState changed = loaded(twoForms, all);
    changed.dirty = changed.hasErrors = changed.someChanged = true;
    TSessionState changedNoRights = changed;
    changedNoRights.rights = none;
    changedNoRights.carriesAttachments = false; // a Sheaflet
    // Deleted forms selected and a new order pending; the locked copy and the unlocked copy expect
    // rows that differ only in the Delete column.
    TSessionState lockedReordered = loaded(deletedForms, all);
    lockedReordered.locked = lockedReordered.otherChanges = true;
    TSessionState reordered = lockedReordered;
    reordered.locked = false;
    // Copies the all-ones state and only marks a flow as running; its expected row is all zeros,
    // Authenticate included.
    TSessionState changedWhileSending = changed;
    changedWhileSending.flowRunning = true;
    TSessionState nothingWhileFetching;
    nothingWhileFetching.flowRunning = true;

    // Columns:                  ViewSel ViewFirst Errors Report | Save SaveAs SaveSel Attach |
    //   PrintAll PrintChanged PrintSel PrintRemaining | PrintBtn EmailAll EmailSel EmailChanged |
    //   eSign Netparcels EmailBtn Delete | Authenticate
    const struct {
        const char* state;
        TSessionState s;
        // Twenty-one digits in the order of the column comment above.
        const char* expected;
    } cases[] = {
        {"nothing loaded", TSessionState{}, "0000 0000 0000 0000 0100 1"},
        {"nothing loaded, no Netparcels right", nothingNoNetparcels, "0000 0000 0000 0000 0000 1"},
        // The root views the first form; printing the selection needs forms, e-mail takes all.
        {"clean set, root selected", loaded(rootOnly, all), "1101 0101 1100 1100 1110 1"},
        {"changed set with errors, two forms", changed, "1111 1111 1111 1111 1111 1"},
        {"the same without rights, a Sheaflet", changedNoRights, "1111 1000 1111 1001 1001 1"},
        // Deleted forms are neither viewed nor e-mailed; a locked set keeps them deleted, and a
        // new order alone is something to save.
        {"locked, deleted forms, reordered", lockedReordered, "0001 1101 1111 1100 1100 1"},
        {"unlocked, deleted forms, reordered", reordered, "0001 1101 1111 1100 1101 1"},
        {"clean set, a page selected", loaded(onePage, all), "1101 0101 1111 1100 1100 1"},
        // A transfer runs: nothing starts inside it, not even what the state above allows.
        {"changed set while its notes are sent", changedWhileSending, "0000 0000 0000 0000 0000 0"},
        {"nothing loaded while a package is fetched", nothingWhileFetching, "0000 0000 0000 0000 0000 0"},
    };
    // The state name is streamed into any failure so a broken row can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(EnabledCommands(c.s), Row(c.expected)) << c.state;
}

// Checks that TSession::State derives each flag from the live set and the given tree nodes, and
// that changes made to forms after the tree was built are seen.
TEST(SessionCommands, TheStateComesFromTheSetAndTheTreeSelection) {
    TSession session;
    // Grants every permission except SaveAs; the state below expects rights.saveAs false and
    // rights.emailEntire true.
    session.SetPermissions([](TPermissions p) { return p != TPermissions::SaveAs; });
    // Before any set is loaded, State reports loaded as false.
    EXPECT_FALSE(session.State({}, false).loaded);
    session.Replace(SampleSet());
    TDocTreeModel tree;
    tree.Build(session.Set());
    const TTreeNode* a = tree.FindForm("A");
    const TTreeNode* b = tree.FindForm("B");
    // The first child of a form node is a page node, not a form node.
    const TTreeNode* pageOfA = a->children.front().get();
    // B is deleted after the tree was built, so State must read the form flags at call time.
    session.Set()->Form(1)->fDeleted = true;

    // The second argument true is what this test expects to surface as otherChanges, and false
    // clears it again below.
    TSessionState s = session.State({a, pageOfA}, true);
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s.otherChanges); // notes of an open viewer
    EXPECT_FALSE(s.rights.saveAs);
    EXPECT_TRUE(s.rights.emailEntire);
    EXPECT_TRUE(s.selection.viewable);
    EXPECT_FALSE(s.selection.liveForms); // a page is no form node
    EXPECT_FALSE(s.selection.deletedForms);

    s = session.State({b}, false);
    EXPECT_FALSE(s.otherChanges);
    EXPECT_TRUE(s.selection.deletedForms && s.selection.firstDeleted);
    EXPECT_FALSE(s.selection.viewable);
    EXPECT_FALSE(s.someChanged);
    // someChanged follows the forms' fChanged flags: true when A changes, false again once only B,
    // which is deleted, is changed.
    session.Set()->Form(0)->fChanged = true;
    EXPECT_TRUE(session.State({}, false).someChanged);
    session.Set()->Form(0)->fChanged = false;
    session.Set()->Form(1)->fChanged = true; // changed, but deleted
    EXPECT_FALSE(session.State({}, false).someChanged);
}

// PagesSelected counts pages of the forms the nodes reach, skipping deleted forms and counting a
// form without pages as one page.
TEST(SessionSelection, PagesOfASelection) {
    auto set = SampleSet();
    // B is deleted before the tree is built, so the root total below leaves B's three pages out: 2
    // + 1 + 1 + 0 gives 4.
    set->Form(1)->fDeleted = true;
    TDocTreeModel tree;
    tree.Build(set.get());
    const TTreeNode* root = tree.Root();
    const TTreeNode* a = tree.FindForm("A");
    const TTreeNode* b = tree.FindForm("B");
    const TTreeNode* group = tree.FindForm("C");
    const TTreeNode* d = tree.FindForm("D");
    ASSERT_EQ(group->info.fNodeType, ntMultipleBorrower);
    const struct {
        const char* selection;
        QList<const TTreeNode*> nodes;
        int pages;
    } cases[] = {
        {"nothing", {}, 0},
        {"the root: pages of forms not deleted, 2 + 1 + 1 + 0", {root}, 4},
        {"the root among others", {a, root}, 4},
        {"A", {a}, 2},
        {"deleted B", {b}, 0},
        {"the group: each borrower's pages, 1 + 1", {group}, 2},
        {"D without pages counts as one", {d}, 1},
        {"a page of A", {a->children.front().get()}, 1},
        {"A and D", {a, d}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PagesSelected(set.get(), c.nodes), c.pages) << c.selection;
    // A null set gives 0 even for a root selection.
    EXPECT_EQ(PagesSelected(nullptr, {root}), 0);
}

// ToggleDeleted on a group node flips every borrower's form under it, marks each one and the set
// dirty, and a second call reverses it.
TEST(SessionDelete, AGroupDeletesAndUndeletesEveryBorrowerAndALockedSetKeepsItsForms) {
    TSession session;
    session.Replace(SampleSet());
    TDocTreeModel tree;
    tree.Build(session.Set());
    TTreeNode* group = tree.FindForm("C");
    TDocSet& set = *session.Set();
    ASSERT_TRUE(session.ToggleDeleted({group}, tree));
    EXPECT_TRUE(set.Form(2)->fDeleted && set.Form(3)->fDeleted);
    EXPECT_TRUE(set.Form(2)->fIsDirty && set.Form(3)->fIsDirty);
    EXPECT_FALSE(set.Form(0)->fDeleted);
    EXPECT_TRUE(set.fIsDirty);
    ASSERT_TRUE(session.ToggleDeleted({group}, tree));
    EXPECT_FALSE(set.Form(2)->fDeleted || set.Form(3)->fDeleted);

    // The flag is cleared first so the check below shows that toggling a locked set still marks it
    // dirty, even though A stays undeleted and the call returns true.
    set.fLocked = true;
    set.fIsDirty = false;
    ASSERT_TRUE(session.ToggleDeleted({tree.FindForm("A")}, tree));
    EXPECT_FALSE(set.Form(0)->fDeleted);
    EXPECT_TRUE(set.fIsDirty);
}

// Deleting an attachment asks the authenticate callback first; the callback writes fAuthenticated
// itself, so once a log-in has been accepted the next toggle does not ask again.
TEST(SessionDelete, AnAttachmentIsDeletedOnlyAfterALogIn) {
    TSession session;
    auto set = SampleSet();
    // An attachment form: no borrower, one page, fmtAttachment.
    set->fForms.Add("note.txt", Form("note.txt", QString(), 1, fmtAttachment));
    session.Replace(std::move(set));
    TDocTreeModel tree;
    tree.Build(session.Set());
    TTreeNode* attachment = tree.FindForm("note.txt");
    TDocSetForm* form = attachment->info.fForm;
    int asked = 0;
    bool accept = false;
    session.SetAuthenticate([&] {
        ++asked;
        session.Set()->fAuthenticated = accept;
        return accept;
    });
    // With the log-in refused the toggle returns false, the form is untouched and the set stays
    // clean.
    EXPECT_FALSE(session.ToggleDeleted({attachment}, tree));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form->fDeleted);
    EXPECT_FALSE(session.Set()->fIsDirty);
    accept = true;
    EXPECT_TRUE(session.ToggleDeleted({attachment}, tree));
    EXPECT_TRUE(form->fDeleted);
    // Logged in now: undeleting asks no more.
    EXPECT_TRUE(session.ToggleDeleted({attachment}, tree));
    EXPECT_FALSE(form->fDeleted);
    // Two asks in all: the refused one and the accepted one; the undelete after the accepted
    // log-in adds none.
    EXPECT_EQ(asked, 2);
}

// Traces Save through its gates: whether the set may be annotated, the write callback's result,
// and the history check that needs a worksheet number.
TEST(SessionSave, ALogInComesFirstAndAWrittenSetIsCheckedAgainstItsHistory) {
    QTemporaryDir history;
    ASSERT_TRUE(history.isValid());
    TSession session;
    session.Replace(SampleSet());
    TDocSet& set = *session.Set();
    set.fIsDirty = true;
    session.fUserChangedOrder = true;
    int writes = 0;
    bool written = false;
    // Comma operator: each call counts one write, then returns whether that write succeeded.
    auto write = [&] { return ++writes, written; };
    // This callback never sets fAuthenticated and always refuses.
    session.SetAuthenticate([] { return false; });

    // A changed set nobody may annotate goes to the server: no log-in, no write.
    TSession::TSaveOutcome outcome = session.Save(write, history.path());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(writes, 0);

    set.fCanAnnotateSome = true;
    // Once annotation is allowed, the write is tried even though the callback refuses; a failed
    // write leaves fUserChangedOrder set, so the new order still waits.
    outcome = session.Save(write, history.path()); // a write that failed
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(session.fUserChangedOrder);

    written = true;
    // A successful write clears fUserChangedOrder; without a worksheet number no history check
    // runs.
    outcome = session.Save(write, history.path());
    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.historyChecked); // no worksheet number, no history
    EXPECT_FALSE(session.fUserChangedOrder);

    set.fworksheetNumber = "4711";
    // With a worksheet number set, the saved set is checked against the temporary history folder.
    outcome = session.Save(write, history.path());
    EXPECT_TRUE(outcome.saved);
    EXPECT_TRUE(outcome.historyChecked);
}

// An account logged in on the session applies to a set only for the server address it was logged
// in to, and each Replace brings a new unauthenticated set.
TEST(SessionAccount, TheAccountInForceAuthenticatesEachNewSetOfItsServer) {
    TSession session;
    // Fields in order: server address, e-mail, password, display name, and a flag.
    session.Account().LoggedIn({"https://h/x", "a@b.example", "pw", "A B", false});
    session.Replace(SampleSet());
    EXPECT_TRUE(session.Account().ApplyTo(*session.Set(), "https://h/x"));
    EXPECT_TRUE(session.Set()->fAuthenticated);
    session.Replace(SampleSet()); // the next package: the account stays, the set is new
    EXPECT_FALSE(session.Set()->fAuthenticated);
    // Another server's address gives false and leaves the set unauthenticated, so the next call
    // for the matching server still returns true.
    EXPECT_FALSE(session.Account().ApplyTo(*session.Set(), "https://other/x"));
    EXPECT_TRUE(session.Account().ApplyTo(*session.Set(), "https://h/x"));
}

// RunFlow allows one flow at a time: a nested call is refused without running its body, and the
// watcher is told when a flow starts and when it ends.
TEST(SessionFlows, OneFlowAtATimeAndTheStateSaysWhenOneRuns) {
    TSession session;
    session.OpenServer(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    QStringList seen;
    // Records the running state each time the watcher fires; the test expects exactly two calls,
    // one at start and one at end.
    session.SetFlowWatcher([&] { seen << (session.FlowRunning() ? "running" : "idle"); });
    bool innerRan = false;
    bool innerAccepted = true;
    bool stateDuring = false;
    bool saveDuring = true;
    auto set = SampleSet();
    // The set is dirty, so Save is enabled once no flow runs; inside the flow it must be off.
    set->fIsDirty = true;
    session.Replace(std::move(set));
    // While the outer body runs, State reports flowRunning and Enabled turns Save off.
    const bool outer = session.RunFlow([&] {
        stateDuring = session.State({}, false).flowRunning;
        saveDuring = session.Enabled({}, false)[size_t(TCommand::Save)];
        // A command that would start a second transfer inside this one is refused.
        innerAccepted = session.RunFlow([&] { innerRan = true; });
    });
    EXPECT_TRUE(outer);
    EXPECT_FALSE(innerAccepted);
    EXPECT_FALSE(innerRan);
    EXPECT_TRUE(stateDuring);
    EXPECT_FALSE(saveDuring);
    EXPECT_EQ(seen, (QStringList{"running", "idle"}));
    EXPECT_FALSE(session.FlowRunning());
    EXPECT_TRUE(session.Enabled({}, false)[size_t(TCommand::Save)]);

    // A window's own flow brackets itself the same way; a flow that throws still ends.
    ASSERT_TRUE(session.BeginFlow());
    EXPECT_FALSE(session.BeginFlow());
    session.EndFlow();
    // The exception passes out of RunFlow, yet the running flag is cleared, so the next RunFlow is
    // accepted.
    EXPECT_THROW(session.RunFlow([] { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_FALSE(session.FlowRunning());
    EXPECT_TRUE(session.RunFlow([] {}));
}

// CommandNodes maps the root alone to the first form, empties a selection that mixes the root with
// other nodes, and passes form nodes through in order.
TEST(SessionSelection, TheRootStandsForTheFirstFormAndDeletedFormsRefuseACommand) {
    TSession session;
    session.Replace(SampleSet());
    TDocTreeModel tree;
    tree.Build(session.Set());
    TTreeNode* root = tree.Root();
    TTreeNode* a = tree.FindForm("A");
    TTreeNode* group = tree.FindForm("C");
    EXPECT_EQ(CommandNodes(tree, {root}), QList<TTreeNode*>{a});
    EXPECT_TRUE(CommandNodes(tree, {root, a}).isEmpty());
    EXPECT_EQ(CommandNodes(tree, {a, group}), (QList<TTreeNode*>{a, group}));
    EXPECT_TRUE(CommandNodes(tree, {}).isEmpty());

    // With BOB's C deleted, the group holds a deleted form, so any selection that reaches the
    // group refuses.
    session.Set()->Form(3)->fDeleted = true; // BOB's C: the group holds a deleted form
    // The root alone reaches the whole set and so refuses; the root with A gives no command nodes
    // and so nothing to refuse.
    const struct {
        const char* selection;
        QList<const TTreeNode*> nodes;
        bool refused;
    } cases[] = {
        {"A", {a}, false},
        {"the group", {group}, true},
        {"A and the group", {a, group}, true},
        {"the root alone: the whole set", {root}, true},
        {"the root among others: nothing to look at", {root, a}, false},
    };
    for (const auto& c : cases) {
        // A refusal names the form by its description, "the C form" from the Form helper, and ends
        // with the sentence passed in.
        const QString refusal = DeletedFormsRefusal(tree, c.nodes, "Nothing will be printed.");
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.selection;
        if (c.refused) {
            EXPECT_TRUE(refusal.contains("the C form")) << c.selection;
            EXPECT_TRUE(refusal.endsWith("Nothing will be printed.")) << c.selection;
        }
        // For every non-empty selection here both refusals give the same text; they differ only on
        // an empty selection, checked below.
        EXPECT_EQ(SelectedFormsRefusal(tree, c.nodes, "Nothing will be saved."),
                  DeletedFormsRefusal(tree, c.nodes, "Nothing will be saved."))
            << c.selection;
    }
    // An empty selection: SelectedFormsRefusal answers "No forms selected." while
    // DeletedFormsRefusal has nothing to refuse.
    EXPECT_EQ(SelectedFormsRefusal(tree, {}, "Nothing will be saved."), "No forms selected.");
    EXPECT_TRUE(DeletedFormsRefusal(tree, {}, "Nothing will be printed.").isEmpty());
}

// SelectForms clears earlier choices and then marks the forms a save type covers, never a deleted
// one.
TEST(SessionSelection, SaveTypesSelectTheirFormsAndNeverADeletedOne) {
    TSession session;
    session.Replace(SampleSet());
    TDocSet& set = *session.Set();
    set.Form(1)->fChanged = true; // B
    set.Form(2)->fDeleted = true; // ANN's C
    // D is both changed and deleted, so stChanged must still leave it out.
    set.Form(4)->fChanged = true; // D
    set.Form(4)->fDeleted = true;
    TDocTreeModel tree;
    tree.Build(&set);
    const TTreeNode* a = tree.FindForm("A");
    const TTreeNode* group = tree.FindForm("C");
    // One character a form, in the set's order: A, B, C of ANN, C of BOB, D.
    const struct {
        TSaveType type;
        QList<const TTreeNode*> nodes;
        const char* selected;
    } cases[] = {
        {stALL, {}, "11010"},
        {stChanged, {}, "01000"},
        {stSelected, {a, group}, "10010"},
        {stSelected, {}, "00000"},
    };
    // Each case starts from all forms selected, so a '0' in the expected string proves the earlier
    // choice was cleared.
    for (const auto& c : cases) {
        for (int i = 0; i < set.fForms.Count(); ++i)
            set.Form(i)->fSelected = true; // what an earlier command chose goes
        // stSelected with A and the group gives "10010": A, plus BOB's C from the group, since
        // ANN's C is deleted.
        session.SelectForms(c.type, c.nodes);
        QString selected;
        for (int i = 0; i < set.fForms.Count(); ++i)
            selected += set.Form(i)->fSelected ? '1' : '0';
        EXPECT_EQ(selected, c.selected) << int(c.type);
    }
}

// PrintCommandChoice turns a command's flags and start node into a TWhatToPrint, and PrintRunNodes
// picks the nodes that choice prints.
TEST(SessionPrint, WhatAPrintCommandPrintsAndFromWhere) {
    auto set = SampleSet();
    TDocTreeModel tree;
    tree.Build(set.get());
    const TTreeNode* root = tree.Root();
    const TTreeNode* b = tree.FindForm("B");
    // A and D, the selection every case hands to PrintRunNodes.
    const TTreeSelection selection{tree.FindForm("A"), tree.FindForm("D")};
    const struct {
        const char* command;
        const TTreeNode* start;
        bool selectedOnly;
        bool changedOnly;
        TWhatToPrint what;
        TTreeSelection nodes;
    } cases[] = {
        {"Print All", root, false, false, TWhatToPrint::All, selection},
        {"no start node", nullptr, false, false, TWhatToPrint::All, selection},
        {"Print Remaining from B", b, false, false, TWhatToPrint::Remaining, {b}},
        {"Print Remaining from the root", root, false, false, TWhatToPrint::All, selection},
        {"Print Selected", root, true, false, TWhatToPrint::Selected, selection},
        {"Print Changed", root, false, true, TWhatToPrint::Changed, selection},
        {"selected and changed: the selection wins", b, true, true, TWhatToPrint::Selected, selection},
    };
    // Remaining from a form prints only that form; Remaining from the root or from no node becomes
    // All; selectedOnly beats changedOnly. Every choice except Remaining from a form prints the
    // given selection.
    for (const auto& c : cases) {
        const TWhatToPrint what = PrintCommandChoice(c.start, c.selectedOnly, c.changedOnly);
        EXPECT_EQ(what, c.what) << c.command;
        EXPECT_EQ(PrintRunNodes(what, c.start, selection), c.nodes) << c.command;
    }
    // The dialog may turn any command into Remaining; without a form to start from it prints
    // the selection.
    EXPECT_EQ(PrintRunNodes(TWhatToPrint::Remaining, root, selection), selection);

    // The Email button: everything for the root or nothing, the forms, or no pages.
    EXPECT_EQ(EmailButtonChoice({}), TEmailButton::All);
    EXPECT_EQ(EmailButtonChoice({root}), TEmailButton::All);
    EXPECT_EQ(EmailButtonChoice(selection), TEmailButton::Selected);
    EXPECT_EQ(EmailButtonChoice({b->children.front().get()}), TEmailButton::Refused);
}

// A moved form leaves an order waiting; saving writes it to the order file and a later set with
// the same plan code opens in that order.
TEST(SessionStackingOrder, AMovedFormWaitsToBeSavedAndTheSavedOrderComesBackOnOpening) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Collects the texts of prompts shown during the test; the first save must show none and the
    // locked save exactly one.
    TScriptedPrompt prompt;
    bool mayOrder = false;
    TSession session;
    // Only the StackingOrder permission is granted, and only while mayOrder is true.
    session.SetPermissions([&](TPermissions p) { return p == TPermissions::StackingOrder && mayOrder; });
    session.SetStackingOrderFile(dir.filePath("PLANCODE.ORD"));
    auto set = SampleSet();
    set->fPlanCode = "P1";
    // The first set is authenticated; the second, opened further down, is not, which is why its
    // save comes back Locked.
    set->fAuthenticated = true;
    // Open records the file name and user e-mail on the set, as the next two checks confirm.
    session.Open(std::move(set), "first.qrb", "me@example.com", dir.path() + "/");
    EXPECT_EQ(session.Set()->fFileName, "first.qrb");
    EXPECT_EQ(session.Set()->fuseremail, "me@example.com");
    TDocTreeModel tree;
    tree.Build(session.Set());
    TTreeNode* a = tree.FindForm("A");
    TTreeNode* b = tree.FindForm("B");

    // Without the permission a move is refused and Move Up is off.
    EXPECT_FALSE(session.MoveFormBy(tree, b, -1)); // a user who may not keep orders
    EXPECT_FALSE(session.TrackingCommands(&tree, {b}).moveUp);
    mayOrder = true;
    TTrackingCommands on = session.TrackingCommands(&tree, {a});
    EXPECT_TRUE(on.verify && on.saveOrder && on.properties && on.moveDown);
    EXPECT_FALSE(on.moveUp);      // A is the first form
    EXPECT_FALSE(on.deleteOrder); // no order is stored yet
    // Properties needs a single node, and every tracking command needs a tree.
    EXPECT_FALSE(session.TrackingCommands(&tree, {a, b}).properties);
    EXPECT_FALSE(session.TrackingCommands(nullptr, {a}).verify);
    // A is already first, so moving it up fails and no order waits.
    EXPECT_FALSE(session.MoveFormBy(tree, a, -1));
    EXPECT_FALSE(session.OrderWaitsToBeSaved());

    // Moving A down one place puts B first in the tree, which Next from the root shows.
    ASSERT_TRUE(session.MoveFormBy(tree, a, 1)); // B comes first
    EXPECT_EQ(tree.Next(tree.Root())->info.fForm->fName, "B");
    EXPECT_TRUE(session.OrderWaitsToBeSaved());
    // A successful save clears the waiting order, turns Save Order off and Delete Order on, since
    // an order is now stored.
    EXPECT_EQ(session.SaveStackingOrder(tree, {}), TStackingOrderSaved::Saved);
    EXPECT_FALSE(session.OrderWaitsToBeSaved());
    on = session.TrackingCommands(&tree, {a});
    EXPECT_FALSE(on.saveOrder); // nothing new to save until a form moves again
    EXPECT_TRUE(on.deleteOrder);
    EXPECT_TRUE(prompt.Texts().isEmpty());

    // A new set of the plan opens in the saved order, with its order not yet saved.
    auto again = SampleSet();
    again->fPlanCode = "P1";
    // The new set with plan code "P1" opens in the stored order, and Save Order is on because this
    // set's order is not yet saved.
    session.Open(std::move(again), "second.qrb", QString(), dir.path() + "/");
    tree.Build(session.Set());
    EXPECT_EQ(tree.Next(tree.Root())->info.fForm->fName, "B");
    EXPECT_TRUE(session.TrackingCommands(&tree, {}).saveOrder);
    // Nobody logged in and Ctrl not held: the order is locked, and may be tried again.
    EXPECT_EQ(session.SaveStackingOrder(tree, {}), TStackingOrderSaved::Locked);
    EXPECT_EQ(prompt.Texts().size(), 1);
    EXPECT_TRUE(session.TrackingCommands(&tree, {}).saveOrder);
}

// Attach gives its refusals before asking for a log-in, then adds a new form or refreshes one with
// the same name.
TEST(SessionAttach, RefusalsFirstThenTheLogInThenTheFormAddedOrRefreshed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString note = dir.filePath("note.txt");
    const QString program = dir.filePath("run.exe");
    // Both files hold five bytes; only the name tells the program from the note.
    for (const QString& name : {note, program}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    TSession session;
    bool accept = false;
    int asked = 0;
    session.SetAuthenticate([&] {
        ++asked;
        session.Set()->fAuthenticated = accept;
        return accept;
    });
    // Each refusal below comes back without a log-in prompt, as asked staying 0 shows.
    EXPECT_EQ(session.Attach(note).refusal, "A document must be loaded before you can attach additional documents.");
    session.Replace(std::make_unique<TSheaflet>());
    EXPECT_TRUE(session.Attach(note).refusal.startsWith("A Sheaflet package has no place for attachments"));
    session.Replace(std::make_unique<TQuirebook>());
    EXPECT_TRUE(session.Attach(program).refusal.startsWith("For security reasons"));
    EXPECT_EQ(asked, 0);

    // A refused log-in leaves every outcome field empty and adds no form.
    TSession::TAttachOutcome outcome = session.Attach(note); // the log-in refused
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(outcome.refusal.isEmpty() && outcome.error.isEmpty() && !outcome.added && !outcome.refreshed);
    EXPECT_EQ(session.Set()->fForms.Count(), 0);

    accept = true;
    outcome = session.Attach(note);
    ASSERT_NE(outcome.added, nullptr);
    EXPECT_EQ(outcome.refreshed, nullptr);
    EXPECT_EQ(session.Set()->fForms.Count(), 1);
    // Attaching a file with the same name again refreshes the existing form instead of adding a
    // second one.
    outcome = session.Attach(note); // the same name again refreshes the form
    EXPECT_EQ(outcome.added, nullptr);
    EXPECT_EQ(outcome.refreshed, session.Set()->Form(0));
    EXPECT_EQ(session.Set()->fForms.Count(), 1);
    // A missing file gives an error, not a refusal; asked stays at 2 because the accepted log-in
    // already set fAuthenticated.
    EXPECT_FALSE(session.Attach(dir.filePath("gone.txt")).error.isEmpty());
    EXPECT_EQ(asked, 2);
}

TEST(SessionOpen, AFileThatIsNoPackageSaysWhyAndTheAccountInForceAuthenticatesTheSet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file yields no set and a non-empty error; bytes that are no package yield no set
    // either.
    const TLoadedPackage missing = ReadPackageFile(dir.filePath("gone.qrb"));
    EXPECT_FALSE(missing.set);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_FALSE(ReadPackageBytes("not a package").set);

    TSession session;
    session.OpenServer(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    // ApplyAccount is false with no set, false with a set but no one logged in, and true once the
    // account's server is the flows' request handler.
    EXPECT_FALSE(session.ApplyAccount()); // no set
    session.SetStackingOrderFile(dir.filePath("PLANCODE.ORD"));
    session.Open(SampleSet(), "a.qrb", QString(), dir.path() + "/");
    EXPECT_FALSE(session.ApplyAccount()); // nobody logged in
    session.Account().LoggedIn({session.Flows().Addresses().requestHandler, "a@b.example", "pw", "A B", false});
    EXPECT_TRUE(session.ApplyAccount());
    EXPECT_TRUE(session.Set()->fAuthenticated);
    // The message puts the display name first and the e-mail in parentheses.
    EXPECT_EQ(LoggedInMessage(*session.Set()), "Logged in to the document server as A B (a@b.example).");
}

// ExportPdf on a set whose only form is an attachment ends with NoPages, names what a PDF cannot
// carry, and creates no file.
TEST(SessionPdf, ASetWithoutPclPagesWritesNoPdfAndSaysWhatAPdfCannotCarry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDocSet set;
    set.fForms.Add("note.txt", Form("note.txt", QString(), 1, fmtAttachment));
    TDocTreeModel tree;
    tree.Build(&set);
    const QString target = dir.filePath("out.pdf");
    const TPdfExport pdf = ExportPdf(set, tree, target, {}, false, nullptr);
    EXPECT_EQ(pdf.end, TPdfExport::NoPages);
    EXPECT_EQ(pdf.text, "There are no PCL pages to save as PDF; a PDF cannot carry: the note.txt form");
    EXPECT_FALSE(QFile::exists(target));
}

// OpenActionOfFile lets the bytes of a PCL file decide when the name alone would send it to the
// viewer, while package and PDF names, and a program's name, decide by themselves.
TEST(SessionOpen, AFileOpensAsWhatItIsWhenTheViewerWouldShowIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // A sample package read from FOLIO_SAMPLES_DIR supplies real package bytes for the .txt case.
    QFile demo(QString(FOLIO_SAMPLES_DIR) + "/demo.shf");
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray package = demo.readAll();
    const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
    // Cases: PDF bytes in a .pcl file open as a PDF, package bytes in a .txt file open as a
    // package, a .qrb or .pdf name wins over its content, a .exe name is unsupported whatever it
    // holds, a missing .pcl file still goes to the viewer, and an empty path does nothing. The PCL
    // literal is split after "\x1b" so the following 'E' is not read as a further hex digit of
    // that escape.
    const struct {
        const char* file;
        QString path;
        TOpenAction action;
    } cases[] = {
        {"PCL",
         write("page.pcl", "\x1b"
                           "E text"),
         TOpenAction::Viewer},
        {"a PDF named .pcl", write("statement.pcl", pdf), TOpenAction::Pdf},
        {"a package named .txt", write("loan.txt", package), TOpenAction::Package},
        {"a package by its name, whatever it holds", write("empty.qrb", "text"), TOpenAction::Package},
        {"a PDF by its name", write("blank.pdf", "text"), TOpenAction::Pdf},
        {"a program", write("setup.exe", pdf), TOpenAction::Unsupported},
        {"a file that is not there", dir.filePath("gone.pcl"), TOpenAction::Viewer},
        {"no name", QString(), TOpenAction::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenActionOfFile(c.path), c.action) << c.file;
}
