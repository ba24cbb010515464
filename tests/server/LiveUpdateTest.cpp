/*
 * Tests the live update flow against the test server and checks the update signature and unpacking
 * helpers on their own. The fixture points `fFlows` at the server's catalog and writes catalogs
 * and archives into the server's updates folder. Each test then calls `CheckForUpdates` and
 * inspects the outcome: prompts, the chosen download list, the server's request log, files left in
 * the user folder, and how often the program was told to end. The last two tests call
 * `SignatureMatches`, `ReadUpdateKeyFile` and `UnpackUpdateArchive` directly, with a table of
 * cases each.
 */
#include "ServerTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "Certificates.h"
#include "platform/Errors.h"
#include "platform/Log.h"

namespace {

// The installer of the test's update archives: a program that writes the arguments it was
// started with, and the same as a shell script, which is no program.
QByteArray Installer() { return ReadFile(UPDATE_INSTALLER_FIXTURE); }
const QByteArray kInstallerScript = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/installer-args.txt\"\n";

// Packs one entry with the given content into a zip held in memory; the fixed entry date keeps the
// timestamp independent of when the test runs.
QByteArray Archive(const QString& entry, const QByteArray& content) {
    TQXRMemoryStream zip(content);
    zip.Zip(entry, QString(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
    return zip.Bytes();
}

class LiveUpdateTest : public DocServerTest {
protected:
    void SetUp() override {
        DocServerTest::SetUp();
        fFlows->fURLProductUpdate = Url("/media/download/software/versions/qxrsoftwareversions.xml");
        fFlows->fProgramVersion = "4.4.0.9";
        fFlows->fProgramFile = fUser.filePath("bin/folioview");
        // The first test expects the installer to receive these after the program path and "10",
        // in this order.
        fFlows->fProgramArguments = {"file.qrb", "/debug"};
        fFlows->fSilentCheck = false;
        // Counts requests to end the program; a started update ends it exactly once, a refused one
        // never.
        fFlows->View().endProgram = [this] { ++fEnded; };
    }
    // Wraps the given Application elements in a SoftwareProducts root and writes the result where
    // the server serves the catalog from.
    void Catalog(const QString& applications) {
        WriteFile(Data("updates/qxrsoftwareversions.xml"),
                  ("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n" + applications + "</SoftwareProducts>\n").toUtf8());
    }
    QString Software(const QString& name) const { return Url("/media/download/software/" + name); }
    // The catalog's Size and CRC of an archive in the server's updates folder.
    QString Checks(const QString& name) const {
        // Reads the archive back from the server folder, so it must be called only after the
        // archive has been written there.
        const QByteArray bytes = ReadFile(Data("updates/" + name));
        return QStringLiteral("Size=\"%1\" CRC=\"%2\"").arg(bytes.size()).arg(UpdateCrc(bytes));
    }
    // A full update to 4.4.0.10 in one archive, the catalog naming it with the given checks.
    void FullUpdate(const QByteArray& archive, const QString& checks = QString()) {
        WriteFile(Data("updates/folioview_4.4.0.10.zip"), archive);
        // An empty `checks` means the real Size and CRC of the written archive; any other text,
        // even `CRC=""`, goes into the catalog as given.
        Catalog(
            QStringLiteral("<Application Name=\"Folioview\" Version=\"4.4.0.10\" %1 URL=\"%2\"/>\n")
                .arg(checks.isEmpty() ? Checks("folioview_4.4.0.10.zip") : checks, Software("folioview_4.4.0.10.zip")));
    }
    // The publisher's private key from the test data, used to sign catalogs and archives in the
    // forged-signature cases.
    QByteArray SigningKey() const { return ReadFile(Data("tls/update-key.pem")); }
    int fEnded = 0;
};

} // namespace

TEST_F(LiveUpdateTest, AFullUpdateIsDownloadedCheckedUnpackedAndItsInstallerStarted) {
    FullUpdate(Archive("waitforapptoend", Installer()));
    // A leftover archive in the download folder must be deleted, not unpacked with the update.
    WriteFile(QDir(fFlows->DownloadFolder()).filePath("stale.zip"), Archive("patch", "old"));
    std::vector<TTransferProgress> progress;
    fFlows->View().progress = [&](const TTransferProgress& p) { progress.push_back(p); };
    fFlows->fCanInstallUpdates = true;

    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fFlows->ffullExe);
    EXPECT_EQ(fFlows->fURLDownloadList, QStringList{Software("folioview_4.4.0.10.zip")});
    // Two prompts: one offering the download, one asking to install; the test's prompt double
    // answers both so the flow goes on.
    EXPECT_EQ(fPrompt.Texts(),
              (QStringList{"An update is available for Folioview!\n\nWould you like to download it now? ",
                           "Your Folioview update has arrived!\n\nIf you want to install this now, all "
                           "users\nrunning Folioview should exit now. Do\nyou wish to install now? "}));
    ASSERT_FALSE(progress.empty());
    // The final progress report covers the one downloaded archive at 100 percent.
    EXPECT_EQ(progress.back().percent, 100);
    EXPECT_EQ(progress.back().fileCount, 1);

    const QString installer = fUser.filePath("waitforapptoend");
    ASSERT_TRUE(QFileInfo(installer).isExecutable());
    EXPECT_FALSE(QFile::exists(fUser.filePath("patch"))); // the stale archive was deleted, not unpacked
    EXPECT_TRUE(QDir(fFlows->DownloadFolder()).entryList({"*.zip"}, QDir::Files).isEmpty());
    EXPECT_EQ(fEnded, 1);
    // The installer runs apart from this process, so its output file is polled for up to 10
    // seconds.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(fUser.filePath("installer-args.txt")) && !deadline.hasExpired())
        QThread::msleep(20);
    // The file can exist before the installer has finished writing it; the short wait lets the
    // write complete before it is compared.
    QThread::msleep(50);
    EXPECT_EQ(ReadFile(fUser.filePath("installer-args.txt")),
              (fFlows->fProgramFile + "\n10\nfile.qrb\n/debug\n").toUtf8());
}

TEST_F(LiveUpdateTest, APatchAndOlderLibrariesAreChosen) {
    // Only a component whose library exists is updated; libFolioviewDB is installed here through a
    // symlink to a versioned file, FolioviewScan is not.
    QDir().mkpath(fUser.filePath("bin"));
    WriteFile(fUser.filePath("bin/libFolioviewDB.so.1.0"), "library");
    QFile::link("libFolioviewDB.so.1.0", fUser.filePath("bin/libFolioviewDB.so"));
    Catalog(QStringLiteral("<Application Name=\"Folioview\" Version=\"4.4.0.10\" CRC=\"\" URL=\"%1\">\n"
                           "  <Patch ClientVersion=\"4.4.0.8\" DestinationVersion=\"4.4.0.10\" URL=\"%2\"/>\n"
                           "  <Patch ClientVersion=\"4.4.0.9\" DestinationVersion=\"4.4.0.10\" URL=\"%3\"/>\n"
                           "</Application>\n"
                           "<Application Name=\"FolioviewDB\" Version=\"2.0\" URL=\"%4\"/>\n"
                           "<Application Name=\"FolioviewScan\" Version=\"9.0\" URL=\"%5\"/>\n")
                .arg(Software("full.zip"), Software("p8.zip"), Software("p9.zip"), Software("db.zip"),
                     Software("scan.zip")));
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fFlows->fpatchExe);
    EXPECT_FALSE(fFlows->ffullExe);
    // The scanning library is not installed, so it is not updated.
    EXPECT_EQ(fFlows->fURLDownloadList, (QStringList{Software("p9.zip"), Software("db.zip")}));
    EXPECT_TRUE(fPrompt.Entries().empty()); // not allowed to install: nothing is asked
}

