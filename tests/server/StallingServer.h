#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A plain HTTP server on 127.0.0.1 that takes requests and never finishes answering: silent, or
// an answer announced as 1 MB of which it sends one byte at a time. It serves until destroyed and
// gives up any one connection after a minute, so no test can hang on it.
class TStallingServer {
public:
    // trickleEveryMs 0: silent; else one byte of the answer every so many ms.
    explicit TStallingServer(int trickleEveryMs);
    ~TStallingServer();
    TStallingServer(const TStallingServer&) = delete;
    TStallingServer& operator=(const TStallingServer&) = delete;

    bool Listening() const { return fListener >= 0; }
    QString Url(const QString& path) const;
    // Answer bytes sent so far, the head included.
    int BytesSent() const { return fSent; }

private:
    void Serve();
    void Answer(int connection);

    int fTrickleEveryMs;
    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::atomic<int> fSent{0};
    std::thread fThread;
};
