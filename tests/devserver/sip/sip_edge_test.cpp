// The SIP edge of devserver driven with the engine's SIP base (endpoint, transactions, digest client):
// registration with the account password digest, MESSAGE both ways in text and binary form with the
// service time, refusals (wrong password, unregistered sender, unregistered callee), binding expiry and
// removal, keep-alive answers, a silent edge, and the edge stopped and started again.
#include "sip_edge_fixture.h"

#include "pjsip/sip_bin.h"

#include <gtest/gtest.h>

#include <asio.hpp>

namespace {

using SipEdge = sipedge::SipEdgeFixture;

TEST_F(SipEdge, TwoUsersRegisterAndExchangeMessagesInTextAndBinaryForm)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        pjsip_cfg()->use_sip_bin = binary;
        auto alice = phone();
        auto bob = phone();
        ASSERT_EQ(registerPhone(*alice), 200);
        ASSERT_EQ(registerPhone(*bob), 200);

        // What a phone received from users (the service sender's message-box notices left aside).
        auto fromUsers = [](auto& p) {
            auto all = p.received();
            std::erase_if(all, [](const auto& m) { return m.fromUser == "10000"; });
            return all;
        };
        // A body long enough to be deflated on the way in and out.
        const std::string longBody(300, 'x');
        auto toBob = message(*alice, bob->user(), "hello bob " + longBody, {alice.get(), bob.get()});
        EXPECT_EQ(toBob->code, 200);
        ASSERT_EQ(fromUsers(*bob).size(), 1u);
        const auto in = fromUsers(*bob)[0];
        EXPECT_EQ(in.method, "MESSAGE");
        EXPECT_EQ(in.fromUser, alice->user());
        EXPECT_EQ(in.body, "hello bob " + longBody);
        EXPECT_EQ(in.contentType, "text/html-fragment-1.0");
        EXPECT_EQ(in.callId, toBob->callId);
        ASSERT_FALSE(in.timestamp.empty()) << "the edge stamps the service time";
        EXPECT_EQ(toBob->timestamp, in.timestamp) << "the sender sees the same service time";

        auto toAlice = message(*bob, alice->user(), "hello alice", {alice.get(), bob.get()});
        EXPECT_EQ(toAlice->code, 200);
        ASSERT_EQ(fromUsers(*alice).size(), 1u);
        EXPECT_EQ(fromUsers(*alice)[0].body, "hello alice");
        EXPECT_EQ(fromUsers(*alice)[0].fromUser, bob->user());

        auto bindings = server.info()["bindings"];
        int seen = 0;
        for (const auto& b : bindings)
            if (b["user"] == alice->user() || b["user"] == bob->user()) {
                ++seen;
                EXPECT_EQ(b["binary"].get<bool>(), binary);
            }
        EXPECT_EQ(seen, 2);
    }
}

TEST_F(SipEdge, PreAuthorizedRegistrationsPassWithGrowingNonceCountsInBothForms)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        pjsip_cfg()->use_sip_bin = binary;
        auto alice = phone();
        // The first REGISTER is challenged; the next ones answer the cached challenge with nonce counts
        // 2, 3, ... 12 (past 10, where the hexadecimal and decimal texts of the count differ).
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(registerPhone(*alice), 200) << "registration " << i;
    }
}

TEST_F(SipEdge, UnframableBytesCloseOnlyTheirConnection)
{
    auto alice = phone();
    ASSERT_EQ(registerPhone(*alice), 200);
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {{"text without Content-Length", "GARBAGE sip:x SIP/2.0\r\nVia: nothing\r\n\r\n"},
                {"text without Content-Length, a header folded onto a blank line",
                 "OPTIONS sip:x SIP/2.0\r\nVia: SIP/2.0/TCP h;branch=z9hG4bK1\r\n \t\r\nCall-ID: c\r\n\r\n"},
                {"binary packet that cannot be read", std::string("\x02\x00\x05\x01\x02\x03\x04\x05", 8)}};
    asio::io_context io;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.edgePort())});
        asio::write(s, asio::buffer(r.bytes));
        asio::write(s, asio::buffer(std::string("\r\n\r\n")));
        // Either the connection is closed, or the packet was dropped and the ping after it answered.
        char buf[16];
        asio::error_code ec;
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        EXPECT_TRUE(ec || std::string(buf, n) == "\r\n");
    }
    EXPECT_EQ(message(*alice, alice->user(), "still here", {alice.get()})->code, 200) << "others are served";
}

