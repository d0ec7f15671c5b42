// Two parties on devserver's SIP side: the engine (EngineSdk on the pjsua user agent) finds the edge
// through devserver's discovery service and registers with the account password digest; a test phone
// registers as the second user. MESSAGE goes both ways through the edge, the engine's delivery result
// carries the local id EngineSdk_SendInstantMessage returned and the edge's service time. Text and
// binary form (chosen by discovery's "use_sip_bin"). A network change unregisters, makes the transport again
// and registers after discovery.
#include "engine_recorder.h"
#include "sip_devserver.h"
#include "sip_test_phone.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kDevserverSalt = "devserver-engine-salt";

class EngineOnDevserver : public enginetest::EngineTest<int> {
protected:
    EngineOnDevserver() : EngineTest(kDevserverSalt) {}
    void SetUp() override
    {
        EngineTest::SetUp();
        pjsip_auth_cfg_set({kDevserverSalt}); // the test phone's digest
    }
    bool pumpUntil(oltest::SipTestPhone& phone, const std::function<bool()>& cond)
    {
        return oltest::pumpUntil(cond, [&] { phone.pump(2); }, 15000);
    }
};

} // namespace

TEST_P(EngineOnDevserver, RegistersAfterDiscoveryAndExchangesMessagesWithAnotherUser)
{
    oltest::SipDevServer server(kDevserverSalt);
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    server.setSip({{"use_sip_bin", GetParam()}});
    std::string alice = server.createAccount("pw-alice");
    std::string bob_id = server.createAccount("pw-bob");
    ASSERT_FALSE(alice.empty());
    ASSERT_FALSE(bob_id.empty());

    ASSERT_EQ(EngineSdk_EngineInit(config(server.discoveryPort())), 1);
    ASSERT_EQ(EngineSdk_AccountSet(account(alice, "pw-alice")), 1);

    oltest::SipTestPhone bob(bob_id, "pw-bob");
    ASSERT_TRUE(bob.ok());
    ASSERT_TRUE(pumpUntil(bob, [&] { return rec.registered(); })) << server.errorLog();
    EXPECT_EQ(pjsip_cfg()->use_sip_bin.load(), GetParam() != 0) << "discovery set the form";
    auto reg = bob.registerAt("127.0.0.1:" + std::to_string(server.edgePort()));
    ASSERT_TRUE(pumpUntil(bob, [&] { return reg->done; }));
    ASSERT_EQ(reg->code, 200);

    EngineSdkAccountInformation info = rec.lastAccount();
    int local_id = EngineSdk_SendInstantMessage(info, bob_id.c_str(), "text/html-fragment-1.0", "hi bob",
                                                EngineSdkMsgSender_Application);
    ASSERT_GT(local_id, 0);
    ASSERT_TRUE(pumpUntil(bob, [&] {
        std::lock_guard l(rec.m);
        return !rec.delivered.empty();
    }));
    {
        std::lock_guard l(rec.m);
        EXPECT_EQ(rec.delivered[0].local_id, local_id);
        EXPECT_TRUE(rec.delivered[0].success);
        EXPECT_FALSE(rec.delivered[0].time.empty()) << "the edge's service time";
        EXPECT_FALSE(rec.delivered[0].tid.empty());
    }
    // The service's message-box notice of the text comes too; only the text is counted here.
    auto in = bob.received();
    std::erase_if(in, [](const auto& m) { return m.fromUser == oltest::kServiceSender; });
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].body, "hi bob");
    EXPECT_EQ(in[0].fromUser, alice);

    auto sent = bob.send("MESSAGE", "sip:" + alice + "@127.0.0.1", "text/html-fragment-1.0", "hi alice",
                         "127.0.0.1:" + std::to_string(server.edgePort()));
    // Bob's text, whatever the service's message-box notice of it does before or after.
    const auto fromBob = [&] {
        return std::find_if(rec.received.begin(), rec.received.end(),
                            [&](const std::string& r) { return r.rfind(bob_id + "|", 0) == 0; });
    };
    ASSERT_TRUE(pumpUntil(bob, [&] {
        std::lock_guard l(rec.m);
        return sent->done && fromBob() != rec.received.end();
    }));
    EXPECT_EQ(sent->code, 200);
    std::lock_guard l(rec.m);
    const std::string text = *fromBob();
    EXPECT_EQ(text.substr(0, text.find('|', bob_id.size() + 1)), bob_id + "|text/html-fragment-1.0");
    EXPECT_NE(text.find("|hi alice|"), std::string::npos);
}


// A network change: the engine unregisters over the old connection (the edge answers the Expires 0),
// makes its transport again, and registers once discovery has answered again.
TEST_P(EngineOnDevserver, NetworkChangeUnregistersAndRegistersAgainAfterDiscovery)
{
    oltest::SipDevServer server(kDevserverSalt);
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    server.setSip({{"use_sip_bin", GetParam()}});
    std::string alice = server.createAccount("pw-alice");
    ASSERT_FALSE(alice.empty());
    ASSERT_EQ(EngineSdk_EngineInit(config(server.discoveryPort())), 1);
    ASSERT_EQ(EngineSdk_AccountSet(account(alice, "pw-alice")), 1);
    ASSERT_TRUE(oltest::waitUntil([&] { return rec.registered(); }, 15000)) << server.errorLog();
    size_t seen;
    {
        std::lock_guard l(rec.m);
        seen = rec.accounts.size();
    }

    ASSERT_EQ(EngineSdk_NotifyNetType(EngineSdkNetType_WiFi), 1);
    ASSERT_TRUE(oltest::waitUntil(
        [&] {
            std::lock_guard l(rec.m);
            bool unregistered = false;
            for (size_t i = seen; i < rec.accounts.size(); ++i) {
                const EngineSdkAccountInformation& a = rec.accounts[i];
                if (a.accountState == ES_STATE_ON_ACC_UNREGISTERED && a.reason == 200)
                    unregistered = true; // the edge took the unregistration
                else if (unregistered && a.accountState == ES_STATE_ON_ACC_REGISTERED)
                    return true;
            }
            return false;
        },
        15000))
        << server.errorLog();
    ASSERT_TRUE(oltest::waitUntil([&] {
        nlohmann::json info = server.info();
        for (const auto& b : info["bindings"])
            if (b.value("user", "") == alice)
                return true;
        return false;
    }));
}

INSTANTIATE_TEST_SUITE_P(Forms, EngineOnDevserver, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("Binary") : std::string("Text"); });
