#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A cupsd of the test's own: its own configuration, spool and log folders, listening on a
// loopback port. Its raw queues:
//   kQueue        device: a socket printer played by this object; location kLocation
//   kGoneQueue    the same device, for a test to remove after the queue was listed
//   kRemoteQueue  device on another host (never contacted: the queue does not accept jobs)
// Each job a queue sends arrives as one connection; its bytes are the job.
class TCupsTestServer {
public:
    static constexpr const char* kQueue = "folio-raw";
    static constexpr const char* kLocation = "2nd floor";
    static constexpr const char* kGoneQueue = "folio-gone";
    static constexpr const char* kRemoteQueue = "folio-remote";
    static constexpr const char* kRemoteHost = "srv1.invalid";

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
    // Deletes a queue through the server, as an administrator removing a printer would.
    bool RemoveQueue(const QString& name, QString& why);
    // The device URI of the local queues.
    QString PrinterUri() const;

private:
    QTemporaryDir fDir;
    QProcess fCupsd;
    QTcpServer fPrinter;
    int fPort = 0;
    std::vector<QByteArray> fJobs;
    size_t fTaken = 0;
};
