/*
 * Runs the client's server exchanges, document-server posts, the Netparcels pickup and plain
 * downloads, over the one shared QXRWebCopy. Each flow rebinds the copier's callbacks, clears its
 * items, resets fErrCode and fTransport, executes, and then reports. Transfer errors are only
 * recorded while the copy runs, through QXRWebCopyError and QXRWebCopyErrorInfo, and are told once
 * afterwards. View callbacks in fView run through InView on the thread of fHome. The last answer,
 * the server message, the user name and the unreachable host are kept in members for callers to
 * read.
 */
#include "server/ServerFlows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>

#include "platform/AtomicFile.h"
#include "platform/DesktopOpen.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "server/DocSetRequests.h"
#include "server/FlowThread.h"
#include "server/RequestBuilder.h"

namespace {

const QString kFailedCaption = QStringLiteral("Failed to upload to QXR");
// Closes each entry appended to the request/response log.
const QByteArray kLogEnd = "------ END OF REQUEST/RESPONSE ------";
// Long answers are cut in message boxes; the request/response log keeps them whole.
constexpr int kMessageBoxChars = 4000;

} // namespace

// The cases are checked in order: an HTTP status, then an answer too large, then a timeout, and
// otherwise "cannot be reached". A 404 gives "The server at h answered with HTTP error 404 for"
// followed by the full address.
QString TransportFailureText(const TTransportFailure& failure) {
    const QString host = UrlHostPart(failure.url);
    if (failure.httpStatus != 0)
        return QStringLiteral("The server at %1 answered with HTTP error %2 for\n%3")
            .arg(host)
            .arg(failure.httpStatus)
            .arg(failure.url);
    // The server answered, with more than is taken: its own words say so, not "cannot be reached".
    if (failure.code == TQXRWebCopy::kAnswerTooLarge)
        return QStringLiteral("%1\n%2").arg(failure.url, failure.reason);
    // It answered, or would have, but too slowly: the limit that ended it is the news.
    if (failure.code == TQXRWebCopy::kTimedOut)
        return (failure.documentServer ? QStringLiteral("The request to the document server at %1 was given up: %2.")
                                       : QStringLiteral("The download from %1 was given up: %2."))
            .arg(host, failure.reason);
    // The wording follows documentServer, which QXRWebCopyError sets for post items.
    QString text = (failure.documentServer ? QStringLiteral("The document server at %1 cannot be reached.")
                                           : QStringLiteral("The server at %1 cannot be reached."))
                       .arg(host);
    if (!failure.reason.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + failure.reason.trimmed();
    return text;
}

// The default backend is loaded on first use. Without any backend the network counts as reachable;
// only Disconnected gives false.
bool SystemReachable() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

// A disconnected network returns at once as "Not online". A cellular medium sets "Modem". A kind
// still "LAN" becomes "Proxy" when the system proxy for an https query is anything but NoProxy.
TInternetConnection SystemInternetConnection() {
    TInternetConnection connection;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (const QNetworkInformation* info = QNetworkInformation::instance()) {
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            connection.online = false;
            connection.kind = QStringLiteral("Not online");
            return connection;
        }
        if (info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
            connection.kind = QStringLiteral("Modem");
    }
    if (connection.kind == QLatin1String("LAN")) {
        // The fixed address only serves to ask the system proxy settings; nothing is sent to it.
        const auto proxies = QNetworkProxyFactory::systemProxyForQuery(
            QNetworkProxyQuery(QUrl("https://example.com/")));
        if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy)
            connection.kind = QStringLiteral("Proxy");
    }
    return connection;
}

