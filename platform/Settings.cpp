/*
 * Typed get/set pairs over one shared settings store. Every accessor reaches the store through
 * R(), which returns whatever QXRRegistry() gives at that moment, so a store installed by
 * SetQXRRegistry takes effect for all later calls. Each getter supplies its own default. Some
 * getters also normalize what they read: minimum values, Yes/No text, folder existence and address
 * lists. Two getters briefly switch the store's root key, which is state shared with every other
 * accessor, and restore it before returning. The option functions at the end combine stored values
 * with command-line switches.
 */
#include "platform/Settings.h"

#include <algorithm>

#include "platform/Registry.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// The store installed by SetQXRRegistry. It is not owned here, so it must stay alive for as long
// as it is installed.
TQXRRegistry* gInstalled = nullptr;

// A function-local static, built on the first call made while no store is installed. It then lives
// until program exit.
TQXRRegistry& DefaultRegistry() {
    static std::unique_ptr<TQXRRegistry> store = std::make_unique<TQXRRegistry>();
    return *store;
}

// Every accessor calls this rather than caching a reference, so swapping the store mid-run
// redirects the very next read or write.
TQXRRegistry& R() { return QXRRegistry(); }

// Flags such as "BarCode" are stored as the text "Yes" or "No". IsYes matches exactly and
// case-sensitively, so "yes" or "1" reads as false.
QString YesNo(bool on) { return on ? "Yes" : "No"; }
bool IsYes(const QString& text) { return text == "Yes"; }

// Reads the ten values "0" to "9" under subDir and trims only trailing empty ones, so gaps in the
// middle survive: "a", "", "b" followed by seven empties gives ["a", "", "b"].
QStringList ReadAddressList(const char* subDir) {
    QStringList list;
    for (int i = 0; i < 10; ++i)
        list << R().GetString2(subDir, QString::number(i), QString());
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// QStringList::value gives an empty string past the end of the list, which is how unused slots get
// cleared.
void WriteAddressList(const char* subDir, const QStringList& addresses) {
    for (int i = 0; i < 10; ++i)
        R().SetString2(subDir, QString::number(i), addresses.value(i));
}

// A given switch wins outright: any value other than exactly "0" means on, an empty value
// included. With no switch, the stored flag decides.
bool SwitchOverride(bool stored, const std::optional<QString>& value) { return value ? *value != "0" : stored; }

// Returns nullopt unless SwitchPresent reports the name followed by "=". Only then is
// SwitchTextValue asked for the value.
std::optional<QString> CommandLineSwitch(const char* name) {
    const QString withEquals = QString(name) + "=";
    if (!SwitchPresent(withEquals))
        return std::nullopt;
    return SwitchTextValue(name, true);
}

} // namespace

TQXRRegistry& QXRRegistry() { return gInstalled ? *gInstalled : DefaultRegistry(); }

TQXRRegistry* SetQXRRegistry(TQXRRegistry* registry) {
    TQXRRegistry* previous = gInstalled;
    gInstalled = registry;
    return previous;
}

QString GetUsePrinter() { return R().GetString("UsePrinter", QString()); }
void SetUsePrinter(const QString& printer) { R().SetString("UsePrinter", printer); }

// QDir(stored).exists() resolves a relative folder against the current working directory, so one
// stored value can pass or fail depending on where the program was started. A failing value is
// overwritten in the store, not just replaced for this call. The default itself is returned
// without checking that it exists.
QString GetFillDir() {
    const QString stored = R().GetString("FillDir", kDefaultFillDir);
    if (!QDir(stored).exists() && stored != "../../LENDER/XFER") {
        R().SetString("FillDir", kDefaultFillDir);
        return kDefaultFillDir;
    }
    return stored;
}
void SetFillDir(const QString& folder) { R().SetString("FillDir", folder); }

int GetPageSizeWidth() { return R().GetInt("PageSizeWidth", 0); }
void SetPageSizeWidth(int width) { R().SetInt("PageSizeWidth", width); }
int GetPageSizeHeight() { return R().GetInt("PageSizeHeight", 0); }
void SetPageSizeHeight(int height) { R().SetInt("PageSizeHeight", height); }
double GetPageScale() { return R().GetFloat("PageScale", 20); }
void SetPageScale(double scale) { R().SetFloat("PageScale", scale); }
int GetFormFillColor() { return R().GetInt("FormFillColor", 1); }
void SetFormFillColor(int index) { R().SetInt("FormFillColor", index); }
int GetImageQuality() { return R().GetInt("Image-Quality", 1); }
void SetImageQuality(int index) { R().SetInt("Image-Quality", index); }
int GetImageScale() { return R().GetInt("Image-Scale", 7); }
void SetImageScale(int index) { R().SetInt("Image-Scale", index); }
int GetImageAntiAlias() { return R().GetInt("Image-AntiAlias", 1); }
void SetImageAntiAlias(int value) { R().SetInt("Image-AntiAlias", value); }
int GetImageMaxFormsInWin98() { return R().GetInt("Image-MaxFormsInWin98", 4); }
void SetImageMaxFormsInWin98(int count) { R().SetInt("Image-MaxFormsInWin98", count); }

