#include "platform/Log.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <mutex>

namespace {
TQXRLog* gProgramLog = nullptr;
// Running programs beside each other write files of their own; more than this share the last.
constexpr int kFileNames = 9;
} // namespace

TQXRLog* ProgramLog() { return gProgramLog; }
void SetProgramLog(TQXRLog* log) { gProgramLog = log; }

void LogLine(const QString& text) {
    // Server flows log from their worker thread.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (gProgramLog)
        gProgramLog->Add(text);
}

std::unique_ptr<TQXRLog> OpenProgramLog(const QString& title) {
    return std::make_unique<TQXRLog>(PerUserDataFolder(), title);
}

TQXRLog::TQXRLog(const QString& dir, const QString& title)
    : fDir(dir), fTitle(title), fFileName(QDir(dir).filePath(title + ".log")) {}

TQXRLog::~TQXRLog() = default;

QString TQXRLog::TimeStamp(const QDateTime& when) {
    const int ms = when.time().msec();
    return when.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss:")) + QString::number(ms).rightJustified(2, u'0');
}

QString TQXRLog::Masked(const QString& line) {
    static const QRegularExpression element(QStringLiteral("(<(?:Password|PassPhrase)>)[^<]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression assignment(QStringLiteral("(password\\s*=\\s*)\\S+"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString masked = line;
    masked.replace(element, QStringLiteral("\\1*****"));
    masked.replace(assignment, QStringLiteral("\\1*****"));
    return masked;
}

void TQXRLog::StartFile() {
    fStarted = true;
    if (!QDir().mkpath(fDir)) {
        fWriteError = QStringLiteral("Cannot make the log folder %1").arg(fDir);
        return;
    }
    for (int n = 1; n <= kFileNames; ++n) {
        const QString name = QDir(fDir).filePath(n == 1 ? fTitle + QStringLiteral(".log")
                                                        : QStringLiteral("%1-%2.log").arg(fTitle).arg(n));
        auto lock = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
        if (lock->tryLock(0)) {
            fLock = std::move(lock);
            fFileName = name;
            break;
        }
    }
    // The earlier run's file is kept, not overwritten.
    if (QFileInfo::exists(fFileName))
        Rotate();
}

void TQXRLog::Rotate() {
    auto numbered = [this](int n) { return fFileName + u'.' + QString::number(n); };
    QFile::remove(numbered(kKeptFiles));
    for (int n = kKeptFiles - 1; n >= 1; --n)
        if (QFileInfo::exists(numbered(n)))
            QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(fFileName, numbered(1));
    fText.clear();
    fBytesInFile = -1;
}

void TQXRLog::Add(const QString& aStr) {
    if (!fOn)
        return;
    if (!fStarted)
        StartFile();
    const QByteArray line = ToAnsi(TimeStamp(Now()) + QStringLiteral("  ") + Masked(aStr)) + "\r\n";
    if (!fText.isEmpty() && fText.size() + line.size() > kRotateBytes) {
        if (fWriteError.isEmpty()) {
            Rotate();
        } else {
            // Kept in memory only: the older half goes.
            const qsizetype cut = fText.indexOf("\r\n", fText.size() / 2);
            fText.remove(0, cut < 0 ? fText.size() : cut + 2);
        }
    }
    fText += line;
    if (!fWriteError.isEmpty())
        return;

    // Appending keeps the file equal to the text without rewriting it for every line; when the
    // file is not what this run left (its first line, or changed behind our back) it is rewritten whole.
    QFile file(fFileName);
    const bool append = fBytesInFile >= 0 && QFileInfo(fFileName).size() == fBytesInFile;
    const QByteArray& bytes = append ? line : fText;
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // The stream's buffer is handed to the file by flush: a full disk shows there.
        fWriteError = QStringLiteral("Cannot write the log file %1: %2").arg(fFileName, file.errorString());
        return;
    }
    file.close();
    fBytesInFile = fText.size();
}
