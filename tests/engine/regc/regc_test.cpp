// The registration client against an in-process registrar on loopback, with the client's clock
// injected: service headers and their order, the 30-second busy rule with PJSIP_EBUSY and the late
// result that is ignored, digest answers, Cookie refusal, 423 Min-Expires, the refresh timer, the
// REGISTER time-out and unregistration.
#include "pjsip/sip_reg.h"

#include "pjsip/sip_service_hdr.h"

#include "pjlib/log.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Regc;
// onRequest and onReg are static functions and reach the running test through this pointer.
Regc* g_fx = nullptr;
std::mutex g_log_mutex;
std::vector<std::string> g_log;

void captureLog(int, const char* data, int len)
{
    // Each message becomes its own entry, so logHas finds a text only when it lies within one
    // message.
    std::lock_guard lock(g_log_mutex);
    g_log.emplace_back(data, static_cast<size_t>(len));
}

// One scripted reply of the registrar. Replies are used in order, one per request, and a request
// that finds the queue empty gets a plain 200.
struct Answer {
    int code = 200;
    std::string headers; // extra header lines, each ending in CRLF
    bool hold = false;   // keep the request, answer nothing
};

struct Result {
    pj_status_t status;
    int code;
    pjsip_event_id_e cause;
    pj_int32_t expiration;
};

pj_uint32_t g_net_type = 0;
// The client is given this function instead of a value, so a test can change g_net_type between
// two REGISTERs and see the new name in the next one.
pj_uint32_t netType() { return g_net_type; }

struct Regc : ::testing::Test {
    // Milliseconds on the client's clock. Only the tests move it, so a client timer becomes due
    // exactly when a test adds the time, and it runs at the next handling of events. The registrar
    // keeps its normal clock.
    pj_int64_t nowMs = 5000000;
    pjsip_endpoint* ua = nullptr;
    pjsip_endpoint* registrar = nullptr;
    pjsip_module mod;
    std::deque<Answer> answers;
    std::vector<std::string> requests; // printed REGISTERs as the registrar saw them
    // Clones of the requests left unanswered. A test can answer one later through respond, and
    // TearDown frees them.
    std::vector<pjsip_rx_data*> held;
    std::vector<Result> results;
    pjsip_regc* regc = nullptr;
    int port = 0;

