// INVITE sessions between two endpoints on loopback (caller A, callee B), each with its own injected
// clock: a call that rings, is answered, re-INVITEd and UPDATEd and ended by either side; CANCEL
// before the answer (with and without a provisional response); the call timers (no answer 45 s, no
// response 50 s, the wake-up wait, the media deadline); the session timer's refresh and the 422
// retry; the refresh UPDATE with "reset_rt"; an INFO answered 408 that leaves the call up; the callee's
// hang-up before the ACK of its 2xx.
#include "pjsip-ua/sip_inv.h"
#include "pjsip-ua/sip_timer.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_ua_layer.h"
#include "sip_endpoint_pair.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char* kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                   "m=audio 4000 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n";
const char* kSdp2 = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                    "m=audio 4002 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";

struct Report {
    char side;
    pjsip_inv_state state;
    int cause;
    std::string text;
};

struct InvPair;
InvPair* g_fx = nullptr;

// What the callee's application does with a new INVITE.
enum class Callee { Answer, Ring, Silent, Pushed181, WakeupWait480, Challenge };

struct InvPair : ::testing::Test, oltest::SipEndpointPair {
    pj_int64_t nowA = 7000000, nowB = 7000000;
    pjsip_module appB;
    pj_pool_t* pool = nullptr;
    pjmedia_sdp_session* sdp = nullptr;
    pjmedia_sdp_session* sdp2 = nullptr;
    std::vector<Report> reports;
    std::vector<std::pair<char, int>> mediaUpdates; // side, context
    std::vector<std::string> txSeenA, rxSeenB;       // "INVITE", "CANCEL"... ; "200 UPDATE flags"
    std::vector<std::string> txSeenB;                // the callee's requests' final answers: "491 UPDATE"
    pjsip_inv_session* invA = nullptr;
    pjsip_inv_session* invB = nullptr;
    pjsip_rx_data* inviteB = nullptr;
    Callee callee = Callee::Answer;
    int wakeupEnds = 0;
    int infoAnswer = 200;
    int updateAnswers = 0; // UPDATEs the callee refuses with 408
    bool tcp = false;      // the call runs over TCP connections
    int tcpPortA = 0, tcpPortB = 0;
    pj_time_val deadlineA{}, deadlineB{};
    bool timerA = false, timerB = false;
    pjsip_timer_setting settingA, settingB;
    int challenges = 0;
    // What crosses the callee's wire, in order ("rx ACK", "tx BYE"; "rx ACK dropped" while dropAcksB).
    pjsip_module wireB;
    std::vector<std::string> wireLogB;
    bool dropAcksB = false;

    static char side(pjsip_inv_session* inv) { return inv->endpt == g_fx->a ? 'A' : 'B'; }

