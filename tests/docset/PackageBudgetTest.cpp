#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestSets.h"
#include "docset/PackageBudget.h"
#include "docset/PackageFile.h"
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
QByteArray PclPage(const QByteArray& pcl) {
    return "\x1b&f10003Y\x1b&f0X\x1b&f1X" + pcl + "\x1b&f10003Y\x1b&f8X";
}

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
        xml += QByteArray("<Form deleted='") + (form.deleted ? "Y" : "N") + "'><Name>" + form.name +
               "</Name><Format>" + form.format + "</Format>";
        for (const QByteArray& page : form.pages)
            xml += "<Page byteOffset='" + QByteArray::number(pcl.size()) + "' expectedByteLength='" +
                   QByteArray::number(page.size()) + "'/>";
        pcl += form.pages.join();
        xml += "</Form>";
    }
    return "\x1b" "E" + Frame(10000, xml + "</DocSet>") + pcl + "\x1b" "E";
}

// One form FORM.1 of `pages` pages whose PCL is member F777.011 and whose template is TPL.1,
// both given whole to every page.
QByteArray Sheaflet(int pages, const QByteArray& pcl, const QByteArray& templ) {
    QByteArray templates;
    for (int p = 0; p < pages; ++p)
        templates += "TPL.1\xfc";
    const QByteArray dsp = "PLANCODE;P\r\n1\xfd" "FORM.1\xfd" "desc\xfd" "1\xfd" "1\xfd" + QByteArray::number(pages) +
                           "\xfdLTR\xfd" "ANN\xfdY\xfdY\xfdN\xfdN\xfd" + templates + "\r\n";
    QByteArray directory, data;
    for (const auto& [name, body] : {std::pair<QByteArray, QByteArray>{"F777.011", pcl}, {"TPL.1", templ},
                                     {"777.DSP", dsp}}) {
        directory += "PCL," + name + "," + QByteArray::number(data.size() + 1) + "," +
                     QByteArray::number(body.size()) + ";";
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
         Quirebook({{"PLAIN.1", "DEFAULT", false, {kPlainPage}},
                    {"GONE.2", "DEFAULT", true, {Deflated(Zeros(2 * kMB))}}}),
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
        {"template shared by 41 pages", Sheaflet(41, "P", member), TPackageKind::Sheaflet,
         packageLimit + "\"FORM.1\""},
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