TEST_F(LiveUpdateTest, UpToDateOrUnreadable) {
    // The catalog names the program's own version, so there is nothing to offer.
    Catalog("<Application Name=\"Folioview\" Version=\"4.4.0.9\" URL=\"\"/>\n");
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts(), QStringList{"No Updates are currently available"});
    fPrompt.Clear();
    fFlows->fSilentCheck = true;
    // A silent check that finds nothing says nothing.
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fPrompt.Entries().empty());

    // Ctrl held: the program counts as version 0 and the full package is offered.
    fFlows->View().keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    // With Ctrl held the running program counts as version 0, so even the same version is offered
    // as a full package.
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fFlows->ffullExe);
    // Restored so later checks in this test read the real version again.
    fFlows->View().keyboardModifiers = nullptr;

    fFlows->fSilentCheck = false;
    // A page that is not a catalog makes the check fail and names the catalog's address.
    WriteFile(Data("updates/qxrsoftwareversions.xml"), "<html>maintenance</html>");
    EXPECT_FALSE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts(),
              QStringList{"Unable to check for updates at this time. The product catalog at\n" +
                          fFlows->fURLProductUpdate + "\ncannot be read. Please contact Technical Support."});
}

TEST_F(LiveUpdateTest, AQuietCheckThatFailsIsLoggedNotShown) {
    QTemporaryDir logDir;
    TQXRLog log(logDir.path(), "Folioview");
    // The log is installed for the whole program, so it is removed again at the end, before `log`
    // goes out of scope.
    SetProgramLog(&log);
    fFlows->fSilentCheck = true;
    // Port 1 on the loopback address is taken to have no server, giving an address that cannot be
    // reached.
    const QString deadCatalog = "https://127.0.0.1:1/media/download/software/versions/qxrsoftwareversions.xml";
    const struct {
        const char* what;
        QString catalog;
        bool online;
        const char* logged;
    } cases[] = {
        {"no server", deadCatalog, true, "Transfer : The server at 127.0.0.1:1 cannot be reached."},
        {"no catalog", Url("/media/download/software/versions/none.xml"), true, "answered with HTTP error 404"},
        {"plain address", "http://127.0.0.1:1/catalog.xml", true,
         "Live update : Program updates are fetched over HTTPS only."},
        {"offline", deadCatalog, false, "Live update : no connection to the internet"},
    };
    // The log collects the messages of all cases, so each case's text is searched for in
    // everything logged so far.
    for (const auto& c : cases) {
        fFlows->fURLProductUpdate = c.catalog;
        // Replaced on each pass, so every case sees its own connection state.
        fFlows->fConnectionCheck = [&] { return TInternetConnection{c.online, c.online ? "LAN" : "Not online"}; };
        EXPECT_FALSE(fFlows->CheckForUpdates()) << c.what;
        EXPECT_TRUE(fPrompt.Entries().empty()) << c.what << ": " << fPrompt.Texts().join('|').toStdString();
        EXPECT_TRUE(QString::fromLatin1(log.Bytes()).contains(QLatin1String(c.logged)))
            << c.what << ": " << log.Bytes().toStdString();
    }
    SetProgramLog(nullptr);
}

