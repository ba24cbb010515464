#pragma once

#include <QString>
#include <QStringView>

// The server's request log: one line per request, appended to a file that is set aside as
// FILE.1 (FILE.2 ...) when it would grow beyond its limit, so the log never takes more than
// (kept + 1) times the limit.
class TRequestLog {
public:
    TRequestLog(const QString& path, qint64 maxBytes, int kept = 3);

    // Appends the line and a line end; the caller has made every field of it safe with Field.
    void Append(const QString& line);

    // Text from a client as one log field: control, format and line-separator characters and the
    // backslash are written as escapes (\x0a, \u2028, \\), so no text can start a line of its own
    // or pass for one; cut to maxChars characters (then "...").
    static QString Field(QStringView text, int maxChars = 256);

    const QString& Path() const { return fPath; }

private:
    void Rotate();

    QString fPath;
    qint64 fMaxBytes;
    int fKept;
};
