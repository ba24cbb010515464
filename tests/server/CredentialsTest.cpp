/*
 * Tests of the login-secret code: Scramble's XOR pass, TCredentials encrypt and decrypt bound to a
 * key part and a user id, command-line overrides, an administrator-set master account and how
 * TLogin treats it, and where the account store keeps the enciphered account. The command line,
 * the machine-level MasterAccount value and the store kind are process-wide, so tests that change
 * them set them back. MasterAccountScope does this for the master account by clearing it in its
 * destructor.
 */
#include "ServerTestSupport.h"

#include "platform/AccountStore.h"
#include "platform/CommandLine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "platform/Settings.h"
#include "server/Credentials.h"
#include "server/Login.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Each int is truncated to a char, so expected XOR results can be written as expressions of
// characters.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// The value is written under the machine root, then the previous root is restored so that later
// registry calls keep their usual scope. The master account is only honoured from there, as the
// master-account test shows.
void SetSystemSetting(const QString& name, const QString& value) {
    TQXRRegistry& registry = QXRRegistry();
    const TQXRRegistry::TRootKey root = registry.RootKey();
    registry.SetRootKey(TQXRRegistry::TRootKey::LocalMachine);
    registry.SetString(name, value);
    registry.SetRootKey(root);
}

// A master account of the test's own, set as an administrator sets it.
class MasterAccountScope {
public:
    // The value is the setting that TMasterAccount::Make produces, written where an administrator
    // would write it.
    MasterAccountScope() {
        SetSystemSetting("MasterAccount",
                         TMasterAccount::Make("master@quillory.test", "abcdefghijklm", "test-salt", 1000).Setting());
    }
    // An empty string switches the master account off again for the tests that follow.
    ~MasterAccountScope() { SetSystemSetting("MasterAccount", QString()); }
};

} // namespace

// The key is walked from its last character backwards and wraps around, with each input byte XORed
// against the key byte it meets. For "abc" and "xyb" the pairs are a with b, b with y and c with
// x.
TEST(Credentials, ScramblingWalksTheKeyBackwardsAndUndoesItself) {
    // Input "abc" against key "xyb": a^b, b^y, c^x; then the walk wraps to the key's end.
    EXPECT_EQ(Scramble("abc", "xyb"), Bytes({'a' ^ 'b', 'b' ^ 'y', 'c' ^ 'x'}));
    // Equal characters stay: "b" meets "b" at the start.
    EXPECT_EQ(Scramble("bz", "qb"), Bytes({'b', 'z' ^ 'q'}));
    // A one-character key is applied to every byte.
    EXPECT_EQ(Scramble("abcd", "k"), Bytes({'a' ^ 'k', 'b' ^ 'k', 'c' ^ 'k', 'd' ^ 'k'}));
    EXPECT_EQ(Scramble("", "key"), "");
    // An empty key leaves the input as it is, and an empty input gives an empty result.
    EXPECT_EQ(Scramble("text", ""), "text");
    const QByteArray account = "closer@lender.example:pa:ss word";
    // Scrambling twice with the same key gives the input back.
    EXPECT_EQ(Scramble(Scramble(account, "5c1f0a93be27d4e86b"), "5c1f0a93be27d4e86b"), account);
}

TEST(Credentials, OnlyTheSameUserAndKeyPartReadTheAccountBack) {
    // Only the program name is given, so no EMAIL= or password= argument overrides the decrypted
    // values.
    SetCommandLine({"folioview"});
    TCredentials mine("a2V5cGFydA==", "jane-1000");
    mine.fuseremail = "jane@lender.example";
    mine.fuserPassword = "pa:ss"; // a ":" inside the password survives
    const QString stored = mine.encrypt();
    // The stored text carries no plain part of the address.
    EXPECT_FALSE(stored.contains("jane"));
    EXPECT_NE(stored, mine.encrypt()); // a fresh IV each time

    TCredentials again("a2V5cGFydA==", "jane-1000");
    again.decrypt(stored);
    EXPECT_EQ(again.fuseremail, "jane@lender.example");
    EXPECT_EQ(again.fuserPassword, "pa:ss");

    // Either a different user id or a different key part must leave both fields empty rather than
    // produce wrong text.
    TCredentials otherUser("a2V5cGFydA==", "john-1001");
    TCredentials otherKey("b3RoZXI=", "jane-1000");
    for (TCredentials* other : {&otherUser, &otherKey}) {
        other->decrypt(stored);
        EXPECT_TRUE(other->fuseremail.isEmpty());
        EXPECT_TRUE(other->fuserPassword.isEmpty());
    }
    QString damaged = stored;
    // One character at index 10 is changed to another letter, so the stored text no longer checks
    // out.
    damaged[10] = damaged[10] == u'A' ? u'B' : u'A';
    // A string that is not Base64 and a short valid Base64 string must also decrypt to nothing.
    for (const QString& text : {damaged, QString("not base64 at all"), QString("QUJD")}) {
        again.decrypt(text);
        EXPECT_TRUE(again.fuseremail.isEmpty()) << text.toStdString();
    }
}