    static void onState(pjsip_inv_session* inv, pjsip_event*)
    {
        g_fx->reports.push_back({side(inv), inv->state, inv->cause, inv->cause_text});
        if (inv->state == PJSIP_INV_STATE_DISCONNECTED) {
            if (inv == g_fx->invA)
                g_fx->invA = nullptr;
            if (inv == g_fx->invB)
                g_fx->invB = nullptr;
        }
    }
    static void onMedia(pjsip_inv_session* inv, pj_status_t st, int ctx)
    {
        EXPECT_EQ(st, PJ_SUCCESS) << "context " << ctx;
        g_fx->mediaUpdates.push_back({side(inv), ctx});
    }
    static void onTsx(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
    {
        InvPair* f = g_fx;
        pjsip_rx_data* rdata = e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
        if (side(inv) == 'B' && tsx->role == PJSIP_ROLE_UAS && rdata && tsx->state == PJSIP_TSX_STATE_TRYING) {
            std::string what(tsx->method.name);
            if (pjsip_msg_has_ktrl_flag(rdata->msg_info.msg, "reset_rt"))
                what += " reset_rt";
            if (pjsip_msg_has_ktrl_flag(rdata->msg_info.msg, "relocate"))
                what += " relocate";
            if (auto* r = static_cast<pjsip_route_hdr*>(pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_ROUTE, nullptr));
                r && pjsip_param_find(&pjsip_uri_as_sip(r->name_addr.uri)->other_param, "ob"))
                what += " ob";
            if (auto* r = static_cast<pjsip_route_hdr*>(pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_ROUTE, nullptr));
                r && pjsip_param_find(&pjsip_uri_as_sip(r->name_addr.uri)->other_param, "acc"))
                what += " via-account-route";
            f->rxSeenB.push_back(what);
            if (tsx->method.name == "INFO")
                pjsip_dlg_respond(inv->dlg, rdata, f->infoAnswer, {});
            if (tsx->method.name == "UPDATE" && f->updateAnswers > 0) {
                --f->updateAnswers;
                pjsip_dlg_respond(inv->dlg, rdata, 408, {});
            }
        }
        if (side(inv) == 'A' && tsx->role == PJSIP_ROLE_UAC && rdata && tsx->status_code >= 200) {
            std::string what = std::to_string(tsx->status_code) + " " + std::string(tsx->method.name);
            if (pjsip_msg_has_ktrl_flag(rdata->msg_info.msg, "reset_rt"))
                what += " reset_rt";
            f->txSeenA.push_back(what);
        }
        if (side(inv) == 'B' && tsx->role == PJSIP_ROLE_UAC && rdata && tsx->status_code >= 200)
            f->txSeenB.push_back(std::to_string(tsx->status_code) + " " + std::string(tsx->method.name));
    }
    static void onWakeupEnd(pjsip_inv_session*) { ++g_fx->wakeupEnds; }
    static pj_bool_t wireRxB(pjsip_rx_data* rdata)
    {
        if (rdata->msg_info.msg->line.req.method.id != PJSIP_ACK_METHOD)
            return PJ_FALSE;
        g_fx->wireLogB.push_back(g_fx->dropAcksB ? "rx ACK dropped" : "rx ACK");
        return g_fx->dropAcksB ? PJ_TRUE : PJ_FALSE;
    }
    static pj_status_t wireTxB(pjsip_tx_data* tdata)
    {
        if (tdata->msg->line.req.method.id == PJSIP_BYE_METHOD)
            g_fx->wireLogB.push_back("tx BYE");
        return PJ_SUCCESS;
    }
    // Logs the callee's ACKs and BYEs below its transaction layer, dropping ACKs while dropAcksB.
    void watchWireB()
    {
        wireB.name = "mod-test-callee-wire";
        wireB.priority = PJSIP_MOD_PRIORITY_TRANSPORT_LAYER + 1;
        wireB.on_rx_request = &wireRxB;
        wireB.on_tx_request = &wireTxB;
        ASSERT_EQ(pjsip_endpt_register_module(b, &wireB), PJ_SUCCESS);
    }

    // The callee's application.
    static pj_bool_t appRx(pjsip_rx_data* rdata)
    {
        InvPair* f = g_fx;
        if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
            return PJ_FALSE;
        pjsip_endpoint* b = f->b;
        if (f->callee == Callee::Challenge && f->challenges == 0) {
            ++f->challenges;
            pjsip_tx_data* t = nullptr;
            EXPECT_EQ(pjsip_endpt_create_response(b, rdata, 401, {}, &t), PJ_SUCCESS);
            pjsip_msg_add_hdr(t->msg, pjsip_parse_hdr(t->pool, "WWW-Authenticate",
                                                      "Digest realm=\"test\", nonce=\"abc\", qop=\"auth\""));
            pjsip_endpt_send_response2(b, rdata, t, nullptr, nullptr);
            pjsip_tx_data_dec_ref(t);
            return PJ_TRUE;
        }
        if (f->callee == Callee::Challenge) {
            EXPECT_NE(pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_AUTHORIZATION, nullptr), nullptr);
        }
        pjsip_dialog* dlg = nullptr;
        std::string contact = f->tcp ? "<sip:bob@127.0.0.1:" + std::to_string(f->tcpPortB) + ";transport=tcp>"
                                     : "<sip:bob@127.0.0.1:" + std::to_string(f->portB) + ">";
        EXPECT_EQ(pjsip_dlg_create_uas(pjsip_ua_instance(b), rdata, contact, &dlg), PJ_SUCCESS);
        EXPECT_EQ(pjsip_inv_create_uas(dlg, rdata, f->sdp, 0, &f->deadlineB, &f->invB), PJ_SUCCESS);
        if (f->timerB)
            pjsip_timer_init_session(f->invB, &f->settingB);
        pjsip_tx_data* t = nullptr;
        switch (f->callee) {
        case Callee::Silent:
            pjsip_rx_data_clone(rdata, &f->inviteB);
            return PJ_TRUE;
        case Callee::Pushed181:
            EXPECT_EQ(pjsip_inv_initial_answer(f->invB, rdata, 181, "Call Notification Is Pushed", nullptr, &t), PJ_SUCCESS);
            break;
        case Callee::WakeupWait480:
            EXPECT_EQ(pjsip_inv_initial_answer(f->invB, rdata, 480, "Waiting Wakeup", nullptr, &t), PJ_SUCCESS);
            break;
        default:
            EXPECT_EQ(pjsip_inv_initial_answer(f->invB, rdata, 180, {}, nullptr, &t), PJ_SUCCESS);
        }
        pjsip_inv_send_msg(f->invB, t);
        if ((f->callee == Callee::Answer || f->callee == Callee::Challenge) && f->invB && f->invB->state != PJSIP_INV_STATE_DISCONNECTED &&
            f->invB->last_answer && f->invB->last_answer->msg->line.status.code < 300) {
            EXPECT_EQ(pjsip_inv_answer(f->invB, 200, {}, nullptr, &t), PJ_SUCCESS);
            pjsip_inv_send_msg(f->invB, t);
        }
        return PJ_TRUE;
    }

    void SetUp() override
    {
        g_fx = this;
        pool = pj_pool_create(nullptr, "inv-test", 4000, 4000, nullptr);
        std::string s1 = kSdp, s2 = kSdp2;
        ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, s1).data(), s1.size(), &sdp), PJ_SUCCESS);
        ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, s2).data(), s2.size(), &sdp2), PJ_SUCCESS);
        appB.name = "mod-test-callee";
        appB.on_rx_request = &appRx;
        pjsip_inv_callback cb;
        cb.on_state_changed = &onState;
        cb.on_media_update = &onMedia;
        cb.on_tsx_state_changed = &onTsx;
        cb.on_wait_wakeup_end = &onWakeupEnd;
        ASSERT_EQ(createPair("inv-test", &nowA, &nowB), PJ_SUCCESS);
        for (pjsip_endpoint* e : {a, b})
            ASSERT_EQ(pjsip_inv_usage_init(e, &cb), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(b, &appB), PJ_SUCCESS);
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_tpfactory* listener = nullptr;
        ASSERT_EQ(pjsip_tcp_transport_start(a, any, &listener), PJ_SUCCESS);
        tcpPortA = listener->local_addr.port;
        ASSERT_EQ(pjsip_tcp_transport_start(b, any, &listener), PJ_SUCCESS);
        tcpPortB = listener->local_addr.port;
    }
    void TearDown() override
    {
        if (inviteB)
            pjsip_rx_data_free_cloned(inviteB);
        for (pjsip_endpoint* e : {a, b})
            if (e)
                pjsip_inv_usage_destroy(e);
        destroyPair();
        pj_pool_release(pool);
        g_fx = nullptr;
    }
    void poll() { pollPair(1); }
    bool pumpUntil(const std::function<bool()>& cond) { return SipEndpointPair::pumpUntil(cond, 1); }
    // Moves a side's clock in steps of one second (timers fire in order) and lets messages flow.
    void advance(pj_int64_t& now, long sec)
    {
        for (long i = 0; i < sec; ++i) {
            now += 1000;
            for (int k = 0; k < 3; ++k)
                poll();
        }
    }
    const Report* reported(char s, pjsip_inv_state st) const
    {
        for (const Report& r : reports)
            if (r.side == s && r.state == st)
                return &r;
        return nullptr;
    }
    int count(const std::vector<std::string>& v, const std::string& what) const
    {
        int n = 0;
        for (const auto& x : v)
            n += x == what;
        return n;
    }
    void call(unsigned options = 0)
    {
        const char* suffix = tcp ? ";transport=tcp" : "";
        std::string uriA = "sip:alice@127.0.0.1:" + std::to_string(tcp ? tcpPortA : portA) + suffix;
        std::string uriB = "sip:bob@127.0.0.1:" + std::to_string(tcp ? tcpPortB : portB) + suffix;
        pjsip_dialog* dlg = nullptr;
        ASSERT_EQ(pjsip_dlg_create_uac(pjsip_ua_instance(a), "<" + uriA + ">", "<" + uriA + ">", "<" + uriB + ">", uriB, &dlg),
                  PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_create_uac(dlg, sdp, options, &deadlineA, &invA), PJ_SUCCESS);
        if (timerA)
            pjsip_timer_init_session(invA, &settingA);
        if (callee == Callee::Challenge) {
            pjsip_cred_info cred;
            cred.realm = "test";
            cred.username = "alice";
            cred.data = "secret";
            pjsip_auth_clt_set_credentials(&dlg->auth_sess, {cred});
        }
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_inv_invite(invA, &t), PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_send_msg(invA, t), PJ_SUCCESS);
    }
    void confirmedCall()
    {
        call();
        ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_CONFIRMED) && reported('B', PJSIP_INV_STATE_CONFIRMED); }));
    }
    void endAndSend(pjsip_inv_session* inv, int code)
    {
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_inv_end_session(inv, code, {}, &t), PJ_SUCCESS);
        if (t) {
            ASSERT_EQ(pjsip_inv_send_msg(inv, t), PJ_SUCCESS);
        }
    }
};

} // namespace

