// The live update of the server flows: the catalog, the version check, the downloads and the
// start of the update installer.
#include "server/ServerFlows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/UserFolders.h"
#include "server/Credentials.h"

namespace {

const QString kNoVersion = QStringLiteral("000.000.000.000");
const QString kInstaller = QStringLiteral("waitforapptoend");
const QString kPatchProgram = QStringLiteral("patch");
// A signature file is one line of base64; anything longer is not one.
constexpr qint64 kMaxSignatureSize = 4096;

// The libraries beside the program that the catalog may update, with their catalog names.
const struct {
    const char* file;
    const char* application;
} kLibraries[] = {{"libFolioviewScan.so", "FolioviewScan"}, {"libFolioviewDB.so", "FolioviewDB"}};

bool IsHttps(const QString& url) {
    return QUrl(url).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString HttpsOnlyMessage(const QString& url) {
    return QStringLiteral("Program updates are fetched over HTTPS only. The update address\n%1\nis not a secure "
                          "address and is not used.")
        .arg(url);
}

// Linux files carry no version resource; a library or program names its version in the file its
// name links to, as shared libraries do ("libFolioviewDB.so" -> "libFolioviewDB.so.4.4.0.9",
// "patch" -> "patch-4.4.0.10"). "0" when the file names none.
QString LocalFileVersion(const QString& path) {
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    static const QRegularExpression version(QStringLiteral("(?:\\.so\\.|-)(\\d+(?:\\.\\d+)*)$"));
    const QRegularExpressionMatch match = version.match(name);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("0");
}

void DeleteZipFiles(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.zip")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

} // namespace

QString TServerFlows::DownloadFolder() const {
    const QString data = fDataFolder.isEmpty() ? PerUserDataFolder() : fDataFolder;
    return QDir(data).filePath(fApplicationName);
}

void TServerFlows::UpdateCheckFailed(const QString& text) {
    // A check the user did not ask for must not interrupt the work: its failures go to the log.
    if (fSilentCheck)
        LogLine(QStringLiteral("Live update : ") + QString(text).replace(u'\n', u' '));
    else
        ShowMessageBox(text, TMessageKind::Error);
}

bool TServerFlows::WaitForConnection() {
    for (;;) {
        TInternetConnection connection;
        InView([&] { connection = fConnectionCheck(); });
        if (connection.online) {
            InView([&] {
                if (fView.caption)
                    fView.caption(QStringLiteral("Live update (") + connection.kind + u')');
            });
            return true;
        }
        if (fSilentCheck) {
            LogLine(QStringLiteral("Live update : no connection to the internet; no check for updates"));
            return false;
        }
        const QString text = QStringLiteral("Folioview can not establish a connection to the internet \n\n"
                                            "trying to retrieve a program update.\n\n"
                                            "If you have a dial-up connection, please initiate it now.\n\n"
                                            "Once the connection has been established, click the retry button.");
        if (AskQuestion(text, TPromptButtons::OkCancel, TMessageKind::Confirmation, QStringLiteral("Confirm")) !=
            TPromptAnswer::Ok)
            return false;
    }
}

bool TServerFlows::CheckForUpdates() {
    fErrCode = 0;
    if (fUpdateKey.isEmpty()) {
        UpdateCheckFailed(QStringLiteral("Program updates cannot be checked: this copy of %1 has no key to check "
                                         "the publisher's signature with. Please contact Technical Support.")
                              .arg(fApplicationName));
        return false;
    }
    if (!WaitForConnection())
        return false;
    if (!IsHttps(fURLProductUpdate)) {
        UpdateCheckFailed(HttpsOnlyMessage(fURLProductUpdate));
        return false;
    }
    if (!fSilentCheck) {
        InView([&] {
            if (fView.status)
                fView.status(QStringLiteral("Checking for update..."));
        });
        Progress({1, 1, 0, 0, 0});
    }
    QXRWebCopy.OnError = [this](TQXRWebCopy&, int idx, int code) { QXRWebCopyError(idx, code); };
    QXRWebCopy.OnFileStart = nullptr;
    QXRWebCopy.OnFileDone = nullptr;
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.OnCopyProgress = nullptr;
    QXRWebCopy.ClearItems();
    TQXRWebCopyItem& item = QXRWebCopy.AddItem();
    item.FURL = fURLProductUpdate;
    item.FProtocol = wpHttp;
    TQXRWebCopyItem& signature = QXRWebCopy.AddItem();
    signature.FURL = fURLProductUpdate + QStringLiteral(".sig");
    signature.FProtocol = wpHttp;
    signature.FMaxSize = kMaxSignatureSize;
    fTransport = {};
    QXRWebCopy.Execute();
    ReportTransportFailure(!fSilentCheck);
    return QXRCurrentProductVersion();
}

bool TServerFlows::GetAppInfo(const std::optional<TProductCatalog>& catalog, const QString& AppName, QString& version,
                              QString& url) {
    if (!catalog) {
        UpdateCheckFailed(QStringLiteral("Unable to check for updates at this time. The product catalog at\n%1\n"
                                         "cannot be read. Please contact Technical Support.")
                              .arg(fURLProductUpdate));
        return false;
    }
    if (const TCatalogApplication* application = catalog->Find(AppName)) {
        version = application->version;
        url = application->url;
        if (AppName == fApplicationName && !application->crc.isEmpty())
            SetProgramKeyPart(application->crc);
    }
    return true;
}

void TServerFlows::AddDownload(const QString& url, qint64 size, const QString& crc) {
    if (!url.isEmpty() && !fURLDownloadList.contains(url)) {
        fURLDownloadList << url;
        fExpected[url] = {size, crc, QByteArray()};
    }
}

QString TServerFlows::DownloadedFile(const QString& url) const {
    return QDir(DownloadFolder()).filePath(FileNamePart(QUrl(url).path()));
}

void TServerFlows::DiscardDownloads() {
    for (const QString& url : std::as_const(fURLDownloadList))
        QFile::remove(DownloadedFile(url));
}

std::optional<QByteArray> TServerFlows::CheckedArchive(const QString& url, QString& why) const {
    const auto expected = fExpected.find(url);
    if (expected == fExpected.end() || expected->second.size < 0 || expected->second.crc.isEmpty()) {
        why = QStringLiteral("the catalog gives no size and CRC for it");
        return std::nullopt;
    }
    QFile file(DownloadedFile(url));
    if (file.size() != expected->second.size) {
        why = QStringLiteral("it has %1 bytes, the catalog says %2").arg(file.size()).arg(expected->second.size);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() != expected->second.size) {
        why = QStringLiteral("it cannot be read whole");
        return std::nullopt;
    }
    if (UpdateCrc(bytes).compare(expected->second.crc, Qt::CaseInsensitive) != 0) {
        why = QStringLiteral("its CRC is %1, the catalog says %2").arg(UpdateCrc(bytes), expected->second.crc);
        return std::nullopt;
    }
    if (!SignatureMatches(bytes, expected->second.signature, fUpdateKey)) {
        why = QStringLiteral("it is not signed by the publisher");
        return std::nullopt;
    }
    return bytes;
}

void TServerFlows::AddLibraryUpdates(const TProductCatalog& catalog) {
    const QDir programDir = QFileInfo(fProgramFile).absoluteDir();
    for (const auto& library : kLibraries) {
        const QString path = programDir.filePath(QLatin1String(library.file));
        const TCatalogApplication* application = catalog.Find(QLatin1String(library.application));
        if (!application || !QFileInfo::exists(path))
            continue;
        if (NormalisedVersion(LocalFileVersion(path)) < NormalisedVersion(application->version))
            AddDownload(application->url, application->size, application->crc);
    }
}

bool TServerFlows::QXRCurrentProductVersion() {
    if (QXRWebCopy.fTransportError != 0 || fErrCode != 0)
        return false;
    // Nothing of a catalog is believed before its signature checks.
    if (!SignatureMatches(QXRWebCopy.Item(0).FStream.Bytes(), QXRWebCopy.Item(1).FStream.Bytes(), fUpdateKey)) {
        UpdateCheckFailed(QStringLiteral("The product catalog at\n%1\nis not signed by the publisher and is not "
                                         "used: no update was checked.")
                              .arg(fURLProductUpdate));
        return false;
    }
    const std::optional<TProductCatalog> catalog = ReadProductCatalog(QXRWebCopy.Item(0).FStream.Bytes());
    QString released, fullUrl;
    if (!GetAppInfo(catalog, fApplicationName, released, fullUrl))
        return false;

    fURLDownloadList.clear();
    fExpected.clear();
    ffullExe = false;
    fpatchExe = false;
    const QString mine = Modifier(Qt::ControlModifier) ? kNoVersion : NormalisedVersion(fProgramVersion);
    const QString latest = NormalisedVersion(released);
    if (!released.isEmpty() && mine < latest) {
        const TCatalogApplication* application = catalog->Find(fApplicationName);
        const TCatalogPatch* patch = nullptr;
        for (const TCatalogPatch& candidate : application->patches)
            if (NormalisedVersion(candidate.clientVersion) == mine &&
                NormalisedVersion(candidate.destinationVersion) == latest)
                patch = &candidate;
        if (patch) {
            fpatchExe = true;
            AddDownload(patch->url, patch->size, patch->crc);
        } else {
            ffullExe = true;
            DeleteZipFiles(DownloadFolder());
            QString url = fullUrl;
            const TCatalogApplication* full = catalog->Find(fApplicationName);
            qint64 size = full->size;
            QString crc = full->crc;
            std::optional<QString> beta;
            if (Modifier(Qt::ControlModifier) && Modifier(Qt::ShiftModifier))
                InView([&] {
                    if (fView.inputQuery)
                        beta = fView.inputQuery(QStringLiteral("Version"), QStringLiteral("Version to download"),
                                                QStringLiteral("beta"));
                });
            if (beta) {
                url = url.left(url.lastIndexOf(u'/') + 1) + QStringLiteral("folioview_") + *beta +
                      QStringLiteral(".zip");
                // The catalog vouches for no other file: a beta is downloaded but not installed.
                size = -1;
                crc.clear();
            }
            AddDownload(url, size, crc);
        }
    }
    AddLibraryUpdates(*catalog);

    if (fURLDownloadList.isEmpty()) {
        if (!fSilentCheck)
            ShowMessageBox(QStringLiteral("No Updates are currently available"));
        return true;
    }
    if (fCanInstallUpdates && AskYesNo(QStringLiteral("An update is available for ") + fApplicationName +
                                       QStringLiteral("!\n\nWould you like to download it now? ")))
        DownloadUpdates(*catalog);
    return true;
}

bool TServerFlows::DownloadUpdates(const TProductCatalog& catalog) {
    if (const TCatalogApplication* patch = catalog.Find(QStringLiteral("Patch"))) {
        const QString local = QDir(fDataFolder.isEmpty() ? PerUserDataFolder() : fDataFolder).filePath(kPatchProgram);
        const QString localVersion = QFileInfo::exists(local) ? NormalisedVersion(LocalFileVersion(local)) : kNoVersion;
        if (localVersion < NormalisedVersion(patch->version))
            AddDownload(patch->url, patch->size, patch->crc);
    }
    if (const TCatalogApplication* updater = catalog.Find(QStringLiteral("EXEUpdater")))
        if (NormalisedVersion(updater->version) > kNoVersion)
            AddDownload(updater->url, updater->size, updater->crc);
    AddLibraryUpdates(catalog);
    for (const QString& url : std::as_const(fURLDownloadList)) {
        if (!IsHttps(url)) {
            ShowMessageBox(HttpsOnlyMessage(url), TMessageKind::Error);
            return false;
        }
    }

    // The signatures first: small, into memory, and an archive without one is not worth fetching.
    QXRWebCopy.OnCopyProgress = nullptr;
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.ClearItems();
    for (const QString& url : std::as_const(fURLDownloadList)) {
        TQXRWebCopyItem& item = QXRWebCopy.AddItem();
        item.FURL = url + QStringLiteral(".sig");
        item.FProtocol = wpHttp;
        item.FMaxSize = kMaxSignatureSize;
    }
    fErrCode = 0;
    fTransport = {};
    QXRWebCopy.Execute();
    for (int i = 0; i < int(fURLDownloadList.size()); ++i) {
        if (!QXRWebCopy.Item(i).Success()) {
            ReportTransportFailure(true);
            if (QXRWebCopy.FUserCanceled)
                ShowMessageBox(QStringLiteral("User aborted"));
            return false;
        }
        fExpected[fURLDownloadList[i]].signature = QXRWebCopy.Item(i).FStream.Bytes();
    }

    QXRWebCopy.OnCopyProgress = [this](TQXRWebCopy& copy, int fileidx, qint64, qint64, const QByteArray&) {
        Progress({fileidx, int(fURLDownloadList.size()), copy.GetBytesTransferredSoFar(), copy.ftotalTransferSize,
                  PercentOf(copy.GetBytesTransferredSoFar(), copy.ftotalTransferSize)});
        InView([&] {
            if (fView.status)
                fView.status(QStringLiteral("File : %1 of %2").arg(fileidx).arg(fURLDownloadList.size()));
        });
    };
    QXRWebCopy.OnCopyDone = nullptr;
    QXRWebCopy.ClearItems();
    for (const QString& url : std::as_const(fURLDownloadList)) {
        TQXRWebCopyItem& item = QXRWebCopy.AddItem();
        item.FURL = url;
        item.FProtocol = wpHttp;
        item.FTargetDir = DownloadFolder();
        item.FTargetFilename = FileNamePart(QUrl(url).path());
    }
    QXRWebCopy.Setup();
    fErrCode = 0;
    fTransport = {};
    QXRWebCopy.Execute();
    ReportTransportFailure(true);
    QXRUpdatesArrived();
    return true;
}

void TServerFlows::QXRUpdatesArrived() {
    if (QXRWebCopy.FUserCanceled) {
        ShowMessageBox(QStringLiteral("User aborted"));
        return;
    }
    for (const auto& item : QXRWebCopy.Items())
        if (!item->Success())
            return; // the transfer errors have been reported; a partial update is not installed
    for (const QString& url : std::as_const(fURLDownloadList)) {
        QString why;
        if (!CheckedArchive(url, why)) {
            DiscardDownloads();
            ShowMessageBox(QStringLiteral("The update %1 failed its check: %2.\nIt was deleted; nothing was "
                                          "installed. Please contact Technical Support.")
                               .arg(url, why),
                           TMessageKind::Error);
            return;
        }
    }
    const QString& name = fApplicationName;
    if (AskYesNo(QStringLiteral("Your ") + name + QStringLiteral(" update has arrived!\n\n") +
                 QStringLiteral("If you want to install this now, all users\nrunning ") + name +
                 QStringLiteral(" should exit now. Do\nyou wish to install now? ")))
        InstallUpdates();
}

void TServerFlows::InstallUpdates() {
    // Everything is checked and unpacked in memory before a file is written, so a bad archive
    // leaves nothing behind to be started.
    std::vector<TUnpackedFile> files;
    for (const QString& url : std::as_const(fURLDownloadList)) {
        QString why;
        const std::optional<QByteArray> archive = CheckedArchive(url, why);
        try {
            if (!archive)
                throw EFolioError(QStringLiteral("The update %1 failed its check: %2.").arg(url, why));
            for (TUnpackedFile& file : UnpackUpdateArchive(*archive))
                files.push_back(std::move(file));
        } catch (const EFolioError& e) {
            DiscardDownloads();
            ShowMessageBox(e.Message() + QStringLiteral("\nNothing was installed."), TMessageKind::Error);
            return;
        }
    }
    DiscardDownloads();
    for (const TUnpackedFile& file : files) {
        if ((file.name == kInstaller || file.name == kPatchProgram) && !IsProgramImage(file.bytes)) {
            ShowMessageBox(QStringLiteral("The update's %1 is not a program for this system and is not started.\n"
                                          "Nothing was installed.")
                               .arg(file.name),
                           TMessageKind::Error);
            return;
        }
    }
    const QDir data(fDataFolder.isEmpty() ? PerUserDataFolder() : fDataFolder);
    const QDir tmp(QDir(DownloadFolder()).filePath(QStringLiteral("TMP")));
    try {
        for (const TUnpackedFile& file : files) {
            if (file.name.isEmpty() || file.name == u'.' || file.name == QLatin1String(".."))
                continue;
            const bool program = file.name == kInstaller || file.name == kPatchProgram;
            const QString to = program ? data.filePath(file.name) : tmp.filePath(file.name);
            QDir().mkpath(QFileInfo(to).absolutePath());
            WriteFileAtomically(to, file.bytes);
            if (program)
                QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        }
    } catch (const EFolioError& e) {
        ShowMessageBox(e.Message(), TMessageKind::Error);
        return;
    }
    const QString installer = data.filePath(kInstaller);
    if (std::none_of(files.begin(), files.end(), [](const TUnpackedFile& f) { return f.name == kInstaller; }))
        return;
    if (!QProcess::startDetached(installer, QStringList{fProgramFile, QStringLiteral("10")} + fProgramArguments)) {
        ShowMessageBox(QStringLiteral("Cannot start ") + installer, TMessageKind::Error);
        return;
    }
    InView([&] {
        if (fView.endProgram)
            fView.endProgram();
    });
}