TEST_F(SipEdge, RefusesWrongPasswordsUnknownUsersAndUnregisteredSenders)
{
    auto alice = phone("right");
    oltest::SipTestPhone impostor(alice->user(), "wrong");
    auto r = impostor.registerAt(edge);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({&impostor}, [&] { return r->done; }));
    EXPECT_EQ(r->code, 403);
    EXPECT_EQ(r->challenges, 1);

    oltest::SipTestPhone nobody("99999999", "right");
    EXPECT_EQ(registerPhone(nobody), 403);

    // Sending without a registration over the same connection is refused.
    ASSERT_EQ(registerPhone(*alice), 200);
    auto m = message(impostor, alice->user(), "spoof", {&impostor, alice.get()});
    EXPECT_EQ(m->code, 403);
    EXPECT_TRUE(alice->received().empty());
    EXPECT_EQ(server.errorLog().text().find("right"), std::string::npos) << "no credentials in the log";
}

TEST_F(SipEdge, UnregisteredCalleeIsNotOnline)
{
    auto alice = phone();
    auto carol = phone(); // an account that never registered
    ASSERT_EQ(registerPhone(*alice), 200);
    auto m = message(*alice, carol->user(), R"({"noticeType":0})", {alice.get()}, "text/plain");
    EXPECT_EQ(m->code, 480);
    EXPECT_EQ(m->reason, "not online");
    // A chat text is kept for the callee's history instead, and answered with its time.
    auto text = message(*alice, carol->user(), "are you there", {alice.get()});
    EXPECT_EQ(text->code, 200);
    EXPECT_FALSE(text->timestamp.empty());
}

// Chat texts: kept and answered by the edge for a callee without a binding, copied to the bound members of
// a group but the sender (same Call-ID), refused with the service's reason for a blocked pair.
TEST_F(SipEdge, ChatTextsAreKeptFannedOutToGroupsAndRefusedForBlockedPairs)
{
    auto [alice, bob, both] = registeredPair();
    auto carol = phone();
    ASSERT_EQ(registerPhone(*carol), 200);
    auto dave = phone(); // a member without a binding
    std::vector<oltest::SipTestPhone*> all{alice.get(), bob.get(), carol.get()};
    server.post("/test/groups/seed", {{"groupId", "77"}, {"members", {alice->user(), bob->user(), carol->user(), dave->user()}}});

    auto group = message(*alice, "gp_77", "hello all", all);
    EXPECT_EQ(group->code, 200);
    EXPECT_FALSE(group->timestamp.empty());
    auto gotIt = [](oltest::SipTestPhone& p) {
        for (const auto& in : p.received())
            if (in.method == "MESSAGE" && in.body == "hello all")
                return in;
        return oltest::SipTestPhone::Incoming{};
    };
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(all, [&] { return !gotIt(*bob).body.empty() && !gotIt(*carol).body.empty(); }));
    EXPECT_EQ(gotIt(*bob).callId, group->callId);
    EXPECT_EQ(gotIt(*bob).toUser, "gp_77");
    EXPECT_EQ(gotIt(*carol).timestamp, group->timestamp);
    EXPECT_TRUE(gotIt(*alice).body.empty());

    const struct {
        const char* blocker;
        const char* reason;
    } blocks[] = {{"sender", "ERROR_00222"}, {"receiver", "ERROR_00221"}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.blocker);
        const bool bySender = std::string(b.blocker) == "sender";
        server.post("/test/chat/block", {{"from", bySender ? alice->user() : bob->user()},
                                         {"to", bySender ? bob->user() : alice->user()}, {"blocked", true}});
        auto refused = message(*alice, bob->user(), "blocked?", both);
        EXPECT_EQ(refused->code, 403);
        EXPECT_EQ(refused->reason, b.reason);
        server.post("/test/chat/block", {{"from", bySender ? alice->user() : bob->user()},
                                         {"to", bySender ? bob->user() : alice->user()}, {"blocked", false}});
    }
    EXPECT_EQ(message(*alice, bob->user(), "again", both)->code, 200);
}

