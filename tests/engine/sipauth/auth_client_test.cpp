// Digest authentication client: RFC 2617 vectors, nonce counts in hexadecimal, the per-realm cache,
// 401/407 retries, refused challenges (Cookie, unknown algorithm) and the account password digest.
#include "pjlib/log.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No lock is needed here, because these tests start no threads and the log function runs on the
// test's own thread.
std::vector<std::string> g_lines;
void captureLog(int, const char* data, int len) { g_lines.emplace_back(data, static_cast<size_t>(len)); }

struct Auth : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("auth");
    pjsip_auth_clt_sess sess;
    // Texts of the parsed messages, kept until the test ends because parsed fields may point into
    // them. Growing the vector moves the strings, but texts of this length live on the heap and
    // their characters stay where they are.
    std::vector<std::string> keep;
    int oldLevel = pj_log_get_level();

    void SetUp() override
    {
        pjsip_errno_init();
        g_lines.clear();
        // The highest detail is switched on so that the check that a response is never logged
        // covers debug messages as well. TearDown restores the old level.
        pj_log_set_level(6);
        pj_log_set_log_func(&captureLog);
        ASSERT_EQ(pjsip_auth_clt_init(&sess), PJ_SUCCESS);
        // A fixed client nonce makes the digest repeatable, so the tests can compare it with
        // constants.
        sess.make_cnonce = [] { return std::string("0a4f113b"); };
        pjsip_cred_info cred;
        cred.realm = "example.com";
        cred.username = "alice";
        cred.data = "pw1";
        // Each realm has its own user name, so a test can tell from the answer which credential
        // was chosen.
        pjsip_cred_info proxyCred;
        proxyCred.realm = "proxy.net";
        proxyCred.username = "alice-p";
        proxyCred.data = "pw2";
        ASSERT_EQ(pjsip_auth_clt_set_credentials(&sess, {cred, proxyCred}), PJ_SUCCESS);
    }
    void TearDown() override
    {
        pj_log_set_log_func(nullptr);
        pj_log_set_level(oldLevel);
    }
    pjsip_msg* parse(const std::string& text)
    {
        keep.push_back(text);
        pjsip_msg* m = pjsip_parse_msg(pool.get(), keep.back().data(), keep.back().size(), nullptr);
        EXPECT_NE(m, nullptr) << text;
        return m;
    }
    pjsip_msg* request()
    {
        // CSeq 7 and the branch ending in "old" are the starting values; the retry tests check
        // that both are changed.
        return parse("REGISTER sip:example.com SIP/2.0\r\n"
                     "Via: SIP/2.0/TCP 127.0.0.1:5060;rport;branch=z9hG4bKold\r\n"
                     "From: <sip:alice@example.com>;tag=1\r\n"
                     "To: <sip:alice@example.com>\r\n"
                     "Call-ID: reg1\r\n"
                     "CSeq: 7 REGISTER\r\n"
                     "Content-Length: 0\r\n\r\n");
    }
    pjsip_msg* challenge(int code, const std::string& hdrs)
    {
        // The headers in hdrs go in just before Content-Length and must each end in CRLF. An empty
        // text gives a response without a challenge.
        return parse("SIP/2.0 " + std::to_string(code) + " Challenge\r\n"
                     "Via: SIP/2.0/TCP 127.0.0.1:5060;rport;branch=z9hG4bKold\r\n"
                     "From: <sip:alice@example.com>;tag=1\r\n"
                     "To: <sip:alice@example.com>;tag=2\r\n"
                     "Call-ID: reg1\r\n"
                     "CSeq: 7 REGISTER\r\n" +
                     hdrs + "Content-Length: 0\r\n\r\n");
    }
    static const pjsip_digest_credential* answer(const pjsip_msg* m, pjsip_hdr_e type, std::string_view realm)
    {
        // Several answers of one type can stand in a message, one per realm, so the search goes on
        // behind each header until the realm fits. The result points into the message, or is null
        // when no answer fits.
        for (auto* h = static_cast<const pjsip_authorization_hdr*>(pjsip_msg_find_hdr(m, type, nullptr)); h;
             h = static_cast<const pjsip_authorization_hdr*>(pjsip_msg_find_hdr(m, type, h->next)))
            if (h->credential.digest.realm == realm)
                return &h->credential.digest;
        return nullptr;
    }
    static int count(const pjsip_msg* m, pjsip_hdr_e type)
    {
        int n = 0;
        // The header list is a ring with m->hdr as its head, so the walk ends on coming back to
        // the head.
        for (const pjsip_hdr* h = m->hdr.next; h != &m->hdr; h = h->next)
            n += h->type == type;
        return n;
    }
    static std::string print(const pjsip_msg* m)
    {
        // The buffer is one byte larger than the size passed on, which leaves room for a
        // terminator. A negative length means that printing failed and gives a text that no header
        // search will match.
        std::string out(PJSIP_MAX_PKT_LEN + 1, '\0');
        pj_ssize_t n = pjsip_msg_print(m, out.data(), PJSIP_MAX_PKT_LEN);
        return n < 0 ? std::string("<fail>") : out.substr(0, static_cast<size_t>(n));
    }
    bool logged(std::string_view text) const
    {
        for (const auto& l : g_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// The server offers two kinds of qop, and the tests expect the client to pick auth.
const std::string kDigestQop =
    "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", qop=\"auth,auth-int\", algorithm=MD5\r\n";

TEST(AuthDigest, Rfc2617Section35Example)
{
    pjsip_cred_info plain;
    plain.realm = "testrealm@host.com";
    plain.username = "Mufasa";
    plain.data = "Circle Of Life";
    pjsip_cred_info ha1 = plain;
    ha1.data_type = PJSIP_CRED_DATA_DIGEST;
    // The hex is in upper case on purpose. Hashing it as it stands would give another response
    // than the password does, so the digest code has to bring it to lower case first.
    ha1.data = "939E7578ED9E3C518A452ACEE763BCE9"; // MD5("Mufasa:testrealm@host.com:Circle Of Life")
    pjsip_cred_info badHa1 = ha1;
    badHa1.data = "939e7578";
    struct Case {
        const char* name;
        const pjsip_cred_info* cred;
        const char* qop;
        pj_status_t status;
        const char* response;
    } cases[] = {
        {"qop auth (the RFC's response)", &plain, "auth", PJ_SUCCESS, "66e7128c4fbc588fcd16d09cde9d8482"},
        {"HA1 credential gives the same", &ha1, "auth", PJ_SUCCESS, "66e7128c4fbc588fcd16d09cde9d8482"},
        {"qop absent: RFC 2069 form", &plain, "", PJ_SUCCESS, "670fd8c2df070c60b045671b8b24ff02"},
        {"HA1 that is not 32 hex digits", &badHa1, "auth", PJ_EINVAL, ""},
    };
    for (const auto& c : cases) {
        std::string r;
        // The nonce count and client nonce are passed in every case, but without qop they stay out
        // of the hash, which is why the third response differs.
        EXPECT_EQ(pjsip_auth_create_digest(&r, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", c.qop,
                                           "/dir/index.html", "testrealm@host.com", *c.cred, "GET"),
                  c.status)
            << c.name;
        if (c.status == PJ_SUCCESS) {
            EXPECT_EQ(r, c.response) << c.name;
        }
    }
}

TEST(AuthDigest, NonceCountIsEightHexDigits)
{
    EXPECT_EQ(pjsip_auth_format_nc(1), "00000001");
    // The field is hexadecimal, so 10 becomes 0000000a and not 00000010, which would mean 16.
    EXPECT_EQ(pjsip_auth_format_nc(10), "0000000a");
    EXPECT_EQ(pjsip_auth_format_nc(255), "000000ff");
    EXPECT_EQ(pjsip_auth_format_nc(0xffffffffu), "ffffffff");
}

TEST_F(Auth, Answers401WithQopAuthAndNeverLogsTheResponse)
{
    pjsip_msg* req = request();
    pjsip_msg* out = nullptr;
    // The retry is built as a copy with a new CSeq, 7 + 1 = 8, and the original request must come
    // out without an Authorization header.
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, kDigestQop), req, pool.get(), &out), PJ_SUCCESS);
    const auto* d = answer(out, PJSIP_H_AUTHORIZATION, "example.com");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->username, "alice");
    EXPECT_EQ(d->nonce, "n1");
    EXPECT_EQ(d->uri, "sip:example.com");
    EXPECT_EQ(d->qop, "auth");
    EXPECT_EQ(d->nc, "00000001");
    EXPECT_EQ(d->cnonce, "0a4f113b");
    EXPECT_EQ(d->response, "7c553290a85e31f14ff4b3e94c4ab58e");
    EXPECT_EQ(count(out, PJSIP_H_PROXY_AUTHORIZATION), 0);
    EXPECT_EQ(static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(out, PJSIP_H_CSEQ, nullptr))->cseq, 8);
    // The retry is a new transaction and may not keep the old branch. It is left empty here so
    // that a new one can be filled in for sending.
    EXPECT_TRUE(static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(out, PJSIP_H_VIA, nullptr))->branch_param.empty());
    EXPECT_EQ(count(req, PJSIP_H_AUTHORIZATION), 0) << "the challenged request is left as it was";
    std::string text = print(out);
    EXPECT_NE(text.find("qop=auth, nc=00000001"), std::string::npos) << text;
    EXPECT_FALSE(logged("7c553290a85e31f14ff4b3e94c4ab58e"));
}

