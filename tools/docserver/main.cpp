// docserver: a local HTTPS document server for development, demos and tests.
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DocServer.h"

namespace {

// Printed to stdout with exit status 0 for --help, and to stderr with status 2 for any option main
// does not know.
const char* kUsage = R"(Usage: docserver [--data DIR] [--port N] [--demo SAMPLES_DIR]
                 [--cert FILE --key FILE] [--cert-name NAME]... [--cert-expired]
                 [--max-body MB] [--timeout SECONDS] [--log-size KB] [--answer-delay MS]

A local document server for Folioview over HTTPS on 127.0.0.1. It answers the document-server
requests, the pickup service, package downloads, the product catalog and the password-reminder
page from a data folder. It sends no mail: e-mail requests land in the outbox.

  --data DIR        the data folder (created when missing; a temporary one when not given)
  --port N          the port; 0 or none lets the system pick one
  --demo DIR        seed the data folder with the demo account and packages from DIR (the
                    samples/ folder) unless it already has a docserver.json
  --cert/--key      serve this certificate (PEM) instead of the folder's own
  --cert-name NAME  a name of the server certificate (default 127.0.0.1 and localhost); give
                    another to see a client refuse a name mismatch
  --cert-expired    serve a certificate that expired yesterday
  --max-body MB     the largest request body taken (default 64); a larger one is answered 413
  --timeout SECONDS how long a TLS handshake, the wait for a request and its headers, and a
                    stalled answer may take (default 10); a body may take this plus 1 s for each
                    64 KB. A client too slow is answered 408 and the connection closed.
  --log-size KB     requests.log is set aside as requests.log.1 (.2, .3) at this size (default 4096)
  --answer-delay MS answer document-server requests only after MS milliseconds, as a busy server
                    would (default 0; the server serves nothing else meanwhile)

The first line of output tells where the server is and which authority signed it:
  docserver listening on https://127.0.0.1:PORT data=DIR ca=FILE
Clients trust the server when told to trust FILE (foliotool --ca FILE, or the setting
"TrustedCAFile"). The authority stays in DIR/tls/ and is reused on the next start.
Beside it, on first start, the server makes an Ed25519 key that signs the product catalog and
every update archive: DIR/tls/update-key.pem (private) and DIR/tls/update-key.pub.pem, which
clients must be given to accept updates (foliotool --update-key FILE, folioview
--update-key=FILE; ./folio run hands over the demo's).

Limits: request headers up to 32 KB (431 beyond), bodies with a Content-Length only (411), XML
bodies up to 100 elements deep and 1,000,000 elements (400). Each connection carries one request.

Data folder (its owner's only: folders 0700, files 0600):
  docserver.json    accounts and pickup codes:
                    {"accounts": [{"email": ..., "password": ..., "name": ...}],
                     "pickups": [{"code": ..., "package": "FILE.shf"
                                  [, "passPhrase": ..., "passType": ...]},
                                 {"code": ..., "html": "PAGE.html"},
                                 {"code": ..., "answer": CODE, "messages": [...]}]}
                    A "password" is replaced by its salted hash ("passwordHash") when the server
                    reads the file.
  packages/         Sheaflet files: picked up by code, and downloaded from /packages/NAME
                    (and from /protected/NAME with an account's e-mail and password, Basic)
  pages/            HTML pages answered for a pickup code
  updates/          qxrsoftwareversions.xml and the update archives it names, served under
                    /media/download/software/; each file's signature is served at its
                    address + ".sig": base64 of the 64-byte Ed25519 signature, one line
                    (NAME.sig beside NAME is served as it is: signed elsewhere).
                    The catalog gives each archive's Size (bytes) and CRC (CRC-32, 8 hex
                    digits), which clients check too
  uploads/WS/       annotation requests (one file per request) and attachments/ per worksheet
  outbox/           e-mail and eSign requests as received (the account's password hidden),
                    password reminders
  requests.log      one line per request: time, method, path, body size, status, account, what
                    was done; never what was sent

Request handler (POST /webservices/qydirect/xml): the CustomerInformation must name an account
(e-mail as UserName, its password); the answer is "Success" with a "Remote User: NAME" Debug
message, or "Failure" with the reasons. A request that is not well-formed XML gets HTTP 500.
Pickup (POST /webservices/netparcels/Process): the package itself; code 1 with the PassType when
a pass phrase is needed, 203 when it does not match (compared without regard to case), 201 for an
unknown code, 202 for none, 200 for an unreadable request, 206 when the package is missing, or an
entry's fixed answer code and messages.

Demo data (--demo): account demo@quillory.example, password demo-pass (name "Demo Closer");
pickup codes DEMO-4711 (demo.shf), SECURE-4711 (demo.shf, pass phrase "maple", asked for as
"Street of the property") and NOTICE-4711 (an HTML notice); packages/demo.shf and demo.qrb.
)";

// A signal only writes a byte; the event loop sees it and ends the program normally, so a
// temporary data folder is removed.
int gSignalPipe[2] = {-1, -1};
// Only write() runs in the handler, one of the few calls a signal handler may make; its result is
// discarded, so a failed write leaves the program running.
void OnSignal(int) { [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], "x", 1); }

} // namespace

// Reads the options, checks them against each other, prepares the data folder, starts the server,
// prints the one line clients read, and runs the event loop until quit is called.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name so only options are left to scan.
    QStringList args = app.arguments().mid(1);
    QString data, demo, certFile, keyFile;
    QStringList names;
    quint16 port = 0;
    bool expired = false;
    TConnectionLimits limits;
    qint64 logLimit = TDocServer::kLogLimitBytes;
    int answerDelayMs = 0;
    // A bad number is recorded rather than ending the scan, so every option is read and a single
    // message then covers all the numeric ones.
    bool badNumber = false;
    // Returns the value even when it is out of range or unparsed (toLongLong gives 0 then); e.g.
    // "--timeout 0" sets badNumber, and main returns 2 before the 0 is ever used.
    const auto number = [&](const QString& text, qint64 least, qint64 most) {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        badNumber = badNumber || !ok || value < least || value > most;
        return value;
    };
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // An option given last with no value reads as an empty string: --data then means a
        // temporary folder, and a numeric option sets badNumber.
        const auto value = [&]() { return args.isEmpty() ? QString() : args.takeFirst(); };
        if (arg == QLatin1String("--data"))
            data = value();
        else if (arg == QLatin1String("--port"))
            port = value().toUShort();
        else if (arg == QLatin1String("--demo"))
            demo = value();
        else if (arg == QLatin1String("--cert"))
            certFile = value();
        else if (arg == QLatin1String("--key"))
            keyFile = value();
        else if (arg == QLatin1String("--cert-name"))
            names << value();
        else if (arg == QLatin1String("--cert-expired"))
            expired = true;
        else if (arg == QLatin1String("--max-body"))
            limits.request.maxBody = quint64(number(value(), 1, 1024)) << 20;
        else if (arg == QLatin1String("--timeout"))
            limits.timeoutMs = int(number(value(), 1, 3600) * 1000);
        else if (arg == QLatin1String("--log-size"))
            logLimit = number(value(), 1, 1 << 30) * 1024;
        else if (arg == QLatin1String("--answer-delay"))
            answerDelayMs = int(number(value(), 0, 60000));
        else {
            std::fputs(kUsage, arg == QLatin1String("--help") ? stdout : stderr);
            return arg == QLatin1String("--help") ? 0 : 2;
        }
    }
    // Checked only after the loop, so an unknown option later on the line still prints the usage
    // first.
    if (badNumber) {
        std::fputs("docserver: --max-body, --timeout, --log-size and --answer-delay take a positive whole number\n",
                   stderr);
        return 2;
    }
    // Both files must be given or neither; one alone is refused with status 2.
    if (certFile.isEmpty() != keyFile.isEmpty()) {
        std::fputs("docserver: --cert and --key go together\n", stderr);
        return 2;
    }
    // Without --cert-name the certificate names both loopback forms a client may use.
    if (names.isEmpty())
        names = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    // Everything the server writes (accounts, uploads, the outbox, its log, its keys) is for its
    // owner only.
    ::umask(077);
    // The temporary folder lives until main returns; the QTemporaryDir destructor removes it,
    // which is why signals end the program through quit rather than at once.
    std::unique_ptr<QTemporaryDir> scratch;
    if (data.isEmpty()) {
        scratch = std::make_unique<QTemporaryDir>();
        data = scratch->path();
    }
    // The folder is resolved against the current directory here, once, before the server uses it.
    TDocServer server(QDir(data).absolutePath(), limits, logLimit);
    server.SetAnswerDelay(answerDelayMs);
    // Seeding runs before Start, so the server starts with the demo data already in place.
    if (!demo.isEmpty())
        server.SeedDemo(demo);
    QString why;
    // Start gives the bound port, or 0 with the reason in why.
    const quint16 bound = server.Start(port, names, expired, certFile, keyFile, why);
    if (bound == 0) {
        std::fprintf(stderr, "docserver: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    // Clients parse this line; flushing at once matters because stdout to a pipe is fully buffered
    // and the line would otherwise wait while the server runs.
    std::printf("docserver listening on https://127.0.0.1:%u data=%s ca=%s\n", unsigned(bound),
                server.Data().absolutePath().toLocal8Bit().constData(), server.CaFile().toLocal8Bit().constData());
    std::fflush(stdout);
    // The socket pair is the channel from the signal handler to the event loop; if it cannot be
    // made, no handlers are installed and SIGTERM and SIGINT keep their default action, ending the
    // process without removing a temporary folder.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        // quit makes exec return, so main returns normally and the destructors of the server and
        // the temporary folder run.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }
    return app.exec();
}
