/*
 * Tests TQXRRegistry, the settings store kept in INI files that QSettings reads, using the
 * fixture's store, files, log and prompt. Reads of absent keys give the caller's default. Values,
 * keys and sub-keys round-trip through a second store on the same files. Failed writes and type
 * errors go to the log instead of raising. A write that cannot finish leaves the file as it was.
 * Also covered: the separate machine store, the configuration file beside the program, and the
 * one-time takeover of older settings files.
 */
#include "FileSizeLimit.h"
#include "SettingsFixture.h"

#include <QFileInfo>
#include <QSettings>

// A store that is only read creates no file and logs nothing.
TEST_F(SettingsFixture, EmptyStoreGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(store->GetString("X", "d"), "d");
    EXPECT_EQ(store->GetInt("X", -5), -5);
    EXPECT_TRUE(store->GetBool("X", true));
    EXPECT_DOUBLE_EQ(store->GetFloat("X", 2.5), 2.5);
    EXPECT_EQ(store->GetString2("\\SUB", "X", "s"), "s");
    EXPECT_FALSE(QFileInfo::exists(files.userFile));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SettingsFixture, ValuesRoundTrip) {
    // Texts that stress INI escaping: commas that QSettings would make a list, a leading @ that
    // QSettings treats as a type marker, and backslashes, empty and padded values, separators,
    // control characters, percent signs and a character beyond 16 bits.
    const QString texts[] = {"plain",       "a, b,c",        "@start",
                             "back\\slash", "Zürich €",      "",
                             " pad ",       "semi;colon=eq", "line\nbreak",
                             "\"quoted\"",  "tab\there",     QString("\x01") + "f0",
                             "@@two",       "50%",           "\U0001F600 beyond the plane"};
    for (const QString& text : texts) {
        store->SetString("Text Value", text);
        EXPECT_EQ(store->GetString("Text Value", "?"), text);
    }
    store->SetInt("Number", -400);
    store->SetBool("Flag", true);
    store->SetFloat("Scale", 0.1);
    store->SetString2("\\EMAIL-TO", "0", "a@b.c");
    // Sub-key names with leading or trailing backslashes.
    store->SetString2("\\EMAIL-CC\\", "0", "c@d.e");

    // A second store on the same files reads only what reached the disk.
    TQXRRegistry reopened(files);
    EXPECT_EQ(reopened.GetInt("Number", 0), -400);
    EXPECT_TRUE(reopened.GetBool("Flag", false));
    EXPECT_DOUBLE_EQ(reopened.GetFloat("Scale", 0), 0.1);
    EXPECT_EQ(reopened.GetString2("\\EMAIL-TO", "0", ""), "a@b.c");
    // The value written under "\EMAIL-CC\" reads back under "EMAIL-CC", so backslashes at either
    // end do not change the key.
    EXPECT_EQ(reopened.GetString2("EMAIL-CC", "0", ""), "c@d.e");
    EXPECT_EQ(reopened.GetString("0", "none"), "none"); // sub-key values stay in their key
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();

    reopened.DeleteVal("Number");
    // The delete made through the other store shows here, so neither store serves a stale copy.
    EXPECT_EQ(store->GetInt("Number", 7), 7);
}

