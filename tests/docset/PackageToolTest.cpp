/*
 * End-to-end tests that run the foliotool and make_samples programs as child processes against the
 * sample packages and check their exit codes, standard output and standard error. RunProgram is
 * the single way a child is started, so every test gets the same one-minute wait and the same TRun
 * result; Tool aims it at foliotool, and Info parses the JSON that foliotool's info command
 * prints. FormDigest boils that JSON down to one line per form, so two packages, or a package
 * before and after a conversion, compare by content rather than by bytes. TSmallDisk supplies a
 * nearly full file system for the full-disk test. Each test writes only into its own
 * QTemporaryDir, so the tests do not depend on one another's order.
 */
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/mount.h>

namespace {

// Folder of the checked-in samples (demo.qrb, demo.shf and the two browser forms), fixed at build
// time; SamplesAreRebuiltByteForByte checks these files against what make_samples writes.
const QString kSamples = QStringLiteral(FOLIO_SAMPLES_DIR);

struct TRun {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// setUp runs before start, so it can redirect output, set the environment or limit the child. A
// timeout fails the current test at the wait, but the exit code and whatever output was read are
// still returned, and the caller's own checks then fail with more detail.
TRun RunProgram(const QString& program, const QStringList& args, const std::function<void(QProcess&)>& setUp = {}) {
    QProcess process;
    if (setUp)
        setUp(process);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TRun Tool(const QStringList& args) { return RunProgram(QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool"), args); }

// A nonzero exit or output that is not JSON fails the current test, yet an object is still
// returned (empty when parsing failed), so callers carry on and report their own mismatches.
QJsonObject Info(const QString& file) {
    const TRun run = Tool({"info", file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    // Only the first 200 bytes of the output go into the failure message, keeping it short when
    // the tool prints something long that is not JSON.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.left(200).toStdString();
    return doc.object();
}

// A file that cannot be opened fails the test, and the result is empty, so a later comparison
// fails as well.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Each form as name/borrower with the digests of its pages' data and templates.
QStringList FormDigest(const QJsonObject& info) {
    // A form's line looks like "NAME/1: dddd…+tttt…(TPL)", one group per page. Only the first 12
    // of each 64-digit SHA-256 are kept, so the lines stay short enough to read in a failure
    // message.
    QStringList forms;
    for (const QJsonValue& f : info["forms"].toArray()) {
        const QJsonObject form = f.toObject();
        QString line = form["name"].toString() + "/" + QString::number(form["borrowerNumber"].toInt()) + ":";
        for (const QJsonValue& p : form["pages"].toArray())
            line += " " + p["data"]["sha256"].toString().left(12) + "+" + p["template"]["sha256"].toString().left(12) +
                    "(" + p["templateName"].toString() + ")";
        forms << line;
    }
    return forms;
}

// Sorted so that the schema checks below compare key sets and not the order of the keys.
QStringList Keys(const QJsonObject& o) {
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

} // namespace

// The exact key lists pin down the info JSON at package, form, page and annotation level, so
// adding or renaming a field in the tool breaks this test on purpose.
TEST(PackageTool, InfoOfTheSamples) {
    const QJsonObject qrb = Info(kSamples + "/demo.qrb");
    const QJsonObject shf = Info(kSamples + "/demo.shf");
    EXPECT_EQ(qrb["kind"].toString(), "quirebook");
    EXPECT_EQ(shf["kind"].toString(), "sheaflet");
    EXPECT_EQ(Keys(qrb),
              (QStringList{"authenticated", "borrowers", "createdBy", "embeddedBarcodes", "errors", "forms", "fromName",
                           "hasFatalErrors", "kind", "lenderName", "lenderNumber", "missing", "name", "packageType",
                           "planCode", "planCodeOrder", "version", "worksheetNumber"}));
    const QJsonObject form = qrb["forms"].toArray()[0].toObject();
    EXPECT_EQ(Keys(form), (QStringList{"borrowerName", "borrowerNumber", "canAnnotate", "changed", "deleted",
                                       "description", "docType", "documentType", "duplexable", "format", "name",
                                       "pageSize", "pages", "processed"}));
    const QJsonObject page = form["pages"].toArray()[0].toObject();
    EXPECT_EQ(Keys(page), (QStringList{"annotations", "barcode", "data", "forceToFront", "pageNumber", "template",
                                       "templateName"}));
    EXPECT_EQ(Keys(page["annotations"].toArray()[0].toObject()),
              (QStringList{"content", "date", "time", "userId", "x", "y"}));
    EXPECT_EQ(page["data"]["sha256"].toString().size(), 64);

    // The same set in both formats; the attachment exists only in the Quirebook.
    QStringList quirebookForms = FormDigest(qrb);
    // The Quirebook has eight forms and its last is the attachment (format UNKNOWN), which the
    // Sheaflet lacks. Once that line is dropped, the remaining seven must match the Sheaflet's
    // digest line for line.
    ASSERT_EQ(quirebookForms.size(), 8);
    EXPECT_TRUE(quirebookForms.last().startsWith("appraisal/1:"));
    EXPECT_EQ(qrb["forms"].toArray()[7].toObject()["format"].toString(), "UNKNOWN");
    quirebookForms.removeLast();
    EXPECT_EQ(quirebookForms, FormDigest(shf));
    // Both carry the browser's forms, a DIVIR Oda and an HTML page, as such.
    for (const QJsonObject& set : {qrb, shf}) {
        EXPECT_EQ(set["forms"].toArray()[5].toObject()["name"].toString(), "LE.500");
        EXPECT_EQ(set["forms"].toArray()[5].toObject()["format"].toString(), "SMARTDOC");
        EXPECT_EQ(set["forms"].toArray()[6].toObject()["name"].toString(), "PRIV.600");
        EXPECT_EQ(set["forms"].toArray()[6].toObject()["format"].toString(), "HTML");
    }
    EXPECT_EQ(shf["borrowers"].toArray().size(), 2);
    // The two packages report the fourth form's page size in different case, and the test expects
    // each spelling exactly as given.
    EXPECT_EQ(qrb["forms"].toArray()[3].toObject()["pageSize"].toString(), "Legal");
    EXPECT_EQ(shf["forms"].toArray()[3].toObject()["pageSize"].toString(), "LEGAL");
}

// The Quirebook to Sheaflet conversion drops the attachment and says so on standard error;
// converting back cannot restore it. All three results are therefore compared with demo.shf, and
// the upper-case ".QRB" shows the extension is recognized regardless of case.
TEST(PackageTool, ConvertBothWays) {
    QTemporaryDir dir;
    const TRun toSheaflet = Tool({"convert", kSamples + "/demo.qrb", dir.filePath("a.shf")});
    ASSERT_EQ(toSheaflet.exitCode, 0);
    EXPECT_TRUE(toSheaflet.err.contains("1 attachment form(s) left out")) << toSheaflet.err.toStdString();
    ASSERT_EQ(Tool({"convert", dir.filePath("a.shf"), dir.filePath("b.qrb")}).exitCode, 0);
    ASSERT_EQ(Tool({"convert", kSamples + "/demo.shf", dir.filePath("c.QRB")}).exitCode, 0);
    const QStringList expected = FormDigest(Info(kSamples + "/demo.shf"));
    EXPECT_EQ(FormDigest(Info(dir.filePath("a.shf"))), expected);
    EXPECT_EQ(FormDigest(Info(dir.filePath("b.qrb"))), expected);
    EXPECT_EQ(FormDigest(Info(dir.filePath("c.QRB"))), expected);
    // The first form's annotation text survives a conversion to Sheaflet and back again.
    const QJsonObject annotated = Info(dir.filePath("b.qrb"))["forms"].toArray()[0].toObject();
    EXPECT_EQ(annotated["pages"][0]["annotations"][0]["content"].toString(), "Checked against the purchase contract");
}

// Delete and undelete by name work as the tree's Delete: a name shared by two borrowers' forms
// deletes both, and an attachment wants a log-in.
TEST(PackageTool, ConvertDeletesAndUndeletesFormsAsTheTreeDoes) {
    QTemporaryDir dir;
    auto deletedNames = [](const QJsonObject& set) {
        QStringList names;
        for (const QJsonValue& form : set["forms"].toArray())
            if (form.toObject()["deleted"].toBool())
                names << form.toObject()["name"].toString();
        return names;
    };
    // "disc.200" is given in lower case, yet both DISC.200 forms (one per borrower) come out
    // deleted, so names match regardless of case.
    const TRun deleted = Tool({"convert", kSamples + "/demo.qrb", dir.filePath("d.qrb"), "--delete", "disc.200"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    EXPECT_EQ(deletedNames(Info(dir.filePath("d.qrb"))), QStringList({"DISC.200", "DISC.200"}));
    ASSERT_EQ(Tool({"convert", dir.filePath("d.qrb"), dir.filePath("u.qrb"), "--undelete", "DISC.200"}).exitCode, 0);
    EXPECT_EQ(deletedNames(Info(dir.filePath("u.qrb"))), QStringList());

    // The attachment is found by format rather than by name, so the test does not depend on what
    // the sample calls it.
    QString attachment;
    for (const QJsonValue& form : Info(kSamples + "/demo.qrb")["forms"].toArray())
        if (QStringList{"ATTACHMENT", "UNKNOWN"}.contains(form.toObject()["format"].toString()))
            attachment = form.toObject()["name"].toString();
    ASSERT_FALSE(attachment.isEmpty());
    const struct {
        QString names;
        const char* error;
    } refused[] = {
        {"NO.SUCH", "no form named NO.SUCH"},
        {attachment, "only after a log-in"},
    };
    // Each refusal must exit 1 and write no output file; r.qrb is never created, so checking for
    // it after every case is meaningful.
    for (const auto& c : refused) {
        const TRun run = Tool({"convert", kSamples + "/demo.qrb", dir.filePath("r.qrb"), "--delete", c.names});
        EXPECT_EQ(run.exitCode, 1) << c.names.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("r.qrb")));
    }
}

// A bare PCL stream with one form feed counts as one page, and info prints exactly that compact
// JSON line with no other keys.
TEST(PackageTool, ClearErrors) {
    QTemporaryDir dir;
    QFile pcl(dir.filePath("plain.pcl"));
    ASSERT_TRUE(pcl.open(QIODevice::WriteOnly));
    pcl.write("\x1b"
              "E\x1b*p0Yhello\x0c");
    pcl.close();
    const TRun count = Tool({"info", dir.filePath("plain.pcl")});
    EXPECT_EQ(count.exitCode, 0) << count.err.toStdString();
    EXPECT_EQ(count.out, "{\"kind\": \"pcl\", \"pages\": 1}\n");
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"info", dir.filePath("missing.qrb")}, "Cannot open file"},
        {{"info", kSamples + "/demo.qrb", "--history", dir.filePath("none")}, "--history: no such folder"},
        {{"convert", kSamples + "/demo.qrb", dir.filePath("out.txt")}, "Unknown package extension"},
        {{"convert", kSamples + "/demo.qrb", dir.filePath("no/such/folder/out.qrb")}, "Error saving to"},
    };
    // Every error exits 1 with its message on standard error only; standard output stays empty, so
    // scripts reading it never see partial data.
    for (const auto& c : cases) {
        const TRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// The text of pages as Laserfold prints them: a package's form page reads as pdftotext reads the
// same page of the package's PDF; pages of a PCL stream part at form feeds.
TEST(PackageTool, TextOfPagesAndForms) {
    // The stream's second page ends in a form feed too, yet only two pages result, and the output
    // separates the pages with "\n\f".
    QTemporaryDir dir;
    QFile pcl(dir.filePath("two.pcl"));
    ASSERT_TRUE(pcl.open(QIODevice::WriteOnly));
    pcl.write("\x1b"
              "Eone\x0ctwo words\x0c");
    pcl.close();
    const struct {
        QStringList args;
        const char* out;
    } good[] = {
        {{"text", dir.filePath("two.pcl")}, "one\n\ftwo words\n"},
        {{"text", dir.filePath("two.pcl"), "--page", "2"}, "two words\n"},
    };
    for (const auto& c : good) {
        const TRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << c.args.join(' ').toStdString();
    }

    // Text that cannot be written is a failure.
    const TRun full = RunProgram(QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool"), {"text", dir.filePath("two.pcl")},
                                 [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    // Writing to /dev/full fails every write with "no space left", so this checks that the tool
    // notices a failed write of standard output and exits 1 instead of reporting success.
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("could not be written")) << full.err.toStdString();

    // The text of page 2 of form 1003.010 is compared with what pdftotext reads from page 2 of the
    // PDF made from that form alone. When pdftotext is missing or fails, the comparison is
    // skipped; simplified() collapses whitespace so that layout spacing does not count.
    const TRun page = Tool({"text", kSamples + "/demo.qrb", "--form", "1003.010", "--page", "2"});
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(page.out.contains("Form 1003 page 2 of 3")) << page.out.toStdString();
    const TRun pdf = Tool({"pdf", kSamples + "/demo.qrb", dir.filePath("form.pdf"), "--selected", "1003.010"});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", "-f", "2", "-l", "2", dir.filePath("form.pdf"), "-"});
    if (pdftotext.waitForFinished(60000) && pdftotext.exitCode() == 0) {
        const QByteArray read = pdftotext.readAllStandardOutput();
        EXPECT_EQ(page.out.simplified(), read.simplified()) << read.toStdString();
    }

    // Without --form, a package prints every form, each headed by "==> NAME <==" and separated
    // from the previous one by a form feed.
    const TRun package = Tool({"text", kSamples + "/demo.shf"});
    ASSERT_EQ(package.exitCode, 0) << package.err.toStdString();
    EXPECT_TRUE(package.out.startsWith(
        "==> 1003.010 <==\nFannie Mae Form 1003\nUNIFORM RESIDENTIAL LOAN APPLICATION Demo Savings Bank\n"))
        << package.out.left(200).toStdString();
    EXPECT_TRUE(package.out.contains("\f==> DEED.300 <==\n")) << package.out.toStdString();

    QFile damaged(dir.filePath("damaged.qrb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("no package");
    damaged.close();
    const struct {
        QStringList args;
        const char* error;
    } bad[] = {
        {{"text", dir.filePath("missing.pcl")}, "no such file"},
        {{"text", dir.filePath("damaged.qrb")}, "is not a Quirebook or Sheaflet package"},
        {{"text", dir.filePath("form.pdf")}, "is a PDF file, not a PCL stream"},
        {{"text", dir.filePath("two.pcl"), "--page", "3"}, "has 2 page(s)"},
        {{"text", dir.filePath("two.pcl"), "--page", "0"}, "--page wants a page number"},
        {{"text", dir.filePath("two.pcl"), "--form", "1003.010"}, "is no package"},
        {{"text", kSamples + "/demo.qrb", "--form", "NOPE"}, "has no form \"NOPE\""},
        {{"text", kSamples + "/demo.qrb", "--form", "1003.010", "--page", "4"}, "has 3 page(s)"},
        {{"text", kSamples + "/demo.qrb", "--form", "LE.500"}, "does not hold PCL pages"},
        {{"text", kSamples + "/demo.qrb", "--page", "1"}, "--page needs --form"},
    };
    // As with ClearErrors, every bad argument exits 1 and prints nothing on standard output.
    for (const auto& c : bad) {
        const TRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// A small file system of its own, filled until `room` bytes are left; mounting needs root, so
// where it cannot be had the test runs with a file size limit only.
class TSmallDisk {
public:
    // The size is 48 KB plus the room, rounded up to whole kilobytes. For a room of 104096 bytes:
    // 49152 + 104096 = 153248, rounded up to 153600, which leaves 49504 bytes for the filler.
    TSmallDisk(const QString& where, qint64 room) : fWhere(QFile::encodeName(where)) {
        QDir().mkpath(where);
        // 48 KB of filler and the room, in whole kilobytes.
        const qint64 size = (48 * 1024 + room + 1023) / 1024 * 1024;
        // tmpfs takes its size in kilobytes. mount fails without root; fMounted is then false, no
        // filler is written, and the caller skips the real-disk pass.
        fMounted = ::mount("tmpfs", fWhere.constData(), "tmpfs", 0, "size=" + QByteArray::number(size / 1024) + "k") ==
                   0;
        if (!fMounted)
            return;
        QFile filler(where + "/filler");
        if (filler.open(QIODevice::WriteOnly))
            filler.write(QByteArray(size - room, 'f'));
    }
    // MNT_DETACH unmounts even when something still holds a file open on the disk, so the
    // temporary folder can be removed afterwards.
    ~TSmallDisk() {
        if (fMounted)
            ::umount2(fWhere.constData(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }

private:
    QByteArray fWhere;
    bool fMounted = false;
};

// Saving onto a nearly full disk: the command fails and says why, the package that was there
// stays as it was, no new file appears and nothing is left behind. Run on a real full disk where
// one can be mounted, and always with a file size limit, which fails the writes the same way.
TEST(PackageTool, NothingIsLostOnAFullDisk) {
    // Two passes: first a real small disk, then a file size limit. The first is skipped where
    // mounting is refused, but the second always runs.
    for (const bool realDisk : {true, false}) {
        SCOPED_TRACE(realDisk ? "a small disk with 4 KB free after the package" : "a 4 KB file size limit");
        QTemporaryDir dir;
        const QString disk = dir.filePath("disk");
        const QByteArray demo = ReadAll(kSamples + "/demo.qrb");
        // small is declared after dir, so it is destroyed first: the disk is unmounted before
        // QTemporaryDir deletes the folder it was mounted on.
        std::optional<TSmallDisk> small;
        if (realDisk && !small.emplace(disk, demo.size() + 4 * 1024).Mounted())
            continue;
        // Needed for the file-size-limit pass, where TSmallDisk has not created the folder.
        QDir().mkpath(disk);
        const QString own = disk + "/demo.qrb";
        {
            // The inner block closes the copy, so its bytes are on disk before the tool reads the
            // package and before the folder listing is taken.
            QFile copy(own);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(demo);
        }
        // Hidden files are listed too, so a temporary dot-file left behind by a failed save counts
        // as a leftover.
        const QStringList before = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        // The error text differs by pass: a full disk reports no space, while the size limit
        // reports a file that is too large.
        const QString cause = realDisk ? "No space left on device" : "File too large";
        const struct {
            QStringList args;
            QString target;
        } cases[] = {
            {{"convert", own, own}, own},
            {{"convert", own, disk + "/new.shf"}, disk + "/new.shf"},
            {{"convert", own, disk + "/new.qrb"}, disk + "/new.qrb"},
            {{"pdf", own, disk + "/new.pdf"}, disk + "/new.pdf"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args.join(' ').toStdString());
            const TRun run = RunProgram(QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool"), c.args, [&](QProcess& p) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                // The converter's own working files go to the full disk too.
                env.insert("PDFTMP", disk);
                p.setProcessEnvironment(env);
                // Without a real small disk, the child alone runs under a 4096-byte file size
                // limit, so its writes fail while this test's own writes do not.
                if (!realDisk)
                    LimitFileSizeOfChild(p, 4096);
            });
            EXPECT_NE(run.exitCode, 0);
            EXPECT_TRUE(run.err.contains(cause.toUtf8())) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.target.toUtf8())) << run.err.toStdString();
            // After each failed command the package is unchanged and the folder holds exactly the
            // files it held before, so nothing new or temporary remains.
            EXPECT_EQ(ReadAll(own), demo);
            EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), before);
        }
    }
}

TEST(PackageTool, SamplesAreRebuiltByteForByte) {
    QTemporaryDir dir;
    // make_samples must rebuild demo.qrb, demo.shf and both browser forms byte for byte, so its
    // output must not vary from run to run.
    const TRun run = RunProgram(QStringLiteral(FOLIO_BINARY_DIR "/tools/make_samples"), {dir.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("demo.qrb")), ReadAll(kSamples + "/demo.qrb"));
    EXPECT_EQ(ReadAll(dir.filePath("demo.shf")), ReadAll(kSamples + "/demo.shf"));
    for (const char* form : {"loan-estimate.xml", "privacy-notice.htm"}) {
        EXPECT_FALSE(ReadAll(kSamples + "/" + form).isEmpty()) << form;
        EXPECT_EQ(ReadAll(dir.filePath(form)), ReadAll(kSamples + "/" + form)) << form;
    }
}

TEST(PackageTool, InfoWithHistoryMarksChangedForms) {
    QTemporaryDir dir;
    QByteArray package = ReadAll(kSamples + "/demo.qrb");
    const auto changedFlags = [&](const QString& file) {
        // Every run shares dir as its history folder, so each run compares against the CRCs saved
        // by the runs before it.
        const TRun run = Tool({"info", file, "--history", dir.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList flags;
        for (const QJsonValue& form : QJsonDocument::fromJson(run.out).object()["forms"].toArray())
            flags << (form.toObject()["changed"].toBool() ? "changed" : "same");
        return flags;
    };
    const QStringList unchanged{"same", "same", "same", "same", "same", "same", "same", "same"};
    EXPECT_EQ(changedFlags(kSamples + "/demo.qrb"), unchanged);
    // The first info with --history writes this CRC file into the history folder; the second run
    // reads it back and still finds every form unchanged.
    EXPECT_TRUE(QFile::exists(dir.filePath("QY_4711_ShfletCRCs.xml")));
    EXPECT_EQ(changedFlags(kSamples + "/demo.qrb"), unchanged);

    // The loan amount on the application's first page changes; nothing else does (the loan
    // estimate, which states the amount too, stays as it is).
    ASSERT_EQ(package.count("Amount: $ 185,000.00"), 1);
    package.replace("Amount: $ 185,000.00", "Amount: $ 186,000.00");
    QFile next(dir.filePath("next.qrb"));
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write(package);
    next.close();
    // Only the form whose page text was edited is marked changed; the loan estimate, which also
    // states the amount, keeps its CRC.
    EXPECT_EQ(changedFlags(dir.filePath("next.qrb")),
              (QStringList{"changed", "same", "same", "same", "same", "same", "same", "same"}));
}

// find answers as grep does: 0 and the hits when found, 1 when not, 2 on an error.
TEST(PackageTool, FindListsHitsWithGrepsExitCodes) {
    // Each case expects a line found in standard output, or in standard error when the exit code
    // is 2. The match ignores case and runs of whitespace, including a line break, unless --exact
    // is given.
    const QString demo = kSamples + "/demo.qrb";
    const struct {
        QStringList args;
        int exitCode;
        QByteArray out; // a line of standard output, or of standard error on an error
    } cases[] = {
        {{"find", demo, "loan AMOUNT"}, 0, "LE.500 (borrower 1 JANE Q SAMPLE) page 1 form: Loan amount\n"},
        {{"find", demo, "trustor  IS\njane q"},
         0,
         "DEED.300 (borrower 1 JANE Q SAMPLE) page 1: THIS DEED OF TRUST is made on December 1, 2026. The Trustor is "
         "JANE Q SAMPLE (\"Borrower\"). The Trustee is\n"},
        {{"find", demo, "loan AMOUNT", "--exact"}, 1, ""},
        {{"find", demo, "no such words here"}, 1, ""},
        {{"find", demo, "  "}, 2, "nothing to find"},
        {{"find", kSamples + "/missing.qrb", "loan"}, 2, "no such file"},
        {{"find", demo}, 2, "usage: foliotool find"},
    };
    for (const auto& c : cases) {
        const TRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // For exit code 1 the expected text is empty, which any output contains; the check below
        // is what makes sure nothing was printed.
        EXPECT_TRUE((c.exitCode == 2 ? run.err : run.out).contains(c.out))
            << run.out.toStdString() << run.err.toStdString();
        if (c.exitCode == 1)
            EXPECT_TRUE(run.out.isEmpty());
    }
    // JSON: the fields of each hit, the rectangle in page dots where the page shows the hit.
    const TRun json = Tool({"find", demo, "JANE Q SAMPLE", "--json", "--exact"});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray hits = QJsonDocument::fromJson(json.out).array();
    ASSERT_FALSE(hits.isEmpty());
    const QJsonObject first = hits.first().toObject();
    EXPECT_EQ(first["form"].toString(), "1003.010");
    EXPECT_EQ(first["page"].toInt(), 1);
    EXPECT_EQ(first["source"].toString(), "page");
    // from and length index the hit within line, so cutting them out must give back the searched
    // text exactly.
    EXPECT_EQ(first["line"].toString().mid(first["from"].toInt(), first["length"].toInt()), "JANE Q SAMPLE");
    // A hit on one line of text is wider than it is tall, which shows the rectangle's width and
    // height are not swapped.
    EXPECT_GT(first["rect"].toObject()["width"].toInt(), first["rect"].toObject()["height"].toInt());
}
