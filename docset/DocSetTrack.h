#pragma once

#include "platform/StringObjectList.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

// The history of one package's form CRCs: an XML document ("Shflets") holding, per package ID,
// a "Current" and a "Previous" version with one Form entry per form. Lives for one check only.
class TDocSetTrack {
public:
    // Separator of the fields of a Disp line and of GetPreviousVersionForms lines.
    static constexpr QChar kFieldSeparator = QChar(0xFD);
    static constexpr const char* kInitialText = "<?xml version=\"1.0\"?><Shflets></Shflets>";

    TDocSetTrack();
    TDocSetTrack(const TDocSetTrack&) = delete;
    TDocSetTrack& operator=(const TDocSetTrack&) = delete;

    // A file that is missing, not XML or not shaped like a history file counts as new: the
    // check then starts from the empty document and the next save replaces the file.
    void LoadHistory(const QString& aPackageID, const QString& aFileName);
    bool IsNewCRCXMLFile() const { return fIsNewTrackingFile; }

    // CRC recorded for one form in the version of the given state; -1 when there is none or it
    // is not a number, 0 when the document has no root element.
    int GetCRC(const QString& state, const QString& Format, const QString& BorrowerNumber) const;
    QString GetCRCXMLVersion(const QString& state) const;
    int GetPreviousVersionForms(QStringList& forms) const;
    // Each line: name, description, borrower number, CRC, separated by kFieldSeparator.
    void MoveCurrentToPrevious(const QStringList& Disp);
    // Writes the document, indented with CR LF line breaks, atomically. Raises EFolioError.
    void SaveHistory() const;

    QString VersionDate() const { return fDate; }
    QString VersionTime() const { return fTime; }
    const QString& PackageID() const { return fPackageID; }
    const QString& WorkingFileName() const { return fWorkingXMLFileName; }
    // The document as it would be saved (UTF-8, CR LF).
    QByteArray SaveToBytes() const;
    // Loads history text; false (and the initial document) when it is not a usable history.
    bool LoadFromBytes(const QByteArray& bytes);
    const pugi::xml_document& Document() const { return fDocument; }
    // One line per version of this package ID: state, date and time.
    const TStringObjectList<QString>& PackageVersionDates() const { return fPackageVersionDates; }

private:
    void LoadInitialText();
    void SelectPackageElement();
    pugi::xpath_node_set SelectVersions(const QString& state) const;
    void AppendVersion(const QString& state, const QStringList& Disp);

    pugi::xml_document fDocument;
    TStringObjectList<QString> fPackageVersionDates;
    QString fDate;
    QString fTime;
    bool fIsNewTrackingFile = true;
    QString fPackageID;
    pugi::xml_node fPackageElement;
    QString fWorkingXMLFileName;
};

// History file of a package: the folder (a plain prefix, carrying its trailing separator),
// "QY_", the package ID and "_ShfletCRCs.xml".
QString HistoryFileName(const QString& historyPath, const QString& packageID);