// Keys as the program names them and as a group may be named.
TEST_F(SettingsFixture, KeysAndGroupsRoundTrip) {
    const QStringList keys = {
        "Days between update checks", "Image-Quality", "100%", "a=b", "Ünïcode", "General", "x;y"};
    for (const QString& key : keys)
        store->SetString(key, "v:" + key);
    store->SetString2("\\General", "0", "in a group called General");
    store->SetString2("\\EMAIL-TO\\Sub Folder", "1", "nested");
    for (const QString& key : keys)
        EXPECT_EQ(store->GetString(key, "?"), "v:" + key);
    EXPECT_EQ(store->GetString2("General", "0", "?"), "in a group called General");
    EXPECT_EQ(store->GetString2("\\EMAIL-TO\\Sub Folder", "1", "?"), "nested");
    // Read by QSettings itself, as every earlier version of the program wrote and read it.
    QSettings qt(files.userFile, QSettings::IniFormat);
    EXPECT_EQ(qt.value("Days between update checks").toString(), "v:Days between update checks");
    // Backslashes in the sub-key become QSettings' slash separators.
    EXPECT_EQ(qt.value("EMAIL-TO/Sub Folder/1").toString(), "nested");
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

// The settings file holds the user's own choices and, formerly, the account: the user's alone.
// A disk that fills up while it is written leaves it as it was, and the log says why.
TEST_F(SettingsFixture, SettingsFileIsPrivateAndSurvivesAFullDisk) {
    store->SetString("Letter Tray", "&l1H");
    // Owner read and write only, as the file may hold account data.
    EXPECT_EQ(QFileInfo(files.userFile).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QByteArray before = ReadText(files.userFile);
    {
        // The file may grow by no more than 10 bytes within this block, so writing 200 characters
        // must fail.
        TFileSizeLimit full(before.size() + 10);
        store->SetString("Copy 1", QString(200, 'c'));
    }
    EXPECT_EQ(ReadText(files.userFile), before);
    ASSERT_EQ(log.size(), 1);
    // Log format: class.method, key, value, two spaces, then the error.
    EXPECT_EQ(log[0], "TQXRRegistry.SetString Copy 1 " + QString(200, 'c') + "  Cannot write file " + files.userFile +
                          ": File too large");
    EXPECT_EQ(store->GetString("Letter Tray", ""), "&l1H");
    // No temporary or partial file is left beside the settings file.
    EXPECT_EQ(QDir(QFileInfo(files.userFile).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Folioview.conf"});
}

TEST_F(SettingsFixture, WrongTypesFallBackAndAreLogged) {
    store->SetString("Count", "many");
    EXPECT_EQ(store->GetInt("Count", 3), 3);
    EXPECT_FALSE(store->GetBool("Count", false));
    // GetInt and GetBool log the bad type, GetFloat falls back without a log entry, so the log
    // holds two lines.
    EXPECT_DOUBLE_EQ(store->GetFloat("Count", 1.5), 1.5); // real values fail silently
    EXPECT_EQ(log, QStringList({"TQXRRegistry.GetInt Count  Invalid data type for 'Count'",
                                "TQXRRegistry.GetBool Count  Invalid data type for 'Count'"}));
}

TEST_F(SettingsFixture, FailedWritesAreLoggedNotRaised) {
    // The folder of the settings file is a plain file: nothing can be written there.
    WriteText(dir.filePath("blocked"), "x");
    // blocked is a plain file, so blocked/Folioview.conf cannot be created.
    files.userFile = dir.filePath("blocked/Folioview.conf");
    MakeStore();
    store->SetString("Name", "value");
    store->SetInt("Count", 2);
    store->SetBool("Flag", false);
    store->SetFloat("Scale", 1.0);
    // Four failed writes give three entries; SetFloat logs nothing.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith("TQXRRegistry.SetString Name value  "));
    EXPECT_TRUE(log[1].startsWith("TQXRRegistry.SetInt Count 2  "));
    // A bool is logged as "False".
    EXPECT_TRUE(log[2].startsWith("TQXRRegistry.SetBool Flag False  "));
    EXPECT_EQ(store->GetString("Name", "d"), "d");
}

TEST_F(SettingsFixture, MachineStoreIsSeparate) {
    // LocalMachine writes to machineFile, which the CurrentUser view does not read.
    store->SetRootKey(TQXRRegistry::TRootKey::LocalMachine);
    store->SetString("Folioview Version", "4.4.0.9");
    store->SetRootKey(TQXRRegistry::TRootKey::CurrentUser);
    EXPECT_EQ(store->GetString("Folioview Version", "0"), "0");
    EXPECT_TRUE(QFileInfo::exists(files.machineFile));
}

TEST_F(SettingsFixture, ConfigurationFileIsOnlyUsedWhenPresent) {
    EXPECT_EQ(store->GetConfigFileName(), dir.filePath("bin/folioview.cfg"));
    EXPECT_FALSE(store->FolioviewConfigurationFileExists());
    // Until the file exists, writes are dropped and reads give defaults.
    store->Set_INI_String("Database IP Address", "10.1.2.3");
    store->Set_INI_Int("Port", 5);
    EXPECT_FALSE(QFileInfo::exists(files.configFile));
    EXPECT_EQ(store->Get_INI_String("Database IP Address", "0.0.0.0"), "0.0.0.0");

    // A hand-written file, as an administrator puts it beside the program.
    WriteText(files.configFile, "[SETTINGS]\r\nDatabase IP Address=10.1.2.3\r\nPort=77\r\n");
    EXPECT_TRUE(store->FolioviewConfigurationFileExists());
    EXPECT_EQ(store->Get_INI_String("Database IP Address", "0.0.0.0"), "10.1.2.3");
    EXPECT_EQ(store->Get_INI_Int("Port", 0), 77);
    store->Set_INI_Int("Port", 78);
    // Changing Port leaves the other key in place.
    EXPECT_EQ(store->Get_INI_Int("Port", 0), 78);
    EXPECT_EQ(store->Get_INI_String("Database IP Address", ""), "10.1.2.3");
}

TEST(SettingsFiles, ConfigFileNameReplacesTheExtension) {
    // Only the file name's own extension is replaced; a dot in a folder name, as in q.d, is not,
    // and a name without one gets ".cfg" added.
    EXPECT_EQ(ConfigFileNameFor("/opt/q/folioview"), "/opt/q/folioview.cfg");
    EXPECT_EQ(ConfigFileNameFor("/opt/q/Folioview.exe"), "/opt/q/Folioview.cfg");
    EXPECT_EQ(ConfigFileNameFor("/opt/q.d/run"), "/opt/q.d/run.cfg");
}

TEST_F(SettingsFixture, ShowErrorMessage) {
    // Code 5 is shown as ERROR_ACCESS_DENIED with the key under HKCU.
    store->ShowError(5, "\\Software\\Quillory\\Folioview");
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, "OpenKey :HKCU\\Software\\Quillory\\Folioview\nERROR_ACCESS_DENIED Err:5\n"
                                        "\\Software\\Quillory\\Folioview");
}

TEST_F(SettingsFixture, LegacyViewerSettingsAreTakenOverOnce) {
    // The fixture's store is dropped and the global registry restored, so the next MakeStore
    // starts with no settings file.
    store.reset();
    SetQXRRegistry(previous);
    WriteText(dir.filePath("config/Quillory/DocView.conf"), "[General]\nBarCode=Yes\n");
    WriteText(dir.filePath("config/QXR/FormFill.conf"), "[General]\nX=1\n");
    MakeStore();
    // DocView.conf is read into the new settings, and FormFill.conf is moved from config/QXR into
    // the folder beside it.
    EXPECT_EQ(store->GetString("BarCode", "No"), "Yes");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("config/Quillory/FormFill.conf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("config/QXR/FormFill.conf")));

    store->SetString("BarCode", "No");
    WriteText(dir.filePath("config/Quillory/DocView.conf"), "[General]\nBarCode=Yes\n");
    MakeStore();
    // Once the store's own file exists, the older file is not read again.
    EXPECT_EQ(store->GetString("BarCode", "?"), "No"); // ours exists now: not overwritten
}
