/*
 * Runs a local HTTPS server that answers a document client's XML web-service posts, serves
 * package, protected and update files, and records what it receives in a data folder. Start
 * prepares the signing key and the TLS certificate, then binds a TTlsListener to fServer, whose
 * missing handler sends requests to Handle. Handle dispatches by path and method to
 * RequestHandler, Pickup, PasswordReminder, SendFile or SendSignature, and each answer is written
 * as raw HTTP by Reply or SendFile, which log one line and close the connection. Accounts and
 * pickup codes come from docserver.json, read anew through Config on each use.
 */
#include "DocServer.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QSslKey>
#include <QSslSocket>
#include <QUrlQuery>
#include <malloc.h>
#include <pugixml.hpp>
#include <memory>
#include <sstream>

#include "Certificates.h"
#include "Passwords.h"

namespace {

// Content type of every XML answer and of served .xml files.
const QByteArray kXml = "text/xml; charset=UTF-8";
// SendFile reads 64 KiB at a time and stops reading while 256 KiB or more waits to be sent.
constexpr qint64 kStreamChunk = 64 * 1024;
constexpr qint64 kStreamHighWater = 256 * 1024;
const QByteArray kHtml = "text/html; charset=UTF-8";
// Addresses clients ask for the update catalog and software files; Handle maps them into the
// updates folder.
const QString kCatalogPath = QStringLiteral("/media/download/software/versions/qxrsoftwareversions.xml");
const QString kSoftwarePath = QStringLiteral("/media/download/software/");
// The request types the log names; any other is logged as unknown, since the type is the client's text.
const QStringList kKnownTypes = {QStringLiteral("UploadAnnotation"), QStringLiteral("DeleteAnnotation"),
                                 QStringLiteral("UploadAttachment"), QStringLiteral("DeleteAttachment"),
                                 QStringLiteral("Configure"),        QStringLiteral("ListAttachments")};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Text for XML: the server's answers escape what they repeat.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// A name safe as one file name in the data folder.
QString SafeName(const QString& name) {
    // Keeps only the part after the last slash and then after the last backslash, so
    // "../x/..\y.txt" becomes "y.txt". Then each character other than a letter, digit, dot, dash,
    // underscore or space becomes '_', leading dots are dropped, an empty result becomes
    // "unnamed", and at most 120 characters are kept.
    QString safe = name.section(u'/', -1).section(u'\\', -1);
    for (QChar& c : safe)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_' && c != u' ')
            c = u'_';
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    return safe.isEmpty() ? QStringLiteral("unnamed") : safe.left(120);
}

// Reason phrases for the statuses this file sends; any other status gets the placeholder "Status".
QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Method names for the log; values not listed are logged as "?".
QString MethodName(QHttpServerRequest::Method method) {
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get:
        return QStringLiteral("GET");
    case M::Put:
        return QStringLiteral("PUT");
    case M::Delete:
        return QStringLiteral("DELETE");
    case M::Post:
        return QStringLiteral("POST");
    case M::Head:
        return QStringLiteral("HEAD");
    case M::Options:
        return QStringLiteral("OPTIONS");
    case M::Patch:
        return QStringLiteral("PATCH");
    case M::Connect:
        return QStringLiteral("CONNECT");
    case M::Trace:
        return QStringLiteral("TRACE");
    default:
        return QStringLiteral("?");
    }
}

// HTTP date for Last-Modified; the C locale keeps day and month names in English whatever the
// system locale is.
QByteArray HttpDate(const QDateTime& when) {
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

// Answer of the XML web service: status Success or Failure, the debug lines first, then the
// messages tagged Info on success or Error on failure, all text escaped.
QByteArray ServerAnswer(bool success, const QStringList& debug, const QStringList& messages) {
    QString xml = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QXRDocumentServerResponse status=\"%1\">\n")
                      .arg(success ? QStringLiteral("Success") : QStringLiteral("Failure"));
    for (const QString& text : debug)
        xml += QStringLiteral("  <Message category=\"Debug\">%1</Message>\n").arg(Escaped(text));
    for (const QString& text : messages)
        xml += QStringLiteral("  <Message category=\"%1\">%2</Message>\n")
                   .arg(success ? QStringLiteral("Info") : QStringLiteral("Error"), Escaped(text));
    return (xml + QStringLiteral("</QXRDocumentServerResponse>\n")).toUtf8();
}

// Answer to a pickup request: the numeric code carries the outcome, and PassType is present only
// when not empty.
QByteArray PickupAnswer(int code, const QString& passType, const QStringList& messages) {
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SheafletResponse code=\"%1\">\n").arg(code);
    if (!passType.isEmpty())
        xml += QStringLiteral("  <PassType>%1</PassType>\n").arg(Escaped(passType));
    for (const QString& text : messages)
        xml += QStringLiteral("  <Message text=\"%1\"/>\n").arg(Escaped(text));
    return (xml + QStringLiteral("</SheafletResponse>\n")).toUtf8();
}

