/*
 * Sets up the process for the server tests and supplies helpers the tests share. A gtest global
 * environment makes a scratch home, points HOME and the XDG folders into it, creates the
 * QCoreApplication and installs a registry backed by scratch settings files, undoing all of it in
 * reverse order. MakeServerForm, AddNote and AddForm build document sets in memory. DocServerTest
 * writes a server configuration, sample packages and pages into its data folder, starts the server
 * and points a session's flows at it.
 */
#include "ServerTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QJsonObject>

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Settings.h"

#include "ScratchSettings.h"

namespace {

// Created in SetUp and destroyed in TearDown. The registry is uninstalled before it is freed, and
// the home folder goes last.
std::unique_ptr<QCoreApplication> gApp;
std::unique_ptr<QTemporaryDir> gHome;
std::unique_ptr<TQXRRegistry> gRegistry;

// Registered during static initialisation, so gtest, which takes ownership, runs its SetUp before
// any test.
[[maybe_unused]] testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(
    new TServerTestEnvironment);

QJsonObject Pickup(const char* code, std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    // Later fields with the same key replace earlier ones, since insert overwrites.
    QJsonObject entry{{QStringLiteral("code"), QString::fromLatin1(code)}};
    for (const auto& [key, value] : fields)
        entry.insert(QString::fromLatin1(key), value);
    return entry;
}

} // namespace

void TServerTestEnvironment::SetUp() {
    gHome = std::make_unique<QTemporaryDir>();
    // Set before the application and the registry are created, so both see only the scratch
    // folders.
    qputenv("HOME", gHome->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (gHome->path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (gHome->path() + "/data").toLocal8Bit());
    // No session bus: the remembered account goes to the scratch home, never to the desktop's
    // real secret store (nor does that of foliotool started from here).
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Static because QCoreApplication keeps references to argc and argv, which must outlive it.
    static int argc = 1;
    static char arg0[] = "server_tests";
    static char* argv[] = {arg0, nullptr};
    gApp = std::make_unique<QCoreApplication>(argc, argv);
    gRegistry = std::make_unique<TQXRRegistry>(ScratchSettingsFiles(gHome->path()));
    SetQXRRegistry(gRegistry.get());
}

void TServerTestEnvironment::TearDown() {
    SetQXRRegistry(nullptr);
    gRegistry.reset();
    gApp.reset();
    gHome.reset();
}

// Valid only between the environment's SetUp and TearDown.
QString TServerTestEnvironment::Home() { return gHome->path(); }

std::unique_ptr<TDocSetForm> MakeServerForm(const QString& name, int borrower, TDataFormat format, int pages) {
    auto form = std::make_unique<TDocSetForm>(name, "Description of " + name, borrower,
                                              "BORROWER " + QString::number(borrower), "LTR", false, false, false,
                                              QString());
    form->fDataFormat = format;
    for (int p = 0; p < pages; ++p) {
        // Each page's PCL names its page number and the form, so pages and forms can be told apart
        // in compared bytes.
        const QByteArray pcl = "\x1b*p300x300YPage " + QByteArray::number(p + 1) + " of " + name.toLatin1() + "\x0c";
        auto page = std::make_unique<TDocSetPage>(p + 1, QString(), false, QString(),
                                                  QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)), pcl);
        // The request builders take the zip entry name from the last component of this path.
        page->fstamp->fname = "/home/user/scans/" + name;
        form->addPage(std::move(page));
    }
    return form;
}

TDocSetAnnotation& AddNote(TDocSetPage& page, const QString& content, int x, int y, const QString& user,
                           const QString& date, const QString& time) {
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation(content, x, y, user, date, time);
    TDocSetAnnotation& ref = *note;
    page.AddDocSetAnnotation(std::move(note));
    return ref;
}

void AddForm(TDocSet& set, std::unique_ptr<TDocSetForm> form) {
    // Copied first, because whether the moved-from pointer is read before the move in one call
    // expression is not fixed by the language.
    const QString name = form->fName;
    set.fForms.Add(name, std::move(form));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A missing file and an empty file both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from this function on failure, and the calling test must check
    // HasFatalFailure to stop as well.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray DocServerTest::Sample(const char* name) {
    return ReadFile(QDir(QStringLiteral(FOLIO_SAMPLES_DIR)).filePath(QString::fromLatin1(name)));
}

