/*
 * Tests the settings store's database mode against a fake shared library, FAKE_DB_LIBRARY. The
 * library takes settings and permissions from ini files in a folder named by an environment
 * variable and writes each call it receives as a line of calls.log there. SetUp writes those files
 * and a server address into the config file. Each test calls StartDatabaseMode, then checks
 * permissions, settings and the call log. Fail(name) leaves a marker file that makes that library
 * function fail, and MakeStore gives a fresh store when a test needs to start over.
 */
#include "SettingsFixture.h"
#include "platform/Permissions.h"

#include <QFileInfo>

namespace {

class DatabaseMode : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Stops every test here at once if the fake library is not at hand.
        ASSERT_TRUE(QFileInfo::exists(FAKE_DB_LIBRARY));
        dbDir = dir.filePath("db");
        QDir().mkpath(dbDir);
        qputenv("FOLIOVIEW_FAKEDB_DIR", QFile::encodeName(dbDir));
        WriteText(dbDir + "/settings.ini", "[SETTINGS]\nBarCode=Yes\nScanDPI=150\n"
                                           "EMAIL-TO0=db@x.y\n");
        // Entries with a leading underscore govern controls and features; CanRunFolioview decides
        // whether the program may run at all.
        WriteText(dbDir + "/permissions.ini", "[Settings]\nCanRunFolioview=1\nAddAnnotations=1\nDelAnnotations=0\n"
                                              "_cbxBarCodes=0\n_edLetterTray=1\n_Netparcels=Y\n");
        // This address is what the library is handed through DLLSetServer.
        WriteText(files.configFile, "[SETTINGS]\nDatabase IP Address=10.1.2.3\n");
    }
    void TearDown() override {
        // The global registry is restored before the store goes away.
        SetQXRRegistry(previous);
        store.reset(); // unloads the library while its folder is still set
        qunsetenv("FOLIOVIEW_FAKEDB_DIR");
        SettingsFixture::TearDown();
    }
    // An empty file named fail-<function> beside the ini files makes that function fail.
    void Fail(const char* function) { WriteText(dbDir + "/fail-" + function, ""); }
    QStringList Calls() { return QString::fromUtf8(ReadText(dbDir + "/calls.log")).split('\n', Qt::SkipEmptyParts); }
    QString dbDir;
};

} // namespace

TEST_F(DatabaseMode, WithoutTheLibraryEverythingIsGranted) {
    // bin/libFolioviewDB.so does not exist yet and the second path never does; both leave database
    // mode off.
    EXPECT_FALSE(store->StartDatabaseMode(false, dir.filePath("bin/libFolioviewDB.so")));
    EXPECT_FALSE(store->StartDatabaseMode(false, dir.filePath("no/such.so")));
    EXPECT_FALSE(store->IsDatabaseMode());
    // Outside database mode each of the kPermissionCount permissions, 40 in all, is granted.
    for (int p = 0; p < kPermissionCount; ++p)
        EXPECT_TRUE(UserHasPermission(TPermissions(p))) << PermissionName(TPermissions(p)).toStdString();
    EXPECT_TRUE(UserCanModifyControl("cbxBarCodes"));
}

TEST_F(DatabaseMode, PermissionsAndSettingsComeFromTheLibrary) {
    // The first argument reaches the library as the 1 in "DLLInitDataModule 1".
    ASSERT_TRUE(store->StartDatabaseMode(true, FAKE_DB_LIBRARY));
    EXPECT_TRUE(store->IsDatabaseMode());
    // Start order: init, then the server address from the config file, then reading settings and
    // permissions.
    EXPECT_EQ(Calls().mid(0, 3),
              QStringList({"DLLInitDataModule 1", "DLLSetServer 10.1.2.3", "DLLGetUserSettingsAndPermissions"}));

    EXPECT_TRUE(UserMayRunFolioview());
    EXPECT_TRUE(UserHasPermission(TPermissions::AddAnnotations));
    EXPECT_FALSE(UserHasPermission(TPermissions::DelAnnotations));
    EXPECT_TRUE(UserHasPermission(TPermissions::Netparcels));
    EXPECT_FALSE(UserHasPermission(TPermissions::EmailEntire)); // not listed: refused
    // _cbxBarCodes=0 locks the control named cbxBarCodes, and _edLetterTray=1 leaves edLetterTray
    // open.
    EXPECT_FALSE(UserCanModifyControl("cbxBarCodes"));
    EXPECT_TRUE(UserCanModifyControl("edLetterTray"));
    EXPECT_TRUE(UserHasPermission("_NETPARCELS")); // names compare without case

    // Settings read and write the list, not the user's file.
    EXPECT_TRUE(GetBarCode());
    EXPECT_EQ(GetScanDPI(), 150);
    EXPECT_EQ(GetEmailToAddresses(), QStringList{"db@x.y"});
    SetScanDPI(600);
    SetEmailCCAddresses({"cc@x.y"});
    // In database mode, settings changes leave the user's own file uncreated.
    EXPECT_FALSE(QFileInfo::exists(files.userFile));
    // Saving writes the list back through the library under a [SETTINGS] section and leaves the
    // permissions as read.
    ASSERT_TRUE(store->SaveDatabaseSettings());
    const QByteArray saved = ReadText(dbDir + "/settings.ini");
    EXPECT_TRUE(saved.startsWith("[SETTINGS]\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("ScanDPI=600\n"));
    EXPECT_TRUE(saved.contains("EMAIL-CC0=cc@x.y\n"));
    EXPECT_TRUE(ReadText(dbDir + "/permissions.ini").contains("_cbxBarCodes=0"));
    EXPECT_EQ(store->DatabaseUserInformation(), "fake database user");
}

TEST_F(DatabaseMode, UserWithoutRunPermissionIsTold) {
    // CanRunFolioview=0 still starts database mode, but the user is refused and told once.
    WriteText(dbDir + "/permissions.ini", "[Settings]\nCanRunFolioview=0\n");
    ASSERT_TRUE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY));
    EXPECT_FALSE(UserMayRunFolioview());
    ASSERT_EQ(prompt.Entries().size(), 1u);
    EXPECT_EQ(prompt.Entries()[0].text, "Please contact your system administrator.\nYou do not have permission to run "
                                        "Folioview.");
}

