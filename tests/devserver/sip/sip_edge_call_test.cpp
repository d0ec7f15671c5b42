// Call signalling through the SIP edge with raw transactions of the engine's SIP base: INVITE, ACK,
// UPDATE, INFO and BYE between registered users with the edge's Record-Route, in text and binary form;
// CANCEL of a ringing call; the wake-up service for a callee marked asleep (181 "Call Notification Is
// Pushed", then the held INVITE forwarded on wake-up, or 480 "Waiting Wakeup" and the later
// "application/ktrl_notify+json" MESSAGE; CANCEL while held).
#include "sip_edge_fixture.h"

#include <gtest/gtest.h>

namespace {

using SipEdgeCalls = sipedge::SipEdgeFixture;

// Methods in the order they arrived. Comparing the whole list checks order and number at once, and
// shows a request that arrived twice or shouldn't have come.
std::vector<std::string> methods(oltest::SipTestPhone& p)
{
    std::vector<std::string> out;
    for (const auto& in : p.received())
        out.push_back(in.method);
    return out;
}

TEST_F(SipEdgeCalls, ProxiesCallRequestsBothWaysWithRecordRouteInTextAndBinaryForm)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // The setting is global to the process, so it is set before the phones register and their
        // REGISTER takes the same form. The fixture's TearDown puts it back to text for the next
        // test.
        pjsip_cfg()->use_sip_bin = binary;
        // New phones for each form: the lists of received requests start empty, which the exact
        // counts and indexes below rely on.
        auto pair = registeredPair();
        auto& [alice, bob, both] = pair;
        const std::string bobUri = "sip:" + bob->user() + "@127.0.0.1";

        auto invite = alice->send("INVITE", bobUri, "application/sdp", "v=0\r\n", edge);
        // Both phones live in this process and work only while pumped. With the caller alone
        // pumped, the callee would never answer.
        ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return invite->done; }));
        EXPECT_EQ(invite->code, 200);
        ASSERT_EQ(bob->received().size(), 1u);
        EXPECT_EQ(bob->received()[0].recordRoute, "sip:127.0.0.1:" + std::to_string(server.edgePort()) +
                                                      ";transport=tcp;lr");
        // An ACK gets no answer in SIP, so its arrival is seen at the callee: its list grows from
        // 1 to 2.
        ASSERT_TRUE(alice->sendAck(bobUri, edge));
        ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return bob->received().size() == 2; }));
        for (const char* m : {"UPDATE", "INFO", "BYE"}) {
            auto r = alice->send(m, bobUri, m == std::string("INFO") ? "application/app_info+json" : "",
                                 m == std::string("INFO") ? "{\"type\":301}" : "", edge);
            ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return r->done; })) << m;
            EXPECT_EQ(r->code, 200) << m;
        }
        EXPECT_EQ(methods(*bob), (std::vector<std::string>{"INVITE", "ACK", "UPDATE", "INFO", "BYE"}));
        // Index 3 is the INFO, after INVITE, ACK and UPDATE. It is the only one of the three
        // requests in the loop that carries a body.
        EXPECT_EQ(bob->received()[3].body, "{\"type\":301}");

        // And from the callee's side.
        auto bye = bob->send("BYE", "sip:" + alice->user() + "@127.0.0.1", "", "", edge);
        ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return bye->done; }));
        EXPECT_EQ(bye->code, 200);
        EXPECT_EQ(methods(*alice), (std::vector<std::string>{"BYE"}));
    }
}

