/*
 * Checks an update before it is used. A 32-byte Ed25519 public key comes either built into the
 * program or from a PEM file. SignatureMatches verifies a base64 signature of the downloaded bytes
 * with that key through OpenSSL, and UpdateCrc gives the zlib CRC-32 in the catalog's 8-digit
 * form. UnpackUpdateArchive opens a zip held in memory with libzip and reads out its files,
 * throwing EFolioError at the first limit that is passed, so a caller gets files only when every
 * entry stayed within the limits. The unique_ptr deleters here free OpenSSL keys and libzip
 * handles on every return and throw.
 */
#include "server/LiveUpdateChecks.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>
#include <zlib.h>

#include "platform/Errors.h"
#include "platform/Files.h"

#ifndef FOLIO_UPDATE_KEY
#define FOLIO_UPDATE_KEY ""
#endif

namespace {

// Ed25519 sizes: a raw public key is 32 bytes and a signature is 64. Any other length is refused
// before OpenSSL is called.
constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// Deleter that frees a key made from PEM or from raw bytes on every return path of the function
// that holds it.
struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// Copies the key's raw bytes. An empty array stands for failure, which includes OpenSSL reporting
// a length other than 32.
QByteArray RawPublicKey(EVP_PKEY* key) {
    size_t size = kKeyBytes;
    QByteArray raw(kKeyBytes, '\0');
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 || size != kKeyBytes)
        return QByteArray();
    return raw;
}

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only from memory.
struct TZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// Decodes the base64 text the build defines. Anything that does not decode to exactly 32 bytes
// yields an empty array, so callers test isEmpty rather than handle a parse error.
QByteArray BuiltInUpdateKey() {
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(FOLIO_UPDATE_KEY));
    return key.size() == kKeyBytes ? key : QByteArray();
}

std::optional<QByteArray> ReadUpdateKeyFile(const QString& fileName, QString& why) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    // Reads at most 64 KiB. A longer file is cut at that point, and a PEM block cut short fails to
    // parse below.
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    const TKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // A key of another algorithm parses without error but is refused here, because
    // SignatureMatches only verifies Ed25519.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        why = QStringLiteral("%1 holds no Ed25519 public key").arg(fileName);
        return std::nullopt;
    }
    return RawPublicKey(key.get());
}

bool SignatureMatches(const QByteArray& data, const QByteArray& signatureFile, const QByteArray& publicKey) {
    // Surrounding whitespace, such as a trailing newline in the signature file, is dropped before
    // decoding.
    const QByteArray signature = QByteArray::fromBase64(signatureFile.trimmed());
    if (signature.size() != kSignatureBytes || publicKey.size() != kKeyBytes)
        return false;
    const TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                               kKeyBytes));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 is verified in one shot: no digest is named at init, and the whole data goes to
    // EVP_DigestVerify at once. That call returns 1 only for a matching signature.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

QString UpdateCrc(const QByteArray& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a uInt length, so the data is fed in parts of 1 GiB. For example, 2.5 GiB goes in
    // as 1 GiB, 1 GiB and 0.5 GiB, which gives the same CRC as a single call would.
    for (qsizetype at = 0; at < data.size(); at += 1 << 30) {
        const qsizetype part = std::min<qsizetype>(data.size() - at, 1 << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData() + at), uInt(part));
    }
    // Zero-padded, upper-case hexadecimal, so empty data gives 00000000.
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

bool IsProgramImage(const QByteArray& bytes) {
    // The literal is split so the \x7f escape ends before the E. Written as one string, the hex
    // escape would also take E in as a digit.
    return bytes.startsWith("\x7f"
                            "ELF");
}

std::vector<TUnpackedFile> UnpackUpdateArchive(const QByteArray& archive, const TUnpackLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads the caller's bytes in place and, with the last flag 0, does not free them. The
    // archive therefore has to outlive zip, which holds within this call.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    std::unique_ptr<zip_t, TZipCloser> zip(source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)
                                                  : nullptr);
    // When opening fails, the source is still owned here and is freed, and the libzip error text
    // goes into the message. On success the opened archive owns the source.
    if (!zip) {
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw EFolioError(QStringLiteral("The update archive cannot be read: %1").arg(text));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // The entry count is checked before anything is read, so an archive with a huge number of
    // entries costs no decompression.
    if (count > limits.entries)
        throw EFolioError(QStringLiteral("The update archive holds %1 entries, more than the %2 an update may have.")
                              .arg(count)
                              .arg(limits.entries));
    std::vector<TUnpackedFile> files;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // Entries libzip cannot describe, or that have no name, are skipped rather than failing
        // the whole update.
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString name = QString::fromUtf8(st.name);
        // Folder entries end in '/' and carry no content of their own.
        if (name.endsWith(u'/'))
            continue;
        // An unknown packed size counts as 0. The max with 1 below then still allows ratio bytes
        // for such an entry.
        const qint64 stored = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        // The sizes the archive declares are checked first, the bytes that really come out as well.
        const qint64 entryLimit = std::min(
            {limits.entryBytes, limits.totalBytes - total, std::max<qint64>(stored, 1) * limits.ratio});
        const auto tooLarge = [&] {
            return EFolioError(QStringLiteral("The update archive's entry %1 expands beyond what an update may "
                                              "(%2 MB each, %3 MB in all, %4 times its packed size): it is not "
                                              "unpacked.")
                                   .arg(name)
                                   .arg(limits.entryBytes >> 20)
                                   .arg(limits.totalBytes >> 20)
                                   .arg(limits.ratio));
        };
        // Worked example: an entry packed to 2 KB under the default limits may expand to min(256
        // MiB, what remains of 512 MiB, 2 KB × 100 = 200 KB). A declared size above that is
        // refused before any byte is inflated.
        if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > entryLimit)
            throw tooLarge();
        std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(zip.get(), zip_uint64_t(i), 0));
        if (!file)
            throw EFolioError(QStringLiteral("The update archive cannot be read: %1")
                                  .arg(QString::fromUtf8(zip_strerror(zip.get()))));
        QByteArray content;
        char chunk[16384];
        zip_int64_t got;
        // Declared sizes can be false, so the running length is also checked for each 16 KiB
        // chunk. Reading stops at the first chunk that would pass the limit.
        while ((got = zip_fread(file.get(), chunk, sizeof chunk)) > 0) {
            if (content.size() + got > entryLimit)
                throw tooLarge();
            content.append(chunk, got);
        }
        // A negative read marks an entry that cannot be inflated, which is reported apart from the
        // size limits.
        if (got < 0)
            throw EFolioError(QStringLiteral("The update archive's entry %1 is damaged: %2")
                                  .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
        total += content.size();
        // Only the file-name part is kept, so entries from different folders can end up with the
        // same name. Both are kept, in archive order.
        files.push_back({FileNamePart(name), std::move(content)});
    }
    return files;
}