    static pj_bool_t onRequest(pjsip_rx_data* rdata)
    {
        Regc* f = g_fx;
        // The request is stored before its answer is chosen, so held requests are counted in
        // requests too.
        f->requests.emplace_back(rdata->msg_info.msg_buf, static_cast<size_t>(rdata->msg_info.len));
        Answer a = f->answers.empty() ? Answer{} : f->answers.front();
        if (!f->answers.empty())
            f->answers.pop_front();
        if (a.hold) {
            pjsip_rx_data* copy = nullptr;
            // The received data belongs to the transport and is not valid after this callback
            // returns, so a late answer needs a clone.
            EXPECT_EQ(pjsip_rx_data_clone(rdata, &copy), PJ_SUCCESS);
            f->held.push_back(copy);
            return PJ_TRUE;
        }
        f->respond(rdata, a);
        return PJ_TRUE;
    }
    void respond(pjsip_rx_data* rdata, const Answer& a)
    {
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_endpt_create_response(registrar, rdata, a.code, {}, &t), PJ_SUCCESS);
        // Each extra line must look like "Name: value" with one space and end in CRLF. For
        // "Min-Expires: 120" the colon is at 11, so the name is the first 11 characters and the
        // value starts at 13.
        std::string_view rest = a.headers;
        while (!rest.empty()) {
            size_t eol = rest.find("\r\n");
            std::string_view line = rest.substr(0, eol);
            rest.remove_prefix(eol + 2);
            size_t colon = line.find(':');
            // Name and value are copied into the response's pool because the views point into the
            // Answer, which may be a temporary that dies before the message does.
            pjsip_hdr* h = pjsip_parse_hdr(t->pool, pj_strdup_sv(t->pool, line.substr(0, colon)),
                                           pj_strdup_sv(t->pool, line.substr(colon + 2)));
            ASSERT_NE(h, nullptr) << line;
            pjsip_msg_add_hdr(t->msg, h);
        }
        // A successful REGISTER response lists the current bindings, so every Contact of the
        // request is cloned into it. The search goes on from the header after the last match;
        // starting from the match itself would find it again for ever.
        if (a.code / 100 == 2) {
            // Echo the bindings.
            for (void* h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, nullptr); h;
                 h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, static_cast<pjsip_hdr*>(h)->next))
                pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, h)));
        }
        pjsip_endpt_send_response2(registrar, rdata, t, nullptr, nullptr);
        pjsip_tx_data_dec_ref(t);
    }
    static void onReg(pjsip_regc_cbparam* p)
    {
        // Each callback adds one entry, so the tests wait for a given results.size() to know that
        // a registration has ended.
        g_fx->results.push_back({p->status, p->code, p->tsx_cause, p->expiration});
    }

    void SetUp() override
    {
        g_fx = this;
        g_net_type = 0;
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        pj_log_set_log_func(&captureLog);
        mod.name = "mod-test-registrar";
        mod.priority = PJSIP_MOD_PRIORITY_APPLICATION;
        mod.on_rx_request = &onRequest;
        ASSERT_EQ(pjsip_endpt_create(nullptr, "ua", &ua), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_create(nullptr, "registrar", &registrar), PJ_SUCCESS);
        // The clock is replaced before the transaction layer and the client exist, so none of
        // their timers is set by real time.
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(ua), [this] {
            return pj_time_val_from_msec(nowMs);
        });
        // Only the client's endpoint gets a transaction layer. The registrar has just the test
        // module, so every request goes straight to onRequest.
        ASSERT_EQ(pjsip_tsx_layer_init_module(ua), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(registrar, &mod), PJ_SUCCESS);
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        // Port 0 lets the system choose a free port. The registrar's port is read back from its
        // listener below and becomes part of the server URI.
        ASSERT_EQ(pjsip_tcp_transport_start(ua, any, nullptr), PJ_SUCCESS);
        pjsip_tpfactory* lis = nullptr;
        ASSERT_EQ(pjsip_tcp_transport_start(registrar, any, &lis), PJ_SUCCESS);
        port = lis->local_addr.port;
        ASSERT_EQ(pjsip_regc_create(ua, this, &onReg, &regc, &netType), PJ_SUCCESS);
        std::string srv = "sip:127.0.0.1:" + std::to_string(port) + ";transport=tcp";
        ASSERT_EQ(pjsip_regc_init(regc, srv, "<sip:1001@example.com>", "<sip:1001@example.com>",
                                  {"<sip:1001@127.0.0.1:5062;transport=tcp>"}, 60),
                  PJ_SUCCESS);
        // Realm "*" matches whatever realm a challenge names, so one credential serves all the
        // tests.
        pjsip_regc_set_credentials(regc, {{"*", "digest", "1001", PJSIP_CRED_DATA_PLAIN_PASSWD, "secret"}});
    }
    void TearDown() override
    {
        // The client goes first, then the held clones, then the transaction layer and the
        // endpoints, so nothing is released after the endpoint it depends on.
        pjsip_regc_destroy(regc);
        for (pjsip_rx_data* r : held)
            pjsip_rx_data_free_cloned(r);
        pjsip_tsx_layer_destroy(ua);
        pjsip_endpt_destroy(ua);
        pjsip_endpt_destroy(registrar);
        // The feature list is process-wide. Without this, a feature added by one test would show
        // up in the REGISTERs of the next.
        pjsip_ktrl_feature_clear();
        pj_log_set_log_func(nullptr);
        g_fx = nullptr;
    }
    bool pumpUntil(const std::function<bool()>& cond)
    {
        // Both endpoints are served in turn on the test's own thread, waiting up to 2 ms each, so
        // callbacks never run at the same time as the test's checks.
        return oltest::pumpUntil(cond, [&] {
            pj_time_val t{0, 2};
            pjsip_endpt_handle_events(ua, &t);
            pjsip_endpt_handle_events(registrar, &t);
        });
    }
    void settle()
    {
        // Used where nothing is expected to happen and there is no condition to wait for. Twenty
        // rounds let loopback traffic and due timers through, at a cost of about 40 ms of waiting.
        for (int i = 0; i < 20; ++i) {
            pj_time_val t{0, 1};
            pjsip_endpt_handle_events(ua, &t);
            pjsip_endpt_handle_events(registrar, &t);
        }
    }
    pj_status_t registerOnce()
    {
        pjsip_tx_data* t = nullptr;
        // PJ_TRUE asks for automatic refresh, which the refresh test depends on. The status may
        // come from building the request or from sending it.
        pj_status_t st = pjsip_regc_register(regc, PJ_TRUE, &t);
        return st == PJ_SUCCESS ? pjsip_regc_send(regc, t) : st;
    }
    static bool logHas(const std::string& text)
    {
        std::lock_guard lock(g_log_mutex);
        for (const auto& l : g_log)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Offsets of the header names in a printed message (npos when absent).
    static size_t at(const std::string& msg, const std::string& name) { return msg.find("\r\n" + name + ":"); }
};

} // namespace

