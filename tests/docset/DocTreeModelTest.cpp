/*
 * Tests the tree model that shows a document set: a root node holding forms, same-name borrower
 * groups and their pages, with attachments as further top-level nodes. Build turns the set's forms
 * into nodes in order, and traversal runs through them with Root, Next, Prev and Last. Each node's
 * info points back at its form and page index. Node flags, fonts, colours and images are read from
 * the form each time the model is asked. Moves, renames and additions change both the tree and the
 * set's form list, and report to views through the item-model signals.
 */
#include "docset/DocTreeModel.h"
#include "docset/PackageFile.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QFile>
#include <QFont>
#include <QMimeData>
#include <QSignalSpy>

namespace {

// Returns null when the sample file cannot be opened, so each test that uses it asserts the set
// before going on.
std::unique_ptr<TDocSet> LoadSample(const char* name) {
    QFile f(QString(FOLIO_SAMPLES_DIR) + "/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return ReadPackage(TQXRMemoryStream(f.readAll())).set;
}

std::unique_ptr<TDocSetForm> MakeForm(const QString& name, const QString& borrower, int pages,
                                      TDataFormat format = fmtDEFAULT) {
    // The description "the NAME FORM" is what the tree shows in title case, for example "The A
    // Form". Every page holds the single byte "x" and is numbered from 1.
    auto form = std::make_unique<TDocSetForm>(name, "the " + name + " FORM", 1, borrower, "LTR", false, false, false,
                                              QString());
    form->fDataFormat = format;
    for (int p = 0; p < pages; ++p)
        form->addPage(std::make_unique<TDocSetPage>(p + 1, QString(), false, QString(), QDateTime(), QByteArray("x")));
    return form;
}

QStringList Texts(const TTreeNode* parent) {
    QStringList texts;
    for (const auto& child : parent->children)
        texts << child->text;
    return texts;
}

// The texts of every node in tree order.
QStringList Walk(const TDocTreeModel& tree) {
    QStringList texts;
    // Next walks depth first, so each node's children come right after it, and it returns null
    // after the last node.
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
        texts << n->text;
    return texts;
}

} // namespace

// Only a letter that follows a blank or the start is raised; every other letter is lowered. So
// "deed-of" keeps "of" lower and "(2ND)" becomes "(2nd)".
TEST(DocTreeModel, TitleCaseRaisesOnlyWordStarts) {
    EXPECT_EQ(TitleCase("NOTICE OF RIGHT TO CANCEL"), "Notice Of Right To Cancel");
    EXPECT_EQ(TitleCase("deed-of trust (2ND)"), "Deed-of Trust (2nd)");
    EXPECT_EQ(TitleCase(""), "");
}

TEST(DocTreeModel, SampleQuirebookLaysOutRootGroupsPagesAndAttachment) {
    auto set = LoadSample("demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    const TTreeNode* root = tree.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, "WS # 4711   Plan: FHA30");
    EXPECT_FALSE(root->HasData());
    // The attachment stands at the top level after the root, with page index 0.
    ASSERT_EQ(tree.TopLevelCount(), 2);
    const TTreeNode* attachment = tree.TopLevel(1);
    EXPECT_EQ(attachment->info.fNodeType, ntAttachment);
    EXPECT_EQ(attachment->info.fPageIndex, 0);
    EXPECT_EQ(attachment->Image(), TreeImage::Attachment);
    EXPECT_TRUE(attachment->IsFormNode());

    EXPECT_EQ(Texts(root), QStringList({"Uniform Residential Loan Application", "Notice Of Right To Cancel",
                                        "Deed Of Trust", "Survey Plat", "Loan Estimate", "Privacy Notice"}));
    const TTreeNode* application = root->children[0].get();
    EXPECT_EQ(application->Image(), TreeImage::MultiPage + TreeImage::CanAnnotate);
    // A multi-page form node has page index -1. Its page children count from 1, so the second
    // child is page 2.
    EXPECT_EQ(application->info.fPageIndex, -1);
    ASSERT_EQ(application->children.size(), 3u);
    EXPECT_EQ(application->children[1]->text, "Page 2");
    EXPECT_EQ(application->children[1]->info.fPageIndex, 2);
    // The page carrying the sample's notes shows the annotated image.
    EXPECT_EQ(application->children[0]->Image(), TreeImage::Annotated);
    // Two borrowers of one disclosure: one group node with a node per borrower.
    const TTreeNode* group = root->children[1].get();
    EXPECT_EQ(group->Image(), TreeImage::Group);
    EXPECT_TRUE(group->info.fMultipleBorrower);
    EXPECT_EQ(Texts(group), QStringList({"Jane Q Sample", "John R Sample"}));
    EXPECT_EQ(group->Forms().size(), 2u);
    EXPECT_FALSE(group->children[0]->IsFormNode());
    const TTreeNode* plat = root->children[3].get();
    // A single-page form node carries page index 1 itself.
    EXPECT_EQ(plat->Image(), TreeImage::SinglePage);
    EXPECT_EQ(plat->info.fPageIndex, 1);
    EXPECT_EQ(tree.FindForm("deed.300"), root->children[2].get());
    EXPECT_EQ(tree.Last(), attachment);
}

TEST(DocTreeModel, SameNameGroupsOnlyWhenAdjacentAndFOFormsAreHidden) {
    TDocSet set;
    set.fForms.Add("A", MakeForm("A", "ANN ONE", 1));
    set.fForms.Add("A", MakeForm("A", "BOB TWO", 2));
    set.fForms.Add("B", MakeForm("B", "X", 1));
    set.fForms.Add("FO", MakeForm("FO", "X", 1, fmtFO));
    set.fForms.Add("A", MakeForm("A", "CARL", 1));
    TDocTreeModel tree;
    tree.Build(&set);
    // The first two A forms are adjacent and grouped. Bob Two's two pages follow its node, and Ann
    // One's single page gets no node. The FO-format form is left out. The last A is not grouped
    // because B stands between, and the empty set fields leave the root text as "WS # ".
    EXPECT_EQ(Walk(tree), QStringList({"WS # ", "The A Form", "Ann One", "Bob Two", "Page 1", "Page 2", "The B Form",
                                       "The A Form"}));
    // Backwards gives the same nodes in the opposite order.
    QStringList back;
    for (const TTreeNode* n = tree.Last(); n; n = tree.Prev(n))
        back << n->text;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, Walk(tree));
}

TEST(DocTreeModel, ModelIndexesMatchTheNodes) {
    auto set = LoadSample("demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    // The invalid index counts the top-level nodes. In the walk below, each node maps to an index
    // and back, and only attachments are editable.
    EXPECT_EQ(tree.rowCount(), 2);
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n)) {
        const QModelIndex index = tree.IndexOf(n);
        ASSERT_TRUE(index.isValid()) << n->text.toStdString();
        EXPECT_EQ(tree.NodeAt(index), n);
        EXPECT_EQ(tree.NodeAt(tree.parent(index)), n->parent);
        EXPECT_EQ(tree.rowCount(index), int(n->children.size()));
        EXPECT_EQ(tree.data(index).toString(), n->text);
        EXPECT_EQ(tree.data(index, TDocTreeModel::ImageRole).toInt(), n->Image());
        EXPECT_EQ(bool(tree.flags(index) & Qt::ItemIsEditable), n->info.fNodeType == ntAttachment);
    }
}

