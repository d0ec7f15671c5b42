// Voice calls over ICE: this process's engine and an olengine child, both told by discovery to use the
// ICE strategy with devserver's STUN service. Unblocked, the checks settle on a direct pair with a host
// side (channel 1). With "test_media_allow" limited to the STUN service and a coturn TURN server, the
// engines reach each other only through coturn: the pair is relayed (channel 3). Without any STUN or
// TURN server the gathering finds only host candidates, and the call's media are refused with 503.
// Neither engine's logs hold the TURN password or an ICE password of the session descriptions.
#include "coturn_process.h"
#include "media_calls.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

constexpr const char* kIceCallSalt = "ice salt";

class IceCallE2E : public e2e::MediaCalls {
protected:
    IceCallE2E() : MediaCalls(kIceCallSalt, "ol-ice") {}

    void SetUp() override
    {
        MediaCalls::SetUp();
        if (HasFatalFailure())
            return;
        stun = server.get("/test/stun").value("address", "");
        ASSERT_FALSE(stun.empty());
        server.setSip({{"nat_strategy", 0}});
    }

    nlohmann::json engineConfig(const std::string& allow = "") const
    {
        nlohmann::json j{{"gslb_retry_ms", 0}, {"password_salt", kIceCallSalt}};
        if (turn) {
            j["turn_user"] = turn->user();
            j["turn_password"] = turn->password();
        }
        if (!allow.empty())
            j["test_media_allow"] = allow;
        return j;
    }

    // The "a=ice-pwd" values of the session descriptions both SIP logs show.
    std::set<std::string> icePasswords() const
    {
        std::set<std::string> out;
        const std::string logs = allLogs();
        static const std::regex pwd("a=ice-pwd:([A-Za-z0-9+/]+)");
        for (auto it = std::sregex_iterator(logs.begin(), logs.end(), pwd); it != std::sregex_iterator(); ++it)
            out.insert((*it)[1].str());
        return out;
    }

    std::string stun;
    std::unique_ptr<oltest::CoturnProcess> turn;
};

TEST_F(IceCallE2E, HostPairCarriesSpeechDirectly)
{
    startBoth(engineConfig(), engineConfig());
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 1; }, 20000)) << channelType() << otherOut();
    bool ice = false;
    for (pjsua_call_id id = 0; id < 4 && !ice; ++id) {
        pjmedia_transport_info info;
        ice = pjsua_call_get_med_transport_info(id, 0, &info) == PJ_SUCCESS && info.type == PJMEDIA_TRANSPORT_TYPE_ICE;
    }
    EXPECT_TRUE(ice) << "the audio line's transport";
    expectSpeechBothWays(token);
}

TEST_F(IceCallE2E, BlockedCallGoesThroughTurnOnARelayedPair)
{
    turn = std::make_unique<oltest::CoturnProcess>();
    ASSERT_TRUE(turn->isReady()) << turn->log();
    server.setSip({{"nat_strategy", 0}, {"turn", "127.0.0.1:" + std::to_string(turn->port())}});
    const std::string allow = stun + ",127.0.0.1:" + std::to_string(turn->port()) + ",127.0.0.1:" + turn->relayPorts();
    startBoth(engineConfig(allow), engineConfig(allow));
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 3; }, 20000)) << channelType() << otherOut();
    expectSpeechBothWays(token);

    // neither the TURN password nor a session's ICE password is in a log (the descriptions carry them,
    // the logs show them masked)
    const std::string logs = allLogs();
    EXPECT_EQ(logs.find(turn->password()), std::string::npos);
    for (const auto& p : icePasswords())
        EXPECT_TRUE(p.empty()) << "ICE password " << p << " is in a log";
}

