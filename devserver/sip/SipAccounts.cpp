/*
 * Derives account password digests with the salt held in pjsip's auth configuration, and answers
 * live-binding queries through a replaceable, mutex-guarded callback.
 */
#include "sip/SipAccounts.h"

#include <mutex>

#include "pjsip/sip_auth.h"

namespace devserver::sip {

void setPasswordSalt(const std::string& salt) { pjsip_auth_cfg_set(pjsip_auth_cfg_t{salt}); }

bool hasPasswordSalt() { return !pjsip_auth_cfg_get().password_salt.empty(); }

std::optional<std::string> accountPasswordDigest(const std::string& password)
{
    char out[32];
    if (pjsip_auth_create_password_digest(password, out) != PJ_SUCCESS)
        return std::nullopt;
    // The array has no room for a terminator, so the length is passed explicitly.
    return std::string(out, sizeof out);
}

} // namespace devserver::sip

namespace devserver::sip {

namespace {
std::mutex g_bindingMutex;
std::function<bool(const std::string&)> g_bindingLookup;
} // namespace

void setBindingLookup(std::function<bool(const std::string& userId)> lookup)
{
    std::lock_guard lock(g_bindingMutex);
    g_bindingLookup = std::move(lookup);
}

bool hasLiveBinding(const std::string& userId)
{
    // Calling a copy after unlocking lets a lookup run long, or call setBindingLookup itself,
    // without holding up or deadlocking on the mutex.
    std::function<bool(const std::string&)> lookup;
    {
        std::lock_guard lock(g_bindingMutex);
        lookup = g_bindingLookup;
    }
    return lookup && lookup(userId);
}

} // namespace devserver::sip