// Prints a node with two-space indentation as UTF-8; stores request elements and the
// password-hidden copy of a request.
QByteArray NodeText(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Empty when the child is absent, since pugixml gives empty text for a null node.
QString ChildText(const pugi::xml_node& node, const char* name) {
    return Utf8(node.child(name).child_value()).trimmed();
}

// A value that is not an array gives an empty list, and items that are not strings become empty
// strings.
QStringList Strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// Files and folders are their owner's only: the process runs with the umask 077, and this is
// for what an earlier run or a user left behind.
void MakePrivate(const QString& path) {
    // Folders keep the execute bit so they can still be entered; entries that are neither file nor
    // folder are left as they are.
    const QFileInfo info(path);
    if (info.isDir())
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else if (info.isFile())
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Creates missing parent folders first; if the file cannot be opened nothing is written and the
// caller is not told.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The password elements of the account block(s) of a request.
std::vector<pugi::xml_node> AccountPasswords(const pugi::xml_document& doc) {
    // Every Password child of every CustomerInformation directly under the root, in document
    // order.
    std::vector<pugi::xml_node> passwords;
    for (const pugi::xml_node customer : doc.document_element().children("CustomerInformation"))
        for (const pugi::xml_node password : customer.children("Password"))
            passwords.push_back(password);
    return passwords;
}

// The text that takes the place of a hidden password, both in the kept bytes and in the fallback
// copy.
const char* const kHiddenPassword = "********";

// What the outbox keeps of a request: the bytes as received, but for the password of the account
// that sent it. When the bytes cannot be shown to hide it (another encoding, odd markup inside
// the password), the parsed document is kept instead, with the password hidden.
QByteArray WithoutAccountPassword(const QByteArray& body, const pugi::xml_document& doc) {
    const std::vector<pugi::xml_node> passwords = AccountPasswords(doc);
    QByteArray kept = body;
    // From the end, so that the offsets before stay good.
    for (auto it = passwords.rbegin(); it != passwords.rend(); ++it) {
        // offset_debug is where pugixml found the element's name, one byte after '<'; checking for
        // "<Password" one byte earlier confirms the offset points into these bytes.
        const qsizetype name = qsizetype(it->offset_debug());
        const qsizetype close = name > 0 && kept.mid(name - 1, 9) == "<Password" ? kept.indexOf('>', name) : -1;
        // A self-closing element has nothing to hide; otherwise end is where the closing tag
        // starts, and only non-empty text is replaced, so "<Password>abc</Password>" becomes
        // "<Password>********</Password>".
        const qsizetype end = close > 0 && kept[close - 1] != '/' ? kept.indexOf("</Password", close) : -1;
        if (end > close + 1)
            kept.replace(close + 1, end - close - 1, kHiddenPassword);
    }
    // The edited bytes are kept only if they parse again, hold as many account passwords as
    // before, and each holds the placeholder or nothing, as a single node; a password with child
    // elements or several text nodes fails the test.
    pugi::xml_document check;
    bool hidden = bool(check.load_buffer(kept.constData(), size_t(kept.size())));
    const std::vector<pugi::xml_node> left = AccountPasswords(check);
    hidden = hidden && left.size() == passwords.size();
    for (const pugi::xml_node password : left) {
        const std::string_view text = password.child_value();
        hidden = hidden && (text.empty() || text == kHiddenPassword) && !password.first_child().next_sibling();
    }
    if (hidden)
        return kept;
    // Fallback: a copy of the parsed tree whose account passwords lose all children and get the
    // placeholder, printed anew, so the original bytes and layout are not kept.
    pugi::xml_document copy;
    copy.reset(doc);
    for (pugi::xml_node password : AccountPasswords(copy)) {
        while (password.first_child())
            password.remove_child(password.first_child());
        password.text().set(kHiddenPassword);
    }
    return NodeText(copy);
}

// The user name and password of a Basic authorization, or nothing.
std::pair<QString, QString> BasicCredentials(const QHttpServerRequest& request) {
    // Basic credentials are base64 of "user:password"; the split is at the first colon, so the
    // password may contain colons, while a missing colon or an empty user name gives an empty
    // pair.
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Basic "))
        return {};
    const QString pair = QString::fromUtf8(QByteArray::fromBase64(header.mid(6).trimmed()));
    const qsizetype colon = pair.indexOf(u':');
    return colon > 0 ? std::pair{pair.left(colon), pair.mid(colon + 1)} : std::pair<QString, QString>{};
}

// Only the user name, for the log of protected requests.
QString BasicUser(const QHttpServerRequest& request) { return BasicCredentials(request).first; }

// Form shown for GET; it posts back to the same address, where PasswordReminder takes the POST.
const char* kReminderPage = R"(<!DOCTYPE html>
<html><head><title>Password reminder</title></head>
<body><h1>Forgot your password?</h1>
<form method="post"><label>Email address <input name="email" type="email"></label>
<button type="submit">Email it to me</button></form></body></html>
)";

} // namespace

