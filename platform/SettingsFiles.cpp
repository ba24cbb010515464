/*
 * Builds the file locations the settings store uses: a user file under the writable config
 * location, a fixed machine file, and a configuration file named after the running program.
 */
#include "platform/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TSettingsFiles DefaultSettingsFiles() {
    TSettingsFiles files;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    files.userFile = config + "/Quillory/Folioview.conf";
    files.machineFile = "/etc/xdg/Quillory/Folioview.conf";
    // applicationFilePath needs an application object. Without one, the program and configuration
    // paths both stay empty.
    files.programFile = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    files.configFile = ConfigFileNameFor(files.programFile);
    files.associationDirs = DefaultAssociationDirs();
    return files;
}

// "/opt/fv/folioview.bin" gives "/opt/fv/folioview.cfg". A name with no dot, or only a leading dot
// such as ".fv", is kept whole and gets ".cfg" appended.
QString ConfigFileNameFor(const QString& programFile) {
    if (programFile.isEmpty())
        return QString();
    const QFileInfo info(programFile);
    const QString name = info.fileName();
    const int dot = int(name.lastIndexOf('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(base + ".cfg");
}
