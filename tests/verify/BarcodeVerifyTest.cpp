/*
 * Exercises TBarcodeVerification on a small worksheet. It covers which pages a check expects and
 * in what order, how each scanned code is judged and described, and which forms and tree nodes are
 * reported missing. It also covers custom groups, stack paper orders and two forms that share one
 * code. The confirmation page text and the 0xFD-separated group entries are checked too. Each
 * check reads its pages from the tree that SetUp lays out with Build.
 */
#include "docset/BarcodeVerify.h"
#include "print/PrintTestSets.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Worksheet 12345: A (2 pages), B for borrowers 1 and 2 (a group), C printed without bar codes,
// D deleted, E an HTML form. A print with bar codes stamps A1, A2 and both B pages.
class BarcodeVerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        set.fworksheetNumber = "12345";
        a = AddTestForm(set, "A", "LTR", 2);
        b1 = AddTestForm(set, "B", "LTR", 1, true, 1);
        b2 = AddTestForm(set, "B", "LTR", 1, true, 2);
        b2->fBorrowerName = "JANE DOE";
        AddTestForm(set, "C", "LTR", 1)->fBarcodes = false;
        AddTestForm(set, "D", "LTR", 1)->fDeleted = true;
        AddTestForm(set, "E", "LTR", 1)->fDataFormat = fmtHTML;
        tree.Build(&set);
    }

    // Turns each code's verdict into a word by its enum value, so the names must follow the order
    // of TScanVerdict. When messages is given, it collects one entry per code, empty ones
    // included.
    static QStringList Verdicts(TBarcodeVerification& check, const QStringList& codes,
                                QStringList* messages = nullptr) {
        static const char* names[] = {"found", "out-of-order", "duplicate", "not-chosen", "unknown", "empty"};
        QStringList verdicts;
        for (const QString& code : codes) {
            const TScanOutcome outcome = check.Scan(code);
            verdicts << names[int(outcome.verdict)];
            if (messages)
                *messages << outcome.message;
        }
        return verdicts;
    }

    TDocSet set;
    TDocTreeModel tree;
    TDocSetForm* a = nullptr;
    TDocSetForm* b1 = nullptr;
    TDocSetForm* b2 = nullptr;
};

TEST_F(BarcodeVerifyTest, ExpectsThePagesAPrintStampsInTreeOrder) {
    // An empty forms list checks the whole tree, and false leaves the order unchecked.
    TBarcodeVerification check(tree, {}, false);
    QStringList codes;
    for (const TVerifyPage& page : check.Pages())
        codes << page.code;
    // worksheet to 7 characters + form + borrower + page
    EXPECT_EQ(codes, QStringList({"0012345A11", "0012345A12", "0012345B11", "0012345B21"}));
    // Nothing has been scanned yet, so every expected page is still missing.
    EXPECT_EQ(check.ScannedCount(), 0);
    EXPECT_FALSE(check.NothingMissing());
}

TEST_F(BarcodeVerifyTest, ScansMatchedUnknownDuplicateAndOutsideTheCheck) {
    TBarcodeVerification check(tree, {}, false);
    QStringList messages;
    const QStringList verdicts = Verdicts(check,
                                          {"  0012345b21\r", // scanner case and line end
                                           "0012345B21",     // the same page again
                                           "0099999A11",     // another worksheet
                                           "0012345C11",     // printed without bar codes: no page of ours
                                           "0012345D11",     // a deleted form's page
                                           "", "0012345A12"},
                                          &messages);
    // Once trimmed and upper-cased, the first read matches B21. C11 is unknown because C has no
    // stamped page. D11 can be described but lies outside the check, so it is not-chosen.
    EXPECT_EQ(verdicts, QStringList({"found", "duplicate", "unknown", "unknown", "not-chosen", "empty", "found"}));
    EXPECT_EQ(messages[0], "");
    // The borrower name appears in title case after the borrower number.
    EXPECT_EQ(messages[1], "Already scanned: B Description (B), borrower 2 Jane Doe, page 1 of 1");
    EXPECT_EQ(messages[2], "Unknown BarCode: 0099999A11");
    EXPECT_EQ(messages[3], "Unknown BarCode: 0012345C11");
    EXPECT_EQ(messages[4], "Not part of this check: D Description (D), borrower 1 Borrower, page 1 of 1");
    // Only B21 and A12 count; duplicate, unknown, not-chosen and empty reads add nothing.
    EXPECT_EQ(check.ScannedCount(), 2);

    // Missing pages are grouped per form in tree order, with A before B's borrower 1.
    const std::vector<TMissingForm> missing = check.Missing();
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].form, a);
    EXPECT_EQ(missing[0].Text(), "A Description (A), borrower 1 Borrower: page 1 of 2");
    EXPECT_EQ(missing[1].form, b1);
    EXPECT_EQ(missing[1].Text(), "B Description (B), borrower 1 Borrower: page 1 of 1");
    // The leaves that print those pages: A's first page node and B's first borrower node.
    const QList<const TTreeNode*> nodes = check.MissingNodes();
    // Here fPageIndex counts from 1, so A's missing first page is index 1. B has one page per
    // borrower, so its leaf is the borrower node.
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0]->info.fForm, a);
    EXPECT_EQ(nodes[0]->info.fPageIndex, 1);
    EXPECT_EQ(nodes[1]->info.fForm, b1);
}

