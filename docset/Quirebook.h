#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string_view>

#include "docset/DocSet.h"
#include "docset/PackageBudget.h"

class TPageBytes;

namespace pugi {
class xml_document;
}

// A package as one PCL print stream: the set's XML hidden in macro 10000, then every page's PCL
// with non-PCL data and templates framed in further macros.
class TQuirebook : public TDocSet {
public:
    explicit TQuirebook(const QString& aSID = QString());
    ~TQuirebook() override;

    // Splits the file into its XML part and its PCL part. Raises "Missing XML FormList data".
    void LoadFromStream(TQXRMemoryStream& aStream);
    // Builds the set from the two parts. A form list that is no XML, or a package that expands
    // beyond the limits, leaves the set empty and says why in ReadError; what was wrong with
    // forms or pages is in ReadProblems, each once.
    void ProcessFormList();
    // What the package may expand to; the defaults unless set before reading.
    void SetExpansionLimits(const TExpansionLimits& limits) { fLimits = limits; }
    const QString& ReadError() const { return fReadError; }
    // The read was refused for what the package expands to (ReadError says at which form).
    bool TooLarge() const { return fTooLarge; }
    const QStringList& ReadProblems() const { return fReadProblems; }
    // Builds the file and writes it; a file that cannot be built whole is not written at all.
    TSaveResult SaveToFile(const QString& afName, TSaveType SaveType, bool includeDeletedForms,
                           bool aDisableAnnotations);
    // The whole file as SaveToFile writes it; raises what the DOM or the streams raise.
    QByteArray BuildFile(TSaveType SaveType, bool includeDeletedForms);
    QString CreatedByStamp() const;
    bool HasFailedRequests();
    void UploadFailedRequests();

    // Cuts every section between the empty-macro mark and the delete mark of the id out of the
    // stream; returns the inner bytes of the last one, or nothing when none was found.
    static std::optional<QByteArray> ExtractMacroSection(int id, TQXRMemoryStream& stream);

    const QString& SID() const { return fCurrentUserSID; }
    int PageCount() const { return fPageCount; }
    // The history folder ("Shflet History Dir"), read when first asked for: creating the folder
    // is left to the sets that need it.
    const QString& HistoryDir();

    static QString ProgramStamp();

private:
    void CreateWorkingObjects();
    void FreeWorkingObjects();
    void ReadHeader();
    void ReadErrors();
    void ReadForms();
    // The page's bytes in the PCL part. Bytes the file does not hold (a range beyond its end, or
    // one it was cut inside) are reported once per form, the borrower telling apart the forms of
    // one name.
    std::string_view PageBytes(const pugi::xml_node& page, const TDocSetForm& form, const QString& formatText);
    // Inflates a deleted form's page within what the budget has room for; false when the bytes
    // are no zlib stream and stand as they are.
    bool Inflate(TPageBytes& bytes, const QString& formName);
    QDateTime StampDate(const pugi::xml_node& page);
    std::unique_ptr<TDocSetPage> NewPage(const pugi::xml_node& page);

    void ReadProblem(const QString& text);

    QString fCurrentUserSID;
    QString fReadError;
    QStringList fReadProblems;
    bool fTooLarge = false;
    QString fHistoryDir;
    int fPageCount = 0;
    // While reading: the file's bytes (shared with the stream read, not copied) and the PCL part
    // of them, which is all of the file after the form list unless bytes stood before it.
    QByteArray fFileBytes;
    std::string_view fEntire;
    std::unique_ptr<TQXRMemoryStream> fFormListdata;
    std::unique_ptr<pugi::xml_document> fDom;
    // Page ranges may overlap in a damaged file; what they copy out is held to a small multiple
    // of the PCL part.
    qint64 fCopyBudget = 0;
    TExpansionLimits fLimits;
    TExpansionBudget fBudget;
    // Stamp dates as read, by their text: most pages of a package share a few.
    QHash<QString, QDateTime> fStampDates;
};