TEST_F(Auth, QopAbsentSendsNoNonceCount)
{
    pjsip_msg* out = nullptr;
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\r\n"),
                                        request(), pool.get(), &out),
              PJ_SUCCESS);
    const auto* d = answer(out, PJSIP_H_AUTHORIZATION, "example.com");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->response, "5961b4d98cfde8f758afe58340470fbc");
    // An answer to a challenge without qop must leave out qop, nc and cnonce together; a server
    // using the older form does not expect them.
    EXPECT_TRUE(d->qop.empty());
    EXPECT_TRUE(d->nc.empty());
    EXPECT_TRUE(d->cnonce.empty());
}

TEST_F(Auth, RealmCacheReusesTheChallengeAndCountsInHex)
{
    pjsip_msg* out = nullptr;
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, kDigestQop), request(), pool.get(), &out), PJ_SUCCESS);
    std::vector<std::string> responses;
    // The answer to the 401 was use number 1 of the nonce, so the requests built ahead of any new
    // challenge count from 2 to 10. The last of them is the first whose count needs a letter.
    for (int n = 2; n <= 10; ++n) {
        pjsip_msg* next = request();
        ASSERT_EQ(pjsip_auth_clt_init_req(&sess, pool.get(), next), PJ_SUCCESS);
        // Each round takes a fresh request, and exactly one answer must be added to it.
        ASSERT_EQ(count(next, PJSIP_H_AUTHORIZATION), 1);
        const auto* d = answer(next, PJSIP_H_AUTHORIZATION, "example.com");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nonce, "n1");
        EXPECT_EQ(d->nc, pjsip_auth_format_nc(static_cast<std::uint32_t>(n)));
        responses.emplace_back(d->response);
    }
    EXPECT_EQ(responses.back().size(), 32u);
    EXPECT_NE(responses.front(), responses.back());
    // After the tenth request (nc=0000000a, never "00000010") the count goes on in hexadecimal.
    pjsip_msg* eleventh = request();
    ASSERT_EQ(pjsip_auth_clt_init_req(&sess, pool.get(), eleventh), PJ_SUCCESS);
    EXPECT_NE(print(eleventh).find("nc=0000000b"), std::string::npos);

    // A new nonce for the realm starts counting again.
    sess.make_cnonce = [] { return std::string("c2"); };
    const std::string fresh =
        "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n2\", qop=\"auth\"\r\n";
    // The eleventh request already carries an answer with nonce n1. The copy must replace it,
    // because two answers for one realm would contradict each other.
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, fresh), eleventh, pool.get(), &out), PJ_SUCCESS);
    EXPECT_EQ(count(out, PJSIP_H_AUTHORIZATION), 1) << "the old answer for the realm is replaced";
    const auto* d = answer(out, PJSIP_H_AUTHORIZATION, "example.com");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nonce, "n2");
    EXPECT_EQ(d->nc, "00000001");
    EXPECT_EQ(d->cnonce, "c2");
}

