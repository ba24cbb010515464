#include "app/Session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

std::unique_ptr<TDocSetForm> Form(const QString& name, const QString& borrower, int pages,
                                  TDataFormat format = fmtDEFAULT) {
    auto form = std::make_unique<TDocSetForm>(name, "the " + name + " form", 1, borrower, "LTR", false, false,
                                              false, QString());
    form->fDataFormat = format;
    for (int p = 0; p < pages; ++p)
        form->addPage(std::make_unique<TDocSetPage>(p + 1, QString(), false, QString(), QDateTime(), QByteArray("x")));
    return form;
}

// A: two pages; B: three pages; C twice (a group of two borrowers, one page each); D: no pages.
std::unique_ptr<TDocSet> SampleSet() {
    auto set = std::make_unique<TDocSet>();
    set->fForms.Add("A", Form("A", "ANN", 2));
    set->fForms.Add("B", Form("B", "ANN", 3));
    set->fForms.Add("C", Form("C", "ANN", 1));
    set->fForms.Add("C", Form("C", "BOB", 1));
    set->fForms.Add("D", Form("D", "ANN", 0));
    return set;
}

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

TEST(SessionCommands, EnabledCommandsForEachState) {
    TSessionRights all;
    TSessionRights none{false, false, false, false};
    TSelectionFacts rootOnly{1, true, false, false, false, false};
    TSelectionFacts twoForms{2, false, true, true, false, false};
    TSelectionFacts deletedForms{2, false, false, false, true, true};
    TSelectionFacts onePage{1, false, true, false, false, false};
    auto loaded = [](TSelectionFacts sel, TSessionRights rights) {
        TSessionState s;
        s.loaded = true;
        s.carriesAttachments = true;
        s.selection = sel;
        s.rights = rights;
        return s;
    };
    TSessionState nothingNoNetparcels;
    nothingNoNetparcels.rights.netparcels = false;
    TSessionState changed = loaded(twoForms, all);
    changed.dirty = changed.hasErrors = changed.someChanged = true;
    TSessionState changedNoRights = changed;
    changedNoRights.rights = none;
    changedNoRights.carriesAttachments = false;  // a Sheaflet
    TSessionState lockedReordered = loaded(deletedForms, all);
    lockedReordered.locked = lockedReordered.otherChanges = true;
    TSessionState reordered = lockedReordered;
    reordered.locked = false;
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
    for (const auto& c : cases)
        EXPECT_EQ(EnabledCommands(c.s), Row(c.expected)) << c.state;
}

TEST(SessionCommands, TheStateComesFromTheSetAndTheTreeSelection) {
    TSession session;
    session.SetPermissions([](TPermissions p) { return p != TPermissions::SaveAs; });
    EXPECT_FALSE(session.State({}, false).loaded);
    session.Replace(SampleSet());
    TDocTreeModel tree;
    tree.Build(session.Set());
    const TTreeNode* a = tree.FindForm("A");
    const TTreeNode* b = tree.FindForm("B");
    const TTreeNode* pageOfA = a->children.front().get();
    session.Set()->Form(1)->fDeleted = true;

    TSessionState s = session.State({a, pageOfA}, true);
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(s.otherChanges);  // notes of an open viewer
    EXPECT_FALSE(s.rights.saveAs);
    EXPECT_TRUE(s.rights.emailEntire);
    EXPECT_TRUE(s.selection.viewable);
    EXPECT_FALSE(s.selection.liveForms);  // a page is no form node
    EXPECT_FALSE(s.selection.deletedForms);

    s = session.State({b}, false);
    EXPECT_FALSE(s.otherChanges);
    EXPECT_TRUE(s.selection.deletedForms && s.selection.firstDeleted);
    EXPECT_FALSE(s.selection.viewable);
    EXPECT_FALSE(s.someChanged);
    session.Set()->Form(0)->fChanged = true;
    EXPECT_TRUE(session.State({}, false).someChanged);
    session.Set()->Form(0)->fChanged = false;
    session.Set()->Form(1)->fChanged = true;  // changed, but deleted
    EXPECT_FALSE(session.State({}, false).someChanged);
}

TEST(SessionSelection, PagesOfASelection) {
    auto set = SampleSet();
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
    EXPECT_EQ(PagesSelected(nullptr, {root}), 0);
}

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

    set.fLocked = true;
    set.fIsDirty = false;
    ASSERT_TRUE(session.ToggleDeleted({tree.FindForm("A")}, tree));
    EXPECT_FALSE(set.Form(0)->fDeleted);
    EXPECT_TRUE(set.fIsDirty);
}

TEST(SessionDelete, AnAttachmentIsDeletedOnlyAfterALogIn) {
    TSession session;
    auto set = SampleSet();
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
    EXPECT_EQ(asked, 2);
}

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
    auto write = [&] { return ++writes, written; };
    session.SetAuthenticate([] { return false; });

    // A changed set nobody may annotate goes to the server: no log-in, no write.
    TSession::TSaveOutcome outcome = session.Save(write, history.path());
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(writes, 0);

    set.fCanAnnotateSome = true;
    outcome = session.Save(write, history.path());  // a write that failed
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(session.fUserChangedOrder);

    written = true;
    outcome = session.Save(write, history.path());
    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.historyChecked);  // no worksheet number, no history
    EXPECT_FALSE(session.fUserChangedOrder);

    set.fworksheetNumber = "4711";
    outcome = session.Save(write, history.path());
    EXPECT_TRUE(outcome.saved);
    EXPECT_TRUE(outcome.historyChecked);
}

TEST(SessionAccount, TheAccountInForceAuthenticatesEachNewSetOfItsServer) {
    TSession session;
    session.Account().LoggedIn({"https://h/x", "a@b.example", "pw", "A B", false});
    session.Replace(SampleSet());
    EXPECT_TRUE(session.Account().ApplyTo(*session.Set(), "https://h/x"));
    EXPECT_TRUE(session.Set()->fAuthenticated);
    session.Replace(SampleSet());  // the next package: the account stays, the set is new
    EXPECT_FALSE(session.Set()->fAuthenticated);
    EXPECT_FALSE(session.Account().ApplyTo(*session.Set(), "https://other/x"));
    EXPECT_TRUE(session.Account().ApplyTo(*session.Set(), "https://h/x"));
}

TEST(SessionFlows, OneFlowAtATimeAndTheStateSaysWhenOneRuns) {
    TSession session;
    session.OpenServer(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    QStringList seen;
    session.SetFlowWatcher([&] { seen << (session.FlowRunning() ? "running" : "idle"); });
    bool innerRan = false;
    bool innerAccepted = true;
    bool stateDuring = false;
    bool saveDuring = true;
    auto set = SampleSet();
    set->fIsDirty = true;
    session.Replace(std::move(set));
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
    EXPECT_THROW(session.RunFlow([] { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_FALSE(session.FlowRunning());
    EXPECT_TRUE(session.RunFlow([] {}));
}
