// INVITE sessions against sipp on loopback, in text form over UDP: sipp as the callee takes our
// INVITE, ACK and BYE, or our CANCEL of a ringing call; sipp as the caller is answered and hangs up,
// or cancels while we ring. sipp is started by the test and stopped by its process id.
#include "pjsip-ua/sip_inv.h"
#include "clone_paths.h"
#include "pjsip/sip_ua_layer.h"

#include "sip_endpoint_pair.h"
#include "sipp_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Serves both directions: the offer in our INVITE and the local description when sipp calls us.
const char* kOffer = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

std::string scenario(const char* name) { return oltest::sourcePath("tests/engine/inv/data/sipp/") + name; }

struct SippCalls;
// The callbacks are static functions without a fixture argument, so they find the running fixture
// here. SetUp sets it and TearDown clears it last, so a state change raised during shutdown still
// has a fixture to write to.
SippCalls* g_fx = nullptr;

struct SippCalls : ::testing::Test {
    pjsip_endpoint* endpt = nullptr;
    pjsip_module app;
    int port = 0;
    pj_pool_t* pool = nullptr;
    pjmedia_sdp_session* sdp = nullptr;
    // Full history in order of report, so a wait also succeeds for a state that was entered and
    // left between two checks.
    std::vector<pjsip_inv_state> states;
    int lastCause = 0;
    // Non-null only while a call exists: it is filled on creation and cleared by onState at
    // DISCONNECTED. The waits rely on this, reading !inv as "the call has ended".
    pjsip_inv_session* inv = nullptr;
    bool answer = true;
    pj_time_val deadline{};

    static void onState(pjsip_inv_session* s, pjsip_event*)
    {
        g_fx->states.push_back(s->state);
        if (s->state == PJSIP_INV_STATE_DISCONNECTED) {
            g_fx->lastCause = s->cause;
            g_fx->inv = nullptr;
        }
    }
    static pj_bool_t onInvite(pjsip_rx_data* rdata)
    {
        SippCalls* f = g_fx;
        // Declining with PJ_FALSE leaves the request to other modules. Only an INVITE starts a
        // call here.
        if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
            return PJ_FALSE;
        pjsip_dialog* dlg = nullptr;
        std::string contact = "<sip:bob@127.0.0.1:" + std::to_string(f->port) + ">";
        // The order is fixed: the dialog comes first, the session is built on it, and the answers
        // come from the session. EXPECT is used because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(pjsip_dlg_create_uas(pjsip_ua_instance(f->endpt), rdata, contact, &dlg), PJ_SUCCESS);
        EXPECT_EQ(pjsip_inv_create_uas(dlg, rdata, f->sdp, 0, &f->deadline, &f->inv), PJ_SUCCESS);
        pjsip_tx_data* t = nullptr;
        EXPECT_EQ(pjsip_inv_initial_answer(f->inv, rdata, 180, {}, nullptr, &t), PJ_SUCCESS);
        pjsip_inv_send_msg(f->inv, t);
        // The 200 follows the 180 within the same callback, so the call rings for no measurable
        // time. With answer false it stays ringing until the caller cancels.
        if (f->answer) {
            EXPECT_EQ(pjsip_inv_answer(f->inv, 200, {}, nullptr, &t), PJ_SUCCESS);
            pjsip_inv_send_msg(f->inv, t);
        }
        return PJ_TRUE;
    }

