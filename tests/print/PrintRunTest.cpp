/*
 * Tests how RunPrint and GetPCLToCreatePDF choose and order the pages of a print run. The fixture
 * builds six test forms, two of them a borrower group under one tree node, and builds the tree
 * from them. Run reduces each job to its page marks of the form "name:page" in print order. The
 * tests cover tree order, Legal- or Letter-first order with copies, deleted, changed, selected and
 * remaining forms, and the PDF run, which takes each page once. A last test runs the command-line
 * tool twice with a history folder and checks that only the changed form is printed the second
 * time.
 */
#include "print/PrintRun.h"
#include "print/PrintTestSets.h"
#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

namespace {

class PrintRunTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        AddTestForm(set, "A", "LTR", 2);
        AddTestForm(set, "B", "LGL", 1);
        // The two forms named C, with borrower numbers 1 and 2, are grouped by the tree under one
        // multiple-borrower node.
        AddTestForm(set, "C", "LTR", 1, true, 1);
        AddTestForm(set, "C", "LTR", 1, true, 2); // a borrower group
        AddTestForm(set, "D", "LGL", 1);
        AddTestForm(set, "E", "LTR", 1);
        tree.Build(&set);
    }
    QStringList Run(const TPrintRunOptions& o) { return PageMarks(RunPrint(tree, o, selected).job); }
    // Selects the topmost node of each named form.
    void Select(const QStringList& names) {
        selected.clear();
        for (const QString& name : names) {
            const TTreeNode* node = tree.FindForm(name);
            ASSERT_TRUE(node) << name.toStdString();
            selected << node;
        }
    }
    TDocSet set;
    TDocTreeModel tree;
    TTreeSelection selected;
};

TEST_F(PrintRunTest, TreeOrderWithBorrowerGroups) {
    // root, A (+2 pages), B, group C (+2 borrowers), D, E
    QList<TNodeType> types;
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
        types << n->info.fNodeType;
    EXPECT_EQ(types, QList<TNodeType>({ntRoot, ntMultiPageForm, ntPage, ntPage, ntSinglePageForm, ntMultipleBorrower,
                                       ntSingleBorrower, ntSingleBorrower, ntSinglePageForm, ntSinglePageForm}));
    EXPECT_EQ(tree.FindForm("C")->children.at(1)->info.fForm->fBorrowerNumber, 2);
    TPrintRunOptions o;
    EXPECT_EQ(Run(o), QStringList({"A:1", "A:2", "B:1", "C:1", "C:1", "D:1", "E:1"}));
}

TEST_F(PrintRunTest, LegalFirstWithCopiesAndDeletedForms) {
    // Form index 5 is E, the sixth form added.
    set.Form(5)->fDeleted = true; // E
    TPrintRunOptions o;
    o.order = TPrintOrder::LegalFirst;
    o.additionalCopies = 2;
    const QStringList legal = {"B:1", "D:1"};
    const QStringList letter = {"A:1", "A:2", "C:1", "C:1"};
    // Two additional copies print each paper group three times, with every Legal copy before any
    // Letter page.
    EXPECT_EQ(Run(o), legal + legal + legal + letter + letter + letter);
    o.order = TPrintOrder::LetterFirst;
    o.additionalCopies = 0;
    EXPECT_EQ(Run(o), letter + legal);
}

TEST_F(PrintRunTest, SelectedChangedAndRemaining) {
    TPrintRunOptions o;
    o.whatToPrint = TWhatToPrint::Changed;
    // With nothing changed the job is empty, so nothing would be sent.
    EXPECT_TRUE(RunPrint(tree, o).job.isEmpty()); // nothing changed: nothing sent
    set.Form(4)->fChanged = true;
    EXPECT_EQ(Run(o), QStringList({"D:1"}));

    // The lowercase "a" still selects form A.
    Select({"a", "C"});
    o.whatToPrint = TWhatToPrint::Selected;
    EXPECT_EQ(Run(o), QStringList({"A:1", "A:2", "C:1", "C:1"}));

    // Remaining prints from the selected node to the end, in tree order.
    Select({"C"}); // the fourth form on: group and after
    o.whatToPrint = TWhatToPrint::Remaining;
    EXPECT_EQ(Run(o), QStringList({"C:1", "C:1", "D:1", "E:1"}));
}

TEST_F(PrintRunTest, PdfRunTakesEachPageOnceInTreeOrder) {
    TPrintRunOptions o;
    o.order = TPrintOrder::LegalFirst;
    o.additionalCopies = 3;
    // For a PDF, Legal-first order and extra copies are ignored: each page comes once, in tree
    // order.
    EXPECT_EQ(PageMarks(GetPCLToCreatePDF(tree, o, selected, false, false)),
              QStringList({"A:1", "A:2", "B:1", "C:1", "C:1", "D:1", "E:1"}));
    Select({"D", "A"});
    // With the selection in use, pages still come in tree order, A before D, whatever order the
    // names were selected in.
    EXPECT_EQ(PageMarks(GetPCLToCreatePDF(tree, o, selected, true, false)), QStringList({"A:1", "A:2", "D:1"}));
}

} // namespace

#include "docset/PackageFile.h"
#include "print/PrintCheckers.h"

#include <QDir>
#include <QFile>

namespace {

// Only the form that changed since the package's previous version is printed, on both formats.
TEST_F(PrintRunTest, FoliotoolChangedFormsFromHistory) {
    const QString tool = QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool");
    if (!QFile::exists(tool))
        GTEST_SKIP() << "foliotool is not built";
    const QString samples = QStringLiteral(FOLIO_SAMPLES_DIR);
    for (const char* name : {"demo.qrb", "demo.shf"}) {
        SCOPED_TRACE(name);
        QTemporaryDir work;
        TQXRMemoryStream bytes;
        bytes.LoadFromFile(samples + "/" + name);
        std::unique_ptr<TDocSet> changed = ReadPackage(bytes).set;
        ASSERT_TRUE(changed);
        const int deed = changed->fForms.IndexOf("DEED.300");
        ASSERT_GE(deed, 0);
        // Appending text to the deed's first page makes the package differ from the sample in that
        // form alone.
        changed->Form(deed)->Page(0)->fpclData->AppendStr("AMENDED");
        // The copy keeps the sample's extension, so PackageKindFor saves it in the same format.
        const QString changedFile = work.filePath(QString("changed.") + QString(name).section('.', -1));
        ASSERT_TRUE(SavePackage(*changed, changedFile, *PackageKindFor(changedFile)).Saved());

        const QString history = work.filePath("history");
        const QString pcl = work.filePath("out.pcl");
        // The first run records the original package in the history folder. Its output is
        // overwritten by the second run.
        ASSERT_EQ(RunTool(tool, {"pcl", samples + "/" + name, pcl, "--changed", "--history", history}).exitCode, 0);
        ASSERT_EQ(RunTool(tool, {"pcl", changedFile, pcl, "--changed", "--history", history}).exitCode, 0);
        QFile out(pcl);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray job = out.readAll();
        EXPECT_EQ(job.count("AMENDED"), 1);
        // Only the deed's two pages were written, each ending with one form feed.
        EXPECT_EQ(job.count('\x0c'), 2); // the deed's two pages and nothing else
    }
}

} // namespace
