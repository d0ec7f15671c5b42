// Calls of the engine through Kamailio, a stock record-routing proxy (record_route() on INVITE, loose
// routing inside dialogs, no user-name shortcuts), in text form: this process's engine (EngineSdk) and
// the olengine program ring, answer, exchange application INFO, update the session and end it from
// either side; sipp calls the engine through the proxy (its ACK, OPTIONS, INFO and BYE follow the
// recorded route to the engine's Contact, the answer's body is plain for a caller that never announced
// compression) and is called by it, and holds the engine's call (which then sends no RTP); sipp asks the
// engine for its capabilities with OPTIONS.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "child_process.h"
#include "engine_recorder.h"
#include "kamailio_process.h"
#include "ktrl_fake_gslb.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjsip/sip_auth.h"
#include "sipp_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kSalt = "interop call salt";

class ProxiedCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
        e2e::writeEngineConfig(dir.path() + "/engine.json", kSalt);
        EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
        gslb_server_info_response answer;
        answer.edge_proxy = kamailio.hostPort();
        answer.relay = "127.0.0.1:9";
        answer.use_sip_bin = 0;
        gslb = std::make_unique<ktrltest::LoopbackTcpServer>(ktrltest::gslb_answer(answer));
    }
    void TearDown() override
    {
        other.reset();
        EngineSdk_EngineDestroy();
        pjsip_auth_cfg_set({});
    }
    std::string gslbAddress() const { return "127.0.0.1:" + std::to_string(gslb->port()); }

    void startLocal()
    {
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = dir.path() + "/engine.json";
        c.gslbServer = gslbAddress();
        std::filesystem::create_directories(dir.path() + "/local");
        c.logToFile = 1;
        c.logLevel = 4;
        c.logFilePath = dir.path() + "/local/engine.txt";
        ASSERT_EQ(EngineSdk_EngineInit(c), 1);
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = a.userId = local;
        a.password = "unused by the proxy";
        a.accountCallback = &rec;
        ASSERT_EQ(EngineSdk_AccountSet(a), 1);
        ASSERT_TRUE(oltest::waitUntil([&] { return rec.registeredCount() > 0; }, 20000)) << kamailio.log();
    }
    void startOther()
    {
        std::filesystem::create_directories(dir.path() + "/remote");
        std::ofstream(commands()).flush();
        other = std::make_unique<oltest::ChildProcess>(
            oltest::olengineProgram(),
            std::vector<std::string>{"--gslb", gslbAddress(), "--user", remote, "--config", dir.path() + "/engine.json",
                                     "--log", dir.path() + "/remote/engine.txt", "--log-level", "4", "--commands",
                                     commands(), "--timeout", "120"},
            dir.path() + "/remote.out", dir.path() + "/remote.err",
            std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "unused by the proxy"}});
        ASSERT_TRUE(waitOther("registered " + remote)) << otherOut();
    }
    std::string commands() const { return dir.path() + "/remote.cmd"; }
    void command(const std::string& line) { std::ofstream(commands(), std::ios::app) << line << "\n"; }
    std::string otherOut() const
    {
        return oltest::readTextFile(dir.path() + "/remote.out") + oltest::readTextFile(dir.path() + "/remote.err");
    }
    bool waitOther(const std::string& text, int ms = 20000)
    {
        return oltest::waitUntil([&] { return otherOut().find(text) != std::string::npos; }, ms);
    }
    // The other side's logs. Its engine log runs at level 4, where the call layer's steps ("received updated
    // media offer") are written as they happen; the event log keeps its lines until 4 KB have gathered.
    bool otherLogHas(const std::string& text)
    {
        for (const auto& f : std::filesystem::directory_iterator(dir.path() + "/remote"))
            if (oltest::readTextFile(f.path().string()).find(text) != std::string::npos)
                return true;
        return false;
    }
    // The lines of the other side's engine log that hold `text`.
    std::size_t otherLogCount(const std::string& text)
    {
        return occurrences(oltest::readTextFile(dir.path() + "/remote/engine.txt"), text);
    }
    static std::size_t occurrences(const std::string& in, const std::string& text)
    {
        std::size_t n = 0;
        for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
            ++n;
        return n;
    }
    // The offers this side sent in UPDATEs: its codec locks and its media updates, sent at once or queued
    // behind a running exchange (its engine log only: the event log repeats these lines once it is written).
    std::size_t offersSent()
    {
        ktrl::engine_log().flush();
        const std::string log = oltest::readTextFile(dir.path() + "/local/engine.txt");
        return occurrences(log, "Updating media session to use only one codec") +
               occurrences(log, "Sending UPDATE on call") + occurrences(log, "queued media update sent: Success");
    }
    // This process's engine log, with every line logged so far (its writer gathers lines before it writes them),
    // and its event log as far as written.
    std::string localLog()
    {
        ktrl::engine_log().flush();
        std::string all;
        for (const auto& f : std::filesystem::directory_iterator(dir.path() + "/local"))
            all += oltest::readTextFile(f.path().string());
        return all;
    }
    // The token of the other side's latest call.
    std::string otherToken()
    {
        std::string token;
        oltest::waitUntil([&] {
            const std::string text = otherOut();
            const std::regex line("call (\\d+) state");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
                token = (*it)[1].str();
            return !token.empty();
        });
        return token;
    }
    bool waitLocal(std::int64_t token, const std::string& state, int ms = 20000)
    {
        return oltest::waitUntil([&] {
            auto s = rec.statesOf(token);
            return std::find(s.begin(), s.end(), state) != s.end();
        }, ms);
    }
    std::int64_t incomingToken(std::int64_t notThis = 0)
    {
        std::int64_t token = 0;
        oltest::waitUntil([&] {
            std::lock_guard l(rec.m);
            for (const auto& c : rec.calls)
                if (c.callState == ES_CALL_STATE_INCOMING && c.callConfiguration.callLocalToken != notThis)
                    token = c.callConfiguration.callLocalToken;
            return token != 0;
        });
        return token;
    }
    EngineSdkCallConfiguration callTo(const std::string& number)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = number;
        c.audioChannelEnabled = true;
        c.callCallback = &rec;
        return c;
    }
    // The other side's output, both engines' own lines, their call layers' steps and errors, and the proxy's log.
    std::string why()
    {
        std::string out = otherOut();
        for (const char* side : {"remote", "local"}) {
            out += std::string("-- ") + side + " engine:\n";
            std::istringstream log(oltest::readTextFile(dir.path() + "/" + side + "/engine.txt"));
            for (std::string line; std::getline(log, line);)
                if (line.find("pj_engine") != std::string::npos || line.find("ERROR") != std::string::npos ||
                    line.find("pjsua_call.c") != std::string::npos)
                    out += line + "\n";
        }
        return out + kamailio.log().tail();
    }
    // sipp as a callee over UDP running `scenario`, registered at the proxy as `user`.
    std::unique_ptr<oltest::SippServer> sippCallee(const std::string& scenario, const std::string& user,
                                                   const std::vector<std::string>& extra = {})
    {
        auto callee = std::make_unique<oltest::SippServer>(oltest::SippServer::scenario(scenario), 1, false, extra);
        EXPECT_TRUE(callee->waitReady()) << callee->log();
        oltest::SippServer reg(oltest::SippServer::scenario("register_contact_uac.xml"), 1, false,
                               {kamailio.hostPort(), "-s", user, "-key", "contact_port", std::to_string(callee->port())});
        EXPECT_TRUE(oltest::waitUntil([&] { return reg.exited(); }, 30000)) << reg.log();
        EXPECT_EQ(reg.exitCode(), 0) << reg.log() << kamailio.log();
        return callee;
    }

    oltest::KamailioProcess kamailio;
    oltest::TempDir dir{"ol-interop-calls"};
    std::unique_ptr<ktrltest::LoopbackTcpServer> gslb;
    e2e::Recorder rec;
    std::string local = "5001", remote = "5002";
    std::unique_ptr<oltest::ChildProcess> other;
};

} // namespace

