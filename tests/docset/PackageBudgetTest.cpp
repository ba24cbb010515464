#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestSets.h"
#include "docset/FormCrc.h"
#include "docset/PackageBudget.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Settings.h"

// Packages a few kilobytes long whose pages and attachments expand far beyond that, made here:
// deleted forms that inflate, zip attachments, Sheaflet members that many pages share. The
// limits are small so the bombs stay small; the defaults come from the settings store.
namespace {

constexpr qint64 kMB = 1 << 20;

QByteArray Frame(int id, const QByteArray& data) {
    const QByteArray n = QByteArray::number(id);
    return "\x1b&f" + n + "Y\x1b&f0X" + data + "\x1b&f1X\x1b&f" + n + "Y\x1b&f8X";
}

QByteArray Deflated(const QByteArray& bytes) {
    TQXRMemoryStream stream(bytes);
    stream.Compress();
    return stream.Bytes();
}

QByteArray Zeros(qint64 count) { return QByteArray(qsizetype(count), '\0'); }

// A page as the writers frame its PCL.
QByteArray PclPage(const QByteArray& pcl) { return "\x1b&f10003Y\x1b&f0X\x1b&f1X" + pcl + "\x1b&f10003Y\x1b&f8X"; }

QByteArray Zipped(qint64 zeros) {
    TQXRMemoryStream stream(QByteArray(qsizetype(zeros), '\0'));
    stream.Zip("scan.pdf", QString(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6)));
    return stream.Bytes();
}

struct TQrbForm {
    const char* name;
    const char* format;
    bool deleted;
    QList<QByteArray> pages;
};

QByteArray Quirebook(const QList<TQrbForm>& forms) {
    QByteArray xml = "<DocSet><WorksheetNumber>666</WorksheetNumber>";
    QByteArray pcl;
    for (const TQrbForm& form : forms) {
        xml += QByteArray("<Form deleted='") + (form.deleted ? "Y" : "N") + "'><Name>" + form.name + "</Name><Format>" +
               form.format + "</Format>";
        for (const QByteArray& page : form.pages)
            xml += "<Page byteOffset='" + QByteArray::number(pcl.size()) + "' expectedByteLength='" +
                   QByteArray::number(page.size()) + "'/>";
        pcl += form.pages.join();
        xml += "</Form>";
    }
    return "\x1b"
           "E" +
           Frame(10000, xml + "</DocSet>") + pcl +
           "\x1b"
           "E";
}

// One form FORM.1 of `pages` pages whose PCL is member F777.011 and whose template is TPL.1,
// both given whole to every page.
QByteArray Sheaflet(int pages, const QByteArray& pcl, const QByteArray& templ) {
    QByteArray templates;
    for (int p = 0; p < pages; ++p)
        templates += "TPL.1\xfc";
    const QByteArray dsp = "PLANCODE;P\r\n1\xfd"
                           "FORM.1\xfd"
                           "desc\xfd"
                           "1\xfd"
                           "1\xfd" +
                           QByteArray::number(pages) +
                           "\xfdLTR\xfd"
                           "ANN\xfdY\xfdY\xfdN\xfdN\xfd" +
                           templates + "\r\n";
    QByteArray directory, data;
    for (const auto& [name, body] :
         {std::pair<QByteArray, QByteArray>{"F777.011", pcl}, {"TPL.1", templ}, {"777.DSP", dsp}}) {
        directory += "PCL," + name + "," + QByteArray::number(data.size() + 1) + "," + QByteArray::number(body.size()) +
                     ";";
        data += body;
    }
    directory.chop(1);
    return "VERSION,2.0;PACKAGE.ID,777;CANANNOTATE,Y:" + directory + ":" + data;
}

const QByteArray kPlainPage = PclPage("\x1b*p300x400Ya plain page");

} // namespace

