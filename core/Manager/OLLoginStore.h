#pragma once
// Where the login manager keeps the account of the last successful login: the record in a keyed archive,
// its secrets (password, outside access token) in the keychain layer. No secret is ever archived.
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"

namespace OLLoginStore {

// Archives the account without its secrets and puts the secrets in the keychain layer.
void save(const OLLoginAccount& account);
// The stored account with its secrets filled back in, or null when none is stored.
OLLoginAccountPtr load();
// Removes the stored secrets; the archived record (passport, login type) stays for the login screen.
void clearSecrets();

} // namespace OLLoginStore

namespace OLAccountStore {
// The own account in the user's folder ("account.dat").
void save(const OLAccount& account);
std::shared_ptr<OLAccount> load(const QString& userId);
} // namespace OLAccountStore