TEST_F(ProxiedCalls, TwoEnginesRingAnswerInfoUpdateAndEndFromEitherSide)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    startOther();
    ASSERT_FALSE(HasFailure());

    // Called from here: rings there, answered there (the ACK must reach the callee through the proxy),
    // INFO both ways, an UPDATE from each side, ended there.
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo(remote));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitOther("state 1 reason 0 remote " + local)) << why();
    ASSERT_TRUE(waitLocal(ta, "4/0")) << why();
    command("answer");
    ASSERT_TRUE(waitLocal(ta, "5/0")) << why();
    const std::string tb = otherToken();
    ASSERT_TRUE(waitOther("call " + tb + " state 5")) << why();
    EXPECT_EQ(EngineSdk_SendAppInfo(rec.lastCall(), R"({"type":301})"), 1);
    ASSERT_TRUE(waitOther("appinfo " + tb + R"( {"type":301})")) << why();
    command(R"(info {"type":401})");
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(rec.m);
        return std::find(rec.callEvents.begin(), rec.callEvents.end(), R"(appinfo {"type":401})") != rec.callEvents.end();
    })) << why();
    // The switch goes out in an UPDATE, at once or after the codec lock's exchange; the far end takes the
    // offers in order, so once it has taken as many as this side sent, it has taken the switch.
    EXPECT_EQ(EngineSdk_SetTxVideo(ta, 1), 1);
    std::size_t sent = 0;
    ASSERT_TRUE(oltest::waitUntil([&] {
        const std::string log = localLog();
        if (log.find("Sending UPDATE on call") == std::string::npos &&
            log.find("queued media update sent: Success") == std::string::npos)
            return false;
        sent = offersSent();
        return true;
    })) << why();
    ASSERT_TRUE(oltest::waitUntil([&] { return otherLogCount("received updated media offer") >= sent; }))
        << sent << " offers sent\n" << why();
    command("txvideo 1");
    ASSERT_TRUE(oltest::waitUntil([&] { return otherLogHas("UPDATE") && otherLogHas("200 OK"); })) << why();
    ASSERT_TRUE(oltest::waitUntil([&] { return localLog().find("received updated media offer") != std::string::npos; }))
        << why();
    command("hangup");
    ASSERT_TRUE(waitLocal(ta, "7/1")) << why();
    EXPECT_EQ(rec.statesOf(ta), (std::vector<std::string>{"3/0", "4/0", "5/0", "7/1"})) << why();
    ASSERT_TRUE(waitOther("call " + tb + " state 7 reason 1")) << why();

    // Called from there, answered and ended here.
    command("call " + local);
    const std::int64_t tin = incomingToken();
    ASSERT_NE(tin, 0) << why();
    EngineSdkCallConfiguration answer = callTo(remote);
    answer.callLocalToken = tin;
    EXPECT_EQ(EngineSdk_AnswerCall(answer), 1);
    ASSERT_TRUE(waitLocal(tin, "5/0")) << why();
    const std::string tb2 = otherToken();
    ASSERT_TRUE(waitOther("call " + tb2 + " state 5")) << why();
    EXPECT_EQ(EngineSdk_EndCall(tin, nullptr), 1);
    ASSERT_TRUE(waitLocal(tin, "7/1")) << why();
    ASSERT_TRUE(waitOther("call " + tb2 + " state 7 reason 1")) << why();
    EXPECT_EQ(rec.statesOf(tin), (std::vector<std::string>{"1/0", "5/0", "7/1"}));
}

