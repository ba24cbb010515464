#pragma once

#include "platform/PclOrientation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MemoryStream.h"
#include "platform/StringObjectList.h"

namespace pugi {
class xml_node;
}

enum TDataFormat {
    fmtHTML,
    fmtPDF,
    fmtSmartDoc,
    fmtSTRING,
    fmtXML,
    fmtUnknown,
    fmtAttachment,
    fmtColorPCL,
    fmtFO,
    fmtDEFAULT
};

enum TErrorLevel { ERROR_TYPE_UNKNOWN, ERROR_TYPE_FATAL, ERROR_TYPE_WARNING, ERROR_TYPE_DEBUG, ERROR_TYPE_INFO };

enum TNodeType {
    ntRoot,
    ntMultipleBorrower,
    ntSingleBorrower,
    ntMultiPageForm,
    ntSinglePageForm,
    ntPage,
    ntAttachment
};

enum TSaveType { stALL = 0, stSelected = 1, stChanged = 2 };

// Where a save put the set, and what the user is to be told about it.
enum class TSavedTo { File, Fallback, Nowhere };
struct TSaveResult {
    TSavedTo where = TSavedTo::Nowhere;
    QString fileName;     // the file written: the one asked for, or the copy in the per-user folder
    QStringList messages; // "Error saving to ..." and the like, in order, for the caller to show
    bool Saved() const { return where == TSavedTo::File; }
};

extern const char* const FormatNames[10];
extern const char* const OrientationNames[5];
extern const char* const ErrorTypeLetters[5];
extern const char* const ErrorLevelNames[5];

// The character that separates fields of a plan-code entry and of an annotation's text form.
inline constexpr QChar kFieldSeparator = QChar(0x00FD);

// Macro framing of package PCL: a printer given the stream stores the framed bytes as a macro
// and never prints them, and the readers can find them again by ID.
namespace MacroId {
inline constexpr int PackageXml = 10000;
inline constexpr int Annotation = 10001;
inline constexpr int NonPclData = 10002;
inline constexpr int PagePcl = 10003;
inline constexpr int DeletedPage = 10004;
inline constexpr int Template = 10005;
} // namespace MacroId

QByteArray MacroFrameStart(int id); // ESC&f<id>Y ESC&f0X
QByteArray MacroFrameEnd(int id);   // ESC&f1X ESC&f<id>Y ESC&f8X
QByteArray MacroFrame(int id, const QByteArray& data);
QByteArray EmptyMacroMark(int id);  // ESC&f<id>Y ESC&f0X ESC&f1X
QByteArray DeleteMacroMark(int id); // ESC&f<id>Y ESC&f8X
// The page header written before every PCL page of a package.
extern const QByteArray kPackagePageHeader;

// Position of needle in haystack from a 0-based start, or -1. A memchr-and-compare search: the
// package readers look for short ESC sequences in pages of tens of kilobytes.
qsizetype FindBytes(const QByteArray& haystack, const QByteArray& needle, qsizetype from = 0);

// The text split into lines at CR LF, CR or LF; a break at the end leaves an empty last line.
QStringList SplitTextLines(const QString& text);

class TDocSetError;

// Missing-form entries carry no data of their own beyond their text.
struct TMissingEntry {};

class TSetNode {
public:
    TSetNode() = default;
    virtual ~TSetNode() = default;
    TSetNode(const TSetNode&) = delete;
    TSetNode& operator=(const TSetNode&) = delete;

    TStringObjectList<TDocSetError>& ErrorList() { return ferrorList; }
    const TStringObjectList<TDocSetError>& ErrorList() const { return ferrorList; }
    TStringObjectList<TMissingEntry>& MissingList() { return fMissingList; }
    const TStringObjectList<TMissingEntry>& MissingList() const { return fMissingList; }

protected:
    TStringObjectList<TDocSetError> ferrorList;
    TStringObjectList<TMissingEntry> fMissingList;
};

class TDocSetError {
public:
    TDocSetError() = default;
    void DocSetError(TErrorLevel atype, const QString& amessage, const QString& adata, const QString& asource);
    QString ToString() const;
    pugi::xml_node ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput) const;

    QString fxpath = QStringLiteral("/DocSet/Error");
    TErrorLevel fErrorLevel = ERROR_TYPE_UNKNOWN;
    QString fMessage;
    QString fData;
    QString fSource;
};

