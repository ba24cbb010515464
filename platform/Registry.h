#pragma once

#include "platform/DatabaseLibrary.h"
#include "platform/SettingsFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A list of "Name=Value" entries under one section, as the database library hands them over.
// Names compare without regard to case.
class TSettingsKeyList {
public:
    explicit TSettingsKeyList(const QString& section) : fSection(section) {}
    const QString& Section() const { return fSection; }
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    QString Value(const QString& name, const QString& fallback = QString()) const;
    void SetValue(const QString& name, const QString& value);
    void Remove(const QString& name);
    void Clear() { fEntries.clear(); }
    int Count() const { return int(fEntries.size()); }
    // INI text: "[Section]" and one "Name=Value" line per entry. Reading takes the entries of
    // this section and ignores the rest.
    QString ToText() const;
    void FromText(const QString& text);

private:
    int IndexOf(const QString& name) const;
    QString fSection;
    std::vector<std::pair<QString, QString>> fEntries;
};

// The settings store: one value per setting in the user's settings file (the registry key
// "\Software\Quillory\Folioview" of the original), the machine file, the configuration file
// beside the program, and, when the database library is present and accepts its server, the
// user's settings and permission lists kept by that library. Settings never fail for the
// caller: reads fall back to their default and failed writes are logged.
class TQXRRegistry {
public:
    enum class TRootKey { CurrentUser, LocalMachine };

    explicit TQXRRegistry(const TSettingsFiles& files = DefaultSettingsFiles(), const QString& subFolder = QString());
    ~TQXRRegistry();
    TQXRRegistry(const TQXRRegistry&) = delete;
    TQXRRegistry& operator=(const TQXRRegistry&) = delete;

    void SetRootKey(TRootKey root) { fRootKey = root; }
    TRootKey RootKey() const { return fRootKey; }
    const TSettingsFiles& Files() const { return fFiles; }
    const QString& SubFolder() const { return fSubFolder; }
    // Where the failures of reads and writes go; the program's log unless set.
    void SetLogSink(std::function<void(const QString&)> sink) { fLog = std::move(sink); }

    QString GetString(const QString& Key, const QString& Default);
    void SetString(const QString& Key, const QString& Value);
    int GetInt(const QString& Key, int Default);
    void SetInt(const QString& Key, int Value);
    bool GetBool(const QString& Key, bool Default);
    void SetBool(const QString& Key, bool Value);
    double GetFloat(const QString& Key, double Default);
    void SetFloat(const QString& Key, double Value);
    QString GetString2(const QString& SubDir, const QString& Key, const QString& Default);
    void SetString2(const QString& SubDir, const QString& Key, const QString& Value);
    // Deletes a value of the user's store (never of the database list).
    void DeleteVal(const QString& Value);
    bool ValueExists(const QString& Key);

    // The configuration file, section "SETTINGS"; read and written only when it exists.
    int Get_INI_Int(const QString& Key, int Default);
    void Set_INI_Int(const QString& Key, int Value);
    QString Get_INI_String(const QString& Key, const QString& Default);
    void Set_INI_String(const QString& Key, const QString& Value);
    bool FolioviewConfigurationFileExists() const;
    QString GetConfigFileName() const { return fFiles.configFile; }

    bool CanWriteToRegistry() const { return true; }
    void ShowError(int Err, const QString& Key) const;

    // File types, through the desktop's MIME and application entries.
    bool CreateAssociation(const QString& LinkingKey, const QString& FileExtensionList,
                           const QString& CompleteExeFileName);
    bool AssociationsExist(const QString& FileExtensionList);
    QString GetProgramPathOfAssociatedExe();
    void BlowAwayUserOverRiddenAssciations(const QString& FileExtensionList);

    // --- database mode
    // Binds the library (the given file, else beside the program or on the library path),
    // initialises it, hands it the configured server and fetches the user's lists. Any failure
    // leaves database mode off for the rest of the run.
    bool StartDatabaseMode(bool debug, const QString& libraryFile = QString());
    bool IsDatabaseMode() const { return fDatabaseMode; }
    // Fetches both lists again; false switches database mode off.
    bool FetchDatabaseLists();
    // Sends the settings list back to the library; false switches database mode off.
    bool SaveDatabaseSettings();
    QString DatabaseUserInformation();
    // Outside database mode every permission is granted; in it, the permission list decides.
    bool HasPermission(const QString& name) const;
    const TSettingsKeyList& DatabaseSettings() const { return fDbSettings; }
    const TSettingsKeyList& DatabasePermissions() const { return fDbPermissions; }

private:
    QString StoreFile() const;
    QString Group(const QString& subDir) const;
    bool ReadRaw(const QString& subDir, const QString& key, QString& value, QString& error);
    // A top-level value from the database lists in database mode, else from the store.
    bool ReadValue(const QString& Key, QString& text, QString& error);
    bool WriteRaw(const QString& subDir, const QString& key, const QString& value, QString& error);
    void Log(const QString& text) const;
    void CopyLegacySettings();
    void SwitchDatabaseModeOff();

    TSettingsFiles fFiles;
    QString fSubFolder;
    TRootKey fRootKey = TRootKey::CurrentUser;
    std::function<void(const QString&)> fLog;

    std::unique_ptr<TDatabaseLibrary> fLibrary;
    bool fDatabaseMode = false;
    bool fDatabaseFailed = false;
    TSettingsKeyList fDbSettings{"SETTINGS"};
    TSettingsKeyList fDbPermissions{"Settings"};
};

// The program's extension list and linking key for file types.
inline constexpr const char* kFileExtensionList = "QRB,SHF,SHZ,DSP";
inline constexpr const char* kLinkingKey = "Quillory.Document";
