#include "platform/AtomicFile.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Cause(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

[[noreturn]] void Raise(const char* what, const QString& path, int code) {
    throw EFolioError(
        QStringLiteral("%1 %2: %3").arg(QLatin1String(what), QDir::toNativeSeparators(path), Cause(code)));
}

// The temporary file beside the target; removed unless it became the target.
class TTemporaryFile {
public:
    TTemporaryFile(const QString& folder, const QString& name, mode_t mode) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString candidate = QDir(folder).filePath(
                QStringLiteral(".%1.%2").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                       QLatin1Char('0')));
            fPath = QFile::encodeName(candidate);
            // The umask applies to a shared file as it would to any new file of the user's.
            fFd = ::open(fPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fFd >= 0 || errno != EEXIST)
                break;
        }
        fError = fFd < 0 ? errno : 0;
    }
    ~TTemporaryFile() {
        if (fFd >= 0)
            ::close(fFd);
        if (!fRenamed && !fPath.isEmpty())
            ::unlink(fPath.constData());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    int Fd() const { return fFd; }
    int OpenError() const { return fError; }
    // 0 or the errno of the failed step.
    int WriteAll(const QByteArray& bytes) {
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fFd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return EIO;
            p += n;
            left -= n;
        }
        return 0;
    }
    int Close() {
        const int fd = fFd;
        fFd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    int RenameTo(const QByteArray& target) {
        if (::rename(fPath.constData(), target.constData()) != 0)
            return errno;
        fRenamed = true;
        return 0;
    }

private:
    QByteArray fPath;
    int fFd = -1;
    int fError = 0;
    bool fRenamed = false;
};

// A rename is on disk only once its folder is; a file system that cannot sync a folder still
// has the file itself synced.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes, TFileAccess access) {
    WriteFileAtomically(path, std::vector<QByteArray>{bytes}, access);
}

void WriteFileAtomically(const QString& path, const std::vector<QByteArray>& pieces, TFileAccess access) {
    WriteFileAtomically(
        path, pieces.size(), [&](size_t i) { return pieces[i]; }, access);
}

void WriteFileAtomically(const QString& path, size_t count, const std::function<QByteArray(size_t)>& piece,
                         TFileAccess access) {
    QFileInfo info(path);
    // A link stays a link: its target is what gets replaced.
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QString target = info.absoluteFilePath();
    const QString folder = info.absolutePath();

    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const mode_t mode = access == TFileAccess::Private ? 0600 : exists ? (existing.st_mode & 07777) : 0666;

    TTemporaryFile temporary(folder, info.fileName(), mode);
    if (temporary.Fd() < 0)
        Raise("Cannot create file", target, temporary.OpenError());
    // The creation mode passed the umask; an existing file's permissions are kept exactly.
    if (access == TFileAccess::Private || exists)
        if (::fchmod(temporary.Fd(), mode) != 0)
            Raise("Cannot create file", target, errno);
    for (size_t i = 0; i < count; ++i)
        if (const int error = temporary.WriteAll(piece(i)))
            Raise("Cannot write file", target, error);
    if (::fsync(temporary.Fd()) != 0)
        Raise("Cannot write file", target, errno);
    if (const int error = temporary.Close())
        Raise("Cannot write file", target, error);
    if (const int error = temporary.RenameTo(QFile::encodeName(target)))
        Raise("Cannot replace file", target, error);
    SyncFolder(folder);
}

void WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& writer, TFileAccess access) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer(buffer);
    buffer.close();
    WriteFileAtomically(path, buffer.data(), access);
}