TEST_F(ProxiedCalls, SippCallsTheEngineAndAsksForItsCapabilities)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    // Out of a dialog: 200 with Allow, Accept and Supported.
    {
        oltest::SippServer options(oltest::SippServer::scenario("options_uac.xml"), 1, false,
                                   {kamailio.hostPort(), "-s", local});
        ASSERT_TRUE(oltest::waitUntil([&] { return options.exited(); }, 30000)) << options.log();
        EXPECT_EQ(options.exitCode(), 0) << options.log() << kamailio.log();
    }
    // A call: the engine answers it; ACK, OPTIONS, INFO and BYE follow the route the answer recorded.
    std::atomic<bool> done{false};
    std::thread answerer([&] {
        const std::int64_t tin = incomingToken();
        if (tin == 0)
            return;
        EngineSdkCallConfiguration answer = callTo("sipp");
        answer.callLocalToken = tin;
        EngineSdk_AnswerCall(answer);
        done = true;
    });
    oltest::SippServer caller(oltest::SippServer::scenario("caller_via_proxy.xml"), 1, false,
                              {kamailio.hostPort(), "-s", local});
    ASSERT_TRUE(oltest::waitUntil([&] { return caller.exited(); }, 40000)) << caller.log();
    answerer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(caller.exitCode(), 0) << caller.log() << kamailio.log();
    const std::int64_t tin = incomingToken();
    EXPECT_TRUE(waitLocal(tin, "7/1")) << caller.log();
}