TEST(PackageBudget, PackagesThatExpandBeyondTheLimitsAreRefusedNamingTheForm) {
    const TExpansionLimits limits{1 * kMB, 4 * kMB};
    const QByteArray item = QByteArray(qsizetype(kMB - 4096), 'x'); // just under the item limit
    const QByteArray member = QByteArray(100 * 1024, 'y');          // 41 of them pass 4 MB, 40 do not
    const QString packageLimit = "The package expands to more than 4 MB, the limit for one package (setting "
                                 "\"Package Limit MB\"), at form ";
    const struct {
        const char* what;
        QByteArray file;
        TPackageKind kind;
        QString refusal; // start of the message; empty: read
    } cases[] = {
        {"deleted page inflating past the item limit",
         Quirebook(
             {{"PLAIN.1", "DEFAULT", false, {kPlainPage}}, {"GONE.2", "DEFAULT", true, {Deflated(Zeros(2 * kMB))}}}),
         TPackageKind::Quirebook, "Form \"GONE.2\" expands to more than 1 MB in one page or attachment"},
        {"zip attachment past the item limit",
         Quirebook({{"scan.zip", "UNKNOWN", false, {Frame(10002, Zipped(2 * kMB))}}}), TPackageKind::Quirebook,
         "Form \"scan\" expands to more than 1 MB in one page or attachment"},
        // 5 x 0.9 MB passes 4 MB at the fifth page; 4 x 0.9 MB does not.
        {"deleted pages each within the item limit, together past the package limit",
         Quirebook({{"GONE.3", "DEFAULT", true, QList<QByteArray>(5, Deflated(PclPage(item)))}}),
         TPackageKind::Quirebook, packageLimit + "\"GONE.3\""},
        {"deleted pages within both limits",
         Quirebook({{"GONE.4", "DEFAULT", true, QList<QByteArray>(4, Deflated(PclPage(item)))}}),
         TPackageKind::Quirebook, QString()},
        {"attachment within the limits", Quirebook({{"scan.zip", "UNKNOWN", false, {Frame(10002, Zipped(kMB / 2))}}}),
         TPackageKind::Quirebook, QString()},
        // Every page keeps the whole member.
        {"page member shared by 41 pages", Sheaflet(41, member, "T"), TPackageKind::Sheaflet,
         packageLimit + "\"FORM.1\""},
        {"template shared by 41 pages", Sheaflet(41, "P", member), TPackageKind::Sheaflet, packageLimit + "\"FORM.1\""},
        {"member shared by 40 pages", Sheaflet(40, member, "T"), TPackageKind::Sheaflet, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.file.size(), 128 * 1024);
        const TLoadedPackage loaded = ReadPackage(TQXRMemoryStream(c.file), limits);
        EXPECT_EQ(loaded.kind, c.kind);
        if (!c.refusal.isEmpty()) {
            EXPECT_FALSE(loaded.set);
            EXPECT_TRUE(loaded.error.startsWith(c.refusal)) << loaded.error.toStdString();
            EXPECT_TRUE(loaded.error.contains("the package is not read")) << loaded.error.toStdString();
            continue;
        }
        ASSERT_TRUE(loaded.set) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.error.isEmpty());
        // What was let through is all there.
        const TDocSetForm* form = loaded.set->Form(loaded.set->fForms.Count() - 1);
        ASSERT_GT(form->NumberofPages(), 0);
        for (int p = 0; p < form->NumberofPages(); ++p) {
            const TDocSetPage* page = form->Page(p);
            if (c.kind == TPackageKind::Sheaflet) {
                EXPECT_EQ(page->fpclData->Bytes(), member);
                EXPECT_EQ(page->fpclTemplate->Bytes(), "T");
            } else if (form->fDataFormat == fmtUnknown) {
                EXPECT_EQ(page->fpclData->Bytes(), QByteArray(kMB / 2, '\0'));
                EXPECT_EQ(page->fstamp->fname, "scan.pdf");
            } else {
                EXPECT_EQ(page->fpclData->Bytes(), item);
            }
        }
    }
}

TEST(PackageBudget, LimitsComeFromTheSettingsStore) {
    QTemporaryDir dir;
    TSettingsFiles files;
    files.userFile = dir.filePath("user.conf");
    files.machineFile = dir.filePath("machine.conf");
    files.configFile = dir.filePath("program.cfg");
    TQXRRegistry store(files);
    TQXRRegistry* previous = SetQXRRegistry(&store);
    const TExpansionLimits defaults = StoredExpansionLimits();
    EXPECT_EQ(defaults.perItem, 64 * kMB);
    EXPECT_EQ(defaults.perPackage, 256 * kMB);

    // A deleted page of 2 MB: read with the defaults, refused once the store says 1 MB an item.
    const QByteArray file = Quirebook({{"GONE.2", "DEFAULT", true, {Deflated(Zeros(2 * kMB))}}});
    EXPECT_TRUE(ReadPackage(TQXRMemoryStream(file)).set);
    SetPackageItemLimitMB(1);
    const TLoadedPackage refused = ReadPackage(TQXRMemoryStream(file));
    EXPECT_FALSE(refused.set);
    EXPECT_TRUE(refused.error.contains("\"GONE.2\"")) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains("\"Package Item Limit MB\"")) << refused.error.toStdString();
    // Nonsense stored reads as the default.
    SetPackageItemLimitMB(0);
    SetPackageLimitMB(-5);
    EXPECT_EQ(StoredExpansionLimits().perItem, 64 * kMB);
    EXPECT_EQ(StoredExpansionLimits().perPackage, 256 * kMB);
    SetQXRRegistry(previous);
}