TEST_F(InvPair, CallRingsAnswersIsModifiedAndEndedByCaller)
{
    confirmedCall();
    EXPECT_NE(reported('A', PJSIP_INV_STATE_CALLING), nullptr);
    EXPECT_NE(reported('A', PJSIP_INV_STATE_EARLY), nullptr);
    EXPECT_NE(reported('A', PJSIP_INV_STATE_CONNECTING), nullptr);
    EXPECT_NE(reported('B', PJSIP_INV_STATE_EARLY), nullptr);
    EXPECT_NE(reported('B', PJSIP_INV_STATE_CONNECTING), nullptr);
    // The caller's media update for the answer in the 2xx (deferred until the ACK); the callee's for its 2xx.
    EXPECT_EQ(mediaUpdates.size(), 2u);
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('A', 3)), mediaUpdates.end());
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('B', 10)), mediaUpdates.end());

    // re-INVITE from the caller with a new offer.
    mediaUpdates.clear();
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_reinvite(invA, {}, sdp2, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invA, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return mediaUpdates.size() == 2; }));
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('A', 12)), mediaUpdates.end());
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('B', 12)), mediaUpdates.end());
    const pjmedia_sdp_session* active = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_remote(invB->neg, &active), PJ_SUCCESS);
    EXPECT_EQ(active->media[0]->desc.port, 4002);

    // UPDATE from the callee with an offer (RFC 3311).
    mediaUpdates.clear();
    ASSERT_EQ(pjsip_inv_update(invB, {}, sdp, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return mediaUpdates.size() == 2; }));
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('A', 4)), mediaUpdates.end());
    EXPECT_NE(std::find(mediaUpdates.begin(), mediaUpdates.end(), std::make_pair('B', 5)), mediaUpdates.end());

    // An INFO answered 408 leaves the call up.
    infoAnswer = 408;
    pjsip_method info;
    pjsip_method_init_np(&info, "INFO");
    ASSERT_EQ(pjsip_dlg_create_request(invA->dlg, &info, -1, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invA, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return count(txSeenA, "408 INFO") == 1; }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);

    // The caller hangs up: reported at the next timer poll with 200 "Normal call clearing".
    endAndSend(invA, 0);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "Normal call clearing");
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
    EXPECT_EQ(count(rxSeenB, "BYE"), 1);
    // Dialogs go once their transactions have ended.
    advance(nowA, 40);
    advance(nowB, 40);
    EXPECT_EQ(pjsip_ua_get_dlg_count(pjsip_ua_instance(a)), 0u);
    EXPECT_EQ(pjsip_ua_get_dlg_count(pjsip_ua_instance(b)), 0u);
}

