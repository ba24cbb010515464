#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Files, FileNamePart) {
    EXPECT_EQ(FileNamePart("C:\\loans\\pkg.qrb"), "pkg.qrb");
    EXPECT_EQ(FileNamePart("/home/u/pkg.shf"), "pkg.shf");
    EXPECT_EQ(FileNamePart("C:pkg.shf"), "pkg.shf");
    EXPECT_EQ(FileNamePart("plain"), "plain");
    EXPECT_EQ(FileNamePart("dir/"), "");
    EXPECT_EQ(FileNamePart("x/" + QString(80, 'n')), QString(64, 'n'));
}

TEST(Files, AtomicWriteReplacesOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pkg.qrb");
    WriteFileAtomically(path, QByteArray("good"));
    EXPECT_EQ(ReadAll(path), "good");
    EXPECT_THROW(WriteFileAtomically(path, [](QIODevice& out) {
                     out.write("partial");
                     throw EFolioError("building the file failed");
                 }),
                 EFolioError);
    EXPECT_EQ(ReadAll(path), "good");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pkg.qrb"}); // no leftovers
    EXPECT_THROW(WriteFileAtomically(dir.filePath("no/such/folder/x"), QByteArray("x")), EFolioError);
}

TEST(Files, IsFileReadOnlyResetsThePermission) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pkg.shf");
    WriteFileAtomically(path, QByteArray("x"));
    EXPECT_FALSE(IsFileReadOnly(path, false, true));

    QFile::setPermissions(path, QFileDevice::ReadOwner);
    EXPECT_TRUE(IsFileReadOnly(path, false, false));

    TScriptedPrompt prompt;
    prompt.QueueAnswer(TPromptAnswer::No);
    EXPECT_TRUE(IsFileReadOnly(path, false, true));
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, path + " is marked as Read-Only.  Reset it so you can save modifications?");

    EXPECT_FALSE(IsFileReadOnly(path, true, true)); // silent: no question, attribute cleared
    EXPECT_EQ(prompt.Entries().size(), 1u);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

TEST(Files, PerUserDataFolderMovesTheOlderCompanyFolder) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir(home.path()).mkpath("Tamberly Inc/Folioview");
    WriteFileAtomically(home.filePath("Tamberly Inc/Folioview/QY_1_ShfletCRCs.xml"), QByteArray("<x/>"));
    const QString folder = PerUserDataFolder();
    EXPECT_EQ(folder, home.path() + "/Quillory/Folioview/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ReadAll(folder + "QY_1_ShfletCRCs.xml"), "<x/>");
    EXPECT_FALSE(QFileInfo::exists(home.filePath("Tamberly Inc")));
    qunsetenv("XDG_DATA_HOME");
}
