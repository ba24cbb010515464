#include "platform/Log.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    // A previous run's file is replaced by this run's first line.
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
