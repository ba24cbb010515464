/*
 * Runs a list of transfers synchronously with Qt Network on a thread other than the widget thread.
 * DoCopy starts one network manager per run and walks the active items in order, sending each to
 * Download (a GET into a file or the item's stream) or PostData (a POST of the item's stream, with
 * the answer read back into it). Every wait goes through a TTransferClock, which pumps a local
 * event loop, enforces the idle and overall limits and polls the shared cancel flag. Failures go
 * through Fail to OnError and OnErrorInfo. Setup totals the announced sizes beforehand with HEAD
 * requests.
 */
#include "server/WebCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "server/ServerAddresses.h"

namespace {

// The system's proxy settings, except for the loopback, which never goes through a proxy.
class TSystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        // The name localhost and any literal loopback address bypass the proxy; every other host
        // gets the system's proxy list.
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// A status code exists once response headers have arrived. This separates an answer, even an error
// page, from a transfer that got none.
bool HasStatus(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

// "60 s", "30 minutes": a limit as the user set it.
QString DurationText(qint64 ms) {
    // For example, 120000 gives "2 minutes", 90000 is not a whole minute and gives "90 s", and
    // 1500 gives "1500 ms".
    if (ms >= 60000 && ms % 60000 == 0)
        return ms == 60000 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(ms / 60000);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

} // namespace

// Every wait of one transfer goes through here, so its limits live in one place: a reply that
// brings nothing for the idle time, or outlasts the deadline, is aborted with the reason kept;
// a cancel by the user aborts it too, without a reason, even while the server is silent.
class TQXRWebCopy::TTransferClock {
public:
    TTransferClock(qint64 idleMs, qint64 deadlineMs, const std::atomic<bool>& cancelled)
        : fIdleMs(idleMs), fDeadlineMs(deadlineMs), fCancelled(cancelled) {
        fStarted.start();
        fLastNews.start();
    }

    // Runs the event loop until the reply has news (headers, bytes either way, its end) or a
    // limit passes; afterwards the reply has news or is finished.
    void Wait(QNetworkReply* reply) {
        static constexpr qint64 kCancelCheckMs = 200;
        while (!reply->isFinished()) {
            // The cancel flag is checked on every pass, which comes at least every 200 ms even
            // while the server sends nothing.
            if (fCancelled) {
                reply->abort();
                return;
            }
            // Both limits are recomputed on each pass. The idle timer restarts only on news; the
            // deadline timer never restarts.
            const qint64 idleLeft = fIdleMs - fLastNews.elapsed();
            const qint64 deadlineLeft = fDeadlineMs - fStarted.elapsed();
            if (deadlineLeft <= 0 || idleLeft <= 0) {
                // When both limits have passed, the deadline is the reason reported.
                fExpired = deadlineLeft <= 0
                               ? QStringLiteral("the transfer took longer than %1").arg(DurationText(fDeadlineMs))
                               : QStringLiteral("the server stopped answering after %1").arg(DurationText(fIdleMs));
                reply->abort();
                return;
            }
            // A fresh loop per pass: the connections use it as context and end with it, so no wake
            // lambda outlives the locals it captures.
            QEventLoop loop;
            bool news = false;
            const auto wake = [&] {
                news = true;
                loop.quit();
            };
            QObject::connect(reply, &QNetworkReply::readyRead, &loop, wake);
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, wake);
            QObject::connect(reply, &QNetworkReply::finished, &loop, wake);
            QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, wake);
            // The timer wakes the loop at the nearest of the idle limit, the deadline and the
            // cancel check. For example, with 30 s of idle time and 5 minutes of deadline left, it
            // sleeps 200 ms and then loops.
            QTimer::singleShot(std::min({idleLeft, deadlineLeft, kCancelCheckMs}), &loop, &QEventLoop::quit);
            loop.exec();
            // Only a reply signal counts as news; a timer wake loops back to recheck the cancel
            // flag and the limits.
            if (news) {
                fLastNews.restart();
                return;
            }
        }
    }

    void WaitForHeaders(QNetworkReply* reply) {
        // An abort in Wait finishes the reply, so this loop also ends after a cancel or an expiry.
        while (!reply->isFinished() && !HasStatus(reply))
            Wait(reply);
    }

    // The next block: up to 4096 bytes of what has arrived; empty at the end of the answer (or
    // when the transfer was given up).
    QByteArray NextBlock(QNetworkReply* reply) {
        // Waits only while nothing is buffered. A finished or aborted reply with nothing left
        // yields an empty block, which ends the caller's read loop.
        while (reply->bytesAvailable() == 0 && !reply->isFinished())
            Wait(reply);
        return reply->read(TQXRWebCopy::kBlockSize);
    }

