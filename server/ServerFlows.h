#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "docset/DocSet.h"
#include "platform/MemoryStream.h"
#include "server/Answers.h"
#include "server/LiveUpdateChecks.h"
#include "server/SaveUpload.h"
#include "server/ServerAddresses.h"
#include "server/WebCopy.h"

class QObject;

// Progress of a transfer, for the server window's meter.
struct TTransferProgress {
    int fileIndex = 0; // 1-based
    int fileCount = 0;
    qint64 bytes = 0; // so far (over all items for multi-file downloads)
    qint64 total = 0; // announced; 0 when unknown
    int percent = -1; // -1 when the total is unknown
};
inline int PercentOf(qint64 part, qint64 whole) { return whole > 0 ? int(part * 100 / whole) : -1; }

// What the server window shows and asks besides the prompt. Every member may be left empty: the
// flows then go on without it (no window, as in foliotool and tests).
struct TServerView {
    std::function<void(const QString&)> caption;
    std::function<void(const QString&)> status;
    std::function<void(const TTransferProgress&)> progress;
    // The error-report window: its caption and lines; shown modally when show is set.
    std::function<void(const QString& caption, const QStringList& lines, bool show)> errorReport;
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    // A one-line input box; nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& value)>
        inputQuery;
    std::function<void(bool busy)> busy;
    // After the update installer was started the program ends.
    std::function<void()> endProgram;
};

// The state of the machine's Internet connection as the update check asks for it.
struct TInternetConnection {
    bool online = true;
    QString kind = QStringLiteral("LAN"); // "Modem", "LAN", "Proxy", "Modem Busy" or "Not online"
};
TInternetConnection SystemInternetConnection();
// Whether the system reports any network connection: cheap enough for every status-bar refresh
// (the proxy settings are not asked).
bool SystemReachable();

// A transfer that got no answer at all (no connection, a refused certificate, a timeout), or a
// download the server answered with an HTTP error status.
struct TTransportFailure {
    int code = 0;   // the transfer component's error code; 0 when there was none
    QString reason; // the network layer's own words
    QString url;
    int httpStatus = 0;         // a download's error status; 0 for a failure without an answer
    bool documentServer = true; // a request to the document server, else a download
    bool Happened() const { return code != 0; }
};
// What the user is told about it: which server cannot be reached (or what it answered) and why.
QString TransportFailureText(const TTransportFailure& failure);

// Who tells the user about a failed document-server request: the flows, with their boxes and
// the error window, or the caller, who reports the outcome in its own words.
enum class TFailureReport { Shown, ToCaller };

// How one submission of a pickup code ended.
struct TPickupResult {
    enum class TOutcome {
        Package,          // delivered into the stream
        PassPhraseNeeded, // show the pass-phrase edit with passPhraseLabel
        TryAgain,         // the user answered Yes to the code's question
        Cancelled,        // No to the question, or a cancelled transfer
        HtmlPage,         // saved as htmlFile and opened
        TransferFailed    // reported through the transfer error handlers
    };
    TOutcome outcome = TOutcome::TransferFailed;
    int code = -1; // of a SheafletResponse
    QString passPhraseLabel;
    QString message; // the text shown for the code
    QString htmlFile;
};

// The server flows: every exchange with the document server and the download servers, with the
// transfer component, the answer judging, the request/response log and the live update. The
// session owns one; the server window only shows and asks. Each flow is synchronous on the thread
// that runs it (the windows run it on a worker, see TFlowThread): questions go through the prompt
// interface and what else the window shows through the view, which is called on the thread that
// made the flows.
class TServerFlows {
public:
    explicit TServerFlows(const TServerAddresses& addresses = TServerAddresses::FromSettings());
    ~TServerFlows();
    TServerFlows(const TServerFlows&) = delete;
    TServerFlows& operator=(const TServerFlows&) = delete;

    // --- document-server requests; each returns the verdict (1 success, 0 failure)
    int ValidateUser(TDocSet& aDocSet);
    // The e-mail window shows the outcome text itself.
    int PostEmail(const QByteArray& aRequest);
    int PostAnnotationsAndAttachmentsToQXR(TDocSet* aDocSet, const QByteArray& aRequest,
                                           TFailureReport report = TFailureReport::Shown);
    int PostAnnotationsToQXR(TDocSet& aDocSet);
    int PostAttachmentsToQXR(TDocSet& aDocSet);
    const QString& QXRServerMsg() const { return fQXRServerMsg; }
    const QString& UserName() const { return fUserName; }
    // The answer of the last request, empty when the server sent none.
    const QByteArray& LastAnswer() const { return fLastAnswer; }
    // Why the last transfer got no answer; nothing happened when it got one.
    const TTransportFailure& TransportFailure() const { return fTransport; }
    // The document server's host while its last request got no answer at all; empty once it
    // answers again.
    const QString& UnreachableServer() const { return fUnreachableServer; }
    TQXRMemoryStream& RequestResponseLog() { return fRequestResponseLog; }

