#include "platform/IniFile.h"

#include <algorithm>

namespace {

bool PlainKeyCharacter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

QByteArray Hex(unsigned value, int digits) { return QByteArray::number(value, 16).rightJustified(digits, '0'); }

// Key and section names: letters, digits and "_-." as they are, "/" as "\", anything else as
// %XX (or %UXXXX beyond Latin-1).
QByteArray EscapedKey(const QString& key) {
    QByteArray out;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == '/')
            out += '\\';
        else if (PlainKeyCharacter(c))
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + Hex(c, 2);
        else
            out += "%U" + Hex(c, 4);
    }
    return out;
}

bool HexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Values always in double quotes, so commas, semicolons and outer blanks stay part of the one
// text. A leading "@" would announce a typed value: it is doubled.
QByteArray EscapedValue(const QString& value) {
    QString out = QStringLiteral("\"");
    if (value.startsWith(u'@'))
        out += u'@';
    bool afterHexEscape = false;
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        // A hex escape reads every hex digit after it: a digit that follows one is escaped too.
        if (c < 0x20 || (afterHexEscape && HexDigit(c))) {
            switch (c) {
            case '\n':
                out += QLatin1String("\\n");
                afterHexEscape = false;
                continue;
            case '\r':
                out += QLatin1String("\\r");
                afterHexEscape = false;
                continue;
            case '\t':
                out += QLatin1String("\\t");
                afterHexEscape = false;
                continue;
            default:
                out += QLatin1String("\\x") + QString::fromLatin1(Hex(c, 2));
                afterHexEscape = true;
                continue;
            }
        }
        afterHexEscape = false;
        if (c == '"' || c == '\\')
            out += u'\\';
        out += ch;
    }
    out += u'"';
    return out.toUtf8();
}

QByteArray EscapedSection(const QString& section) {
    // "General" (any case) is the section of top-level keys: a group of that name is escaped.
    if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return '%' + Hex(section.at(0).unicode(), 2) + EscapedKey(section.mid(1));
    return EscapedKey(section);
}

} // namespace

QByteArray IniFileText(QList<std::pair<QString, QString>> values) {
    const auto sectionOf = [](const QString& key) {
        const qsizetype slash = key.indexOf(u'/');
        return slash < 0 ? QString() : key.left(slash);
    };
    // Top-level keys first, then one section per first part of the path.
    std::stable_sort(values.begin(), values.end(), [&](const auto& a, const auto& b) {
        const QString sa = sectionOf(a.first);
        const QString sb = sectionOf(b.first);
        if (sa.isEmpty() != sb.isEmpty())
            return sa.isEmpty();
        return sa < sb;
    });
    QByteArray text;
    QString current;
    bool first = true;
    for (const auto& [key, value] : values) {
        const QString section = sectionOf(key);
        if (first || section != current) {
            if (!first)
                text += '\n';
            text += '[' + (section.isEmpty() ? QByteArray("General") : EscapedSection(section)) + "]\n";
            current = section;
            first = false;
        }
        const QString name = section.isEmpty() ? key : key.mid(section.size() + 1);
        text += EscapedKey(name) + '=' + EscapedValue(value) + '\n';
    }
    return text;
}
