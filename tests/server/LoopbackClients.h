#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QSslSocket;

// Clients that talk to a test's docserver the way no well-behaved client does: raw HTTP over
// TLS written byte by byte, TCP connections that never start TLS, and many clients at once. Every
// wait is bounded.

// An answer as read off the connection.
struct TRawAnswer {
    int status = 0; // 0: no status line arrived
    QByteArray head, body;
    bool closed = false;  // the server closed the connection
    qint64 elapsedMs = 0; // from the start of the read to the close (or the give-up)
};

// Client configuration trusting the server's authority.
QSslConfiguration TrustingConfiguration(const QString& caFile);

class TRawClient {
public:
    TRawClient(quint16 port, const QString& caFile);
    ~TRawClient();
    // TCP and the TLS handshake.
    bool Connect(int ms = 5000);
    // Writes the bytes and waits until they are on their way.
    bool Send(const QByteArray& bytes);
    // Reads until the server closes the connection or ms pass.
    TRawAnswer Read(int ms);
    // Whether the server has closed the connection, waiting at most ms for it.
    bool ClosedWithin(int ms);

private:
    quint16 fPort;
    QSslConfiguration fConfiguration;
    std::unique_ptr<QSslSocket> fSocket;
};

// Connect, send the whole request, read the answer.
TRawAnswer Exchange(quint16 port, const QString& caFile, const QByteArray& request, int ms = 10000);

// A TCP connection that never starts TLS.
class TBareConnection {
public:
    explicit TBareConnection(quint16 port);
    ~TBareConnection();
    TBareConnection(const TBareConnection&) = delete;
    TBareConnection& operator=(const TBareConnection&) = delete;
    bool Connected() const { return fFd >= 0; }
    // Whether the server closed it (end of stream or reset) within ms.
    bool ClosedByServerWithin(int ms);

private:
    int fFd = -1;
};

// VmRSS or VmHWM ("VmRSS:", "VmHWM:") of a process, in MB; 0 when it cannot be read.
double ProcessMemoryMB(qint64 pid, const char* field);

// One kind of request of a load run and what its answer must be.
struct TLoadRequest {
    QByteArray bytes;
    int status = 200;
    qint64 bodySize = -1;    // the size the answer's body must have; -1: any
    QByteArray bodyContains; // text the body must hold; empty: anything
};

struct TLoadResult {
    int answers = 0;     // answers as expected
    int failures = 0;    // anything else: wrong status, short body, error, timeout
    QStringList samples; // the first few failures, described
    double answersPerSecond = 0;
};

// clients connections at a time for ms milliseconds, each sending the requests in turn, one per
// connection, and starting the next as soon as one is answered.
TLoadResult RunLoad(quint16 port, const QString& caFile, int clients, int ms,
                    const std::vector<TLoadRequest>& requests);