TEST_F(DatabaseMode, NoServerMeansNoDatabaseMode) {
    QFile::remove(files.configFile);
    EXPECT_FALSE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY));
    EXPECT_FALSE(store->IsDatabaseMode());
    EXPECT_TRUE(UserHasPermission(TPermissions::DelAnnotations));

    MakeStore();
    WriteText(files.configFile, "[SETTINGS]\nOther=1\n"); // address left at 0.0.0.0
    EXPECT_FALSE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY));
    EXPECT_TRUE(Calls().contains("DLLSetServer 0.0.0.0"));
}

TEST_F(DatabaseMode, AnyFailureSwitchesItOffForTheRun) {
    const char* steps[] = {"DLLInitDataModule", "DLLSetServer", "DLLGetUserSettingsAndPermissions"};
    // Each start step fails in turn; after the marker is removed the same store still refuses, so
    // a failure lasts until MakeStore.
    for (const char* step : steps) {
        MakeStore();
        Fail(step);
        EXPECT_FALSE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY)) << step;
        EXPECT_FALSE(store->IsDatabaseMode());
        QFile::remove(dbDir + "/fail-" + step);
        EXPECT_FALSE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY)) << "stays off";
        EXPECT_TRUE(UserHasPermission(TPermissions::DelAnnotations));
    }

    // A failure later on: the store goes back to the user's file.
    MakeStore();
    ASSERT_TRUE(store->StartDatabaseMode(false, FAKE_DB_LIBRARY));
    Fail("DLLSetUserSettingsAndPermissions");
    SetScanDPI(600);
    EXPECT_FALSE(store->SaveDatabaseSettings());
    EXPECT_FALSE(store->IsDatabaseMode());
    // 300 is neither the 600 just set nor the library's 150, so values now come from the user's
    // file.
    EXPECT_EQ(GetScanDPI(), 300);
    SetScanDPI(75);
    EXPECT_TRUE(QFileInfo::exists(files.userFile));
    EXPECT_EQ(GetScanDPI(), 75);
    // Leaving database mode destroys the library's data module.
    EXPECT_TRUE(Calls().contains("DLLDestroyDataModule"));
}

TEST_F(DatabaseMode, LargeListsAndTheLibraryBesideTheProgram) {
    // 5000 keys of 20-byte values, about 144 KB of ini text.
    QByteArray big = "[SETTINGS]\n";
    for (int i = 0; i < 5000; ++i)
        big += "Key" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "\n";
    WriteText(dbDir + "/settings.ini", big);
    ASSERT_TRUE(QFile::copy(FAKE_DB_LIBRARY, dir.filePath("bin/libFolioviewDB.so")));
    ASSERT_TRUE(store->StartDatabaseMode(false)); // found beside files.programFile
    EXPECT_EQ(store->DatabaseSettings().Count(), 5000);
    EXPECT_EQ(store->GetString("Key4999", ""), QString(20, 'v'));
}

TEST_F(DatabaseMode, LibraryMissingAFunctionIsNotUsed) {
    // Any shared library without the six functions: the C library itself.
    EXPECT_FALSE(store->StartDatabaseMode(false, "libc.so.6"));
    // libc loads but lacks the expected functions, so database mode stays off.
    EXPECT_FALSE(store->IsDatabaseMode());
}

// Names follow the database's order; controls and features carry a leading underscore.
TEST(PermissionNames, InTheDatabaseOrder) {
    EXPECT_EQ(PermissionName(TPermissions::CanRunFolioview), "CanRunFolioview");
    EXPECT_EQ(PermissionName(TPermissions::Netparcels), "_Netparcels");
    EXPECT_EQ(PermissionName(TPermissions::cbxPrintAllOnLegal2), "_cbxPrintAllOnLegal2");
    EXPECT_EQ(kPermissionCount, 40);
}
