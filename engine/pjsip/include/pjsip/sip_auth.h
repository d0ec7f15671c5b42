#pragma once
// Client side of SIP authentication: credentials, the RFC 2617 digest (MD5, qop "auth" with cnonce
// and a hexadecimal nonce count), a per-realm cache of the last challenge, and the Authorization /
// Proxy-Authorization headers of a request. A "Cookie" challenge (the service rejecting the login
// token) is never answered: the challenged request fails with PJSIP_EFAILEDCREDENTIAL.
//
// Credential values and the headers built from them are secrets: nothing here logs them.
#include "pjsip/sip_errno.h"
#include "pjsip/sip_msg.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum pjsip_cred_data_type {
    PJSIP_CRED_DATA_PLAIN_PASSWD = 0, // data is the password
    PJSIP_CRED_DATA_DIGEST = 1,       // data is HA1 (or the account password digest), 32 hex characters
};

struct pjsip_cred_info {
    std::string realm;             // "*" answers a challenge of any realm
    std::string scheme = "digest"; // compared without regard to case
    std::string username;
    int data_type = PJSIP_CRED_DATA_PLAIN_PASSWD;
    std::string data;
};

// The last challenge of one realm and what was sent with it.
struct pjsip_cached_auth {
    std::string realm;
    bool is_proxy = false;      // 407 / Proxy-Authenticate
    std::string scheme;         // as challenged ("Digest", "Cookie")
    std::string nonce;
    std::string opaque;
    std::string algorithm;
    bool qop_auth = false;      // the challenge offered qop "auth"
    std::uint32_t nc = 0;       // nonce count of the last request sent with this nonce
    std::string cnonce;
};

struct pjsip_auth_clt_sess {
    std::mutex lock;
    std::vector<pjsip_cred_info> cred_info;
    std::vector<pjsip_cached_auth> cached_auth;
    // Client nonces; the default draws 32 random characters. Tests may fix it.
    std::string (*make_cnonce)() = nullptr;
};

pj_status_t pjsip_auth_clt_init(pjsip_auth_clt_sess* sess);
// Replaces the session's credentials (copied).
pj_status_t pjsip_auth_clt_set_credentials(pjsip_auth_clt_sess* sess, const std::vector<pjsip_cred_info>& cred);

// Pre-authorization: adds to req, for each realm whose challenge is cached, an Authorization (or
// Proxy-Authorization) header answering that challenge with the next nonce count. Headers are
// allocated from pool.
pj_status_t pjsip_auth_clt_init_req(pjsip_auth_clt_sess* sess, pj_pool_t* pool, pjsip_msg* req);

// Builds in *new_request (allocated from pool) a copy of the challenged request that answers every
// WWW-Authenticate / Proxy-Authenticate challenge of the 401 or 407 response: its CSeq is one more,
// the top Via has no branch (the transaction layer gives it a new one), headers answering the same
// realms are replaced. Results: 0, PJSIP_EINVALIDSTATUS (not 401/407), PJSIP_EAUTHNOCHAL,
// PJSIP_EFAILEDCREDENTIAL (a Cookie challenge, or the same nonce rejected again without "stale"),
// PJSIP_ENOCREDENTIAL, PJSIP_EINVALIDALGORITHM (other than MD5), PJSIP_EINVALIDQOP (qop offered
// without "auth"), PJSIP_EINVALIDAUTHSCHEME.
pj_status_t pjsip_auth_clt_reinit_req(pjsip_auth_clt_sess* sess, const pjsip_msg* response,
                                      const pjsip_msg* old_request, pj_pool_t* pool, pjsip_msg** new_request);

// RFC 2617 request-digest as 32 lower-case hexadecimal characters. qop empty: the RFC 2069 form
// without nc and cnonce. PJ_EINVAL when a digest credential's data is not 32 hexadecimal characters.
pj_status_t pjsip_auth_create_digest(std::string* result, std::string_view nonce, std::string_view nc,
                                     std::string_view cnonce, std::string_view qop, std::string_view uri,
                                     std::string_view realm, const pjsip_cred_info& cred, std::string_view method);

// Nonce count as sent on the wire: always 8 hexadecimal digits ("0000000a" for ten).
std::string pjsip_auth_format_nc(std::uint32_t nc);

// ---- account password digest ---------------------------------------------------------------------
// The salt appended to the password before hashing is a setting of the engine, given by its
// configuration at start-up; it has no built-in value.
struct pjsip_auth_cfg_t {
    std::string password_salt;
};
void pjsip_auth_cfg_set(const pjsip_auth_cfg_t& cfg);
pjsip_auth_cfg_t pjsip_auth_cfg_get();

// MD5 over the password's bytes followed by the salt's, as 32 lower-case hexadecimal characters
// written to out (no terminating zero). PJ_EINVALIDOP, and nothing written, while no salt is set:
// a digest without the service's salt could never match. The digest is a secret and is never logged.
pj_status_t pjsip_auth_create_password_digest(std::string_view password, char out[32]);
