#pragma once

#include <QString>
#include <optional>

// Where the remembered log-in account is kept: in the desktop's secret store (the Secret Service
// of GNOME Keyring, KWallet and the like) when one runs in the user's session, else in a file of
// its own that only the user can read (0600, in a 0700 folder). Never in the settings file.
enum class TAccountStoreKind { SecretService, PrivateFile };

// Decided once per run: the Secret Service when the session bus has one running.
TAccountStoreKind AccountStoreKind();
// Tests choose the store; std::nullopt decides again.
void SetAccountStoreKind(std::optional<TAccountStoreKind> kind);
// The file of the private-file store.
QString AccountFile();
// In words, for the About box.
QString AccountStoreDescription();

// The stored account text (as the credentials encipher it), empty when none is stored. An
// account that an earlier version kept in the settings ("DataZ") is moved into the store first,
// once, and removed from the settings.
QString ReadStoredAccount();
// Stores the account text; an empty text forgets it. Raises EFolioError when it cannot be kept.
void StoreAccount(const QString& text);