namespace {

// A Quirebook written by the program: a plain form, a deleted form whose pages are stored
// deflated (with a template and a note), an attachment stored zipped.
QByteArray WrittenQuirebook() {
    TQuirebook set;
    FillSampleSet(set);
    auto deleted = MakeForm("GONE.2", 1, 2);
    deleted->fDeleted = true;
    for (int p = 0; p < 2; ++p) {
        deleted->Page(p)->fpclData->SetBytes(QByteArray(300 * 1024, char('a' + p)));
        deleted->Page(p)->fpclTemplate->SetBytes("\x1b*p10x10Ytemplate " + QByteArray::number(p));
    }
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("seen", 300, 600, "me", "01/02/2026", "10:00:00");
    deleted->Page(0)->AddDocSetAnnotation(std::move(note));
    set.fForms.Add("GONE.2", std::move(deleted));
    auto attachment = MakeForm("scan", 1, 1);
    attachment->fDataFormat = fmtUnknown;
    attachment->Page(0)->fpclData->SetBytes(QByteArray(200 * 1024, '\0'));
    attachment->Page(0)->fstamp->fname = "scan.pdf";
    attachment->Page(0)->fstamp->fdateTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6));
    set.fForms.Add("scan", std::move(attachment));
    return set.BuildFile(stALL, true);
}

std::vector<TDocSetPage*> PackedPages(const TDocSet& set) {
    std::vector<TDocSetPage*> pages;
    for (int f = 0; f < set.fForms.Count(); ++f)
        for (const auto& page : set.Form(f)->fPageList)
            if (page->IsPacked())
                pages.push_back(page.get());
    return pages;
}

} // namespace

// A deleted form's pages and an attachment stay in the set as the package stores them (the
// package counts what they expand to), are unpacked the first time they are used, and files
// written from the set are the same either way.
TEST(PackageBudget, PackedPagesStayAsStoredUntilUsed) {
    QTemporaryDir dir;
    const QByteArray file = WrittenQuirebook();
    TLoadedPackage loaded = ReadPackage(TQXRMemoryStream(file), TExpansionLimits{kMB, 4 * kMB});
    ASSERT_TRUE(loaded.set) << loaded.error.toStdString();
    auto& read = static_cast<TQuirebook&>(*loaded.set);
    const std::vector<TDocSetPage*> packed = PackedPages(read);
    ASSERT_EQ(packed.size(), 3u); // the two deleted pages and the attachment
    // What they hold is what the package stores: a few kilobytes for 800 KB of pages.
    qint64 unpackedSize = 0;
    for (const TDocSetPage* page : packed)
        unpackedSize += page->DataSize() + page->TemplateSize();
    EXPECT_EQ(unpackedSize, 2 * (300 * 1024 + 19) + 200 * 1024);

    // Writing, the change check and a look at the content leave them packed.
    EXPECT_EQ(read.BuildFile(stALL, true), file);
    const TDocSetForm* gone = read.Form(read.fForms.IndexOf("GONE.2"));
    const qint32 crc = FormCrc(*gone);
    const TPageContent content = gone->Page(1)->Content();
    EXPECT_EQ(content.data, QByteArray(300 * 1024, 'b'));
    EXPECT_EQ(content.templ, "\x1b*p10x10Ytemplate 1");
    ASSERT_TRUE(SavePackage(read, dir.filePath("packed.shf"), TPackageKind::Sheaflet).Saved());
    EXPECT_EQ(PackedPages(read).size(), 3u);

    // Using a stream unpacks the page for good.
    EXPECT_EQ(gone->Page(0)->fpclData->Bytes(), QByteArray(300 * 1024, 'a'));
    EXPECT_EQ(gone->Page(0)->fpclTemplate->Bytes(), "\x1b*p10x10Ytemplate 0");
    ASSERT_EQ(gone->Page(0)->fAnnotationList.size(), 1u);
    EXPECT_EQ(gone->Page(0)->fAnnotationList[0]->fContent, "seen");
    const TDocSetForm* scan = read.Form(read.fForms.IndexOf("scan"));
    EXPECT_EQ(scan->Page(0)->fpclData->Bytes(), QByteArray(200 * 1024, '\0'));
    EXPECT_EQ(scan->Page(0)->fstamp->fname, "scan.pdf");
    gone->Page(1)->fpclTemplate->Size();
    EXPECT_TRUE(PackedPages(read).empty());
    EXPECT_EQ(FormCrc(*gone), crc);
    EXPECT_EQ(read.BuildFile(stALL, true), file);
    ASSERT_TRUE(SavePackage(read, dir.filePath("unpacked.shf"), TPackageKind::Sheaflet).Saved());
    QFile packedFile(dir.filePath("packed.shf")), unpackedFile(dir.filePath("unpacked.shf"));
    ASSERT_TRUE(packedFile.open(QIODevice::ReadOnly) && unpackedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(packedFile.readAll(), unpackedFile.readAll());
}
