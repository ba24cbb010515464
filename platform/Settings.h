#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TQXRRegistry;

// The program's one settings store. Created on first use with the default files unless the
// start-up (or a test) installs one; not owned when installed.
TQXRRegistry& QXRRegistry();
// Installs a store and returns the previous one; nullptr goes back to the default store.
TQXRRegistry* SetQXRRegistry(TQXRRegistry* registry);

// Named, typed, defaulted access to every setting. The names follow the stored value names.

QString GetUsePrinter();
void SetUsePrinter(const QString& printer);
// The transfer folder. A stored folder that does not exist (other than "../../LENDER/XFER") is
// replaced by the default, which is stored.
QString GetFillDir();
void SetFillDir(const QString& folder);
inline constexpr const char* kDefaultFillDir = "../LENDER/XFER";
int GetPageSizeWidth();
void SetPageSizeWidth(int width);
int GetPageSizeHeight();
void SetPageSizeHeight(int height);
double GetPageScale();
void SetPageScale(double scale);
int GetFormFillColor();
void SetFormFillColor(int index);
int GetImageQuality();
void SetImageQuality(int index);
int GetImageScale();
void SetImageScale(int index);
int GetImageAntiAlias();
void SetImageAntiAlias(int value);
int GetImageMaxFormsInWin98();
void SetImageMaxFormsInWin98(int count);
// Read from the machine store first, then the user's when that gives "0".
QString GetFolioviewVersion();
void SetFolioviewVersion(const QString& version);
QString GetFerruleVersion();
void SetFerruleVersion(const QString& version);
QString GetDataZ();
void SetDataZ(const QString& data);
QString GetShfletHistoryDir(const QString& defaultFolder);
// With the per-user data folder as the default.
QString GetShfletHistoryDir();
void SetShfletHistoryDir(const QString& folder);
QString GetURLForCurrentFolioview(const QString& defaultUrl);
void SetURLForCurrentFolioview(const QString& url); // stored lower-cased
// The stored interval in days (7 when none is stored); deletes the misspelled older value.
int GetDaysBetweenUpdateChecks();
// Stores the field's number, 14 when it is not one.
void SetDaysBetweenUpdateChecks(const QString& fieldText);
QString GetDateLastCheckedForUpdates(); // today ("MM/dd/yyyy") when not stored
QString GetDateLastCheckedForUpdates(const QString& defaultDate);
void SetDateLastCheckedForUpdates(const QString& date);
QString GetLetterTray();
void SetLetterTray(const QString& tray);
QString GetLegalTray();
void SetLegalTray(const QString& tray);
bool GetBarCode();
void SetBarCode(bool on);
bool GetDuplexForms();
void SetDuplexForms(bool on);
bool GetPrintFormNames();
void SetPrintFormNames(bool on);
int GetAdditionalCopies();
void SetAdditionalCopies(int copies);
QString GetOriginalCopy();
void SetOriginalCopy(const QString& footer);
QString GetCopy1();
void SetCopy1(const QString& footer);
QString GetCopy2();
void SetCopy2(const QString& footer);
QString GetCopy3();
void SetCopy3(const QString& footer);
// A window's place and size as kept between runs ("Left", "Top", "Width", "Height" of the
// window's section); -1 for the place and 0 for the size when none is kept.
struct TWindowPlace {
    int left = -1;
    int top = -1;
    int width = 0;
    int height = 0;
};
TWindowPlace GetWindowPlace(const QString& window);
void SetWindowPlace(const QString& window, const TWindowPlace& place);

// The footers of the original and of the three copies, in that order.
QStringList GetCopyFooters();
int GetPrinterDlg();
void SetPrinterDlg(int choice);
int GetPrintType();
void SetPrintType(int type);
int GetPrintAllOnLegal();
void SetPrintAllOnLegal(int value);
int GetScanDPI();
void SetScanDPI(int dpi);
int GetScanBright();
void SetScanBright(int value);
int GetScanContrast();
void SetScanContrast(int value);
int GetScanPages();
void SetScanPages(int pages);
int GetScanScannerType();
void SetScanScannerType(int type);
int GetServer();
void SetServer(int index);
QString GetURLForRequestHandler(const QString& defaultUrl);
void SetURLForRequestHandler(const QString& url);
QString GetNetparcelsWPwd(const QString& defaultUrl);
void SetNetparcelsWPwd(const QString& url);
// The DTD named in every document-server request.
QString GetURLForDTD(const QString& defaultUrl);
void SetURLForDTD(const QString& url);
// A private certificate authority (PEM file) trusted besides the system's, for a company or
// development server; empty trusts the system's authorities only.
QString GetTrustedCAFile();
void SetTrustedCAFile(const QString& file);
// The master account as an administrator set it: read from the system-wide settings only, never
// the user's; empty when none is set.
QString GetMasterAccountSetting();
// The largest download to disk, in MB (512 when none is stored).
int GetMaxDownloadMB();
// How long a server transfer may go on: one that brings no byte for "Transfer Idle Seconds" (60)
// or takes longer than "Transfer Deadline Minutes" (30) in all is given up. A stored value below
// 1 reads as the default.
int GetTransferIdleSeconds();
void SetTransferIdleSeconds(int seconds);
int GetTransferDeadlineMinutes();
void SetTransferDeadlineMinutes(int minutes);
int GetAnnotationColor();
void SetAnnotationColor(int color);
int GetAnnotationDarkness();
void SetAnnotationDarkness(int darkness);
int GetDaysToLive();
void SetDaysToLive(int days);
bool GetEmailRequiredPassword();
void SetEmailRequiredPassword(bool on);
bool GetEmailReadReceipt();
void SetEmailReadReceipt(bool on);
bool GetEmailSendMeCopy();
void SetEmailSendMeCopy(bool on);
// The remembered addresses, values "0" to "9" of "\EMAIL-TO" and "\EMAIL-CC".
QStringList GetEmailToAddresses();
void SetEmailToAddresses(const QStringList& addresses); // the first ten; empty for the rest
QStringList GetEmailCCAddresses();
void SetEmailCCAddresses(const QStringList& addresses);

// What one package may expand to once read, in MB: one page or attachment ("Package Item Limit
// MB", 64) and the whole set ("Package Limit MB", 256). A package beyond either is not opened.
// A stored value below 1 reads as the default.
int GetPackageItemLimitMB();
void SetPackageItemLimitMB(int megabytes);
int GetPackageLimitMB();
void SetPackageLimitMB(int megabytes);

// The custom groups of "Verify Documents", one entry each (fields separated by U+00FD).
QStringList GetVerifyGroups();
void SetVerifyGroups(const QStringList& groups);

// The configuration file's database server ("0.0.0.0" when the file or the value is missing).
QString GetDatabaseIPAddress();
void SetDatabaseIPAddress(const QString& address);

// Bar codes and form names as printed: the "/BARCODE=" and "/NAME=" switches, when given, win
// over the stored option ("0" off, anything else on). Pass the switch's value, or nullopt.
bool BarCodeOption(const std::optional<QString>& barcodeSwitch);
bool PrintFormNamesOption(const std::optional<QString>& nameSwitch);
// The same with the switches of the program's command line.
bool BarCodeOption();
bool PrintFormNamesOption();
// Duplex as the options give it: the stored "Duplex Forms", or a "/D" switch ("/DEBUG" too;
// a path to a file is no switch).
bool DuplexOption();