TEST_F(Regc, RegisterCarriesServiceHeadersInOrderAndUnregisterNone)
{
    g_net_type = 7;
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    const std::string& reg = requests.at(0);
    EXPECT_EQ(at(reg, "P-KTRL-Feature"), std::string::npos) << "no feature was added";
    // The at function gives npos for a missing header, and npos is the largest size_t. A
    // comparison therefore passes when its right-hand header is missing, so the presence of the
    // last one, P-SDK-NetType, is shown by the text search further down.
    size_t exp = at(reg, "Expires"), flag = at(reg, "P-KTRL-Flag"), cap = at(reg, "P-SDK-Capability"),
           net = at(reg, "P-SDK-NetType");
    ASSERT_NE(exp, std::string::npos);
    ASSERT_NE(flag, std::string::npos);
    EXPECT_LT(exp, flag);
    EXPECT_LT(flag, cap);
    EXPECT_LT(cap, net);
    EXPECT_NE(reg.find("P-KTRL-Flag: compression, OnlinePushOff\r\n"), std::string::npos) << reg;
    EXPECT_NE(reg.find("P-SDK-Capability: 1100000000000000\r\n"), std::string::npos);
    EXPECT_NE(reg.find("P-SDK-NetType: nt_4gmobile\r\n"), std::string::npos);
    EXPECT_EQ(results[0].code, 200);
    EXPECT_EQ(results[0].expiration, 60);

    // A feature appears before the flags, as the same list every time.
    ASSERT_TRUE(pjsip_ktrl_feature_add("video"));
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
    EXPECT_NE(requests.at(1).find("P-KTRL-Feature: video\r\n"), std::string::npos);
    EXPECT_LT(at(requests.at(1), "P-KTRL-Feature"), at(requests.at(1), "P-KTRL-Flag"));

    pjsip_tx_data* t = nullptr;
    // Unregistering keeps the client usable but drops the service headers and the refresh timer.
    // The binding is removed with expires=0, and the reported expiration is 0 as well.
    ASSERT_EQ(pjsip_regc_unregister(regc, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_regc_send(regc, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 3; }));
    const std::string& unreg = requests.at(2);
    for (const char* h : {"P-KTRL-Feature", "P-KTRL-Flag", "P-SDK-Capability", "P-SDK-NetType"})
        EXPECT_EQ(at(unreg, h), std::string::npos) << h;
    EXPECT_NE(unreg.find("expires=0"), std::string::npos);
    EXPECT_EQ(results[2].code, 200);
    EXPECT_EQ(results[2].expiration, 0);
    pjsip_regc_info info;
    pjsip_regc_get_info(regc, &info);
    EXPECT_EQ(info.next_reg, 0) << "no refresh after an unregistration";
}

