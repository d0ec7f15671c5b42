// Calls of the user agent against sipp on loopback, in text form over UDP, with the scenarios of the
// INVITE session tests: sipp as the callee takes our INVITE, ACK and BYE, or our CANCEL of a ringing
// call; sipp as the caller is answered and hangs up, or cancels while we ring. sipp is started by
// the test and stopped by its process id.
#include "pjsua/pjsua.h"
#include "clone_paths.h"

#include "sipp_process.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The INVITE session scenarios with an audio line of the user agent's codecs.
std::string scenario(const char* name) { return oltest::sourcePath("tests/engine/pjsua_call/data/sipp/") + name; }

struct SippUa;
// The user agent's callbacks are plain functions without a user argument, so the static handlers
// reach the running fixture through this pointer.
SippUa* g_fx = nullptr;

// Runs one user agent on the test thread. With no worker threads the callbacks run inside calls
// the test makes itself, so the recorded states need no lock, but nothing moves on unless the test
// pumps.
struct SippUa : ::testing::Test {
    int port = 0;
    pjsua_acc_id acc = PJSUA_INVALID_ID;
    // Keeps the whole history of state changes, so a state that was passed through between two
    // checks can still be found.
    std::vector<std::pair<pjsua_call_id, pjsip_inv_state>> states;
    // Gets one entry for each disconnect, so comparing it with a one-element list also checks that
    // the call ended exactly once.
    std::vector<int> lastStatus;
    pjsua_call_id incoming = PJSUA_INVALID_ID;
    // The status sent from the incoming-call handler. With 180 the call is left ringing, as no
    // other code here answers it.
    unsigned incomingAnswer = 200;

    static void onCallState(pjsua_call_id id, pjsip_event*)
    {
        pjsua_call_info ci;
        if (pjsua_call_get_info(id, &ci) != PJ_SUCCESS)
            return;
        g_fx->states.emplace_back(id, ci.state);
        if (ci.state == PJSIP_INV_STATE_DISCONNECTED)
            g_fx->lastStatus.push_back(ci.last_status);
    }
    static void onIncoming(pjsua_acc_id, pjsua_call_id id, pjsip_rx_data*)
    {
        g_fx->incoming = id;
        pjsua_call_answer(id, g_fx->incomingAnswer, {}, nullptr);
    }

    void SetUp() override
    {
        // Checked before the user agent is created, so a machine without sipp skips the test
        // instead of failing it.
        if (access(oltest::kSipp.c_str(), X_OK) != 0)
            GTEST_SKIP() << "sipp is not installed";
        // Must be set before pjsua_init registers the handlers that use it.
        g_fx = this;
        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        pjsua_config cfg;
        cfg.thread_cnt = 0;
        cfg.cb.on_call_state = &onCallState;
        cfg.cb.on_incoming_call = &onIncoming;
        ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
        pjsua_transport_config tc;
        tc.bound_addr = "127.0.0.1";
        // Kept in the fixture because sipp needs the same number to find the user agent.
        port = oltest::freePort();
        tc.port = static_cast<unsigned>(port);
        ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_UDP, &tc, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        pjsua_acc_config ac;
        ac.id = "sip:alice@127.0.0.1";
        ASSERT_EQ(pjsua_acc_add(&ac, PJ_TRUE, &acc), PJ_SUCCESS);
    }
    // The pointer is cleared after pjsua_destroy, since ending the user agent may still report
    // call states to the handlers.
    void TearDown() override
    {
        pjsua_destroy();
        g_fx = nullptr;
    }
    // Handles events for up to 10 ms at a time until the condition holds. The result is false when
    // the limit is reached first, so callers assert on it.
    bool pumpUntil(const std::function<bool()>& cond)
    {
        return oltest::pumpUntil(cond, [] { pjsua_handle_events(10); }, 20000);
    }
    bool saw(pjsip_inv_state s) const
    {
        for (const auto& [id, st] : states)
            if (st == s)
                return true;
        return false;
    }
    // The last argument tells which side sipp plays: true when it places the call, false when it
    // waits for ours.
    std::vector<std::string> sippArgs(const char* file, int sippPort, bool client)
    {
        return oltest::sippCallArgs(scenario(file), sippPort, port, client);
    }
    // Starts sipp as the callee and calls it.
    pjsua_call_id callSipp(oltest::SippProcess& sipp, int sippPort)
    {
        EXPECT_TRUE(sipp.started());
        // Waits until sipp has taken its port, or the INVITE could go out before anyone listens. A
        // sipp that has already exited ends the wait too, so a bad start does not use up the full
        // limit.
        EXPECT_TRUE(pumpUntil([&] { return oltest::portInUse(false, sippPort) || sipp.poll(); }));
        pjsua_call_id id = PJSUA_INVALID_ID;
        EXPECT_EQ(pjsua_call_make_call(acc, "sip:bob@127.0.0.1:" + std::to_string(sippPort), nullptr, nullptr, nullptr,
                                       &id),
                  PJ_SUCCESS);
        return id;
    }
};

} // namespace

TEST_F(SippUa, SippCalleeTakesInviteAckAndBye)
{
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uas_call.xml", sippPort, false));
    pjsua_call_id id = callSipp(sipp, sippPort);
    // Also waits for DISCONNECTED, so a call that fails is noticed at once; the next line then
    // tells the two outcomes apart.
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_CONFIRMED) || saw(PJSIP_INV_STATE_DISCONNECTED); }));
    ASSERT_TRUE(saw(PJSIP_INV_STATE_CONFIRMED));
    // Hanging up a confirmed call sends a BYE.
    ASSERT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    // sipp may be done as soon as it has answered the BYE, while that answer is still unread on
    // our side, so the user agent is pumped further before the status is compared.
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(lastStatus, std::vector<int>{200});
}

TEST_F(SippUa, SippCalleeTakesCancel)
{
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uas_cancel.xml", sippPort, false));
    pjsua_call_id id = callSipp(sipp, sippPort);
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_EARLY) || saw(PJSIP_INV_STATE_DISCONNECTED); }));
    ASSERT_TRUE(saw(PJSIP_INV_STATE_EARLY));
    // The same hang-up call on a call that is still ringing sends a CANCEL instead. The 487
    // expected below is the final answer to the cancelled INVITE, not the answer to the CANCEL.
    ASSERT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    EXPECT_EQ(lastStatus, std::vector<int>{487});
}

TEST_F(SippUa, SippCallerIsAnsweredAndHangsUp)
{
    int sippPort = oltest::freePort();
    // No wait for a port is needed in this direction, because SetUp has already started the user
    // agent. The handler answers with the default 200 while the test pumps.
    oltest::SippProcess sipp(sippArgs("uac_call.xml", sippPort, true));
    ASSERT_TRUE(sipp.started());
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    // By now the call may have moved past CONFIRMED, which is why the recorded history is searched
    // and not the current state.
    EXPECT_TRUE(saw(PJSIP_INV_STATE_CONFIRMED));
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(lastStatus, std::vector<int>{200});
}

TEST_F(SippUa, SippCallerCancelsWhileWeRing)
{
    // Has to be set before sipp starts, since the handler reads it when the INVITE arrives.
    incomingAnswer = 180;
    int sippPort = oltest::freePort();
    oltest::SippProcess sipp(sippArgs("uac_cancel.xml", sippPort, true));
    ASSERT_TRUE(sipp.started());
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    // The call ends without a hang-up from this side: the caller's CANCEL disconnects it, and the
    // recorded status is 487.
    ASSERT_TRUE(pumpUntil([&] { return saw(PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(lastStatus, std::vector<int>{487});
}