// The root key belongs to the shared store, so it is saved first and restored last; leaving it
// switched would send every later accessor to the wrong root. Example: a missing machine value
// reads as "0", so the user value is read, and if that is missing too the result stays "0".
QString GetFolioviewVersion() {
    TQXRRegistry& r = R();
    const TQXRRegistry::TRootKey root = r.RootKey();
    r.SetRootKey(TQXRRegistry::TRootKey::LocalMachine);
    QString version = r.GetString("Folioview Version", "0");
    r.SetRootKey(TQXRRegistry::TRootKey::CurrentUser);
    if (version == "0")
        version = r.GetString("Folioview Version", "0");
    r.SetRootKey(root);
    return version;
}
// Writes under whatever root key is current, which need not be the machine root
// GetFolioviewVersion reads first.
void SetFolioviewVersion(const QString& version) { R().SetString("Folioview Version", version); }

QString GetFerruleVersion() { return R().GetString("Ferrule Version", "-1"); }
void SetFerruleVersion(const QString& version) { R().SetString("Ferrule Version", version); }
QString GetDataZ() { return R().GetString("DataZ", QString()); }
void SetDataZ(const QString& data) { R().SetString("DataZ", data); }
QString GetShfletHistoryDir(const QString& defaultFolder) { return R().GetString("Shflet History Dir", defaultFolder); }
// PerUserDataFolder runs before the lookup, so it may rename or create folders even when a value
// is stored.
QString GetShfletHistoryDir() { return GetShfletHistoryDir(PerUserDataFolder()); }
void SetShfletHistoryDir(const QString& folder) { R().SetString("Shflet History Dir", folder); }
QString GetURLForCurrentFolioview(const QString& defaultUrl) {
    return R().GetString("URLForCurrentFolioview", defaultUrl);
}
void SetURLForCurrentFolioview(const QString& url) { R().SetString("URLForCurrentFolioview", url.toLower()); }

// The delete runs on every call before the read, so the older value's number is discarded rather
// than carried over, and 7 applies until a new value is set.
int GetDaysBetweenUpdateChecks() {
    R().DeleteVal("Days beween update checks");
    return R().GetInt("Days between update checks", 7);
}
// The field is trimmed, then converted with toInt: " 10 " stores 10, while "", "ten" or "1.5"
// store 14. Zero and negative numbers are stored as given.
void SetDaysBetweenUpdateChecks(const QString& fieldText) {
    bool ok = false;
    const int days = fieldText.trimmed().toInt(&ok);
    R().SetInt("Days between update checks", ok ? days : 14);
}

// The default date is formed from Now() on each call and is not written to the store.
QString GetDateLastCheckedForUpdates() { return GetDateLastCheckedForUpdates(Now().toString("MM/dd/yyyy")); }
QString GetDateLastCheckedForUpdates(const QString& defaultDate) {
    return R().GetString("Date last checked for updates", defaultDate);
}
void SetDateLastCheckedForUpdates(const QString& date) { R().SetString("Date last checked for updates", date); }