TServerFlows::TServerFlows(const TServerAddresses& addresses)
    : fAddresses(addresses), fHome(std::make_unique<QObject>()) {
    fURLProductUpdate = addresses.productCatalog;
    if (QCoreApplication::instance()) {
        fProgramFile = QCoreApplication::applicationFilePath();
        fProgramArguments = QCoreApplication::arguments().mid(1);
    }
    // A trusted CA file is added only when the setting is not empty.
    const QString ca = GetTrustedCAFile();
    if (!ca.isEmpty())
        QXRWebCopy.AddCaCertificateFile(ca);
    // Megabytes are shifted into bytes: 50 gives 50 << 20 = 52428800. Idle seconds become
    // milliseconds (x1000), and deadline minutes become milliseconds (x60000).
    QXRWebCopy.SetMaxDownloadSize(qint64(GetMaxDownloadMB()) << 20);
    QXRWebCopy.SetTransferLimits(qint64(GetTransferIdleSeconds()) * 1000, qint64(GetTransferDeadlineMinutes()) * 60000);
    // Bound once here and kept by every flow; it stores only the code, in fErrCode, which each
    // flow zeroes before Execute.
    QXRWebCopy.OnErrorInfo = [this](TQXRWebCopy&, int idx, const QString& text, int code) {
        QXRWebCopyErrorInfo(idx, text, code);
    };
}

TServerFlows::~TServerFlows() = default;

// Modifier and the other callers read values set inside f after this returns, so they rely on f
// having run by then.
void TServerFlows::InView(const std::function<void()>& f) const { CallOnThreadOf(fHome.get(), f); }

bool TServerFlows::Modifier(Qt::KeyboardModifier key) const {
    bool held = false;
    // Without a keyboardModifiers callback no key counts as held.
    InView([&] { held = fView.keyboardModifiers && fView.keyboardModifiers().testFlag(key); });
    return held;
}

void TServerFlows::Progress(const TTransferProgress& progress) {
    InView([&] {
        if (fView.progress)
            fView.progress(progress);
    });
}

// --------------------------------------------------------------- document-server requests

void TServerFlows::BindDocumentServerEvents() {
    // Errors are recorded and the start of a file marks the view busy. The other callbacks are
    // cleared because other flows set their own.
    QXRWebCopy.OnError = [this](TQXRWebCopy&, int idx, int code) { QXRWebCopyError(idx, code); };
    QXRWebCopy.OnFileDone = nullptr;
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.OnCopyProgress = nullptr;
    QXRWebCopy.OnFileStart = [this](TQXRWebCopy&, int) {
        InView([&] {
            if (fView.busy)
                fView.busy(true);
        });
    };
}

// Sends one POST to the request handler and returns 1 when the server accepted it, else 0. The
// order matters: the response is read before reachability is noted and before any transport
// failure is told.
int TServerFlows::DocumentServerPost(const QByteArray& body, TFailureReport report) {
    BindDocumentServerEvents();
    QXRWebCopy.ClearItems();
    QXRWebCopy.FAgent = QStringLiteral("Folioview");
    TQXRWebCopyItem& item = QXRWebCopy.AddItem();
    item.FURL = fAddresses.requestHandler;
    item.FHTTPCommand = hcPost;
    item.FProtocol = wpHttpPostData;
    item.FStream.SetBytes(body);
    item.FStream.SetPosition(0);
    fErrCode = 0;
    fTransport = {};
    QXRWebCopy.Execute();
    // A refusal is shown only for a Shown report outside the silent check; otherwise it goes to
    // errorReport with showRefusal false.
    const int verdict = QXRProcessResponse(report == TFailureReport::Shown && !fSilentCheck);
    NoteReachability();
    ReportTransportFailure(report == TFailureReport::Shown);
    return verdict;
}

void TServerFlows::NoteReachability() {
    // A cancel or an empty item list leaves fUnreachableServer as it was.
    if (QXRWebCopy.FUserCanceled || QXRWebCopy.Items().empty())
        return;
    // Only a failure without an HTTP status marks the host unreachable; an HTTP error or a success
    // clears it.
    if (fTransport.Happened() && fTransport.httpStatus == 0)
        fUnreachableServer = UrlHostPart(QXRWebCopy.Item(0).FURL);
    else
        fUnreachableServer.clear();
}

