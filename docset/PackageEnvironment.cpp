/*
 * Holds one hook set for the whole program, built on first use, and falls back from an uninstalled
 * hook to a default folder or to nothing. SaveWithFallback writes a file atomically. If that write
 * throws, it tries once more under the same file name in the per-user data folder, collecting
 * user-facing messages along the way.
 */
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
    // An empty historyDir hook falls through to the per-user data folder, which is itself empty
    // when that hook was cleared.
    return hook ? hook() : PackageFallbackFolder();
}

#include <QDir>

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "docset/DocSet.h"

QString ExceptionText(const std::exception& e) {
    if (const auto* folio = dynamic_cast<const EFolioError*>(&e))
        return folio->Message();
    return QString::fromUtf8(e.what());
}

TSaveResult SaveWithFallback(const QString& afName, const std::vector<TFilePiece>& pieces) {
    // WriteFileAtomically asks for each piece by index, so the pieces are written in vector order.
    const auto piece = [&](size_t i) { return pieces[i].Bytes(); };
    TSaveResult result;
    try {
        WriteFileAtomically(afName, pieces.size(), piece);
        result.where = TSavedTo::File;
        result.fileName = afName;
        return result;
    } catch (const std::exception& e) {
        const QString folder = PackageFallbackFolder();
        // With no fallback folder the result keeps its default `where` and carries only the error
        // message.
        if (folder.isEmpty()) {
            result.messages << "Error saving to " + afName + "\n" + ExceptionText(e);
            return result;
        }
        result.messages << "Error saving to " + afName + "\n" + ExceptionText(e) + "\n\nThe file will be saved in " +
                               folder;
        // The mkpath result is not checked: a folder that cannot be made shows up as a failure of
        // the second write.
        QDir().mkpath(folder);
        const QString fallback = QDir(folder).filePath(FileNamePart(afName));
        try {
            WriteFileAtomically(fallback, pieces.size(), piece);
            result.where = TSavedTo::Fallback;
            result.fileName = fallback;
        } catch (const std::exception& again) {
            // Both messages stay in the result, the first failure and this one.
            result.messages << "Error saving to " + fallback + "\n" + ExceptionText(again);
        }
        return result;
    }
}
