// A settings store's files inside a scratch folder of a test, so that a test never reads or
// writes the user's real settings.
#pragma once

#include "platform/SettingsFiles.h"

#include <QDir>
#include <QString>

inline TSettingsFiles ScratchSettingsFiles(const QString& folder) {
    const QDir dir(folder);
    TSettingsFiles files;
    files.userFile = dir.filePath("user.conf");
    files.machineFile = dir.filePath("machine.conf");
    files.configFile = dir.filePath("folioview.cfg");
    files.programFile = dir.filePath("folioview");
    return files;
}