void TServerFlows::ReportTransportFailure(bool show) {
    if (!fTransport.Happened())
        return;
    const QString text = TransportFailureText(fTransport);
    // Otherwise the text goes to the log on one line, with its newlines turned into spaces.
    if (show)
        ShowMessageBox(text, TMessageKind::Error); // the box goes to the log too
    else
        LogLine(QStringLiteral("Transfer : ") + QString(text).replace(u'\n', u' '));
}

int TServerFlows::QXRProcessResponse(bool showRefusal) {
    const TQXRWebCopyItem& item = QXRWebCopy.Item(0);
    // Without an answer the stream still holds the request.
    fLastAnswer = QXRWebCopy.fTransportError == 0 && item.Success() ? item.FStream.Bytes() : QByteArray();

    bool success = false;
    // This default message stays only when no answer was read or when the answer is not well
    // formed.
    fQXRServerMsg = fTransport.Happened() ? TransportFailureText(fTransport)
                                          : QStringLiteral("The document server's answer cannot be read.");
    if (QXRWebCopy.fTransportError == 0) {
        const TServerAnswer answer = ReadServerAnswer(fLastAnswer);
        if (!answer.wellFormed) {
            // The raw answer is shown, cut to kMessageBoxChars characters.
            ShowMessageBox(QString::fromUtf8(fLastAnswer.left(kMessageBoxChars)), TMessageKind::Error);
        } else if (answer.success) {
            success = true;
            // The user name changes only when the answer carries one.
            if (!answer.remoteUser.isNull())
                fUserName = answer.remoteUser;
            fQXRServerMsg.clear();
        } else {
            fQXRServerMsg.clear();
            // Each server message is followed by a newline.
            for (const QString& message : answer.messages)
                fQXRServerMsg += message + u'\n';
            InView([&] {
                if (fView.errorReport)
                    fView.errorReport(kFailedCaption, answer.messages, showRefusal);
            });
        }
    }
    // Appended at the end even after a transport failure, when the answer part is empty, then
    // rewound to the start for readers.
    fRequestResponseLog.Seek(0, TSeekOrigin::End);
    fRequestResponseLog.Write("\n" + item.fPostData + "\r\n\r\n" + fLastAnswer + "\r\n\r\n" + kLogEnd);
    fRequestResponseLog.SetPosition(0);
    InView([&] {
        if (fView.busy)
            fView.busy(false);
    });
    return success ? 1 : 0;
}

// The failure is told once, after the transfer, by the flow that ran it.
void TServerFlows::QXRWebCopyError(int idx, int code) {
    // The code is kept for the flows that check fTransportError after Execute. fTransport is what
    // TransportFailureText later turns into text.
    QXRWebCopy.fTransportError = code;
    const TQXRWebCopyItem& item = QXRWebCopy.Item(idx);
    fTransport = {code, QXRWebCopy.ErrorText(code), item.FURL, QXRWebCopy.fHttpStatus,
                  item.FProtocol == wpHttpPostData};
}

// Only the code is kept.
void TServerFlows::QXRWebCopyErrorInfo(int, const QString&, int code) { fErrCode = code; }

int TServerFlows::ValidateUser(TDocSet& aDocSet) {
    // A refused validation is passed on without being shown; a transport failure is still shown.
    fSilentCheck = true;
    fUserName.clear();
    const int verdict = DocumentServerPost(GetValidateUserXMLRequest(aDocSet, fAddresses.dtd), TFailureReport::Shown);
    // The doc set gets the answer's user name, or an empty one if the answer carried none.
    aDocSet.fuserName = fUserName;
    return verdict;
}

int TServerFlows::PostEmail(const QByteArray& aRequest) {
    // With ToCaller a transport failure is logged, not shown, and a refusal reaches errorReport
    // with showRefusal false.
    return DocumentServerPost(aRequest, TFailureReport::ToCaller);
}

int TServerFlows::PostAnnotationsAndAttachmentsToQXR(TDocSet* aDocSet, const QByteArray& aRequest,
                                                     TFailureReport report) {
    fSilentCheck = false;
    const int verdict = DocumentServerPost(aRequest, report);
    // The upload status is stored only when a doc set is given.
    if (aDocSet)
        aDocSet->fUploadStatus = verdict;
    return verdict;
}