TEST_F(Regc, AllowListsTheMethodsTheEndpointsModulesTake)
{
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(at(requests.at(0), "Allow"), std::string::npos) << "no module announced a method";

    static constexpr std::string_view kPager[] = {"MESSAGE"};
    // MESSAGE is announced a second time here. The expected "MESSAGE, INVITE, ACK" shows that the
    // repeat is dropped and the order of first announcement is kept.
    static constexpr std::string_view kInvite[] = {"INVITE", "ACK", "MESSAGE"};
    static constexpr std::string_view kBad[] = {"INFO\r\nX-Evil: 1"};
    ASSERT_EQ(pjsip_endpt_add_capability(ua, nullptr, PJSIP_H_ALLOW, 1, kPager), PJ_SUCCESS);
    ASSERT_EQ(pjsip_endpt_add_capability(ua, nullptr, PJSIP_H_ALLOW, 3, kInvite), PJ_SUCCESS);
    // A line break in a method name would end the Allow line and start another header, so such a
    // name is refused. The next check shows that Contact is not accepted as a capability header
    // either.
    EXPECT_EQ(pjsip_endpt_add_capability(ua, nullptr, PJSIP_H_ALLOW, 1, kBad), PJ_EINVAL);
    EXPECT_EQ(pjsip_endpt_add_capability(ua, nullptr, PJSIP_H_CONTACT, 1, kPager), PJ_EINVAL);

    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
    const std::string& reg = requests.at(1);
    EXPECT_NE(reg.find("Allow: MESSAGE, INVITE, ACK\r\n"), std::string::npos) << reg;
    EXPECT_EQ(reg.find("X-Evil"), std::string::npos);
    EXPECT_LT(at(reg, "Expires"), at(reg, "Allow"));
    EXPECT_LT(at(reg, "Allow"), at(reg, "P-KTRL-Flag"));
}

TEST_F(Regc, NetTypeNamesAndUnknownCodes)
{
    struct Case {
        pj_uint32_t code;
        // 0x107 is 7 with a higher bit set and still gets the name of 7, while 8 has no name of
        // its own.
        const char* name;
    } cases[] = {{0, "nt_unknown"}, {7, "nt_4gmobile"}, {8, "nt_unknown"}, {0x107, "nt_4gmobile"}};
    size_t n = 0;
    for (const Case& c : cases) {
        g_net_type = c.code;
        ASSERT_EQ(registerOnce(), PJ_SUCCESS);
        ++n;
        // Each registration must end before the next starts, or the busy rule would refuse it. The
        // counter n is the number of results expected so far.
        ASSERT_TRUE(pumpUntil([&] { return results.size() == n; }));
        EXPECT_NE(requests.back().find(std::string("P-SDK-NetType: ") + c.name + "\r\n"), std::string::npos)
            << c.code;
    }
}

TEST_F(Regc, BusyFor30SecondsThenTheStaleTransactionIsDroppedAndItsResultIgnored)
{
    // Only the first request is held. The second one finds the queue empty and gets 200 at once.
    answers = {{200, "", true}};
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return held.size() == 1; }));

    // Ten seconds after the first send its transaction still counts as pending, so the send is
    // refused and no second request reaches the registrar.
    nowMs += 10000;
    EXPECT_EQ(registerOnce(), PJSIP_EBUSY);
    EXPECT_EQ(PJSIP_EBUSY, 171001);
    EXPECT_TRUE(logHas("Unable to send request, regc has another transaction pending"));
    EXPECT_EQ(requests.size(), 1u);

    // 31 s after the first send (its time-out has not been handled yet): the next send goes out.
    nowMs += 21000;
    // The clock now stands at 10 + 21 = 31 s and no events have been handled since the jump, so
    // the overdue time-out has not run. The send itself must notice the age and drop the old
    // transaction.
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    EXPECT_TRUE(logHas("context since timeout."));
    // While this waits, the first transaction's time-out finally fires. It must be ignored by
    // comparing transactions, otherwise results would hold a 408 beside the 200.
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(logHas("reg tsx mismatch! Ignore the mismatched event!"))
        << "the first transaction's time-out is not the last transaction's result";
    EXPECT_EQ(results[0].code, 200);
    // The registrar's late answer to the first REGISTER reaches nobody.
    respond(held[0], Answer{});
    // Gives the late answer time to arrive, so that the unchanged count means it was really
    // ignored.
    settle();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(Regc, DigestChallengeAnsweredThenRefreshedBeforeExpiry)
{
    // The client answers the 401 by itself, so the two requests produce a single result. The
    // refresh later on finds the queue empty and gets a plain 200.
    answers = {{401, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"abc\", qop=\"auth\"\r\n"},
               {200, "Expires: 60\r\n"}};
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Authorization:"), std::string::npos);
    EXPECT_NE(requests[1].find("Authorization: Digest"), std::string::npos);
    EXPECT_EQ(results[0].status, PJ_SUCCESS);
    EXPECT_EQ(results[0].code, 200);
    EXPECT_EQ(results[0].expiration, 60);
    pjsip_regc_info info;
    pjsip_regc_get_info(regc, &info);
    // The refresh is set 5 s before expiry: 60 - 5 = 55.
    EXPECT_EQ(info.next_reg, 55);

    // At 54 s nothing may be sent. One more second reaches 55 s and the refresh goes out.
    nowMs += 54000;
    settle();
    EXPECT_EQ(requests.size(), 2u);
    nowMs += 1000;
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
    ASSERT_EQ(requests.size(), 3u) << "the refresh is pre-authorized and needs no new challenge";
    // The client reuses the nonce from the first challenge, so this is the second use and the
    // count is 2.
    EXPECT_NE(requests[2].find("nc=00000002"), std::string::npos) << requests[2];
    EXPECT_EQ(results[1].code, 200);
}