TEST_F(ProxiedCalls, EngineCallsSippBehindTheProxyAndEndsTheCall)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    auto callee = sippCallee("callee_via_proxy.xml", "6001");
    ASSERT_FALSE(HasFailure());
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo("6001"));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(ta, "5/0")) << callee->log() << kamailio.log();
    EXPECT_EQ(EngineSdk_EndCall(ta, nullptr), 1);
    ASSERT_TRUE(waitLocal(ta, "7/1")) << callee->log();
    ASSERT_TRUE(oltest::waitUntil([&] { return callee->exited(); }, 30000)) << callee->log();
    EXPECT_EQ(callee->exitCode(), 0) << callee->log() << kamailio.log();
}

TEST_F(ProxiedCalls, AnswerThatDoesNotMatchTheOfferEndsTheCallWithOneBye)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    auto callee = sippCallee("callee_answer_mismatch.xml", "6002");
    ASSERT_FALSE(HasFailure());
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo("6002"));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(oltest::waitUntil([&] { return !rec.statesOf(ta).empty() && rec.statesOf(ta).back().starts_with("7/"); }))
        << callee->log();
    ASSERT_TRUE(oltest::waitUntil([&] { return callee->exited(); }, 30000)) << callee->log();
    EXPECT_EQ(callee->exitCode(), 0) << "a second BYE arrived, or none\n" << callee->log() << kamailio.log();
}

// RFC 3261 14.1: an UPDATE refused with 491 Request Pending (the peer's own offer crossed it) is made again
// after a random wait, 2.1 to 4 s on the caller's side; sipp fails the call if it comes within 2 s.
TEST_F(ProxiedCalls, UpdateRefusedAsPendingIsMadeAgainAfterTheCallersWait)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    auto callee = sippCallee("callee_update_glare.xml", "6003");
    ASSERT_FALSE(HasFailure());
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo("6003"));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(ta, "5/0")) << callee->log() << kamailio.log();
    EXPECT_EQ(EngineSdk_SetTxVideo(ta, 1), 1);
    ASSERT_TRUE(oltest::waitUntil([&] { return localLog().find("queued media update sent: Success") != std::string::npos; }))
        << callee->log() << localLog();
    std::smatch wait;
    const std::string log = localLog();
    ASSERT_TRUE(std::regex_search(log, wait, std::regex("crossed the peer's \\(491\\), it is made again in (\\d+) ms")));
    EXPECT_GE(std::stoi(wait[1].str()), 2100);
    EXPECT_LE(std::stoi(wait[1].str()), 4000);
    // The answer to the offer made again arrives before the call ends.
    const auto answers = [&] {
        const std::string text = localLog();
        std::size_t n = 0;
        for (auto at = text.find("from remote SDP answer"); at != std::string::npos;
             at = text.find("from remote SDP answer", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return answers() >= 2; })) << callee->log() << localLog();
    EXPECT_EQ(EngineSdk_EndCall(ta, nullptr), 1);
    ASSERT_TRUE(waitLocal(ta, "7/1")) << callee->log();
    ASSERT_TRUE(oltest::waitUntil([&] { return callee->exited(); }, 30000)) << callee->log();
    EXPECT_EQ(callee->exitCode(), 0) << callee->log() << kamailio.log();
}