class TDocSetAnnotation : public TSetNode {
public:
    TDocSetAnnotation() = default;
    void DocSetAnnotation(const QString& acontent, int aXPosition, int aYPosition, const QString& aUserId,
                          const QString& aDate, const QString& aTime);
    pugi::xml_node ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput) const;
    QByteArray GetAsPCL() const;
    QString GetAsUV() const;

    int fXPosition = 0;
    int fYPosition = 0;
    QString fContent;
    QString fUserId;
    QString fSource = QStringLiteral("Client");
    QString fModifiedDate;
    QString fModifiedTime;
};

// Names the template overlay of one page.
class TTemplateStamp {
public:
    TTemplateStamp();
    explicit TTemplateStamp(const QDateTime& dateTime) : fdateTime(dateTime) {}
    QString fname;
    QDateTime fdateTime; // invalid stands for "no date"
    int fsize = 0;
};

class TDocSetPage;

// A page's bytes as its package stores them packed (a deleted form's page deflated, an attachment
// zipped), kept so until they are wanted: what a package expands to is then held one page at a
// time. The sizes are those of the page's data and template once unpacked.
struct TPackedPage {
    using TUnpack = void (*)(std::string_view stored, QByteArray& data, QByteArray& templ);
    QByteArray stored;
    TUnpack unpack = nullptr;
    qint64 dataSize = 0;
    qint64 templateSize = 0;
};

// One of a page's two streams, used as the stream itself. A packed page is unpacked, and stays
// so, the first time either of its streams is used.
class TPageDataStream {
public:
    explicit TPageDataStream(const TDocSetPage& page, const QByteArray& bytes = QByteArray())
        : fPage(page), fStream(std::make_unique<TQXRMemoryStream>(bytes)) {}
    TPageDataStream(const TPageDataStream&) = delete;
    TPageDataStream& operator=(const TPageDataStream&) = delete;
    TQXRMemoryStream* Stream() const;
    TQXRMemoryStream* operator->() const { return Stream(); }
    TQXRMemoryStream& operator*() const { return *Stream(); }
    explicit operator bool() const { return true; }

private:
    friend class TDocSetPage;
    const TDocSetPage& fPage;
    std::unique_ptr<TQXRMemoryStream> fStream;
};

// A page's data and template for one use: a packed page is unpacked for it and stays packed.
struct TPageContent {
    QByteArray data;
    QByteArray templ;
};

// One piece of a file the writers build: bytes, or a packed page's data or template, unpacked
// only while the piece is written.
struct TFilePiece {
    QByteArray bytes;
    const TDocSetPage* packedPage = nullptr;
    bool isTemplate = false;
    QByteArray Bytes() const;
};

class TDocSetPage : public TSetNode {
public:
    TDocSetPage(int apageNumber, const QString& aTemplateName, bool aforceToFront, const QString& abarcode,
                const QDateTime& aStamp, const QByteArray& apclData);

    bool HasAnnotations() const { return !fAnnotationList.empty(); }
    void AddDocSetAnnotation(std::unique_ptr<TDocSetAnnotation> aAnnotation);
    void ClearAnnotations() { fAnnotationList.clear(); }
    std::unique_ptr<TQXRMemoryStream> GetAnnotationsAsPCL() const;
    pugi::xml_node ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput, bool pagedeleted,
                                TDataFormat DataFormat, int pgnum) const;

    // Keeps the page as its package stores it; its streams are emptied until it is unpacked.
    void KeepPacked(TPackedPage packed);
    bool IsPacked() const { return bool(fPacked); }
    TPageContent Content() const;
    qint64 DataSize() const { return fPacked ? fPacked->dataSize : fpclData.fStream->Size(); }
    qint64 TemplateSize() const { return fPacked ? fPacked->templateSize : fpclTemplate.fStream->Size(); }

    int fpageNumber = 0;
    bool fforceToFront = false;
    QString fbarcode;
    qint64 fbyteOffset = 0;
    qint64 fexpectedByteLength = 0;
    std::unique_ptr<TTemplateStamp> fstamp;
    QString fpclDataFileName;
    TPageDataStream fpclData;
    TPageDataStream fpclTemplate;
    std::vector<std::unique_ptr<TDocSetAnnotation>> fAnnotationList;

