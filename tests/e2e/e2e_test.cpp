// Engines against devserver on loopback, driven only through EngineSdk: discovery names devserver's SIP
// edge, accounts register over TCP with the account password digest, and instant messages go both ways
// between the engine of this process and a second engine in the olengine program, in text and in binary
// form. Also: discovery that keeps failing falls back to the built-in addresses with the binary form on,
// and a silent edge is found by the keep-alive, after which the account registers again once the edge
// is back.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "child_process.h"
#include "engine_recorder.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_transport.h"
#include "pjsua/pjsua.h"
#include "sip_devserver.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

// Each test gets its own devserver, temporary directory and callback recorder from one fixture,
// which writes the engine configuration with the same salt the server was given, so both sides
// compute the same password digest. The tests act through SDK calls and server switches, then
// check two views of the result: the recorder, filled on the engine's event thread, and the JSON
// state the server reports. Both change asynchronously, so the tests poll them with a time limit.
// The user agent factory must be set before the engine is initialised.
constexpr const char* kE2eSalt = "e2e salt: 盐 and spaces";

using e2e::Recorder;

class EndToEnd : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but gtest still runs TearDown, so the engine can
    // be destroyed without having been started.
    void SetUp() override
    {
        ASSERT_TRUE(server.isReady()) << server.errorLog();
        ASSERT_TRUE(dir.ok());
        writeConfig(dir.path() + "/engine.json");
        EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    }
    void TearDown() override
    {
        // Done here rather than left to destructors: the engine holds pointers to rec, which is
        // destroyed only after TearDown.
        EngineSdk_EngineDestroy();
        pjsip_auth_cfg_set({});
    }
    static void writeConfig(const std::string& path) { e2e::writeEngineConfig(path, kE2eSalt); }
    EngineSdkEngineConfiguration engineConfig()
    {
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = dir.path() + "/engine.json";
        c.gslbServer = "127.0.0.1:" + std::to_string(server.discoveryPort());
        return c;
    }
    // Starts this process's engine and registers a new devserver account; answers its number.
    std::string startAndRegister(const EngineSdkEngineConfiguration& c)
    {
        const std::string user = server.createAccount("pw-local");
        // EXPECT is used because gtest's fatal assertions need a void function. Callers stop on
        // ASSERT_FALSE(HasFailure()) instead.
        EXPECT_FALSE(user.empty());
        EXPECT_EQ(EngineSdk_EngineInit(c), 1);
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = a.userId = user;
        a.password = "pw-local";
        a.accountCallback = &rec;
        EXPECT_EQ(EngineSdk_AccountSet(a), 1);
        EXPECT_TRUE(oltest::waitUntil([&] { return rec.registeredCount() > 0; }, 20000)) << server.errorLog();
        return user;
    }
    // Answers JSON null when the user has no binding. Calling value() on that null throws, which
    // gtest reports as a failure.
    nlohmann::json bindingOf(const std::string& user)
    {
        // The local keeps the document alive while the loop walks a reference into it.
        const nlohmann::json info = server.info();
        for (const auto& b : info["bindings"])
            if (b.value("user", "") == user)
                return b;
        return {};
    }

    oltest::SipDevServer server{kE2eSalt};
    oltest::TempDir dir{"ol-e2e"};
    Recorder rec;
};

class TwoEngines : public EndToEnd, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(TwoEngines, RegisterAfterDiscoveryAndExchangeMessagesBothWays)
{
    const bool binary = GetParam();
    // Set before the engine starts, so that its first discovery already carries the chosen form.
    server.setSip({{"use_sip_bin", binary ? 1 : 0}});
    const std::string local = startAndRegister(engineConfig());
    ASSERT_FALSE(HasFailure());
    // The default is the opposite of the expected form, so a binding without the "binary" member
    // fails in both runs.
    EXPECT_EQ(bindingOf(local).value("binary", !binary), binary) << server.info().dump();

