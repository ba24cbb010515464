#include "server/Credentials.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/Log.h"
#include "platform/Settings.h"

namespace {

QString gKeyPart = QStringLiteral("UXVpbGxvcnkgRm9saW92aWV3IDQ=");
const TMasterAccount* gMaster = nullptr;

// The fixed key text of the scrambling: 18 lower-case hexadecimal characters.
const QByteArray kCRC = QByteArrayLiteral("5c1f0a93be27d4e86b");
// Salt of the account key derivation; the key's secret parts are the key part and the user.
const QByteArray kKeySalt = QByteArrayLiteral("Quillory Folioview DataZ");
constexpr int kKeyIterations = 100000;
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;
constexpr int kTagBytes = 32;

// A tag over IV and cipher text, so that a text enciphered under another key (another user, other
// key parts) or damaged reads as no account rather than as garbage.
QByteArray Tag(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key + "mac", QCryptographicHash::Sha256);
}

QByteArray Pbkdf2(const QByteArray& secret, const QByteArray& salt, int iterations) {
    QByteArray out(kKeyBytes, '\0');
    PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                      reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

struct TCipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-CBC with PKCS#7 padding; nothing when the cipher refuses the input.
std::optional<QByteArray> Cipher(const QByteArray& key, const QByteArray& iv, const QByteArray& input, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, TCipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                  reinterpret_cast<const unsigned char*>(key.constData()),
                                  reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray out(input.size() + kIvBytes, '\0');
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.constData()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
        return std::nullopt;
    out.resize(written + last);
    return out;
}

// The value of an "name=" argument, when one is given.
std::optional<QString> CommandLineValue(const QString& name) {
    const QString prefix = name + u'=';
    const QStringList& args = CommandLine();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (args[i].startsWith(prefix, Qt::CaseInsensitive))
            return args[i].mid(prefix.size());
    return std::nullopt;
}

} // namespace

QString ProgramKeyPart() { return gKeyPart; }
void SetProgramKeyPart(const QString& keyPart) { gKeyPart = keyPart; }

QString CurrentUserSID() {
    const uid_t uid = getuid();
    QString name = qEnvironmentVariable("USER");
    if (const passwd* pw = getpwuid(uid))
        name = QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("%1-%2").arg(name).arg(uid);
}

QByteArray Scramble(const QByteArray& input, const QByteArray& key) {
    QByteArray out = input;
    if (input.isEmpty() || key.isEmpty())
        return out;
    qsizetype k = key.size() - 1;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input[i] != key[k])
            out[i] = char(input[i] ^ key[k]);
        k = k == 0 ? key.size() - 1 : k - 1;
    }
    return out;
}

TMasterAccount TMasterAccount::Make(const QString& address, const QString& password, const QByteArray& salt,
                                    int iterations) {
    return {address, salt, Pbkdf2(password.toUtf8(), salt, iterations), iterations};
}

std::optional<TMasterAccount> TMasterAccount::FromSetting(const QString& text) {
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() != 4 || parts[0].isEmpty())
        return std::nullopt;
    bool number = false;
    const int iterations = parts[1].toInt(&number);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromHex(parts[3].toLatin1());
    if (!number || iterations < 1000 || salt.size() < 8 || hash.size() != kKeyBytes)
        return std::nullopt;
    return TMasterAccount{parts[0], salt, hash, iterations};
}

QString TMasterAccount::Setting() const {
    return QStringLiteral("%1:%2:%3:%4")
        .arg(address)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool TMasterAccount::Matches(const QString& email, const QString& password) const {
    if (email.compare(address, Qt::CaseInsensitive) != 0)
        return false;
    return Pbkdf2(password.toUtf8(), salt, iterations) == hash;
}

std::optional<TMasterAccount> MasterAccount() {
    if (gMaster)
        return *gMaster;
    return TMasterAccount::FromSetting(GetMasterAccountSetting());
}

bool IsMasterAccount(const QString& email, const QString& password) {
    const std::optional<TMasterAccount> master = MasterAccount();
    if (!master || !master->Matches(email, password))
        return false;
    LogLine(QStringLiteral("Login : the master account %1 was used by %2").arg(master->address, CurrentUserSID()));
    return true;
}

const TMasterAccount* SetMasterAccount(const TMasterAccount* account) {
    const TMasterAccount* previous = gMaster;
    gMaster = account;
    return previous;
}

TCredentials::TCredentials(const QString& aKeyPart1, const QString& aSID) : fCRC(kCRC), fSID(aSID) {
    fkeyPart1 = Scramble(QByteArray::fromBase64(aKeyPart1.toLatin1()), fCRC);
    fKey = Pbkdf2(fkeyPart1 + fSID.toUtf8(), kKeySalt, kKeyIterations);
}

QString TCredentials::encrypt() {
    if (const std::optional<TMasterAccount> master = MasterAccount();
        master && master->Matches(fuseremail, fuserPassword)) {
        fuseremail.clear();
        fuserPassword.clear();
    }
    const QByteArray plain = Scramble((fuseremail + u':' + fuserPassword).toUtf8(), fCRC);
    QByteArray iv(kIvBytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvBytes);
    const std::optional<QByteArray> cipher = Cipher(fKey, iv, plain, true);
    if (!cipher)
        return QString();
    const QByteArray data = iv + *cipher;
    return QString::fromLatin1((data + Tag(fKey, data)).toBase64());
}

void TCredentials::decrypt(const QString& aCipherText) {
    fuseremail.clear();
    fuserPassword.clear();
    if (!aCipherText.isEmpty()) {
        const QByteArray all = QByteArray::fromBase64(aCipherText.toLatin1());
        const QByteArray data = all.left(all.size() - kTagBytes);
        if (all.size() > kIvBytes + kTagBytes && (data.size() - kIvBytes) % kIvBytes == 0 &&
            Tag(fKey, data) == all.right(kTagBytes)) {
            if (const std::optional<QByteArray> plain = Cipher(fKey, data.left(kIvBytes), data.mid(kIvBytes), false)) {
                const QString text = QString::fromUtf8(Scramble(*plain, fCRC));
                const qsizetype colon = text.indexOf(u':');
                if (colon >= 0) {
                    fuseremail = text.left(colon);
                    // Everything after the first ":": a password may hold one itself.
                    fuserPassword = text.mid(colon + 1);
                }
            }
        }
    }
    if (const auto email = CommandLineValue(QStringLiteral("email")))
        fuseremail = *email;
    if (const auto password = CommandLineValue(QStringLiteral("password")))
        fuserPassword = *password;
}
