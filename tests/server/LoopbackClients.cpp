/*
 * Drives a test server over loopback from the client side and bounds every wait with a deadline or
 * a timer, so a silent server shows up as a failure instead of a hang. TRawClient wraps one
 * QSslSocket and is used as Connect, then Send, then Read or ClosedWithin; Exchange runs that
 * sequence once. TBareConnection holds a plain POSIX TCP socket that never starts TLS, and
 * ProcessMemoryMB reads one line of /proc/<pid>/status. RunLoad keeps a number of TLoadClient
 * objects busy on one event loop. Each of them cycles through the shared request list, one request
 * per TLS connection, and counts into one shared TLoadResult.
 */
#include "LoopbackClients.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Starts from the application's default configuration and replaces only its CA list with the
// certificates read from caFile, so that the test server's chain can verify. A missing or
// unreadable file yields an empty list.
QSslConfiguration TrustingConfiguration(const QString& caFile) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(caFile));
    return configuration;
}

TRawClient::TRawClient(quint16 port, const QString& caFile)
    : fPort(port), fConfiguration(TrustingConfiguration(caFile)), fSocket(std::make_unique<QSslSocket>()) {
    fSocket->setSslConfiguration(fConfiguration);
}

// abort drops the connection at once and discards unwritten data, so a test that ends early leaves
// no connection open.
TRawClient::~TRawClient() { fSocket->abort(); }

bool TRawClient::Connect(int ms) {
    // Always IPv4 loopback. The result is false on a timeout or on a failed handshake, and
    // certificate errors count as failures because none are ignored here.
    fSocket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), fPort);
    return fSocket->waitForEncrypted(ms);
}