private:
    friend class TPageDataStream;
    void Unpack() const;
    mutable std::unique_ptr<TPackedPage> fPacked;
};

class TDocSetForm : public TSetNode {
public:
    TDocSetForm(const QString& aName, const QString& aDescription, int aborrowerNumber, const QString& aborrowerName,
                const QString& apageSize, bool aduplexable, bool achanged, bool adeleted, const QString& areference);

    void addPage(std::unique_ptr<TDocSetPage> aPage);
    int NumberofPages() const { return int(fPageList.size()); }
    bool HasAnnotations() const;
    bool IsASmartDoc() const { return fDataFormat == fmtHTML || fDataFormat == fmtSmartDoc; }
    QString GetInventoryName() const;
    pugi::xml_node ToDOMElement(pugi::xml_node aparent, TQXRMemoryStream& aPCLoutput) const;
    TDocSetPage* Page(int i) const { return fPageList.at(size_t(i)).get(); }

    QString fName;
    QString fDescription;
    int fBorrowerNumber = 1;
    QString fDocType;
    QString fDocumentType;
    QString fBorrowerName;
    QString fPageSize;
    bool fDuplexable = false;
    bool fProcessed = false;
    bool fChanged = false;
    QString fReference;
    std::vector<std::unique_ptr<TDocSetPage>> fPageList;
    bool fBarcodes = true;
    int fPageIndex = -1;
    bool fScanned = false;
    bool fDeleted = false;
    bool fSelected = false;
    bool fCanAnnotate = false;
    bool fIsASmartDoc = false;
    TpclOrientation fOrientation = pclPortrait;
    qint32 fCurrentCRC = 0;
    TDataFormat fDataFormat = fmtDEFAULT;
    bool fIsDirty = false;
    int fpgNumberInQRB = 0;
};

class TDocSet : public TSetNode {
public:
    TDocSet();
    ~TDocSet() override = default;

    bool HasErrors() const { return !ferrorList.IsEmpty(); }
    int TotalPageCount() const;
    void ClearSelectedForms();
    QString VerbosePackageType() const;
    void ReorderForms();
    // Marks the forms that changed since the package's previous version; written with the
    // package history.
    void CheckFormsThatHaveChanged(const QString& HistoryPath);

    TDocSetForm* Form(int i) const { return fForms.Objects(i); }

    // Writes a built package file to afName, or to the per-user folder when that fails, and
    // records where it went: the set is clean only when it reached the name asked for.
    TSaveResult WriteBuiltFile(const QString& afName, const std::vector<TFilePiece>& pieces);

    TStringObjectList<TDocSetForm> fForms;
    QString fcreatedBy;
    QString fversion;
    QString fworksheetNumber;
    QString fnetparcelscode;
    QString ffromName;
    QString flenderName;
    QString flenderNumber;
    QString fPlanCode;
    QString fPackageType;
    QString fName;
    QString fPackageBarcodeType;
    QString fPackageBarcodeFormula;
    QString fPackageBarcodePages;
    bool fIncludeTemplates = false;
    QStringList fPlanCodeOrder;
    TDocSetForm* fCurrentForm = nullptr;
    QStringList fBorrowerList;
    QString fFileName;
    bool fAuthenticated = false;
    bool fIsSuperUser = false;
    bool fIsDirty = false;
    bool fReordered = false;
    bool fLocked = false;
    bool fEmbeddedBarcodes = false;
    bool fCanAnnotateSome = false;
    QString fuserName;
    QString fuseremail;
    QString fuserPassword;
    bool fAnnotationsModified = false;
    bool fUsingEmbeddedPlancodeFile = false;
    QStringList fXMLFormlist;
    int fUploadStatus = 0;
    bool fHasFatalErrors = false;
    QStringList fSignerEmailList;
};

// The data object of a tree node.
class TInfo {
public:
    TInfo() = default;
    QString GetHeading() const;
    int PagesInForm() const;
    TQXRMemoryStream* GetFill() const;
    TQXRMemoryStream* GetTemplate() const;

    QString fTitle;
    TDocSetForm* fForm = nullptr;
    int fPageIndex = -1;
    bool fMultipleBorrower = false;
    TNodeType fNodeType = ntRoot;
};

// Element name from a writer path: the last segment, without a leading "@".
QString ElementNameFromPath(const QString& path);
