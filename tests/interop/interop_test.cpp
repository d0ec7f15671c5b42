// The engine's SIP base against outside peers on loopback: registration at Kamailio and MESSAGE both
// ways through it over TCP in text form; REGISTER and MESSAGE answered by a sipp scenario.
#include "kamailio_process.h"
#include "sip_test_phone.h"
#include "sipp_server.h"

#include <gtest/gtest.h>

namespace {

// Drives test phones against two outside SIP servers started as processes of their own. Two phones
// register at Kamailio and then send each other MESSAGEs through it; a single phone sends a
// REGISTER and a MESSAGE to a sipp scenario. Each request hands back a result that is filled in
// while the phones are pumped, so a test waits for its done flag before it reads the code.
struct Interop : ::testing::Test {
    // pjsip_cfg() is one configuration for the whole process, so this is set before a test creates
    // its phones.
    void SetUp() override { pjsip_cfg()->use_sip_bin = false; }
};

TEST_F(Interop, RegistersAtKamailioAndExchangesMessagesThroughIt)
{
    oltest::KamailioProcess kamailio;
    ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
    oltest::SipTestPhone alice("alice", "unused", true), bob("bob", "unused", true);
    ASSERT_TRUE(alice.ok() && bob.ok());
    std::vector<oltest::SipTestPhone*> both{&alice, &bob};
    // Both phones register before a message is sent, because Kamailio can pass a request on only
    // to a user whose contact it holds.
    for (auto* p : both) {
        auto r = p->registerAt(kamailio.hostPort());
        ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return r->done; })) << kamailio.log();
        ASSERT_EQ(r->code, 200) << kamailio.log();
    }
    // The request URI carries no port of bob's; the message goes to Kamailio's address, and bob is
    // found through his registration.
    auto toBob = alice.send("MESSAGE", "sip:bob@127.0.0.1", "text/plain", "hello bob", kamailio.hostPort());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return toBob->done; }));
    EXPECT_EQ(toBob->code, 200) << kamailio.log();
    // The size is asserted before the element is read, and exactly one also rules out a second
    // delivery.
    ASSERT_EQ(bob.received().size(), 1u);
    EXPECT_EQ(bob.received()[0].body, "hello bob");
    EXPECT_EQ(bob.received()[0].fromUser, "alice");

    auto toAlice = bob.send("MESSAGE", "sip:alice@127.0.0.1", "text/plain", "hello alice", kamailio.hostPort());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return toAlice->done; }));
    EXPECT_EQ(toAlice->code, 200);
    ASSERT_EQ(alice.received().size(), 1u);
    EXPECT_EQ(alice.received()[0].body, "hello alice");

    // Carol never registered. The 404 shows that the earlier 200s depended on a registration and
    // are not the answer to just any user.
    auto toNobody = alice.send("MESSAGE", "sip:carol@127.0.0.1", "text/plain", "anyone?", kamailio.hostPort());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return toNobody->done; }));
    EXPECT_EQ(toNobody->code, 404);
}

TEST_F(Interop, SippScenarioAnswersRegisterAndMessage)
{
    oltest::SippServer sipp(oltest::SippServer::scenario("register_message_uas.xml"), 2);
    ASSERT_TRUE(sipp.waitReady()) << sipp.log();
    oltest::SipTestPhone alice("alice", "unused", true);
    auto r = alice.registerAt(sipp.hostPort());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({&alice}, [&] { return r->done; })) << sipp.log();
    EXPECT_EQ(r->code, 200);
    auto m = alice.send("MESSAGE", "sip:bob@127.0.0.1", "text/plain", "hi", sipp.hostPort());
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({&alice}, [&] { return m->done; })) << sipp.log();
    EXPECT_EQ(m->code, 200);
    // The exit code means something only once sipp has ended. It ends by itself when its scenario
    // is through, and 0 means that its calls succeeded.
    ASSERT_TRUE(oltest::waitUntil([&] { return sipp.exited(); }, 20000)) << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
}

} // namespace