QString GetLetterTray() { return R().GetString("Letter Tray", QString()); }
void SetLetterTray(const QString& tray) { R().SetString("Letter Tray", tray); }
QString GetLegalTray() { return R().GetString("Legal Tray", QString()); }
void SetLegalTray(const QString& tray) { R().SetString("Legal Tray", tray); }
bool GetBarCode() { return IsYes(R().GetString("BarCode", "No")); }
void SetBarCode(bool on) { R().SetString("BarCode", YesNo(on)); }
bool GetDuplexForms() { return IsYes(R().GetString("Duplex Forms", "No")); }
void SetDuplexForms(bool on) { R().SetString("Duplex Forms", YesNo(on)); }
bool GetPrintFormNames() { return IsYes(R().GetString("Print Form Names", "Yes")); }
void SetPrintFormNames(bool on) { R().SetString("Print Form Names", YesNo(on)); }
int GetAdditionalCopies() { return R().GetInt("Additional Copies", 0); }
void SetAdditionalCopies(int copies) { R().SetInt("Additional Copies", copies); }
QString GetOriginalCopy() { return R().GetString("Original Copy", QString()); }
void SetOriginalCopy(const QString& footer) { R().SetString("Original Copy", footer); }
QString GetCopy1() { return R().GetString("Copy 1", QString()); }
void SetCopy1(const QString& footer) { R().SetString("Copy 1", footer); }
QString GetCopy2() { return R().GetString("Copy 2", QString()); }
void SetCopy2(const QString& footer) { R().SetString("Copy 2", footer); }
QString GetCopy3() { return R().GetString("Copy 3", QString()); }
void SetCopy3(const QString& footer) { R().SetString("Copy 3", footer); }
// Each field is stored as text. QString::toInt yields 0 for non-numeric text, so an unreadable
// "Left" reads as 0, not the -1 default.
TWindowPlace GetWindowPlace(const QString& window) {
    TWindowPlace place;
    place.left = R().GetString2(window, "Left", "-1").toInt();
    place.top = R().GetString2(window, "Top", "-1").toInt();
    place.width = R().GetString2(window, "Width", "0").toInt();
    place.height = R().GetString2(window, "Height", "0").toInt();
    return place;
}

void SetWindowPlace(const QString& window, const TWindowPlace& place) {
    R().SetString2(window, "Left", QString::number(place.left));
    R().SetString2(window, "Top", QString::number(place.top));
    R().SetString2(window, "Width", QString::number(place.width));
    R().SetString2(window, "Height", QString::number(place.height));
}

QStringList GetCopyFooters() { return {GetOriginalCopy(), GetCopy1(), GetCopy2(), GetCopy3()}; }
int GetPrinterDlg() { return R().GetInt("PrinterDlg", 0); }
void SetPrinterDlg(int choice) { R().SetInt("PrinterDlg", choice); }
int GetPrintType() { return R().GetInt("PrintType", 0); }
void SetPrintType(int type) { R().SetInt("PrintType", type); }
int GetPrintAllOnLegal() { return R().GetInt("Print All on legal", 0); }
void SetPrintAllOnLegal(int value) { R().SetInt("Print All on legal", value); }
int GetScanDPI() { return R().GetInt("ScanDPI", 300); }
void SetScanDPI(int dpi) { R().SetInt("ScanDPI", dpi); }
int GetScanBright() { return R().GetInt("ScanBright", -400); }
void SetScanBright(int value) { R().SetInt("ScanBright", value); }
int GetScanContrast() { return R().GetInt("ScanContrast", 25); }
void SetScanContrast(int value) { R().SetInt("ScanContrast", value); }
int GetScanPages() { return R().GetInt("ScanPages", 1000); }
void SetScanPages(int pages) { R().SetInt("ScanPages", pages); }
int GetScanScannerType() { return R().GetInt("ScanScannerType", 0); }
void SetScanScannerType(int type) { R().SetInt("ScanScannerType", type); }
int GetServer() { return R().GetInt("Server", 0); }
void SetServer(int index) { R().SetInt("Server", index); }
QString GetURLForRequestHandler(const QString& defaultUrl) { return R().GetString("URLForRequestHandler", defaultUrl); }
void SetURLForRequestHandler(const QString& url) { R().SetString("URLForRequestHandler", url); }
QString GetNetparcelsWPwd(const QString& defaultUrl) { return R().GetString("Netparcels_w_Pwd", defaultUrl); }
void SetNetparcelsWPwd(const QString& url) { R().SetString("Netparcels_w_Pwd", url); }
QString GetURLForDTD(const QString& defaultUrl) { return R().GetString("URLForDTD", defaultUrl); }
void SetURLForDTD(const QString& url) { R().SetString("URLForDTD", url); }
QString GetTrustedCAFile() { return R().GetString("TrustedCAFile", QString()); }
void SetTrustedCAFile(const QString& file) { R().SetString("TrustedCAFile", file); }
// Same save, switch and restore of the shared root key as GetFolioviewVersion, but with no
// fallback to the user root.
QString GetMasterAccountSetting() {
    TQXRRegistry& r = R();
    const TQXRRegistry::TRootKey root = r.RootKey();
    r.SetRootKey(TQXRRegistry::TRootKey::LocalMachine);
    const QString value = r.GetString("MasterAccount", QString());
    r.SetRootKey(root);
    return value;
}
// Clamps rather than defaults: a stored 0 or -5 reads as 1, whereas the limits below fall back to
// their default.
int GetMaxDownloadMB() { return std::max(1, R().GetInt("MaxDownloadMB", 512)); }
// A stored 0 or less reads as 60 here, not 1 as in GetMaxDownloadMB. The setter stores any value
// unchanged.
int GetTransferIdleSeconds() {
    const int stored = R().GetInt("Transfer Idle Seconds", 60);
    return stored >= 1 ? stored : 60;
}
void SetTransferIdleSeconds(int seconds) { R().SetInt("Transfer Idle Seconds", seconds); }
int GetTransferDeadlineMinutes() {
    const int stored = R().GetInt("Transfer Deadline Minutes", 30);
    return stored >= 1 ? stored : 30;
}
void SetTransferDeadlineMinutes(int minutes) { R().SetInt("Transfer Deadline Minutes", minutes); }
int GetAnnotationColor() { return R().GetInt("AnnotationColor", 0xFFFFFF); }
void SetAnnotationColor(int color) { R().SetInt("AnnotationColor", color); }
int GetAnnotationDarkness() { return R().GetInt("AnnotationDarkness", 75); }
void SetAnnotationDarkness(int darkness) { R().SetInt("AnnotationDarkness", darkness); }
int GetPackageItemLimitMB() {
    const int stored = R().GetInt("Package Item Limit MB", 64);
    return stored >= 1 ? stored : 64;
}
void SetPackageItemLimitMB(int megabytes) { R().SetInt("Package Item Limit MB", megabytes); }
int GetPackageLimitMB() {
    const int stored = R().GetInt("Package Limit MB", 256);
    return stored >= 1 ? stored : 256;
}
void SetPackageLimitMB(int megabytes) { R().SetInt("Package Limit MB", megabytes); }