    // Why the transfer was given up; empty when no limit passed.
    const QString& Expired() const { return fExpired; }

private:
    qint64 fIdleMs;
    qint64 fDeadlineMs;
    // A reference to the copier's own flag, so a cancel set from another thread is seen by the
    // waiting transfer.
    const std::atomic<bool>& fCancelled;
    QElapsedTimer fStarted;
    QElapsedTimer fLastNews;
    QString fExpired;
};

namespace {

// A header line "Name: value" as WinInet would take it: a token name and a colon.
bool ValidHeaderLine(const QString& line) {
    // A missing colon, or one at the start (an empty name), rejects the line.
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return false;
    // The name must be printable ASCII without HTTP separators. For example, "X-Trace: 1" passes,
    // and "X Trace: 1" fails on the space.
    for (const QChar c : line.left(colon))
        if (c.unicode() <= 32 || c.unicode() >= 127 || QStringLiteral("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    // A CR or LF anywhere, value included, rejects the line, so one line cannot carry a second
    // header.
    for (const QChar c : line)
        if (c == u'\r' || c == u'\n')
            return false;
    return true;
}

const QList<QSslCertificate>& SystemCas() {
    // Read once per process and reused by every HTTPS request.
    static const QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    return cas;
}

struct TReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        // An unfinished reply is aborted before its deletion is queued; deleteLater leaves the
        // deletion to the event loop of the reply's thread.
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using TReply = std::unique_ptr<QNetworkReply, TReplyDeleter>;

// "512 MB", or the bytes of a limit below a megabyte.
QString SizeText(qint64 bytes) {
    // The shift truncates. For example, 1572864 bytes shows as "1 MB", and 1000 bytes as "1000
    // bytes".
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString TQXRWebCopyItem::TargetFile() const {
    // With no folder, the file name is used as given. With a folder but no name there is no
    // target, which sends a download into the item's stream.
    if (FTargetDir.isEmpty())
        return FTargetFilename;
    if (FTargetFilename.isEmpty())
        return QString();
    return QDir(FTargetDir).filePath(FTargetFilename);
}

TQXRWebCopy::TQXRWebCopy() = default;
TQXRWebCopy::~TQXRWebCopy() = default;

TQXRWebCopyItem& TQXRWebCopy::AddItem() {
    // Items are held by pointer, so the returned reference stays valid as more items are added.
    FItems.push_back(std::make_unique<TQXRWebCopyItem>());
    return *FItems.back();
}

bool TQXRWebCopy::AddCaCertificateFile(const QString& fileName) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(fileName, QSsl::Pem);
    // Certificates accumulate across calls and join the system authorities in every later HTTPS
    // request. The result tells whether this file gave any.
    fExtraCas += certificates;
    return !certificates.isEmpty();
}

QString TQXRWebCopy::ErrorText(int code) const {
    const auto it = fErrorTexts.find(code);
    return it == fErrorTexts.end() ? QString() : it->second;
}

void TQXRWebCopy::Fail(int idx, int code, const QString& text, bool withInfo) {
    // The text is stored before the handlers run, so an OnError handler can already read it
    // through ErrorText. A later failure with the same code replaces it.
    fErrorTexts[code] = text;
    if (OnError)
        OnError(*this, idx, code);
    if (withInfo && OnErrorInfo)
        OnErrorInfo(*this, idx, text, code);
}

void TQXRWebCopy::StartSession() {
    // A new manager per run, so the proxy chosen here applies to this run only.
    fSession = std::make_unique<QNetworkAccessManager>();
    if (!FProxy.isEmpty()) {
        // The proxy is host[:port], split at the last colon. No colon means port 8080; a port that
        // is not a number becomes 0.
        const qsizetype colon = FProxy.lastIndexOf(u':');
        const QString host = colon < 0 ? FProxy : FProxy.left(colon);
        const quint16 port = colon < 0 ? 8080 : FProxy.mid(colon + 1).toUShort();
        fSession->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port, FProxyUserID, FProxyPassword));
    } else {
        // The manager takes ownership of the factory.
        fSession->setProxyFactory(new TSystemProxyFactory);
    }
}

QNetworkRequest TQXRWebCopy::NewRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, FAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed except from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Pragma", "no-cache");
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Peer verification is required against the system authorities plus any added by
        // AddCaCertificateFile.
        tls.setCaCertificates(SystemCas() + fExtraCas);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }
    return request;
}

