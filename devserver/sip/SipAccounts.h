#pragma once
// SIP credentials of devserver's accounts: the account password digest that the engine computes from
// the user's password and the salt setting, kept with the account record as "sipDigest" so that the
// SIP edge can check digest answers. The salt comes from the environment variable
// OL_DEVSERVER_SIP_SALT at start (or the test hook); without a salt no digest is kept and SIP
// registration of that account is refused.
#include <functional>
#include <optional>
#include <string>

namespace devserver::sip {

void setPasswordSalt(const std::string& salt);
bool hasPasswordSalt();
// The 32-character digest of the password with the current salt, or nothing while no salt is set.
std::optional<std::string> accountPasswordDigest(const std::string& password);

// Whether the SIP edge holds a live binding of the user (for the HTTP features); false until the edge
// installs its lookup.
void setBindingLookup(std::function<bool(const std::string& userId)> lookup);
bool hasLiveBinding(const std::string& userId);

} // namespace devserver::sip
