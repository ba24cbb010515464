#include "print/CupsTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString CupsdProgram() { return QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin", "/usr/local/sbin"}); }

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

TCupsTestServer::TCupsTestServer() {
    QObject::connect(&fPrinter, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = fPrinter.nextPendingConnection()) {
            auto data = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, [socket, data] { data->append(socket->readAll()); });
            QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, data] {
                data->append(socket->readAll());
                fJobs.push_back(*data);
                socket->deleteLater();
            });
        }
    });
}

TCupsTestServer::~TCupsTestServer() {
    if (fCupsd.state() != QProcess::NotRunning) {
        fCupsd.terminate();
        if (!fCupsd.waitForFinished(10000)) {
            fCupsd.kill();
            fCupsd.waitForFinished(5000);
        }
    }
    // A job still arriving (one the test did not wait for) keeps its connection open. Deleting
    // such a socket says "disconnected", and its handler would store the job into fJobs, which
    // is destroyed before fPrinter; so the connections go here, without their handlers.
    fPrinter.close();
    for (QTcpSocket* socket : fPrinter.findChildren<QTcpSocket*>()) {
        socket->disconnect();
        delete socket;
    }
}

bool TCupsTestServer::Installed() { return !CupsdProgram().isEmpty(); }

QString TCupsTestServer::Address() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }

QString TCupsTestServer::ErrorLog() const {
    QFile f(fDir.filePath("log/error_log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool TCupsTestServer::Start(QString& why) {
    if (!fDir.isValid() || !fPrinter.listen(QHostAddress::LocalHost, 0)) {
        why = "no temporary folder or printer port";
        return false;
    }
    fPort = FreePort();
    const QString d = fDir.path();
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "run"})
        QDir(d).mkpath(sub);

    // cupsd refuses to run its children as root; as root it runs them as lp, otherwise as us.
    QByteArray userName = "lp", groupName = "lp";
    const bool root = geteuid() == 0;
    if (!root) {
        if (passwd* pw = getpwuid(geteuid()))
            userName = pw->pw_name;
        if (struct group* gr = getgrgid(getegid()))
            groupName = gr->gr_name;
    }
    const QByteArray dir = d.toLocal8Bit();
    bool ok = WriteFile(d + "/cupsd.conf",
                        "LogLevel info\nListen 127.0.0.1:" + QByteArray::number(fPort) +
                            "\nDefaultAuthType None\nBrowsing Off\nWebInterface No\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    ok = ok && WriteFile(d + "/cups-files.conf", "ServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nTempDir " +
                                                     dir + "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " + dir +
                                                     "/state\nAccessLog " + dir + "/log/access_log\nErrorLog " + dir +
                                                     "/log/error_log\nPageLog " + dir +
                                                     "/log/page_log\nServerBin /usr/lib/cups\n"
                                                     "DataDir /usr/share/cups\nSandboxing Relaxed\nUser " +
                                                     userName + "\nGroup " + groupName + "\n");
    const QByteArray device = PrinterUri().toLatin1();
    ok = ok &&
         WriteFile(d + "/printers.conf",
                   QByteArray("<Printer ") + kQueue + ">\nState Idle\nAccepting Yes\nDeviceURI " + device +
                       "\nLocation " + kLocation + "\nErrorPolicy abort-job\n</Printer>\n" + "<Printer " + kGoneQueue +
                       ">\nState Idle\nAccepting Yes\nDeviceURI " + device + "\nErrorPolicy abort-job\n</Printer>\n" +
                       "<Printer " + kRemoteQueue + ">\nState Idle\nAccepting No\nDeviceURI socket://" + kRemoteHost +
                       ":9100\nErrorPolicy abort-job\n</Printer>\n");
    if (!ok) {
        why = "cannot write the cupsd configuration";
        return false;
    }
    if (root) {
        const passwd* pw = getpwnam("lp");
        const struct group* gr = getgrnam("lp");
        if (!pw || !gr) {
            why = "no lp user for cupsd";
            return false;
        }
        // The spool and state folders must belong to the user cupsd hands jobs to.
        QDirIterator it(d, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        chown(dir.constData(), pw->pw_uid, gr->gr_gid);
        chmod(dir.constData(), 0755);
        while (it.hasNext())
            chown(it.next().toLocal8Bit().constData(), pw->pw_uid, gr->gr_gid);
    }

    fCupsd.setProgram(CupsdProgram());
    fCupsd.setArguments({"-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf", "-f"});
    fCupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    fCupsd.start();
    if (!fCupsd.waitForStarted(10000)) {
        why = "cupsd did not start";
        return false;
    }

    qputenv("CUPS_SERVER", Address().toLatin1());
    cupsSetServer(Address().toLatin1().constData());

    // Ready when the queue can be asked about, not merely when the port is open.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (fCupsd.state() == QProcess::NotRunning) {
            why = "cupsd ended: " + ErrorLog();
            return false;
        }
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, kQueue, nullptr)) {
            cupsFreeDests(1, dest);
            return true;
        }
        fCupsd.waitForFinished(100);
    }
    why = "cupsd did not answer: " + ErrorLog();
    return false;
}

QString TCupsTestServer::PrinterUri() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(fPrinter.serverPort());
}

bool TCupsTestServer::RemoveQueue(const QString& name, QString& why) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    const QByteArray uri = "ipp://localhost/printers/" + name.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        why = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    return true;
}

QByteArray TCupsTestServer::WaitForJob(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (fJobs.size() <= fTaken && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        fPrinter.waitForNewConnection(20);
    }
    return fJobs.size() > fTaken ? fJobs[fTaken++] : QByteArray();
}