// The log file lives in the data folder; the folder is created and restricted to its owner at
// once, and requests that match no route go to Handle.
TDocServer::TDocServer(const QString& dataFolder, const TConnectionLimits& limits, qint64 logLimitBytes)
    : fData(dataFolder), fLimits(limits), fLog(fData.filePath(QStringLiteral("requests.log")), logLimitBytes) {
    QDir().mkpath(fData.absolutePath());
    MakePrivate(fData.absolutePath());
    fServer.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) { Handle(request, responder); });
}

// Returns the bound port, or 0 with why set. The signing key is loaded or made first, then the TLS
// pair comes from the given files or from a fresh server certificate signed by the folder's
// authority; only once both parse does it tighten the folder, upgrade the config and listen.
quint16 TDocServer::Start(quint16 port, const QStringList& names, bool expired, const QString& certFile,
                          const QString& keyFile, QString& why) {
    QByteArray certPem, keyPem;
    try {
        // The update signing key stays in the folder too: clients carry its public half.
        const QDir tlsDir(fData.filePath(QStringLiteral("tls")));
        fUpdateKeyFile = tlsDir.filePath(QStringLiteral("update-key.pub.pem"));
        const QString signingKeyFile = tlsDir.filePath(QStringLiteral("update-key.pem"));
        QFile signingKey(signingKeyFile);
        // The stored private key is reused only when the public half exists too; otherwise a new
        // pair overwrites both, and clients must then be given the new public key.
        if (signingKey.open(QIODevice::ReadOnly) && QFileInfo::exists(fUpdateKeyFile)) {
            fSigningKey = signingKey.readAll();
        } else {
            const TSigningKey made = MakeSigningKey();
            Write(signingKeyFile, made.privateKey);
            // Owner-only right after writing, on top of the process umask.
            QFile::setPermissions(signingKeyFile, QFile::ReadOwner | QFile::WriteOwner);
            Write(fUpdateKeyFile, made.publicKey);
            fSigningKey = made.privateKey;
        }
        if (!certFile.isEmpty()) {
            QFile cert(certFile), key(keyFile);
            // Both files must open; their contents are checked only later, when QSslCertificate
            // and QSslKey parse them.
            if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
                why = QStringLiteral("cannot read %1 or %2").arg(certFile, keyFile);
                return 0;
            }
            certPem = cert.readAll();
            keyPem = key.readAll();
        } else {
            // The folder keeps its authority, so a client told to trust it once stays trusting.
            const QString tls = fData.filePath(QStringLiteral("tls"));
            fCaFile = QDir(tls).filePath(QStringLiteral("ca.pem"));
            const QString caKeyFile = QDir(tls).filePath(QStringLiteral("ca.key"));
            TPemPair authority;
            QFile caCert(fCaFile), caKey(caKeyFile);
            // Both authority files must open for the authority to be reused; if either is missing,
            // a new one overwrites both. The seconds since the epoch in its common name tell each
            // newly made authority apart. The server certificate itself is made anew on every
            // start, for the names and expiry asked for.
            if (caCert.open(QIODevice::ReadOnly) && caKey.open(QIODevice::ReadOnly)) {
                authority = {caCert.readAll(), caKey.readAll()};
            } else {
                authority = MakeCertificateAuthority(
                    QStringLiteral("Folioview docserver CA %1").arg(QDateTime::currentSecsSinceEpoch()));
                Write(caKeyFile, authority.key);
                QFile::setPermissions(caKeyFile, QFile::ReadOwner | QFile::WriteOwner);
                Write(fCaFile, authority.certificate);
            }
            const TPemPair server = MakeServerCertificate(authority, names, expired);
            certPem = server.certificate;
            keyPem = server.key;
        }
    } catch (const std::exception& e) {
        // Failures from Certificates end the start here with their message.
        why = QString::fromUtf8(e.what());
        return 0;
    }
    const QSslCertificate certificate(certPem, QSsl::Pem);
    // The key is tried as EC first, as the generated ones are, then as RSA for given files; rsaKey
    // holds whichever parsed.
    const QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    const QSslKey rsaKey = key.isNull() ? QSslKey(keyPem, QSsl::Rsa, QSsl::Pem) : key;
    if (certificate.isNull() || rsaKey.isNull()) {
        why = QStringLiteral("the certificate or its key cannot be read");
        return 0;
    }
    // Tightens permissions on everything already in the folder, hidden entries included, at every
    // depth.
    for (QDirIterator it(fData.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        MakePrivate(it.next());
    // Called for its side effect: plain account passwords are hashed into the file before the
    // first request arrives.
    Config();

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(rsaKey);
    // Clients are not asked for certificates.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto* listener = new TTlsListener(tls, fLimits, &fServer);
    // Requests the listener refuses are logged with their method, target, body length and reason,
    // and no account.
    listener->OnRefused = [this](const TRefusedRequest& refused) {
        Log(QString::fromLatin1(refused.method), QString::fromUtf8(refused.target), qint64(refused.bodyLength),
            refused.status, QString(), refused.reason);
    };
    // Freed memory goes back to the system once a burst of requests is over, not at exit.
    listener->OnQuiet = [] { malloc_trim(0); };
    // Listens on the loopback address only; port 0 lets the system choose, and serverPort reports
    // the port chosen.
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        why = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(listener->errorString());
        return 0;
    }
    fServer.bind(listener);
    return listener->serverPort();
}

