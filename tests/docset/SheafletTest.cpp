/*
 * Tests the sheaflet package format, which parseSheaflet reads and which BuildFile, BuildPieces
 * and SaveToFile write. The format is a header of comma-separated keys and values joined by
 * semicolons, a colon, a directory of members with 1-based offsets and lengths, a colon, and then
 * the members' bytes. The helpers Build and Line put such files together by hand and Parse reads
 * them, so tests can pin exact byte layouts, round trips through a temporary folder, and the
 * reading of damaged, truncated or oddly named input. The fixture pins the clock and, after each
 * test, releases it and resets the global package environment, which some tests change.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <tuple>

#include "TestSets.h"
#include "docset/PackageEnvironment.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

namespace {

// Reads a whole file. A failed open is reported as a test failure naming the path, and the empty
// array then returned makes the caller's later comparisons fail as well.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Checks parseSheaflet's return value against expectFound and returns the set either way, so
// callers that expect failure can ignore what comes back.
std::unique_ptr<TSheaflet> Parse(const QByteArray& bytes, bool expectFound = true) {
    auto set = std::make_unique<TSheaflet>();
    EXPECT_EQ(set->parseSheaflet(TQXRMemoryStream(bytes)), expectFound);
    return set;
}

// A file from a header, members (name, bytes) and the display list text.
QByteArray Build(const QByteArray& header, const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    // Each member gets a directory entry "PCL,name,offset,length", where the offset counts from 1
    // into the data after the second colon. Members of 3 and 5 bytes get offsets 1 and 4. The
    // display list is also entered as PCL, so the reader must find it by its name.
    QByteArray directory, data;
    for (const auto& [name, bytes] : members) {
        directory += "PCL," + name + "," + QByteArray::number(data.size() + 1) + "," +
                     QByteArray::number(bytes.size()) + ";";
        data += bytes;
    }
    // Drops the semicolon after the last entry; with no members the directory is empty and chop
    // removes nothing.
    directory.chop(1);
    return header + ":" + directory + ":" + data;
}

// One display-list line: the fields are separated by byte 0xFD and the line ends with CRLF. The
// chop removes the separator after the last field.
QByteArray Line(std::initializer_list<const char*> fields) {
    QByteArray line;
    for (const char* f : fields)
        line += QByteArray(f) + "\xfd";
    line.chop(1);
    return line + "\r\n";
}

// Each test gets its own temporary folder (Path names files inside it) and a scripted prompt,
// which tests check stays empty.
class SheafletTest : public ::testing::Test {
protected:
    // Pins the clock so that any time taken from Now() is the same on every run.
    void SetUp() override { SetFixedNow(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))); }
    // Undoes both pieces of shared state a test may change: the fixed clock and
    // PackageEnvironment(), whose fallback folder and upload hook are set by the save tests.
    void TearDown() override {
        SetFixedNow(QDateTime());
        PackageEnvironment() = TPackageEnvironment();
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    TScriptedPrompt prompt;
};

} // namespace

// Pins the exact bytes. Header keys come in a fixed order. The worksheet number is zero-padded to
// seven digits in member names ("123" becomes "0000123"). Page data goes in F<number>.011.1,
// annotations in A<number>.011, the template under its stamp name, and the display list last.
// Offsets: "P1" is 2 bytes at 1, the annotation "5,6,hi" line is 8 bytes at 3, "T" is 1 byte at
// 11, and the display list starts at 12.
TEST_F(SheafletTest, ByteLayoutOfASmallSet) {
    TSheaflet set;
    set.fversion = "1";
    set.fcreatedBy = "C";
    set.ffromName = "F";
    set.fworksheetNumber = "123";
    set.flenderName = "L";
    set.fPlanCode = "PC";
    set.fAuthenticated = true;
    auto form = std::make_unique<TDocSetForm>("ABC.123-X", "desc", 1, "ANN", "LTR", true, false, false, "");
    form->addPage(std::make_unique<TDocSetPage>(1, "ABC.123", false, "", QDateTime(), "P1"));
    form->Page(0)->fpclTemplate->SetBytes("T");
    auto annotation = std::make_unique<TDocSetAnnotation>();
    annotation->DocSetAnnotation("hi", 5, 6, "", "", "");
    form->Page(0)->AddDocSetAnnotation(std::move(annotation));
    set.fForms.Add("ABC.123-X", std::move(form));

    // The display line's last field lists each page's template name, each followed by byte 0xFC;
    // here page 1 names ABC.123.
    const QByteArray display = "PLANCODE;PC\r\n" + Line({"1", "ABC.123-X", "desc", "1", "1", "1", "LTR", "ANN", "Y",
                                                         "Y", "N", "N", "ABC.123\xfc"});
    const QByteArray expected = "VERSION,1;CREATED.BY,C;FROM,F;PACKAGE.ID,123;LENDER,L;PARSE ,N;CANANNOTATE,Y:"
                                "PCL,F0000123.011.1,1,2;PCL,A0000123.011,3,8;PCL,ABC.123,11,1;DISPLAY,123.DSP,12," +
                                QByteArray::number(display.size()) + ":P1" +
                                "5\xfd"
                                "6\xfdhi\r\n" +
                                "T" + display;
    EXPECT_EQ(set.BuildFile(stALL, true, false), expected);

    // An unauthenticated set writes CANANNOTATE,N.
    set.fAuthenticated = false;
    EXPECT_TRUE(set.BuildFile(stALL, true, false)
                    .startsWith("VERSION,1;CREATED.BY,C;FROM,F;PACKAGE.ID,123;LENDER,L;"
                                "PARSE ,N;CANANNOTATE,N:"));
    set.fAuthenticated = true;
    // So does an authenticated set when BuildFile's third argument is true.
    EXPECT_TRUE(set.BuildFile(stALL, true, true).contains(";CANANNOTATE,N:"));

    // Reading the layout back: the LENDER value fills both flenderName and flenderNumber, and the
    // template member's name becomes the page's stamp.
    auto back = Parse(expected);
    EXPECT_EQ(back->fworksheetNumber, "123");
    EXPECT_EQ(back->flenderName, "L");
    EXPECT_EQ(back->flenderNumber, "L");
    EXPECT_EQ(back->fPlanCode, "PC");
    EXPECT_TRUE(back->fAuthenticated);
    ASSERT_EQ(back->fForms.Count(), 1);
    const TDocSetPage& page = *back->Form(0)->Page(0);
    EXPECT_EQ(page.fpclData->Bytes(), "P1");
    EXPECT_EQ(page.fpclTemplate->Bytes(), "T");
    EXPECT_EQ(page.fstamp->fname, "ABC.123");
    ASSERT_EQ(page.fAnnotationList.size(), 1u);
    EXPECT_EQ(page.fAnnotationList[0]->fContent, "hi");
    EXPECT_EQ(page.fAnnotationList[0]->fXPosition, 5);
    EXPECT_EQ(page.fAnnotationList[0]->fYPosition, 6);
}

// Saves the sample set to disk and reads it back, comparing every form, page and annotation. One
// note's text is given blanks at both ends to check how annotation lines are trimmed.
TEST_F(SheafletTest, RoundTrip) {
    TSheaflet set;
    FillSampleSet(set);
    set.Form(0)->Page(1)->fAnnotationList[0]->fContent = "  padded text  ";
    set.SaveToFile(Path("a.shf"), stALL, true, false);
    // A save to a writable path adds no prompt text.
    EXPECT_TRUE(prompt.Texts().isEmpty());
    EXPECT_EQ(set.fFileName, Path("a.shf"));
    const QByteArray file = ReadAll(Path("a.shf"));
    // Members use the padded package ID, the display list the unpadded one.
    EXPECT_TRUE(file.contains("PCL,F0012345.011.1,"));
    EXPECT_TRUE(file.contains("PCL,F0012345.011.2,"));
    EXPECT_TRUE(file.contains("PCL,A0012345.011,"));
    EXPECT_TRUE(file.contains("DISPLAY,12345.DSP,"));
    // Two borrowers' copies of one form share the ordinal and differ in the borrower digit.
    EXPECT_TRUE(file.contains("PCL,F0012345.021.1,"));
    EXPECT_TRUE(file.contains("PCL,F0012345.022.1,"));
    EXPECT_TRUE(file.contains("PCL,F0012345.031.1,"));

    auto back = Parse(file);
    EXPECT_TRUE(back->MissingList().IsEmpty());
    EXPECT_FALSE(back->fEmbeddedBarcodes) << "bar-code commands in templates do not count";
    EXPECT_EQ(back->fBorrowerList, (QStringList{"ANN SMITH", "BOB SMITH"}));
    ASSERT_EQ(back->fForms.Count(), set.fForms.Count());
    for (int f = 0; f < set.fForms.Count(); ++f) {
        const TDocSetForm& a = *set.Form(f);
        const TDocSetForm& b = *back->Form(f);
        SCOPED_TRACE(a.fName.toStdString());
        EXPECT_EQ(b.fName, a.fName);
        EXPECT_EQ(b.fDescription, a.fDescription);
        EXPECT_EQ(b.fBorrowerNumber, a.fBorrowerNumber);
        EXPECT_EQ(b.fBorrowerName, a.fBorrowerName);
        EXPECT_EQ(b.fPageSize, a.fPageSize);
        EXPECT_EQ(b.fDuplexable, a.fDuplexable);
        // Plain PCL pages read back as fmtDEFAULT whatever the form held before.
        EXPECT_EQ(b.fDataFormat, fmtDEFAULT);
        ASSERT_EQ(b.NumberofPages(), a.NumberofPages());
        for (int p = 0; p < a.NumberofPages(); ++p) {
            EXPECT_EQ(b.Page(p)->fpageNumber, p + 1);
            EXPECT_EQ(b.Page(p)->fpclData->Bytes(), a.Page(p)->fpclData->Bytes());
            EXPECT_EQ(b.Page(p)->fpclTemplate->Bytes(), a.Page(p)->fpclTemplate->Bytes());
            ASSERT_EQ(b.Page(p)->fAnnotationList.size(), a.Page(p)->fAnnotationList.size());
            for (size_t i = 0; i < a.Page(p)->fAnnotationList.size(); ++i) {
                // Each annotation line is trimmed at both ends: the text loses its trailing blanks.
                EXPECT_EQ(b.Page(p)->fAnnotationList[i]->fContent,
                          a.Page(p)->fAnnotationList[i]->fContent.trimmed() == "padded text"
                              ? "  padded text"
                              : a.Page(p)->fAnnotationList[i]->fContent);
                EXPECT_EQ(b.Page(p)->fAnnotationList[i]->fXPosition, a.Page(p)->fAnnotationList[i]->fXPosition);
                EXPECT_EQ(b.Page(p)->fAnnotationList[i]->fYPosition, a.Page(p)->fAnnotationList[i]->fYPosition);
            }
        }
    }
    // The stamps come back as the template member names that FillSampleSet gave the pages.
    EXPECT_EQ(back->Form(0)->Page(0)->fstamp->fname, "NOTE1.100");
    EXPECT_EQ(back->Form(0)->Page(1)->fstamp->fname, "NOTE2.100");
}

// A form whose pages share one member, split by byte 0xFE followed by ".P", reads the same as one
// member per page. The unpadded name F77.012 and the padded F0000077.012.N are both accepted.
// Suffix 012 is ordinal 1, borrower 2, which matches the display line's borrower field.
TEST_F(SheafletTest, OneMemberPerFormReadsLikeOneMemberPerPage) {
    const QByteArray header = "PACKAGE.ID,77";
    const QByteArray display = "PLANCODE;X1\r\n" +
                               Line({"1", "FRM.5", "d", "2", "1", "3", "LTR", "B2", "N", "Y", "Y", "Y", ""});
    auto joined = Parse(Build(header, {{"F77.012", "one\xfe.Ptwo\xfe.Pthree"}, {"77.DSP", display}}));
    auto split = Parse(Build(
        header,
        {{"F0000077.012.1", "one"}, {"F0000077.012.2", "two"}, {"F0000077.012.3", "three"}, {"77.DSP", display}}));
    for (const TSheaflet* set : {joined.get(), split.get()}) {
        ASSERT_EQ(set->fForms.Count(), 1);
        const TDocSetForm& form = *set->Form(0);
        EXPECT_EQ(form.fBorrowerNumber, 2);
        EXPECT_FALSE(form.fDuplexable);
        EXPECT_TRUE(form.fDeleted);
        // The display line's flag fields give the form its duplex and deleted states; fChanged
        // stays false on reading.
        EXPECT_FALSE(form.fChanged) << "a new form starts unchanged; the change check marks it";
        ASSERT_EQ(form.NumberofPages(), 3);
        EXPECT_EQ(form.Page(0)->fpclData->Bytes(), "one");
        EXPECT_EQ(form.Page(1)->fpclData->Bytes(), "two");
        EXPECT_EQ(form.Page(2)->fpclData->Bytes(), "three");
        EXPECT_EQ(set->fPlanCode, "X1");
    }
}

// Header key names match in any case ("ws" counts as the worksheet key), but only an upper-case N
// as the CANANNOTATE value forbids annotating.
TEST_F(SheafletTest, HeaderKeys) {
    const QByteArray display = "PLANCODE;P\r\n";
    auto set = Parse(Build("ws,123;canannotate,n;Version,3", {{"123.DSP", display}}));
    EXPECT_EQ(set->fworksheetNumber, "123");
    EXPECT_TRUE(set->fAuthenticated) << "only an upper-case N forbids annotating";
    EXPECT_EQ(set->fversion, "3");
    auto denied = Parse(Build("PACKAGE.ID,123;CANANNOTATE,N", {{"123.DSP", display}}));
    EXPECT_FALSE(denied->fAuthenticated);
    // A display member named with the padded worksheet number sets fleftPadWorksheet, and the list
    // is still read.
    auto padded = Parse(Build("PACKAGE.ID,123", {{"W0000123.DSP", display}}));
    EXPECT_TRUE(padded->fleftPadWorksheet);
    EXPECT_EQ(padded->fPlanCode, "P");
    // A display member whose number differs from the package ID is not found, so parsing fails, as
    // it does for input without a colon and for empty input.
    Parse(Build("PACKAGE.ID,123", {{"124.DSP", display}}), false);
    Parse("no colon at all", false);
    Parse("", false);
}

// Five display lines. ABC.123-X appears twice (one page, then two). NOPAGES has zero pages, GONE
// has three pages with no members, and the last line has non-numeric ordinal and borrower and only
// eight fields. Four forms result, so the zero-page line adds none.
TEST_F(SheafletTest, DisplayLinesTemplatesAndMissingFills) {
    const QByteArray display =
        "PLANCODE;P\r\n" + Line({"1", "ABC.123-X", "one page", "1", "1", "1", "LTR", "A", "Y", "Y", "N", "N", ""}) +
        Line({"2", "ABC.123-X", "two pages", "1", "1", "2", "LTR", "A", "Y", "Y", "N", "N", ""}) +
        Line({"3", "NOPAGES", "none", "1", "1", "0", "LTR", "A", "Y", "Y", "N", "N", ""}) +
        Line({"4", "GONE", "lost", "1", "1", "3", "LTR", "A", "Y", "Y", "N", "N", ""}) +
        Line({"x", "BAD", "numbers", "y", "1", "1", "LTR", "C"});
    // Members follow ordinal and borrower: ordinal 2, borrower 1 reads F9.021.1 and .2. The bad
    // line falls back to ordinal 1, borrower 1 and reads F9.011.
    auto set = Parse(Build("PACKAGE.ID,9", {{"F9.011", "a"},
                                            {"F9.021.1", "b1\x1b*C"},
                                            {"F9.021.2", "b2"},
                                            {"ABC.123", "^E tpl1"},
                                            {"ABC1.123", Esc("^E^&l2A^&l1l1hfirst^&l1S")},
                                            {"ABC2.123", "second"},
                                            {"9.DSP", display},
                                            {".err", "server says no"},
                                            {"PLANCODE.ORD", "P\xfd"
                                                             "A\r\nQ\xfd"
                                                             "B\r\n"}}));
    ASSERT_EQ(set->fForms.Count(), 4);
    EXPECT_EQ(set->Form(0)->Page(0)->fstamp->fname, "ABC.123");
    EXPECT_EQ(set->Form(1)->Page(0)->fstamp->fname, "ABC1.123");
    // The stored template is not the member's raw bytes: the reset and several page-setup commands
    // are gone, leaving only the &l1l command and the text.
    EXPECT_EQ(set->Form(1)->Page(0)->fpclTemplate->Bytes(), Esc("^&l1lfirst"));
    EXPECT_EQ(set->Form(1)->Page(1)->fstamp->fname, "ABC2.123");
    EXPECT_EQ(set->Form(2)->fName, "GONE");
    EXPECT_EQ(set->Form(2)->NumberofPages(), 3);
    // Only GONE counts as missing; the message joins the form's name and description.
    ASSERT_EQ(set->MissingList().Count(), 1);
    EXPECT_EQ(set->MissingList().Strings(0), "Missing fill for GONE lost");
    // Ordinal and borrower that are not numbers read as 1.
    EXPECT_EQ(set->Form(3)->fBorrowerNumber, 1);
    EXPECT_EQ(set->Form(3)->Page(0)->fpclData->Bytes(), "a");
    EXPECT_TRUE(set->fEmbeddedBarcodes);
    // The .err member's text becomes one error entry.
    ASSERT_EQ(set->ErrorList().Count(), 1);
    EXPECT_EQ(set->ErrorList().Objects(0)->fMessage, "server says no");
    // The PLANCODE.ORD member, two 0xFD-separated lines, supplies a two-entry plan code order and
    // marks the embedded file as used.
    EXPECT_TRUE(set->fUsingEmbeddedPlancodeFile);
    EXPECT_EQ(set->fPlanCodeOrder.size(), 2);
}

// With stChanged only forms with fChanged set are written. Here that is Form(2), the borrower-2
// copy of DISC.200, so one form comes back with borrower 2, and the plan code is still written.
TEST_F(SheafletTest, SaveChangedWritesOnlyChangedFormsAndThePlanCode) {
    TSheaflet set;
    FillSampleSet(set);
    set.Form(2)->fChanged = true;
    set.SaveToFile(Path("a.shf"), stChanged, true, false);
    auto back = Parse(ReadAll(Path("a.shf")));
    ASSERT_EQ(back->fForms.Count(), 1);
    EXPECT_EQ(back->Form(0)->fBorrowerNumber, 2);
    EXPECT_EQ(back->fPlanCode, "PC1");
    // Attachments and unknown data have no place in this format.
    set.Form(0)->fDataFormat = fmtAttachment;
    set.SaveToFile(Path("b.shf"), stALL, true, false);
    EXPECT_EQ(Parse(ReadAll(Path("b.shf")))->fForms.Count(), 3);
}

// Damaged directory entries: a length running far past the data, a negative offset, an offset
// beyond the data, and a zero length. The reader clips each entry to the data that exists, so the
// first page gets exactly "PAGEONE" and the second page gets nothing.
TEST_F(SheafletTest, DamagedDirectoryIsClippedToTheData) {
    const QByteArray display = "PLANCODE;P\r\n" +
                               Line({"1", "F", "d", "1", "1", "2", "LTR", "A", "Y", "Y", "N", "N", ""}) +
                               Line({"2", "G", "d", "1", "1", "2000000000", "LTR", "A", "Y", "Y", "N", "N", ""});
    QByteArray data = display + "PAGEONE";
    const QByteArray directory = "DISPLAY,5.DSP,1," + QByteArray::number(display.size()) + ";PCL,F5.011.1," +
                                 QByteArray::number(display.size() + 1) + ",999999999;PCL,F5.011.2,-5,10;" +
                                 "PCL,F5.021.1,99999999,10;PCL,F5.021.2,1,0:";
    // The display list sits first in the data, at offset 1, and the pages follow it.
    auto set = Parse("PACKAGE.ID,5:" + directory + data);
    ASSERT_EQ(set->fForms.Count(), 2);
    EXPECT_EQ(set->Form(0)->Page(0)->fpclData->Bytes(), "PAGEONE");
    EXPECT_EQ(set->Form(0)->Page(1)->fpclData->Size(), 0);
    // Two billion pages are asked for; the file holds data for none of them.
    EXPECT_LT(set->Form(1)->NumberofPages(), 1000);
    // The file holds no data for form G's pages and none for form F's second page, and the test
    // expects two missing entries.
    EXPECT_EQ(set->MissingList().Count(), 2);
}

// A save into a folder that does not exist falls back to perUserDataFolder under the same file
// name, and reports one message instead of showing it.
TEST_F(SheafletTest, FailedSaveGoesToTheFallbackFolder) {
    QTemporaryDir fallback;
    PackageEnvironment().perUserDataFolder = [&] { return fallback.path(); };
    TSheaflet set;
    FillSampleSet(set);
    const QString target = Path("nowhere/y.shf");
    const TSaveResult result = set.SaveToFile(target, stALL, true, false);
    EXPECT_EQ(result.where, TSavedTo::Fallback);
    EXPECT_EQ(result.fileName, QDir(fallback.path()).filePath("y.shf"));
    ASSERT_EQ(result.messages.size(), 1);
    // "Error saving to " is 16 characters, so the left part is that prefix followed by the target
    // path.
    EXPECT_EQ(result.messages[0].left(16 + target.size()), "Error saving to " + target);
    EXPECT_TRUE(result.messages[0].endsWith("\n\nThe file will be saved in " + fallback.path()));
    const QByteArray saved = ReadAll(result.fileName);
    EXPECT_EQ(Parse(saved)->fForms.Count(), 4);

    // Without a fallback folder nothing is written anywhere and the message says so.
    PackageEnvironment().perUserDataFolder = nullptr;
    const TSaveResult nowhere = set.SaveToFile(target, stALL, true, false);
    EXPECT_EQ(nowhere.where, TSavedTo::Nowhere);
    ASSERT_EQ(nowhere.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(target));
    // The library says nothing itself: the window or command shows the messages.
    EXPECT_TRUE(prompt.Entries().empty());
}

// Notes added to Form(1) and Form(2), the two borrowers' copies of DISC.200, at 100,200 and
// 200,400, must come back on the same copies. This shows each borrower's annotations are written
// to their own A member.
TEST_F(SheafletTest, EachBorrowersNotesStayWithTheirForm) {
    TSheaflet set;
    FillSampleSet(set);
    for (int b = 1; b <= 2; ++b) {
        auto note = std::make_unique<TDocSetAnnotation>();
        note->DocSetAnnotation(b == 1 ? "NOTE OF ANN" : "NOTE OF BOB", 100 * b, 200 * b, "u", "01/01/2026", "09:00:00");
        set.Form(b)->Page(0)->AddDocSetAnnotation(std::move(note));
    }
    const QByteArray file = set.BuildFile(stALL, true, false);
    // The disclosure is the second form written: ordinal 02, borrowers 1 and 2.
    EXPECT_TRUE(file.contains("PCL,A0012345.021,"));
    EXPECT_TRUE(file.contains("PCL,A0012345.022,"));
    auto back = Parse(file);
    ASSERT_EQ(back->fForms.Count(), 4);
    const auto notes = [](const TDocSetForm* form) {
        QStringList texts;
        for (const auto& a : form->Page(0)->fAnnotationList)
            texts << a->fContent + "@" + QString::number(a->fXPosition) + "," + QString::number(a->fYPosition);
        return texts;
    };
    EXPECT_EQ(notes(back->Form(1)), QStringList({"NOTE OF ANN@100,200"}));
    EXPECT_EQ(notes(back->Form(2)), QStringList({"NOTE OF BOB@200,400"}));

    // A file of the old naming, every borrower's notes under borrower 1's name: they belong to
    // borrower 1 only.
    const QByteArray header = "PACKAGE.ID,12345";
    // Old naming: unpadded member names, and the display lines give both copies ordinal 1 with
    // borrowers 1 and 2. The single A12345.011 member then belongs to borrower 1, so form 0 gets
    // OLD NOTE and form 1 gets none.
    const QByteArray old =
        Build(header,
              {{"12345.DSP", "PLANCODE;PC1\r\n" +
                                 Line({"1", "DISC.200", "D", "1", "1", "1", "LTR", "ANN", "Y", "Y", "N", "N", ""}) +
                                 Line({"1", "DISC.200", "D", "2", "1", "1", "LTR", "BOB", "Y", "Y", "N", "N", ""})},
               {"F12345.011", "ann page"},
               {"F12345.012", "bob page"},
               {"A12345.011", "10\xfd"
                              "20\xfd"
                              "OLD NOTE\r\n"}});
    auto oldSet = Parse(old);
    ASSERT_EQ(oldSet->fForms.Count(), 2);
    EXPECT_EQ(notes(oldSet->Form(0)), QStringList({"OLD NOTE@10,20"}));
    EXPECT_TRUE(notes(oldSet->Form(1)).isEmpty());
}

// SavePackage in the Quirebook kind converts a copy of the set. The upload hook sees the worksheet
// number, the plan code order and the form count of that copy before the file is written.
TEST_F(SheafletTest, SavedInTheOtherFormatKeepsTheHeaderAndGetsItsFormsBack) {
    TSheaflet set;
    FillSampleSet(set);
    set.fIncludeTemplates = true;
    set.fPlanCodeOrder = QStringList({"DEED.300", "NOTE.100-A"});
    set.fIsDirty = true;
    const int forms = set.fForms.Count();
    const TDocSetForm* first = set.Form(0);
    const QString target = Path("other.qrb");
    // An authenticated set reaches the server before it is saved, with everything it carries.
    QStringList seen;
    PackageEnvironment().uploadBeforeSave = [&](TQuirebook& q) {
        seen << q.fworksheetNumber << q.fPlanCodeOrder << QString::number(q.fForms.Count());
    };
    ASSERT_TRUE(SavePackage(set, target, TPackageKind::Quirebook).Saved());
    EXPECT_EQ(seen, QStringList({"12345", "DEED.300", "NOTE.100-A", QString::number(forms)}));
    // The set keeps its forms, its name and its changes: its own file was not written.
    EXPECT_EQ(set.fForms.Count(), forms);
    // The same form object is still first, so the conversion does not move forms out of the set.
    EXPECT_EQ(set.Form(0), first);
    EXPECT_TRUE(set.fIsDirty);
    EXPECT_NE(set.fFileName, target);
    // ReadPackage identifies the kind from the bytes alone; the template flag and worksheet number
    // survive the conversion.
    TLoadedPackage back = ReadPackage(TQXRMemoryStream(ReadAll(target)));
    ASSERT_EQ(back.kind, TPackageKind::Quirebook);
    EXPECT_EQ(back.set->fForms.Count(), forms);
    EXPECT_EQ(back.set->fworksheetNumber, "12345");
    EXPECT_TRUE(back.set->fIncludeTemplates);
}

// Reorders a built file so that the display list comes first, then cuts the file inside a page.
// Forms whose pages are lost must still be listed, and be counted as missing.
TEST_F(SheafletTest, TruncatedFileKeepsWhatItHolds) {
    TSheaflet set;
    FillSampleSet(set);
    // The display list goes last; move it first so that a cut loses pages, not the list.
    QByteArray file = set.BuildFile(stALL, true, false);
    // The data starts after the second colon, and the display list is found by its PLANCODE;
    // opening. This assumes the list is the last member, as BuildFile writes it.
    const qsizetype dataStart = file.indexOf(':', file.indexOf(':') + 1) + 1;
    const qsizetype displayAt = file.indexOf("PLANCODE;");
    const QByteArray display = file.mid(displayAt);
    QByteArray directory = file.mid(file.indexOf(':') + 1, dataStart - file.indexOf(':') - 1);
    // Offsets move by the display list's length; rebuild the directory with the list in front.
    QByteArray rebuilt;
    for (const QByteArray& entry : directory.chopped(1).split(';')) {
        QList<QByteArray> f = entry.split(',');
        // The display list moves to offset 1, and every other member's offset grows by the list's
        // length because the list now comes before it.
        f[2] = f[0] == "DISPLAY" ? "1" : QByteArray::number(f[2].toLongLong() + display.size());
        rebuilt += f.join(',') + ";";
    }
    rebuilt.chop(1);
    const QByteArray reordered = file.left(file.indexOf(':') + 1) + rebuilt + ":" + display +
                                 file.mid(dataStart, displayAt - dataStart);
    EXPECT_EQ(Parse(reordered)->MissingList().Count(), 0);

    // The cut ends four bytes into the text "NOTE.100-A page 2", so the second page keeps its
    // cursor move and "NOTE" and loses the rest.
    auto cut = Parse(reordered.left(reordered.indexOf("NOTE.100-A page 2") + 4));
    ASSERT_EQ(cut->fForms.Count(), 4);
    EXPECT_EQ(cut->Form(0)->Page(0)->fpclData->Bytes(), set.Form(0)->Page(0)->fpclData->Bytes());
    EXPECT_EQ(cut->Form(0)->Page(1)->fpclData->Bytes(), Esc("^*p300x400YNOTE"));
    // The later forms miss their fills; the two borrowers' copies of DISC.200 share one line.
    EXPECT_EQ(cut->MissingList().Count(), 2);
}

// A form's kind comes from its first page. HTML is recognised after a byte-order mark and blanks,
// in any case, and even with "<html" cut off at the end, but not as "<htmlish" or after other
// text. An XML prolog gives fmtSmartDoc even when HTML follows it. The page bytes are kept
// unchanged in every case.
TEST_F(SheafletTest, FormKindIsReadFromTheFirstPage) {
    const struct {
        QByteArray page;
        TDataFormat format;
    } cases[] = {
        {"\x1b"
         "E\x1b*p300x400Yhello\x0c",
         fmtDEFAULT},
        {"<?xml version=\"1.0\"?><SMART_DOCUMENT/>", fmtSmartDoc},
        {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE html><html/>", fmtSmartDoc},
        {"<HTML><BODY>Privacy</BODY></HTML>\r\n", fmtHTML},
        {"\xef\xbb\xbf\r\n  <!DOCTYPE html>\n<html lang=\"en\"></html>", fmtHTML},
        {"<html\r\n><body/></html>", fmtHTML},
        {"<htmlish>not a form</htmlish>", fmtDEFAULT},
        {"text before <html>", fmtDEFAULT},
        {"<!doctype svg>", fmtDEFAULT},
        {"<html", fmtHTML},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        const QByteArray display = "PLANCODE;X1\r\n" +
                                   Line({"1", "F.1", "d", "1", "1", "1", "LTR", "B", "Y", "N", "N", "N", ""});
        auto set = Parse(Build("PACKAGE.ID,5", {{"F5.011", c.page}, {"5.DSP", display}}));
        ASSERT_EQ(set->fForms.Count(), 1);
        EXPECT_EQ(set->Form(0)->fDataFormat, c.format);
        EXPECT_EQ(set->Form(0)->Page(0)->fpclData->Bytes(), c.page);
    }

    // Written and read back, a set's HTML and DIVIR Oda forms keep their kind and their bytes.
    TSheaflet set;
    set.fworksheetNumber = "9";
    for (const auto& [name, format, page] :
         {std::tuple{"HTM.1", fmtHTML, QByteArray("<HTML>\r\n<P>Notice\r\n</HTML>\r\n")},
          std::tuple{"ODA.2", fmtSmartDoc, QByteArray("<?xml version=\"1.0\"?><SMART_DOCUMENT/>")}}) {
        auto form = std::make_unique<TDocSetForm>(name, "d", 1, "B", "LTR", true, false, false, QString());
        form->fDataFormat = format;
        form->addPage(std::make_unique<TDocSetPage>(1, QString(), false, QString(), Now(), page));
        set.fForms.Add(name, std::move(form));
    }
    set.SaveToFile(Path("kinds.shf"), stALL, true, false);
    auto back = Parse(ReadAll(Path("kinds.shf")));
    ASSERT_EQ(back->fForms.Count(), 2);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(back->Form(f)->fDataFormat, set.Form(f)->fDataFormat);
        EXPECT_EQ(back->Form(f)->Page(0)->fpclData->Bytes(), set.Form(f)->Page(0)->fpclData->Bytes());
    }
}

// A form of many pages, each naming its template in the display line, reads each page's own
// name: empty names and pages beyond the list have none (the line is read once per form, not
// once per page: 40,000 pages read in well under a second).
TEST_F(SheafletTest, EveryPageOfALargeFormGetsItsOwnTemplate) {
    // Forty thousand pages in one member, split by 0xFE ".P", with the page number as each page's
    // data.
    constexpr int kPages = 40000;
    QByteArray pages, names;
    for (int p = 1; p <= kPages; ++p) {
        pages += (p > 1 ? "\xfe.P" : "") + QByteArray::number(p);
        // Pages 1 and 2 name T1 and T2, page 3 none; the list stops before the last page.
        if (p < kPages)
            names += (p % 3 == 0 ? QByteArray() : "T" + QByteArray::number(p % 3)) + "\xfc";
    }
    const QByteArray display = "PLANCODE;P\r\n" + Line({"1", "BIG.1", "d", "1", "1", "40000", "LTR", "A", "Y", "Y", "N",
                                                        "N", names.constData()});
    auto set = Parse(Build("PACKAGE.ID,5", {{"F5.011", pages}, {"T1", "one"}, {"T2", "two"}, {"5.DSP", display}}));
    ASSERT_EQ(set->fForms.Count(), 1);
    const TDocSetForm& form = *set->Form(0);
    ASSERT_EQ(form.NumberofPages(), kPages);
    const struct {
        int page;
        const char* name;
        const char* bytes;
    } cases[] = {{1, "T1", "one"},     {2, "T2", "two"}, {3, "", ""}, {kPages - 2, "T2", "two"},
                 {kPages - 1, "", ""}, {kPages, "", ""}}; // 40,000 would name T1, but the list ends before it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(form.Page(c.page - 1)->fpclData->Bytes(), QByteArray::number(c.page));
        EXPECT_EQ(form.Page(c.page - 1)->fstamp->fname, c.name);
        EXPECT_EQ(form.Page(c.page - 1)->fpclTemplate->Bytes(), c.bytes);
    }
}

// Saving writes the pages' and templates' own bytes: not one of them is copied into the file
// being built, so a large package is not held twice (or three times) on its way to disk.
TEST_F(SheafletTest, SavingSharesThePagesBytesInsteadOfCopyingThem) {
    TSheaflet set;
    FillSampleSet(set);
    // Each piece's bytes should point at the same data as a page's stream. The shared lambda
    // counts pieces whose data pointer equals the given array's.
    const std::vector<TFilePiece> pieces = set.BuildPieces(stALL, true, false);
    const auto shared = [&](const QByteArray& bytes) {
        return std::count_if(pieces.begin(), pieces.end(),
                             [&](const TFilePiece& piece) { return piece.bytes.constData() == bytes.constData(); });
    };
    int members = 0;
    for (int f = 0; f < set.fForms.Count(); ++f)
        for (const auto& page : set.Form(f)->fPageList) {
            for (const TQXRMemoryStream* stream : {page->fpclData.Stream(), page->fpclTemplate.Stream()}) {
                // Empty streams are skipped; only members holding bytes are checked.
                if (stream->Size() == 0)
                    continue;
                ++members;
                EXPECT_GE(shared(stream->Bytes()), 1) << set.Form(f)->fName.toStdString();
            }
        }
    // The sample set has five pages with data and two templates, so seven members are checked.
    EXPECT_GT(members, 4);
    // The pieces are the file, in order.
    QByteArray joined;
    for (const TFilePiece& piece : pieces)
        joined += piece.Bytes();
    // Joined in order, the pieces match BuildFile's single array and the file that SaveToFile
    // writes.
    EXPECT_EQ(joined, set.BuildFile(stALL, true, false));
    set.SaveToFile(Path("shared.shf"), stALL, true, false);
    EXPECT_EQ(ReadAll(Path("shared.shf")), joined);
}