TEST_F(Auth, SameNonceRefusedAgainFailsUnlessStale)
{
    pjsip_msg* out = nullptr;
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, kDigestQop), request(), pool.get(), &out), PJ_SUCCESS);
    // The request already holds an answer for nonce n1, so the same challenge means that the
    // credential was refused, and trying again would loop. The failing call must leave out as it
    // was, since the next call uses it as the request.
    EXPECT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, kDigestQop), out, pool.get(), &out),
              PJSIP_EFAILEDCREDENTIAL);
    const std::string stale =
        "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", stale=true, qop=\"auth\"\r\n";
    // With stale=true the server rejects only the nonce's age and not the password, so another try
    // is allowed. The nonce is still n1, so the count goes on to 2 instead of starting again.
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, stale), out, pool.get(), &out), PJ_SUCCESS);
    EXPECT_EQ(answer(out, PJSIP_H_AUTHORIZATION, "example.com")->nc, "00000002");
}

TEST_F(Auth, ProxyChallengeThenRegistrarChallenge)
{
    pjsip_msg* out = nullptr;
    // A 407 is answered in Proxy-Authorization with the credential of the proxy's realm.
    ASSERT_EQ(pjsip_auth_clt_reinit_req(
                  &sess, challenge(407, "Proxy-Authenticate: Digest realm=\"proxy.net\", nonce=\"p1\", qop=\"auth\"\r\n"),
                  request(), pool.get(), &out),
              PJ_SUCCESS);
    EXPECT_EQ(count(out, PJSIP_H_AUTHORIZATION), 0);
    const auto* p = answer(out, PJSIP_H_PROXY_AUTHORIZATION, "proxy.net");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->username, "alice-p");
    EXPECT_NE(print(out).find("Proxy-Authorization: Digest username=\"alice-p\""), std::string::npos);

    pjsip_msg* out2 = nullptr;
    // The retry for the proxy is now challenged by the registrar. Its proxy answer has to stay, or
    // the proxy would refuse the next request. Two retries take the CSeq from 7 to 9.
    ASSERT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, kDigestQop), out, pool.get(), &out2), PJ_SUCCESS);
    EXPECT_NE(answer(out2, PJSIP_H_PROXY_AUTHORIZATION, "proxy.net"), nullptr) << "the proxy's answer stays";
    EXPECT_NE(answer(out2, PJSIP_H_AUTHORIZATION, "example.com"), nullptr);
    EXPECT_EQ(static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(out2, PJSIP_H_CSEQ, nullptr))->cseq, 9);
}

