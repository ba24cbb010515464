#include "SettingsFixture.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"

#include <functional>

namespace {

struct Accessor {
    const char* value;            // stored value name
    std::function<QString()> get; // the getter, as text
    std::function<void()> set;    // the setter with a sample
    QString defaultText;
    QString afterSet;
};

template <class T> QString Text(T v) {
    if constexpr (std::is_same_v<T, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else
        return v;
}

// clang-format off
#define STR(name, def, sample) \
    {#name, [] { return Get##name(); }, [] { Set##name(sample); }, def, sample}
#define STRD(name, def, sample) \
    {#name, [] { return Get##name(def); }, [] { Set##name(sample); }, def, sample}
#define NUM(name, def, sample) \
    {#name, [] { return Text(Get##name()); }, [] { Set##name(sample); }, Text(def), Text(sample)}
// clang-format on

std::vector<Accessor> Accessors() {
    return {
        STR(UsePrinter, "", "Office PCL"),
        NUM(PageSizeWidth, 0, 800),
        NUM(PageSizeHeight, 0, 600),
        NUM(PageScale, 20.0, 37.5),
        NUM(FormFillColor, 1, 0),
        NUM(ImageQuality, 1, 3),
        NUM(ImageScale, 7, 2),
        NUM(ImageAntiAlias, 1, 0),
        NUM(ImageMaxFormsInWin98, 4, 9),
        STR(FolioviewVersion, "0", "4.4.0.9"),
        STR(FerruleVersion, "-1", "2.1"),
        STR(DataZ, "", "c2VjcmV0"),
        STRD(ShfletHistoryDir, "/home/u/.local/share/Quillory/Folioview/", "/srv/history/"),
        STRD(URLForCurrentFolioview, "https://d/", "https://update.example/"),
        STR(LetterTray, "", "&l1H"),
        STR(LegalTray, "", "&l4H"),
        NUM(BarCode, false, true),
        NUM(DuplexForms, false, true),
        NUM(PrintFormNames, true, false),
        NUM(AdditionalCopies, 0, 3),
        STR(OriginalCopy, "", "ORIGINAL"),
        STR(Copy1, "", "Copy, lender"),
        STR(Copy2, "", "COPY 2"),
        STR(Copy3, "", "COPY 3"),
        NUM(PrinterDlg, 0, 2),
        NUM(PrintType, 0, 1),
        NUM(PrintAllOnLegal, 0, 1),
        NUM(ScanDPI, 300, 200),
        NUM(ScanBright, -400, 10),
        NUM(ScanContrast, 25, 30),
        NUM(ScanPages, 1000, 5),
        NUM(ScanScannerType, 0, 1),
        NUM(Server, 0, 3),
        STRD(URLForRequestHandler, "https://h/rq", "https://stage-h/rq"),
        STRD(NetparcelsWPwd, "https://h/np", "https://h/np2"),
        STRD(URLForDTD, "https://h/dtd", "https://dev-h/dtd"),
        STR(TrustedCAFile, "", "/etc/quillory/ca.pem"),
        NUM(AnnotationColor, 0xFFFFFF, 0x00FF00),
        NUM(AnnotationDarkness, 75, 50),
        NUM(DaysToLive, 3, 7),
        NUM(EmailRequiredPassword, false, true),
        NUM(EmailReadReceipt, false, true),
        NUM(EmailSendMeCopy, false, true),
    };
}

} // namespace

TEST_F(SettingsFixture, EverySettingReadsItsDefaultThenRoundTrips) {
    for (const Accessor& a : Accessors())
        EXPECT_EQ(a.get(), a.defaultText) << a.value;
    for (const Accessor& a : Accessors())
        a.set();
    MakeStore(); // a fresh store reads what the file holds
    for (const Accessor& a : Accessors())
        EXPECT_EQ(a.get(), a.afterSet) << a.value;
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(SettingsFixture, StoredNamesAndYesNoTexts) {
    SetBarCode(true);
    SetPrintFormNames(false);
    SetURLForCurrentFolioview("HTTPS://Update.Example/Cat");
    EXPECT_EQ(store->GetString("BarCode", ""), "Yes");
    EXPECT_EQ(store->GetString("Print Form Names", ""), "No");
    EXPECT_EQ(store->GetString("URLForCurrentFolioview", ""), "https://update.example/cat");
    store->SetString("BarCode", "yes"); // only the exact text counts
    EXPECT_FALSE(GetBarCode());
}

TEST_F(SettingsFixture, DaysBetweenUpdateChecksReadsWhatWasStored) {
    EXPECT_EQ(GetDaysBetweenUpdateChecks(), 7); // nothing stored
    store->SetInt("Days beween update checks", 3);
    SetDaysBetweenUpdateChecks("5");
    EXPECT_EQ(store->GetInt("Days between update checks", -1), 5);
    EXPECT_EQ(GetDaysBetweenUpdateChecks(), 5);
    EXPECT_FALSE(store->ValueExists("Days beween update checks"));
    SetDaysBetweenUpdateChecks("weekly");
    EXPECT_EQ(GetDaysBetweenUpdateChecks(), 14);
}

TEST_F(SettingsFixture, DateLastCheckedDefaultsToToday) {
    SetFixedNow(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(GetDateLastCheckedForUpdates(), "02/03/2026");
    EXPECT_EQ(GetDateLastCheckedForUpdates(QString()), ""); // never checked
    SetFixedNow(QDateTime());
    SetDateLastCheckedForUpdates("12/31/2025");
    EXPECT_EQ(GetDateLastCheckedForUpdates(), "12/31/2025");
}

TEST_F(SettingsFixture, FillDirFallsBackToTheDefaultWhenMissing) {
    SetFillDir(dir.path());
    EXPECT_EQ(GetFillDir(), dir.path());
    SetFillDir(dir.filePath("gone"));
    EXPECT_EQ(GetFillDir(), kDefaultFillDir);
    EXPECT_EQ(store->GetString("FillDir", ""), kDefaultFillDir);
    SetFillDir("../../LENDER/XFER"); // kept even when it does not exist
    EXPECT_EQ(GetFillDir(), "../../LENDER/XFER");
}

TEST_F(SettingsFixture, FolioviewVersionPrefersTheMachineStore) {
    SetFolioviewVersion("4.4.0.8");
    EXPECT_EQ(GetFolioviewVersion(), "4.4.0.8");
    store->SetRootKey(TQXRRegistry::TRootKey::LocalMachine);
    store->SetString("Folioview Version", "4.4.0.9");
    store->SetRootKey(TQXRRegistry::TRootKey::CurrentUser);
    EXPECT_EQ(GetFolioviewVersion(), "4.4.0.9");
    EXPECT_EQ(store->RootKey(), TQXRRegistry::TRootKey::CurrentUser);
}

TEST_F(SettingsFixture, SwitchesOverrideBarCodesAndFormNames) {
    SetBarCode(false);
    SetPrintFormNames(true);
    EXPECT_FALSE(BarCodeOption(std::nullopt));
    EXPECT_TRUE(BarCodeOption(QString("1")));
    EXPECT_TRUE(BarCodeOption(QString("")));
    EXPECT_TRUE(PrintFormNamesOption(std::nullopt));
    EXPECT_FALSE(PrintFormNamesOption(QString("0")));
    EXPECT_TRUE(PrintFormNamesOption(QString("yes")));
}

TEST_F(SettingsFixture, CommandLineSwitchesOverrideTheStoredOptions) {
    SetBarCode(true);
    SetPrintFormNames(true);
    SetCommandLine({"folioview", "pkg.qrb", "/NAME=0", "/BARCODE=yes"});
    EXPECT_FALSE(PrintFormNamesOption());
    EXPECT_TRUE(BarCodeOption());
    SetBarCode(false);
    EXPECT_TRUE(BarCodeOption());
    SetCommandLine({"folioview", "pkg.qrb"});
    EXPECT_FALSE(BarCodeOption());
    EXPECT_TRUE(PrintFormNamesOption());
    SetCommandLine({"folioview", "/barcode=0"});
    SetBarCode(true);
    EXPECT_FALSE(BarCodeOption());
    SetCommandLine({});
}

TEST_F(SettingsFixture, HistoryFolderDefaultsToThePerUserDataFolder) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg-data")));
    const QString folder = PerUserDataFolder();
    EXPECT_EQ(folder, dir.filePath("xdg-data/Quillory/Folioview/"));
    EXPECT_EQ(GetShfletHistoryDir(), folder);
    SetShfletHistoryDir("/srv/h/");
    EXPECT_EQ(GetShfletHistoryDir(), "/srv/h/");
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST_F(SettingsFixture, EmailAddressListsKeepTen) {
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QString("u%1@x.y").arg(i);
    SetEmailToAddresses(many);
    EXPECT_EQ(GetEmailToAddresses(), many.mid(0, 10));
    EXPECT_EQ(store->GetString2("\\EMAIL-TO", "9", ""), "u9@x.y");
    SetEmailToAddresses({"a@b.c"});
    EXPECT_EQ(GetEmailToAddresses(), QStringList{"a@b.c"});
    EXPECT_TRUE(store->ValueExists("0") == false);
    EXPECT_EQ(GetEmailCCAddresses(), QStringList());
}

TEST_F(SettingsFixture, DatabaseIPAddressNeedsTheConfigurationFile) {
    EXPECT_EQ(GetDatabaseIPAddress(), "0.0.0.0");
    SetDatabaseIPAddress("10.0.0.2");
    EXPECT_EQ(GetDatabaseIPAddress(), "0.0.0.0");
    WriteText(files.configFile, "[SETTINGS]\n");
    SetDatabaseIPAddress("10.0.0.2");
    EXPECT_EQ(GetDatabaseIPAddress(), "10.0.0.2");
}