TEST_F(InvPair, CalleeEndsTheCall)
{
    confirmedCall();
    endAndSend(invB, 200);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
}

TEST_F(InvPair, CallOverTcpIsAnsweredOnceAndEnded)
{
    tcp = true;
    confirmedCall();
    // Over a connection the 2xx goes once; the ACK still arrives and stops the wait for it.
    EXPECT_EQ(invB->answer_cseq, -1);
    endAndSend(invB, 200);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
}

TEST_F(InvPair, CancelOfARingingCall)
{
    callee = Callee::Ring;
    call();
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_EARLY) != nullptr; }));
    endAndSend(invA, 0);
    // Reported on the next timer poll, before the 487 arrives.
    pjsip_endpt_handle_events(a, nullptr);
    ASSERT_NE(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 487);
    ASSERT_TRUE(pumpUntil([&] { return reported('B', PJSIP_INV_STATE_DISCONNECTED) != nullptr; }));
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED)->cause, 487);
    EXPECT_EQ(count(rxSeenB, "CANCEL"), 1);
}

TEST_F(InvPair, HangUpBeforeAnyProvisionalSendsTheCancelLater)
{
    callee = Callee::Silent;
    call();
    ASSERT_TRUE(pumpUntil([&] { return invB != nullptr && inviteB != nullptr; }));
    endAndSend(invA, 0);
    pjsip_endpt_handle_events(a, nullptr);
    ASSERT_NE(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr); // at once, no CANCEL yet
    EXPECT_EQ(count(rxSeenB, "CANCEL"), 0);
    // The callee rings now: the waiting CANCEL goes out and ends the callee's session.
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_initial_answer(invB, inviteB, 180, {}, nullptr, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return reported('B', PJSIP_INV_STATE_DISCONNECTED) != nullptr; }));
    EXPECT_EQ(count(rxSeenB, "CANCEL"), 1);
}

