/*
 * Runs a loopback HTTP listener on its own thread that accepts requests but never completes an
 * answer, so a client's idle timeout can be tested. The constructor binds to a free port, reads
 * that port back and only then starts Serve. Serve polls the listener and hands each connection to
 * Answer, one at a time. Answer reads the request and, when trickling, sends a head that promises
 * 1048576 bytes and then one byte per interval. fStop and fSent are shared with the test's thread.
 */
#include "StallingServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Short polls bound how long Serve and Answer take to notice fStop, so the destructor's join
// returns quickly.
constexpr int kPollMs = 20;
constexpr auto kConnectionLimit = std::chrono::seconds(60);

} // namespace

TStallingServer::TStallingServer(int trickleEveryMs) : fTrickleEveryMs(trickleEveryMs) {
    // The zero-initialised address leaves port 0, so the kernel picks a free port; getsockname
    // reads it back into fPort.
    fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Any failure leaves fListener at -1 and starts no thread, so Listening reports false.
    if (fListener < 0 || bind(fListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fListener, 8) != 0 || getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fListener >= 0)
            close(fListener);
        fListener = -1;
        return;
    }
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] { Serve(); });
}

TStallingServer::~TStallingServer() {
    // fStop must be set before the join, or the loops in Serve and Answer would never end.
    fStop = true;
    if (fThread.joinable())
        fThread.join();
    // The listener is closed only after the thread has ended, so Serve never polls a closed
    // descriptor.
    if (fListener >= 0)
        close(fListener);
}

QString TStallingServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(fPort).arg(path);
}

void TStallingServer::Serve() {
    while (!fStop) {
        pollfd waiting{fListener, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served one at a time; a second client waits in the listen backlog of 8
        // until this one ends.
        Answer(connection);
        close(connection);
    }
}

void TStallingServer::Answer(int connection) {
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    std::string request;
    bool headSent = false;
    while (!fStop && std::chrono::steady_clock::now() - start < kConnectionLimit) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, kPollMs) > 0) {
            char buffer[4096];
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            // A return of 0 means the client closed the connection in order.
            if (got <= 0)
                return; // the client gave up
            if (request.size() < 65536)
                request.append(buffer, size_t(got));
        }
        // In silent mode the request is read and dropped. A trickle starts only once the blank
        // line ending the request head has arrived.
        if (fTrickleEveryMs == 0 || request.find("\r\n\r\n") == std::string::npos)
            continue;
        if (std::chrono::steady_clock::now() < next)
            continue;
        // The next send time is counted from now: with 100 ms, bytes go out no faster than one per
        // 100 ms.
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(fTrickleEveryMs);
        const std::string bytes = headSent ? std::string("x")
                                           : std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                                         "Content-Length: 1048576\r\n\r\n");
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE; a short send ends the
        // connection.
        if (send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            return;
        headSent = true;
        // The first send adds the length of the head, and each later send adds 1.
        fSent += int(bytes.size());
    }
}
