/*
 * Keeps program settings as text values in INI files read with QSettings, or, in database mode, in
 * two in-memory key lists fetched from and saved back through a database library. Every file write
 * goes through RewriteIniFile, which reads all values, changes them in memory and writes the whole
 * file atomically, so a failed write leaves the old file. The typed getters and setters share
 * ReadValue or ReadRaw and WriteRaw, which pick the user or machine file by root key and turn
 * sub-folder paths into QSettings groups. Database mode is entered through StartDatabaseMode; any
 * later library failure clears both lists and keeps it off for the run.
 */
#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Registry value types do not survive an INI file: QSettings reads a text with commas as a
// list. Every value here is one text.
QString AsText(const QVariant& value) {
    // A value such as "a,b" comes back from QSettings as the list [a, b]; joining with ',' gives
    // the text "a,b" again.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value.toString();
}

// Only the two failure statuses map to text; any other status gives an empty text, which callers
// read as no error.
QString StatusText(QSettings::Status status) {
    switch (status) {
    case QSettings::AccessError:
        return "Access denied";
    case QSettings::FormatError:
        return "The settings file is damaged";
    default:
        return QString();
    }
}

using TIniValues = QList<std::pair<QString, QString>>;

// Every value of an INI file as one text; a file that does not exist has none.
bool ReadIniValues(const QString& file, TIniValues& values, QString& error) {
    // Values are cleared first, so for a missing file the list is empty and a following write
    // creates the file from nothing.
    values.clear();
    if (!QFileInfo::exists(file))
        return true;
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        error = StatusText(settings.status());
        return false;
    }
    // Keys come out as full "Group/Name" paths, the form WriteRaw, Set_INI_String and DeleteVal
    // build for matching.
    for (const QString& key : settings.allKeys())
        values.append({key, AsText(settings.value(key))});
    return true;
}

// Reads the file, lets change alter its values and writes it back whole through the checked
// writer: a full disk leaves the file as it was and reports why.
bool RewriteIniFile(const QString& file, TFileAccess access, const std::function<void(TIniValues&)>& change,
                    QString& error) {
    TIniValues values;
    // A damaged or unreadable file stops here, before change runs, so its contents are never
    // replaced by a partial list.
    if (!ReadIniValues(file, values, error))
        return false;
    change(values);
    const QFileInfo before(file);
    // -1 marks a file that did not exist, which skips the time adjustment below.
    const qint64 previousTime = before.exists() ? before.lastModified().toMSecsSinceEpoch() : -1;
    try {
        QDir().mkpath(before.path());
        WriteFileAtomically(file, IniFileText(values), access);
    } catch (const EFolioError& e) {
        error = e.Message();
        return false;
    }
    // QSettings keeps a file it has read until the file's size or time changes: a rewrite of
    // the same size within the same millisecond gets a later time, or it would not be seen.
    if (previousTime >= 0 && QFileInfo(file).lastModified().toMSecsSinceEpoch() == previousTime) {
        // E.g. a previous time of 5123 ms becomes 5124 ms, set as 5 s and 124000000 ns; UTIME_OMIT
        // leaves the access time as it was.
        const qint64 later = previousTime + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
    }
    return true;
}

// Replaces the entry with exactly this key (case-sensitive, unlike TSettingsKeyList) or appends a
// new one at the end, keeping the order the file had.
void SetIniValue(TIniValues& values, const QString& key, const QString& value) {
    for (auto& entry : values)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    values.append({key, value});
}

// Accepts "true" and "false" in any case, else an integer where non-zero is true: " 2 " gives
// true, "0" false; "yes" sets ok to false so the caller falls back to its default.
bool ParseBool(const QString& text, bool& ok) {
    const QString t = text.trimmed();
    ok = true;
    if (t.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare("false", Qt::CaseInsensitive) == 0)
        return false;
    const int n = t.toInt(&ok);
    return ok && n != 0;
}