TEST_F(InvPair, CalleeGivesUpAfter45Seconds)
{
    callee = Callee::Ring;
    call();
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_EARLY) != nullptr; }));
    advance(nowB, 44);
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    advance(nowB, 1);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 487);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "No Answer");
}

TEST_F(InvPair, CallerCancelsAfter50SecondsWithoutAnswer)
{
    callee = Callee::Ring;
    call();
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_EARLY) != nullptr; }));
    advance(nowA, 49);
    EXPECT_EQ(count(rxSeenB, "CANCEL"), 0);
    advance(nowA, 1);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "No Answer");
    EXPECT_EQ(count(rxSeenB, "CANCEL"), 1);
}

TEST_F(InvPair, PushedCallWaitsForTheCalleeWithoutEarlyReport)
{
    callee = Callee::Pushed181;
    call();
    ASSERT_TRUE(pumpUntil([&] { return invA && pjsip_inv_timer_active(invA, PJSIP_INV_TIMER_WAIT_WAKEUP); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_EARLY), nullptr);
    // The woken callee answers within the wait: a normal call.
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_answer(invB, 200, {}, nullptr, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_CONFIRMED) != nullptr; }));
    EXPECT_FALSE(pjsip_inv_timer_active(invA, PJSIP_INV_TIMER_WAIT_WAKEUP));
}

// A 100 Trying before the pushed 181 (a service that takes a moment to look the callee up) starts no wait for
// an answer: the call waits the whole wake-up wait from the 181 and ends as the wake-up's end.
TEST_F(InvPair, PushedCallAfterATryingWaitsTheWholeWakeupFromThe181)
{
    callee = Callee::Silent;
    call();
    ASSERT_TRUE(pumpUntil([&] { return invB != nullptr && inviteB != nullptr; }));
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_initial_answer(invB, inviteB, 100, {}, nullptr, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return invA && invA->invite_tsx && invA->invite_tsx->state == PJSIP_TSX_STATE_PROCEEDING; }));
    advance(nowA, 30);
    ASSERT_EQ(pjsip_inv_answer(invB, 181, "Call Notification Is Pushed", nullptr, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return pjsip_inv_timer_active(invA, PJSIP_INV_TIMER_WAIT_WAKEUP); }));
    advance(nowA, 49);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr) << "the wait for an answer ran from the 100";
    advance(nowA, 1);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) != nullptr; }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "No Answer");
    EXPECT_EQ(wakeupEnds, 1) << "the call ended before the wake-up wait did";
}