    // --- packages
    // One submission of a pickup code with its pass phrase, answered per the code table.
    TPickupResult SubmitNetparcels(const QString& aCode, const QString& aPassPhrase, TQXRMemoryStream& aShflet);
    bool GetWebShflet(const QString& aURL, TQXRMemoryStream& aShflet);

    // --- live update
    bool CheckForUpdates();
    // The released version and download address of an application in a catalog; false (with the
    // "Unable to check" message) when the catalog cannot be read.
    bool GetAppInfo(const std::optional<TProductCatalog>& catalog, const QString& AppName, QString& version,
                    QString& url);
    // The per-user data folder's subfolder named after the application.
    QString DownloadFolder() const;

    // The window's Cancel: the running transfer stops after its current block.
    void CancelTransfer() { QXRWebCopy.CancelCopy(); }

    TServerAddresses& Addresses() { return fAddresses; }
    TServerView& View() { return fView; }

    TQXRWebCopy QXRWebCopy;
    bool fSilentCheck = true;
    int fErrCode = 0;
    bool fCanInstallUpdates = false;
    QString fApplicationName = QStringLiteral("Folioview");
    QString fURLProductUpdate;
    QStringList fURLDownloadList;
    bool ffullExe = false;
    bool fpatchExe = false;
    // The running program, as the update installer is told about it.
    QString fProgramFile;
    QStringList fProgramArguments;
    QString fProgramVersion = QStringLiteral(FOLIO_VERSION);
    // The publisher's public key that every update must be signed with; without one no update is
    // checked or installed.
    QByteArray fUpdateKey = BuiltInUpdateKey();
    // The per-user data folder (downloads, the installer, the raw pickup answer).
    QString fDataFolder;
    std::function<TInternetConnection()> fConnectionCheck = SystemInternetConnection;

private:
    int DocumentServerPost(const QByteArray& body, TFailureReport report);
    // After a transfer: logs a failed transfer and, when asked, tells it in one box.
    void ReportTransportFailure(bool show);
    // Whether the server of the run's first item answered, for the status bar.
    void NoteReachability();
    void BindDocumentServerEvents();
    // Judges the answer; a refusal fills the error report, which is shown when asked. The verdict:
    // 1 success, 0 failure.
    int QXRProcessResponse(bool showRefusal);
    // Runs f on the thread that made the flows, where the view's windows live.
    void InView(const std::function<void()>& f) const;
    void QXRWebCopyError(int idx, int code);
    void QXRWebCopyErrorInfo(int idx, const QString& text, int code);
    void Progress(const TTransferProgress& progress);
    bool Modifier(Qt::KeyboardModifier key) const;
    TPickupResult ExaminePickupAnswer(const QByteArray& answer, TQXRMemoryStream& aShflet);
    bool WaitForConnection();
    void UpdateCheckFailed(const QString& text);
    bool QXRCurrentProductVersion();
    void AddLibraryUpdates(const TProductCatalog& catalog);
    void AddDownload(const QString& url, qint64 size, const QString& crc);
    // The downloaded archive of the address when its size, CRC and signature check; nothing,
    // with the reason, otherwise.
    std::optional<QByteArray> CheckedArchive(const QString& url, QString& why) const;
    QString DownloadedFile(const QString& url) const;
    void DiscardDownloads();
    bool DownloadUpdates(const TProductCatalog& catalog);
    void QXRUpdatesArrived();
    void InstallUpdates();

    TServerAddresses fAddresses;
    TServerView fView;
    TQXRMemoryStream fRequestResponseLog;
    // What the signed catalog says of each archive to download, and the signatures fetched.
    struct TExpectedArchive {
        qint64 size = -1;
        QString crc;
        QByteArray signature;
    };
    std::map<QString, TExpectedArchive> fExpected;
    QString fQXRServerMsg;
    QString fUserName;
    QByteArray fLastAnswer;
    TTransportFailure fTransport;
    QString fUnreachableServer;
    std::unique_ptr<QObject> fHome;
    std::unique_ptr<QTemporaryDir> fHtmlDir;
};
