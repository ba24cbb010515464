#include "platform/MemoryStream.h"

#include "platform/Ansi.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QFile>
#include <QList>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qint64 kRemoveBeginningCap = 100000000;
constexpr int kInflateChunk = 16384;

QByteArray UpperAsciiLetters(const QByteArray& s) {
    QByteArray out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// Lines end at CR, LF or CR LF; a break at the very end does not open another line.
QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    return 63;
}

// libzip error text for a message.
QString ZipErrorText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

qint64 PosCaseFolded(const QByteArray& pattern, const QByteArray& text, qint64 start) {
    if (start < 1)
        start = 1;
    const size_t at = FindCaseFolded(ViewOf(text), ViewOf(pattern), size_t(start - 1));
    return at == std::string_view::npos ? 0 : qint64(at) + 1;
}

size_t FindCaseFolded(std::string_view text, std::string_view pattern, size_t from) {
    const size_t m = pattern.size();
    const size_t n = text.size();
    if (m == 0 || from > n || n - from < m)
        return std::string_view::npos;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    // The bytes that fold to the pattern's first are two values; memchr finds the next of each.
    const unsigned char first = p[0] | 0x20;
    const unsigned char other = first & ~0x20;
    const unsigned char* const end = t + (n - m) + 1; // one past the last place a match can start
    const auto next = [&](const unsigned char* from, unsigned char value) {
        return static_cast<const unsigned char*>(std::memchr(from, value, size_t(end - from)));
    };
    const unsigned char* nextFirst = next(t + from, first);
    const unsigned char* nextOther = next(t + from, other);
    while (nextFirst || nextOther) {
        const bool takeFirst = nextFirst && (!nextOther || nextFirst < nextOther);
        const unsigned char* candidate = takeFirst ? nextFirst : nextOther;
        size_t k = 1;
        while (k < m && (candidate[k] | 0x20) == (p[k] | 0x20))
            ++k;
        if (k == m)
            return size_t(candidate - t);
        if (takeFirst)
            nextFirst = candidate + 1 < end ? next(candidate + 1, first) : nullptr;
        else
            nextOther = candidate + 1 < end ? next(candidate + 1, other) : nullptr;
    }
    return std::string_view::npos;
}