// Grants on "Y", "Yes" or "True" in any case, or on a non-zero integer; an empty or missing value
// fails toInt and denies.
bool PermissionGranted(const QString& value) {
    const QString v = value.trimmed();
    if (v.compare("Y", Qt::CaseInsensitive) == 0 || v.compare("Yes", Qt::CaseInsensitive) == 0 ||
        v.compare("True", Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n != 0;
}

} // namespace

// ---------------------------------------------------------------- TSettingsKeyList

int TSettingsKeyList::IndexOf(const QString& name) const {
    // Linear, case-insensitive search returning the first match or -1; every insertion goes
    // through SetValue, which keeps names unique under that comparison.
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TSettingsKeyList::Value(const QString& name, const QString& fallback) const {
    const int i = IndexOf(name);
    return i < 0 ? fallback : fEntries[size_t(i)].second;
}

void TSettingsKeyList::SetValue(const QString& name, const QString& value) {
    const int i = IndexOf(name);
    if (i < 0)
        fEntries.emplace_back(name, value);
    else
        fEntries[size_t(i)].second = value;
}

void TSettingsKeyList::Remove(const QString& name) {
    const int i = IndexOf(name);
    if (i >= 0)
        fEntries.erase(fEntries.begin() + i);
}

QString TSettingsKeyList::ToText() const {
    QString text = "[" + fSection + "]\n";
    for (const auto& [name, value] : fEntries) {
        QString flat = value;
        // A line break would split a value over two lines and cut its entry short when read back,
        // so each becomes a space.
        flat.replace('\r', ' ').replace('\n', ' ');
        text += name + "=" + flat + "\n";
    }
    return text;
}

void TSettingsKeyList::FromText(const QString& text) {
    fEntries.clear();
    bool inSection = false;
    // Lines are trimmed, so "\r\n" endings and indentation do not matter, and lines starting with
    // ';' are skipped.
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // The two lists differ only in the case of their section names.
            inSection = line.mid(1, line.size() - 2) == fSection;
            continue;
        }
        const int eq = int(line.indexOf('='));
        // eq > 0 skips lines without '=' and lines starting with it (empty name); a repeated name
        // keeps the last value, e.g. "A=1" then "a=2" leaves A with 2.
        if (inSection && eq > 0)
            SetValue(line.left(eq).trimmed(), line.mid(eq + 1));
    }
}

// ---------------------------------------------------------------- TQXRRegistry

TQXRRegistry::TQXRRegistry(const TSettingsFiles& files, const QString& subFolder)
    : fFiles(files), fSubFolder(subFolder) {
    // Legacy files are only taken over by the top-level store, not by a registry opened on a
    // sub-folder.
    if (fSubFolder.isEmpty())
        CopyLegacySettings();
}

TQXRRegistry::~TQXRRegistry() = default;

// The earlier viewer kept its settings as "DocView" beside ours: they are taken over once, while
// the program has none of its own. The earlier form-filling program's settings move from the
// maker's former company folder ("QXR") into ours under their own name.
void TQXRRegistry::CopyLegacySettings() {
    // Without a user file there is no folder to look beside, so nothing is copied.
    if (fFiles.userFile.isEmpty())
        return;
    const QFileInfo user(fFiles.userFile);
    const QDir company = user.dir();
    const QString legacyViewer = company.filePath("DocView.conf");
    // Copied through the checked writer: a copy cut short on a full disk would be taken over
    // as the program's settings.
    const auto copy = [](const QString& from, const QString& to) {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        try {
            QDir().mkpath(QFileInfo(to).path());
            WriteFileAtomically(to, source.readAll(), TFileAccess::Private);
        } catch (const EFolioError&) {
            return false;
        }
        return true;
    };
    // Only while the user file is missing: once the program has settings of its own the legacy
    // viewer file is ignored.
    if (!user.exists() && QFileInfo::exists(legacyViewer))
        copy(legacyViewer, fFiles.userFile);
    const QString legacyFiller = company.filePath("../QXR/FormFill.conf");
    const QString movedFiller = company.filePath("FormFill.conf");
    // The legacy file is removed only after a successful copy, and nothing moves when the
    // destination already exists, so settings already there are never overwritten.
    if (QFileInfo::exists(legacyFiller) && !QFileInfo::exists(movedFiller) && copy(legacyFiller, movedFiller))
        QFile::remove(legacyFiller);
}

