#include "docset/DocSet.h"
#include "docset/DocSetTrack.h"
#include "docset/FormCrc.h"
#include "docset/History.h"
#include "platform/Prompt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TDocSetPage> Page(const QByteArray& pcl, const QByteArray& templ = QByteArray()) {
    auto page = std::make_unique<TDocSetPage>(1, "T", false, "", QDateTime(), pcl);
    page->fpclTemplate->SetBytes(templ);
    return page;
}

TDocSetForm* AddForm(TDocSet& set, const QString& name, int borrower, std::initializer_list<QByteArray> pages) {
    auto form = std::make_unique<TDocSetForm>(name, name + " title", borrower, "B", "LTR", false, false, false, "");
    for (const QByteArray& pcl : pages)
        form->addPage(Page(pcl, "tpl-" + pcl));
    TDocSetForm* raw = form.get();
    set.fForms.Add(name, std::move(form));
    return raw;
}

// A package of four forms, the same name used by two borrowers.
std::unique_ptr<TDocSet> Package() {
    auto set = std::make_unique<TDocSet>();
    set->fworksheetNumber = "12345";
    AddForm(*set, "NOTE", 1, {"note p1", "note p2"});
    AddForm(*set, "DEED", 1, {"deed"});
    AddForm(*set, "W9", 1, {"w9 first"});
    AddForm(*set, "W9", 2, {"w9 second"});
    return set;
}

std::vector<bool> Changed(const TDocSet& set) {
    std::vector<bool> flags;
    for (int i = 0; i < set.fForms.Count(); ++i)
        flags.push_back(set.Form(i)->fChanged);
    return flags;
}

class DocSetHistory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + "/";
        auto first = Package();
        first->CheckFormsThatHaveChanged(path);
        EXPECT_EQ(Changed(*first), (std::vector<bool>{false, false, false, false}));
    }
    std::vector<bool> Reopen(const std::function<void(TDocSet&)>& change) {
        auto set = Package();
        change(*set);
        set->CheckFormsThatHaveChanged(path);
        return Changed(*set);
    }
    QTemporaryDir dir;
    QString path;
    TScriptedPrompt prompt;
};

} // namespace

TEST(FormCrcOfForm, CoversPagesSeparatorsAnnotationsAndTemplates) {
    TDocSet set;
    TDocSetForm* form = AddForm(set, "F", 1, {"AAA", "BBB"});
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("Hi", 300, 600, "u", "d", "t");
    const QByteArray notePcl = note->GetAsPCL();
    form->Page(0)->AddDocSetAnnotation(std::move(note));

    TQXRMemoryStream scratch;
    BuildFormCrcStream(*form, scratch);
    EXPECT_EQ(scratch.Bytes(), "AAA" + QByteArray("\xFE.P", 3) + notePcl + "BBB" + "tpl-AAA" + "tpl-BBB");
    EXPECT_EQ(FormCrc(*form), FormCrcOfBytes(scratch.Bytes()));
}

TEST_F(DocSetHistory, UnchangedPackageMarksNothing) {
    EXPECT_EQ(Reopen([](TDocSet&) {}), (std::vector<bool>{false, false, false, false}));
}

TEST_F(DocSetHistory, ChangedPclMarksOnlyThatForm) {
    EXPECT_EQ(Reopen([](TDocSet& s) { s.Form(1)->Page(0)->fpclData->SetBytes("deed v2"); }),
              (std::vector<bool>{false, true, false, false}));
    TDocSetTrack track;
    track.LoadHistory("12345", HistoryFileName(path, "12345"));
    auto set = Package();
    EXPECT_EQ(track.GetCRC("Previous", "DEED", "1"), FormCrc(*set->Form(1)));
    EXPECT_NE(track.GetCRC("Current", "DEED", "1"), FormCrc(*set->Form(1)));
}

TEST_F(DocSetHistory, AnnotationChangesTheForm) {
    EXPECT_EQ(Reopen([](TDocSet& s) {
                  auto note = std::make_unique<TDocSetAnnotation>();
                  note->DocSetAnnotation("Initials", 100, 200, "u", "d", "t");
                  s.Form(0)->Page(1)->AddDocSetAnnotation(std::move(note));
              }),
              (std::vector<bool>{true, false, false, false}));
}

TEST_F(DocSetHistory, TemplateChangesTheForm) {
    EXPECT_EQ(Reopen([](TDocSet& s) { s.Form(0)->Page(1)->fpclTemplate->SetBytes("new tpl"); }),
              (std::vector<bool>{true, false, false, false}));
}

TEST_F(DocSetHistory, BorrowersAreTrackedSeparately) {
    EXPECT_EQ(Reopen([](TDocSet& s) { s.Form(3)->Page(0)->fpclData->SetBytes("w9 second v2"); }),
              (std::vector<bool>{false, false, false, true}));
}

TEST_F(DocSetHistory, NewFormIsMarked) {
    EXPECT_EQ(Reopen([](TDocSet& s) { AddForm(s, "ADDENDUM", 1, {"new"}); }),
              (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(DocSetHistory, CurrentCrcIsStored) {
    auto set = Package();
    set->CheckFormsThatHaveChanged(path);
    for (int i = 0; i < set->fForms.Count(); ++i)
        EXPECT_EQ(set->Form(i)->fCurrentCRC, FormCrc(*set->Form(i)));
}