void TQXRWebCopy::Execute() {
    // A call made while a run is active returns at once and transfers nothing.
    if (FIsActive)
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    // Only the main thread of a widget application is refused; a console application, or any other
    // thread, runs the copy.
    if (app && app->inherits("QApplication") && QThread::currentThread() == app->thread()) {
        // Waiting here would handle the windows' clicks inside the transfer.
        LogLine(QStringLiteral("Transfer : refused on the windows' thread"));
        // Every item is marked failed, and the refusal goes to the handlers as item 0.
        for (const auto& item : FItems)
            item->FSuccess = false;
        if (!FItems.empty())
            Fail(0, kWrongThread, QStringLiteral("A transfer was started on the windows' thread and refused."), true);
        return;
    }
    DoCopy();
}

void TQXRWebCopy::DoCopy() {
    // The transport error and the HTTP status are reset for each run.
    fTransportError = 0;
    fHttpStatus = 0;
    bool needsSession = false;
    // Only an active item that is not a file item needs the network manager.
    for (const auto& item : FItems)
        needsSession = needsSession || (item->FActive && item->FProtocol != wpFile);
    if (needsSession)
        StartSession();
    FFileNum = 0;
    FUserCanceled = false;
    FIsActive = true;
    // The guard clears the active flag, drops the manager and resets the cancel flag even when a
    // transfer throws, as Download does on a write error.
    struct TRunEnd {
        TQXRWebCopy& copy;
        ~TRunEnd() {
            copy.FIsActive = false;
            copy.fSession.reset();
            // A cancel that came before the run stopped it; the next run starts afresh.
            copy.FCancelled = false;
        }
    };
    {
        TRunEnd end{*this};
        for (int idx = 0; idx < int(FItems.size()); ++idx) {
            TQXRWebCopyItem& item = *FItems[size_t(idx)];
            if (!item.FActive)
                continue;
            // FFileNum counts only active items, so it is the 1-based position among the items
            // actually transferred.
            ++FFileNum;
            if (OnFileStart)
                OnFileStart(*this, idx);
            item.FNoNewVersion = false;
            bool result = false;
            switch (item.FProtocol) {
            case wpHttp:
                result = Download(item, idx);
                break;
            case wpHttpPostData:
                result = PostData(item, idx);
                break;
            default:
                result = false;
                break; // no other protocol transfers anything
            }
            // A transfer that completed while a cancel came in still counts as failed. The cancel
            // ends the run before OnFileDone, and later items are not touched, but OnCopyDone
            // still runs.
            item.FSuccess = result && !FCancelled;
            if (FCancelled) {
                FUserCanceled = true;
                break;
            }
            if (OnFileDone)
                OnFileDone(*this, idx);
        }
    }
    if (OnCopyDone)
        OnCopyDone(*this);
}

