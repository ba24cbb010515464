#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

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

// The master account: it logs in without the server and is never stored. It is off unless an
// administrator sets the "MasterAccount" value of the system-wide settings to what Setting()
// gives (foliotool master-hash makes it): the address and a salted PBKDF2 hash of the password.
struct TMasterAccount {
    QString address;
    QByteArray salt;
    QByteArray hash; // PBKDF2-HMAC-SHA256 of the password
    int iterations = 200000;

    static TMasterAccount Make(const QString& address, const QString& password, const QByteArray& salt, int iterations);
    // "address:iterations:salt:hash", salt and hash in hexadecimal; nothing when the text is not one.
    static std::optional<TMasterAccount> FromSetting(const QString& text);
    QString Setting() const;
    // The address in any case (as mail does), the password exactly.
    bool Matches(const QString& email, const QString& password) const;
};
// The master account the system-wide settings set, or none (off).
std::optional<TMasterAccount> MasterAccount();
// Whether the e-mail and password are the master account's; each use is logged, never the password.
bool IsMasterAccount(const QString& email, const QString& password);
// Installs another master account (tests); nullptr goes back to the settings. Returns the previous.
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
