#include "platform/FileAssociations.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <pugixml.hpp>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds the lower-cased glob patterns of one MIME package file to the map, unless an earlier
// (higher-priority) package already claimed them.
void CollectGlobs(const QString& packageFile, QHash<QString, QString>& owners) {
    const QByteArray bytes = ReadFile(packageFile);
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return;
    for (const pugi::xpath_node& glob : doc.select_nodes("//*[local-name()='glob']")) {
        const QString pattern = QString::fromUtf8(glob.node().attribute("pattern").value()).toLower();
        if (!owners.contains(pattern))
            owners.insert(pattern, packageFile);
    }
}

void RunQuietly(const QString& program, const QStringList& args) {
    if (QStandardPaths::findExecutable(program).isEmpty())
        return;
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
}

QString QuoteExecArgument(const QString& path) {
    QString quoted = path;
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('`', "\\`").replace('$', "\\$");
    return '"' + quoted + '"';
}

} // namespace

TAssociationDirs DefaultAssociationDirs() {
    TAssociationDirs dirs;
    dirs.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    dirs.dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    dirs.dataDirs.removeAll(dirs.dataHome);
    dirs.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dirs;
}

QString MimeTypeForExtension(const QString& extension) { return "application/x-quillory-" + extension.toLower(); }

QStringList SplitExtensionList(const QString& list) {
    QStringList result;
    for (QString ext : list.split(',', Qt::SkipEmptyParts)) {
        ext = ext.trimmed();
        while (ext.startsWith('.'))
            ext.remove(0, 1);
        if (!ext.isEmpty())
            result << ext.toLower();
    }
    return result;
}

QString TFileAssociations::PackageFile(const QString& linkingKey) const {
    return fDirs.dataHome + "/mime/packages/" + linkingKey + ".xml";
}

QString TFileAssociations::DesktopFile(const QString& linkingKey) const {
    return fDirs.dataHome + "/applications/" + linkingKey + ".desktop";
}

QString TFileAssociations::MimeAppsFile() const { return fDirs.configHome + "/mimeapps.list"; }

QHash<QString, QString> TFileAssociations::GlobOwners() const {
    QHash<QString, QString> owners;
    QStringList roots{fDirs.dataHome};
    roots << fDirs.dataDirs;
    for (const QString& root : roots) {
        const QDir packages(root + "/mime/packages");
        for (const QFileInfo& info : packages.entryInfoList({"*.xml"}, QDir::Files, QDir::Name))
            CollectGlobs(info.absoluteFilePath(), owners);
    }
    return owners;
}

QString TFileAssociations::PackageClaiming(const QString& extension) const {
    return GlobOwners().value("*." + extension.toLower());
}

// The program's icon, drawn for the desktop's icon theme: a page with a folded corner and lines
// of text, a bar code across its foot.
const char* const kProgramIcon =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
    "  <path d=\"M12 4h28l12 12v44H12z\" fill=\"#ffffff\" stroke=\"#1f3a68\" stroke-width=\"2\"/>\n"
    "  <path d=\"M40 4v12h12\" fill=\"#c9d6ea\" stroke=\"#1f3a68\" stroke-width=\"2\"/>\n"
    "  <g stroke=\"#5b6f8f\" stroke-width=\"2\">\n"
    "    <path d=\"M18 22h22M18 28h28M18 34h28M18 40h20\"/>\n"
    "  </g>\n"
    "  <g fill=\"#1f3a68\">\n"
    "    <rect x=\"18\" y=\"47\" width=\"2\" height=\"8\"/><rect x=\"22\" y=\"47\" width=\"1\" height=\"8\"/>\n"
    "    <rect x=\"25\" y=\"47\" width=\"3\" height=\"8\"/><rect x=\"30\" y=\"47\" width=\"1\" height=\"8\"/>\n"
    "    <rect x=\"33\" y=\"47\" width=\"2\" height=\"8\"/><rect x=\"37\" y=\"47\" width=\"1\" height=\"8\"/>\n"
    "    <rect x=\"40\" y=\"47\" width=\"3\" height=\"8\"/><rect x=\"45\" y=\"47\" width=\"1\" height=\"8\"/>\n"
    "  </g>\n"
    "</svg>\n";

QString TFileAssociations::IconFile() const { return fDirs.dataHome + "/icons/hicolor/scalable/apps/folioview.svg"; }