TEST_F(LiveUpdateTest, OnlyHttpsAddressesAreUsed) {
    fFlows->fURLProductUpdate = "http://127.0.0.1:" + QString::number(fServer.Port()) +
                                "/media/download/software/versions/qxrsoftwareversions.xml";
    // The plain HTTP catalog address is refused before any request is made.
    EXPECT_FALSE(fFlows->CheckForUpdates());
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("Program updates are fetched over HTTPS only."));
    EXPECT_TRUE(RequestLog().isEmpty());

    // An archive named with a plain address is refused before anything is downloaded.
    fPrompt.Clear();
    // From here the catalog itself is fetched over HTTPS but names an archive on a plain address.
    fFlows->fURLProductUpdate = Url("/media/download/software/versions/qxrsoftwareversions.xml");
    fFlows->fCanInstallUpdates = true;
    Catalog("<Application Name=\"Folioview\" Version=\"5.0\" URL=\"http://127.0.0.1:1/full.zip\"/>\n");
    EXPECT_TRUE(fFlows->CheckForUpdates());
    ASSERT_EQ(fPrompt.Texts().size(), 2);
    EXPECT_TRUE(fPrompt.Texts()[1].contains("http://127.0.0.1:1/full.zip"));
    // Both the catalog and its signature were fetched, but the archive was never requested.
    EXPECT_EQ(RequestLog().size(), 2); // the catalog and its signature only
}

TEST_F(LiveUpdateTest, WithoutAConnectionTheUserRetriesOrCancels) {
    Catalog("<Application Name=\"Folioview\" Version=\"4.4.0.9\" URL=\"\"/>\n");
    int checks = 0;
    fFlows->fConnectionCheck = [&] {
        ++checks;
        // The first two checks report no connection, and every later check reports a LAN
        // connection.
        return checks < 3 ? TInternetConnection{false, "Not online"} : TInternetConnection{true, "LAN"};
    };
    QString caption;
    fFlows->View().caption = [&](const QString& text) { caption = text; };
    // Ok retries and meets the second failed check; Cancel then ends the attempt, so two prompts
    // are shown and nothing is requested.
    fPrompt.QueueAnswer(TPromptAnswer::Ok); // retry: still offline
    fPrompt.QueueAnswer(TPromptAnswer::Cancel);
    EXPECT_FALSE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts().size(), 2);
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("Folioview can not establish a connection to the internet \n\n"
                                              "trying to retrieve a program update."));
    EXPECT_TRUE(RequestLog().isEmpty());
    fPrompt.Clear();
    // The state in `checks` carries over, so the third call finds the connection and shows its
    // kind in the caption.
    EXPECT_TRUE(fFlows->CheckForUpdates()); // the third check finds the connection
    EXPECT_EQ(caption, "Live update (LAN)");
}

