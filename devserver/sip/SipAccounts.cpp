#include "sip/SipAccounts.h"

#include "pjsip/sip_auth.h"

namespace devserver::sip {

void setPasswordSalt(const std::string& salt) { pjsip_auth_cfg_set(pjsip_auth_cfg_t{salt}); }

bool hasPasswordSalt() { return !pjsip_auth_cfg_get().password_salt.empty(); }

std::optional<std::string> accountPasswordDigest(const std::string& password)
{
    char out[32];
    if (pjsip_auth_create_password_digest(password, out) != PJ_SUCCESS)
        return std::nullopt;
    return std::string(out, sizeof out);
}

} // namespace devserver::sip