bool TRawClient::Send(const QByteArray& bytes) {
    // write returns the count accepted into the socket's buffer. Anything short of the whole
    // request counts as a failure.
    if (fSocket->write(bytes) != bytes.size())
        return false;
    // The buffer then has to drain within one overall budget of 5 s. Each wait gets only what
    // remains of it, and a failed wait (error or timeout) ends the send with false.
    const QDeadlineTimer deadline(5000);
    while (fSocket->bytesToWrite() > 0 && !deadline.hasExpired())
        if (!fSocket->waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    return fSocket->bytesToWrite() == 0;
}

// Does not stop at a complete HTTP answer, only at the server's close or at the deadline. A
// kept-alive reply therefore costs the full ms. Example: with ms 3000 and a close after 120 ms,
// closed is true and elapsedMs is about 120.
TRawAnswer TRawClient::Read(int ms) {
    TRawAnswer answer;
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        all += fSocket->readAll();
        // The state is checked after readAll, so bytes that arrived together with the close are
        // kept.
        if (fSocket->state() == QAbstractSocket::UnconnectedState) {
            answer.closed = true;
            break;
        }
        // Each wait is clamped to 1..100 ms. The deadline is then checked at least every 100 ms,
        // and the argument is never 0 or -1, where -1 would mean waiting without limit.
        fSocket->waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    // Picks up bytes that arrived during the last wait, before the expired deadline ended the
    // loop.
    all += fSocket->readAll();
    answer.elapsedMs = clock.elapsed();
    // Splits at the first blank line. Without one, everything is head and the body is empty.
    const qsizetype end = all.indexOf("\r\n\r\n");
    answer.head = end < 0 ? all : all.left(end);
    answer.body = end < 0 ? QByteArray() : all.mid(end + 4);
    // Example: "HTTP/1.1 404 Not Found" gives mid(9, 3) = "404", so status is 404. Any other
    // protocol prefix, or non-digits there, leaves status at 0.
    if (answer.head.startsWith("HTTP/1.1 "))
        answer.status = answer.head.mid(9, 3).toInt();
    return answer;
}

bool TRawClient::ClosedWithin(int ms) {
    const QDeadlineTimer deadline(ms);
    while (fSocket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // Incoming data is thrown away; only the transition to UnconnectedState matters here.
        fSocket->readAll();
        fSocket->waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    return fSocket->state() == QAbstractSocket::UnconnectedState;
}

TRawAnswer Exchange(quint16 port, const QString& caFile, const QByteArray& request, int ms) {
    TRawClient client(port, caFile);
    // The connect wait is capped at 5 s even when ms is larger. A connect or send failure returns
    // a default TRawAnswer (status 0, not closed, empty), and the client's destructor aborts the
    // socket on return.
    if (!client.Connect(qMin(ms, 5000)) || !client.Send(request))
        return {};
    return client.Read(ms);
}

TBareConnection::TBareConnection(quint16 port) {
    // Blocking connect to IPv4 loopback. If the socket cannot be created, or the connect fails,
    // fFd ends at -1, so Connected reports false and the destructor skips close.
    fFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fFd >= 0 && ::connect(fFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fFd);
        fFd = -1;
    }
}

TBareConnection::~TBareConnection() {
    if (fFd >= 0)
        ::close(fFd);
}

bool TBareConnection::ClosedByServerWithin(int ms) {
    if (fFd < 0)
        return false;
    // A timeout or a poll error both count as "not closed".
    pollfd wait{fFd, POLLIN, 0};
    if (::poll(&wait, 1, ms) <= 0)
        return false;
    char byte = 0;
    // Reads one byte without blocking. 0 means an orderly close and ECONNRESET a reset. A data
    // byte, which is consumed, or any other error returns false.
    const ssize_t got = ::recv(fFd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

double ProcessMemoryMB(qint64 pid, const char* field) {
    // field includes the colon. Example: "VmRSS:\t 10240 kB" leaves "10240 kB" after the field and
    // trimming, and the first token 10240 divided by 1024 gives 10.0. A missing file or field
    // returns 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

namespace {

// One connection after the other for one simulated client.
class TLoadClient : public QObject {
public:
    // Keeps references to the configuration, the requests and the result, all owned by RunLoad,
    // which must outlive the client. The first exchange starts right here, with the request at
    // index first.
    TLoadClient(quint16 port, const QSslConfiguration& configuration, const std::vector<TLoadRequest>& requests,
                int first, TLoadResult& result, const QDeadlineTimer& end)
        : fPort(port), fConfiguration(configuration), fRequests(requests), fNext(first), fResult(result), fEnd(end) {
        fExchangeTimer.setSingleShot(true);
        // One single-shot timer covers each whole exchange, handshake included, and counts a
        // silent server as a failure.
        connect(&fExchangeTimer, &QTimer::timeout, this, [this] { Finish(QStringLiteral("no answer in 15 s")); });
        Begin();
    }
    bool Done() const { return fDone; }

private:
    // Past fEnd no new connection is made and the client reports Done. An exchange already running
    // still completes, because Begin runs only after Finish. The request list must not be empty.
    // Example: with 3 requests and fNext 2, this exchange sends request 2 and fNext wraps to 0.
    void Begin() {
        if (fEnd.hasExpired()) {
            fDone = true;
            return;
        }
        fCurrent = fNext;
        fNext = (fNext + 1) % int(fRequests.size());
        fReceived.clear();
        fFinished = false;
        // A fresh socket and a cleared fFinished per exchange let Finish act exactly once for each
        // connection.
        fSocket = std::make_unique<QSslSocket>();
        fSocket->setSslConfiguration(fConfiguration);
        QSslSocket* socket = fSocket.get();
        connect(socket, &QSslSocket::encrypted, this,
                [this, socket] { socket->write(fRequests[size_t(fCurrent)].bytes); });
        connect(socket, &QIODevice::readyRead, this, [this, socket] {
            fReceived += socket->readAll();
            if (Complete())
                Finish(QString());
        });
        // A close, any error and the timer all funnel into Finish, which judges whatever bytes
        // arrived.
        connect(socket, &QAbstractSocket::disconnected, this, [this] { Finish(QString()); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            // A close by the server is left to the disconnected handler. An answer followed by a
            // close is then judged by its bytes, not counted as a socket error.
            if (error != QAbstractSocket::RemoteHostClosedError)
                Finish(QStringLiteral("socket error: ") + socket->errorString());
        });
        fExchangeTimer.start(15000);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), fPort);
    }

    // Whether the whole answer is in, by its Content-Length (the head alone for HEAD).
    bool Complete() const {
        const qsizetype end = fReceived.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        if (fRequests[size_t(fCurrent)].bytes.startsWith("HEAD "))
            return true;
        // The header must follow a CRLF, so only header lines after the status line match, and the
        // search ignores case.
        const qsizetype at = fReceived.left(end).toLower().indexOf("\r\ncontent-length:");
        if (at < 0)
            return false;
        const qsizetype lineEnd = fReceived.indexOf("\r\n", at + 2);
        // 17 is the length of "\r\ncontent-length:". Example: "Content-Length: 12" gives 12, and
        // the answer is complete once at least 12 bytes follow the blank line. With no such
        // header, completion waits for the close or the timer.
        const qint64 length = fReceived.mid(at + 17, (lineEnd < 0 ? end : lineEnd) - at - 17).trimmed().toLongLong();
        return fReceived.size() - end - 4 >= length;
    }

    void Finish(const QString& error) {
        // Several triggers can fire for one exchange, such as a completed read followed by
        // disconnected. Only the first one counts.
        if (fFinished)
            return;
        fFinished = true;
        fExchangeTimer.stop();
        fReceived += fSocket->readAll();
        const TLoadRequest& request = fRequests[size_t(fCurrent)];
        QString failure = error;
        const qsizetype end = fReceived.indexOf("\r\n\r\n");
        const QByteArray head = end < 0 ? fReceived : fReceived.left(end);
        const QByteArray body = end < 0 ? QByteArray() : fReceived.mid(end + 4);
        const int status = head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0;
        // Checks run in order and only the first failure is reported: socket error or timeout,
        // then status, then body size (skipped at -1), then the expected text.
        if (failure.isEmpty() && status != request.status)
            failure = QStringLiteral("status %1 instead of %2").arg(status).arg(request.status);
        else if (failure.isEmpty() && request.bodySize >= 0 && body.size() != request.bodySize)
            failure = QStringLiteral("%1 of %2 bytes").arg(body.size()).arg(request.bodySize);
        else if (failure.isEmpty() && !request.bodyContains.isEmpty() && !body.contains(request.bodyContains))
            failure = QStringLiteral("the answer lacks ") + QString::fromUtf8(request.bodyContains);
        if (failure.isEmpty()) {
            ++fResult.answers;
        } else {
            ++fResult.failures;
            // Only the first five failures are described, each prefixed with the first 40 bytes of
            // its request collapsed onto one line.
            if (fResult.samples.size() < 5)
                fResult.samples << QString::fromUtf8(request.bytes.left(40)).simplified() + QStringLiteral(": ") +
                                       failure;
        }
        // Detaches this client's handlers before abort, so the close does not re-enter Finish. The
        // socket is deleted later because Finish may be running inside one of its own signals.
        fSocket->disconnect(this);
        fSocket->abort();
        fSocket.release()->deleteLater();
        // Queued rather than called directly, so the next connection starts from the event loop
        // and not from inside the old socket's signal handler.
        QTimer::singleShot(0, this, [this] { Begin(); });
    }

    quint16 fPort;
    const QSslConfiguration& fConfiguration;
    const std::vector<TLoadRequest>& fRequests;
    int fNext;
    int fCurrent = 0;
    // Shared by every client of one run. The event loop runs them all on one thread.
    TLoadResult& fResult;
    QDeadlineTimer fEnd;
    std::unique_ptr<QSslSocket> fSocket;
    QByteArray fReceived;
    QTimer fExchangeTimer;
    bool fFinished = false;
    bool fDone = false;
};

} // namespace

TLoadResult RunLoad(quint16 port, const QString& caFile, int clients, int ms,
                    const std::vector<TLoadRequest>& requests) {
    TLoadResult result;
    const QSslConfiguration configuration = TrustingConfiguration(caFile);
    // One deadline shared by all clients. Client i starts with request i % n, so with 5 clients
    // and 2 requests they start on 0, 1, 0, 1, 0.
    const QDeadlineTimer end(ms);
    std::vector<std::unique_ptr<TLoadClient>> running;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < clients; ++i)
        running.push_back(
            std::make_unique<TLoadClient>(port, configuration, requests, i % int(requests.size()), result, end));
    // The last exchanges may start just before the end and take their 15 s at most.
    const QDeadlineTimer hardEnd(ms + 20000);
    const auto allDone = [&] {
        return std::all_of(running.begin(), running.end(), [](const auto& client) { return client->Done(); });
    };
    QEventLoop loop;
    QTimer check;
    // Polled every 50 ms. The loop ends when every client is done, or at the hard end.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (allDone() || hardEnd.hasExpired())
            loop.quit();
    });
    check.start(50);
    loop.exec();
    // The rate uses the whole elapsed time, including the tail after ms. Example: 600 answers in
    // 3000 ms gives 200. qMax keeps the divisor at least 1.
    result.answersPerSecond = result.answers * 1000.0 / double(qMax<qint64>(1, clock.elapsed()));
    // Busy clients at the hard end add a single failure in total, not one per client.
    if (!allDone()) {
        ++result.failures;
        result.samples << QStringLiteral("clients still busy 20 s after the end");
    }
    running.clear();
    // Destroying the clients frees their current sockets. This flushes the deleteLater requests
    // left by Finish, so those sockets are freed before returning.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
