#include "platform/Log.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
TQXRLog* gProgramLog = nullptr;
}

TQXRLog* ProgramLog() { return gProgramLog; }
void SetProgramLog(TQXRLog* log) { gProgramLog = log; }

void LogLine(const QString& text) {
    if (gProgramLog)
        gProgramLog->Add(text);
}

TQXRLog::TQXRLog(const QString& dir, const QString& title)
    : fDir(dir), fFileName(QDir(dir).filePath(title + ".log")) {}

QString TQXRLog::TimeStamp(const QDateTime& when) {
    const int ms = when.time().msec();
    return when.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss:")) +
           QString::number(ms).rightJustified(2, u'0');
}

void TQXRLog::Add(const QString& aStr) {
    if (!fOn)
        return;
    const QByteArray line = ToAnsi(TimeStamp(Now()) + QStringLiteral("  ") + aStr) + "\r\n";
    fText += line;

    QDir().mkpath(fDir);
    // Appending keeps the file equal to the stream without rewriting it for every line; when the
    // file is not what this run left (first line, or changed behind our back) it is rewritten whole.
    QFile file(fFileName);
    const bool append = fBytesInFile >= 0 && QFileInfo(fFileName).size() == fBytesInFile;
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFolioError(QStringLiteral("Cannot write the log file %1: %2").arg(fFileName, file.errorString()));
    const QByteArray& bytes = append ? line : Bytes();
    // The stream's buffer is handed to the file by flush: a full disk shows there.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EFolioError(QStringLiteral("Cannot write the log file %1: %2").arg(fFileName, file.errorString()));
    file.close();
    fBytesInFile = Size();
}
