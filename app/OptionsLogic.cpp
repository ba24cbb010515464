#include "app/OptionsLogic.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVersionNumber>

const char* const kNoScannerMessage =
    "No Scanner has been detected. Please make sure the Scanner is properly installed or turned on.";

const std::array<TOptionsControl, 21> kOptionsPermissionControls = {{
    {TPermissions::btnCreateShortCut, false},
    {TPermissions::btnRegisterFileTypes, false},
    {TPermissions::edLetterTray, true},
    {TPermissions::edLegalTray, true},
    {TPermissions::cbxBarCodes, true},
    {TPermissions::cbxFormNames, true},
    {TPermissions::cbxPrintAllOnLegal, true},
    {TPermissions::cbxPrintMode, true},
    {TPermissions::edAdditionalCopies, true},
    {TPermissions::edOriginal, true},
    {TPermissions::edFirstCopy, true},
    {TPermissions::edSecondCopy, true},
    {TPermissions::edThirdCopy, true},
    {TPermissions::rgFillColor, false},
    {TPermissions::cbxAntiAliasImage, false},
    {TPermissions::edPollInterval, false},
    {TPermissions::edShfletHistoryDir, false},
    {TPermissions::btnCheckForUpdatesNow, false},
    {TPermissions::rbAlways, true},
    {TPermissions::rbFirstPrintOnly, true},
    {TPermissions::rbNever, true},
}};

std::array<bool, 4> FooterFieldsEnabled(int additionalCopies, bool printingTabEnabled) {
    return {printingTabEnabled, printingTabEnabled && additionalCopies >= 1,
            printingTabEnabled && additionalCopies >= 2, printingTabEnabled && additionalCopies >= 3};
}

QString AdditionalCopiesError(int copies) {
    return copies < 0 || copies > 3 ? QStringLiteral("Additional copies invalid.\r\nRange is 0 to 3") : QString();
}

bool TOptionsEnabling::Control(TPermissions right) const {
    const auto it = controls.find(right);
    return it == controls.end() || it->second;
}

TOptionsEnabling OptionsEnabling(const std::function<bool(const QString& name)>& hasPermission) {
    TOptionsEnabling e;
    e.printingTab = hasPermission(PermissionName(TPermissions::tbsPrinting));
    e.systemTab = hasPermission(PermissionName(TPermissions::tbsSystem));
    for (const TOptionsControl& c : kOptionsPermissionControls)
        e.controls[c.right] = (c.onPrintingTab ? e.printingTab : e.systemTab) && hasPermission(PermissionName(c.right));
    e.ok = hasPermission(QStringLiteral("_OKBtn"));
    return e;
}

QString GetTraySource(const QString& PageSize, const QString& letterTray, const QString& legalTray) {
    const QString size = PageSize.toUpper();
    const bool letter = size == QLatin1String("LTR") || size == QLatin1String("LETTER");
    if (letter && !letterTray.trimmed().isEmpty())
        return QChar(27) + letterTray;
    if (!legalTray.trimmed().isEmpty())
        return QChar(27) + legalTray;
    return QString();
}

int PrinterDialogFrequency(bool firstPrintOnly, bool never) { return firstPrintOnly ? 1 : never ? 2 : 0; }

int ImageScaleValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 50;
}

int CompareVersions(const QString& a, const QString& b) {
    auto parse = [](QString v) {
        v = v.trimmed();
        if (v.endsWith(QLatin1String("BETA"), Qt::CaseInsensitive))
            v.chop(4);
        return QVersionNumber::fromString(v.trimmed());
    };
    return QVersionNumber::compare(parse(a), parse(b));
}

bool ShouldRegisterFileTypes(bool associated, const QString& associatedProgram, const QString& thisProgram,
                             const QString& storedVersion, const QString& programVersion) {
    if (!associated)
        return true;
    const bool otherProgram = QFileInfo(associatedProgram).absoluteFilePath() !=
                              QFileInfo(thisProgram).absoluteFilePath();
    return otherProgram && CompareVersions(storedVersion, programVersion) < 0;
}

namespace {
// One argument of an Exec line: quoted, with the characters the desktop-entry rules reserve.
QString ExecArgument(const QString& text) {
    QString quoted;
    for (QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The entry file escapes backslashes once more.
    return "\"" + quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")) + "\"";
}
} // namespace

QByteArray DesktopLauncherText(const QString& programFile) {
    const QFileInfo program(programFile);
    QString text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Folioview\n"
                   "Comment=View, print and annotate loan document packages\n";
    text += "Exec=" + ExecArgument(program.absoluteFilePath()) + " %f\n";
    text += "Path=" + program.absolutePath() + "\n";
    text += "Terminal=false\nCategories=Office;Viewer;\n";
    return text.toUtf8();
}

QString CreateDesktopShortcut(const QString& desktopFolder, const QString& programFile, QString& error) {
    if (desktopFolder.isEmpty() || !QDir().mkpath(desktopFolder)) {
        error = "There is no desktop folder to put the shortcut in.";
        return QString();
    }
    const QString file = QDir(desktopFolder).filePath("Folioview.desktop");
    try {
        WriteFileAtomically(file, DesktopLauncherText(programFile));
    } catch (const EFolioError& e) {
        error = e.Message();
        return QString();
    }
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner | QFile::ExeUser);
    return file;
}

QStringList NetworkSettingsCommand(const std::function<QString(const QString& program)>& findProgram) {
    static const QList<QStringList> kKnown = {
        {"gnome-control-center", "network"},
        {"systemsettings", "kcm_networkmanagement"},
        {"cinnamon-settings", "network"},
        {"nm-connection-editor"},
    };
    for (const QStringList& command : kKnown)
        if (const QString path = findProgram(command.first()); !path.isEmpty())
            return QStringList{path} + command.mid(1);
    return {};
}

QStringList NetworkSettingsCommand() {
    return NetworkSettingsCommand([](const QString& p) { return QStandardPaths::findExecutable(p); });
}

bool ScannerInstalled(const std::function<QString(const QString& program)>& findProgram) {
    return !findProgram(QStringLiteral("scanimage")).isEmpty();
}
