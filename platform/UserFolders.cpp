/*
 * Returns the per-user data folder, creating its path on each call. A folder left under the older
 * company name is renamed first.
 */
#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kCompanyFolder = QStringLiteral("Quillory");
const QString kOlderCompanyFolder = QStringLiteral("Tamberly Inc");
const QString kProgramName = QStringLiteral("Folioview");
} // namespace

QString PerUserDataFolder() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString company = dataHome + u'/' + kCompanyFolder;
    const QString older = dataHome + u'/' + kOlderCompanyFolder;
    // Renames only when the old name is a directory and nothing exists at the new name, so an
    // existing "Quillory" is never replaced.
    if (QFileInfo(older).isDir() && !QFileInfo::exists(company))
        QDir().rename(older, company);
    const QString folder = company + u'/' + kProgramName;
    QDir().mkpath(folder);
    return folder + u'/';
}
