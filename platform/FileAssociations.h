#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// File types on the desktop: the Linux stand-ins for the registry's extension keys, ProgID and
// per-user "open with" choices.
//   extension key + ProgID      -> a shared-mime-info package in the user's data folder giving
//                                  each extension a MIME type ("application/x-quillory-qrb")
//   ProgID\shell\open\command   -> a .desktop entry named after the ProgID that opens them
//   per-user override           -> a [Default Applications] line in mimeapps.list naming
//                                  another program for one of these MIME types
struct TAssociationDirs {
    QString dataHome;        // ~/.local/share
    QStringList dataDirs;    // /usr/local/share, /usr/share
    QString configHome;      // ~/.config
    bool runUpdaters = true; // refresh the desktop's caches after a change
};

TAssociationDirs DefaultAssociationDirs();

QString MimeTypeForExtension(const QString& extension); // "qrb" -> application/x-quillory-qrb
// Splits "QRB, shf,.dsp" into lower-case extensions without dots.
QStringList SplitExtensionList(const QString& list);

class TFileAssociations {
public:
    explicit TFileAssociations(const TAssociationDirs& dirs) : fDirs(dirs) {}

    // Registers the extensions for the program; an extension whose pattern another MIME package
    // already claims is left to its owner. Raises EFolioError when a file cannot be written.
    void Create(const QString& linkingKey, const QString& extensionList, const QString& exeFile);
    // True when every extension has a MIME pattern (ours or another program's).
    bool Exist(const QString& extensionList) const;
    // The program named in the linking key's .desktop entry; empty when there is none.
    QString ProgramOfLinkingKey(const QString& linkingKey) const;
    // Removes per-user default-application choices for these extensions' MIME types that name
    // another program than the linking key's entry.
    void ClearUserOverrides(const QString& linkingKey, const QString& extensionList);

    // Who claims "*.ext": the MIME package file, or empty.
    QString PackageClaiming(const QString& extension) const;
    QString PackageFile(const QString& linkingKey) const;
    QString DesktopFile(const QString& linkingKey) const;
    QString MimeAppsFile() const;
    // The icon the desktop entry names ("folioview"), in the user's icon theme folder.
    QString IconFile() const;

private:
    // Every "*.ext" pattern of the MIME packages, with the package file that claims it.
    QHash<QString, QString> GlobOwners() const;
    TAssociationDirs fDirs;
};