TEST(DocTreeModel, PaintingFollowsDeletedChangedAndLocked) {
    auto set = LoadSample("demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    const TTreeNode* plat = tree.FindForm("PLAT.400");
    const TTreeNode* group = tree.Root()->children[1].get();
    // Font and colour are read from the form on every call, so changing fields directly shows
    // without rebuilding.
    const auto font = [&](const TTreeNode* n) { return tree.data(tree.IndexOf(n), Qt::FontRole).value<QFont>(); };
    const auto red = [&](const TTreeNode* n) {
        return tree.data(tree.IndexOf(n), Qt::ForegroundRole).value<QBrush>().color() == QColor(255, 0, 0);
    };
    EXPECT_FALSE(font(plat).strikeOut());
    EXPECT_FALSE(red(plat));
    plat->info.fForm->fChanged = true;
    plat->info.fForm->fDeleted = true;
    EXPECT_TRUE(red(plat));
    EXPECT_TRUE(font(plat).strikeOut());
    EXPECT_FALSE(font(plat).bold());
    // Bold follows the set's lock, here on a form that is changed and deleted.
    set->fLocked = true;
    EXPECT_TRUE(font(plat).bold());
    // A group is struck through only when every borrower's form is deleted.
    group->children[0]->info.fForm->fDeleted = true;
    EXPECT_FALSE(font(group).strikeOut());
    EXPECT_TRUE(font(group->children[0].get()).strikeOut());
    group->children[1]->info.fForm->fDeleted = true;
    EXPECT_TRUE(font(group).strikeOut());
}

TEST(DocTreeModel, MovingAFormMovesItsFormsAndRefusesOtherDrops) {
    auto set = LoadSample("demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    TTreeNode* root = tree.Root();
    TTreeNode* plat = tree.FindForm("PLAT.400");
    TTreeNode* group = root->children[1].get();
    TTreeNode* attachment = tree.TopLevel(1);
    // Refused moves: onto the root, a page as the moved node, onto an attachment, and a borrower
    // node moved on its own.
    EXPECT_FALSE(tree.MoveForm(plat, root));
    EXPECT_FALSE(tree.MoveForm(root->children[0]->children[1].get(), group)); // a page
    EXPECT_FALSE(tree.MoveForm(plat, attachment));                            // a form onto an attachment
    EXPECT_FALSE(tree.MoveForm(group->children[0].get(), plat));              // a borrower
    QSignalSpy moved(&tree, &QAbstractItemModel::rowsMoved);
    // Dropping a form onto another puts it just before the target: Survey Plat now precedes the
    // group in both the tree and the set, with one rowsMoved.
    ASSERT_TRUE(tree.MoveForm(plat, group));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(Texts(root),
              QStringList({"Uniform Residential Loan Application", "Survey Plat", "Notice Of Right To Cancel",
                           "Deed Of Trust", "Loan Estimate", "Privacy Notice"}));
    const int platIndex = set->fForms.IndexOfObject(plat->info.fForm);
    EXPECT_EQ(set->Form(platIndex + 1), group->children[0]->info.fForm);
    EXPECT_EQ(set->Form(platIndex + 2), group->children[1]->info.fForm);
    // A group moves whole, its borrowers staying together and in order.
    ASSERT_TRUE(tree.MoveForm(group, root->children[0].get()));
    EXPECT_EQ(root->children[0].get(), group);
    const int first = set->fForms.IndexOfObject(group->children[0]->info.fForm);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(set->Form(1), group->children[1]->info.fForm);
    // Onto the next form: already in place, accepted, nothing moves.
    moved.clear();
    // The target is the node right after the first, so the first is already before it. The move is
    // accepted, nothing changes and no signal is sent.
    EXPECT_TRUE(tree.MoveForm(root->children[0].get(), root->children[1].get()));
    EXPECT_EQ(moved.count(), 0);
}

TEST(DocTreeModel, AttachRenameAndViewedTellTheViews) {
    auto set = LoadSample("demo.qrb");
    ASSERT_TRUE(set);
    TDocTreeModel tree;
    tree.Build(set.get());
    QSignalSpy renamed(&tree, &TDocTreeModel::attachmentRenamed);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    TTreeNode* attachment = tree.TopLevel(1);
    // An edit in a view only asks: the window decides (it must authenticate first).
    EXPECT_TRUE(tree.setData(tree.IndexOf(attachment), "new name.txt"));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_NE(attachment->info.fForm->fDescription, "new name.txt");
    // RenameAttachment updates the form's description, marks the set dirty and emits exactly one
    // dataChanged.
    tree.RenameAttachment(attachment, "new name.txt");
    EXPECT_EQ(attachment->info.fForm->fDescription, "new name.txt");
    EXPECT_EQ(tree.data(tree.IndexOf(attachment)).toString(), "new name.txt");
    EXPECT_TRUE(set->fIsDirty);
    EXPECT_EQ(changed.count(), 1);

    auto form = MakeForm("memo.txt.zip", "", 1, fmtAttachment);
    TDocSetForm* added = form.get();
    set->fForms.Add(added->fName, std::move(form));
    // A new attachment is appended after the existing top-level nodes.
    TTreeNode* node = tree.AddAttachment(added);
    EXPECT_EQ(tree.TopLevelCount(), 3);
    EXPECT_EQ(tree.TopLevel(2), node);

    TTreeNode* page = tree.Root()->children[0]->children[0].get();
    tree.SetViewed(page);
    EXPECT_TRUE(page->viewed);
}

TEST(DocTreeModel, FormsAndAttachmentsCanBeDraggedPagesNot) {
    TDocSet set;
    set.fForms.Add("A", MakeForm("A", "x", 2));
    set.fForms.Add("B", MakeForm("B", "x", 1));
    set.fForms.Add("S", MakeForm("S", "x", 1, fmtAttachment));
    TDocTreeModel tree;
    tree.Build(&set);
    const TTreeNode* a = tree.Root()->children.at(0).get();
    const TTreeNode* b = tree.Root()->children.at(1).get();
    const TTreeNode* s = tree.TopLevel(1);
    struct Case {
        const TTreeNode* node;
        bool draggable;
    } cases[] = {{tree.Root(), false}, {a, true}, {a->children.front().get(), false}, {b, true}, {s, true}};
    for (const Case& c : cases) {
        const Qt::ItemFlags flags = tree.flags(tree.IndexOf(c.node));
        EXPECT_EQ(flags.testFlag(Qt::ItemIsDragEnabled), c.draggable) << c.node->text.toStdString();
        EXPECT_EQ(flags.testFlag(Qt::ItemIsDropEnabled), c.draggable) << c.node->text.toStdString();
    }
    EXPECT_EQ(tree.supportedDragActions(), Qt::MoveAction);
    // A drag carries the model's first MIME type with empty data, and that is enough for a move
    // onto a form to be accepted.
    QMimeData dragged; // what a view's drag of a node carries
    dragged.setData(tree.mimeTypes().value(0), QByteArray());
    EXPECT_TRUE(tree.canDropMimeData(&dragged, Qt::MoveAction, -1, -1, tree.IndexOf(b)));
}

// Each case stores the order of plan P after an unrelated entry for plan Q, which is ignored.
TEST(DocTreeModel, ReorderedOnlyWhenThePlanCodesOrderDiffersFromThePackages) {
    struct Case {
        const char* what;
        QStringList order; // the stored order of plan P
        QStringList forms; // the set's forms afterwards
        bool reordered;
    } cases[] = {
        {"the package's own order", {"A", "B", "C"}, {"A", "B", "C"}, false},
        {"another order", {"C", "A", "B"}, {"C", "A", "B"}, true},
        {"names in another case, same order", {"a", "b", "c"}, {"A", "B", "C"}, false},
        {"unknown names last, in place", {"B", "X"}, {"B", "A", "C"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDocSet set;
        set.fPlanCode = "P";
        for (const char* name : {"A", "B", "C"})
            set.fForms.Add(name, MakeForm(name, "x", 1));
        set.fPlanCodeOrder = {"Q" + QString(kFieldSeparator) + "C",
                              "P" + QString(kFieldSeparator) + c.order.join(kFieldSeparator)};
        set.ReorderForms();
        QStringList forms;
        for (int i = 0; i < set.fForms.Count(); ++i)
            forms << set.Form(i)->fName;
        EXPECT_EQ(forms, c.forms);
        EXPECT_EQ(set.fReordered, c.reordered);
        // The root text gains " (reordered)" only when the forms' order actually changed. A
        // matching order in another letter case does not count.
        EXPECT_EQ(RootText(set), c.reordered ? "WS #    Plan: P (reordered)" : "WS #    Plan: P");
    }
}
