#include "ServerTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "platform/Log.h"

namespace {

// The installer of the test's update archive writes the arguments it was started with.
const QByteArray kInstallerScript = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/installer-args.txt\"\n";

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
        fFlows->fProgramArguments = {"file.qrb", "/debug"};
        fFlows->fSilentCheck = false;
        fFlows->View().endProgram = [this] { ++fEnded; };
    }
    void Catalog(const QString& applications) {
        WriteFile(Data("updates/qxrsoftwareversions.xml"),
                  ("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n" + applications + "</SoftwareProducts>\n").toUtf8());
    }
    QString Software(const QString& name) const { return Url("/media/download/software/" + name); }
    int fEnded = 0;
};

} // namespace

TEST_F(LiveUpdateTest, AFullUpdateIsDownloadedUnpackedAndItsInstallerStarted) {
    WriteFile(Data("updates/folioview_4.4.0.10.zip"), Archive("waitforapptoend", kInstallerScript));
    Catalog(QStringLiteral("<Application Name=\"Folioview\" Version=\"4.4.0.10\" CRC=\"\" URL=\"%1\"/>\n")
                .arg(Software("folioview_4.4.0.10.zip")));
    WriteFile(QDir(fFlows->DownloadFolder()).filePath("stale.zip"), Archive("patch", "old"));
    std::vector<TTransferProgress> progress;
    fFlows->View().progress = [&](const TTransferProgress& p) { progress.push_back(p); };
    fFlows->fCanInstallUpdates = true;

    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fFlows->ffullExe);
    EXPECT_EQ(fFlows->fURLDownloadList, QStringList{Software("folioview_4.4.0.10.zip")});
    EXPECT_EQ(fPrompt.Texts(), (QStringList{"An update is available for Folioview!\n\nWould you like to download it now? ",
                                            "Your Folioview update has arrived!\n\nIf you want to install this now, all "
                                            "users\nrunning Folioview should exit now. Do\nyou wish to install now? "}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().percent, 100);
    EXPECT_EQ(progress.back().fileCount, 1);

    const QString installer = fUser.filePath("waitforapptoend");
    ASSERT_TRUE(QFileInfo(installer).isExecutable());
    EXPECT_FALSE(QFile::exists(fUser.filePath("patch"))); // the stale archive was deleted, not unpacked
    EXPECT_TRUE(QDir(fFlows->DownloadFolder()).entryList({"*.zip"}, QDir::Files).isEmpty());
    EXPECT_EQ(fEnded, 1);
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(fUser.filePath("installer-args.txt")) && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(50);
    EXPECT_EQ(ReadFile(fUser.filePath("installer-args.txt")),
              (fFlows->fProgramFile + "\n10\nfile.qrb\n/debug\n").toUtf8());
}

TEST_F(LiveUpdateTest, APatchAndOlderLibrariesAreChosen) {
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
    Catalog("<Application Name=\"Folioview\" Version=\"4.4.0.9\" URL=\"\"/>\n");
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts(), QStringList{"No Updates are currently available"});
    fPrompt.Clear();
    fFlows->fSilentCheck = true;
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fPrompt.Entries().empty());

    // Ctrl held: the program counts as version 0 and the full package is offered.
    fFlows->View().keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    EXPECT_TRUE(fFlows->CheckForUpdates());
    EXPECT_TRUE(fFlows->ffullExe);
    fFlows->View().keyboardModifiers = nullptr;

    fFlows->fSilentCheck = false;
    WriteFile(Data("updates/qxrsoftwareversions.xml"), "<html>maintenance</html>");
    EXPECT_FALSE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts(), QStringList{"Unable to check for updates at this time. The product catalog at\n" +
                                           fFlows->fURLProductUpdate +
                                           "\ncannot be read. Please contact Technical Support."});
}

TEST_F(LiveUpdateTest, AQuietCheckThatFailsIsLoggedNotShown) {
    QTemporaryDir logDir;
    TQXRLog log(logDir.path(), "Folioview");
    SetProgramLog(&log);
    fFlows->fSilentCheck = true;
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
    for (const auto& c : cases) {
        fFlows->fURLProductUpdate = c.catalog;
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
    EXPECT_FALSE(fFlows->CheckForUpdates());
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("Program updates are fetched over HTTPS only."));
    EXPECT_TRUE(RequestLog().isEmpty());

    // An archive named with a plain address is refused before anything is downloaded.
    fPrompt.Clear();
    fFlows->fURLProductUpdate = Url("/media/download/software/versions/qxrsoftwareversions.xml");
    fFlows->fCanInstallUpdates = true;
    Catalog("<Application Name=\"Folioview\" Version=\"5.0\" URL=\"http://127.0.0.1:1/full.zip\"/>\n");
    EXPECT_TRUE(fFlows->CheckForUpdates());
    ASSERT_EQ(fPrompt.Texts().size(), 2);
    EXPECT_TRUE(fPrompt.Texts()[1].contains("http://127.0.0.1:1/full.zip"));
    EXPECT_EQ(RequestLog().size(), 1); // the catalog only
}

TEST_F(LiveUpdateTest, WithoutAConnectionTheUserRetriesOrCancels) {
    Catalog("<Application Name=\"Folioview\" Version=\"4.4.0.9\" URL=\"\"/>\n");
    int checks = 0;
    fFlows->fConnectionCheck = [&] {
        ++checks;
        return checks < 3 ? TInternetConnection{false, "Not online"} : TInternetConnection{true, "LAN"};
    };
    QString caption;
    fFlows->View().caption = [&](const QString& text) { caption = text; };
    fPrompt.QueueAnswer(TPromptAnswer::Ok);      // retry: still offline
    fPrompt.QueueAnswer(TPromptAnswer::Cancel);
    EXPECT_FALSE(fFlows->CheckForUpdates());
    EXPECT_EQ(fPrompt.Texts().size(), 2);
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("Folioview can not establish a connection to the internet \n\n"
                                              "trying to retrieve a program update."));
    EXPECT_TRUE(RequestLog().isEmpty());
    fPrompt.Clear();
    EXPECT_TRUE(fFlows->CheckForUpdates()); // the third check finds the connection
    EXPECT_EQ(caption, "Live update (LAN)");
}