int GetDaysToLive() { return R().GetInt("DaysToLive", 3); }
void SetDaysToLive(int days) { R().SetInt("DaysToLive", days); }
// These flags use the store's own bool form, unlike the Yes/No text used for "BarCode" and the
// other print flags.
bool GetEmailRequiredPassword() { return R().GetBool("Email Required Password", false); }
void SetEmailRequiredPassword(bool on) { R().SetBool("Email Required Password", on); }
bool GetEmailReadReceipt() { return R().GetBool("Email Read Receipt", false); }
void SetEmailReadReceipt(bool on) { R().SetBool("Email Read Receipt", on); }
bool GetEmailSendMeCopy() { return R().GetBool("Email Send Me Copy", false); }
void SetEmailSendMeCopy(bool on) { R().SetBool("Email Send Me Copy", on); }
QStringList GetEmailToAddresses() { return ReadAddressList("\\EMAIL-TO"); }
void SetEmailToAddresses(const QStringList& addresses) { WriteAddressList("\\EMAIL-TO", addresses); }
QStringList GetEmailCCAddresses() { return ReadAddressList("\\EMAIL-CC"); }
void SetEmailCCAddresses(const QStringList& addresses) { WriteAddressList("\\EMAIL-CC", addresses); }

// One value, the entries a line each: a group's name and form names hold no line break.
QStringList GetVerifyGroups() { return R().GetString("Verify Groups", QString()).split(u'\n', Qt::SkipEmptyParts); }
// Joined with line breaks and split with SkipEmptyParts, so empty entries vanish on the way back:
// ["A", "", "B"] returns as ["A", "B"], and an empty list is stored as an empty string.
void SetVerifyGroups(const QStringList& groups) { R().SetString("Verify Groups", groups.join(u'\n')); }

QString GetDatabaseIPAddress() { return R().Get_INI_String("Database IP Address", "0.0.0.0"); }
void SetDatabaseIPAddress(const QString& address) { R().Set_INI_String("Database IP Address", address); }

bool BarCodeOption(const std::optional<QString>& barcodeSwitch) { return SwitchOverride(GetBarCode(), barcodeSwitch); }
bool PrintFormNamesOption(const std::optional<QString>& nameSwitch) {
    return SwitchOverride(GetPrintFormNames(), nameSwitch);
}
bool BarCodeOption() { return BarCodeOption(CommandLineSwitch("/BARCODE")); }
// A stored flag short-circuits the scan. Index 0 is the program itself and is skipped. Any later
// argument starting with "/D", in any case, counts unless a file or folder exists at that text:
// "/d" and "/Debug" turn duplex on, an existing "/data/loan.pkg" does not, and a path that does
// not exist does.
bool DuplexOption() {
    if (GetDuplexForms())
        return true;
    // On Linux a package's path is full of "/d": only a switch of its own turns duplex on.
    const QStringList& arguments = CommandLine();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith("/D", Qt::CaseInsensitive) && !QFileInfo::exists(arguments[i]))
            return true;
    return false;
}
bool PrintFormNamesOption() { return PrintFormNamesOption(CommandLineSwitch("/NAME")); }