// RFC 3264 6.1: held by the peer ("a=sendonly" offered in its re-INVITE, "a=recvonly" answered), the engine
// sends no RTP on the line. sipp's audio goes to a socket of the test, which counts the RTP arriving (RTCP
// reports may go on).
TEST_F(ProxiedCalls, HeldByThePeerTheEngineSendsNoMedia)
{
    startLocal();
    ASSERT_FALSE(HasFailure());
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen), 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) { ::close(*f); delete f; });
    // The RTP packets that arrived since the last look (RTCP, payload types 200 to 204, not counted).
    auto rtp = [fd] {
        int n = 0;
        unsigned char buf[2048];
        for (ssize_t len; (len = ::recv(fd, buf, sizeof buf, 0)) >= 0;)
            if (len >= 12 && (buf[0] >> 6) == 2 && ((buf[1] & 0x7f) < 72 || (buf[1] & 0x7f) > 76))
                ++n;
        return n;
    };
    auto callee = sippCallee("callee_holds.xml", "6004",
                             {"-key", "rtp_port", std::to_string(ntohs(a.sin_port)), "-key", "caller", local, "-key",
                              "callee", "6004"});
    ASSERT_FALSE(HasFailure());
    EngineSdkCallInformation c = EngineSdk_StartCall(callTo("6004"));
    const std::int64_t token = c.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(token, "5/0")) << callee->log() << localLog();
    int before = 0;
    ASSERT_TRUE(oltest::waitUntil([&] { return (before += rtp()) >= 10; })) << "no RTP before the hold";
    ASSERT_TRUE(oltest::waitUntil([&] { return localLog().find("(recvonly)") != std::string::npos; }))
        << callee->log() << localLog();
    rtp(); // what was on its way when the line changed
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // shows that nothing arrives
    EXPECT_EQ(rtp(), 0) << "RTP sent on a receive-only line";
    EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
    ASSERT_TRUE(waitLocal(token, "7/1")) << callee->log();
    ASSERT_TRUE(oltest::waitUntil([&] { return callee->exited(); }, 30000)) << callee->log();
    EXPECT_EQ(callee->exitCode(), 0) << callee->log() << kamailio.log();
}

// A standard registrar (Kamailio's auth module) holds the plain password and computes HA1 from user, realm
// and password: the salted digest the service's registrar takes is refused there (401 again), the plain
// password credential registers, chosen through the engine JSON ("password_credential" 1) or by olengine
// (--plain-password, the API's credential of data type 0).
TEST(StandardRegistrar, PlainPasswordCredentialRegisters)
{
    oltest::KamailioProcess kamailio(oltest::sourcePath("tests/interop/data/kamailio.cfg"), 20000, {"WITH_AUTH"});
    ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
    oltest::TempDir dir{"ol-interop-auth"};
    gslb_server_info_response answer;
    answer.edge_proxy = kamailio.hostPort();
    answer.relay = "127.0.0.1:9";
    answer.use_sip_bin = 0;
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer));
    const std::string gslbAddress = "127.0.0.1:" + std::to_string(gslb.port());
    EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);

    struct Row {
        const char* name;
        unsigned credential;  // the engine JSON's "password_credential"
        bool registers;
    } rows[] = {{"salted digest", 0, false}, {"plain password", 1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        e2e::Recorder rec;
        const std::string config = dir.path() + "/engine-" + std::to_string(row.credential) + ".json";
        e2e::writeEngineConfig(config, kSalt, {{"password_credential", row.credential}});
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = config;
        c.gslbServer = gslbAddress;
        ASSERT_EQ(EngineSdk_EngineInit(c), 1);
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = a.userId = "5001";
        a.password = "interop secret";
        a.accountCallback = &rec;
        ASSERT_EQ(EngineSdk_AccountSet(a), 1);
        if (row.registers) {
            EXPECT_TRUE(oltest::waitUntil([&] { return rec.registeredCount() > 0; }, 20000)) << kamailio.log();
        } else {
            // Refused: the registrar's second challenge ends the attempt.
            EXPECT_TRUE(oltest::waitUntil([&] {
                const EngineSdkAccountInformation last = rec.lastAccount();
                return last.accountState == ES_STATE_ON_ACC_REG_FAILED && last.reason == 401;
            }, 20000)) << kamailio.log();
            EXPECT_EQ(rec.registeredCount(), 0);
        }
        EngineSdk_EngineDestroy();
    }

    // olengine, given the password itself as its credential.
    const std::string plainConfig = dir.path() + "/olengine.json";
    e2e::writeEngineConfig(plainConfig, kSalt);
    oltest::ChildProcess other(oltest::olengineProgram(),
                               {"--gslb", gslbAddress, "--user", "5001", "--config", plainConfig, "--plain-password",
                                "--receive", "0", "--timeout", "30"},
                               dir.path() + "/other.out", dir.path() + "/other.err",
                               std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "interop secret"}});
    EXPECT_TRUE(oltest::waitUntil([&] {
        return oltest::readTextFile(dir.path() + "/other.out").find("registered 5001") != std::string::npos;
    }, 20000)) << oltest::readTextFile(dir.path() + "/other.out") << oltest::readTextFile(dir.path() + "/other.err")
               << kamailio.log();
    pjsip_auth_cfg_set({});
}
