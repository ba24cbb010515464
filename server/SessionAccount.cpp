/*
 * Looks up the one logged-in account by exact server address and copies its credentials into a
 * document set, marking it authenticated.
 */
#include "server/SessionAccount.h"

#include "docset/DocSet.h"

const TSessionAccount::TAccount* TSessionAccount::For(const QString& server) const {
    // An empty server never matches, even when the account was stored with an empty server.
    if (!fAccount || server.isEmpty() || fAccount->server != server)
        return nullptr;
    return &*fAccount;
}

bool TSessionAccount::ApplyTo(TDocSet& set, const QString& server) const {
    const TAccount* account = For(server);
    if (!account)
        return false;
    set.fuseremail = account->email;
    set.fuserPassword = account->password;
    set.fuserName = account->userName;
    set.fIsSuperUser = account->superUser;
    set.fAuthenticated = true;
    return true;
}