TEST_F(BarcodeVerifyTest, ReadOutOfTheLastCode) {
    TBarcodeVerification check(tree, {}, false);
    const TScanOutcome outcome = check.Scan("0012345A12");
    // A found read carries the matched page, which ReadOutOf splits into form, borrower and page
    // texts.
    ASSERT_TRUE(outcome.page);
    const TReadOut out = ReadOutOf(*outcome.page);
    EXPECT_EQ(out.form, "A Description");
    EXPECT_EQ(out.borrower, "1 Borrower");
    EXPECT_EQ(out.page, "2 of 2");
}

TEST_F(BarcodeVerifyTest, OrderReportsEachBreakOnceWithThePageExpected) {
    struct Case {
        const char* what;
        QStringList codes;
        QStringList verdicts;
        QStringList expectedPages; // the code that was due, for each out-of-order read
    };
    const QList<Case> cases = {
        {"printed order",
         {"0012345A11", "0012345A12", "0012345B11", "0012345B21"},
         {"found", "found", "found", "found"},
         {}},
        // A2 dropped from the stack: after A1 comes B1 where A2 was due; B2 follows B1 again.
        {"one page dropped",
         {"0012345A11", "0012345B11", "0012345B21"},
         {"found", "out-of-order", "found"},
         {"0012345A12"}},
        // A stack that starts in the middle: the first page was due first.
        {"starts late", {"0012345A12", "0012345A11"}, {"out-of-order", "out-of-order"}, {"0012345A11", "0012345B11"}},
        // A duplicate neither counts nor moves the place in the stack.
        {"duplicate in between", {"0012345A11", "0012345A11", "0012345A12"}, {"found", "duplicate", "found"}, {}},
    };
    // In ordered mode the page due is the one after the last page read. In starts late, A11 is due
    // when A12 is read. After A12 the due page is B11, so A11 is out of order too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBarcodeVerification check(tree, {}, true);
        QStringList verdicts;
        QStringList due;
        for (const QString& code : c.codes) {
            const TScanOutcome outcome = check.Scan(code);
            verdicts << (outcome.verdict == TScanVerdict::Found        ? "found"
                         : outcome.verdict == TScanVerdict::OutOfOrder ? "out-of-order"
                         : outcome.verdict == TScanVerdict::Duplicate  ? "duplicate"
                                                                       : "other");
            if (outcome.verdict == TScanVerdict::OutOfOrder) {
                due << outcome.expected->code;
                EXPECT_TRUE(outcome.message.startsWith("Out of order: "));
                // Each out-of-order message names the page read and then the page that was due.
                EXPECT_TRUE(outcome.message.contains("; expected " + DescribePage(*outcome.expected)));
            }
        }
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(due, c.expectedPages);
    }
}

TEST_F(BarcodeVerifyTest, UnorderedCheckTakesAnyOrder) {
    TBarcodeVerification check(tree, {}, false);
    EXPECT_EQ(Verdicts(check, {"0012345B21", "0012345A12", "0012345B11", "0012345A11"}),
              QStringList({"found", "found", "found", "found"}));
    EXPECT_TRUE(check.NothingMissing());
    EXPECT_TRUE(check.Missing().empty());
}

TEST_F(BarcodeVerifyTest, CustomGroupExpectsItsFormsOnly) {
    // The document name b matches form B whatever its case, and it brings in both borrowers'
    // copies.
    const QList<const TDocSetForm*> forms = FormsOfDocuments(set, {"b"});
    ASSERT_EQ(forms, (QList<const TDocSetForm*>{b1, b2})); // every borrower of the form
    TBarcodeVerification check(tree, forms, false);
    ASSERT_EQ(check.Pages().size(), 2u);
    // A11 belongs to this worksheet but not to the group, so it is not-chosen; only B's two pages
    // are due.
    EXPECT_EQ(Verdicts(check, {"0012345A11", "0012345B11"}), QStringList({"not-chosen", "found"}));
    ASSERT_EQ(check.Missing().size(), 1u);
    EXPECT_EQ(check.Missing()[0].form, b2);
}