TEST_F(LiveUpdateTest, AnUpdateThatDoesNotCheckIsRefusedAndNothingIsStarted) {
    const QByteArray program = Archive("waitforapptoend", Installer());
    const struct {
        const char* what;
        std::function<void()> serve;
        const char* message;
    } cases[] = {
        {"forged catalog",
         [&] {
             FullUpdate(program);
             const QByteArray genuine = ReadFile(Data("updates/qxrsoftwareversions.xml"));
             // The catalog is signed as written and then altered, so the signature no longer holds
             // for the bytes served.
             WriteFile(Data("updates/qxrsoftwareversions.xml.sig"), Sign(SigningKey(), genuine).toBase64());
             QByteArray forged = genuine;
             WriteFile(Data("updates/qxrsoftwareversions.xml"), forged.replace("4.4.0.10", "4.4.0.11"));
         },
         "is not signed by the publisher and is not used: no update was checked."},
        {"forged archive",
         [&] {
             FullUpdate(program);
             // The archive's signature is made over other bytes than the archive.
             WriteFile(Data("updates/folioview_4.4.0.10.zip.sig"), Sign(SigningKey(), "another archive").toBase64());
         },
         "failed its check: it is not signed by the publisher."},
        {"wrong CRC", [&] { FullUpdate(program, QStringLiteral("Size=\"%1\" CRC=\"DEADBEEF\"").arg(program.size())); },
         "failed its check: its CRC is "},
        {"wrong size", [&] { FullUpdate(program, QStringLiteral("Size=\"7\" CRC=\"%1\"").arg(UpdateCrc(program))); },
         "bytes, the catalog says 7.\nIt was deleted; nothing was installed."},
        {"no size or CRC", [&] { FullUpdate(program, "CRC=\"\""); }, "the catalog gives no size and CRC for it"},
        {"oversize download",
         [&] {
             FullUpdate(program);
             // The full archive is larger than 1024 bytes, so lowering the limit makes the
             // download itself too big.
             fFlows->QXRWebCopy.SetMaxDownloadSize(1024);
         },
         "bytes) is larger than 1024 bytes and was refused."},
        {"zip bomb", [&] { FullUpdate(Archive("waitforapptoend", QByteArray(qsizetype(20) << 20, '\0'))); },
         "expands beyond what an update may (256 MB each, 512 MB in all, 100 times its packed size)"},
        {"script as installer", [&] { FullUpdate(Archive("waitforapptoend", kInstallerScript)); },
         "The update's waitforapptoend is not a program for this system and is not started.\nNothing was installed."},
    };
    fFlows->fCanInstallUpdates = true;
    for (const auto& c : cases) {
        // Signature files written by an earlier case are removed so they cannot affect the next
        // one.
        QFile::remove(Data("updates/qxrsoftwareversions.xml.sig"));
        QFile::remove(Data("updates/folioview_4.4.0.10.zip.sig"));
        // Restored on each pass because the oversize case lowers it.
        fFlows->QXRWebCopy.SetMaxDownloadSize(qint64(512) << 20);
        fPrompt.Clear();
        c.serve();
        fFlows->CheckForUpdates();
        EXPECT_TRUE(fPrompt.Texts().join('|').contains(QLatin1String(c.message)))
            << c.what << ": " << fPrompt.Texts().join('|').toStdString();
        // No refused update may leave its installer in the user folder or an archive in the
        // download folder.
        EXPECT_FALSE(QFile::exists(fUser.filePath("waitforapptoend"))) << c.what;
        EXPECT_TRUE(QDir(fFlows->DownloadFolder()).entryList({"*.zip"}, QDir::Files).isEmpty()) << c.what;
        EXPECT_EQ(fEnded, 0) << c.what;
    }
    // After all cases, waits for a moment in case a wrongly started installer writes its output
    // late.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(fUser.filePath("installer-args.txt")));
}