// Nothing a peer sends ends the service: chat texts that are no UTF-8 (to a bound peer, to a user without a
// binding, to a group) are answered 400 and kept nowhere; the edge and the HTTP side serve on.
TEST_F(SipEdge, ChatTextsThatAreNoUtf8AreRefusedAndTheServiceServesOn)
{
    auto [alice, bob, both] = registeredPair();
    auto carol = phone(); // never registered
    server.post("/test/groups/seed", {{"groupId", "78"}, {"members", {alice->user(), bob->user()}}});
    const std::string bad = "\xff\xfe<b>\xc3\x28</b>";
    for (const std::string& to : {bob->user(), carol->user(), std::string("gp_78")}) {
        SCOPED_TRACE(to);
        auto refused = message(*alice, to, bad, both);
        EXPECT_EQ(refused->code, 400);
        const auto info = server.info();
        ASSERT_TRUE(info.is_object() && info.value("running", false)) << "devserver ended: " << server.errorLog();
    }
    for (const auto& in : bob->received())
        EXPECT_EQ(in.body.find('\xff'), std::string::npos) << "nothing of it was passed on";
    EXPECT_EQ(message(*alice, bob->user(), "still here", both)->code, 200);
    EXPECT_EQ(registerPhone(*carol), 200);
}

TEST_F(SipEdge, BindingsExpireAndAreRemovedByExpiresZero)
{
    auto alice = phone();
    auto bob = phone();
    ASSERT_EQ(registerPhone(*alice), 200);
    ASSERT_EQ(registerPhone(*bob, 60), 200);
    server.advanceEdgeClock(61);
    EXPECT_EQ(message(*alice, bob->user(), "late", {alice.get(), bob.get()}, "text/plain")->code, 480);

    ASSERT_EQ(registerPhone(*bob, 3600), 200);
    EXPECT_EQ(message(*alice, bob->user(), "back", {alice.get(), bob.get()})->code, 200);
    ASSERT_EQ(registerPhone(*bob, 0), 200);
    EXPECT_EQ(message(*alice, bob->user(), "gone", {alice.get(), bob.get()}, "text/plain")->code, 480);
}

TEST_F(SipEdge, AnswersKeepAlivesInTheFormOfTheConnection)
{
    struct Row {
        const char* name;
        std::string ping;
        std::string pong;
    } rows[] = {{"binary", std::string("\x02\x00\x00", 3), std::string("\x02\x00\x01", 3)},
                {"text", "\r\n\r\n", "\r\n"}};
    asio::io_context io;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.edgePort())});
        asio::write(s, asio::buffer(r.ping + r.ping));
        std::string got(r.pong.size() * 2, '\0');
        asio::read(s, asio::buffer(got));
        EXPECT_EQ(got, r.pong + r.pong);
    }
}

TEST_F(SipEdge, SilentEdgeLeavesRequestsUnansweredUntilTheyTimeOut)
{
    auto alice = phone();
    server.edge("silent");
    auto r = alice->registerAt(edge);
    oltest::SipTestPhone::pumpUntil({alice.get()}, [&] { return server.info()["connections"] == 1; });
    for (int i = 0; i < 64 && !r->done; ++i) {
        alice->advance(PJSIP_T1_TIMEOUT);
        alice->pump(2);
    }
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({alice.get()}, [&] { return r->done; }));
    EXPECT_EQ(r->code, 408);
    server.edge("normal");
    EXPECT_EQ(registerPhone(*alice), 200);
}

TEST_F(SipEdge, StoppedEdgeClosesConnectionsAndRegistersAgainAfterRestart)
{
    auto alice = phone();
    ASSERT_EQ(registerPhone(*alice), 200);
    pjsip_tpmgr* mgr = pjsip_endpt_get_tpmgr(alice->endpoint());
    ASSERT_EQ(pjsip_tpmgr_get_transport_count(mgr), 1u);
    server.edge("stop");
    EXPECT_FALSE(server.info()["running"].get<bool>());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({alice.get()}, [&] { return pjsip_tpmgr_get_transport_count(mgr) == 0; }))
        << "the phone sees its connection closed";
    EXPECT_TRUE(server.info()["bindings"].empty());

    server.edge("start");
    EXPECT_TRUE(server.info()["running"].get<bool>());
    EXPECT_EQ(server.info()["edge"], edge) << "the same port again";
    EXPECT_EQ(registerPhone(*alice), 200);
    EXPECT_EQ(server.info()["bindings"].size(), 1u);
}

} // namespace
