#include "docset/DocSetTrack.h"
#include "docset/History.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>

namespace {

std::vector<TTrackedForm> Forms(std::initializer_list<std::tuple<const char*, int, int>> list) {
    std::vector<TTrackedForm> forms;
    for (const auto& [name, borrower, crc] : list)
        forms.push_back({name, QString(name) + " title", borrower, crc, false});
    return forms;
}

std::vector<bool> Changed(const std::vector<TTrackedForm>& forms) {
    std::vector<bool> flags;
    for (const TTrackedForm& f : forms)
        flags.push_back(f.changed);
    return flags;
}

class HistoryCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + "/";
    }
    QByteArray FileBytes() {
        QFile f(HistoryFileName(path, "12345"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString path;
    TScriptedPrompt prompt;
};

} // namespace

TEST_F(HistoryCheck, FirstOpeningMarksNothingAndSecondMarksOnlyTheChangedForm) {
    auto first = Forms({{"F1", 1, 10}, {"F2", 1, 20}, {"F1", 2, 30}});
    THistoryCheckResult r = CheckTrackedFormsAgainstHistory("12345", path, first);
    EXPECT_TRUE(r.newHistoryFile);
    EXPECT_TRUE(r.recordedNewVersion);
    EXPECT_EQ(Changed(first), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(FileBytes().count("<Package ID=\"12345\">"), 2);

    // Same name, other borrower: tracked separately.
    auto second = Forms({{"F1", 1, 10}, {"F2", 1, 20}, {"F1", 2, 31}});
    r = CheckTrackedFormsAgainstHistory("12345", path, second);
    EXPECT_FALSE(r.newHistoryFile);
    EXPECT_TRUE(r.recordedNewVersion);
    EXPECT_EQ(Changed(second), (std::vector<bool>{false, false, true}));

    TDocSetTrack track;
    track.LoadHistory("12345", HistoryFileName(path, "12345"));
    EXPECT_EQ(track.GetCRC("Previous", "F1", "2"), 30);
    EXPECT_EQ(track.GetCRC("Current", "F1", "2"), 31);
    EXPECT_EQ(FileBytes().count("<Package ID=\"12345\">"), 2);
    EXPECT_TRUE(prompt.Entries().empty());
}

TEST_F(HistoryCheck, UnchangedPackageLeavesTheFileAloneAndKeepsTheMarks) {
    auto forms = Forms({{"F1", 1, 10}});
    CheckTrackedFormsAgainstHistory("12345", path, forms);
    auto changed = Forms({{"F1", 1, 11}});
    CheckTrackedFormsAgainstHistory("12345", path, changed);
    const QByteArray before = FileBytes();

    // Opening the same version again: nothing written, the difference to the previous
    // version is still shown.
    auto again = Forms({{"F1", 1, 11}});
    const THistoryCheckResult r = CheckTrackedFormsAgainstHistory("12345", path, again);
    EXPECT_FALSE(r.recordedNewVersion);
    EXPECT_TRUE(again[0].changed);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(HistoryCheck, NewFormIsMarkedChanged) {
    auto forms = Forms({{"F1", 1, 10}});
    CheckTrackedFormsAgainstHistory("12345", path, forms);
    auto grown = Forms({{"F1", 1, 10}, {"NEW", 1, 5}});
    CheckTrackedFormsAgainstHistory("12345", path, grown);
    EXPECT_EQ(Changed(grown), (std::vector<bool>{false, true}));
}

TEST_F(HistoryCheck, FailedSaveShowsTheAdviceAndStillMarks) {
    auto forms = Forms({{"F1", 1, 10}});
    CheckTrackedFormsAgainstHistory("12345", path, forms);
    auto changed = Forms({{"F1", 1, 11}});
    const THistoryCheckResult r = CheckTrackedFormsAgainstHistory("12345", path + "no-such-folder/", changed);
    // The folder is missing: the history starts as new, both versions are the same.
    EXPECT_TRUE(r.saveFailed);
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_TRUE(prompt.Entries()[0].text.endsWith("\n\nYou should contact your IT department to resolve this issue."));
    EXPECT_FALSE(changed[0].changed);

    // A folder that refuses writes: the check still marks from the history in memory.
    // chmod does not stop root, an immutable folder does.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool immutable = geteuid() == 0 && QProcess::execute("chattr", {"+i", path}) == 0;
    auto third = Forms({{"F1", 1, 12}});
    const THistoryCheckResult r2 = CheckTrackedFormsAgainstHistory("12345", path, third);
    if (immutable)
        QProcess::execute("chattr", {"-i", path});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!r2.saveFailed && geteuid() == 0 && !immutable)
        GTEST_SKIP() << "cannot make a folder refuse writes here";
    EXPECT_TRUE(r2.saveFailed);
    EXPECT_TRUE(third[0].changed);
    EXPECT_EQ(prompt.Entries().size(), 2u);
}

TEST_F(HistoryCheck, OldHistoryFilesAreDeleted) {
    const QDateTime now = QDateTime::currentDateTime();
    auto touch = [&](const QString& name, int daysOld) {
        QFile f(path + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const qint64 when = now.addDays(-daysOld).toSecsSinceEpoch();
        utimbuf times{when, when};
        ASSERT_EQ(utime(QFile::encodeName(path + name).constData(), &times), 0);
    };
    touch("QY_old_ShfletCRCs.xml", 31);
    touch("QY_new_ShfletCRCs.xml", 29);
    touch("other_old.xml", 40);
    touch("QY_old.txt", 40);
    EXPECT_EQ(DeleteOldHistoryFiles(path, now), 1);
    EXPECT_FALSE(QFileInfo::exists(path + "QY_old_ShfletCRCs.xml"));
    EXPECT_TRUE(QFileInfo::exists(path + "QY_new_ShfletCRCs.xml"));
    EXPECT_TRUE(QFileInfo::exists(path + "other_old.xml"));
    EXPECT_TRUE(QFileInfo::exists(path + "QY_old.txt"));
}