TEST(BarcodeVerifyPaperOrder, AStackPrintedOneSizeFirstIsInOrder) {
    TDocSet set;
    set.fworksheetNumber = "7";
    // LTR and Letter both count as letter, and LGL and LEGAL both count as legal, as the cases
    // below show.
    AddTestForm(set, "L1", "LTR", 1);
    AddTestForm(set, "G1", "LGL", 2);
    AddTestForm(set, "L2", "Letter", 1);
    AddTestForm(set, "G2", "LEGAL", 1);
    TDocTreeModel tree;
    tree.Build(&set);
    struct Case {
        TStackPaperOrder order;
        QStringList stack;
    };
    // Each code is worksheet 0000007, the form name, borrower 1 and the page, so G1's second page
    // is 0000007G112. Letter-first and legal-first keep the displayed order within each size.
    const QList<Case> cases = {
        {TStackPaperOrder::AsDisplayed, {"0000007L111", "0000007G111", "0000007G112", "0000007L211", "0000007G211"}},
        {TStackPaperOrder::LegalFirst, {"0000007G111", "0000007G112", "0000007G211", "0000007L111", "0000007L211"}},
        {TStackPaperOrder::LetterFirst, {"0000007L111", "0000007L211", "0000007G111", "0000007G112", "0000007G211"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack.join(' ').toStdString());
        // The paper order is the fourth argument. Pages come in that order, so scanning them that
        // way breaks no order.
        TBarcodeVerification check(tree, {}, true, c.order);
        QStringList expected;
        for (const TVerifyPage& page : check.Pages())
            expected << page.code;
        EXPECT_EQ(expected, c.stack);
        for (const QString& code : c.stack)
            EXPECT_EQ(check.Scan(code).verdict, TScanVerdict::Found) << code.toStdString();
        EXPECT_TRUE(check.NothingMissing());
    }
}

TEST(BarcodeVerifyCollision, TwoPagesOfOneValueAreBothCounted) {
    // Form X of borrower 11 and form X1 of borrower 1 both print 0000001X111 on their first page.
    TDocSet set;
    set.fworksheetNumber = "1";
    AddTestForm(set, "X", "LTR", 1, true, 11);
    AddTestForm(set, "X1", "LTR", 1, true, 1);
    TDocTreeModel tree;
    tree.Build(&set);
    TBarcodeVerification check(tree, {}, false);
    // The first code is 0000001 + X + 11 + 1 and the second is 0000001 + X1 + 1 + 1, which is the
    // same string. The first read takes one page and the second read takes the other, so only a
    // third read is a duplicate.
    EXPECT_EQ(check.Scan("0000001X111").verdict, TScanVerdict::Found);
    EXPECT_FALSE(check.NothingMissing());
    EXPECT_EQ(check.Scan("0000001X111").verdict, TScanVerdict::Found);
    EXPECT_TRUE(check.NothingMissing());
    EXPECT_EQ(check.Scan("0000001X111").verdict, TScanVerdict::Duplicate);
}

TEST(BarcodeVerifyConfirmation, OnePageSayingAllFormsExist) {
    const QDateTime when(QDate(2026, 12, 13), QTime(5, 7));
    // The text has four lines joined by newlines, and each line after the first starts with a
    // carriage return.
    const QByteArray text = VerificationConfirmationText("12345", when);
    const QByteArray stars(68, '*');
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    // The literal is split so that E is not read as part of the hex escape \x1b.
    EXPECT_EQ(lines[0], "\x1b"
                        "E" +
                            stars);
    EXPECT_EQ(lines[1], "\rAll forms exist for worksheet : 12345");
    EXPECT_TRUE(lines[2].startsWith("\rDate: ")) << lines[2].constData();
    EXPECT_TRUE(lines[2].contains(" Time: "));
    // The date is written in the current locale's short format.
    EXPECT_TRUE(lines[2].contains(QLocale().toString(QDate(2026, 12, 13), QLocale::ShortFormat).toLatin1()));
    EXPECT_EQ(lines[3], "\r" + stars);
}

TEST(VerifyGroups, EntriesSplitOnTheFieldCharacter) {
    // 0xFD separates the fields: the group name comes first, then each document.
    const QChar fd(0x00FD);
    const QString entry = QStringList({"name", "A", "B", "C"}).join(fd);
    EXPECT_EQ(GroupEntryName(entry), "name");
    EXPECT_EQ(GroupEntryDocuments(entry), QStringList({"A", "B", "C"}));
    EXPECT_EQ(MakeGroupEntry("name", {"A", "B", "C"}), entry);
    // The document at list index k is field k + 2.
    EXPECT_EQ(RemoveGroupDocument(entry, 1), QStringList({"name", "A", "C"}).join(fd));
    // An index past the last document or below zero leaves the entry unchanged.
    EXPECT_EQ(RemoveGroupDocument(entry, 3), entry);
    EXPECT_EQ(RemoveGroupDocument(entry, -1), entry);
    // An entry with no separator is just a name with no documents.
    EXPECT_EQ(GroupEntryDocuments("lonely"), QStringList());
    // Removing the only document leaves the bare name with no trailing separator.
    EXPECT_EQ(RemoveGroupDocument(MakeGroupEntry("g", {"A"}), 0), "g");
}

} // namespace
