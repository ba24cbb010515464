// The secret store's GLib headers come before any of Qt's, whose "signals" keyword they use.
#include <libsecret/secret.h>

#include "platform/AccountStore.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<TAccountStoreKind> gKind;

const char kSecretName[] = "org.freedesktop.secrets";

const SecretSchema* AccountSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.quillory.Folioview.Account";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The user the account belongs to on this machine.
QByteArray UserKey() { return QString::number(getuid()).toUtf8(); }

QString ErrorText(GError* error) {
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

// A Secret Service that is running now (asking does not start one: starting may ask the user to
// unlock a keyring, which a headless run cannot answer). Without a session bus there is none.
bool SecretServiceRuns() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kSecretName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    bool runs = false;
    if (reply) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        runs = owned;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return runs;
}

QString PrivateFolder() { return PerUserDataFolder() + QStringLiteral("private"); }

// The folder of the account file, the user's alone whatever it was before.
void MakePrivateFolder() {
    const QString folder = PrivateFolder();
    QDir().mkpath(folder);
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw EFolioError(QStringLiteral("Cannot make the folder %1 private").arg(folder));
}

QString ReadFromStore() {
    if (AccountStoreKind() == TAccountStoreKind::PrivateFile) {
        QFile file(AccountFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(AccountSchema(), nullptr, &error, "user", UserKey().constData(),
                                                nullptr);
    g_clear_error(&error);
    const QString text = secret ? QString::fromUtf8(secret) : QString();
    secret_password_free(secret);
    return text;
}

} // namespace

TAccountStoreKind AccountStoreKind() {
    if (!gKind)
        gKind = SecretServiceRuns() ? TAccountStoreKind::SecretService : TAccountStoreKind::PrivateFile;
    return *gKind;
}

void SetAccountStoreKind(std::optional<TAccountStoreKind> kind) { gKind = kind; }

QString AccountFile() { return QDir(PrivateFolder()).filePath(QStringLiteral("account")); }

QString AccountStoreDescription() {
    if (AccountStoreKind() == TAccountStoreKind::SecretService)
        return QStringLiteral("the desktop's secret store (Secret Service)");
    return AccountFile() + QStringLiteral(" (readable by you only; no secret store runs)");
}

QString ReadStoredAccount() {
    const QString older = GetDataZ();
    if (!older.isEmpty()) {
        try {
            StoreAccount(older);
            QXRRegistry().DeleteVal(QStringLiteral("DataZ"));
        } catch (const EFolioError&) {
            // Left where it was; the next start tries again.
        }
    }
    return ReadFromStore();
}

void StoreAccount(const QString& text) {
    if (AccountStoreKind() == TAccountStoreKind::PrivateFile) {
        if (text.isEmpty()) {
            QFile::remove(AccountFile());
            return;
        }
        MakePrivateFolder();
        WriteFileAtomically(AccountFile(), text.toUtf8(), TFileAccess::Private);
        return;
    }
    GError* error = nullptr;
    const bool done = text.isEmpty()
                          ? (secret_password_clear_sync(AccountSchema(), nullptr, &error, "user", UserKey().constData(),
                                                        nullptr),
                             error == nullptr)
                          : secret_password_store_sync(AccountSchema(), SECRET_COLLECTION_DEFAULT, "Folioview log-in",
                                                       text.toUtf8().constData(), nullptr, &error, "user",
                                                       UserKey().constData(), nullptr);
    if (!done)
        throw EFolioError(QStringLiteral("Cannot keep the log-in in the desktop's secret store: ") + ErrorText(error));
}
