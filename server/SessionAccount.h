#pragma once

#include <QString>
#include <optional>

class TDocSet;

// The account that logged in during this run. It stays in force for every package the program
// works on with the same document server until the user logs in again (or out) or the program
// ends: a package opened after the log-in is authenticated by it without asking again.
class TSessionAccount {
public:
    struct TAccount {
        QString server; // the request-handler address the account was checked against
        QString email;
        QString password;
        QString userName; // the server's name for the user
        bool superUser = false;
    };

    void LoggedIn(TAccount account) { fAccount = std::move(account); }
    void Forget() { fAccount.reset(); }

    // The account in force for packages of that server; nullptr when nobody logged in to it.
    const TAccount* For(const QString& server) const;
    // Gives the set the account in force for the server: its user, password and authentication.
    // True when the set is authenticated by it; a set no account is in force for is left alone.
    bool ApplyTo(TDocSet& set, const QString& server) const;

private:
    std::optional<TAccount> fAccount;
};