void DocServerTest::SetUp() {
    ASSERT_TRUE(fData.isValid() && fUser.isValid());
    const QJsonObject config{
        {"accounts", QJsonArray{QJsonObject{{"email", kEmail}, {"password", kPassword}, {"name", "Demo Closer"}}}},
        {"pickups",
         QJsonArray{Pickup("DEMO-4711", {{"package", "demo.shf"}}),
                    Pickup("SECURE-4711",
                           {{"package", "demo.shf"}, {"passPhrase", "maple"}, {"passType", "Street of the property"}}),
                    Pickup("STAR-4711", {{"package", "demo.shf"}, {"passPhrase", "x"}, {"passType", "*hidden"}}),
                    Pickup("NOTICE-4711", {{"html", "notice.html"}}),
                    Pickup("GARBAGE-4711", {{"package", "garbage.shf"}}), Pickup("CODE-0", {{"answer", 0}}),
                    Pickup("CODE-200", {{"answer", 200}}),
                    Pickup("CODE-204", {{"answer", 204}, {"messages", QJsonArray{"No lender profile."}}}),
                    Pickup("CODE-205", {{"answer", 205}, {"messages", QJsonArray{"Expired.", "Ask the sender."}}}),
                    Pickup("CODE-206", {{"answer", 206}, {"messages", QJsonArray{"Render failed."}}}),
                    Pickup("CODE-999", {{"answer", 999}, {"messages", QJsonArray{"  Something else.  "}}})}}};
    // The pickup codes cover a normal package, two pass-phrase variants, an HTML page, garbage
    // content and one entry per listed answer code with its messages.
    WriteFile(Data("docserver.json"), QJsonDocument(config).toJson());
    WriteFile(Data("packages/demo.shf"), Sample("demo.shf"));
    // What a broken server might hand out as a package: random bytes, an error page.
    QByteArray garbage(538, '\0');
    // A fixed seed makes the same garbage bytes on every run.
    QRandomGenerator random(26);
    for (char& c : garbage)
        c = char(random.bounded(256));
    WriteFile(Data("packages/garbage.shf"), garbage);
    WriteFile(Data("packages/error.shf"), "<html><body><h1>500 Internal Server Error</h1></body></html>\n");
    WriteFile(Data("pages/notice.html"), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<p>Withdrawn.</p>\n");
    QString why;
    ASSERT_TRUE(fServer.Start(fData.path(), ServerArguments(), why)) << why.toStdString();
    // The session's default addresses are rebased onto the running server's URL.
    fSession.OpenServer(TServerAddresses::Defaults().WithBase(fServer.BaseUrl()));
    fFlows = &fSession.Flows();
    Configure(*fFlows);
}

void DocServerTest::Configure(TServerFlows& flows) const {
    // Trusts the test server's authority, so TLS verification succeeds against it.
    flows.QXRWebCopy.AddCaCertificateFile(fServer.CaFile());
    flows.QXRWebCopy.SetTransferLimits(30000, 120000);
    flows.fDataFolder = fUser.path();
    flows.fConnectionCheck = [] { return TInternetConnection{}; };
    QString why;
    // An unreadable key file leaves the key empty; the reason is discarded.
    flows.fUpdateKey = ReadUpdateKeyFile(UpdateKeyFile(), why).value_or(QByteArray());
}

void DocServerTest::RestartServer() {
    QString why;
    ASSERT_TRUE(fServer.Start(fData.path(), ServerArguments(), why)) << why.toStdString();
    // The restarted server may listen on another base URL, so the flows' addresses are updated in
    // place.
    fFlows->Addresses() = TServerAddresses::Defaults().WithBase(fServer.BaseUrl());
}

QStringList DocServerTest::RequestLog() const {
    // Missing log gives an empty list, and blank lines are skipped.
    return QString::fromUtf8(ReadFile(Data("requests.log"))).split(u'\n', Qt::SkipEmptyParts);
}
