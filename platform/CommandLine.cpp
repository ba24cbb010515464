#include "platform/CommandLine.h"

#include "platform/Prompt.h"

namespace {

QStringList gCommandLine;

// Only the letters a-z are upper-cased, as the original comparison did.
QString UpperAscii(const QString& s) {
    QString out(s);
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// "/NAME=1" -> "N=1": drop one leading "/", then everything between the first character and the
// first "=".
QString Shortened(QString s) {
    if (s.startsWith(u'/'))
        s.remove(0, 1);
    const qsizetype eq = s.indexOf(u'=');
    if (eq > 1)
        s.remove(1, eq - 1);
    return s;
}

bool ArgumentMatches(const QString& argument, const QString& aSwitch) {
    const QString p = UpperAscii(argument);
    const QString s = UpperAscii(aSwitch).trimmed();
    if (p == s || p.contains(s))
        return true;
    return Shortened(p).contains(u'/' + Shortened(s));
}

// The argument counter of the original was one byte wide.
qsizetype LastExaminedIndex() { return std::min<qsizetype>(gCommandLine.size() - 1, 255); }

int FirstMatch(const QString& aSwitch) {
    for (qsizetype i = 1; i <= LastExaminedIndex(); ++i)
        if (ArgumentMatches(gCommandLine[i], aSwitch))
            return int(i);
    return -1;
}

} // namespace

void SetCommandLine(const QStringList& arguments) { gCommandLine = arguments; }

const QStringList& CommandLine() { return gCommandLine; }

QString FirstArgument() { return gCommandLine.size() > 1 ? gCommandLine[1] : QString(); }

bool SwitchPresent(const QString& aSwitch) { return FirstMatch(aSwitch) >= 0; }

int SwitchIntValue(const QString& aSwitch) {
    const int index = FirstMatch(aSwitch);
    if (index < 0)
        return -1;
    const QString& argument = gCommandLine[index];
    const qsizetype eq = argument.indexOf(u'=');
    const QString text = (eq < 0 ? argument : argument.mid(eq + 1)).left(255);
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString SwitchTextValue(const QString& name, bool caseInsensitive) {
    const QString prefix = name + u'=';
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype i = 1; i < gCommandLine.size(); ++i)
        if (gCommandLine[i].startsWith(prefix, cs))
            return gCommandLine[i].mid(prefix.size());
    return QString();
}

QString CommandLineHelpText() {
    return QStringList{
        "Syntax:",
        "Folioview.exe   Shflet filename | PCL filename | QRB filename ",
        "",
        "/NoTaskBar     : Does not display Folioview in user's taskbar",
        "/NAME=0|1      : 0=disables names on forms     1=enables form names",
        "/BARCODE=0|1   : 0=disables barcodes on forms  1=enables barcodes on forms",
        "/NoParsePCL    : Don't parse PCL forms to determine # of pages in form",
        "/AllowSave     : Allow user to save document changes",
        "/Instance 999  : The instance number is used to position the main form on the screen",
        "email=jane.doe@example.com : your email address (no spaces)",
        "password=secret : your quillory password (no spaces)",
    }
        .join(u'\n');
}

void ShowCommandLineHelp() { ShowMessageBox(CommandLineHelpText(), TMessageKind::Information); }
