/*
 * Runs the docserver program as a child process for a test or benchmark. Start stops any earlier
 * child, optionally lowers the child's open-file limit, and passes "--data" and the folder ahead
 * of the extra arguments. It then reads the first line the server prints and takes the port and
 * the authority file from it. Stop asks the child to end, and kills it if it does not.
 */
#include "DocServerProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <sys/resource.h>

bool TDocServerProcess::Start(const QString& dataFolder, const QStringList& extraArguments, QString& why) {
    Stop();
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The limit is copied into a local so the modifier captures a plain value; the modifier runs
    // in the child before the program starts.
    const int limit = fDescriptorLimit;
    fProcess.setChildProcessModifier([limit] {
        rlimit descriptors{};
        // Only the soft limit is changed, and only when a limit was set; if setrlimit fails, the
        // child keeps its inherited limit.
        if (limit > 0 && getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
            descriptors.rlim_cur = rlim_t(limit);
            setrlimit(RLIMIT_NOFILE, &descriptors);
        }
    });
    fProcess.start(Program(), QStringList{QStringLiteral("--data"), dataFolder} + extraArguments);
    if (!fProcess.waitForStarted(10000)) {
        why = QStringLiteral("cannot start %1: %2").arg(Program(), fProcess.errorString());
        return false;
    }
    // One 20 s deadline covers every read below, however many partial chunks arrive before the
    // newline.
    const QDeadlineTimer deadline(20000);
    while (!fProcess.canReadLine()) {
        // At least 1 ms is passed, so a nearly spent deadline never becomes a 0 ms wait.
        if (deadline.hasExpired() || !fProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            why = QStringLiteral("docserver did not report its port");
            Stop();
            return false;
        }
    }
    const QString line = QString::fromLocal8Bit(fProcess.readLine()).trimmed();
    static const QRegularExpression pattern(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+) .*ca=(.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        why = QStringLiteral("unexpected first line: ") + line;
        Stop();
        return false;
    }
    // toUShort gives 0 for text beyond 65535, so a port such as 70000 reads as 0.
    fPort = match.captured(1).toUShort();
    fCaFile = match.captured(2);
    return true;
}

void TDocServerProcess::Stop() {
    if (fProcess.state() == QProcess::NotRunning)
        return;
    // A polite termination is tried first, with 10 s to exit, before the forced kill.
    fProcess.terminate();
    if (!fProcess.waitForFinished(10000)) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

QString TDocServerProcess::BaseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(fPort); }
