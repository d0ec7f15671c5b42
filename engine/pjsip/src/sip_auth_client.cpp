// Client side of SIP digest authentication (RFC 2617) with the per-realm challenge cache, the
// refusal of "Cookie" challenges, and the account password digest.
#include "pjsip/sip_auth.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjlib/string.h"

#include <openssl/evp.h>

#include <cstdio>

namespace {

// Turns a 401 or 407 response into a repeated request with computed answers, and lets later
// requests carry answers up front. pjsip_auth_clt_reinit_req passes challenges through
// takeChallenge into the session's entry for their realm, picks a credential with findCred and has
// addAnswer put the header on a clone. pjsip_auth_clt_init_req reuses those entries for later
// requests without waiting for a new challenge. Both hold the session lock throughout, since the
// helpers return pointers into the session's lists. The salted password digest stands apart: it
// uses only the global configuration, whose salt must be set first.
constexpr const char* kSender = "sip_auth_client.c";

std::string toHex(const unsigned char* data, size_t len)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(len * 2, '0');
    for (size_t i = 0; i < len; ++i) {
        // High nibble first: the byte 0xAF becomes "af". Lower case matters, because these texts
        // are hashed again.
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

std::string md5Hex(std::string_view text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    return toHex(md, len);
}

bool isHex32(std::string_view s)
{
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::string join(std::initializer_list<std::string_view> parts)
{
    std::string out;
    // A flag rather than a test for empty output, so that an empty first part keeps its colon: "",
    // "r" gives ":r".
    bool first = true;
    for (std::string_view p : parts) {
        if (!first)
            out += ':';
        first = false;
        out += p;
    }
    return out;
}

std::string defaultCnonce()
{
    char buf[32];
    pj_create_random_string(buf, sizeof buf);
    // The buffer is filled to its end with no terminator, so the length is passed explicitly.
    return std::string(buf, sizeof buf);
}

// Whether a qop list ("auth,auth-int") offers "auth".
bool offersAuth(std::string_view qop)
{
    while (!qop.empty()) {
        size_t comma = qop.find(',');
        // For "auth-int, auth" the first item is "auth-int", which does not match; 9 characters
        // are dropped and " auth" matches once trimmed. Without a comma the item is the whole
        // rest.
        std::string_view item = qop.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (pj_iequals(item, "auth"))
            return true;
        if (comma == std::string_view::npos)
            break;
        qop.remove_prefix(comma + 1);
    }
    return false;
}

// An exact, case-sensitive realm match wins wherever it stands in the list; the first "*" entry is
// used only when the loop finds none. The result points into the session, so the caller must hold
// its lock.
const pjsip_cred_info* findCred(const pjsip_auth_clt_sess* sess, std::string_view realm)
{
    const pjsip_cred_info* wildcard = nullptr;
    for (const auto& c : sess->cred_info) {
        if (!pj_iequals(c.scheme, "digest"))
            continue;
        if (c.realm == realm)
            return &c;
        if (c.realm == "*" && !wildcard)
            wildcard = &c;
    }
    return wildcard;
}

pjsip_cached_auth* findCached(pjsip_auth_clt_sess* sess, std::string_view realm)
{
    for (auto& c : sess->cached_auth)
        if (c.realm == realm)
            return &c;
    return nullptr;
}

std::string requestUri(const pjsip_msg* req)
{
    std::string buf(PJSIP_MAX_PKT_LEN, '\0');
    // A missing URI and a failed print both end up as a negative length, hence an empty string.
    int n = req->line.req.uri ? pjsip_uri_print(PJSIP_URI_IN_REQ_URI, req->line.req.uri, buf.data(), buf.size()) : -1;
    return n < 0 ? std::string() : buf.substr(0, static_cast<size_t>(n));
}

// Removes the Authorization (or Proxy-Authorization) headers of req that answer realm.
void removeAnswers(pjsip_msg* req, pjsip_hdr_e type, std::string_view realm)
{
    for (pjsip_hdr* h = req->hdr.next; h != &req->hdr;) {
        // The successor is read before the erase, which may change the node's links.
        pjsip_hdr* next = h->next;
        if (h->type == type && static_cast<pjsip_authorization_hdr*>(h)->credential.digest.realm == realm)
            pj_list_erase(h);
        h = next;
    }
}

// Adds to req the header answering the cached challenge with its current nonce count.
pj_status_t addAnswer(pj_pool_t* pool, pjsip_msg* req, const pjsip_cached_auth& ca, const pjsip_cred_info& cred)
{
    std::string uri = requestUri(req);
    std::string nc = ca.qop_auth ? pjsip_auth_format_nc(ca.nc) : std::string();
    std::string_view qop = ca.qop_auth ? "auth" : "";
    std::string response;
    // The digest comes before any change to req, so a credential that cannot be used leaves the
    // message as it was.
    pj_status_t st = pjsip_auth_create_digest(&response, ca.nonce, nc, ca.qop_auth ? ca.cnonce : "", qop, uri,
                                              ca.realm, cred, req->line.req.method.name);
    if (st != PJ_SUCCESS)
        return st;
    pjsip_authorization_hdr* h =
        ca.is_proxy ? pjsip_proxy_authorization_hdr_create(pool) : pjsip_authorization_hdr_create(pool);
    if (!h)
        return PJ_ENOMEM;
    auto& d = h->credential.digest;
    h->scheme = "Digest";
    // The header gets pool copies because the cache entry's strings are replaced when a new nonce
    // arrives, while the message may live on.
    d.username = pj_strdup_sv(pool, cred.username);
    d.realm = pj_strdup_sv(pool, ca.realm);
    d.nonce = pj_strdup_sv(pool, ca.nonce);
    d.uri = pj_strdup_sv(pool, uri);
    d.response = pj_strdup_sv(pool, response);
    d.algorithm = pj_strdup_sv(pool, ca.algorithm);
    d.opaque = pj_strdup_sv(pool, ca.opaque);
    if (ca.qop_auth) {
        d.qop = "auth";
        d.nc = pj_strdup_sv(pool, nc);
        d.cnonce = pj_strdup_sv(pool, ca.cnonce);
    }
    // Must run before the new header is added, since that one has the same type and realm and
    // would be removed too.
    removeAnswers(req, h->type, ca.realm);
    pjsip_msg_add_hdr(req, h);
    return PJ_SUCCESS;
}

// Takes one Digest challenge into the cache entry; fails for what this client cannot answer.
pj_status_t takeChallenge(pjsip_auth_clt_sess* sess, pjsip_cached_auth* ca, const pjsip_digest_challenge& ch)
{
    // A challenge without an algorithm means MD5.
    if (!ch.algorithm.empty() && !pj_iequals(ch.algorithm, "MD5"))
        return PJSIP_EINVALIDALGORITHM;
    bool qopAuth = offersAuth(ch.qop);
    // An empty qop is accepted and leads to the older digest form without count and cnonce; a list
    // without "auth" is refused.
    if (!ch.qop.empty() && !qopAuth)
        return PJSIP_EINVALIDQOP;
    if (ca->nonce == ch.nonce && ca->nc > 0 && !ch.stale)
        return PJSIP_EFAILEDCREDENTIAL; // our answer to this very nonce was refused
    // A new nonce restarts the count and gets a new cnonce. A stale challenge that repeats the
    // nonce keeps both and just counts on.
    if (ca->nonce != ch.nonce) {
        ca->nonce = std::string(ch.nonce);
        ca->nc = 0;
        ca->cnonce = sess->make_cnonce ? sess->make_cnonce() : defaultCnonce();
    }
    ca->scheme = "Digest";
    ca->opaque = std::string(ch.opaque);
    ca->algorithm = std::string(ch.algorithm);
    ca->qop_auth = qopAuth;
    // Counts without qop as well, since a count above 0 is what marks the nonce as already
    // answered when it comes back.
    ++ca->nc;
    return PJ_SUCCESS;
}

std::mutex g_cfgLock;
pjsip_auth_cfg_t g_cfg;

} // namespace

std::string pjsip_auth_format_nc(std::uint32_t nc)
{
    // Eight digits and the terminator: a count of 10 gives "0000000a".
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", nc);
    return std::string(buf, 8);
}

pj_status_t pjsip_auth_create_digest(std::string* result, std::string_view nonce, std::string_view nc,
                                     std::string_view cnonce, std::string_view qop, std::string_view uri,
                                     std::string_view realm, const pjsip_cred_info& cred, std::string_view method)
{
    std::string ha1;
    if (cred.data_type == PJSIP_CRED_DATA_DIGEST) {
        if (!isHex32(cred.data))
            return PJ_EINVAL;
        ha1 = cred.data;
        // The stored digest is hashed as text, so upper-case digits would give a different
        // response from the lower-case form the server computes.
        for (char& c : ha1)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
    } else {
        // The realm is the challenge's own, even when the credential was chosen through "*".
        ha1 = md5Hex(join({cred.username, realm, cred.data}));
    }
    std::string ha2 = md5Hex(join({method, uri}));
    *result = qop.empty() ? md5Hex(join({ha1, nonce, ha2})) : md5Hex(join({ha1, nonce, nc, cnonce, qop, ha2}));
    return PJ_SUCCESS;
}

pj_status_t pjsip_auth_clt_init(pjsip_auth_clt_sess* sess)
{
    if (!sess)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(sess->lock);
    sess->cred_info.clear();
    sess->cached_auth.clear();
    return PJ_SUCCESS;
}

pj_status_t pjsip_auth_clt_set_credentials(pjsip_auth_clt_sess* sess, const std::vector<pjsip_cred_info>& cred)
{
    if (!sess)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(sess->lock);
    // Cached challenges stay; the next request looks its credential up anew and so answers them
    // with the new list.
    sess->cred_info = cred;
    return PJ_SUCCESS;
}

pj_status_t pjsip_auth_clt_init_req(pjsip_auth_clt_sess* sess, pj_pool_t* pool, pjsip_msg* req)
{
    if (!sess || !pool || !req || req->type != PJSIP_REQUEST_MSG)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(sess->lock);
    for (auto& ca : sess->cached_auth) {
        // Skips entries last marked "Cookie" and those that never received a nonce.
        if (ca.scheme != "Digest" || ca.nonce.empty())
            continue;
        const pjsip_cred_info* cred = findCred(sess, ca.realm);
        if (!cred)
            continue;
        // The challenge's first answer used count 1, so the next request sends 00000002; a server
        // may refuse a count it has already seen for the nonce.
        if (ca.qop_auth)
            ++ca.nc;
        pj_status_t st = addAnswer(pool, req, ca, *cred);
        if (st != PJ_SUCCESS)
            return st;
    }
    return PJ_SUCCESS;
}

pj_status_t pjsip_auth_clt_reinit_req(pjsip_auth_clt_sess* sess, const pjsip_msg* response,
                                      const pjsip_msg* old_request, pj_pool_t* pool, pjsip_msg** new_request)
{
    if (!sess || !response || !old_request || !pool || !new_request || old_request->type != PJSIP_REQUEST_MSG)
        return PJ_EINVAL;
    if (response->type != PJSIP_RESPONSE_MSG ||
        (response->line.status.code != PJSIP_SC_UNAUTHORIZED &&
         response->line.status.code != PJSIP_SC_PROXY_AUTHENTICATION_REQUIRED))
        return PJSIP_EINVALIDSTATUS;

    std::lock_guard<std::mutex> g(sess->lock);
    // Work goes on in a clone, and *new_request is written only on success. Any challenge that
    // cannot be answered ends the call with its error.
    pjsip_msg* req = pjsip_msg_clone(pool, old_request);
    if (!req)
        return PJ_ENOMEM;
    bool answered = false;
    for (const pjsip_hdr* h = response->hdr.next; h != &response->hdr; h = h->next) {
        if (h->type != PJSIP_H_WWW_AUTHENTICATE && h->type != PJSIP_H_PROXY_AUTHENTICATE)
            continue;
        const auto* chal = static_cast<const pjsip_www_authenticate_hdr*>(h);
        const pjsip_digest_challenge& ch = chal->challenge.digest;
        pjsip_cached_auth* ca = findCached(sess, ch.realm);
        if (!ca) {
            // The entry is looked up again for each challenge, so no pointer is kept across this
            // insertion.
            sess->cached_auth.emplace_back();
            ca = &sess->cached_auth.back();
            ca->realm = std::string(ch.realm);
        }
        // Decides whether addAnswer builds a Proxy-Authorization or an Authorization header.
        ca->is_proxy = h->type == PJSIP_H_PROXY_AUTHENTICATE;
        if (pj_iequals(chal->scheme, "Cookie")) {
            // This mark makes pjsip_auth_clt_init_req pass over the realm until a Digest challenge
            // replaces it.
            ca->scheme = "Cookie";
            PJ_LOG(4, (kSender, "Cookie Authorization failed for realm %.*s: The cookie token may be expired",
                       static_cast<int>(ch.realm.size()), ch.realm.data()));
            return PJSIP_EFAILEDCREDENTIAL;
        }
        if (!pj_iequals(chal->scheme, "Digest"))
            return PJSIP_EINVALIDAUTHSCHEME;
        pj_status_t st = takeChallenge(sess, ca, ch);
        if (st != PJ_SUCCESS) {
            PJ_LOG(3, (kSender, "Unable to answer the challenge of realm %.*s (status %d)",
                       static_cast<int>(ch.realm.size()), ch.realm.data(), st));
            return st;
        }
        const pjsip_cred_info* cred = findCred(sess, ca->realm);
        if (!cred) {
            PJ_LOG(3, (kSender, "No credential for realm %.*s", static_cast<int>(ch.realm.size()), ch.realm.data()));
            return PJSIP_ENOCREDENTIAL;
        }
        st = addAnswer(pool, req, *ca, *cred);
        if (st != PJ_SUCCESS)
            return st;
        answered = true;
    }
    if (!answered)
        return PJSIP_EAUTHNOCHAL;

    // The retry is a new request in the same sequence, so CSeq 1 becomes 2.
    if (auto* cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(req, PJSIP_H_CSEQ, nullptr)))
        ++cseq->cseq;
    // Only the topmost Via is cleared: with the old branch the retry would be taken for a
    // retransmission of the refused request.
    if (auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(req, PJSIP_H_VIA, nullptr)))
        via->branch_param = {};
    *new_request = req;
    return PJ_SUCCESS;
}

void pjsip_auth_cfg_set(const pjsip_auth_cfg_t& cfg)
{
    std::lock_guard<std::mutex> g(g_cfgLock);
    g_cfg = cfg;
}

pjsip_auth_cfg_t pjsip_auth_cfg_get()
{
    // Returns a copy made under the lock, so the caller's value is unaffected by a later set.
    std::lock_guard<std::mutex> g(g_cfgLock);
    return g_cfg;
}

pj_status_t pjsip_auth_create_password_digest(std::string_view password, char out[32])
{
    std::string text(password);
    {
        // The lock covers only the salt's check and append; hashing runs after its release.
        // Without a salt, out is left untouched.
        std::lock_guard<std::mutex> g(g_cfgLock);
        if (g_cfg.password_salt.empty())
            return PJ_EINVALIDOP;
        text += g_cfg.password_salt;
    }
    std::string hex = md5Hex(text);
    // Writes exactly 32 hexadecimal characters and no terminator, so the caller must not treat out
    // as a C string.
    hex.copy(out, 32);
    return PJ_SUCCESS;
}
