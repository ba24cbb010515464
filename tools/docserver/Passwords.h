#pragma once

#include <QByteArray>
#include <QQueue>
#include <QSet>
#include <QString>

// Account passwords as the server keeps them: a salted PBKDF2-HMAC-SHA256 digest written as
// "pbkdf2-sha256$ITERATIONS$SALT$DIGEST" (salt and digest in Base64), never the password.
namespace Passwords {

constexpr int kIterations = 100000;

// A new record for the password with a fresh random salt.
QString Hash(const QString& password);
// Whether the password matches the record. A record that cannot be read matches nothing.
bool Matches(const QString& record, const QString& password);
// Whether the text has the shape of a record.
bool IsRecord(const QString& text);

// PBKDF2-HMAC-SHA256 of the bytes; length bytes of output.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// Checks passwords against records, and remembers for the life of the process which password
// matched which record, and the last few that did not, so that a client repeating itself does not
// make the server pay for PBKDF2 on every request. What it remembers is an HMAC under a key of its
// own made at random, never the password.
class TChecker {
public:
    TChecker();
    bool Matches(const QString& record, const QString& password);

    static constexpr int kRememberedMisses = 1024;

private:
    QByteArray Token(const QString& record, const QString& password) const;

    QByteArray fKey;
    QSet<QByteArray> fMatched;
    QSet<QByteArray> fMissed;
    QQueue<QByteArray> fMissOrder; // oldest first, forgotten first
};

} // namespace Passwords