bool TQXRWebCopy::PostData(TQXRWebCopyItem& item, int idx) {
    const QUrl url(item.FURL);
    // Only http or https with a host is posted. Anything else is reported as a connection failure,
    // and no request is made.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 &&
         url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)) {
        Fail(idx, kCannotConnect, QStringLiteral("Cannot connect to server ") + UrlHostPart(item.FURL), true);
        return false;
    }
    QNetworkRequest request = NewRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml; charset=UTF-8"));
    if (!item.fAdditionalHeaders.isEmpty()) {
        // Every line must pass before any is sent. One bad line drops all extra headers with a
        // warning, but the post still goes out.
        bool valid = true;
        for (const QString& line : item.fAdditionalHeaders)
            valid = valid && ValidHeaderLine(line);
        if (valid) {
            for (const QString& line : item.fAdditionalHeaders) {
                const qsizetype colon = line.indexOf(u':');
                // The value is everything after the first colon, trimmed. For example,
                // "SOAPAction: x:y" sends the name SOAPAction with the value "x:y".
                request.setRawHeader(line.left(colon).toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
            }
        } else {
            ShowMessageBox(item.fAdditionalHeaders.join(u'\n') + QStringLiteral("\nNo Headers sent"),
                           TMessageKind::Warning);
        }
    }
    // The body is kept in the item because the stream is cleared for the answer below; the
    // progress handler receives it too.
    item.fPostData = item.FStream.Bytes();
    TReply reply(fSession->post(request, item.fPostData));
    TTransferClock clock(fIdleMs, fDeadlineMs, FCancelled);
    clock.WaitForHeaders(reply.get());
    if (FCancelled)
        return false;
    if (!HasStatus(reply.get())) {
        // Nothing came back: the request stays in the stream for whoever retries it.
        if (!clock.Expired().isEmpty())
            Fail(idx, kTimedOut, clock.Expired(), false);
        else
            Fail(idx, int(reply->error()), reply->errorString(), false);
        return false;
    }
    // From here on the server has answered, so the stream holds the answer instead of the request.
    item.FStream.Clear();
    // A missing length reads as 0, so only an announced length is checked up front; the running
    // total is also checked on every block.
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > kMaxAnswerSize) {
        Fail(idx, kAnswerTooLarge,
             QStringLiteral("The server's answer (%1 MB) is larger than %2 MB and was refused.")
                 .arg(length >> 20)
                 .arg(kMaxAnswerSize >> 20),
             true);
        return false;
    }
    qint64 total = 0;
    bool any = false;
    while (!FCancelled) {
        const QByteArray block = clock.NextBlock(reply.get());
        if (block.isEmpty())
            break;
        if (total + block.size() > kMaxAnswerSize) {
            Fail(idx, kAnswerTooLarge,
                 QStringLiteral("The server's answer is larger than %1 MB and was refused.").arg(kMaxAnswerSize >> 20),
                 true);
            return false;
        }
        item.FStream.Write(block);
        total += block.size();
        any = true;
        if (OnCopyProgress)
            OnCopyProgress(*this, FFileNum, total, length, item.fPostData);
    }
    if (!FCancelled && !clock.Expired().isEmpty()) {
        Fail(idx, kTimedOut, clock.Expired(), false);
        return false;
    }
    // Only error codes below ProxyConnectionRefusedError, the connection-level ones, fail here. An
    // HTTP error status keeps its body as the answer.
    if (!FCancelled && reply->error() != QNetworkReply::NoError &&
        reply->error() < QNetworkReply::ProxyConnectionRefusedError) {
        // The connection broke off in the middle of the answer.
        Fail(idx, int(reply->error()), reply->errorString(), false);
        return false;
    }
    item.FStream.SetPosition(0);
    // An empty answer returns false without any handler being called.
    return any;
}