TEST_F(InvPair, WaitingWakeupEndsWith487AfterFiftySeconds)
{
    callee = Callee::WakeupWait480;
    call();
    ASSERT_TRUE(pumpUntil([&] { return invA && pjsip_inv_timer_active(invA, PJSIP_INV_TIMER_WAIT_WAKEUP); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr); // held back
    advance(nowA, 49);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    advance(nowA, 1);
    ASSERT_NE(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 487);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "No Answer");
    EXPECT_EQ(wakeupEnds, 1);
}

TEST_F(InvPair, MediaDeadlineEndsASilentCallOnly)
{
    confirmedCall();
    // Packets keep arriving on the caller's side: its deadline moves forward.
    for (int i = 0; i < 4; ++i) {
        deadlineA = pj_time_val{static_cast<long>(nowA / 1000) + 20, 0};
        advance(nowA, 15);
    }
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    // Then none: the call ends with 408 "Media inactive".
    advance(nowA, 35);
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 408);
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->text, "Media inactive");
}

TEST_F(InvPair, SessionTimerRetriesAfter422AndRefreshes)
{
    timerA = timerB = true;
    settingA = {90, 90};
    settingB = {1800, 1800};
    call();
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_CONFIRMED) && reported('B', PJSIP_INV_STATE_CONFIRMED); }));
    EXPECT_EQ(count(txSeenA, "422 INVITE"), 1);
    EXPECT_EQ(invA->timer->setting.sess_expires, 1800u);
    EXPECT_EQ(invA->timer->refresher, PJSIP_TIMER_REFRESHER_LOCAL);
    EXPECT_EQ(invB->timer->refresher, PJSIP_TIMER_REFRESHER_REMOTE);
    // Keep the media alive on both sides while the clock runs.
    deadlineA = deadlineB = pj_time_val{static_cast<long>(nowA / 1000) + 4000, 0};
    nowB += 899000;
    nowA += 898000;
    advance(nowA, 1);
    EXPECT_EQ(count(rxSeenB, "UPDATE"), 0);
    advance(nowA, 1);
    ASSERT_TRUE(pumpUntil([&] { return count(txSeenA, "200 UPDATE") == 1; }));
    EXPECT_EQ(count(rxSeenB, "UPDATE"), 1);
    // The only callee session that ended is the one refused with 422.
    int ended = 0;
    for (const Report& r : reports)
        ended += r.side == 'B' && r.state == PJSIP_INV_STATE_DISCONNECTED;
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED)->cause, 422);
}

TEST_F(InvPair, RefreshUpdateCarriesResetAndTheAnswerEchoesIt)
{
    confirmedCall();
    std::string route = "<sip:127.0.0.1:" + std::to_string(portB) + ";lr;ob>";
    pjsip_route_hdr* r = static_cast<pjsip_route_hdr*>(pjsip_parse_hdr(pool, "Route", pj_strdup_sv(pool, route)));
    ASSERT_EQ(refresh_sip_dialog(invA, {}, r, false), PJ_SUCCESS);
    EXPECT_TRUE(invA->refresh_pending);
    ASSERT_TRUE(pumpUntil([&] { return count(txSeenA, "200 UPDATE reset_rt") == 1; }));
    EXPECT_EQ(count(rxSeenB, "UPDATE reset_rt ob"), 1); // first Route: the account's route with "ob"
    EXPECT_FALSE(invA->refresh_pending);
    // The callee never relocates on its own.
    EXPECT_EQ(refresh_sip_dialog(invB, {}, nullptr, true), PJ_SUCCESS);
    EXPECT_FALSE(invB->refresh_pending);
}

