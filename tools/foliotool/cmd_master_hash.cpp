/*
 * Adds the master-hash command: it reads a password, draws a 16-byte salt from OpenSSL and prints
 * the MasterAccount setting built from the address, the password and that salt.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

#include <openssl/rand.h>

#include "server/Credentials.h"

namespace {

const char* kUsage = "master-hash ADDRESS   make the system-wide setting that turns the master account on: "
                     "the password is asked for (or read from standard input), the value to set is printed";

int MasterHash(QStringList args) {
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return Fail(QStringLiteral("usage: master-hash ADDRESS"));
    const QString password = ReadPassword();
    if (password.isEmpty())
        return Fail(QStringLiteral("master-hash: no password given"));
    QByteArray salt(16, '\0');
    // RAND_bytes returns 1 only on success; any other result stops the command, so the all-zero
    // buffer is never used as the salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        return Fail(QStringLiteral("master-hash: no random salt to be had"));
    // The iteration count is taken from a default-built TMasterAccount, so it matches the
    // account's default.
    const TMasterAccount account = TMasterAccount::Make(args[0], password, salt, TMasterAccount().iterations);
    Print(QStringLiteral("MasterAccount=") + account.Setting());
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(masterHash, "master-hash", kUsage, MasterHash)