TEST_F(Auth, RefusedChallengesGiveClearStatus)
{
    struct Case {
        const char* name;
        int code;
        std::string hdrs;
        pj_status_t status;
    } cases[] = {
        {"unknown algorithm", 401,
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", algorithm=SHA-512-256\r\n",
         PJSIP_EINVALIDALGORITHM},
        {"qop without auth", 401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", qop=\"auth-int\"\r\n",
         PJSIP_EINVALIDQOP},
        {"no credential for the realm", 401, "WWW-Authenticate: Digest realm=\"other.org\", nonce=\"n1\"\r\n",
         PJSIP_ENOCREDENTIAL},
        {"401 without a challenge", 401, "", PJSIP_EAUTHNOCHAL},
        {"not a challenge response", 403, kDigestQop, PJSIP_EINVALIDSTATUS},
    };
    for (const auto& c : cases) {
        pjsip_msg* out = nullptr;
        EXPECT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(c.code, c.hdrs), request(), pool.get(), &out), c.status)
            << c.name;
        // A refused challenge must hand out no request, so a caller cannot send a half-built one.
        EXPECT_EQ(out, nullptr) << c.name;
    }
}

TEST_F(Auth, CookieChallengeFailsAndIsCached)
{
    struct Case {
        const char* name;
        std::string hdrs;
    } cases[] = {
        {"cookie only", "WWW-Authenticate: cookie r=\"svc.example\", x=1\r\n"},
        {"digest then cookie", "WWW-Authenticate: Digest realm=\"other.org\", nonce=\"n1\"\r\n"
                               "WWW-Authenticate: Cookie r=\"svc.example\"\r\n"},
    };
    for (const auto& c : cases) {
        // Realm "*" fits every realm, so the failure cannot come from a missing credential.
        pjsip_auth_clt_set_credentials(&sess, {pjsip_cred_info{"*", "digest", "alice", 0, "pw"}});
        g_lines.clear();
        pjsip_msg* out = nullptr;
        EXPECT_EQ(pjsip_auth_clt_reinit_req(&sess, challenge(401, c.hdrs), request(), pool.get(), &out),
                  PJSIP_EFAILEDCREDENTIAL)
            << c.name;
        EXPECT_EQ(PJSIP_EFAILEDCREDENTIAL, 171100);
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_TRUE(logged("Cookie Authorization failed for realm svc.example: The cookie token may be expired"))
            << c.name;
        bool cached = false;
        // The realm is taken from the r parameter of the Cookie challenge and has to be remembered
        // even though the request failed.
        for (const auto& ca : sess.cached_auth)
            cached = cached || ca.realm == "svc.example";
        EXPECT_TRUE(cached) << c.name;
    }
    // A cached Cookie realm is never answered by pre-authorization.
    pjsip_msg* next = request();
    ASSERT_EQ(pjsip_auth_clt_init_req(&sess, pool.get(), next), PJ_SUCCESS);
    EXPECT_EQ(answer(next, PJSIP_H_AUTHORIZATION, "svc.example"), nullptr);
}