    void SetUp() override
    {
        // The skip leaves SetUp here but TearDown still runs, which is why it checks endpt and
        // pool for null.
        if (access(oltest::kSipp.c_str(), X_OK) != 0)
            GTEST_SKIP() << "sipp is not installed";
        g_fx = this;
        pool = pj_pool_create(nullptr, "sipp-calls", 2000, 2000, nullptr);
        std::string offer = kOffer;
        // The text is copied into the pool first, so the parsed buffer lives as long as sdp and
        // not just as long as the local string.
        ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, offer).data(), offer.size(), &sdp), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_create(nullptr, "sipp-calls", &endpt), PJ_SUCCESS);
        // Each layer builds on the one before: dialogs use transactions and INVITE sessions use
        // dialogs. TearDown takes them down in reverse.
        ASSERT_EQ(pjsip_tsx_layer_init_module(endpt), PJ_SUCCESS);
        ASSERT_EQ(pjsip_ua_init_module(endpt), PJ_SUCCESS);
        pjsip_inv_callback cb;
        cb.on_state_changed = &onState;
        ASSERT_EQ(pjsip_inv_usage_init(endpt, &cb), PJ_SUCCESS);
        app.name = "mod-sipp-callee";
        app.on_rx_request = &onInvite;
        ASSERT_EQ(pjsip_endpt_register_module(endpt, &app), PJ_SUCCESS);
        port = oltest::freePort();
        pj_sockaddr_in addr;
        pj_sockaddr_in_init(&addr, "127.0.0.1", port);
        ASSERT_EQ(pjsip_udp_transport_start(endpt, addr, nullptr), PJ_SUCCESS);
    }
    void TearDown() override
    {
        if (endpt) {
            pjsip_inv_usage_destroy(endpt);
            pjsip_ua_destroy(endpt);
            pjsip_tsx_layer_destroy(endpt);
            pjsip_endpt_destroy(endpt);
        }
        if (pool)
            pj_pool_release(pool);
        g_fx = nullptr;
    }
    bool pumpUntil(const std::function<bool()>& cond)
    {
        // The endpoint handles messages only when polled, so every wait has to go through here for
        // the call to progress. The qualified name is needed, since a plain pumpUntil would find
        // this member again.
        return oltest::pumpUntil(cond, [&] { oltest::pollEndpoint(endpt, 10); }, 20000);
    }
    bool saw(pjsip_inv_state s) const { return std::find(states.begin(), states.end(), s) != states.end(); }
    std::vector<std::string> sippArgs(const char* file, int sippPort, bool client)
    {
        return oltest::sippCallArgs(scenario(file), sippPort, port, client);
    }
    // Starts sipp as the callee and places a call to it.
    void callSipp(oltest::SippProcess& sipp, int sippPort)
    {
        // A failed ASSERT leaves only this helper, not the test. If inv is still null, the
        // caller's next wait ends at once on !inv and its check of saw() fails.
        ASSERT_TRUE(sipp.started());
        // The INVITE waits until sipp has bound its port. A sipp that has already exited ends the
        // wait early.
        ASSERT_TRUE(pumpUntil([&] { return oltest::portInUse(false, sippPort) || sipp.poll(); }));
        std::string me = "sip:alice@127.0.0.1:" + std::to_string(port);
        std::string target = "sip:bob@127.0.0.1:" + std::to_string(sippPort);
        pjsip_dialog* dlg = nullptr;
        ASSERT_EQ(pjsip_dlg_create_uac(pjsip_ua_instance(endpt), "<" + me + ">", "<" + me + ">", "<" + target + ">", target,
                                       &dlg),
                  PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_create_uac(dlg, sdp, 0, &deadline, &inv), PJ_SUCCESS);
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_inv_invite(inv, &t), PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_send_msg(inv, t), PJ_SUCCESS);
    }
    void hangUp()
    {
        pjsip_tx_data* t = nullptr;
        // The session picks the request from its state: CANCEL while the call we placed is
        // ringing, BYE once it is confirmed. Before any provisional response there may be nothing
        // to send, so callers wait for EARLY or CONFIRMED first.
        ASSERT_EQ(pjsip_inv_end_session(inv, 0, {}, &t), PJ_SUCCESS);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(pjsip_inv_send_msg(inv, t), PJ_SUCCESS);
    }
};

} // namespace

TEST_F(SippCalls, SippCalleeTakesInviteAckAndBye)
{
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uas_call.xml", sippPort, false));
    callSipp(sipp, sippPort);
    // A call that fails ends this wait through !inv instead of running to the time limit; the next
    // check tells the two outcomes apart.
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_CONFIRMED) || !inv; }));
    ASSERT_TRUE(saw(PJSIP_INV_STATE_CONFIRMED));
    hangUp();
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
}

TEST_F(SippCalls, SippCalleeTakesCancel)
{
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uas_cancel.xml", sippPort, false));
    callSipp(sipp, sippPort);
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_EARLY) || !inv; }));
    ASSERT_TRUE(saw(PJSIP_INV_STATE_EARLY));
    hangUp();
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    // 487 is the final answer to an INVITE that was cancelled.
    EXPECT_EQ(lastCause, 487);
}

TEST_F(SippCalls, SippCallerIsAnsweredAndHangsUp)
{
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uac_call.xml", sippPort, true));
    ASSERT_TRUE(sipp.started());
    // The whole call takes place inside this wait: polling runs onInvite, which answers, and then
    // sipp hangs up and exits.
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    EXPECT_TRUE(saw(PJSIP_INV_STATE_CONFIRMED));
    // sipp may exit before we have handled its last message, so polling goes on until the session
    // reports its end.
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(lastCause, 200);
}

TEST_F(SippCalls, SippCallerCancelsWhileWeRing)
{
    // Must be set before polling starts, because onInvite reads it when the INVITE arrives.
    answer = false;
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uac_cancel.xml", sippPort, true));
    ASSERT_TRUE(sipp.started());
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(lastCause, 487);
}