std::optional<std::pair<qsizetype, qsizetype>> FindPCLMacro(std::string_view bytes, int aMacroID) {
    const QByteArray idCommand = "\x1b&f" + QByteArray::number(aMacroID) + "Y";
    const size_t start = FindCaseFolded(bytes, ViewOf(idCommand));
    if (start == std::string_view::npos)
        return std::nullopt;
    constexpr std::string_view kDeleteCommand = "\x1b&f8X";
    const size_t end = FindCaseFolded(bytes, kDeleteCommand, start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(qsizetype(start), qsizetype(end + kDeleteCommand.size()));
}

namespace {

// Makes room for one more chunk after `used` bytes: the buffer grows geometrically (large
// blocks are moved by the allocator without copying) but never past limit + chunk.
char* RoomForChunk(QByteArray& buffer, qint64 used, qint64 limit) {
    if (used + kInflateChunk > buffer.size()) {
        const qint64 doubled = std::min<qint64>(2 * buffer.size(), limit + kInflateChunk);
        buffer.resize(qsizetype(std::max<qint64>(used + kInflateChunk, doubled)));
    }
    return buffer.data() + used;
}

void Finish(QByteArray& buffer, qint64 used) {
    buffer.resize(qsizetype(used));
    buffer.squeeze();
}

} // namespace

TExpandResult InflateZlib(std::string_view packed, qint64 maxBytes, QByteArray& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EFolioError(QStringLiteral("Decompression could not start"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = uInt(packed.size());
    QByteArray result;
    qint64 used = 0;
    bool first = true;
    int rc = Z_OK;
    // One chunk per call, as the stream has always been read: where a damaged stream is noticed
    // depends on it.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(RoomForChunk(result, used, maxBytes));
        zs.avail_out = kInflateChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qint64 produced = kInflateChunk - zs.avail_out;
        const bool failed = (rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && produced == 0);
        if (failed) {
            inflateEnd(&zs);
            if (first)
                return TExpandResult::NotPacked;
            throw EFolioError(QStringLiteral("The compressed data is damaged."));
        }
        first = false;
        if (used + produced > maxBytes) {
            inflateEnd(&zs);
            return TExpandResult::TooLarge;
        }
        used += produced;
    }
    inflateEnd(&zs);
    Finish(result, used);
    out = std::move(result);
    return TExpandResult::Done;
}

// ---------------------------------------------------------------- stream basics

qint64 TQXRMemoryStream::Seek(qint64 offset, TSeekOrigin origin) {
    qint64 base = 0;
    if (origin == TSeekOrigin::Current)
        base = fPosition;
    else if (origin == TSeekOrigin::End)
        base = fData.size();
    SetPosition(base + offset);
    return fPosition;
}

qint64 TQXRMemoryStream::Read(void* buffer, qint64 count) {
    const qint64 available = std::max<qint64>(0, fData.size() - fPosition);
    const qint64 n = std::clamp<qint64>(count, 0, available);
    if (n > 0)
        std::memcpy(buffer, fData.constData() + fPosition, size_t(n));
    fPosition += n;
    return n;
}

qint64 TQXRMemoryStream::Write(const void* buffer, qint64 count) {
    if (count <= 0)
        return 0;
    if (fPosition + count > fData.size())
        fData.resize(fPosition + count, '\0');
    std::memcpy(fData.data() + fPosition, buffer, size_t(count));
    fPosition += count;
    return count;
}

void TQXRMemoryStream::SetSize(qint64 size) {
    fData.resize(std::max<qint64>(0, size), '\0');
    if (fPosition > fData.size())
        fPosition = fData.size();
}

void TQXRMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

void TQXRMemoryStream::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFolioError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    fData = file.readAll();
    fPosition = 0;
}

void TQXRMemoryStream::SaveToFile(const QString& fileName) const { WriteFileAtomically(fileName, fData); }

void TQXRMemoryStream::LoadFromStream(const TQXRMemoryStream& source) {
    fData = source.fData;
    fPosition = 0;
}

void TQXRMemoryStream::SaveToStream(TQXRMemoryStream& target) const { target.Write(fData); }

void TQXRMemoryStream::SetBytes(const QByteArray& bytes) {
    fData = bytes;
    fPosition = 0;
}

void TQXRMemoryStream::SetBytes(QByteArray&& bytes) {
    fData = std::move(bytes);
    fPosition = 0;
}

// ---------------------------------------------------------------- string helpers

QByteArray TQXRMemoryStream::GetAsString() {
    fPosition = 0;
    return fData;
}

void TQXRMemoryStream::AppendStr(const QByteArray& s) {
    if (s.isEmpty())
        return;
    fPosition = fData.size();
    Write(s);
}

void TQXRMemoryStream::AppendStream(TQXRMemoryStream& aStream) {
    fPosition = fData.size();
    aStream.fPosition = 0;
    if (aStream.Size() > 0) {
        fData.append(aStream.fData);
        aStream.fPosition = aStream.Size();
    }
    fPosition = 0;
}

void TQXRMemoryStream::InsertStr(const QByteArray& s, qint64 aPosition) {
    if (!s.isEmpty())
        fData.insert(std::clamp<qint64>(aPosition, 0, fData.size()), s);
    fPosition = 0;
}

void TQXRMemoryStream::Remove(qint64 Offset, qint64 Length) {
    const qint64 start = Offset - 1;
    if (start < 0 || start >= fData.size() || Length <= 0)
        return;
    fData.remove(start, std::min(Length, fData.size() - start));
    if (fPosition > fData.size())
        fPosition = fData.size();
}

void TQXRMemoryStream::RemoveBeginning(qint64 index) {
    const qint64 start = std::clamp<qint64>(index - 1, 0, fData.size());
    fData = fData.mid(start, std::min(fData.size() - start, kRemoveBeginningCap));
    fPosition = 0;
}

void TQXRMemoryStream::RemoveTrailing(qint64 index) { SetSize(std::clamp<qint64>(index - 1, 0, fData.size())); }

std::unique_ptr<TQXRMemoryStream> TQXRMemoryStream::GetBytes(qint64 offset, qint64 Length) const {
    if (offset > fData.size() || offset < 0)
        return nullptr;
    const qint64 n = std::clamp<qint64>(Length, 0, fData.size() - offset);
    return std::make_unique<TQXRMemoryStream>(fData.mid(offset, n));
}

qint64 TQXRMemoryStream::SearchFor(const QByteArray& s, qint64 aStartOffset, bool aCaseInsensitive) const {
    const qint64 start = std::max<qint64>(aStartOffset, 1) - 1;
    if (s.isEmpty() || start >= fData.size())
        return 0;
    qsizetype found;
    if (aCaseInsensitive)
        found = UpperAsciiLetters(fData).indexOf(UpperAsciiLetters(s), start);
    else
        found = fData.indexOf(s, start);
    return found < 0 ? 0 : found - start + 1;
}

void TQXRMemoryStream::ChangeString(const QByteArray& aSearchStr, const QByteArray& aReplacementStr) {
    // One pass: replacing and going on after the inserted text equals copying the text with every
    // non-overlapping match, found left to right, exchanged.
    if (!aSearchStr.isEmpty()) {
        qsizetype found = fData.indexOf(aSearchStr);
        if (found >= 0) {
            QByteArray result;
            result.reserve(fData.size());
            qsizetype from = 0;
            while (found >= 0) {
                result.append(fData.constData() + from, found - from);
                result.append(aReplacementStr);
                from = found + aSearchStr.size();
                found = fData.indexOf(aSearchStr, from);
            }
            result.append(fData.constData() + from, fData.size() - from);
            fData = std::move(result);
        }
    }
    fPosition = fData.size();
}

void TQXRMemoryStream::DeleteLineContaining(const QByteArray& aStr) {
    QList<QByteArray> lines = SplitLines(fData);
    for (qsizetype i = lines.size() - 1; i >= 1; --i)
        if (lines[i].contains(aStr))
            lines.removeAt(i);
    QByteArray result;
    for (const QByteArray& line : lines) {
        result.append(line);
        result.append("\r\n");
    }
    fData = std::move(result);
    fPosition = 0;
}

// ---------------------------------------------------------------- Base64

void TQXRMemoryStream::Base64EncodeData() {
    const qint64 n = fData.size();
    QByteArray out;
    out.resize(((n + 2) / 3) * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(fData.constData());
    char* o = out.data();
    for (qint64 i = 0; i < n; i += 3) {
        const unsigned b0 = in[i];
        const unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? in[i + 2] : 0;
        *o++ = kBase64Alphabet[b0 >> 2];
        *o++ = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *o++ = i + 1 < n ? kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        *o++ = i + 2 < n ? kBase64Alphabet[b2 & 63] : '=';
    }
    fData = std::move(out);
    fPosition = fData.size();
}

void TQXRMemoryStream::Base64DecodeData() {
    const qint64 n = fData.size();
    if (n % 4 != 0)
        throw EFolioError(QStringLiteral("Base64: Incorrect string format"));
    QByteArray out;
    out.reserve(n / 4 * 3);
    const char* in = fData.constData();
    for (qint64 i = 0; i < n; i += 4) {
        const int d0 = Base64Value(in[i]), d1 = Base64Value(in[i + 1]);
        const int d2 = Base64Value(in[i + 2]), d3 = Base64Value(in[i + 3]);
        const char bytes[3] = {char((d0 << 2) | (d1 >> 4)), char((d1 << 4) | (d2 >> 2)), char((d2 << 6) | d3)};
        int count = 3;
        if (i + 4 == n) {
            if (in[i + 2] == '=')
                count = 1;
            else if (in[i + 3] == '=')
                count = 2;
        }
        out.append(bytes, count);
    }
    fData = std::move(out);
    fPosition = fData.size();
}

// ---------------------------------------------------------------- zlib

void TQXRMemoryStream::Compress() {
    uLongf bound = compressBound(uLong(fData.size()));
    QByteArray out;
    out.resize(qsizetype(bound));
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                             reinterpret_cast<const Bytef*>(fData.constData()), uLong(fData.size()),
                             Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        throw EFolioError(QStringLiteral("Compression failed (zlib error %1)").arg(rc));
    out.resize(qsizetype(bound));
    fData = std::move(out);
    fPosition = 0;
}

void TQXRMemoryStream::Uncompress() {
    fPosition = 0;
    QByteArray result;
    switch (InflateZlib(ViewOf(fData), kMaxExpandedSize, result)) {
    case TExpandResult::NotPacked:
        return; // data that is not a zlib stream at all passes through unchanged
    case TExpandResult::TooLarge:
        throw EFolioError(QStringLiteral("The compressed data expands beyond %1 MB and is taken as damaged.")
                              .arg(kMaxExpandedSize >> 20));
    case TExpandResult::Done:
        fData = std::move(result);
        return;
    }
}

// ---------------------------------------------------------------- zip

void TQXRMemoryStream::Zip(const QString& afilename, const QString& acomment, const QDateTime& aDateTime) {
    Q_UNUSED(acomment); // the archive component never stored the comment
    const QByteArray entryName = (afilename.isEmpty() ? QStringLiteral("zip") : afilename).toUtf8();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archiveSource = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = archiveSource ? zip_open_from_source(archiveSource, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        const QString text = ZipErrorText(&error);
        if (archiveSource)
            zip_source_free(archiveSource);
        zip_error_fini(&error);
        throw EFolioError(text);
    }
    zip_source_keep(archiveSource);
    std::unique_ptr<zip_t, ZipArchiveCloser> guard(archive);

    zip_source_t* entrySource = zip_source_buffer(archive, fData.constData(), zip_uint64_t(fData.size()), 0);
    const zip_int64_t index = entrySource ? zip_file_add(archive, entryName.constData(), entrySource,
                                                         ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                          : -1;
    if (index < 0) {
        if (entrySource)
            zip_source_free(entrySource);
        const QString text = QString::fromUtf8(zip_strerror(archive));
        guard.reset();
        zip_source_free(archiveSource);
        zip_error_fini(&error);
        throw EFolioError(QStringLiteral("Zip: %1").arg(text));
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(archive, zip_uint64_t(index), time_t(aDateTime.toSecsSinceEpoch()), 0);
    // DOS attribute byte in the low bits: 0x20 is "archive".
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);
    if (zip_close(guard.get()) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(archive));
        zip_source_free(archiveSource);
        zip_error_fini(&error);
        throw EFolioError(QStringLiteral("Zip: %1").arg(text));
    }
    guard.release();

    QByteArray out;
    zip_stat_t st;
    if (zip_source_stat(archiveSource, &st) == 0 && zip_source_open(archiveSource) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_source_read(archiveSource, out.data(), st.size);
        zip_source_close(archiveSource);
        out.resize(got < 0 ? 0 : qsizetype(got));
    }
    zip_source_free(archiveSource);
    zip_error_fini(&error);
    fData = std::move(out);
    fPosition = 0;
}

void TQXRMemoryStream::Zip() { Zip(QStringLiteral("zip"), QString(), QDateTime::currentDateTime()); }

TExpandResult UnzipFirstFile(std::string_view archiveBytes, qint64 maxBytes, TZipEntry& entry) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), zip_uint64_t(archiveBytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        const QString text = ZipErrorText(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw EFolioError(QStringLiteral("Unzip: %1").arg(text));
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, ZipArchiveCloser> guard(archive);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith('/'))
            continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            throw EFolioError(QStringLiteral("Unzip: %1").arg(QString::fromUtf8(zip_strerror(archive))));
        QByteArray content;
        qint64 used = 0;
        zip_int64_t got;
        while ((got = zip_fread(file, RoomForChunk(content, used, maxBytes), kInflateChunk)) > 0) {
            if (used + got > maxBytes) {
                zip_fclose(file);
                return TExpandResult::TooLarge;
            }
            used += got;
        }
        const QString readError = got < 0 ? QString::fromUtf8(zip_file_strerror(file)) : QString();
        zip_fclose(file);
        if (got < 0)
            throw EFolioError(QStringLiteral("Unzip: %1").arg(readError));
        Finish(content, used);
        zip_uint32_t commentLength = 0;
        const char* comment = zip_file_get_comment(archive, zip_uint64_t(i), &commentLength, 0);
        entry.name = name;
        entry.comment = comment ? QString::fromUtf8(comment, commentLength) : QString();
        entry.date = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(st.mtime) : QDateTime();
        entry.bytes = std::move(content);
        return TExpandResult::Done;
    }
    return TExpandResult::NotPacked;
}