    // The second engine: olengine registers, sends one message here and waits for one from here.
    const std::string remote = server.createAccount("pw-remote");
    // The second engine needs the same salt, or its digest would not match the account's.
    writeConfig(dir.path() + "/remote.json");
    oltest::ChildProcess other(oltest::olengineProgram(),
                               {"--gslb", "127.0.0.1:" + std::to_string(server.discoveryPort()), "--user", remote,
                                "--config", dir.path() + "/remote.json", "--send", local + "=hello from " + remote,
                                "--receive", "1", "--uncounted-sender", oltest::kServiceSender, "--timeout", "60"},
                               dir.path() + "/remote.out", dir.path() + "/remote.err",
                               {{"OLENGINE_PASSWORD", "pw-remote"}});
    const auto remoteOut = [&] { return oltest::readTextFile(dir.path() + "/remote.out"); };
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(rec.m);
        return !rec.received.empty();
    }, 30000)) << remoteOut() << oltest::readTextFile(dir.path() + "/remote.err");
    {
        std::lock_guard l(rec.m);
        // For a remote account 1002 the entry reads "1002|text/plain|hello from 1002".
        EXPECT_EQ(rec.received[0], remote + "|text/plain|hello from " + remote);
    }
    EXPECT_EQ(bindingOf(remote).value("binary", !binary), binary);

    const int localId = EngineSdk_SendInstantMessage(rec.lastAccount(), remote.c_str(), "text/html-fragment-1.0",
                                                     "<b>hello</b> back", EngineSdkMsgSender_Application);
    ASSERT_GT(localId, 0);
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(rec.m);
        return !rec.delivered.empty();
    }));
    {
        std::lock_guard l(rec.m);
        // The delivery report is matched to the send by the positive id the send call returned.
        EXPECT_EQ(rec.delivered[0].localId, localId);
        EXPECT_TRUE(rec.delivered[0].success);
        EXPECT_FALSE(rec.delivered[0].tid.empty());
        EXPECT_FALSE(rec.delivered[0].time.empty()) << "the edge's service time";
    }

    ASSERT_TRUE(oltest::waitUntil([&] { return other.exited(); }, 30000)) << remoteOut();
    EXPECT_EQ(other.exitCode(), 0) << remoteOut();
    // Read again after the exit, so the checks below see the child's complete output.
    const std::string out = remoteOut();
    EXPECT_NE(out.find("registered " + remote), std::string::npos) << out;
    EXPECT_NE(out.find("received from " + local + " text/html-fragment-1.0: <b>hello</b> back"), std::string::npos)
        << out;
    // The matches point into out, so out must be a named string that outlives them. The captured
    // id ties two lines together: "sent 7 to ..." requires "delivered 7 ok".
    std::smatch sent;
    ASSERT_TRUE(std::regex_search(out, sent, std::regex("sent (\\d+) to " + local))) << out;
    EXPECT_NE(out.find("delivered " + sent[1].str() + " ok"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Forms, TwoEngines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Binary") : std::string("Text"); });

TEST_F(EndToEnd, DiscoveryFailingMoreThanThreeTimesFallsBackToBuiltInAddressesInBinaryForm)
{
    // The refusal count is far above what the test can use up. With use_sip_bin at 0, a binary
    // binding can only come from the fallback.
    server.setSip({{"refuse", 1000000}, {"use_sip_bin", 0}});
    EngineSdkEngineConfiguration c = engineConfig();
    // The fallback address is devserver's real edge, so registration can still succeed without
    // discovery.
    c.edgeProxy = "127.0.0.1:" + std::to_string(server.edgePort());
    c.relayServer = "127.0.0.1:9";
    c.logToFile = 1;
    c.logLevel = 4;
    c.logFilePath = dir.path() + "/engine.log";
    const std::string local = startAndRegister(c);
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(bindingOf(local).value("binary", false)) << server.info().dump();
    // Four requests are the first try and three retries; the configured retry delay of 0 ms keeps
    // them well inside the registration wait.
    EXPECT_GE(server.info().value("discovery_requests", 0), 4);
    EXPECT_TRUE(oltest::waitUntil([&] {
        return oltest::readTextFile(c.logFilePath)
                   .find("Using hard code edge_proxy IP and relay IP since GSLB reach the max re-try count") !=
               std::string::npos;
    })) << oltest::readTextFile(c.logFilePath);
}

TEST_F(EndToEnd, SilentEdgeIsClosedByKeepAliveAndTheAccountRegistersAgainAfterTheEdgeRestarts)
{
    const std::string local = startAndRegister(engineConfig());
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(server.info().value("connections", 0), 1);

    // A one-second keep-alive on the engine's TCP connections: with nothing heard back, the connection
    // is closed at the second expiry.
    pjsip_tpmgr_apply_tcp_ka(pjsip_endpt_get_tpmgr(pjsua_get_pjsip_endpt()), 1);
    server.edge("silent");
    // The default of 1 keeps a missing member from passing as a closed connection.
    ASSERT_TRUE(oltest::waitUntil([&] { return server.info().value("connections", 1) == 0; }, 15000))
        << server.info().dump();

    // Counted after the connection is gone, so only a new registration satisfies the wait: from 1
    // the count must reach 2.
    const int before = rec.registeredCount();
    server.edge("stop");
    // The mode changes while the edge is stopped, so it already answers when it starts again.
    server.edge("normal");
    server.edge("start");
    ASSERT_TRUE(oltest::waitUntil([&] { return rec.registeredCount() > before; }, 60000)) << server.info().dump();
    EXPECT_FALSE(bindingOf(local).is_null()) << server.info().dump();
}