// Reads docserver.json anew on each call; an unreadable file or malformed JSON gives an empty
// object. An account still holding a plain "password" gets a "passwordHash" in its place, and the
// file is replaced as a whole through QSaveFile; if that fails, the upgraded object is still
// returned and only a message goes to stderr.
QJsonObject TDocServer::Config() {
    const QString path = fData.filePath(QStringLiteral("docserver.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray accounts = config.value(QStringLiteral("accounts")).toArray();
    bool upgraded = false;
    // Assigning through the QJsonValueRef writes the changed account back into the local array,
    // which then replaces the config's array.
    for (QJsonValueRef value : accounts) {
        QJsonObject account = value.toObject();
        if (!account.contains(QStringLiteral("password")))
            continue;
        account.insert(QStringLiteral("passwordHash"),
                       Passwords::Hash(account.value(QStringLiteral("password")).toString()));
        account.remove(QStringLiteral("password"));
        value = account;
        upgraded = true;
    }
    if (upgraded) {
        config.insert(QStringLiteral("accounts"), accounts);
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly) || save.write(QJsonDocument(config).toJson()) < 0 || !save.commit())
            std::fprintf(stderr, "docserver: cannot replace the plain passwords in %s: %s\n", qPrintable(path),
                         qPrintable(save.errorString()));
    }
    return config;
}

// An empty e-mail never matches. Addresses compare without case and the first account whose hash
// accepts the password is returned; fPasswords does the hash check.
QJsonObject TDocServer::Account(const QString& email, const QString& password) {
    if (email.isEmpty())
        return {};
    for (const QJsonValue& value : Config().value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject account = value.toObject();
        if (account.value(QStringLiteral("email")).toString().compare(email, Qt::CaseInsensitive) == 0 &&
            fPasswords.Matches(account.value(QStringLiteral("passwordHash")).toString(), password))
            return account;
    }
    return {};
}

// Names sort by creation time: a UTC timestamp to the millisecond, then this server's counter
// padded to four digits, so the seventh call puts "-0007-" before the suffix; past 9999 the
// counter simply grows wider.
QString TDocServer::NextName(const QString& suffix) {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
           QStringLiteral("-%1-").arg(++fSequence, 4, 10, QChar(u'0')) + suffix;
}

// One line per request: UTC time with milliseconds, method, path, body size, status, account and
// note; TRequestLog::Field cuts each text to the given length, and empty texts show as "-".
void TDocServer::Log(const QString& method, const QString& path, qint64 size, int status, const QString& account,
                     const QString& note) {
    // Who asked for what and how it ended; never what was sent.
    const auto field = [](const QString& text, int length) {
        return text.isEmpty() ? QStringLiteral("-") : TRequestLog::Field(text, length);
    };
    fLog.Append(
        QStringLiteral("%1 %2 %3 %4 bytes -> %5 %6: %7")
            .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), field(method, 16), field(path, 256))
            .arg(size)
            .arg(status)
            .arg(field(account, 128), field(note, 512)));
}

// The size logged is the length of the request body.
void TDocServer::Log(const QHttpServerRequest& request, int status, const QString& account, const QString& note) {
    Log(MethodName(request.method()), request.url().path(), request.body().size(), status, account, note);
}

// Logs first, then writes the status line and headers by hand; Content-Length is the full body
// size even for HEAD. extraHeaders must be whole lines ending in CRLF, as the WWW-Authenticate
// header of the 401 answer is.
void TDocServer::Reply(const QHttpServerRequest& request, QHttpServerResponder& responder, int status,
                       const QByteArray& contentType, const QByteArray& body, const QString& account,
                       const QString& note, const QByteArray& extraHeaders) {
    Log(request, status, account, note);
    // Written whole, so that an answer to HEAD carries the headers only.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n" + extraHeaders + "\r\n";
    QTcpSocket* socket = responder.socket();
    socket->write(head);
    if (request.method() != QHttpServerRequest::Method::Head)
        socket->write(body);
    // One request per connection: the socket goes once the answer is out.
    socket->disconnectFromHost();
}

