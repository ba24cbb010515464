#include "TlsListener.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Descriptors kept back from connections: the listening socket, files served and written, the log.
constexpr int kSpareDescriptors = 64;
// After the process ran out of descriptors, the pause before accepting again.
constexpr int kAcceptRetryMs = 100;
// How long the last connection must have been gone before the server counts as quiet.
constexpr int kQuietMs = 1000;

int ConnectionsForDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    // A connection may hold a second descriptor for the file it is sent.
    return int(std::clamp<rlim_t>((limit.rlim_cur - std::min<rlim_t>(limit.rlim_cur, kSpareDescriptors)) / 2, 1, 4096));
}

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Refused";
    }
}

} // namespace

// Watches one connection from accept to close; a child of its socket, so it goes with it.
class TConnectionGuard : public QObject {
public:
    TConnectionGuard(TTlsListener& listener, QSslSocket* socket)
        : QObject(socket), fListener(&listener), fLimits(listener.Limits()), fSocket(socket),
          fScanner(fLimits.request) {
        ++listener.fOpen;
        fTimer.setSingleShot(true);
        connect(&fTimer, &QTimer::timeout, this, &TConnectionGuard::Check);
        connect(socket, &QSslSocket::encrypted, this, &TConnectionGuard::Encrypted);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (!fHandedOn)
                Drop();
        });
        // Progress is what reaches the client, not what is queued for it.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { fLastWrite.restart(); });
        fPhase.start();
        fLastWrite.start();
        Arm(fLimits.timeoutMs);
    }
    ~TConnectionGuard() override {
        if (fListener)
            fListener->Closed();
    }

private:
    void Encrypted() {
        fHandedOn = true;
        fPhase.restart();
        // Ahead of the HTTP server on every read: the bytes are measured before it buffers them.
        connect(fSocket, &QIODevice::readyRead, this, &TConnectionGuard::BeforeRead);
        if (fListener)
            fListener->Encrypted(fSocket);
        // And after it: what it left unread is not new on the next read.
        connect(fSocket, &QIODevice::readyRead, this, [this] { fUnread = fSocket->bytesAvailable(); });
    }

    void BeforeRead() {
        if (fScanner.State() == THttpRequestScanner::TState::Refused) {
            fSocket->readAll();
            return;
        }
        const qint64 available = fSocket->bytesAvailable();
        if (available <= fUnread)
            return;
        const QByteArray fresh = fSocket->peek(available).mid(fUnread);
        const auto before = fScanner.State();
        const int completed = fScanner.Completed();
        const auto state = fScanner.Feed(std::string_view(fresh.constData(), size_t(fresh.size())));
        if (state == THttpRequestScanner::TState::Refused)
            return Refuse(fScanner.Status(), QString::fromStdString(fScanner.Reason()));
        if (fScanner.Completed() != completed) {
            // Answered now, by the HTTP server after this: the clock starts for taking the answer.
            fLastWrite.restart();
            fPhase.restart();
        } else if (state == THttpRequestScanner::TState::Body && before != THttpRequestScanner::TState::Body) {
            fPhase.restart();
        }
    }

    // Answers the request itself and closes; the HTTP server never sees the rest.
    void Refuse(int status, const QString& reason) {
        fSocket->readAll();
        const QByteArray text = reason.toUtf8() + '\n';
        fSocket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) +
                       "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                       QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        fSocket->disconnectFromHost();
        fLastWrite.restart();
        if (fListener && fListener->OnRefused)
            fListener->OnRefused({QByteArray::fromStdString(fScanner.Method()),
                                  QByteArray::fromStdString(fScanner.Target()), fScanner.BodyLength(), status, reason});
        Arm(fLimits.timeoutMs);
    }

    void Drop() {
        fTimer.stop();
        fSocket->abort();
        fSocket->deleteLater();
    }

    void Arm(qint64 ms) { fTimer.start(int(std::clamp<qint64>(ms, 1, 24 * 3600 * 1000))); }

    // What the connection is waiting for decides how long it may wait.
    void Check() {
        const qint64 timeout = fLimits.timeoutMs;
        if (!fHandedOn)
            return fPhase.elapsed() >= timeout ? Drop() : Arm(timeout - fPhase.elapsed());
        if (fScanner.State() == THttpRequestScanner::TState::Refused || fSocket->bytesToWrite() > 0 ||
            fSocket->encryptedBytesToWrite() > 0) {
            if (fLastWrite.elapsed() >= timeout)
                return Drop();
            return Arm(timeout - fLastWrite.elapsed());
        }
        qint64 allowed = timeout;
        if (fScanner.State() == THttpRequestScanner::TState::Body)
            allowed += qint64(fScanner.BodyLength() * 1000 /
                              quint64(std::max<qint64>(1, fLimits.minBodyBytesPerSecond)));
        const qint64 left = allowed - fPhase.elapsed();
        if (left > 0)
            return Arm(left);
        if (fScanner.State() == THttpRequestScanner::TState::Idle) {
            // Nothing asked, or everything answered: an idle connection only holds a descriptor.
            return Drop();
        }
        Refuse(408, fScanner.State() == THttpRequestScanner::TState::Body
                        ? QStringLiteral("the body did not arrive in time")
                        : QStringLiteral("the request did not arrive in time"));
    }

    // The listener goes first when the server shuts down with connections open.
    QPointer<TTlsListener> fListener;
    const TConnectionLimits fLimits;
    QSslSocket* fSocket;
    THttpRequestScanner fScanner;
    QTimer fTimer;
    QElapsedTimer fPhase;     // since the handshake, the request or the body began
    QElapsedTimer fLastWrite; // since the client last took bytes of an answer
    qint64 fUnread = 0;
    bool fHandedOn = false;
};

TTlsListener::TTlsListener(const QSslConfiguration& tls, const TConnectionLimits& limits, QObject* parent)
    : QTcpServer(parent), fTls(tls), fLimits(limits), fMaxConnections(ConnectionsForDescriptorLimit()) {
    // The handshake happens here, so a connection waits in no queue of Qt's.
    setMaxPendingConnections(std::max(fMaxConnections, 30));
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of descriptors: Qt stops accepting; the connections waiting are accepted once some close.
        pauseAccepting();
        QTimer::singleShot(kAcceptRetryMs, this, &QTcpServer::resumeAccepting);
    });
}

void TTlsListener::incomingConnection(qintptr handle) {
    if (fOpen >= fMaxConnections) {
        ::close(int(handle));
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        ::close(int(handle));
        delete socket;
        return;
    }
    new TConnectionGuard(*this, socket);
    socket->setSslConfiguration(fTls);
    socket->startServerEncryption();
}

void TTlsListener::Encrypted(QSslSocket* socket) {
    addPendingConnection(socket);
    emit newConnection();
}

void TTlsListener::Closed() {
    if (--fOpen > 0)
        return;
    QTimer::singleShot(kQuietMs, this, [this] {
        if (fOpen == 0 && OnQuiet)
            OnQuiet();
    });
}