QString TQXRRegistry::StoreFile() const {
    // The machine root key selects the machine file; the user root key selects the user file.
    return fRootKey == TRootKey::LocalMachine ? fFiles.machineFile : fFiles.userFile;
}

QString TQXRRegistry::Group(const QString& subDir) const {
    QStringList parts;
    // Both parts accept '/' or '\' and empty pieces are dropped: sub-folder "A\B" and subDir "\C/"
    // give the group "A/B/C".
    for (const QString& path : {fSubFolder, subDir})
        for (const QString& part : QString(path).replace('/', '\\').split('\\', Qt::SkipEmptyParts))
            parts << part;
    return parts.join('/');
}

void TQXRRegistry::Log(const QString& text) const {
    if (fLog) {
        fLog(text);
        return;
    }
    // A log that cannot be written must not make a setting fail.
    try {
        LogLine(text);
    } catch (const EFolioError&) {
    }
}

bool TQXRRegistry::ReadRaw(const QString& subDir, const QString& key, QString& value, QString& error) {
    error.clear();
    const QString file = StoreFile();
    // A missing file counts as not found with an empty error, so getters return their default
    // without logging.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        error = StatusText(settings.status());
        return false;
    }
    const QString group = Group(subDir);
    if (!group.isEmpty())
        settings.beginGroup(group);
    // Key is looked up inside the group, so it is a name relative to the sub-folder path.
    if (!settings.contains(key))
        return false;
    value = AsText(settings.value(key));
    return true;
}

bool TQXRRegistry::WriteRaw(const QString& subDir, const QString& key, const QString& value, QString& error) {
    error.clear();
    const QString file = StoreFile();
    if (file.isEmpty()) {
        error = "No settings file";
        return false;
    }
    const QString group = Group(subDir);
    const QString path = group.isEmpty() ? key : group + '/' + key;
    // The user's file holds what is the user's alone; the machine's is for everyone to read.
    const TFileAccess access = file == fFiles.userFile ? TFileAccess::Private : TFileAccess::Shared;
    return RewriteIniFile(
        file, access, [&](TIniValues& values) { SetIniValue(values, path, value); }, error);
}

bool TQXRRegistry::ReadValue(const QString& Key, QString& text, QString& error) {
    // In database mode the files are not read at all; text gets the list value or an empty text
    // and error is left untouched, so callers pass it empty.
    if (!fDatabaseMode)
        return ReadRaw(QString(), Key, text, error);
    text = fDbSettings.Value(Key);
    return fDbSettings.Contains(Key);
}

QString TQXRRegistry::GetString(const QString& Key, const QString& Default) {
    if (fDatabaseMode)
        return fDbSettings.Value(Key, Default);
    QString value;
    QString error;
    if (ReadRaw(QString(), Key, value, error))
        return value;
    if (!error.isEmpty())
        Log("TQXRRegistry.GetString " + Key + " " + Default + "  " + error);
    return Default;
}

void TQXRRegistry::SetString(const QString& Key, const QString& Value) {
    if (fDatabaseMode) {
        fDbSettings.SetValue(Key, Value);
        return;
    }
    QString error;
    if (!WriteRaw(QString(), Key, Value, error))
        Log("TQXRRegistry.SetString " + Key + " " + Value + "  " + error);
}

int TQXRRegistry::GetInt(const QString& Key, int Default) {
    QString text;
    QString error;
    const bool found = ReadValue(Key, text, error);
    // A value found but not an integer is logged as an invalid type and the default returned; a
    // value absent with no error returns the default without logging.
    if (found) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok)
            return value;
        error = "Invalid data type for '" + Key + "'";
    }
    if (!error.isEmpty())
        Log("TQXRRegistry.GetInt " + Key + "  " + error);
    return Default;
}

