#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The program log: time-stamped lines, written only in runs with the "debug" switch. It holds the
// whole log of this run in memory, and the file always holds exactly that.
class TQXRLog {
public:
    // The log lives in dir, in a file named after the program title.
    TQXRLog(const QString& dir, const QString& title);

    const QString& Dir() const { return fDir; }
    const QString& OutputFileName() const { return fFileName; }
    bool LoggingOn() const { return fOn; }
    const QByteArray& Bytes() const { return fText; }
    qint64 Size() const { return fText.size(); }
    void SetLoggingOn(bool on) { fOn = on; }

    // Appends one line and brings the file up to date. A file that cannot be written raises.
    void Add(const QString& aStr);

    // "mm/dd/yyyy hh:mm:ss:zz", milliseconds with at least two digits.
    static QString TimeStamp(const QDateTime& when);

private:
    QByteArray fText;
    QString fDir;
    QString fFileName;
    bool fOn = true;
    qint64 fBytesInFile = -1; // what this run has written to the file; -1 before the first line
};

// The one log of the process, created by the program's start-up; nullptr before that.
TQXRLog* ProgramLog();
void SetProgramLog(TQXRLog* log);
// Adds a line to the program log when there is one.
void LogLine(const QString& text);