// Arguments of the form EMAIL= and password= replace the decrypted values.
TEST(Credentials, CommandLineValuesWinOverTheStoredOnes) {
    TCredentials credentials("a2V5", "u-1");
    credentials.fuseremail = "stored@x.example";
    credentials.fuserPassword = "stored";
    const QString stored = credentials.encrypt();
    SetCommandLine({"folioview", "file.qrb", "EMAIL=typed@x.example", "password=typed"});
    credentials.decrypt(stored);
    EXPECT_EQ(credentials.fuseremail, "typed@x.example");
    EXPECT_EQ(credentials.fuserPassword, "typed");
    // Even with nothing stored, the command-line address is still applied.
    credentials.decrypt(QString());
    EXPECT_EQ(credentials.fuseremail, "typed@x.example");
    // The plain command line is restored for later tests.
    SetCommandLine({"folioview"});
}

// MasterAccount() stays off when the value is unset, when it sits in the user's own settings, and
// when a machine value has a similar shape but was not produced by TMasterAccount::Make. With a
// valid machine value, addresses compare without case and passwords exactly. Each match writes one
// log line naming the address and the current user's SID, but never the password.
TEST(Credentials, TheMasterAccountIsOffUnlessTheSystemSettingsSetIt) {
    EXPECT_FALSE(MasterAccount());
    EXPECT_FALSE(IsMasterAccount("qxr.master@quillory.com", "abcdefghijklm"));
    // A user cannot turn it on in the settings of their own.
    QXRRegistry().SetString("MasterAccount",
                            TMasterAccount::Make("master@quillory.test", "abcdefghijklm", "test-salt", 1000).Setting());
    EXPECT_FALSE(MasterAccount());
    QXRRegistry().SetString("MasterAccount", QString());
    // Colon-separated fields that Make did not produce are rejected.
    SetSystemSetting("MasterAccount", "master@quillory.test:1000:00:11");
    EXPECT_FALSE(MasterAccount()); // not a setting foliotool master-hash makes

    MasterAccountScope master;
    QTemporaryDir logDir;
    TQXRLog log(logDir.path(), "Folioview");
    // The program log is pointed at a temporary log so its lines can be counted, then unset before
    // they are read.
    SetProgramLog(&log);
    const struct {
        const char* email;
        const char* password;
        bool matches;
    } cases[] = {
        {"master@quillory.test", "abcdefghijklm", true},
        {"MASTER@Quillory.test", "abcdefghijklm", true}, // addresses have no case
        {"master@quillory.test", "ABCDEFGHIJKLM", false},
        {"master@quillory.test", "abcdefghijklM", false},
        {"master@quillory.test", "abcdefghijkl", false},
        {"other@quillory.test", "abcdefghijklm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMasterAccount(c.email, c.password), c.matches) << c.email << " " << c.password;
    SetProgramLog(nullptr);
    const QString logged = QString::fromUtf8(log.Bytes());
    // Exactly two table rows match, so exactly two use lines are expected.
    EXPECT_EQ(logged.count("Login : the master account master@quillory.test was used by " + CurrentUserSID()), 2)
        << logged.toStdString();
    // No twelve-character prefix of the password may appear in the log.
    EXPECT_FALSE(logged.contains("abcdefghijk"));
}

// Encrypting master credentials clears the fields and yields text from which a reader recovers
// nothing.
TEST(Credentials, TheMasterAccountIsNeverStored) {
    MasterAccountScope master;
    TCredentials credentials("a2V5", "u-1");
    credentials.fuseremail = "master@quillory.test";
    credentials.fuserPassword = "abcdefghijklm";
    const QString stored = credentials.encrypt();
    EXPECT_TRUE(credentials.fuseremail.isEmpty());
    TCredentials reader("a2V5", "u-1");
    reader.decrypt(stored);
    EXPECT_TRUE(reader.fuseremail.isEmpty());
    EXPECT_TRUE(reader.fuserPassword.isEmpty());
}

// The master account must succeed offline. The stored account is cleared first so that the check
// on the next run is not fed by an earlier test. The port 9 base means any real request would fail
// and show in the prompt or in the request log.
TEST(Login, TheMasterAccountAuthenticatesWithoutTheServer) {
    MasterAccountScope master;
    TScriptedPrompt prompt;
    StoreAccount(QString());
    // An address where nothing listens: any contact would show a transfer error.
    TServerFlows flows(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    TSessionAccount session;
    TLogin login(flows, session);
    login.fEditEmail = "Master@Quillory.test";
    login.fEditPassword = "abcdefghijklm";
    TDocSet set;
    // The callback stands for showing the login window; it would cancel if it were called. mrNone
    // means the login finished without it.
    EXPECT_EQ(login.DoAuthenticate(&set, [] { return int(TLogin::mrCancel); }), TLogin::mrNone);
    EXPECT_TRUE(set.fAuthenticated);
    EXPECT_TRUE(set.fIsSuperUser);
    // Master logins set the upload status to -1.
    EXPECT_EQ(set.fUploadStatus, -1);
    EXPECT_EQ(flows.RequestResponseLog().Size(), 0);
    EXPECT_TRUE(prompt.Entries().empty()) << prompt.Texts().join('|').toStdString();
    TSessionAccount nextRun;
    // A fresh TLogin reads what would be remembered; an empty address shows that the master login
    // was not stored.
    TLogin next(flows, nextRun); // what the next start would read
    EXPECT_TRUE(next.fEditEmail.isEmpty());
}

TEST(Login, WithoutASetOrWhenCancelled) {
    TScriptedPrompt prompt;
    TServerFlows flows(TServerAddresses::Defaults().WithBase("https://127.0.0.1:9"));
    TSessionAccount session;
    TLogin login(flows, session);
    // Without a document set, a single message is shown and mrNone is returned.
    EXPECT_EQ(login.DoAuthenticate(nullptr, [] { return int(TLogin::mrOk); }), TLogin::mrNone);
    EXPECT_EQ(prompt.Texts(), QStringList{"No document set is loaded and therefore authentication can not proceed."});
    TDocSet set;
    login.fEditEmail = "someone@x.example"; // no password: the window is shown at once
    int shown = 0;
    // An address without a password opens the window at once, and its result is returned
    // unchanged.
    EXPECT_EQ(login.DoAuthenticate(&set,
                                   [&] {
                                       ++shown;
                                       return int(TLogin::mrCancel);
                                   }),
              TLogin::mrCancel);
    EXPECT_EQ(shown, 1);
    // Closing with cancel clears the typed address and leaves the set unauthenticated.
    login.Closed(TLogin::mrCancel);
    EXPECT_TRUE(login.fEditEmail.isEmpty());
    EXPECT_FALSE(set.fAuthenticated);
}

// An account an earlier version kept in the settings file moves, once, into a file of the
// user's own; the settings keep no trace of it.
TEST(AccountStore, AnAccountInTheSettingsMovesToAPrivateFileOnce) {
    // The kind is pinned to the private file so the test does not depend on a session bus.
    SetAccountStoreKind(TAccountStoreKind::PrivateFile);
    StoreAccount(QString());
    // The account is written the way the settings once held it.
    SetDataZ("enciphered account");
    // The first read moves the value out of the settings, both from the registry values and from
    // the user's settings file.
    EXPECT_EQ(ReadStoredAccount(), "enciphered account");
    EXPECT_FALSE(QXRRegistry().ValueExists("DataZ"));
    EXPECT_FALSE(ReadFile(QXRRegistry().Files().userFile).contains("DataZ"));
    const QFileInfo file(AccountFile());
    // The file is 0600 and its folder is 0700; on Unix, Qt's User flags mirror the Owner flags.
    EXPECT_EQ(file.permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(file.path()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                        QFileDevice::WriteUser | QFileDevice::ExeUser);
    // A second read finds the value in the file, so the move happens only once.
    EXPECT_EQ(ReadStoredAccount(), "enciphered account");

    // A folder that others could enter is closed again when the account is stored.
    ::chmod(QFile::encodeName(file.path()).constData(), 0755);
    // Storing an account tightens the folder again, whatever mode it has.
    StoreAccount("another");
    EXPECT_EQ(QFileInfo(file.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    EXPECT_EQ(ReadStoredAccount(), "another");

    // Storing an empty account removes the file, and a read then gives an empty string.
    StoreAccount(QString());
    EXPECT_FALSE(QFile::exists(AccountFile()));
    EXPECT_EQ(ReadStoredAccount(), "");
    // nullopt restores the automatic choice of store.
    SetAccountStoreKind(std::nullopt);
}

TEST(AccountStore, WithoutASessionBusTheAccountGoesToTheFileAndTheAboutBoxSaysSo) {
    // The bus address is saved so it can be restored; an empty value is treated as no bus.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no session bus, the automatic choice falls back to the private file and the description
    // says so.
    SetAccountStoreKind(std::nullopt);
    EXPECT_EQ(AccountStoreKind(), TAccountStoreKind::PrivateFile);
    EXPECT_EQ(AccountStoreDescription(), AccountFile() + " (readable by you only; no secret store runs)");
    EXPECT_TRUE(AccountFile().startsWith(PerUserDataFolder()));
    SetAccountStoreKind(std::nullopt);
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
