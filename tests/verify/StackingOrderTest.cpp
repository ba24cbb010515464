/*
 * Covers the plan code order file. Each line is a plan code followed by the tree's form names, all
 * separated by 0xFD, and saving replaces that plan's line while keeping the others. Loading a set
 * whose plan code has a stored line reorders its forms. The file's place depends on the transfer
 * folder, the history folder and a per-user folder. The save command asks for a missing plan code
 * and refuses an unauthenticated set unless Ctrl is held or the log-in succeeds.
 */
#include "docset/StackingOrder.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives a marker that no expected content matches, so a missing file fails
    // the comparison plainly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists form names in the set's own order, which ApplyStoredStackingOrder changes.
QStringList FormOrder(const TDocSet& set) {
    QStringList names;
    for (int i = 0; i < set.fForms.Count(); ++i)
        names << set.Form(i)->fName;
    return names;
}

class StackingOrderTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        set.fworksheetNumber = "12345";
        set.fPlanCode = "P";
        set.fAuthenticated = true;
        for (const char* name : {"A", "B", "C"})
            AddTestForm(set, name, "LTR", 2);
        tree.Build(&set);
        // Only the path is set here; no file exists until a test saves or writes one.
        file = dir.filePath("PLANCODE.ORD");
    }

    TDocSet set;
    TDocTreeModel tree;
    QString file;
};

TEST_F(StackingOrderTest, SavedLineIsThePlanCodeAndEachFormAfterByte0xFD) {
    SavePlanCodeOrder(file, tree);
    // The literals are split so that the hex escape \xfd does not swallow the next letter, since
    // A, B and C are all hex digits.
    EXPECT_EQ(ReadBytes(file), "P\xfd"
                               "A\xfd"
                               "B\xfd"
                               "C\r\n");

    // Another plan's line stays; saving again with C moved first replaces P's line in place.
    WritePlanCodeOrders(file, {QString("Q") + QChar(0xFD) + "X", ReadPlanCodeOrders(file).first()});
    // MoveForm puts C before A, which gives C, A, B in the tree.
    ASSERT_TRUE(tree.MoveForm(tree.FindForm("C"), tree.FindForm("A")));
    SavePlanCodeOrder(file, tree);
    // P's line stays second, after Q's, and now lists C first.
    EXPECT_EQ(ReadBytes(file), "Q\xfdX\r\nP\xfd"
                               "C\xfd"
                               "A\xfd"
                               "B\r\n");
}

TEST_F(StackingOrderTest, GroupsCountOnceAndAttachmentsAreListed) {
    AddTestForm(set, "D", "LTR", 1, true, 1);
    AddTestForm(set, "D", "LTR", 1, true, 2); // a second borrower: one group node
    TDocSetForm* attachment = AddTestForm(set, "scan.tif.zip", "LTR", 1);
    attachment->fDataFormat = fmtAttachment;
    tree.Build(&set);
    const QChar fd(0xFD);
    // Both D borrowers sit under one group node, so D appears once; the attachment is listed by
    // its form name.
    EXPECT_EQ(StackingOrderEntry("P", tree), QStringList({"P", "A", "B", "C", "D", "scan.tif.zip"}).join(fd));
}

TEST_F(StackingOrderTest, RemovingAPlanCodeTakesEveryLineOfItOnly) {
    const QChar fd(0xFD);
    const QStringList entries = {"P" + QString(fd) + "A", "Q" + QString(fd) + "B", "P" + QString(fd) + "C", "PX"};
    // Every line whose plan code field is P is removed. PX has no separator, so its plan code is
    // PX and it stays.
    EXPECT_EQ(RemovePlanCodeOrder(entries, "P"), QStringList({"Q" + QString(fd) + "B", "PX"}));
    // An unknown plan code leaves the list as it is. Below, p matches none of the four lines, so
    // the new line is appended: 4 + 1 = 5.
    EXPECT_EQ(RemovePlanCodeOrder(entries, "R"), entries);
    // Plan codes compare exactly.
    EXPECT_EQ(ReplacePlanCodeOrder(entries, "p" + QString(fd) + "Z").size(), 5);
}

TEST_F(StackingOrderTest, LoadingSortsASetOfAKnownPlanCode) {
    const QChar fd(0xFD);
    WritePlanCodeOrders(file, {"Q" + QString(fd) + "B", "P" + QString(fd) + "C" + fd + "A"});
    // P's stored order lists C then A, and the set's plan code is P, so its forms are reordered.
    ApplyStoredStackingOrder(set, file);
    // B is not in P's order and sorts after the listed forms.
    EXPECT_EQ(FormOrder(set), QStringList({"C", "A", "B"}));
    // fPlanCodeOrder keeps the stored form names without the plan code.
    EXPECT_EQ(set.fPlanCodeOrder, QStringList({"C", "A"}));

    TDocSet other;
    other.fPlanCode = "UNKNOWN";
    for (const char* name : {"A", "B", "C"})
        AddTestForm(other, name, "LTR", 1);
    ApplyStoredStackingOrder(other, file);
    // A plan code with no stored line leaves the forms in the order they were added.
    EXPECT_EQ(FormOrder(other), QStringList({"A", "B", "C"}));
}

