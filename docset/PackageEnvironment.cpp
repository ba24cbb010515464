#include "docset/PackageEnvironment.h"

TPackageEnvironment& PackageEnvironment() {
    static TPackageEnvironment environment;
    return environment;
}

QString PackageFallbackFolder() {
    const auto& hook = PackageEnvironment().perUserDataFolder;
    return hook ? hook() : QString();
}

QString ShfletHistoryDir() {
    const auto& hook = PackageEnvironment().historyDir;
    return hook ? hook() : PackageFallbackFolder();
}

#include <QDir>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"

QString ExceptionText(const std::exception& e) {
    if (const auto* folio = dynamic_cast<const EFolioError*>(&e))
        return folio->Message();
    return QString::fromUtf8(e.what());
}

QString SaveWithFallback(const QString& afName, const QByteArray& bytes) {
    try {
        WriteFileAtomically(afName, bytes);
        return afName;
    } catch (const std::exception& e) {
        const QString folder = PackageFallbackFolder();
        if (folder.isEmpty()) {
            ShowMessageBox("Error saving to " + afName + "\n" + ExceptionText(e), TMessageKind::Error);
            return QString();
        }
        ShowMessageBox("Error saving to " + afName + "\n" + ExceptionText(e) + "\n\nThe file will be saved in " +
                           folder,
                       TMessageKind::Error);
        QDir().mkpath(folder);
        const QString fallback = QDir(folder).filePath(FileNamePart(afName));
        try {
            WriteFileAtomically(fallback, bytes);
            return fallback;
        } catch (const std::exception& again) {
            ShowMessageBox("Error saving to " + fallback + "\n" + ExceptionText(again), TMessageKind::Error);
            return QString();
        }
    }
}