void TQXRRegistry::SetInt(const QString& Key, int Value) {
    if (fDatabaseMode) {
        fDbSettings.SetValue(Key, QString::number(Value));
        return;
    }
    QString error;
    if (!WriteRaw(QString(), Key, QString::number(Value), error))
        Log("TQXRRegistry.SetInt " + Key + " " + QString::number(Value) + "  " + error);
}

bool TQXRRegistry::GetBool(const QString& Key, bool Default) {
    QString text;
    QString error;
    const bool found = ReadValue(Key, text, error);
    if (found) {
        bool ok = false;
        const bool value = ParseBool(text, ok);
        if (ok)
            return value;
        error = "Invalid data type for '" + Key + "'";
    }
    if (!error.isEmpty())
        Log("TQXRRegistry.GetBool " + Key + "  " + error);
    return Default;
}

void TQXRRegistry::SetBool(const QString& Key, bool Value) {
    // Stored as "1" or "0", which ParseBool reads back through its integer branch.
    const QString text = Value ? "1" : "0";
    if (fDatabaseMode) {
        fDbSettings.SetValue(Key, text);
        return;
    }
    QString error;
    if (!WriteRaw(QString(), Key, text, error))
        Log("TQXRRegistry.SetBool " + Key + " " + (Value ? "True" : "False") + "  " + error);
}

double TQXRRegistry::GetFloat(const QString& Key, double Default) {
    QString text;
    QString error;
    const bool found = ReadValue(Key, text, error);
    // Unlike the other getters, a missing or unparsable value returns the default without logging.
    if (!found)
        return Default;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : Default;
}

void TQXRRegistry::SetFloat(const QString& Key, double Value) {
    // Shortest round-trip form, e.g. 0.1 is written as "0.1" rather than a 17-digit text.
    const QString text = QString::number(Value, 'g', QLocale::FloatingPointShortest);
    if (fDatabaseMode) {
        fDbSettings.SetValue(Key, text);
        return;
    }
    QString error;
    WriteRaw(QString(), Key, text, error);
}

QString TQXRRegistry::GetString2(const QString& SubDir, const QString& Key, const QString& Default) {
    if (fDatabaseMode)
        return fDbSettings.Value(QString(SubDir).remove('\\') + Key, Default);
    QString value;
    QString error;
    if (ReadRaw(SubDir, Key, value, error))
        return value;
    if (!error.isEmpty())
        Log("TQXRRegistry.GetString " + Key + " " + Default + "  " + error);
    return Default;
}

void TQXRRegistry::SetString2(const QString& SubDir, const QString& Key, const QString& Value) {
    if (fDatabaseMode) {
        fDbSettings.SetValue(QString(SubDir).remove('\\') + Key, Value);
        return;
    }
    QString error;
    if (!WriteRaw(SubDir, Key, Value, error))
        Log("TQXRRegistry.SetString " + Key + " " + Value + "  " + error);
}

void TQXRRegistry::DeleteVal(const QString& Value) {
    // Uses the user file whatever the root key is.
    const QString file = fFiles.userFile;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const QString group = Group(QString());
    const QString path = group.isEmpty() ? Value : group + '/' + Value;
    TIniValues values;
    QString error;
    if (!ReadIniValues(file, values, error))
        return;
    // A group of that name goes with everything in it, as a registry key would.
    const auto doomed = [&](const std::pair<QString, QString>& entry) {
        return entry.first == path || entry.first.startsWith(path + '/');
    };
    // Nothing to remove means no rewrite, so the file's time and contents stay as they are.
    if (std::none_of(values.begin(), values.end(), doomed))
        return;
    if (!RewriteIniFile(
            file, TFileAccess::Private, [&](TIniValues& all) { all.removeIf(doomed); }, error))
        Log("TQXRRegistry.DeleteVal " + Value + "  " + error);
}

bool TQXRRegistry::ValueExists(const QString& Key) {
    if (fDatabaseMode)
        return fDbSettings.Contains(Key);
    QString value;
    QString error;
    return ReadRaw(QString(), Key, value, error);
}

