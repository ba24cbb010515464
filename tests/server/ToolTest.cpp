/*
 * Runs the foliotool program as a child process against the fixture's docserver and checks its
 * exit codes, standard output, standard error and the files it leaves. ToolTest::Run adds the
 * server's URL and CA file unless told not to, writes optional standard input and gathers the
 * result in a TRun. All tests share the scratch home of TServerTestEnvironment, so the paths of
 * the account file, the settings and the upload queue are built from Home(). One test runs the
 * tool on a pseudo-terminal and another against a TStallingServer that never answers.
 */
#include "ServerTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QProcess>

#include "StallingServer.h"
#include "platform/Registry.h"
#include "platform/Settings.h"

namespace {

struct TRun {
    int rc = -1;
    QString out;
    QString err;
};

class ToolTest : public DocServerTest {
protected:
    // args is taken by value so the server options can be appended without changing the caller's
    // list. Passing false lets a test give its own --server and --ca, or leave them out.
    TRun Run(QStringList args, bool withServer = true, const QByteArray& input = QByteArray()) {
        if (withServer)
            args << "--server" << fServer.BaseUrl() << "--ca" << fServer.CaFile();
        QProcess tool;
        tool.start(QStringLiteral(FOLIOTOOL_PROGRAM), args);
        // The input channel is closed after writing, so a tool reading standard input sees end of
        // file rather than waiting. With empty input this reads as "no password given".
        tool.write(input);
        tool.closeWriteChannel();
        // If the tool does not finish within 120 s the expectation fails, but whatever was
        // produced is still returned.
        EXPECT_TRUE(tool.waitForFinished(120000));
        return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
                QString::fromLocal8Bit(tool.readAllStandardError())};
    }
    static QString Demo(const char* name) { return QDir(QStringLiteral(FOLIO_SAMPLES_DIR)).filePath(name); }
    static QString UserConfig() { return ReadFile(TServerTestEnvironment::Home() + "/config/Quillory/Folioview.conf"); }
    // Where foliotool keeps the account without a secret store (the test has no session bus).
    static QString AccountFile() { return TServerTestEnvironment::Home() + "/data/Quillory/Folioview/private/account"; }
};

} // namespace

// The password comes on standard input (a terminal would be asked without echo); the account is
// kept in a file only the user can read, never in the settings.
TEST_F(ToolTest, LogInStoresTheAccountOnlyWhenAccepted) {
    // A wrong password on standard input must fail with exit code 1 and store nothing.
    TRun run = Run({"login", Demo("demo.qrb"), "--email", kEmail}, true, "wrong\n");
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Invalid user name or password.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(AccountFile()));
    // Neither input nor a terminal is given, so the final line of standard error names the missing
    // password.
    EXPECT_EQ(Run({"login", Demo("demo.qrb"), "--email", kEmail}).err.trimmed().split('\n').last(),
              "foliotool: no password given");

    run = Run({"login", Demo("demo.qrb"), "--email", kEmail}, true, QByteArray(kPassword) + "\n");
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Logged in as Demo Closer\n");
    EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
    QByteArray stored = ReadFile(AccountFile());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(kPassword));
    // ReadUser and WriteUser are Qt's bits for the current user, who owns the file. Group and
    // other bits must all be clear.
    EXPECT_EQ(QFileInfo(AccountFile()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The settings file must not gain a DataZ entry.
    EXPECT_FALSE(UserConfig().contains("DataZ"));

    // --password still serves scripts, with a warning.
    run = Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("foliotool: warning: a password on the command line can be read by other users"))
        << run.err.toStdString();
    // The stored account is kept here so the failed login below can be shown to leave it byte for
    // byte.
    stored = ReadFile(AccountFile());

    // Without --ca the private authority is not trusted.
    run = Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword, "--server", fServer.BaseUrl()},
              false);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(
        run.err.contains("The document server at 127.0.0.1:" + QString::number(fServer.Port()) + " cannot be reached."))
        << run.err.toStdString();
    // The refused connection must not touch the account saved by the previous login.
    EXPECT_EQ(ReadFile(AccountFile()), stored);
}

