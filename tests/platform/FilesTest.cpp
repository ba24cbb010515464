#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/UserFolders.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    EXPECT_THROW(WriteFileAtomically(path,
                                     [](QIODevice& out) {
                                         out.write("partial");
                                         throw EFolioError("building the file failed");
                                     }),
                 EFolioError);
    EXPECT_EQ(ReadAll(path), "good");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pkg.qrb"}); // no leftovers
    EXPECT_THROW(WriteFileAtomically(dir.filePath("no/such/folder/x"), QByteArray("x")), EFolioError);
}

// A disk that fills up while the file is written: whatever the size (below the stream buffers
// of the libraries, at a package's size, far above), the old file stays whole, nothing is left
// behind, and the error names the file and the cause.
TEST(Files, AtomicWriteOnAFullDiskKeepsTheOldFile) {
    constexpr rlim_t kRoom = 4096;
    const QByteArray original(3000, 'o');
    for (const qsizetype size : {qsizetype(5000), qsizetype(13079), qsizetype(100000)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString path = dir.filePath("demo.qrb");
        WriteFileAtomically(path, original);
        QString message;
        {
            TFileSizeLimit full(kRoom);
            try {
                WriteFileAtomically(path, QByteArray(size, 'n'));
            } catch (const EFolioError& e) {
                message = e.Message();
            }
        }
        EXPECT_EQ(message, "Cannot write file " + path + ": File too large");
        EXPECT_EQ(ReadAll(path), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"demo.qrb"});
    }
}

TEST(Files, AtomicWritePermissions) {
    QTemporaryDir dir;
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    const mode_t previousMask = ::umask(022);
    const QString shared = dir.filePath("shared.qrb");
    WriteFileAtomically(shared, QByteArray("a"));
    EXPECT_EQ(mode(shared), 0644u); // a new file as the umask says
    ::chmod(QFile::encodeName(shared).constData(), 0640);
    WriteFileAtomically(shared, QByteArray("b"));
    EXPECT_EQ(mode(shared), 0640u); // an existing file keeps its own

    const QString secret = dir.filePath("user.conf");
    WriteFileAtomically(secret, QByteArray("a"), TFileAccess::Private);
    EXPECT_EQ(mode(secret), 0600u);
    ::chmod(QFile::encodeName(secret).constData(), 0644);
    WriteFileAtomically(secret, QByteArray("b"), TFileAccess::Private);
    EXPECT_EQ(mode(secret), 0600u); // a private file that others could read is closed again
    ::umask(previousMask);
    EXPECT_EQ(ReadAll(secret), "b");
}

TEST(Files, AtomicWriteThroughALinkReplacesItsTarget) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.shf");
    const QString link = dir.filePath("link.shf");
    WriteFileAtomically(real, QByteArray("old"));
    ASSERT_TRUE(QFile::link(real, link));
    WriteFileAtomically(link, QByteArray("new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), "new");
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