// The web service and pickup take POST only, the reminder GET, HEAD or POST, and packages,
// protected and update files GET or HEAD. Any other combination, a wrong method on a known path
// included, ends in 404.
void TDocServer::Handle(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const QString path = request.url().path();
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Head;
    const bool post = method == QHttpServerRequest::Method::Post;
    if (post && path == QLatin1String("/webservices/qydirect/xml")) {
        // fAnswerDelayMs sleeps the calling thread before the web-service request is handled.
        if (fAnswerDelayMs > 0)
            QThread::msleep(ulong(fAnswerDelayMs));
        return RequestHandler(request, responder);
    }
    if (post && path == QLatin1String("/webservices/netparcels/Process"))
        return Pickup(request, responder);
    if (path == QLatin1String("/webservices/login/emailpass.jsp") && (get || post))
        return PasswordReminder(request, responder);
    if (get && path.startsWith(QLatin1String("/packages/")))
        return SendFile(request, responder, fData.filePath(QStringLiteral("packages/") + SafeName(path.mid(10))));
    if (get && path.startsWith(QLatin1String("/protected/"))) {
        // A wrong or missing login gets 401 with a Basic challenge, logging whatever user name was
        // sent.
        if (!BasicAuthorized(request)) {
            return Reply(request, responder, 401, "text/plain", "An account is needed.\n", BasicUser(request),
                         QStringLiteral("no valid account"),
                         "WWW-Authenticate: Basic realm=\"Folioview docserver\"\r\n");
        }
        // mid(11) drops "/protected/"; the same packages folder as the open path, but the account
        // is logged.
        return SendFile(request, responder, fData.filePath(QStringLiteral("packages/") + SafeName(path.mid(11))),
                        BasicUser(request));
    }
    // Each update file has its detached signature at its own address + ".sig".
    const bool signature = path.endsWith(QLatin1String(".sig"));
    // The ".sig" ending is cut before matching, so kSoftwarePath + "x.zip.sig" maps to
    // updates/x.zip.
    const QString signedPath = signature ? path.chopped(4) : path;
    QString updateFile;
    if (get && signedPath == kCatalogPath)
        updateFile = fData.filePath(QStringLiteral("updates/qxrsoftwareversions.xml"));
    else if (get && signedPath.startsWith(kSoftwarePath))
        updateFile = fData.filePath(QStringLiteral("updates/") + SafeName(signedPath.mid(kSoftwarePath.size())));
    // A publisher who signs elsewhere puts the signature beside the file; the rest the server signs.
    if (!updateFile.isEmpty() && signature && QFileInfo(updateFile + QStringLiteral(".sig")).isFile())
        return SendFile(request, responder, updateFile + QStringLiteral(".sig"));
    // With no stored .sig, the server signs the file with its own key on each request; a path
    // without .sig gets the file itself.
    if (!updateFile.isEmpty())
        return signature ? SendSignature(request, responder, updateFile) : SendFile(request, responder, updateFile);
    Reply(request, responder, 404, "text/plain", "Not found\n", QString(), QStringLiteral("not found"));
}

// Needs a non-empty user name and an account that matches it with the password.
bool TDocServer::BasicAuthorized(const QHttpServerRequest& request) {
    const auto [user, password] = BasicCredentials(request);
    return !user.isEmpty() && !Account(user, password).isEmpty();
}

// Reads the whole file into memory to sign it and answers with the base64 signature and a newline;
// a signing error becomes 500 with its message logged.
void TDocServer::SendSignature(const QHttpServerRequest& request, QHttpServerResponder& responder,
                               const QString& file) {
    QFile source(file);
    if (!QFileInfo(file).isFile() || !source.open(QIODevice::ReadOnly))
        return Reply(request, responder, 404, "text/plain", "Not found\n", QString(), QStringLiteral("no such file"));
    QByteArray signature;
    try {
        signature = Sign(fSigningKey, source.readAll());
    } catch (const std::exception& e) {
        return Reply(request, responder, 500, "text/plain", "Cannot sign\n", QString(), QString::fromUtf8(e.what()));
    }
    Reply(request, responder, 200, "text/plain", signature.toBase64() + '\n', QString(), QString());
}

// A missing file is 404; a file that will not open is 503, except for HEAD, which never opens it.
// The headers carry the size and modification time read when the request arrives.
void TDocServer::SendFile(const QHttpServerRequest& request, QHttpServerResponder& responder, const QString& file,
                          const QString& account) {
    const QFileInfo info(file);
    if (!info.isFile())
        return Reply(request, responder, 404, "text/plain", "Not found\n", account, QStringLiteral("no such file"));
    auto device = std::make_unique<QFile>(file);
    if (request.method() != QHttpServerRequest::Method::Head && !device->open(QIODevice::ReadOnly))
        return Reply(request, responder, 503, "text/plain", "The file cannot be read now.\n", account,
                     QStringLiteral("unreadable file: ") + device->errorString());
    // Only .xml gets the XML type; everything else is sent as binary.
    const QByteArray type = file.endsWith(QLatin1String(".xml")) ? kXml : QByteArray("application/octet-stream");
    // Logged as 200 with the file name as note before any byte is sent.
    Log(request, 200, account, info.fileName());
    QTcpSocket* socket = responder.socket();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                  "\r\nContent-Length: " + QByteArray::number(info.size()) +
                  "\r\nLast-Modified: " + HttpDate(info.lastModified()) + "\r\nConnection: close\r\n\r\n");
    if (request.method() == QHttpServerRequest::Method::Head) {
        // Headers only: the size the body would have.
        socket->disconnectFromHost();
        return;
    }
    // Streamed in chunks as the client takes them, so that memory stays flat: what waits counts
    // both before and after encryption. The file belongs to the socket: a client that goes away
    // mid-way takes the transfer with it.
    QFile* source = device.release();
    source->setParent(socket);
    auto* tls = qobject_cast<QSslSocket*>(socket);
    // Tops the socket up to the high-water mark each time it runs; at end of file it closes the
    // file and the connection, so later signals find the file closed and do nothing.
    const auto feed = [socket, tls, source] {
        while (source->isOpen() &&
               socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < kStreamHighWater) {
            const QByteArray chunk = source->read(kStreamChunk);
            if (chunk.isEmpty()) {
                source->close();
                socket->disconnectFromHost();
                break;
            }
            socket->write(chunk);
        }
    };
    // Both signals drive feed, since over TLS room also frees up as encrypted bytes leave; the
    // connections end when source, a child of the socket, is destroyed.
    QObject::connect(socket, &QIODevice::bytesWritten, source, feed);
    if (tls)
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, source, feed);
    // The first call sends the opening chunks; the signals do the rest.
    feed();
}