// On a terminal the password is asked for and what is typed is not shown.
TEST_F(ToolTest, LogInOnATerminalAsksWithoutEcho) {
    // The program path and arguments are prepared before the fork, so the child only calls execv
    // or _exit.
    const QByteArray program = FOLIOTOOL_PROGRAM;
    const QList<QByteArray> args = {"foliotool",
                                    "login",
                                    Demo("demo.qrb").toLocal8Bit(),
                                    "--email",
                                    kEmail,
                                    "--server",
                                    fServer.BaseUrl().toLocal8Bit(),
                                    "--ca",
                                    fServer.CaFile().toLocal8Bit()};
    int terminal = -1;
    // forkpty gives the child a terminal as its standard streams and puts the controlling side in
    // terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The pointers refer to the QByteArrays in args, which stay alive in the child until execv
        // replaces it.
        std::vector<char*> argv;
        for (const QByteArray& a : args)
            argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        execv(program.constData(), argv.data());
        // If exec fails, exit status 127 makes the exit check below fail.
        _exit(127);
    }
    QByteArray screen;
    // What the terminal shows, until `until` appears or the program ends (60 s at most).
    const auto readUntil = [&](const QByteArray& until) {
        // At most 600 polls of 100 ms, which is 60 s. A read of 0 or an error, as once the child
        // has closed its terminal, ends the loop early.
        for (int waited = 0; !screen.contains(until) && waited < 600; ++waited) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            screen.append(buffer, n);
        }
    };
    readUntil("Password: ");
    // The 10 bytes are the demo password and a newline.
    ASSERT_EQ(write(terminal, "demo-pass\n", 10), 10);
    readUntil("Logged in as Demo Closer");
    int status = 0;
    // A program that still waits for its password is stopped rather than waited for.
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 100)
            kill(child, SIGKILL);
        usleep(100000);
    }
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.toStdString();
    EXPECT_TRUE(screen.contains("Password: ")) << screen.toStdString();
    EXPECT_TRUE(screen.contains("Logged in as Demo Closer")) << screen.toStdString();
    // Echo is off while the password is read, so the typed text never shows on the screen.
    EXPECT_FALSE(screen.contains(kPassword)) << screen.toStdString();
}

// Each outcome has its own exit code: 0 when saved, 3 when the package needs a --pass, 4 for a
// notice, and 5 with a message for an unknown code.
TEST_F(ToolTest, FetchByCodeWithItsExitCodes) {
    const QString out = fUser.filePath("fetched.shf");
    TRun run = Run({"fetch", "DEMO-4711", "-o", out});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(out), Sample("demo.shf"));
    EXPECT_EQ(Run({"fetch", "SECURE-4711", "-o", out}).rc, 3);
    EXPECT_EQ(Run({"fetch", "SECURE-4711", "--pass", "maple", "-o", fUser.filePath("secure.shf")}).rc, 0);
    EXPECT_EQ(Run({"fetch", "NOTICE-4711", "-o", out}).rc, 4);
    // The notice is saved as a page in the user folder.
    EXPECT_TRUE(QFile::exists(fUser.filePath("Netparcels.htm")));
    run = Run({"fetch", "UNKNOWN", "-o", out});
    EXPECT_EQ(run.rc, 5);
    EXPECT_TRUE(run.err.contains("Invalid code. Try again?"));
    // fetch-url carries its own full URL, so the server options are left out and only --ca is
    // given.
    run = Run({"fetch-url", Url("/packages/demo.shf"), "-o", fUser.filePath("url.shf"), "--ca", fServer.CaFile()},
              false);
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(fUser.filePath("url.shf")), Sample("demo.shf"));
}

