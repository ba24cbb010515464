#include "ServerTestSupport.h"

#include <QFile>
#include <QProcess>

namespace {

struct TRun {
    int rc = -1;
    QString out;
    QString err;
};

class ToolTest : public DocServerTest {
protected:
    TRun Run(QStringList args, bool withServer = true) {
        if (withServer)
            args << "--server" << fServer.BaseUrl() << "--ca" << fServer.CaFile();
        QProcess tool;
        tool.start(QStringLiteral(FOLIOTOOL_PROGRAM), args);
        EXPECT_TRUE(tool.waitForFinished(120000));
        return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
                QString::fromLocal8Bit(tool.readAllStandardError())};
    }
    static QString Demo(const char* name) { return QDir(QStringLiteral(FOLIO_SAMPLES_DIR)).filePath(name); }
    static QString UserConfig() { return ReadFile(TServerTestEnvironment::Home() + "/config/Quillory/Folioview.conf"); }
};

} // namespace

TEST_F(ToolTest, LogInStoresTheAccountOnlyWhenAccepted) {
    TRun run = Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", "wrong"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Invalid user name or password.")) << run.err.toStdString();
    EXPECT_FALSE(UserConfig().contains("DataZ"));

    run = Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Logged in as Demo Closer\n");
    const QString stored = UserConfig();
    EXPECT_TRUE(stored.contains("DataZ"));
    EXPECT_FALSE(stored.contains(kPassword));

    // Without --ca the private authority is not trusted.
    run = Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword, "--server", fServer.BaseUrl()},
              false);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("The document server at 127.0.0.1:" + QString::number(fServer.Port()) +
                                 " cannot be reached."))
        << run.err.toStdString();
    EXPECT_EQ(UserConfig(), stored);
}

TEST_F(ToolTest, FetchByCodeWithItsExitCodes) {
    const QString out = fUser.filePath("fetched.shf");
    TRun run = Run({"fetch", "DEMO-4711", "-o", out});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(out), Sample("demo.shf"));
    EXPECT_EQ(Run({"fetch", "SECURE-4711", "-o", out}).rc, 3);
    EXPECT_EQ(Run({"fetch", "SECURE-4711", "--pass", "maple", "-o", fUser.filePath("secure.shf")}).rc, 0);
    EXPECT_EQ(Run({"fetch", "NOTICE-4711", "-o", out}).rc, 4);
    EXPECT_TRUE(QFile::exists(fUser.filePath("Netparcels.htm")));
    run = Run({"fetch", "UNKNOWN", "-o", out});
    EXPECT_EQ(run.rc, 5);
    EXPECT_TRUE(run.err.contains("Invalid code. Try again?"));
    run = Run({"fetch-url", Url("/packages/demo.shf"), "-o", fUser.filePath("url.shf"), "--ca", fServer.CaFile()}, false);
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(fUser.filePath("url.shf")), Sample("demo.shf"));
}

TEST_F(ToolTest, UploadAndEmailWithTheStoredAccount) {
    ASSERT_EQ(Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword}).rc, 0);
    TRun run = Run({"upload", Demo("demo.qrb")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("UploadAnnotation: 2 annotation entries recorded for worksheet 4711."));
    EXPECT_FALSE(QDir(Data("uploads/4711")).entryList({"*UploadAnnotation.xml"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(Data("uploads/4711/attachments")).entryList(QDir::Files), QStringList{"appraisal.zip"});

    run = Run({"email", Demo("demo.qrb"), "--to", "buyer@x.example, agent@y.example", "--forms", "1003.010,DISC.200",
               "--annotatable", "1003.010", "--days", "61", "--message", "Please sign.\nThanks"});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "The documents were successfully emailed.\n");
    const QStringList outbox = QDir(Data("outbox")).entryList(QDir::Files);
    ASSERT_EQ(outbox.size(), 1);
    const QByteArray email = ReadFile(Data("outbox/" + outbox[0]));
    EXPECT_TRUE(email.contains("<Format BorrowerNumber=\"1\" Annotatable=\"Y\">1003.010</Format>"));
    EXPECT_EQ(email.count("<Format "), 3); // the application and the disclosure of both borrowers
    EXPECT_FALSE(email.contains("DaysToLive"));  // 61 days is out of range: the default 3
    EXPECT_TRUE(email.contains("<Note><![CDATA[Thanks]]></Note>"));

    run = Run({"email", Demo("demo.qrb"), "--to", "nobody"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Folioview does not recognize \"nobody\".  Please enter a valid email address."));
    run = Run({"email", Demo("demo.qrb"), "--to", "a@x.example", "--forms", "appraisal"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Emailing attachments only is not allowed at this time."));
    EXPECT_EQ(QDir(Data("outbox")).entryList(QDir::Files).size(), 1);
}

TEST_F(ToolTest, AnUploadWithoutAnAnswerIsQueued) {
    ASSERT_EQ(Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword}).rc, 0);
    const QString base = fServer.BaseUrl();
    const QString ca = fServer.CaFile();
    fServer.Stop();
    TRun run = Run({"upload", Demo("demo.qrb"), "--server", base, "--ca", ca}, false);
    EXPECT_EQ(run.rc, 3) << run.err.toStdString();
    const QString queue = TServerTestEnvironment::Home() + "/data/Quillory/Folioview/uploadstatus.xml";
    const QByteArray queued = ReadFile(queue);
    EXPECT_TRUE(queued.contains("UploadAnnotation"));
    EXPECT_FALSE(queued.contains(kEmail));

    RestartServer();
    run = Run({"upload", Demo("demo.qrb")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("The upload was successful."));
    EXPECT_FALSE(QFile::exists(queue));
    // The queued request and the new one both arrived.
    EXPECT_EQ(QDir(Data("uploads/4711")).entryList({"*UploadAnnotation.xml"}, QDir::Files).size(), 2);
}

TEST_F(ToolTest, UpdateCheckAgainstTheServersCatalog) {
    WriteFile(Data("updates/qxrsoftwareversions.xml"),
              "<SoftwareProducts><Application Name=\"Folioview\" Version=\"" FOLIO_VERSION "\" URL=\"\"/></SoftwareProducts>");
    TRun run = Run({"update-check"});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("No Updates are currently available"));
    WriteFile(Data("updates/qxrsoftwareversions.xml"),
              "<SoftwareProducts><Application Name=\"Folioview\" Version=\"99.0\" URL=\"https://127.0.0.1:1/f.zip\"/>"
              "</SoftwareProducts>");
    run = Run({"update-check"});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "update: https://127.0.0.1:1/f.zip\n");
    EXPECT_TRUE(run.err.contains("Would you like to download it now?  [No]"));
}
