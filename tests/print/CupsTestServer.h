#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A cupsd of the test's own: its own configuration, spool and log folders, listening on a
// loopback port, with one raw queue whose device is a socket printer played by this object.
// Each job the queue sends arrives as one connection; its bytes are the job.
class TCupsTestServer {
public:
    static constexpr const char* kQueue = "folio-raw";

    TCupsTestServer();
    ~TCupsTestServer();
    TCupsTestServer(const TCupsTestServer&) = delete;
    TCupsTestServer& operator=(const TCupsTestServer&) = delete;

    // Starts cupsd and waits (bounded) until it answers. False with the reason in why; a
    // missing cupsd is reported through Installed().
    bool Start(QString& why);
    static bool Installed();
    // "127.0.0.1:PORT", for CUPS_SERVER of child processes.
    QString Address() const;
    // Waits until the printer has received one more whole job (the connection closed), at most
    // timeoutMs; empty when none came.
    QByteArray WaitForJob(int timeoutMs = 60000);
    QString ErrorLog() const;

private:
    QTemporaryDir fDir;
    QProcess fCupsd;
    QTcpServer fPrinter;
    int fPort = 0;
    std::vector<QByteArray> fJobs;
    size_t fTaken = 0;
};
