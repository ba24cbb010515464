#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

enum TOrientation { NoOrientation = 0, pgPortrait = 1, pgLandscape = 2 };

enum class TSeekOrigin { Beginning, Current, End };

// The byte container the whole program passes around: a form's PCL, a package read into memory,
// a request before it is sent, a print job, the log. An ordinary growable memory stream plus
// helpers that treat the content as one 8-bit string. Text positions taken and returned by the
// helpers are 1-based unless noted.
class TQXRMemoryStream {
public:
    // Archive entries and inflated data larger than this are refused as damaged.
    static constexpr qint64 kMaxExpandedSize = qint64(512) * 1024 * 1024;

    TQXRMemoryStream() = default;
    explicit TQXRMemoryStream(const QByteArray& bytes) : fData(bytes) {}
    virtual ~TQXRMemoryStream() = default;
    TQXRMemoryStream(const TQXRMemoryStream&) = delete;
    TQXRMemoryStream& operator=(const TQXRMemoryStream&) = delete;

    // --- the stream itself
    qint64 Size() const { return fData.size(); }
    qint64 Position() const { return fPosition; }
    void SetPosition(qint64 position) { fPosition = position < 0 ? 0 : position; }
    qint64 Seek(qint64 offset, TSeekOrigin origin = TSeekOrigin::Beginning);
    // Reads up to count bytes at the position; returns how many were read.
    qint64 Read(void* buffer, qint64 count);
    // Writes at the position, growing the content (with zero bytes past the end if needed).
    qint64 Write(const void* buffer, qint64 count);
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }
    void SetSize(qint64 size);
    void Clear();
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    void LoadFromStream(const TQXRMemoryStream& source);
    void SaveToStream(TQXRMemoryStream& target) const;
    // Direct access to the bytes (what Delphi's Memory pointer gave).
    const QByteArray& Bytes() const { return fData; }
    void SetBytes(const QByteArray& bytes);
    void SetBytes(QByteArray&& bytes);

    // --- helpers over the content as one 8-bit string
    QByteArray GetAsString();
    void AppendStr(const QByteArray& s);
    void AppendStream(TQXRMemoryStream& aStream);
    void InsertStr(const QByteArray& s, qint64 aPosition);
    void Remove(qint64 Offset, qint64 Length);
    void RemoveBeginning(qint64 index);
    void RemoveTrailing(qint64 index);
    std::unique_ptr<TQXRMemoryStream> GetBytes(qint64 offset, qint64 Length) const;
    qint64 SearchFor(const QByteArray& s, qint64 aStartOffset, bool aCaseInsensitive) const;
    void ChangeString(const QByteArray& aSearchStr, const QByteArray& aReplacementStr);
    void DeleteLineContaining(const QByteArray& aStr);
    void Base64EncodeData();
    void Base64DecodeData();
    void Compress();
    void Uncompress();
    void Zip(const QString& afilename, const QString& acomment, const QDateTime& aDateTime);
    void Zip();
    // True when an entry was extracted; false leaves content and arguments unchanged.
    bool Unzip(QString& afilename, QString& acomment, QDateTime& aDate);
    void Unzip();
    QByteArray RemovePCLMacro(int aMacroID);
    TOrientation GetOrientation() const;
    QString DoFindBadChar() const;

protected:
    QByteArray fData;
    qint64 fPosition = 0;
};

// The 8-bit search of the macro cutter: bytes compared after setting bit 0x20 in both, so
// letters match regardless of case. Start 0 is taken as 1; returns the 1-based position or 0.
qint64 PosCaseFolded(const QByteArray& pattern, const QByteArray& text, qint64 start);

// Views of bytes, for the readers that search and cut a package without copying it.
inline std::string_view ViewOf(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}
// The same search on views, 0-based; npos when absent.
size_t FindCaseFolded(std::string_view text, std::string_view pattern, size_t from = 0);
// Where RemovePCLMacro would cut: from the macro-ID command ESC&f<id>Y through the first
// ESC&f8X after it, as [first, last) byte offsets.
std::optional<std::pair<qsizetype, qsizetype>> FindPCLMacro(std::string_view bytes, int aMacroID);

// Inflating what a package carries packed into one buffer that grows as it fills, refused when
// it would hold more than maxBytes: the readers give each item its share of what the package
// may expand to, and the item is never copied on the way.
enum class TExpandResult { Done, NotPacked, TooLarge };
// A zlib stream. NotPacked: the first step of inflating failed before any output, so the bytes
// are no zlib stream and are meant as they stand. A stream damaged later raises EFolioError.
TExpandResult InflateZlib(std::string_view packed, qint64 maxBytes, QByteArray& out);
// The first entry of a zip archive that is not a folder. NotPacked: the archive holds none.
// A damaged archive or entry raises EFolioError ("Unzip: ...").
struct TZipEntry {
    QString name;
    QString comment;
    QDateTime date;
    QByteArray bytes;
};
TExpandResult UnzipFirstFile(std::string_view archive, qint64 maxBytes, TZipEntry& entry);
