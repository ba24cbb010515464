#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "docset/DocSet.h"

// A package as one flat file: a text header, a directory of named members, and the members'
// bytes (each form's pages, its annotations, page templates, the display list).
class TSheaflet : public TDocSet {
public:
    TSheaflet() = default;

    // Reads a file held in memory; true when the display list was found and the forms built.
    bool parseSheaflet(const TQXRMemoryStream& sheafletFileBytes);
    void parseHeader(const QByteArray& header);
    // The member of that name, rewound; owned by the member map (valid while a read runs).
    TQXRMemoryStream* GetFile(const QString& fName);
    // Builds the file and writes it; a file that cannot be built whole is not written at all.
    TSaveResult SaveToFile(const QString& afName, TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations);
    // The whole file as SaveToFile writes it.
    QByteArray BuildFile(TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations);

    TStringObjectList<TQXRMemoryStream>* FileMap() { return ffileMap.get(); }
    const QStringList& DspFile() const { return fdspFile; }

    bool fleftPadWorksheet = false;

private:
    QString PaddedId() const;
    void BuildForm(const QStringList& fields);
    std::unique_ptr<TStringObjectList<TQXRMemoryStream>> ffileMap;
    // First member of each case-folded name, so lookups stay cheap for large packages.
    QHash<QString, int> fFileIndex;
    int fnumFiles = 0;
    QByteArray ffileList;
    QStringList fdspFile;
    std::unique_ptr<TQXRMemoryStream> bb;
    // Pages a damaged display list may still ask for; see parseSheaflet.
    qint64 fPageBudget = 0;
    // Stamp time of the pages read (one clock reading per file).
    QDateTime fReadTime;
};
