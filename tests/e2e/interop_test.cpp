// The engine's user agent, driven through EngineSdk, against outside SIP peers on loopback in text form:
// a loopback discovery service names the peer as the edge proxy. Kamailio registers this process's
// engine and the olengine program and relays MESSAGE between them both ways; sipp acts as registrar and
// message server (REGISTER, then MESSAGE from the engine) and as a client sending MESSAGE to the engine.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "child_process.h"
#include "engine_recorder.h"
#include "kamailio_process.h"
#include "ktrl_fake_gslb.h"
#include "pjsip/sip_auth.h"
#include "sipp_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* kInteropSalt = "interop salt";

class EngineInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        e2e::writeEngineConfig(dir.path() + "/engine.json", kInteropSalt);
        EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    }
    void TearDown() override
    {
        EngineSdk_EngineDestroy();
        pjsip_auth_cfg_set({});
    }
    // A discovery service that names `edge` as the edge proxy, text form.
    void discoverEdge(const std::string& edge)
    {
        gslb_server_info_response answer;
        answer.edge_proxy = edge;
        answer.relay = "127.0.0.1:9";
        answer.use_sip_bin = 0;
        gslb = std::make_unique<ktrltest::LoopbackTcpServer>(ktrltest::gslb_answer(answer));
    }
    std::string gslbAddress() const { return "127.0.0.1:" + std::to_string(gslb->port()); }
    // Starts this process's engine with the account `user` and waits for its registration.
    bool startAndRegister(const std::string& user)
    {
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = dir.path() + "/engine.json";
        c.gslbServer = gslbAddress();
        if (EngineSdk_EngineInit(c) != 1)
            return false;
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = a.userId = user;
        a.password = "unused by the peer";
        a.accountCallback = &rec;
        return EngineSdk_AccountSet(a) == 1 && oltest::waitUntil([&] { return rec.registeredCount() > 0; }, 20000);
    }
    bool waitDelivered(int localId)
    {
        return oltest::waitUntil([&] {
            std::lock_guard l(rec.m);
            return std::any_of(rec.delivered.begin(), rec.delivered.end(),
                               [&](const e2e::Delivered& d) { return d.localId == localId && d.success; });
        });
    }
    // Waits for a message whose "sender|content type|body" starts with `text` (sipp ends its bodies with CRLF).
    bool waitReceived(const std::string& text)
    {
        return oltest::waitUntil([&] {
            std::lock_guard l(rec.m);
            return std::any_of(rec.received.begin(), rec.received.end(),
                               [&](const std::string& r) { return r.rfind(text, 0) == 0; });
        });
    }

    oltest::TempDir dir{"ol-e2e-interop"};
    std::unique_ptr<ktrltest::LoopbackTcpServer> gslb;
    e2e::Recorder rec;
};

} // namespace

TEST_F(EngineInterop, RegistersAtKamailioAndExchangesMessagesWithAnotherEngineThroughIt)
{
    oltest::KamailioProcess kamailio;
    ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
    discoverEdge(kamailio.hostPort());
    ASSERT_TRUE(startAndRegister("3001")) << kamailio.log();

    oltest::ChildProcess other(oltest::olengineProgram(),
                               {"--gslb", gslbAddress(), "--user", "3002", "--config", dir.path() + "/engine.json",
                                "--send", "3001=hello 3001", "--receive", "1", "--timeout", "60"},
                               dir.path() + "/other.out", dir.path() + "/other.err",
                               {{"OLENGINE_PASSWORD", "unused by the peer"}});
    const auto otherOut = [&] { return oltest::readTextFile(dir.path() + "/other.out"); };
    ASSERT_TRUE(waitReceived("3002|text/plain|hello 3001")) << otherOut() << kamailio.log();

    const int localId = EngineSdk_SendInstantMessage(rec.lastAccount(), "3002", "text/plain", "hello 3002",
                                                     EngineSdkMsgSender_Application);
    ASSERT_GT(localId, 0);
    EXPECT_TRUE(waitDelivered(localId)) << kamailio.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return other.exited(); }, 30000)) << otherOut();
    EXPECT_EQ(other.exitCode(), 0) << otherOut();
    EXPECT_NE(otherOut().find("received from 3001 text/plain: hello 3002"), std::string::npos) << otherOut();

    // A number nobody registered: Kamailio's 404 comes back as a failed delivery under the local id.
    const int lost = EngineSdk_SendInstantMessage(rec.lastAccount(), "3999", "text/plain", "anyone?",
                                                  EngineSdkMsgSender_Application);
    ASSERT_GT(lost, 0);
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(rec.m);
        return std::any_of(rec.delivered.begin(), rec.delivered.end(),
                           [&](const e2e::Delivered& d) { return d.localId == lost; });
    }));
    std::lock_guard l(rec.m);
    EXPECT_FALSE(std::find_if(rec.delivered.begin(), rec.delivered.end(), [&](const e2e::Delivered& d) {
                     return d.localId == lost;
                 })->success);
}

TEST_F(EngineInterop, SippAsRegistrarAndMessageServer)
{
    oltest::SippServer sipp(oltest::SippServer::scenario("register_message_uas.xml"), 2);
    ASSERT_TRUE(sipp.waitReady()) << sipp.log();
    discoverEdge(sipp.hostPort());
    ASSERT_TRUE(startAndRegister("4001")) << sipp.log();
    const int localId = EngineSdk_SendInstantMessage(rec.lastAccount(), "bob", "text/plain", "hi sipp",
                                                     EngineSdkMsgSender_Application);
    ASSERT_GT(localId, 0);
    EXPECT_TRUE(waitDelivered(localId)) << sipp.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return sipp.exited(); }, 20000)) << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
}

TEST_F(EngineInterop, SippAsClientSendsMessageToTheEngine)
{
    oltest::SippServer sipp(oltest::SippServer::scenario("register_then_message_uac.xml"), 1, true,
                            {"-s", "4002"});
    ASSERT_TRUE(sipp.waitReady()) << sipp.log();
    discoverEdge(sipp.hostPort());
    ASSERT_TRUE(startAndRegister("4002")) << sipp.log();
    EXPECT_TRUE(waitReceived("sipp|text/plain|hello from sipp")) << sipp.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return sipp.exited(); }, 20000)) << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
}