int TServerFlows::PostAnnotationsToQXR(TDocSet& aDocSet) {
    fSilentCheck = false;
    return DocumentServerPost(GetAnnotationXMLRequest(aDocSet, fAddresses.dtd), TFailureReport::Shown);
}

int TServerFlows::PostAttachmentsToQXR(TDocSet& aDocSet) {
    fSilentCheck = false;
    return DocumentServerPost(GetAttachmentXMLRequest(aDocSet, fAddresses.dtd), TFailureReport::Shown);
}

// --------------------------------------------------------------- packages

TPickupResult TServerFlows::SubmitNetparcels(const QString& aCode, const QString& aPassPhrase,
                                             TQXRMemoryStream& aShflet) {
    fSilentCheck = false;
    InView([&] {
        if (fView.caption)
            fView.caption(QStringLiteral("Netparcels"));
    });
    Progress({});
    QXRWebCopy.OnError = [this](TQXRWebCopy&, int idx, int code) { QXRWebCopyError(idx, code); };
    QXRWebCopy.OnFileStart = nullptr;
    QXRWebCopy.OnFileDone = nullptr;
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.OnCopyProgress = [this](TQXRWebCopy&, int fileidx, qint64 size, qint64 totsize, const QByteArray&) {
        // The meter is worth showing only for answers longer than a refusal.
        if (totsize > 750)
            Progress({fileidx, 1, size, totsize, PercentOf(size, totsize)});
    };
    QXRWebCopy.ClearItems();
    TQXRWebCopyItem& item = QXRWebCopy.AddItem();
    item.FURL = fAddresses.netparcels;
    item.FHTTPCommand = hcPost;
    item.FProtocol = wpHttpPostData;
    item.FStream.SetBytes(NetparcelsRequest(aCode, aPassPhrase));
    fErrCode = 0;
    fTransport = {};
    QXRWebCopy.Execute();
    // Reachability is noted and any transport failure shown before the answer is examined.
    NoteReachability();
    ReportTransportFailure(true);

    TPickupResult result;
    // A cancel is checked first, so it wins over any recorded error.
    if (QXRWebCopy.FUserCanceled) {
        result.outcome = TPickupResult::TOutcome::Cancelled;
        return result;
    }
    // Any error leaves result as default-constructed.
    if (QXRWebCopy.fTransportError != 0 || fErrCode != 0 || !item.Success())
        return result;
    return ExaminePickupAnswer(item.FStream.Bytes(), aShflet);
}