TEST_F(Regc, FailuresReachTheCallback)
{
    // The status and the code are separate results. A 403 is a complete answer, so its status is
    // PJ_SUCCESS and only the code shows the refusal; a Cookie challenge sets both. For the 423
    // the client sends again by itself, hence two requests and one result.
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        pj_status_t status;
        int code;
        size_t requests;
    } cases[] = {
        {"cookie challenge", {{401, "WWW-Authenticate: Cookie realm=\"svc\"\r\n"}}, PJSIP_EFAILEDCREDENTIAL, 401, 1},
        {"forbidden", {{403, ""}}, PJ_SUCCESS, 403, 1},
        {"min-expires", {{423, "Min-Expires: 120\r\n"}, {200, ""}}, PJ_SUCCESS, 200, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        requests.clear();
        results.clear();
        // The interval is put back to 60 for each case. The checks after the loop read what the
        // last case left behind, so the min-expires case has to stay last.
        pjsip_regc_update_expires(regc, 60);
        ASSERT_EQ(registerOnce(), PJ_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
        EXPECT_EQ(results[0].status, c.status);
        EXPECT_EQ(results[0].code, c.code);
        EXPECT_EQ(requests.size(), c.requests);
    }
    EXPECT_NE(requests.back().find("Expires: 120\r\n"), std::string::npos) << "asked again with the minimum";
    EXPECT_EQ(results[0].expiration, 120);
}

TEST_F(Regc, UnansweredRegisterTimesOutAfter30Seconds)
{
    answers = {{200, "", true}};
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return held.size() == 1; }));
    // One millisecond short of 30 s nothing is reported; the next millisecond completes the 30 s.
    nowMs += 29999;
    settle();
    EXPECT_TRUE(results.empty());
    nowMs += 1;
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }));
    // The registrar never answered, so this 408 is made by the client itself, and the cause names
    // the timer and not a received message.
    EXPECT_EQ(results[0].code, 408);
    EXPECT_EQ(results[0].cause, PJSIP_EVENT_TIMER);
    // Not busy any more: the next send goes out at once.
    EXPECT_EQ(registerOnce(), PJ_SUCCESS);
}

TEST_F(Regc, DestroyedWhileItsRegisterIsPendingTheLateAnswerReachesNobody)
{
    answers = {{200, "", true}};
    ASSERT_EQ(registerOnce(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return held.size() == 1; }));
    // The transaction belongs to the endpoint and outlives the client, so the answer below still
    // triggers its callback. That callback has to see that the client is gone and report nothing.
    ASSERT_EQ(pjsip_regc_destroy(regc), PJ_SUCCESS);
    // Cleared so that TearDown does not destroy the same client a second time.
    regc = nullptr;
    respond(held[0], Answer{});
    ASSERT_TRUE(pumpUntil([&] { return logHas("the client is destroyed, ignore the tsx callback event"); }));
    EXPECT_TRUE(results.empty());
}