TEST_F(StackingOrderTest, FileIsBesideTheLenderFolderOrInTheHistoryFolder) {
    const QString root = dir.path();
    // Relative transfer folders are taken from the program folder root/Apps/Prog, so
    // ../LENDER/XFER becomes root/Apps/LENDER/XFER.
    const QString program = root + "/Apps/Prog";
    const QString history = root + "/history";
    const QString perUser = root + "/peruser/";
    QDir().mkpath(program);
    QDir().mkpath(history);
    struct Case {
        const char* what;
        QString fillDir;
        bool lenderExists;
        QString historyDir;
        QString expected;
    };
    // The file goes in the transfer folder's parent when that folder exists and its name contains
    // LENDER. Otherwise it goes in the history folder when that exists, and otherwise in the
    // per-user folder.
    const QList<Case> cases = {
        {"one level up, LENDER there", "../LENDER/XFER", true, history, root + "/Apps/LENDER/PLANCODE.ORD"},
        {"one level up, no LENDER", "../LENDER/XFER", false, history, history + "/PLANCODE.ORD"},
        // The second "../" meets a base that already ends in "/" and leaves it.
        {"two levels up", "../../LENDER/XFER", true, history, root + "/Apps/LENDER/PLANCODE.ORD"},
        {"absolute transfer folder", root + "/Apps/LENDER/XFER", true, history, root + "/Apps/LENDER/PLANCODE.ORD"},
        {"folder without LENDER in its name", "../OTHER/XFER", true, history, history + "/PLANCODE.ORD"},
        {"no history folder set", "../LENDER/XFER", false, "", perUser + "PLANCODE.ORD"},
        {"history folder missing", "../LENDER/XFER", false, root + "/gone", perUser + "PLANCODE.ORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lenderExists)
            QDir().mkpath(root + "/Apps/LENDER");
        else
            QDir(root + "/Apps/LENDER").removeRecursively();
        // The per-user folder is removed before each case, so the check below shows that the
        // function itself makes it.
        QDir(perUser).removeRecursively();
        if (c.fillDir.contains("OTHER"))
            QDir().mkpath(root + "/Apps/OTHER");
        EXPECT_EQ(PlanCodeOrderFileFor(program, c.fillDir, c.historyDir, perUser), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).dir().exists()) << "the file's folder is made when missing";
    }
}

TEST_F(StackingOrderTest, SaveCommandAsksForAMissingPlanCode) {
    set.fPlanCode.clear();
    TSaveStackingOrderSteps steps;
    steps.askPlanCode = [](QString&) { return false; }; // cancelled
    // Cancelling the question saves nothing and reports NoPlanCode.
    EXPECT_EQ(SaveStackingOrder(tree, file, steps), TStackingOrderSaved::NoPlanCode);
    EXPECT_FALSE(QFile::exists(file));

    steps.askPlanCode = [](QString& code) {
        code = "NEWPLAN";
        return true;
    };
    EXPECT_EQ(SaveStackingOrder(tree, file, steps), TStackingOrderSaved::Saved);
    // The answered code is stored on the set and used as the line's plan code.
    EXPECT_EQ(set.fPlanCode, "NEWPLAN");
    EXPECT_EQ(ReadBytes(file), "NEWPLAN\xfd"
                               "A\xfd"
                               "B\xfd"
                               "C\r\n");
}

TEST_F(StackingOrderTest, SaveCommandNeedsAnAuthenticatedSetOrCtrl) {
    set.fAuthenticated = false;
    int authentications = 0;
    TSaveStackingOrderSteps steps;
    steps.authenticate = [&] { ++authentications; }; // the log-in fails
    // authenticate runs once and leaves the set unauthenticated, so one prompt is shown and
    // nothing is written.
    EXPECT_EQ(SaveStackingOrder(tree, file, steps), TStackingOrderSaved::Locked);
    EXPECT_EQ(authentications, 1);
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text,
              "The plan code order has been locked for this document set and can not be saved.");
    EXPECT_FALSE(QFile::exists(file));

    steps.ctrlHeld = true;
    // Holding Ctrl saves without a log-in.
    EXPECT_EQ(SaveStackingOrder(tree, file, steps), TStackingOrderSaved::Saved);

    // The file is removed so that the next save is seen to write it anew.
    QFile::remove(file);
    steps.ctrlHeld = false;
    steps.authenticate = [&] { set.fAuthenticated = true; };
    // A log-in that sets fAuthenticated lets the save go through.
    EXPECT_EQ(SaveStackingOrder(tree, file, steps), TStackingOrderSaved::Saved);
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
