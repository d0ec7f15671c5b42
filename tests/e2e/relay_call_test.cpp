// Calls through devserver's relay: this process's engine and an olengine child, both told by discovery to
// use the relay strategy. With "test_media_allow" limited to the relay, the engines cannot reach each
// other directly: the call's media go through the relay (channel 3), over UDP or TCP, with the path the
// SIP edge adds ("VR") or the one the discovery service answers. Without the block the same call takes the
// direct private path (channel 1). A data message with a valid component key from another address changes
// nothing, and neither engine's logs hold a relay key.
#include "media_calls.h"
#include "pjrelay/relay_msg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace {

constexpr const char* kRelayCallSalt = "relay salt";

class RelayCallE2E : public e2e::MediaCalls {
protected:
    RelayCallE2E() : MediaCalls(kRelayCallSalt, "ol-relay") {}

    void SetUp() override
    {
        MediaCalls::SetUp();
        if (HasFatalFailure())
            return;
        relayPort = server.get("/test/relay").value("port", 0);
        ASSERT_GT(relayPort, 0);
        server.setSip({{"nat_strategy", 1}});
    }

    nlohmann::json engineConfig(bool blocked, int proto) const
    {
        nlohmann::json j{{"gslb_retry_ms", 0}, {"password_salt", kRelayCallSalt}, {"relay_port", relayPort}, {"relay_proto", proto}};
        if (blocked)
            j["test_media_allow"] = "127.0.0.1:" + std::to_string(relayPort);
        return j;
    }

    // This side speaks once the relay path has been set up (a path from discovery takes a few hundred ms
    // after the answer), the far end after this side has finished.
    void startBoth(bool blocked, int proto)
    {
        MediaCalls::startBoth(engineConfig(blocked, proto), engineConfig(blocked, proto));
    }

    void expectNoKeyLogged()
    {
        const auto keys = server.get("/test/relay")["keys"];
        ASSERT_FALSE(keys.empty());
        const std::string logs = allLogs();
        ASSERT_FALSE(logs.empty());
        for (const auto& k : keys) {
            const std::string text = std::to_string(k.get<std::uint32_t>());
            EXPECT_EQ(logs.find(text), std::string::npos) << "key " << text << " is in a log";
        }
    }

    // The relay lines of both engines' event logs (for failure messages).
    std::string relayLines() const
    {
        std::string out;
        std::istringstream in(allLogs());
        for (std::string line; std::getline(in, line);)
            if (line.find("Relay") != std::string::npos || line.find("Alloc") != std::string::npos ||
                line.find("relay") != std::string::npos || line.find("P2P") != std::string::npos)
                out += line + "\n";
        return out;
    }

    // A blocked call over the relay (proto 0 UDP, 1 TCP): channel 3, speech both ways, no key in a log.
    void relayedCall(int proto)
    {
        startBoth(true, proto);
        ASSERT_FALSE(HasFailure());
        const std::int64_t token = placeAndAnswer();
        ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 3; }, 20000))
            << channelType() << server.get("/test/relay").dump() << relayLines() << otherOut();
        expectSpeechBothWays(token);
        expectNoKeyLogged();
    }

    int relayPort = 0;
};

// Sends n data messages with the component key from a socket of its own (an address the relay never
// confirmed) to the relay.
void forgeData(int port, std::uint32_t key, int n)
{
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::uint8_t rtp[172] = {0x80, 0x53};
    for (int i = 0; i < n; ++i) {
        rtp[3] = static_cast<std::uint8_t>(i);
        pj_relay_msg m{};
        pj_relay_msg_create(&m, key, RELAY_DATA, 1, 0, false, false, false);
        m.data = rtp;
        m.data_len = sizeof rtp;
        std::uint8_t buf[400];
        pj_relay_msg_meta meta{buf, 0, sizeof buf};
        ASSERT_EQ(pj_relay_msg_encode(&m, &meta), PJ_SUCCESS);
        ::sendto(s, buf, meta.len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(s);
}

} // namespace

TEST_F(RelayCallE2E, UdpThroughTheEdgesRelayPath)
{
    startBoth(true, 0);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 3; }, 20000))
        << channelType() << server.get("/test/relay").dump() << relayLines() << otherOut();
    ASSERT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= 100; }, 20000)) << otherOut();

    // a data message with a component key the relay gave, from an address it never confirmed, is not passed on
    const auto relay = server.get("/test/relay");
    ASSERT_GE(relay["keys"].size(), 2u);
    const unsigned refusedBefore = relay.value("refused", 0u);
    const unsigned before = receivedPackets();
    forgeData(relayPort, relay["keys"][1].get<std::uint32_t>(), 50);
    ASSERT_TRUE(oltest::waitUntil([&] { return server.get("/test/relay").value("refused", 0u) >= refusedBefore + 50; }));
    EXPECT_EQ(channelType(), 3);
    EXPECT_TRUE(oltest::waitUntil([&] { return receivedPackets() >= before + 100; }, 10000));

    expectSpeechBothWays(token);
    EXPECT_GT(server.get("/test/relay").value("forwarded", 0u), 300u);
    expectNoKeyLogged();
}

// A blocked video call: both lines (voice and video) go through the relay, and pictures and speech cross
// within the bounds of direct calls. Ending it tears both relay sessions down.
TEST_F(RelayCallE2E, VideoCallThroughTheRelayCarriesPicturesAndSpeech)
{
    const nlohmann::json config = engineConfig(true, 0);
    MediaCalls::startBoth(config, config, 1200, 4500, true);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeVideoCall(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 3; }, 20000))
        << channelType() << server.get("/test/relay").dump() << relayLines() << otherOut();
    // both lines, two components each, hold keys on the relay
    EXPECT_GE(server.get("/test/relay")["keys"].size(), 4u) << server.get("/test/relay").dump();
    expectVideoAndSpeechBothWays(token);
    expectNoKeyLogged();
}

TEST_F(RelayCallE2E, TcpThroughTheEdgesRelayPath)
{
    relayedCall(1);
}

TEST_F(RelayCallE2E, UdpThroughDiscoveryRelayPath)
{
    server.post("/test/relay", {{"vr", false}});
    relayedCall(0);
}

TEST_F(RelayCallE2E, UnblockedCallTakesTheDirectPrivatePath)
{
    startBoth(false, 0);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] { return channelType() == 1; }, 20000)) << channelType() << otherOut();
    expectSpeechBothWays(token);
    EXPECT_EQ(channelType(), 0); // the call is over
}

// Without the edge's path the caller asks the discovery service; when it refuses the first request and the
// three retries, the call is hung up with 480 "Media init error: Connect gslb error".
TEST_F(RelayCallE2E, RefusedDiscoveryHangsTheCallUp)
{
    server.post("/test/relay", {{"vr", false}});
    startBoth(true, 0);
    ASSERT_FALSE(HasFailure());
    server.post("/test/relay", {{"refuse_discovery", 4}});
    const std::int64_t token = placeAndAnswer();
    ASSERT_TRUE(oltest::waitUntil([&] {
        auto s = rec.statesOf(token);
        return std::any_of(s.begin(), s.end(), [](const std::string& x) { return x.rfind("7/", 0) == 0; });
    }, 20000)) << otherOut();
    EXPECT_TRUE(oltest::waitUntil([&] {
        return localLog().find("Media init error: Connect gslb error") != std::string::npos;
    })) << relayLines();
    EXPECT_NE(channelType(), 3);
}