// ---------------------------------------------------------------- configuration file

bool TQXRRegistry::FolioviewConfigurationFileExists() const {
    // isFile rejects a directory of that name as well as a missing path.
    return !fFiles.configFile.isEmpty() && QFileInfo(fFiles.configFile).isFile();
}

QString TQXRRegistry::Get_INI_String(const QString& Key, const QString& Default) {
    if (!FolioviewConfigurationFileExists())
        return Default;
    QSettings ini(fFiles.configFile, QSettings::IniFormat);
    ini.beginGroup("SETTINGS");
    // Keys are read inside the "SETTINGS" group, matching the "SETTINGS/" prefix Set_INI_String
    // writes.
    return ini.contains(Key) ? AsText(ini.value(Key)) : Default;
}

void TQXRRegistry::Set_INI_String(const QString& Key, const QString& Value) {
    // Never creates the file: its presence is what turns the machine-wide values on.
    if (!FolioviewConfigurationFileExists())
        return;
    QString error;
    if (!RewriteIniFile(
            fFiles.configFile, TFileAccess::Shared,
            [&](TIniValues& values) { SetIniValue(values, "SETTINGS/" + Key, Value); }, error))
        Log("TQXRRegistry.SetString " + Key + " " + Value + "  " + error);
}

int TQXRRegistry::Get_INI_Int(const QString& Key, int Default) {
    bool ok = false;
    // A missing value gives an empty text, which fails toInt and yields Default, as does any
    // non-integer text.
    const int value = Get_INI_String(Key, QString()).trimmed().toInt(&ok);
    return ok ? value : Default;
}

void TQXRRegistry::Set_INI_Int(const QString& Key, int Value) { Set_INI_String(Key, QString::number(Value)); }

void TQXRRegistry::ShowError(int Err, const QString& Key) const {
    const QString root = fRootKey == TRootKey::LocalMachine ? "HKLM" : "HKCU";
    QString what;
    switch (Err) {
    case 0:
        what = "Success ";
        break;
    case 2:
        what = "ERROR_FILE_NOT_FOUND ";
        break;
    case 5:
        what = "ERROR_ACCESS_DENIED ";
        break;
    default:
        break;
    }
    ShowMessageBox("OpenKey :" + root + Key + "\n" + what + "Err:" + QString::number(Err) + "\n" + Key,
                   TMessageKind::Error);
}

// ---------------------------------------------------------------- file types

bool TQXRRegistry::CreateAssociation(const QString& LinkingKey, const QString& FileExtensionList,
                                     const QString& CompleteExeFileName) {
    TFileAssociations associations(fFiles.associationDirs);
    try {
        // An EFolioError from creating the entries is logged and shown to the user, and the user
        // overrides are then left alone.
        associations.Create(LinkingKey, FileExtensionList, CompleteExeFileName);
    } catch (const EFolioError& e) {
        Log("TQXRRegistry.CreateAssociation  " + e.Message());
        ShowMessageBox("Failed to create file associations.  The\nmost likely cause is that you "
                       "do not have\nthe authority to write to the registry.\nPlease contact "
                       "your system administrator.",
                       TMessageKind::Error);
        return false;
    }
    // User overrides for the listed extensions are cleared only after the association was created.
    BlowAwayUserOverRiddenAssciations(FileExtensionList);
    return true;
}

bool TQXRRegistry::AssociationsExist(const QString& FileExtensionList) {
    const TAssociationDirs& dirs = fFiles.associationDirs;
    // An empty data-home folder means there is nowhere to look, which is reported as a failure to
    // determine associations.
    if (dirs.dataHome.isEmpty()) {
        ShowMessageBox("Failed to determine file associations.  The\nmost likely cause is that "
                       "you do not have\nthe authority to the registry.\nPlease contact your "
                       "system administrator.",
                       TMessageKind::Error);
        return false;
    }
    return TFileAssociations(dirs).Exist(FileExtensionList);
}