// A server that hands out random bytes or an error page as the package: nothing is saved, a
// package already there stays, and the exit code says why.
TEST_F(ToolTest, WhatIsNoPackageIsNotSaved) {
    const QString existing = fUser.filePath("existing.shf");
    WriteFile(existing, Sample("demo.shf"));
    const QString fresh = fUser.filePath("fresh.shf");
    const QString ca = fServer.CaFile();
    // bytes is the size the tool must report for what arrived. The values come from the fixture
    // server's answers.
    const struct {
        QStringList args;
        qsizetype bytes;
    } cases[] = {
        {{"fetch", "GARBAGE-4711", "-o", existing}, 538},
        {{"fetch", "GARBAGE-4711", "-o", fresh}, 538},
        {{"fetch-url", Url("/packages/garbage.shf"), "-o", existing, "--ca", ca}, 538},
        {{"fetch-url", Url("/packages/error.shf"), "-o", fresh, "--ca", ca}, 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString out = c.args[c.args.indexOf("-o") + 1];
        // Only fetch takes --server; fetch-url already has its URL and CA.
        const TRun run = Run(c.args, c.args.first() == "fetch");
        EXPECT_EQ(run.rc, 6);
        EXPECT_TRUE(run.err.contains(QStringLiteral("what arrived (%1 bytes) is not a package").arg(c.bytes)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Nothing was written to " + out)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(ReadFile(existing), Sample("demo.shf"));
    EXPECT_FALSE(QFile::exists(fresh));
    // Hidden files are listed too, so any leftover temporary file from a partial write would be
    // caught.
    EXPECT_EQ(QDir(fUser.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.shf"});
}

// A server that stops answering ends the fetch after the stored idle time, with the reason, and
// nothing is written.
TEST_F(ToolTest, FetchFromAServerThatStopsAnsweringEndsWithTheReason) {
    // trickleEveryMs 0: the server accepts and reads but never sends a byte.
    TStallingServer silent(0);
    ASSERT_TRUE(silent.Listening());
    // The settings foliotool reads: the default files under the test's home.
    TQXRRegistry toolSettings;
    const auto setIdle = [&](int seconds) {
        // The registry is swapped so SetTransferIdleSeconds writes to the tool's settings, then
        // put back so this process's own store is unchanged.
        TQXRRegistry* previous = SetQXRRegistry(&toolSettings);
        SetTransferIdleSeconds(seconds);
        SetQXRRegistry(previous);
    };
    // A 1 s idle time keeps the test short, and the expected message must say "after 1 s".
    setIdle(1);
    const QString out = fUser.filePath("fetched.shf");
    const TRun run = Run({"fetch", "DEMO-4711", "-o", out, "--server", silent.Url(QString())}, false);
    // The shared home outlives this test, so the idle time is set back to 60 right after the run.
    setIdle(60);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("error: The request to the document server at 127.0.0.1:%1 was given up: "
                                        "the server stopped answering after 1 s.")
                             .arg(QUrl(silent.Url(QString())).port())))
        << run.err.toStdString();
    // The tool must report the idle reason, not the generic cancellation text.
    EXPECT_FALSE(run.err.contains("Operation canceled")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ToolTest, UploadAndEmailWithTheStoredAccount) {
    // Logging in stores the account, so the upload and email below run without credentials.
    ASSERT_EQ(Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword}).rc, 0);
    TRun run = Run({"upload", Demo("demo.qrb")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("UploadAnnotation: 2 annotation entries recorded for worksheet 4711."));
    EXPECT_FALSE(QDir(Data("uploads/4711")).entryList({"*UploadAnnotation.xml"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(Data("uploads/4711/attachments")).entryList(QDir::Files), QStringList{"appraisal.zip"});

    // The message has two lines; the check below finds its second line in a Note element.
    run = Run({"email", Demo("demo.qrb"), "--to", "buyer@x.example, agent@y.example", "--forms", "1003.010,DISC.200",
               "--annotatable", "1003.010", "--days", "61", "--message", "Please sign.\nThanks"});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "The documents were successfully emailed.\n");
    const QStringList outbox = QDir(Data("outbox")).entryList(QDir::Files);
    ASSERT_EQ(outbox.size(), 1);
    const QByteArray email = ReadFile(Data("outbox/" + outbox[0]));
    EXPECT_TRUE(email.contains("<Format BorrowerNumber=\"1\" Annotatable=\"Y\">1003.010</Format>"));
    EXPECT_EQ(email.count("<Format "), 3);      // the application and the disclosure of both borrowers
    EXPECT_FALSE(email.contains("DaysToLive")); // 61 days is out of range: the default 3
    EXPECT_TRUE(email.contains("<Note><![CDATA[Thanks]]></Note>"));

    run = Run({"email", Demo("demo.qrb"), "--to", "nobody"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Folioview does not recognize \"nobody\".  Please enter a valid email address."));
    run = Run({"email", Demo("demo.qrb"), "--to", "a@x.example", "--forms", "appraisal"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("Emailing attachments only is not allowed at this time."));
    // Both refused emails wrote nothing: the outbox still holds only the first one.
    EXPECT_EQ(QDir(Data("outbox")).entryList(QDir::Files).size(), 1);
}

TEST_F(ToolTest, AnUploadWithoutAnAnswerIsQueued) {
    ASSERT_EQ(Run({"login", Demo("demo.qrb"), "--email", kEmail, "--password", kPassword}).rc, 0);
    const QString base = fServer.BaseUrl();
    const QString ca = fServer.CaFile();
    // The URL and CA are read before stopping, so the upload is aimed at an address where nothing
    // answers.
    fServer.Stop();
    TRun run = Run({"upload", Demo("demo.qrb"), "--server", base, "--ca", ca}, false);
    // Exit code 3 here means the request was queued rather than sent.
    EXPECT_EQ(run.rc, 3) << run.err.toStdString();
    const QString queue = TServerTestEnvironment::Home() + "/data/Quillory/Folioview/uploadstatus.xml";
    const QByteArray queued = ReadFile(queue);
    EXPECT_TRUE(queued.contains("UploadAnnotation"));
    // The queue file must hold no account email.
    EXPECT_FALSE(queued.contains(kEmail));

    // The server restarts on a new port. Run's default options follow it, and the tool sends the
    // queue before the new request.
    RestartServer();
    run = Run({"upload", Demo("demo.qrb")});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("The upload was successful."));
    // Once the queue has been sent, its file is removed.
    EXPECT_FALSE(QFile::exists(queue));
    // The queued request and the new one both arrived.
    EXPECT_EQ(QDir(Data("uploads/4711")).entryList({"*UploadAnnotation.xml"}, QDir::Files).size(), 2);
}

TEST_F(ToolTest, UpdateCheckAgainstTheServersCatalog) {
    // The catalog lists the build's own FOLIO_VERSION, so no update is offered.
    WriteFile(Data("updates/qxrsoftwareversions.xml"),
              "<SoftwareProducts><Application Name=\"Folioview\" Version=\"" FOLIO_VERSION
              "\" URL=\"\"/></SoftwareProducts>");
    // Without the publisher's key nothing is checked.
    TRun run = Run({"update-check"});
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains("error: Program updates cannot be checked: this copy of Folioview has no key"))
        << run.err.toStdString();
    // With the public key given, the check goes ahead and finds nothing newer.
    run = Run({"update-check", "--update-key", UpdateKeyFile()});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("No Updates are currently available"));
    // Version 99.0 is newer than the build, so this entry counts as an update.
    WriteFile(Data("updates/qxrsoftwareversions.xml"),
              "<SoftwareProducts><Application Name=\"Folioview\" Version=\"99.0\" URL=\"https://127.0.0.1:1/f.zip\"/>"
              "</SoftwareProducts>");
    run = Run({"update-check", "--update-key", UpdateKeyFile()});
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "update: https://127.0.0.1:1/f.zip\n");
    // The question goes to standard error, while standard output holds only the update line.
    EXPECT_TRUE(run.err.contains("Would you like to download it now?  [No]"));
}
