#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/MemoryStream.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

enum TQXRWebCopyProtocol { wpHttp, wpFtp, wpFile, wpFtpUpload, wpHttpUpload, wpHttpPostData, wpHttpGet1, wpHttpGet2 };
enum TQXRWebCopyHTTPCommand { hcPost, hcPut };
enum TQXRWebCopyAuthenticate { waNever, waAlways, waAuto };

// One transfer of a run: a POST of FStream (the answer replaces it) or a download into a file or
// into FStream.
class TQXRWebCopyItem {
public:
    // TargetDir joined with TargetFilename; empty when both are.
    QString TargetFile() const;
    bool Success() const { return FSuccess; }

    QString FURL;
    QString FTargetDir;
    QString FTargetFilename;
    TQXRWebCopyProtocol FProtocol = wpHttp;
    TQXRWebCopyHTTPCommand FHTTPCommand = hcPost;
    bool FActive = true;
    bool FCopyNewerOnly = false;
    QDateTime FFileDate;
    bool FNoNewVersion = false;
    QDateTime FNewFileDate;
    TQXRWebCopyAuthenticate FAuthenticate = waNever;
    QString FHTTPUserID;
    QString FHTTPPassword;
    QByteArray fPostData;
    QStringList fAdditionalHeaders;
    TQXRMemoryStream FStream;
    // The largest download taken for this item; 0 leaves it to the component's limits.
    qint64 FMaxSize = 0;

private:
    friend class TQXRWebCopy;
    bool FSuccess = false;
};

// The component through which every HTTP(S) transfer of the program goes. A run takes the items in
// order on the calling thread and waits for each block in an event loop of its own, so it runs on
// a thread that has nothing else to do: a worker thread in the windowed program (the windows'
// events are never handled inside a transfer, and a run started on their thread is refused), the
// main thread of a console program. CancelCopy may be called from any thread. It never raises
// (except when a download's target file cannot be written): failures are reported through the
// events and the items' Success. Certificates are verified against the system's authorities and
// the ones added here.
class TQXRWebCopy {
public:
    static constexpr qint64 kBlockSize = 4096;
    // Answers and downloads into memory larger than this are refused with a message.
    static constexpr qint64 kMaxAnswerSize = qint64(512) * 1024 * 1024;
    // The error codes of the component's own failures (HTTP statuses and Qt Network's codes
    // are the others).
    static constexpr int kCannotConnect = 6;
    static constexpr int kCannotCreateFile = 3;
    static constexpr int kAnswerTooLarge = 1001;
    // A transfer given up by its idle time or its deadline (its text says which).
    static constexpr int kTimedOut = 1002;
    // A run started on the thread of the program's windows, which it would have to wait on.
    static constexpr int kWrongThread = 1003;

    TQXRWebCopy();
    ~TQXRWebCopy();
    TQXRWebCopy(const TQXRWebCopy&) = delete;
    TQXRWebCopy& operator=(const TQXRWebCopy&) = delete;

    // Runs every active item; returns when all are done. Ignored while a run is in progress, and
    // on the thread of a program's windows (every item fails, with a log line).
    void Execute();
    void DoCopy();
    // The running transfer stops after its current block; a run about to start stops at once.
    void CancelCopy() { FCancelled = true; }
    // Totals for progress over several downloads: the sizes the server announces (HEAD).
    void Setup();
    void SetBytesTransferred(qint64 asize) { ftotalTransferredSoFar += asize; }
    qint64 GetBytesTransferredSoFar() const { return ftotalTransferredSoFar; }

    std::vector<std::unique_ptr<TQXRWebCopyItem>>& Items() { return FItems; }
    TQXRWebCopyItem& Item(int index) { return *FItems.at(size_t(index)); }
    TQXRWebCopyItem& AddItem();
    void ClearItems() { FItems.clear(); }

    // Certificate authorities trusted besides the system's (a private CA, when configured).
    void SetExtraCaCertificates(const QList<QSslCertificate>& certificates) { fExtraCas = certificates; }
    // Adds the certificates of a PEM file; false when it holds none.
    bool AddCaCertificateFile(const QString& fileName);
    // Downloads to disk larger than this are refused with a message.
    void SetMaxDownloadSize(qint64 bytes) { fMaxDownloadSize = bytes; }
    // A transfer that brings nothing for idleMs, or takes longer than deadlineMs in all, is given
    // up with a text that says which.
    void SetTransferLimits(qint64 idleMs, qint64 deadlineMs) {
        fIdleMs = idleMs;
        fDeadlineMs = deadlineMs;
    }
    // The text recorded with the last failure of that code.
    QString ErrorText(int code) const;

    // Events, fired on the thread that runs the transfer.
    std::function<void(TQXRWebCopy&, int idx)> OnFileStart;
    std::function<void(TQXRWebCopy&, int idx)> OnFileDone;
    std::function<void(TQXRWebCopy&)> OnCopyDone;
    std::function<void(TQXRWebCopy&, int fileidx, qint64 size, qint64 totsize, const QByteArray& data)> OnCopyProgress;
    std::function<void(TQXRWebCopy&, int idx, int ErrorCode)> OnError;
    std::function<void(TQXRWebCopy&, int idx, const QString& ErrorInfo, int ErrorCode)> OnErrorInfo;
    std::function<void(TQXRWebCopy&, const QString& url)> OnURLNotFound;
    std::function<void(TQXRWebCopy&, const QString& tgtfile, bool& allow)> OnCopyOverwrite;
    std::function<void(TQXRWebCopy&, const QString& tgtfile, const QDateTime& curdate, const QDateTime& newdate)>
        OnNoNewFile;
    std::function<void(TQXRWebCopy&, int idx, const QDateTime& newdate, bool& allow)> OnFileDateCheck;

    QString FAgent = QStringLiteral("Folioview");
    QString FProxy; // "host:port"; empty uses the system's settings
    QString FProxyUserID;
    QString FProxyPassword;
    bool FKeepAlive = false;
    int fTransportError = 0; // the error code the last run reported (a network or HTTP failure), 0 when none
    int fHttpStatus = 0;     // the error status a download of the run was answered with; 0 when none
    qint64 ftotalTransferSize = 0;
    qint64 ftotalTransferredSoFar = 0;
    int FFileNum = 0;
    bool FIsActive = false;
    std::atomic<bool> FCancelled = false;
    bool FUserCanceled = false;

private:
    class TTransferClock;
    bool PostData(TQXRWebCopyItem& item, int idx);
    bool Download(TQXRWebCopyItem& item, int idx);
    qint64 HeadSize(const QString& url);
    QNetworkRequest NewRequest(const QUrl& url) const;
    void StartSession();
    void Fail(int idx, int code, const QString& text, bool withInfo);

    std::vector<std::unique_ptr<TQXRWebCopyItem>> FItems;
    std::unique_ptr<QNetworkAccessManager> fSession;
    QList<QSslCertificate> fExtraCas;
    qint64 fIdleMs = 60000;
    qint64 fDeadlineMs = qint64(30) * 60000;
    qint64 fMaxDownloadSize = qint64(512) << 20;
    std::map<int, QString> fErrorTexts;
};
