#pragma once

#include "platform/Files.h" // FileNamePart

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "platform/UserFolders.h"

class TQuirebook;

// What the package formats need from the settings store, the platform layer and the server
// flows. The server hooks are empty until the server flows install them; the formats behave as
// documented for an absent one.
struct TPackageEnvironment {
    // The per-user data folder: where a save that failed is written instead. Empty: no
    // fallback, the failure is reported.
    std::function<QString()> perUserDataFolder = PerUserDataFolder;
    // The "Shflet History Dir" setting, for the settings store to install. Empty: the per-user
    // data folder, its default.
    std::function<QString()> historyDir;
    // Before a set of a user without super-user rights is saved, its annotations and
    // attachments go to the server; what cannot be sent (not authenticated, no answer) is queued.
    std::function<void(TQuirebook&)> uploadBeforeSave;
    // The upload queue: is a payload waiting, and upload it now.
    std::function<bool(TQuirebook&)> hasFailedRequests;
    std::function<void(TQuirebook&)> uploadFailedRequests;
};

TPackageEnvironment& PackageEnvironment();

// The per-user data folder from the hook, or empty when none is installed.
QString PackageFallbackFolder();
// "Shflet History Dir" with its default.
QString ShfletHistoryDir();

#include <exception>
// The text of an exception as a user should see it.
QString ExceptionText(const std::exception& e);
struct TSaveResult;
struct TFilePiece;
// Saves a file (its pieces one after another) to afName; when that fails, says "Error saving
// to ..." and saves it under the same file name in the per-user data folder instead.
TSaveResult SaveWithFallback(const QString& afName, const std::vector<TFilePiece>& pieces);
