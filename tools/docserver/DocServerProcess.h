#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A docserver started for a test or a benchmark: its own data folder, its own authority, a port
// it picks (or one given), stopped with the object.
class TDocServerProcess {
public:
    TDocServerProcess() = default;
    ~TDocServerProcess() { Stop(); }
    TDocServerProcess(const TDocServerProcess&) = delete;
    TDocServerProcess& operator=(const TDocServerProcess&) = delete;

    // Starts the server on dataFolder and waits (at most 20 s) for the line that tells its port
    // and authority. False with the reason in why.
    bool Start(const QString& dataFolder, const QStringList& extraArguments, QString& why);
    void Stop();
    bool Running() const { return fProcess.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return fProcess.processId(); }
    // The file descriptor limit the next Start gives the server (0: the test's own).
    void SetDescriptorLimit(int limit) { fDescriptorLimit = limit; }

    quint16 Port() const { return fPort; }
    // "https://127.0.0.1:PORT"
    QString BaseUrl() const;
    QString CaFile() const { return fCaFile; }
    static QString Program() { return QStringLiteral(DOCSERVER_PROGRAM); }

private:
    QProcess fProcess;
    quint16 fPort = 0;
    QString fCaFile;
    int fDescriptorLimit = 0;
};
