#include "platform/Log.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Log, LinesCarryTheTimeStampAndTheFileEqualsTheRun) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Quillory/Folioview");
    // A previous run's file is put aside by this run's first line.
    QDir().mkpath(folder);
    QFile old(folder + "/Folioview.log");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous run\r\n");
    old.close();

    SetFixedNow(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7, 8)));
    TQXRLog log(folder, "Folioview");
    log.Add("Folioview : About to Initialize");
    SetFixedNow(QDateTime(QDate(2026, 3, 4), QTime(13, 45, 59, 123)));
    log.Add("Main : On create; start");
    SetFixedNow(QDateTime());

    const QByteArray expected = "03/04/2026 09:05:07:08  Folioview : About to Initialize\r\n"
                                "03/04/2026 13:45:59:123  Main : On create; start\r\n";
    EXPECT_EQ(log.OutputFileName(), folder + "/Folioview.log");
    EXPECT_EQ(log.Bytes(), expected);
    EXPECT_EQ(ReadAll(log.OutputFileName()), expected);
    EXPECT_EQ(ReadAll(folder + "/Folioview.log.1"), "previous run\r\n");
}

TEST(Log, EveryRunKeepsTheLastFilesAndALongRunRotates) {
    QTemporaryDir dir;
    for (int run = 1; run <= TQXRLog::kKeptFiles + 2; ++run) {
        TQXRLog log(dir.path(), "Folioview");
        log.Add(QString("run %1").arg(run));
    }
    // The newest run in the file, the ones before numbered from the newest, no more than kept.
    EXPECT_TRUE(ReadAll(dir.filePath("Folioview.log")).endsWith("run 7\r\n"));
    for (int n = 1; n <= TQXRLog::kKeptFiles; ++n)
        EXPECT_TRUE(ReadAll(dir.filePath(QString("Folioview.log.%1").arg(n)))
                        .endsWith(QString("run %1\r\n").arg(7 - n).toLatin1()))
            << n;
    EXPECT_FALSE(QFile::exists(dir.filePath(QString("Folioview.log.%1").arg(TQXRLog::kKeptFiles + 1))));

    QTemporaryDir longRun;
    TQXRLog log(longRun.path(), "Folioview");
    const QString line(1000, u'x');
    const int lines = int(TQXRLog::kRotateBytes / 1000) + 10;
    for (int i = 0; i < lines; ++i)
        log.Add(line);
    const qint64 current = QFileInfo(log.OutputFileName()).size();
    const qint64 previous = QFileInfo(log.OutputFileName() + ".1").size();
    EXPECT_LE(previous, TQXRLog::kRotateBytes);
    EXPECT_GT(previous, TQXRLog::kRotateBytes - 2000);
    EXPECT_GT(current, 0);
    EXPECT_EQ(ReadAll(log.OutputFileName()), log.Bytes()); // memory holds the current file only
}

TEST(Log, PasswordsNeverReachTheFile) {
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"      <Password>s3cret</Password>", "      <Password>*****</Password>"},
        {"<UserName>u</UserName><Password>p&amp;w", "<UserName>u</UserName><Password>*****"},
        {"<passphrase>maple</passphrase> sent", "<passphrase>*****</passphrase> sent"},
        {"started with: demo.qrb email=a@b.example password=hunter2 /debug",
         "started with: demo.qrb email=a@b.example password=***** /debug"},
        {"Login : a@b.example logged in", "Login : a@b.example logged in"},
    };
    QTemporaryDir dir;
    TQXRLog log(dir.path(), "Folioview");
    for (const auto& c : cases) {
        EXPECT_EQ(TQXRLog::Masked(c.line), c.logged) << c.line;
        log.Add(c.line);
    }
    const QByteArray file = ReadAll(log.OutputFileName());
    for (const char* secret : {"s3cret", "p&amp;w", "maple", "hunter2"})
        EXPECT_FALSE(file.contains(secret)) << secret;
}

TEST(Log, ASecondRunningProgramWritesAFileOfItsOwnAndAFailedFileStopsNothing) {
    QTemporaryDir dir;
    TQXRLog first(dir.path(), "Folioview");
    first.Add("first");
    TQXRLog second(dir.path(), "Folioview");
    second.Add("second");
    EXPECT_EQ(second.OutputFileName(), dir.filePath("Folioview-2.log"));
    first.Add("first again");
    EXPECT_EQ(ReadAll(first.OutputFileName()), first.Bytes());
    EXPECT_EQ(ReadAll(second.OutputFileName()), second.Bytes());

    // A folder that cannot be made: the lines stay in memory and the caller goes on.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TQXRLog broken(dir.filePath("blocker/logs"), "Folioview");
    EXPECT_NO_THROW(broken.Add("kept"));
    EXPECT_FALSE(broken.WriteError().isEmpty());
    EXPECT_TRUE(broken.Bytes().endsWith("kept\r\n"));
}

TEST(Log, NothingIsWrittenWhenLoggingIsOff) {
    QTemporaryDir dir;
    TQXRLog log(dir.filePath("logs"), "Folioview");
    log.SetLoggingOn(false);
    log.Add("Main : On create; start");
    EXPECT_EQ(log.Size(), 0);
    EXPECT_FALSE(QFile::exists(log.OutputFileName()));
}

TEST(Log, AFileChangedBehindTheLogIsRewrittenWhole) {
    QTemporaryDir dir;
    TQXRLog log(dir.path(), "Folioview");
    log.Add("one");
    QFile f(log.OutputFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("tampered");
    f.close();
    log.Add("two");
    EXPECT_EQ(ReadAll(log.OutputFileName()), log.Bytes());
}