TEST_F(LiveUpdateTest, WithoutAKeyNoUpdateIsChecked) {
    FullUpdate(Archive("waitforapptoend", Installer()));
    // With no key there is nothing to check a signature against, so the flow stops before any
    // request.
    fFlows->fUpdateKey.clear();
    EXPECT_FALSE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts(), QStringList{"Program updates cannot be checked: this copy of Folioview has no key to "
                                           "check the publisher's signature with. Please contact Technical Support."});
    EXPECT_TRUE(RequestLog().isEmpty());
}

TEST(UpdateChecks, SignaturesHoldOnlyForTheSignedBytesAndTheKey) {
    const TSigningKey key = MakeSigningKey();
    const TSigningKey other = MakeSigningKey();
    QTemporaryDir dir;
    WriteFile(dir.filePath("key.pem"), key.publicKey);
    WriteFile(dir.filePath("other.pem"), other.publicKey);
    QString why;
    const QByteArray publicKey = ReadUpdateKeyFile(dir.filePath("key.pem"), why).value_or(QByteArray());
    const QByteArray otherKey = ReadUpdateKeyFile(dir.filePath("other.pem"), why).value_or(QByteArray());
    // An Ed25519 public key is 32 bytes.
    ASSERT_EQ(publicKey.size(), 32);
    const QByteArray data = "<SoftwareProducts/>";
    // The trailing newline is part of the "signed" case, so a signature with a trailing newline
    // still holds.
    const QByteArray signature = Sign(key.privateKey, data).toBase64() + '\n';
    QByteArray flipped = QByteArray::fromBase64(signature);
    // Decodes the signature and flips the lowest bit of byte 10.
    flipped[10] = char(flipped[10] ^ 1);
    const struct {
        const char* what;
        QByteArray data, signature, key;
        bool holds;
    } cases[] = {
        {"signed", data, signature, publicKey, true},
        {"one byte more", data + " ", signature, publicKey, false},
        {"another key", data, signature, otherKey, false},
        {"a bit of the signature", data, flipped.toBase64(), publicKey, false},
        {"half a signature", data, signature.left(40), publicKey, false},
        {"no key", data, signature, QByteArray(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignatureMatches(c.data, c.signature, c.key), c.holds) << c.what;
    // A certificate or a key of another kind is no update key.
    WriteFile(dir.filePath("key.pem"), key.privateKey);
    // A private key in the file is refused, and `why` says why.
    EXPECT_FALSE(ReadUpdateKeyFile(dir.filePath("key.pem"), why));
    EXPECT_TRUE(why.endsWith("holds no Ed25519 public key"));
}

TEST(UpdateChecks, UnpackingIsBounded) {
    // 3000 copies of one byte pack to a few dozen bytes, so only the ratio limit can stop this
    // archive.
    const QByteArray one = Archive("a.bin", QByteArray(3000, 'a'));
    const QByteArray text = Archive("readme.txt", "A short text of the update, packed about as small as it is.\n");
    const struct {
        const char* what;
        QByteArray archive;
        TUnpackLimits limits;
        const char* refusal; // empty: unpacked
    } cases[] = {
        {"within", text, {}, ""},
        // 3000 bytes of one letter pack to a few dozen: far beyond a ratio of 20.
        {"ratio", one, {1 << 20, 1 << 20, 10, 20}, "20 times its packed size"},
        {"entry size", text, {10, 1 << 20, 10, 1000}, "expands beyond"},
        {"total", text, {1 << 20, 10, 10, 1000}, "expands beyond"},
        {"entries", text, {1 << 20, 1 << 20, 0, 1000}, "holds 1 entries, more than the 0"},
        {"not an archive", "PK not really", {}, "cannot be read"},
    };
    for (const auto& c : cases) {
        try {
            const std::vector<TUnpackedFile> files = UnpackUpdateArchive(c.archive, c.limits);
            // Only the "within" case may unpack; it yields the single readme.txt entry.
            EXPECT_STREQ(c.refusal, "") << c.what;
            ASSERT_EQ(files.size(), 1u) << c.what;
            EXPECT_EQ(files[0].name, "readme.txt");
        } catch (const EFolioError& e) {
            // A refusal passes only if the case expects one and the error's message contains the
            // expected text.
            EXPECT_TRUE(*c.refusal && e.Message().contains(QLatin1String(c.refusal)))
                << c.what << ": " << e.Message().toStdString();
        }
    }
}