// GET and HEAD get the form. A POST records a note for the address in the outbox and gives the
// same answer whatever the address; the address is logged in place of an account.
void TDocServer::PasswordReminder(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (request.method() != QHttpServerRequest::Method::Post)
        return Reply(request, responder, 200, kHtml, kReminderPage, QString(), QStringLiteral("reminder page"));
    const QString email =
        QUrlQuery(QString::fromUtf8(request.body())).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
    Write(fData.filePath(QStringLiteral("outbox/") + NextName(QStringLiteral("password-reminder.txt"))),
          QStringLiteral("To: %1\nA password reminder was asked for.\n").arg(email).toUtf8());
    Reply(request, responder, 200, kHtml,
          "<!DOCTYPE html><html><body><p>If the address has an account, a reminder is on its way.</p></body></html>\n",
          email, QStringLiteral("password reminder"));
}

// Measures the body with MeasureXml before any parse. On a breach it answers 400 with a body built
// by answer from the reason, in the caller's format, and returns false, so the caller must stop;
// depth is checked before element count, so one reason is given.
bool TDocServer::WithinXmlLimits(const QHttpServerRequest& request, QHttpServerResponder& responder,
                                 const std::function<QByteArray(const QString&)>& answer) {
    const QByteArray body = request.body();
    const TRequestLimits& limits = fLimits.request;
    const TXmlShape shape = MeasureXml(std::string_view(body.constData(), size_t(body.size())), limits.maxDepth,
                                       limits.maxElements);
    QString why;
    if (shape.depth > limits.maxDepth)
        why = QStringLiteral("The request nests elements more than %1 deep.").arg(limits.maxDepth);
    else if (shape.elements > limits.maxElements)
        why = QStringLiteral("The request has more than %1 elements.").arg(limits.maxElements);
    if (why.isEmpty())
        return true;
    Reply(request, responder, 400, kXml, answer(why), QString(), why);
    return false;
}

