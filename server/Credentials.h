#pragma once

#include <QByteArray>
#include <QString>

// The program-wide key part of the stored account (Base64 text). The update check replaces it
// with the catalog's CRC of the program; credentials already set up keep their key.
QString ProgramKeyPart();
void SetProgramKeyPart(const QString& keyPart);

// The current user's identity as the credentials key and the upload queue use it: stable for
// the user on this machine (user name and uid).
QString CurrentUserSID();

// XOR of the input with the key walked backwards, leaving equal characters alone; applying it
// twice with the same key gives the input back.
QByteArray Scramble(const QByteArray& input, const QByteArray& key);

// The master account: it logs in without the server and is never stored. The program holds
// only a salted PBKDF2 hash of its password.
struct TMasterAccount {
    QString address;
    QByteArray salt;
    QByteArray hash;  // PBKDF2-HMAC-SHA256 of the password
    int iterations = 200000;

    static TMasterAccount Make(const QString& address, const QString& password, const QByteArray& salt,
                               int iterations);
    // Address and password compared exactly, or with letters in either case (the log-in does).
    bool Matches(const QString& email, const QString& password, bool ignoreCase) const;
};
const TMasterAccount& MasterAccount();
// Installs another master account (tests); nullptr restores the product's. Returns the previous.
const TMasterAccount* SetMasterAccount(const TMasterAccount* account);

// The account remembered for the current user, enciphered with AES-256-CBC under a key derived
// (PBKDF2) from the program's key part and the user's identity: only the same user on a program
// with the same key parts can read it back.
class TCredentials {
public:
    explicit TCredentials(const QString& aKeyPart1 = ProgramKeyPart(), const QString& aSID = CurrentUserSID());

    // The enciphered text of the account; the master account (in any case) is cleared first, never
    // stored.
    QString encrypt();
    // Fills the account from such a text (empty when it cannot be read), then lets the
    // "email=" and "password=" arguments of the command line replace the values.
    void decrypt(const QString& aCipherText);

    const QString& SID() const { return fSID; }

    QString fuseremail;
    QString fuserPassword;

private:
    QByteArray fCRC;
    QByteArray fkeyPart1;
    QString fSID;
    QByteArray fKey;
};