// With a TURN server and an open path the lines announce their relayed candidates, but the checks nominate
// the host pair: the calling (controlling) side then offers the nominated addresses in a new exchange, and
// the call goes on over the host pair.
TEST_F(IceCallE2E, NominatedHostPairIsOfferedWhenTheDefaultWasRelayed)
{
    turn = std::make_unique<oltest::CoturnProcess>();
    ASSERT_TRUE(turn->isReady()) << turn->log();
    server.setSip({{"nat_strategy", 0}, {"turn", "127.0.0.1:" + std::to_string(turn->port())}});
    startBoth(engineConfig(), engineConfig());
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 1; }, 20000)) << channelType() << otherOut();
    ASSERT_TRUE(oltest::waitUntil([&] {
        return localLog().find("ICE default transport address has changed") != std::string::npos;
    })) << localLog();
    // the line now reports the nominated (host) address, not the relayed one it first announced; the log line
    // comes from the ICE thread a moment before the line's transport takes the address, so the test waits for it
    const std::string ports = turn->relayPorts();
    const unsigned lo = unsigned(std::stoul(ports)), hi = unsigned(std::stoul(ports.substr(ports.find('-') + 1)));
    unsigned port = 0;
    EXPECT_TRUE(oltest::waitUntil([&] {
        pjmedia_transport_info info;
        for (pjsua_call_id id = 0; id < 4; ++id)
            if (pjsua_call_get_med_transport_info(id, 0, &info) == PJ_SUCCESS) {
                port = ntohs(info.sock_info.rtp_addr_name.sin_port);
                return port != 0 && (port < lo || port > hi);
            }
        return false;
    }, 20000)) << port << " in the relay ports " << ports << "\n" << localLog()
               << "\nthe far end:\n" << oltest::readTextFile(path("remote/engine.txt"));
    // one new offer for the call, once the checks of both lines have ended (it carries every line's nominated
    // address); the call goes on after it
    const std::string log = localLog();
    EXPECT_EQ(log.find("ICE default transport address has changed"),
              log.rfind("ICE default transport address has changed"))
        << log;
    expectSpeechBothWays(token);
}

// The direct path blocked and no TURN server: the candidates exist (host and server-reflexive), but every
// check fails. The line goes into error; the call itself stays up until it is ended.
TEST_F(IceCallE2E, FailedChecksPutTheLineInError)
{
    startBoth(engineConfig(stun), engineConfig(stun));
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    pjsua_call_id id = -1;
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (pjsua_call_id i = 0; i < 4; ++i) {
            pjsua_call_info ci;
            if (pjsua_call_get_info(i, &ci) == PJ_SUCCESS && ci.media_cnt > 0 &&
                ci.media[0].status == PJSUA_CALL_MEDIA_ERROR) {
                id = i;
                return true;
            }
        }
        return false;
    }, 40000)) << localLog();
    EXPECT_NE(localLog().find("ICE session failed!"), std::string::npos);
    pjsua_call_info ci;
    ASSERT_EQ(pjsua_call_get_info(id, &ci), PJ_SUCCESS);
    EXPECT_EQ(ci.media[0].dir, PJMEDIA_DIR_NONE);
    EXPECT_EQ(ci.state, PJSIP_INV_STATE_CONFIRMED);
    EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
    EXPECT_TRUE(waitLocal(token, "7/1")) << otherOut();
}

TEST_F(IceCallE2E, HostCandidatesOnlyRefuseTheCallWith503)
{
    server.setSip({{"nat_strategy", 0}, {"stun", ""}});
    startBoth(engineConfig(), engineConfig());
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = startVoiceCall();
    ASSERT_TRUE(oltest::waitUntil([&] {
        auto s = rec.statesOf(token);
        return std::any_of(s.begin(), s.end(), [](const std::string& x) { return x.rfind("7/", 0) == 0; });
    }, 20000)) << otherOut();
    EXPECT_NE(localLog().find("Network service is unusable"), std::string::npos);
    EXPECT_FALSE(waitOther("call 1 state 1 ", 500)) << "the far end never rings";
    EXPECT_EQ(channelType(), 0);
}

} // namespace
