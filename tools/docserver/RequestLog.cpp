/*
 * Writes the server's request log: Append checks the file's size before each line, and when that
 * line would take it past the limit, Rotate first drops PATH.kept, moves each PATH.i up to
 * PATH.(i+1), and renames the live file to PATH.1. Field is the separate step that makes client
 * text fit to stand inside one line.
 */
#include "RequestLog.h"

#include <QFile>
#include <QFileInfo>

// qMax keeps at least one set-aside file, so Rotate always has PATH.1 to move the live file to.
TRequestLog::TRequestLog(const QString& path, qint64 maxBytes, int kept)
    : fPath(path), fMaxBytes(maxBytes), fKept(qMax(1, kept)) {}

QString TRequestLog::Field(QStringView text, int maxChars) {
    QString out;
    int taken = 0;
    for (const char32_t c : text.toUcs4()) {
        // The test comes before a character is written, so exactly maxChars characters are kept:
        // maxChars 3 on "abcd" gives "abc...", and maxChars 0 gives "..." for any non-empty text.
        if (taken++ == maxChars) {
            out += QLatin1String("...");
            break;
        }
        const QChar::Category category = QChar::category(c);
        if (c == U'\\') {
            out += QLatin1String("\\\\");
        } else if (category == QChar::Other_Control || category == QChar::Other_Format ||
                   category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
                   category == QChar::Other_Surrogate) {
            out += c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'))
                             : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

void TRequestLog::Rotate() {
    QFile::remove(fPath + QStringLiteral(".%1").arg(fKept));
    for (int i = fKept - 1; i >= 1; --i)
        QFile::rename(fPath + QStringLiteral(".%1").arg(i), fPath + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(fPath, fPath + QStringLiteral(".1"));
}

void TRequestLog::Append(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    const qint64 size = QFileInfo(fPath).size();
    // Requiring size > 0 means an empty or absent file is never rotated, so a single line longer
    // than the limit is still written.
    if (size > 0 && size + bytes.size() > fMaxBytes)
        Rotate();
    QFile log(fPath);
    if (log.open(QIODevice::Append))
        log.write(bytes);
}
