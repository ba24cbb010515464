/*
 * Turns account passwords into salted PBKDF2-HMAC-SHA256 records, reads such records back and
 * checks a password against one. Hash and Matches share one record format with four "$"-separated
 * fields. Read validates that format and its ranges before any costly derivation. TChecker puts a
 * cache in front of Matches, keyed by an HMAC of record and password under a per-process random
 * key. Every hit is kept; misses are kept in a bounded first-in-first-out list.
 */
#include "Passwords.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace Passwords {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// A record from elsewhere cannot make one log-in cost minutes.
constexpr int kMostIterations = 10'000'000;

} // namespace

// Throws rather than returning a zeroed buffer when OpenSSL reports failure, so a failed
// derivation can never compare equal to anything.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

namespace {

// Throws when the generator cannot supply bytes, so a salt or key is never left all zero.
QByteArray RandomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

} // namespace

// A 16-byte salt gives 24 Base64 characters and a 32-byte digest gives 44, so a record reads
// "pbkdf2-sha256$100000$" followed by 24 characters, "$" and 44 characters.
QString Hash(const QString& password) {
    const QByteArray salt = RandomBytes(kSaltBytes);
    const QByteArray digest = Pbkdf2Sha256(password.toUtf8(), salt, kIterations, kDigestBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(digest.toBase64()));
}

namespace {

struct TRecord {
    int iterations = 0;
    QByteArray salt, digest;
};

// Base64 never contains "$", so splitting on it yields exactly four fields for any record Hash
// wrote.
bool Read(const QString& text, TRecord& record) {
    const QStringList parts = text.split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool number = false;
    record.iterations = parts[1].toInt(&number);
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    record.salt = *salt;
    record.digest = *digest;
    // The record's fields are filled even when the text is rejected; callers use them only on
    // true. The bounds keep iterations within 1 to 10,000,000 and the digest within 16 to 64
    // bytes.
    return number && record.iterations > 0 && record.iterations <= kMostIterations && salt && digest &&
           !record.salt.isEmpty() && record.digest.size() >= 16 && record.digest.size() <= 64;
}

} // namespace

bool IsRecord(const QString& text) {
    TRecord record;
    return Read(text, record);
}

bool Matches(const QString& record, const QString& password) {
    TRecord stored;
    if (!Read(record, stored))
        return false;
    // The new digest takes the stored digest's length, so a 20-byte stored digest is compared
    // against a 20-byte derivation.
    const QByteArray digest = Pbkdf2Sha256(password.toUtf8(), stored.salt, stored.iterations,
                                           int(stored.digest.size()));
    // CRYPTO_memcmp takes time independent of where the bytes differ.
    return CRYPTO_memcmp(digest.constData(), stored.digest.constData(), size_t(digest.size())) == 0;
}

// The key is new on every start, so remembered tokens mean nothing to another process.
TChecker::TChecker() : fKey(RandomBytes(32)) {}

QByteArray TChecker::Token(const QString& record, const QString& password) const {
    // The NUL between the parts keeps ("ab", "c") and ("a", "bc") from giving the same message.
    const QByteArray message = record.toUtf8() + '\0' + password.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), fKey.constData(), int(fKey.size()), reinterpret_cast<const unsigned char*>(message.constData()),
         size_t(message.size()), mac, &length);
    return QByteArray(reinterpret_cast<const char*>(mac), int(length));
}

// The remembered sets are consulted first, and PBKDF2 runs only for a pair not seen before. Hits
// are never forgotten.
bool TChecker::Matches(const QString& record, const QString& password) {
    const QByteArray token = Token(record, password);
    if (fMatched.contains(token))
        return true;
    if (fMissed.contains(token))
        return false;
    if (Passwords::Matches(record, password)) {
        fMatched.insert(token);
        return true;
    }
    // When the list is full, the oldest miss is dropped before the new one is added, so at most
    // 1024 misses are kept. fMissed and fMissOrder always hold the same tokens, because a known
    // miss returns above without being queued again.
    if (fMissOrder.size() == kRememberedMisses)
        fMissed.remove(fMissOrder.dequeue());
    fMissed.insert(token);
    fMissOrder.enqueue(token);
    return false;
}

} // namespace Passwords
