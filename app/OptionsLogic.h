#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

#include "platform/Permissions.h"

// The options dialog's rules that need no widgets.

// Which of the four copy footers (original, first, second, third copy) may be typed: the
// original always, each copy's once the copy count reaches it; none while printing is locked.
std::array<bool, 4> FooterFieldsEnabled(int additionalCopies, bool printingTabEnabled);

// The message OK shows for a copy count out of range; empty when it is in range.
QString AdditionalCopiesError(int copies);

// The controls each enabled by a right of their own, with the tab each lies on.
struct TOptionsControl {
    TPermissions right;
    bool onPrintingTab; // else on the System tab
};
extern const std::array<TOptionsControl, 21> kOptionsPermissionControls;

// What the user may change: the two tabs by "_tbsPrinting" and "_tbsSystem", each control of
// the list by its own right and its tab, OK by "_OKBtn". Rights are asked by the names the
// permission list stores them under.
struct TOptionsEnabling {
    bool printingTab = true;
    bool systemTab = true;
    bool ok = true;
    std::map<TPermissions, bool> controls;
    bool Control(TPermissions right) const;
};
TOptionsEnabling OptionsEnabling(const std::function<bool(const QString& name)>& hasPermission);

// The paper-source command for a page size: ESC + the letter tray for a letter page when one is
// set, else ESC + the legal tray when one is set, else nothing.
QString GetTraySource(const QString& PageSize, const QString& letterTray, const QString& legalTray);

// The "PrinterDlg" value of the three choices: 1 first print only, 2 never, else 0.
int PrinterDialogFrequency(bool firstPrintOnly, bool never);

// The image-scale list's number, 50 when the text is no number.
int ImageScaleValue(const QString& text);

// Dotted versions compared part by part, a "BETA" suffix ignored: <0, 0, >0.
int CompareVersions(const QString& a, const QString& b);
// At start the file types are registered when they are not, or when another program has them
// and this program is newer than the version stored.
bool ShouldRegisterFileTypes(bool associated, const QString& associatedProgram, const QString& thisProgram,
                             const QString& storedVersion, const QString& programVersion);

// The desktop launcher that stands for the Windows shortcut: Folioview, started in its folder.
QByteArray DesktopLauncherText(const QString& programFile);
// Writes "Folioview.desktop" (executable, as desktops trust launchers) into the folder. Returns
// the file, or empty with the reason in error.
QString CreateDesktopShortcut(const QString& desktopFolder, const QString& programFile, QString& error);

// The desktop's network settings as a program and its arguments, the first known of the usual
// ones; empty when the desktop has none. findProgram answers a program's path or empty.
QStringList NetworkSettingsCommand(const std::function<QString(const QString& program)>& findProgram);
QStringList NetworkSettingsCommand();

// Scanning goes through SANE's scanimage; the message to show when it is missing.
bool ScannerInstalled(const std::function<QString(const QString& program)>& findProgram);
extern const char* const kNoScannerMessage;