TEST_F(SipEdgeCalls, CancelReachesTheRingingCallee)
{
    auto pair = registeredPair();
    auto& [alice, bob, both] = pair;
    // With only a provisional answer the INVITE stays open. A 200 would complete it and leave
    // nothing to cancel.
    bob->setAnswer(180);
    auto invite = alice->send("INVITE", "sip:" + bob->user() + "@127.0.0.1", "", "", edge);
    // SIP allows a CANCEL only after a provisional answer, and the 180 also shows that the INVITE
    // has reached the callee.
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return !invite->provisional.empty(); }));
    EXPECT_EQ(invite->provisional.back().first, 180);
    auto cancel = alice->cancel(invite);
    // The CANCEL and the INVITE are separate transactions, each with a final answer of its own, so
    // the wait covers both.
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return cancel->done && invite->done; }));
    EXPECT_EQ(cancel->code, 200);
    EXPECT_EQ(invite->code, 487) << "the callee's transaction matched the CANCEL";
}

TEST_F(SipEdgeCalls, SleepingCalleeGetsTheCallAfterWakingUp)
{
    auto pair = registeredPair();
    auto& [alice, bob, both] = pair;
    server.setAsleep(bob->user(), true);
    auto invite = alice->send("INVITE", "sip:" + bob->user() + "@127.0.0.1", "", "", edge);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return !invite->provisional.empty(); }));
    EXPECT_EQ(invite->provisional[0], (std::pair<int, std::string>{181, "Call Notification Is Pushed"}));
    EXPECT_FALSE(invite->done);
    // The 181 came from the service itself: the callee hasn't seen the INVITE yet.
    EXPECT_TRUE(bob->received().empty());

    // Waking the callee releases the held INVITE. Its 200 ends the caller's first transaction,
    // with no second INVITE sent.
    server.setAsleep(bob->user(), false);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return invite->done; }));
    EXPECT_EQ(invite->code, 200);
    EXPECT_EQ(methods(*bob), (std::vector<std::string>{"INVITE"}));
}

TEST_F(SipEdgeCalls, WaitingWakeupAnswerIsFollowedByTheWakeUpNotice)
{
    auto pair = registeredPair();
    auto& [alice, bob, both] = pair;
    // "480" picks the other behaviour: the INVITE is ended after the 181 instead of being held.
    server.setAsleep(bob->user(), true, "480");
    auto invite = alice->send("INVITE", "sip:" + bob->user() + "@127.0.0.1", "", "", edge);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return invite->done; }));
    ASSERT_EQ(invite->provisional.size(), 1u);
    EXPECT_EQ(invite->provisional[0].first, 181);
    EXPECT_EQ(invite->code, 480);
    EXPECT_EQ(invite->reason, "Waiting Wakeup");

    // The INVITE is already over, so waking up has nothing to forward. The caller gets a MESSAGE
    // instead, with the Call-ID that ties it to the call it tried.
    server.setAsleep(bob->user(), false);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return !alice->received().empty(); }));
    const auto notice = alice->received()[0];
    EXPECT_EQ(notice.method, "MESSAGE");
    EXPECT_EQ(notice.contentType, "application/ktrl_notify+json");
    // Compared as text, so spacing counts: for a Call-ID of abc the body must be exactly
    // {"callId":"abc"}.
    EXPECT_EQ(notice.body, "{\"callId\":\"" + invite->callId + "\"}");
    EXPECT_TRUE(bob->received().empty());
}

TEST_F(SipEdgeCalls, CancelWhileWaitingForWakeUpEndsTheCall)
{
    auto pair = registeredPair();
    auto& [alice, bob, both] = pair;
    server.setAsleep(bob->user(), true);
    auto invite = alice->send("INVITE", "sip:" + bob->user() + "@127.0.0.1", "", "", edge);
    // The 181 shows that the edge holds the INVITE, so the CANCEL meets a waiting call and not one
    // still on its way.
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return !invite->provisional.empty(); }));
    auto cancel = alice->cancel(invite);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return cancel->done && invite->done; }));
    EXPECT_EQ(cancel->code, 200);
    // The callee never got this INVITE, so the 487 can't be its answer, unlike in the ringing
    // case: the service side ends the call.
    EXPECT_EQ(invite->code, 487);
    server.setAsleep(bob->user(), false);
    EXPECT_TRUE(bob->received().empty()) << "a cancelled call is not forwarded on wake-up";
}

} // namespace