TPickupResult TServerFlows::ExaminePickupAnswer(const QByteArray& answer, TQXRMemoryStream& aShflet) {
    TPickupResult result;
    // With Ctrl held, the raw answer is written to response.txt in fDataFolder, or in the per-user
    // data folder when that is empty. A write failure is shown but does not stop the pickup.
    if (Modifier(Qt::ControlModifier)) {
        // The raw answer, for support; kept in the user's own folder.
        try {
            WriteFileAtomically(
                QDir(fDataFolder.isEmpty() ? PerUserDataFolder() : fDataFolder).filePath("response.txt"), answer);
        } catch (const std::exception& e) {
            ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
        }
    }
    const TPickupAnswer pickup = ReadPickupAnswer(answer);
    if (pickup.kind == TPickupAnswer::TKind::Package) {
        // A package is copied into aShflet and rewound for reading.
        aShflet.SetBytes(answer);
        aShflet.SetPosition(0);
        result.outcome = TPickupResult::TOutcome::Package;
        return result;
    }
    if (pickup.kind == TPickupAnswer::TKind::HtmlPage) {
        // The temporary folder is made once and kept with the object, so each page overwrites the
        // same Netparcels.htm.
        if (!fHtmlDir)
            fHtmlDir = std::make_unique<QTemporaryDir>();
        result.htmlFile = fHtmlDir->filePath(QStringLiteral("Netparcels.htm"));
        try {
            WriteFileAtomically(result.htmlFile, answer);
            QString failed;
            // The file is opened on the view's thread; a non-empty text is the failure to show.
            InView([&] { failed = OpenWithDesktop(result.htmlFile); });
            if (!failed.isEmpty())
                ShowMessageBox(failed, TMessageKind::Error);
        } catch (const std::exception& e) {
            ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
        }
        result.outcome = TPickupResult::TOutcome::HtmlPage;
        return result;
    }

    // Any other answer is logged, cut to kMessageBoxChars characters.
    LogLine(QString::fromUtf8(answer.left(kMessageBoxChars)));
    result.code = pickup.code;
    result.passPhraseLabel = pickup.passPhraseLabel;
    const QString& messages = pickup.messages;
    switch (pickup.code) {
    case 0:
        result.message = QStringLiteral("Successful retrieval. Try again?");
        break;
    case 1:
        // Code 1 gets no message and no question; it asks for the pass phrase directly.
        break;
    case 200:
        result.message = QStringLiteral("Unknown error. Try again?");
        break;
    case 201:
        result.message = QStringLiteral("Invalid code. Try again?");
        break;
    case 202:
        result.message = QStringLiteral("Retrieval code required and missing or blank. Try again?");
        break;
    case 203:
        result.message = messages + QStringLiteral("\nAuthentication failure. Try again?");
        break;
    case 204:
        result.message = messages + QStringLiteral("\nA configuration error has occurred on the server. Try again?");
        break;
    case 205:
        result.message = messages + QStringLiteral("\n(205)");
        break;
    case 206:
        result.message = messages + QStringLiteral("\nA processing error has occurred. Try again?");
        break;
    default:
        result.message = messages.trimmed();
        break;
    }
    // Every code but 1 asks yes/no, and No cancels. On Yes, 203 asks for the pass phrase and the
    // rest try again; for example 201 followed by Yes gives TryAgain.
    if (pickup.code != 1 &&
        AskQuestion(result.message, TPromptButtons::YesNo, TMessageKind::Error) == TPromptAnswer::No) {
        result.outcome = TPickupResult::TOutcome::Cancelled;
        return result;
    }
    result.outcome = pickup.code == 1 || pickup.code == 203 ? TPickupResult::TOutcome::PassPhraseNeeded
                                                            : TPickupResult::TOutcome::TryAgain;
    return result;
}

// Downloads a package with a plain GET, showing progress for every size. It returns false on a
// cancel, an error code or a failed item. On success aShflet holds the bytes, rewound. Unlike the
// posts, it does not note reachability.
bool TServerFlows::GetWebShflet(const QString& aURL, TQXRMemoryStream& aShflet) {
    fSilentCheck = false;
    InView([&] {
        if (fView.caption)
            fView.caption(QStringLiteral("Downloading Sheaflet from URL"));
        if (fView.status)
            fView.status(QStringLiteral("Downloading : ") + aURL);
    });
    QXRWebCopy.OnError = [this](TQXRWebCopy&, int idx, int code) { QXRWebCopyError(idx, code); };
    QXRWebCopy.OnFileStart = nullptr;
    QXRWebCopy.OnFileDone = nullptr;
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.OnCopyProgress = [this](TQXRWebCopy&, int fileidx, qint64 size, qint64 totsize, const QByteArray&) {
        Progress({fileidx, 1, size, totsize, PercentOf(size, totsize)});
    };
    QXRWebCopy.ClearItems();
    TQXRWebCopyItem& item = QXRWebCopy.AddItem();
    item.FURL = aURL;
    item.FProtocol = wpHttp;
    fErrCode = 0;
    fTransport = {};
    QXRWebCopy.Execute();
    InView([&] {
        if (fView.busy)
            fView.busy(false);
    });
    // A transport failure is shown before the outcome is checked.
    ReportTransportFailure(true);
    if (QXRWebCopy.FUserCanceled || fErrCode != 0 || !item.Success())
        return false;
    aShflet.SetBytes(item.FStream.Bytes());
    aShflet.SetPosition(0);
    return true;
}