TEST_F(InvPair, RefreshRefused408RelocatesThroughTheAccountRoute)
{
    confirmedCall();
    std::string acc = "<sip:127.0.0.1:" + std::to_string(portB) + ";lr;acc>";
    pjsip_route_hdr accRoutes;
    pj_list_init(&accRoutes);
    pj_list_push_back(static_cast<pjsip_hdr*>(&accRoutes), pjsip_parse_hdr(pool, "Route", pj_strdup_sv(pool, acc)));
    ASSERT_EQ(pjsip_dlg_set_acc_route_set(invA->dlg, &accRoutes), PJ_SUCCESS);
    updateAnswers = 1;
    ASSERT_EQ(refresh_sip_dialog(invA, {}, nullptr, false), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return count(rxSeenB, "UPDATE reset_rt relocate via-account-route") == 1; }));
    EXPECT_EQ(count(txSeenA, "408 UPDATE reset_rt"), 1);
    ASSERT_TRUE(pumpUntil([&] { return !invA->refresh_pending; }));
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr); // a refused refresh never ends the call
}

TEST_F(InvPair, HangUpBeforeProvisionalThenAnsweredSendsAckAndBye)
{
    callee = Callee::Silent;
    call();
    ASSERT_TRUE(pumpUntil([&] { return invB != nullptr && inviteB != nullptr; }));
    endAndSend(invA, 0);
    pjsip_endpt_handle_events(a, nullptr);
    ASSERT_NE(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    // The callee answers at once with 200: the caller acknowledges it and ends the call with BYE.
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_initial_answer(invB, inviteB, 200, {}, nullptr, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(invB, t), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return reported('B', PJSIP_INV_STATE_DISCONNECTED) != nullptr; }));
    EXPECT_EQ(count(rxSeenB, "BYE"), 1);
    EXPECT_NE(reported('B', PJSIP_INV_STATE_CONFIRMED), nullptr); // the ACK came first
}

// RFC 3261 15: a callee that hangs up right after answering sends its BYE only once the ACK of its 2xx
// arrived, or once the wait for that ACK (64*T1) ended; the 2xx goes on being retransmitted meanwhile.
struct HangUpBeforeTheAck : InvPair {
    // The call is answered, the caller's first ACK is lost, and the callee hangs up.
    void answerLoseTheAckAndHangUp()
    {
        watchWireB();
        dropAcksB = true;
        call();
        ASSERT_TRUE(pumpUntil([&] { return reported('B', PJSIP_INV_STATE_CONNECTING) && count(wireLogB, "rx ACK dropped") == 1; }));
        endAndSend(invB, 200);
        // B's clock stands still, so no 2xx is retransmitted and no new ACK comes: nothing may go out.
        for (int i = 0; i < 20; ++i)
            poll();
        EXPECT_EQ(count(wireLogB, "tx BYE"), 0);
        EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    }
};

TEST_F(HangUpBeforeTheAck, TheByeFollowsTheAckOfTheRetransmitted2xx)
{
    answerLoseTheAckAndHangUp();
    dropAcksB = false;
    advance(nowB, 1); // the 2xx again after T1; the caller acknowledges it again
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(wireLogB, (std::vector<std::string>{"rx ACK dropped", "rx ACK", "tx BYE"}));
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_CONFIRMED), nullptr); // ended, never confirmed
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED)->cause, 200);
}

TEST_F(HangUpBeforeTheAck, TheByeGoesWhenTheWaitForTheAckEnds)
{
    answerLoseTheAckAndHangUp();
    advance(nowB, 31); // every retransmitted 2xx is acknowledged, every ACK lost
    EXPECT_EQ(count(wireLogB, "tx BYE"), 0);
    EXPECT_GT(count(wireLogB, "rx ACK dropped"), 1);
    advance(nowB, 5); // past 64*T1: the wait ends where the next retransmission was due
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_DISCONNECTED) && reported('B', PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(count(wireLogB, "tx BYE"), 1);
    EXPECT_EQ(wireLogB.back(), "tx BYE");
    EXPECT_EQ(count(rxSeenB, "BYE"), 0); // the caller did not end it
}

