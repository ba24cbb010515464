#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <functional>

#include "RequestLimits.h"

// How long and how much a connection may take.
struct TConnectionLimits {
    TRequestLimits request;
    // The TLS handshake; the wait for a request and its head; an answer the client stops taking.
    int timeoutMs = 10000;
    // A body may take the timeout plus its length at this rate: a client that trickles is cut off.
    qint64 minBodyBytesPerSecond = 64 * 1024;
};

// A request the listener answered itself, because it was too large, malformed or too slow.
struct TRefusedRequest {
    QByteArray method; // as far as they were read; empty when the request line was not
    QByteArray target;
    quint64 bodyLength = 0;
    int status = 0;
    QString reason;
};

// The server's listening socket. It accepts, runs the TLS handshake itself under a deadline, and
// hands on only encrypted connections (to the HTTP server bound to it). It watches each connection
// until it closes: heads and bodies beyond the limits are answered 431/413/411/400 before they are
// buffered, a client that is silent or too slow gets 408, an answer the client stops taking is
// dropped, and a socket is released as soon as it closes. Connections beyond a share of the file
// descriptor limit are closed at once; should the process still run out of descriptors, it pauses
// and accepts again instead of stopping for good.
class TTlsListener : public QTcpServer {
public:
    TTlsListener(const QSslConfiguration& tls, const TConnectionLimits& limits, QObject* parent = nullptr);

    // Each request answered by the listener itself, for the log.
    std::function<void(const TRefusedRequest&)> OnRefused;
    // A second after the last open connection closed.
    std::function<void()> OnQuiet;

    const TConnectionLimits& Limits() const { return fLimits; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    friend class TConnectionGuard;
    void Encrypted(class QSslSocket* socket);
    void Closed();

    QSslConfiguration fTls;
    TConnectionLimits fLimits;
    int fMaxConnections = 0;
    int fOpen = 0;
};
