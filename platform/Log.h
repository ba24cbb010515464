#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

class QLockFile;

// The program log: time-stamped lines in a file of the log folder. A run starts a new file and
// keeps the files of earlier runs, numbered (".log.1" the newest); a file that grows past
// kRotateBytes is put aside the same way. Passwords never reach it. Each running program writes
// a file of its own: a second one beside a running first takes the next free name.
class TQXRLog {
public:
    static constexpr qint64 kRotateBytes = qint64(1) << 20;
    static constexpr int kKeptFiles = 5;

    // The log lives in dir, in a file named after the program title.
    TQXRLog(const QString& dir, const QString& title);
    ~TQXRLog();
    TQXRLog(const TQXRLog&) = delete;
    TQXRLog& operator=(const TQXRLog&) = delete;

    const QString& Dir() const { return fDir; }
    const QString& OutputFileName() const { return fFileName; }
    bool LoggingOn() const { return fOn; }
    // What the current file holds (this run's lines since the file was started).
    const QByteArray& Bytes() const { return fText; }
    qint64 Size() const { return fText.size(); }
    void SetLoggingOn(bool on) { fOn = on; }
    // Why the file could not be written; empty while it can. After a failure the lines are kept
    // in memory only: the log never stops the program.
    const QString& WriteError() const { return fWriteError; }

    // Appends one line and brings the file up to date.
    void Add(const QString& aStr);

    // "mm/dd/yyyy hh:mm:ss:zz", milliseconds with at least two digits.
    static QString TimeStamp(const QDateTime& when);
    // The line with every password it carries (an XML password or pass phrase, a "password="
    // value) replaced by asterisks.
    static QString Masked(const QString& line);

private:
    void StartFile();
    void Rotate();

    QByteArray fText;
    QString fDir;
    QString fTitle;
    QString fFileName;
    QString fWriteError;
    bool fOn = true;
    bool fStarted = false;
    qint64 fBytesInFile = -1; // what this run has written to the file; -1 before its first line
    std::unique_ptr<QLockFile> fLock;
};

// The one log of the process, created by the program's start-up; nullptr before that.
TQXRLog* ProgramLog();
void SetProgramLog(TQXRLog* log);
// Adds a line to the program log when there is one.
void LogLine(const QString& text);
// The program's log as every run writes it: in the per-user data folder, the folder About names
// for logs, under the program title.
std::unique_ptr<TQXRLog> OpenProgramLog(const QString& title);