TEST_F(InvPair, ChallengedInviteIsResentWithCredentials)
{
    callee = Callee::Challenge;
    call();
    ASSERT_TRUE(pumpUntil([&] { return reported('A', PJSIP_INV_STATE_CONFIRMED) != nullptr; }));
    EXPECT_EQ(challenges, 1);
}

// Offers of both sides that cross (an UPDATE or a re-INVITE each, sent before either has the other's): each
// side refuses the other's with 491, which tells the sender to make its offer again after a wait; both
// offers are withdrawn, the call stays up, and the next offer is answered.
struct CrossedOffers : InvPair, ::testing::WithParamInterface<std::pair<std::string, std::string>> {
    void offer(pjsip_inv_session* inv, const std::string& method, pjmedia_sdp_session* body)
    {
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(method == "INVITE" ? pjsip_inv_reinvite(inv, {}, body, &t) : pjsip_inv_update(inv, {}, body, &t),
                  PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_send_msg(inv, t), PJ_SUCCESS);
    }
};

TEST_P(CrossedOffers, AreRefusedAsPendingOnBothSides)
{
    const auto& [methodA, methodB] = GetParam();
    confirmedCall();
    txSeenA.clear();
    offer(invA, methodA, sdp2);
    offer(invB, methodB, sdp2);
    ASSERT_TRUE(pumpUntil([&] { return !txSeenA.empty() && !txSeenB.empty(); }));
    EXPECT_EQ(txSeenA, std::vector<std::string>{"491 " + methodA});
    EXPECT_EQ(txSeenB, std::vector<std::string>{"491 " + methodB});
    EXPECT_EQ(pjmedia_sdp_neg_get_state(invA->neg), PJMEDIA_SDP_NEG_STATE_DONE);
    EXPECT_EQ(pjmedia_sdp_neg_get_state(invB->neg), PJMEDIA_SDP_NEG_STATE_DONE);

    // The caller's offer made again is answered.
    txSeenA.clear();
    offer(invA, "UPDATE", sdp2);
    ASSERT_TRUE(pumpUntil([&] { return !txSeenA.empty(); }));
    EXPECT_EQ(txSeenA, std::vector<std::string>{"200 UPDATE"});
    EXPECT_EQ(reported('A', PJSIP_INV_STATE_DISCONNECTED), nullptr);
    EXPECT_EQ(reported('B', PJSIP_INV_STATE_DISCONNECTED), nullptr);
}

INSTANTIATE_TEST_SUITE_P(InvPair, CrossedOffers,
                         ::testing::Values(std::pair<std::string, std::string>{"UPDATE", "UPDATE"},
                                           std::pair<std::string, std::string>{"UPDATE", "INVITE"},
                                           std::pair<std::string, std::string>{"INVITE", "UPDATE"},
                                           std::pair<std::string, std::string>{"INVITE", "INVITE"}),
                         [](const auto& info) { return info.param.first + "Against" + info.param.second; });

TEST(RelProvisional, RSeqAndRAckReaders)
{
    pj_uint32_t rseq = 0, cseq = 0;
    std::string method;
    EXPECT_TRUE(pjsip_parse_rseq("988789", &rseq));
    EXPECT_EQ(rseq, 988789u);
    EXPECT_FALSE(pjsip_parse_rseq("0", &rseq));
    EXPECT_FALSE(pjsip_parse_rseq("12a", &rseq));
    EXPECT_FALSE(pjsip_parse_rseq("4294967296", &rseq));
    EXPECT_TRUE(pjsip_parse_rack("776656 1 INVITE", &rseq, &cseq, &method));
    EXPECT_EQ(rseq, 776656u);
    EXPECT_EQ(cseq, 1u);
    EXPECT_EQ(method, "INVITE");
    EXPECT_FALSE(pjsip_parse_rack("776656 1", &rseq, &cseq, &method));
    EXPECT_FALSE(pjsip_parse_rack("776656 1 INVITE extra", &rseq, &cseq, &method));
    EXPECT_FALSE(pjsip_parse_rack("x 1 INVITE", &rseq, &cseq, &method));
}