QString TQXRRegistry::GetProgramPathOfAssociatedExe() {
    // Each call clears the user overrides of these three extensions before looking up the program
    // of kLinkingKey.
    BlowAwayUserOverRiddenAssciations("SHF,SHZ,DSP");
    return TFileAssociations(fFiles.associationDirs).ProgramOfLinkingKey(kLinkingKey);
}

void TQXRRegistry::BlowAwayUserOverRiddenAssciations(const QString& FileExtensionList) {
    try {
        // Failures are logged and swallowed, so CreateAssociation still returns true after a
        // successful create.
        TFileAssociations(fFiles.associationDirs).ClearUserOverrides(kLinkingKey, FileExtensionList);
    } catch (const EFolioError& e) {
        Log("TQXRRegistry.BlowAwayUserOverRiddenAssciations  " + e.Message());
    }
}

// ---------------------------------------------------------------- database mode

void TQXRRegistry::SwitchDatabaseModeOff() {
    // The library's last error is logged before reset below destroys the library.
    if (fLibrary && !fLibrary->LastError().isEmpty())
        Log("TQXRRegistry database mode off: " + fLibrary->LastError());
    fDatabaseMode = false;
    // This flag latches: StartDatabaseMode returns false from now on, and both lists are emptied,
    // so getters read the files again and HasPermission grants everything.
    fDatabaseFailed = true;
    fDbSettings.Clear();
    fDbPermissions.Clear();
    fLibrary.reset();
}

bool TQXRRegistry::StartDatabaseMode(bool debug, const QString& libraryFile) {
    if (fDatabaseMode)
        return true;
    if (fDatabaseFailed)
        return false; // once off, off for the run
    auto library = std::make_unique<TDatabaseLibrary>();
    // An empty libraryFile searches from the program's own file; a given file is loaded as named.
    const bool loaded = libraryFile.isEmpty() ? library->LoadDefault(fFiles.programFile) : library->Load(libraryFile);
    // A library that cannot be loaded does not set fDatabaseFailed, so a later call may try again.
    if (!loaded)
        return false; // no library: plain registry mode, nothing failed
    fLibrary = std::move(library);
    if (!fLibrary->InitDataModule(debug) || !FolioviewConfigurationFileExists() ||
        !fLibrary->SetServer(Get_INI_String("Database IP Address", "0.0.0.0"))) {
        SwitchDatabaseModeOff();
        return false;
    }
    // The mode is set before fetching because FetchDatabaseLists returns false outside it; a
    // failed fetch switches it off again.
    fDatabaseMode = true;
    return FetchDatabaseLists();
}

bool TQXRRegistry::FetchDatabaseLists() {
    if (!fDatabaseMode)
        return false;
    QString settings;
    QString permissions;
    if (!fLibrary->GetUserSettingsAndPermissions(settings, permissions)) {
        SwitchDatabaseModeOff();
        return false;
    }
    // Each list keeps only its own section of the text: "SETTINGS" and "Settings" are matched
    // case-sensitively.
    fDbSettings.FromText(settings);
    fDbPermissions.FromText(permissions);
    return true;
}

bool TQXRRegistry::SaveDatabaseSettings() {
    if (!fDatabaseMode)
        return false;
    // Both lists are sent back, each as its INI text.
    if (!fLibrary->SetUserSettingsAndPermissions(fDbSettings.ToText(), fDbPermissions.ToText())) {
        SwitchDatabaseModeOff();
        return false;
    }
    return true;
}

QString TQXRRegistry::DatabaseUserInformation() {
    if (!fDatabaseMode)
        return QString();
    QString info;
    // A failed request ends database mode like any other library failure and returns an empty
    // text.
    if (!fLibrary->GetUserInfomation(info)) {
        SwitchDatabaseModeOff();
        return QString();
    }
    return info;
}

bool TQXRRegistry::HasPermission(const QString& name) const {
    if (!fDatabaseMode)
        return true;
    // A permission absent from the list reads as an empty text and is denied.
    return PermissionGranted(fDbPermissions.Value(name));
}
