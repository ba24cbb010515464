#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>
#include <vector>

#include "docset/DocSet.h"
#include "docset/PackageBudget.h"
#include "docset/PageBytes.h"

// One member of a Sheaflet while the file is read: a view of the file's bytes until a page keeps
// it whole (then one copy, shared by every page that does) or the template clean-up edits it.
class TSheafletMember {
public:
    explicit TSheafletMember(std::string_view bytes) : fBytes(bytes) {}
    std::string_view Bytes() const { return fBytes.View(); }
    // The whole member as pages keep it.
    QByteArray Whole();
    // The n-th (1-based) piece between page separators; empty when there are fewer pieces.
    std::string_view Piece(int n);
    bool HasPageSeparator() { return !Separators().empty(); }
    // Holds ESC "*c" (letters in either case): the package prints its own bar codes.
    bool HasBarcodeCommand();
    // The template clean-up, in place; what was found out about the bytes is found again.
    void CleanTemplate();

private:
    const std::vector<qsizetype>& Separators();
    TPageBytes fBytes;
    QByteArray fWhole;
    std::vector<qsizetype> fSeparators;
    bool fSeparatorsKnown = false;
    int fBarcodeCommand = -1; // not looked for yet
};

// A package as one flat file: a text header, a directory of named members, and the members'
// bytes (each form's pages, its annotations, page templates, the display list).
class TSheaflet : public TDocSet {
public:
    TSheaflet() = default;

    // Reads a file held in memory; true when the display list was found and the forms built.
    // False with ReadError set: a package that expands beyond the limits, not read.
    bool parseSheaflet(const TQXRMemoryStream& sheafletFileBytes);
    const QString& ReadError() const { return fReadError; }
    // What the package may expand to; the defaults unless set before reading.
    void SetExpansionLimits(const TExpansionLimits& limits) { fLimits = limits; }
    void parseHeader(const QByteArray& header);
    // The member of that name; owned by the member map (valid while a read runs).
    TSheafletMember* GetFile(const QString& fName);
    // Builds the file and writes it; a file that cannot be built whole is not written at all.
    TSaveResult SaveToFile(const QString& afName, TSaveType SaveType, bool includeDeletedForms,
                           bool aDisableAnnotations);
    // The whole file as SaveToFile writes it.
    QByteArray BuildFile(TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations);
    // The same file as the pieces written one after another; the members are the set's own
    // bytes, shared and not copied, or packed pages unpacked only while they are written.
    std::vector<TFilePiece> BuildPieces(TSaveType SaveType, bool includeDeletedForms, bool aDisableAnnotations);

    TStringObjectList<TSheafletMember>* FileMap() { return ffileMap.get(); }
    const QStringList& DspFile() const { return fdspFile; }

    bool fleftPadWorksheet = false;

private:
    QString PaddedId() const;
    void BuildForm(const QStringList& fields);
    void FreeReadObjects();
    std::unique_ptr<TStringObjectList<TSheafletMember>> ffileMap;
    // First member of each case-folded name, so lookups stay cheap for large packages.
    QHash<QString, int> fFileIndex;
    int fnumFiles = 0;
    QByteArray ffileList;
    QStringList fdspFile;
    // The file's bytes while a read runs (shared with the stream read, not copied).
    QByteArray bb;
    // Pages a damaged display list may still ask for; see parseSheaflet.
    qint64 fPageBudget = 0;
    // Stamp time of the pages read (one clock reading per file).
    QDateTime fReadTime;
    QString fReadError;
    TExpansionLimits fLimits;
    TExpansionBudget fBudget;
    // What the lists already hold, for the checks each page makes.
    QSet<QString> fKnownBorrowers;
    QSet<QString> fKnownMissing;
};
