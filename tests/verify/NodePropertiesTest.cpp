/*
 * Checks the property lines that NodePropertiesLines gives for a form node, a page node, a
 * borrower node of a grouped form, an attached file and the root. It also checks how the
 * annotate/reorder line follows the set's log-in state and the form's fCanAnnotate flag. The
 * fixture builds a changed three-page form A, form B for two borrowers, and an attachment whose
 * first page stamp holds the file it came from.
 */
#include "app/NodeProperties.h"
#include "docset/DocTreeModel.h"
#include "print/PrintTestSets.h"

#include <gtest/gtest.h>

namespace {

// A (3 pages), B for two borrowers (a group), an attached file.
class NodePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        set.fworksheetNumber = "1";
        set.fAuthenticated = true;
        a = AddTestForm(set, "A", "LTR", 3);
        a->fChanged = true;
        AddTestForm(set, "B", "LGL", 1, false, 1);
        AddTestForm(set, "B", "LGL", 1, false, 2)->fBorrowerName = "JANE";
        TDocSetForm* file = AddTestForm(set, "scan.tif.zip", "LTR", 1);
        file->fDataFormat = fmtAttachment;
        file->Page(0)->fstamp->fname = "/home/u/scan.tif";
        tree.Build(&set);
    }
    // Walks the tree in Next order from the root and returns the first node whose text matches, or
    // null if none does.
    const TTreeNode* Node(const QString& text) const {
        for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
            if (n->text == text)
                return n;
        return nullptr;
    }
    TDocSet set;
    TDocTreeModel tree;
    TDocSetForm* a = nullptr;
};

TEST_F(NodePropertiesTest, LinesForEachKindOfNode) {
    const TTreeNode* formA = tree.FindForm("A");
    ASSERT_TRUE(formA);
    EXPECT_EQ(NodePropertiesLines(formA, set),
              QStringList({"Format: A", "Desc: A description", "Borrower#:1", "Borrower: BORROWER", "PageSize: LTR",
                           "Duplex: Yes", "Barcodes: Yes", "Changed: Yes", "Deleted: No", "Form Node: True",
                           "Can Annotate/Reorder: Yes", "Form has multiple borrowers : No"}));

    const TTreeNode* page2 = formA->children.at(1).get();
    EXPECT_EQ(NodePropertiesLines(page2, set)[9], "Page 2 of 3");

    // The node text is the borrower name in title case.
    const TTreeNode* borrower2 = Node("Jane");
    ASSERT_TRUE(borrower2);
    const QStringList b2 = NodePropertiesLines(borrower2, set);
    EXPECT_EQ(b2[2], "Borrower#:2");
    EXPECT_EQ(b2[5], "Duplex: No");
    EXPECT_EQ(b2[9], "Page 1 of 1"); // a one-page borrower node is the page itself
    EXPECT_EQ(b2.last(), "Form has multiple borrowers : Yes");

    const TTreeNode* attachment = tree.TopLevel(1);
    const QStringList file = NodePropertiesLines(attachment, set);
    EXPECT_EQ(file[1], "Loaded from: /home/u/scan.tif");
    EXPECT_EQ(file.size(), 13);

    // The root is not a document, so only the prompt line comes back; a null node also gives one
    // line.
    EXPECT_EQ(NodePropertiesLines(tree.Root(), set),
              QStringList({"No document has been selected. Please left click on document and then right click to "
                           "view properties."}));
    EXPECT_EQ(NodePropertiesLines(nullptr, set).size(), 1);
}

TEST_F(NodePropertiesTest, AnnotatingAndReorderingAreSaidAsThePageAllowsThem) {
    // Form and page nodes alike: an annotatable form takes notes before any log-in.
    const struct {
        bool authenticated, annotatable;
        QStringList said;
    } cases[] = {
        {true, false, {"Can Annotate/Reorder: Yes"}},
        {true, true, {"Can Annotate/Reorder: Yes"}},
        {false, false, {"Can Annotate/Reorder: No"}},
        {false, true, {"Can Annotate: Yes", "Can Reorder: No"}},
    };
    const TTreeNode* formA = tree.FindForm("A");
    ASSERT_TRUE(formA);
    for (const auto& c : cases) {
        // Every case changes the same fixture set in place, so each case sets both values.
        set.fAuthenticated = c.authenticated;
        a->fCanAnnotate = c.annotatable;
        for (const TTreeNode* node : {formA, static_cast<const TTreeNode*>(formA->children.at(1).get())}) {
            const QStringList lines = NodePropertiesLines(node, set);
            // The annotate lines start at index 10. With two of them the list grows by one, yet
            // the borrowers line stays last.
            EXPECT_EQ(lines.mid(10, c.said.size()), c.said) << c.authenticated << c.annotatable;
            EXPECT_EQ(lines.last(), "Form has multiple borrowers : No");
        }
    }
}

} // namespace