bool TQXRMemoryStream::Unzip(QString& afilename, QString& acomment, QDateTime& aDate) {
    TZipEntry entry;
    switch (UnzipFirstFile(ViewOf(fData), kMaxExpandedSize, entry)) {
    case TExpandResult::NotPacked:
        return false;
    case TExpandResult::TooLarge:
        throw EFolioError(QStringLiteral("Unzip: the entry expands beyond %1 MB and is taken as damaged.")
                              .arg(kMaxExpandedSize >> 20));
    case TExpandResult::Done:
        break;
    }
    afilename = entry.name;
    acomment = entry.comment;
    aDate = entry.date;
    fData = std::move(entry.bytes);
    fPosition = 0;
    return true;
}

void TQXRMemoryStream::Unzip() {
    QString name, comment;
    QDateTime date;
    Unzip(name, comment, date);
}

// ---------------------------------------------------------------- PCL helpers

QByteArray TQXRMemoryStream::RemovePCLMacro(int aMacroID) {
    const auto range = FindPCLMacro(ViewOf(fData), aMacroID);
    if (!range)
        return QByteArray();
    const auto [from, to] = *range;
    QByteArray macro = fData.mid(from, to - from);
    fData.remove(from, to - from);
    fPosition = 0;
    return macro;
}

TOrientation TQXRMemoryStream::GetOrientation() const {
    const bool portrait = fData.contains("\x1b&l0O") || fData.contains("\x1b&l0o");
    if (portrait)
        return pgPortrait;
    const bool landscape = fData.contains("\x1b&l1O") || fData.contains("\x1b&l1o");
    return landscape ? pgLandscape : NoOrientation;
}

QString TQXRMemoryStream::DoFindBadChar() const {
    QByteArray report;
    const QList<QByteArray> lines = SplitLines(fData);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray bad;
        for (char c : lines[i]) {
            const auto b = static_cast<unsigned char>(c);
            if (b != 0x09 && (b < 0x20 || b > 0x7E))
                bad.append(c);
        }
        if (bad.isEmpty())
            continue;
        report += "(" + QByteArray::number(i) + ") " + lines[i] + " has invalid chars: " + bad + "\n";
    }
    return FromAnsi(report);
}