// Order: limits, parse and root check, then the account from the first CustomerInformation, then
// each DocSetRequest or WebsheetRequest child in turn, each adding a message and a log note. An
// unreadable request gets 500, while a failed log-in gets 200 with a Failure answer.
void TDocServer::RequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!WithinXmlLimits(request, responder, [](const QString& why) { return ServerAnswer(false, {}, {why}); }))
        return;
    const QByteArray body = request.body();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = ParseRequestXml(doc, std::string_view(body.constData(), size_t(body.size())));
    const pugi::xml_node root = doc.document_element();
    if (!parsed || std::string_view(root.name()) != "QXRDocumentServerRequest") {
        const QString why = parsed ? QStringLiteral("The request is not a QXRDocumentServerRequest.")
                                   : QStringLiteral("The request is not well-formed XML: %1 at offset %2.")
                                         .arg(Utf8(parsed.description()))
                                         .arg(parsed.offset);
        return Reply(request, responder, 500, kXml, ServerAnswer(false, {}, {why}), QString(),
                     QStringLiteral("unreadable request"));
    }
    const pugi::xml_node customer = root.child("CustomerInformation");
    const QString email = ChildText(customer, "UserName");
    // The password text is used untrimmed, unlike the user name.
    const QJsonObject account = Account(email, Utf8(customer.child("Password").child_value()));
    if (account.isEmpty())
        return Reply(request, responder, 200, kXml,
                     ServerAnswer(false, {}, {QStringLiteral("Invalid user name or password.")}), email,
                     QStringLiteral("refused"));

    QStringList messages;
    QStringList notes;
    bool failed = false;
    for (const pugi::xml_node node : root.children()) {
        const std::string_view element = node.name();
        if (element != "DocSetRequest" && element != "WebsheetRequest")
            continue;
        const QString type = Utf8(node.attribute("type").value());
        // WebsheetNumber goes through SafeName before it names the uploads folder; an empty one
        // becomes "unnamed".
        const QString worksheet = SafeName(ChildText(node, "WebsheetNumber"));
        const QDir uploads(fData.filePath(QStringLiteral("uploads/") + worksheet));
        // The log note gives the client's type only when it is one of kKnownTypes.
        notes << (element == "WebsheetRequest" ? QStringLiteral("eSign")
                  : kKnownTypes.contains(type) ? type
                                               : QStringLiteral("unknown type")) +
                     u' ' + worksheet;
        if (element == "WebsheetRequest") {
            // The whole request goes to the outbox, not only this element, with the account
            // password hidden.
            Write(fData.filePath(QStringLiteral("outbox/") + NextName(QStringLiteral("esign-") + worksheet + ".xml")),
                  WithoutAccountPassword(body, doc));
            messages << QStringLiteral("The eSign invitation for worksheet %1 was queued (the server sends no mail).")
                            .arg(worksheet);
        } else if (type == QLatin1String("UploadAnnotation") || type == QLatin1String("DeleteAnnotation")) {
            // Counts direct Annotation children; the element is stored as printed, in a new file
            // per request.
            const int count = int(
                std::distance(node.children("Annotation").begin(), node.children("Annotation").end()));
            Write(uploads.filePath(NextName(type + QStringLiteral(".xml"))), NodeText(node));
            messages << QStringLiteral("%1: %2 annotation entries recorded for worksheet %3.")
                            .arg(type)
                            .arg(count)
                            .arg(worksheet);
        } else if (type == QLatin1String("UploadAttachment")) {
            const pugi::xml_node attachment = node.child("Attachment");
            const QString name = SafeName(ChildText(attachment, "Name"));
            // Content is base64, and characters outside its alphabet are skipped by fromBase64; a
            // second upload under the same name replaces the first.
            const QByteArray content = QByteArray::fromBase64(
                QByteArray(attachment.child("Content").child_value()).trimmed());
            Write(uploads.filePath(QStringLiteral("attachments/") + name), content);
            messages << QStringLiteral("Attachment %1 (%2 bytes) stored for worksheet %3.")
                            .arg(name)
                            .arg(content.size())
                            .arg(worksheet);
        } else if (type == QLatin1String("DeleteAttachment")) {
            const QString name = SafeName(ChildText(node.child("Attachment"), "Name"));
            // Removing a file that is not there is ignored, and the message reads the same.
            QFile::remove(uploads.filePath(QStringLiteral("attachments/") + name));
            messages << QStringLiteral("Attachment %1 deleted from worksheet %2.").arg(name, worksheet);
        } else if (type == QLatin1String("Configure")) {
            int recipients = 0;
            // Counts the EmailPerson elements of the first EmailInfo only.
            for (const pugi::xml_node person : node.child("EmailInfo").children("EmailPerson"))
                recipients += person ? 1 : 0;
            Write(fData.filePath(QStringLiteral("outbox/") + NextName(QStringLiteral("email-") + worksheet + ".xml")),
                  WithoutAccountPassword(body, doc));
            messages << QStringLiteral("The documents of worksheet %1 will be e-mailed to %2 recipient(s) "
                                       "(the server sends no mail; the request is in its outbox).")
                            .arg(worksheet)
                            .arg(recipients);
        } else if (type == QLatin1String("ListAttachments")) {
            // File names sorted by name; an empty or missing folder adds no message.
            const QDir attachments(uploads.filePath(QStringLiteral("attachments")));
            for (const QString& name : attachments.entryList(QDir::Files, QDir::Name))
                messages << QStringLiteral("Attachment: ") + name;
        } else {
            // An unknown type makes the whole answer Failure, yet the other elements are still
            // processed.
            failed = true;
            messages << QStringLiteral("Unknown request type \"%1\".").arg(type);
        }
    }
    // The debug line shows the account's name, or the e-mail when it has none; a request with no
    // handled elements is logged as a log-in check.
    const QString name = account.value(QStringLiteral("name")).toString();
    Reply(request, responder, 200, kXml,
          ServerAnswer(!failed, {QStringLiteral("Remote User: ") + (name.isEmpty() ? email : name)}, messages), email,
          notes.isEmpty() ? QStringLiteral("log-in check") : notes.join(QStringLiteral(", ")));
}