void TFileAssociations::Create(const QString& linkingKey, const QString& extensionList, const QString& exeFile) {
    const QString ours = QFileInfo(PackageFile(linkingKey)).absoluteFilePath();
    const QHash<QString, QString> owners = GlobOwners();
    QStringList claimed;
    for (const QString& ext : SplitExtensionList(extensionList)) {
        const QString owner = owners.value("*." + ext);
        if (owner.isEmpty() || QFileInfo(owner).absoluteFilePath() == ours)
            claimed << ext;
    }

    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const QString& ext : claimed) {
        xml += "  <mime-type type=\"" + MimeTypeForExtension(ext).toUtf8() +
               "\">\n"
               "    <comment>Quillory document package (." +
               ext.toUpper().toUtf8() +
               ")</comment>\n"
               "    <glob pattern=\"*." +
               ext.toUtf8() +
               "\"/>\n"
               "  </mime-type>\n";
    }
    xml += "</mime-info>\n";

    QStringList mimeTypes;
    for (const QString& ext : claimed)
        mimeTypes << MimeTypeForExtension(ext);
    const QByteArray desktop = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Folioview\n"
                               "Comment=Loan document packages\n"
                               "Exec=" +
                               QuoteExecArgument(exeFile).toUtf8() +
                               " %f\n"
                               "Icon=folioview\n"
                               "Terminal=false\n"
                               "Categories=Office;\n"
                               "MimeType=" +
                               mimeTypes.join(';').toUtf8() + (mimeTypes.isEmpty() ? "" : ";") + "\n";

    // The entry's icon goes with it: a name the theme does not hold shows as a blank.
    for (const QString& folder :
         {fDirs.dataHome + "/mime/packages", fDirs.dataHome + "/applications", QFileInfo(IconFile()).path()})
        if (!QDir().mkpath(folder))
            throw EFolioError("Cannot create folder " + folder);
    WriteFileAtomically(IconFile(), kProgramIcon);
    WriteFileAtomically(PackageFile(linkingKey), xml);
    WriteFileAtomically(DesktopFile(linkingKey), desktop);
    if (fDirs.runUpdaters) {
        RunQuietly("update-mime-database", {fDirs.dataHome + "/mime"});
        RunQuietly("update-desktop-database", {fDirs.dataHome + "/applications"});
    }
}

bool TFileAssociations::Exist(const QString& extensionList) const {
    const QStringList extensions = SplitExtensionList(extensionList);
    const QHash<QString, QString> owners = GlobOwners();
    for (const QString& ext : extensions)
        if (!owners.contains("*." + ext))
            return false;
    return !extensions.isEmpty();
}

QString TFileAssociations::ProgramOfLinkingKey(const QString& linkingKey) const {
    const QList<QByteArray> lines = ReadFile(DesktopFile(linkingKey)).split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith("Exec="))
            continue;
        QString exec = line.mid(5).trimmed();
        if (exec.startsWith('"')) {
            QString path;
            for (int i = 1; i < exec.size(); ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) {
                    path += exec[++i];
                } else if (exec[i] == '"') {
                    break;
                } else {
                    path += exec[i];
                }
            }
            return path;
        }
        return exec.section(' ', 0, 0);
    }
    return QString();
}

void TFileAssociations::ClearUserOverrides(const QString& linkingKey, const QString& extensionList) {
    const QString file = MimeAppsFile();
    if (!QFileInfo::exists(file))
        return;
    QStringList ourTypes;
    for (const QString& ext : SplitExtensionList(extensionList))
        ourTypes << MimeTypeForExtension(ext);
    const QString ourEntry = linkingKey + ".desktop";

    const QList<QByteArray> lines = ReadFile(file).split('\n');
    QByteArray out;
    bool inDefaults = false;
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& raw = lines[i];
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('['))
            inDefaults = line == "[Default Applications]";
        const int eq = int(line.indexOf('='));
        if (inDefaults && eq > 0 && ourTypes.contains(line.left(eq).trimmed()) &&
            line.mid(eq + 1).trimmed().split(';', Qt::SkipEmptyParts) != QStringList{ourEntry}) {
            changed = true;
            continue;
        }
        out += raw;
        if (i + 1 < lines.size())
            out += '\n';
    }
    if (changed)
        WriteFileAtomically(file, out);
}