TEST(AuthPasswordDigest, SaltFromTheSetting)
{
    // Zero-filled with one byte more than the 32 digits. The digest function writes no terminator,
    // so the last byte keeps this zero, and the first byte shows whether a failed call wrote
    // anything.
    char out[33] = {};
    pjsip_auth_cfg_set({});
    EXPECT_EQ(pjsip_auth_create_password_digest("secret", out), PJ_EINVALIDOP) << "no salt configured";
    EXPECT_EQ(out[0], '\0');

    // The salt holds characters outside ASCII and is hashed as bytes, so the expected digests hold
    // only while this source is stored in the same encoding.
    pjsip_auth_cfg_set({"盐Salt，値-42"});
    struct Case {
        const char* name;
        const char* password;
        const char* digest;
    } cases[] = {
        {"password then salt", "secret", "6853b7ce75c42b8d6d928bfc5701eaca"},
        {"empty password: MD5 of the salt", "", "ba0b53be67b055a899e4243400ae5d36"},
    };
    for (const auto& c : cases) {
        // The second run shows that a call changes neither the salt nor the result of the next
        // one.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(pjsip_auth_create_password_digest(c.password, out), PJ_SUCCESS);
            EXPECT_EQ(std::string(out, 32), c.digest) << c.name;
        }
    }
    ASSERT_EQ(pjsip_auth_create_password_digest("secret", out), PJ_SUCCESS);
    EXPECT_NE(std::string(out, 32), "5ebe2294ecd0e0f08eab7690d2a6ee69") << "differs from the plain MD5";
    EXPECT_EQ(out[32], '\0') << "no terminating zero is written";

    // The digest answers as the HA1 of a realm "*" credential.
    pjsip_cred_info cred{"*", "digest", "alice", PJSIP_CRED_DATA_DIGEST, std::string(out, 32)};
    std::string r;
    EXPECT_EQ(pjsip_auth_create_digest(&r, "n", "00000001", "c", "auth", "sip:x", "any.realm", cred, "REGISTER"),
              PJ_SUCCESS);
    EXPECT_EQ(r.size(), 32u);
    // The salt is a process-wide setting, so it is cleared again for the tests that follow.
    pjsip_auth_cfg_set({});
}

} // namespace