// Answers are always HTTP 200 and the outcome travels as the code in the XML: 202 for no code, 201
// for an unknown one, 1 when a pass phrase is needed, 203 for a wrong one, 206 for a missing
// package. Entries may instead give a fixed answer or a page.
void TDocServer::Pickup(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!WithinXmlLimits(request, responder, [](const QString& why) { return PickupAnswer(200, QString(), {why}); }))
        return;
    const QByteArray body = request.body();
    pugi::xml_document doc;
    if (!ParseRequestXml(doc, std::string_view(body.constData(), size_t(body.size()))) ||
        std::string_view(doc.document_element().name()) != "SheafletRequest")
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(200, QString(), {QStringLiteral("The pickup request could not be read.")}), QString(),
                     QStringLiteral("pickup: unreadable"));
    const pugi::xml_node root = doc.document_element();
    const QString code = ChildText(root, "Code");
    const QString passPhrase = ChildText(root, "PassPhrase");
    if (code.isEmpty())
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(202, QString(), {QStringLiteral("No retrieval code was given.")}), QString(),
                     QStringLiteral("pickup: no code"));
    QJsonObject entry;
    // The last entry matching the code wins, since the loop does not stop at the first.
    for (const QJsonValue& value : Config().value(QStringLiteral("pickups")).toArray())
        if (value.toObject().value(QStringLiteral("code")).toString().compare(code, Qt::CaseInsensitive) == 0)
            entry = value.toObject();
    if (entry.isEmpty())
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(201, QString(), {QStringLiteral("No package is waiting under this code.")}), code,
                     QStringLiteral("pickup: unknown code"));
    const QString passType = entry.value(QStringLiteral("passType")).toString();
    // A fixed answer skips the pass phrase check.
    if (entry.contains(QStringLiteral("answer")))
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(entry.value(QStringLiteral("answer")).toInt(), passType,
                                  Strings(entry.value(QStringLiteral("messages")))),
                     code, QStringLiteral("pickup: fixed answer"));
    const QString expected = entry.value(QStringLiteral("passPhrase")).toString();
    // An entry with no pass phrase asks for none; a given one compares without case.
    if (!expected.isEmpty() && passPhrase.isEmpty())
        return Reply(request, responder, 200, kXml, PickupAnswer(1, passType, {}), code,
                     QStringLiteral("pickup: pass phrase needed"));
    if (!expected.isEmpty() && passPhrase.compare(expected, Qt::CaseInsensitive) != 0)
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(203, passType, {QStringLiteral("The pass phrase does not match.")}), code,
                     QStringLiteral("pickup: wrong pass phrase"));
    // A page in pages/ comes before the package; if it cannot be opened, the package is tried
    // instead.
    if (entry.contains(QStringLiteral("html"))) {
        QFile page(fData.filePath(QStringLiteral("pages/") + SafeName(entry.value(QStringLiteral("html")).toString())));
        if (page.open(QIODevice::ReadOnly))
            return Reply(request, responder, 200, kHtml, page.readAll(), code, QStringLiteral("pickup: page"));
    }
    // The package is read whole into memory and sent as the body, unlike the streaming in
    // SendFile.
    QFile package(
        fData.filePath(QStringLiteral("packages/") + SafeName(entry.value(QStringLiteral("package")).toString())));
    if (!package.open(QIODevice::ReadOnly))
        return Reply(request, responder, 200, kXml,
                     PickupAnswer(206, QString(),
                                  {QStringLiteral("The package for this code is missing on the server.")}),
                     code, QStringLiteral("pickup: package missing"));
    Reply(request, responder, 200, "application/octet-stream", package.readAll(), code,
          QStringLiteral("pickup: delivered ") + package.fileName().section(u'/', -1));
}

// Does nothing once docserver.json exists, and the config is written last, so an interrupted run
// seeds again next time. It copies the two sample packages (QFile::copy does not overwrite),
// writes a notice page and an update catalog naming FOLIO_VERSION, then the config with one
// account and three pickup codes: a plain one, one with a pass phrase, and one showing the notice
// page.
void TDocServer::SeedDemo(const QString& samplesFolder) {
    if (QFileInfo::exists(fData.filePath(QStringLiteral("docserver.json"))))
        return;
    const QDir samples(samplesFolder);
    for (const QString& name : {QStringLiteral("demo.shf"), QStringLiteral("demo.qrb")}) {
        QDir().mkpath(fData.filePath(QStringLiteral("packages")));
        QFile::copy(samples.filePath(name), fData.filePath(QStringLiteral("packages/") + name));
    }
    Write(fData.filePath(QStringLiteral("pages/notice.html")),
          "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>Notice</title></head>\n"
          "<body><p>The documents for this code have been withdrawn by the sender.</p></body></html>\n");
    Write(fData.filePath(QStringLiteral("updates/qxrsoftwareversions.xml")),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SoftwareProducts>\n"
                         "  <Application Name=\"Folioview\" Version=\"%1\" CRC=\"\" URL=\"\"/>\n"
                         "</SoftwareProducts>\n")
              .arg(QStringLiteral(FOLIO_VERSION))
              .toUtf8());
    const QJsonObject config{
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@quillory.example")},
                                {QStringLiteral("passwordHash"), Passwords::Hash(QStringLiteral("demo-pass"))},
                                {QStringLiteral("name"), QStringLiteral("Demo Closer")}}}},
        {QStringLiteral("pickups"),
         QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("DEMO-4711")},
                                {QStringLiteral("package"), QStringLiteral("demo.shf")}},
                    QJsonObject{{QStringLiteral("code"), QStringLiteral("SECURE-4711")},
                                {QStringLiteral("package"), QStringLiteral("demo.shf")},
                                {QStringLiteral("passPhrase"), QStringLiteral("maple")},
                                {QStringLiteral("passType"), QStringLiteral("Street of the property")}},
                    QJsonObject{{QStringLiteral("code"), QStringLiteral("NOTICE-4711")},
                                {QStringLiteral("html"), QStringLiteral("notice.html")}}}}};
    Write(fData.filePath(QStringLiteral("docserver.json")), QJsonDocument(config).toJson());
}