bool TQXRWebCopy::Download(TQXRWebCopyItem& item, int idx) {
    const QUrl url(item.FURL);
    QNetworkRequest request = NewRequest(url);
    if (FKeepAlive)
        request.setRawHeader("Connection", "Keep-Alive");
    // Basic credentials are sent with the first request whenever either the user or the password
    // is set.
    if (!item.FHTTPUserID.isEmpty() || !item.FHTTPPassword.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (item.FHTTPUserID + u':' + item.FHTTPPassword).toUtf8().toBase64());
    if (!url.isValid() || url.host().isEmpty()) {
        if (OnURLNotFound)
            OnURLNotFound(*this, item.FURL);
        Fail(idx, kCannotConnect, QStringLiteral("Cannot connect to server ") + UrlHostPart(item.FURL), true);
        return false;
    }
    TReply reply(fSession->get(request));
    TTransferClock clock(fIdleMs, fDeadlineMs, FCancelled);
    clock.WaitForHeaders(reply.get());
    if (FCancelled)
        return false;
    // Only an expiry is reported as a timeout here; a reply that finished without a status is
    // handled as a transfer without an answer.
    if (!clock.Expired().isEmpty()) {
        Fail(idx, kTimedOut, clock.Expired(), true);
        return false;
    }
    if (!HasStatus(reply.get())) {
        if (OnURLNotFound)
            OnURLNotFound(*this, item.FURL);
        // Why the address could not be opened (a refused certificate, no server) is worth telling.
        Fail(idx, int(reply->error()), reply->errorString(), true);
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 401 for an item set to authenticate ends quietly, without a failure report or a recorded
    // status.
    if (status == 401 && (item.FAuthenticate == waAlways || item.FAuthenticate == waAuto))
        return false;
    // Any status from 300 up fails, redirects left unfollowed included. Its code is the status
    // itself, and the status is kept.
    if (status >= 300) {
        fHttpStatus = status;
        Fail(idx, status, QStringLiteral("Returned http error code ") + QString::number(status), true);
        return false;
    }
    // A date-check handler, when set, decides instead of the newer-only rule. The item's stored
    // date is updated only when the download goes ahead.
    if (item.FCopyNewerOnly || OnFileDateCheck) {
        const QDateTime serverDate = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
        item.FNewFileDate = serverDate;
        if (OnFileDateCheck) {
            bool allow = true;
            OnFileDateCheck(*this, idx, serverDate, allow);
            if (!allow)
                return false;
        } else if (!(serverDate > item.FFileDate)) {
            item.FNoNewVersion = true;
            if (OnNoNewFile)
                OnNoNewFile(*this, item.TargetFile(), item.FFileDate, serverDate);
            return false;
        }
        item.FFileDate = serverDate;
    }

    const QString target = item.TargetFile();
    if (!target.isEmpty() && QFileInfo::exists(target) && OnCopyOverwrite) {
        bool allow = true;
        OnCopyOverwrite(*this, target, allow);
        if (!allow)
            return false;
    }
    // A download goes to a temporary file beside the target, which replaces the target only when
    // the transfer is complete: a cancel or a break leaves no partial file and the old one intact.
    std::unique_ptr<QSaveFile> file;
    if (!target.isEmpty()) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        file = std::make_unique<QSaveFile>(target);
        if (!file->open(QIODevice::WriteOnly)) {
            Fail(idx, kCannotCreateFile, QStringLiteral("Cannot create file ") + target, true);
            return false;
        }
    } else {
        item.FStream.Clear();
    }

    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // The item's own limit wins. Otherwise a download to a file uses the adjustable download
    // limit, and one into memory uses the fixed answer limit.
    const qint64 limit = item.FMaxSize > 0 ? item.FMaxSize : file ? fMaxDownloadSize : kMaxAnswerSize;
    const auto tooLarge = [&](const QString& size) {
        Fail(idx, kAnswerTooLarge,
             QStringLiteral("The download%1 is larger than %2 and was refused.").arg(size, SizeText(limit)), true);
        item.FStream.Clear();
        return false;
    };
    if (length > limit)
        return tooLarge(QStringLiteral(" (%1)").arg(SizeText(length)));
    // Qt Network holds only a little ahead of the blocks taken; into memory, the answer's
    // announced length is taken at once.
    reply->setReadBufferSize(16 * kBlockSize);
    if (!file && length > 0) {
        QByteArray buffer;
        buffer.reserve(length);
        item.FStream.SetBytes(std::move(buffer));
    }
    qint64 total = 0;
    bool any = false;
    while (!FCancelled) {
        const QByteArray block = clock.NextBlock(reply.get());
        if (block.isEmpty())
            break;
        // For example, with a 10 MB limit and no announced length, the block that would pass 10 MB
        // is refused, and none of it is kept.
        if (total + block.size() > limit)
            return tooLarge(QString()); // the save file is discarded with it
        if (file) {
            // A write error throws instead of going to the handlers; the save file is discarded as
            // the stack unwinds.
            if (file->write(block) != block.size())
                throw EFolioError(QStringLiteral("Cannot write to %1: %2").arg(target, file->errorString()));
        } else {
            item.FStream.Write(block);
        }
        total += block.size();
        SetBytesTransferred(block.size());
        any = true;
        if (OnCopyProgress)
            OnCopyProgress(*this, FFileNum, total, length, QByteArray());
    }
    if (!FCancelled && !clock.Expired().isEmpty()) {
        Fail(idx, kTimedOut, clock.Expired(), true); // the save file is discarded with it
        item.FStream.Clear();
        return false;
    }
    // Any error code fails a download, unlike a post, so an error after the headers loses what
    // arrived.
    if (!FCancelled && reply->error() != QNetworkReply::NoError) {
        Fail(idx, int(reply->error()), reply->errorString(), true);
        return false;
    }
    if (FCancelled)
        return false; // the save file is discarded with it
    // The target is replaced only when at least one block arrived. An empty answer leaves the old
    // file and returns false.
    if (file && any && !file->commit())
        throw EFolioError(QStringLiteral("Cannot write to %1: %2").arg(target, file->errorString()));
    item.FStream.SetPosition(0);
    return any;
}

qint64 TQXRWebCopy::HeadSize(const QString& url) {
    QNetworkRequest request = NewRequest(QUrl(url));
    TReply reply(fSession->head(request));
    TTransferClock clock(fIdleMs, fDeadlineMs, FCancelled);
    // A HEAD waits for the whole reply, within the same idle and deadline limits as a transfer.
    while (!reply->isFinished())
        clock.Wait(reply.get());
    // An unannounced length, or any failure, adds 0 to the total.
    return reply->error() == QNetworkReply::NoError ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                                    : 0;
}

void TQXRWebCopy::Setup() {
    // Uses its own manager, which is dropped afterwards, so the next DoCopy starts a fresh one.
    ftotalTransferredSoFar = 0;
    ftotalTransferSize = 0;
    StartSession();
    for (const auto& item : FItems)
        if (item->FActive)
            ftotalTransferSize += HeadSize(item->FURL);
    fSession.reset();
}
