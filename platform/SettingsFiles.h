#pragma once

#include "platform/FileAssociations.h"

#include <QString>

// Where the settings store keeps its files. The user's store stands for the program's registry
// key under HKEY_CURRENT_USER, the machine store for the one under HKEY_LOCAL_MACHINE, and the
// configuration file is the INI file beside the program.
struct TSettingsFiles {
    QString userFile;    // ~/.config/Quillory/Folioview.conf
    QString machineFile; // /etc/xdg/Quillory/Folioview.conf
    QString configFile;  // the program's path with its extension replaced by ".cfg"
    QString programFile; // the running program
    TAssociationDirs associationDirs;
};

TSettingsFiles DefaultSettingsFiles();

// The program's path with the extension replaced by "cfg" (appended when there is none).
QString ConfigFileNameFor(const QString& programFile);
