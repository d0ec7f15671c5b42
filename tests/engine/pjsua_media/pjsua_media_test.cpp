// Media set-up of the user agent: line ranking, transports from the RTP port range, the relay and
// ICE branches that are not available yet, the SRTP wrapper and its refusals, the completion of asynchronous lines, the
// tear-down and the local offer and answer with the service attributes.
#include "media_test_util.h"
#include "scripted_relay.h"
#include "wait.h"
#include "pjsua_media.h"
#include "pjsua_relay.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjmedia/global_locks.h"
#include "pjsip/sip_errno.h"
#include "pjsua/pjsua_media_backend.h"
#include "pjmedia-srtp/transport_srtp.h"
#include "pjsip/sip_endpoint.h"


#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace mediatest;
using namespace pjsua_detail;

namespace {

// Held for each access to g_log: the append in captureLog, the search in logHas and the clears
// between tests or cases. A new reader or writer of g_log has to take it as well.
std::mutex g_log_mutex;
std::string g_log;

// Appends exactly len bytes, so the text needs no terminating zero. SetUp installs it after the
// log was emptied, and TearDown removes it after pjsua_destroy, so the messages of the destruction
// still land in g_log.
void captureLog(int, const char* data, int len)
{
    std::lock_guard lock(g_log_mutex);
    g_log.append(data, static_cast<size_t>(len));
}

// Searches everything logged since the last clear. A check that a text is absent therefore covers
// the whole test so far, and restart() does not empty the log; a loop that needs a fresh look has
// to clear g_log itself.
bool logHas(const std::string& text)
{
    std::lock_guard lock(g_log_mutex);
    return g_log.find(text) != std::string::npos;
}

pjmedia_sdp_session* parseSdp(pj_pool_t* pool, const std::string& body)
{
    std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + body;
    // The text goes into the pool so that it lives as long as the description parsed from it; the
    // local string is gone on return. The copy has no terminating zero, hence the explicit length.
    char* copy = static_cast<char*>(pj_pool_alloc(pool, text.size()));
    std::memcpy(copy, text.data(), text.size());
    pjmedia_sdp_session* sdp = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, copy, text.size(), &sdp), PJ_SUCCESS) << text;
    return sdp;
}

// A result of zero or less becomes an empty string, so a failed print shows up in the callers as a
// text that was not found.
std::string printSdp(const pjmedia_sdp_session* sdp)
{
    char buf[4000];
    int n = pjmedia_sdp_print(sdp, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The port comes from the transport's own socket information, not from what the line recorded or
// announced, and is turned into host order. The line must have a transport, since m.tp is used
// unchecked.
unsigned lineRtpPort(const CallMedia& m)
{
    pjmedia_transport_info info;
    EXPECT_EQ(m.tp->get_info(&info), PJ_SUCCESS);
    return ntohs(info.sock_info.rtp_addr_name.sin_port);
}

constexpr const char* kAudioLine = "m=audio 5000 RTP/AVP 83\r\na=rtpmap:83 opus/16000\r\n";

// ---- line ranking -------------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    std::string lines;
    pjmedia_type type;
    int use_srtp;
    std::vector<unsigned> order; // ranked line indexes (present lines)
    // How many of the ranked lines can be used. It may be smaller than the size of order: two
    // disabled or unknown lines are both ranked, {0, 1}, with 0 usable.
    unsigned usable;
    int first_score;             // score of line 0
};

// Found by googletest when it prints a parameter; a failure then shows the case's name instead of
// the bytes of the struct.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class SortMedia : public ::testing::TestWithParam<SortCase> {};

// The arrays start unset, so no more than the first total entries of idx are compared. count is
// checked separately because unusable lines are still listed in the order.
TEST_P(SortMedia, ScoresAndOrdersTheLinesOfOneType)
{
    const SortCase& c = GetParam();
    pj::PoolPtr pool = pj::makePool("sort");
    pjmedia_sdp_session* sdp = parseSdp(pool.get(), c.lines);
    ASSERT_NE(sdp, nullptr);
    unsigned idx[PJSUA_MAX_CALL_MEDIA], count = 0, total = 0;
    int score[PJSUA_MAX_CALL_MEDIA];
    sort_media(sdp, c.type, c.use_srtp, idx, &count, &total, score);
    EXPECT_EQ(std::vector<unsigned>(idx, idx + total), c.order);
    EXPECT_EQ(count, c.usable);
    EXPECT_EQ(score[0], c.first_score);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SortMedia,
    ::testing::Values(
        SortCase{"InactiveAvpUnderOptionalSrtpIsStillUsable", "m=audio 5000 RTP/AVP 0\r\na=inactive\r\n",
                 PJMEDIA_TYPE_AUDIO, MEDIA_SRTP_OPTIONAL, {0}, 1, 0},
        SortCase{"InactiveAvpUnderMandatorySrtpIsNot", "m=audio 5000 RTP/AVP 0\r\na=inactive\r\n", PJMEDIA_TYPE_AUDIO,
                 MEDIA_SRTP_MANDATORY, {0}, 0, -5},
        SortCase{"SavpWithoutSrtpIsNotUsable", "m=audio 5000 RTP/SAVP 0\r\n", PJMEDIA_TYPE_AUDIO, MEDIA_SRTP_DISABLED,
                 {0}, 0, -4},
        SortCase{"SavpUnderOptionalSrtpScoresTwo", "m=audio 5000 RTP/SAVP 0\r\n", PJMEDIA_TYPE_AUDIO,
                 MEDIA_SRTP_OPTIONAL, {0}, 1, 2},
        SortCase{"DisabledLineAndUnknownTransportAreNotUsable",
                 "m=audio 0 RTP/AVP 0\r\nm=audio 5002 UDP/TLS 0\r\n", PJMEDIA_TYPE_AUDIO, MEDIA_SRTP_DISABLED, {0, 1},
                 0, -8},
        SortCase{"HeldAddressLosesOnePoint", "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n", PJMEDIA_TYPE_AUDIO,
                 MEDIA_SRTP_DISABLED, {0}, 1, 1},
        SortCase{"BestLineFirstAndFirstOfEqualsWins",
                 "m=audio 5000 RTP/AVP 0\r\na=inactive\r\nm=video 5002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
                 "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/AVP 0\r\n",
                 PJMEDIA_TYPE_AUDIO, MEDIA_SRTP_DISABLED, {2, 3, 0}, 3, 1},
        SortCase{"OtherTypesAreNotPresent", std::string(kAudioLine) + "m=video 5002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n",
                 PJMEDIA_TYPE_VIDEO, MEDIA_SRTP_DISABLED, {1}, 1, -22000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- TURN server text ------------------------------------------------------------------------------------

TEST(TurnServerText, SplitsHostAndPortAndRefusesBadPorts)
{
    // A result port of 0 means that the text named no port, which is why an explicit "h:0" is
    // refused. The other refusals cover the first number past the range (65536), one that does not
    // fit 32 bits, an empty port, trailing letters and an empty host.
    struct Case {
        const char* text;
        pj_status_t status;
        const char* host;
        unsigned port;
    } cases[] = {
        {"turn.example.com", PJ_SUCCESS, "turn.example.com", 0},
        {"10.0.0.1:3478", PJ_SUCCESS, "10.0.0.1", 3478},
        {"h:1", PJ_SUCCESS, "h", 1},
        {"h:65535", PJ_SUCCESS, "h", 65535},
        {"h:0", PJ_EINVAL, "", 0},
        {"h:65536", PJ_EINVAL, "", 0},
        {"h:99999999999", PJ_EINVAL, "", 0},
        {"h:", PJ_EINVAL, "", 0},
        {"h:12a", PJ_EINVAL, "", 0},
        {":3478", PJ_EINVAL, "", 0},
        {"", PJ_EINVAL, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        // 7 is not the expected port of any case, so a parser that succeeds without writing the
        // port is caught, also for the text without a port, where 0 is expected.
        unsigned port = 7;
        EXPECT_EQ(pjsua_media_parse_turn_server(c.text, &host, &port), c.status) << c.text;
        if (c.status == PJ_SUCCESS) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// ---- the user agent's media set-up -----------------------------------------------------------------------

std::vector<std::pair<unsigned, pjsua_med_tp_st>> g_states;
// Copies of the completion reports, filled by a callback without captures and therefore kept at
// file scope. SetUp empties it before each test.
std::vector<pjsua_med_tp_state_info> g_completions;

// Gives each test a user agent of its own on loopback ports, one account and four blank calls.
// Tests drive the media functions directly with a call index and look at the Call structure
// afterwards; no SIP message is exchanged.
class Media : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        g_states.clear();
        g_completions.clear();
        pj_log_set_log_func(&captureLog);
        // Sixteen ports are eight RTP/RTCP pairs, enough for the tests that work from base. The
        // sockets used for the look are closed again, so the range is not reserved; tests that
        // hold ports on purpose bind them themselves.
        base = freePortRange(16);
        ASSERT_NE(base, 0u);
        start(base);
    }
    // Also runs when SetUp ended with a fatal failure. The user agent goes first, while its log
    // output is still captured.
    void TearDown() override
    {
        pjsua_destroy();
        pj_log_set_log_func(nullptr);
    }

    // With running false the user agent is initialised but not started; the account and the calls
    // are set up all the same. An ASSERT in here leaves this helper, not the test that called it.
    void start(unsigned rtpPort, bool running = true)
    {
        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        pjsua_config cfg;
        // Without worker threads the user agent's timers and events run when a test calls
        // pjsua_handle_events, on the test's own thread.
        cfg.thread_cnt = 0;
        // Has to agree with the loop over four calls in addAccount and with the test that uses
        // index 4 as the first invalid one.
        cfg.max_calls = 4;
        cfg.cb.on_call_media_transport_state = [](pjsua_call_id, const pjsua_med_tp_state_info* info) {
            g_states.emplace_back(info->med_idx, info->state);
        };
        pjsua_media_config mcfg;
        mcfg.rtp_cfg.port = rtpPort;
        // The port probes of the tests bind to loopback too, so a port held by a transport is seen
        // as taken, and the descriptions carry 127.0.0.1.
        mcfg.rtp_cfg.bound_addr = "127.0.0.1";
        ASSERT_EQ(pjsua_init(&cfg, nullptr, &mcfg), PJ_SUCCESS);
        if (running) {
            ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        }
        pjsua_acc_config acfg;
        acfg.id = "sip:1001@example.com";
        // Kept in the fixture so that a test can change a field and call addAccount again. Each
        // start puts the defaults back, so changes made before a restart are lost.
        accCfg = acfg;
        addAccount();
    }
    // Replaces the account by one made from the current accCfg and returns the four calls to a
    // blank state. Settings that a test made on a call before this are gone afterwards.
    void addAccount()
    {
        if (acc != PJSUA_INVALID_ID)
            pjsua_acc_del(acc);
        acc = PJSUA_INVALID_ID;
        ASSERT_EQ(pjsua_acc_add(&accCfg, PJ_TRUE, &acc), PJ_SUCCESS);
        for (pjsua_call_id i = 0; i < 4; ++i) {
            // Must come before the assignment below: the Call holds the pointers to its
            // transports, and overwriting them first would leave open sockets that nothing can
            // close.
            media_channel_deinit(i);
            call(i) = Call{};
            // The blank Call has lost its own index and its account, so both are filled in again.
            call(i).index = i;
            call(i).acc_id = acc;
        }
    }
    void restart(unsigned rtpPort)
    {
        pjsua_destroy();
        // The old id belongs to the user agent just destroyed. Left in place, it would make
        // addAccount delete an account of that number in the new one.
        acc = PJSUA_INVALID_ID;
        start(rtpPort);
    }
    // Runs the set-up synchronously: the last two arguments ask for no asynchronous completion and
    // give no callback, so the returned status is final. Without rem the call makes an offer, with
    // rem it answers one. The SIP code is dropped when the caller does not ask for it.
    pj_status_t init(pjsua_call_id id, pjsip_role_e role, const pjmedia_sdp_session* rem = nullptr, int* sip = nullptr,
                     int security = 0)
    {
        int dummy = 0;
        return media_channel_init(id, role, security, pool.get(), rem, sip ? sip : &dummy, false, nullptr);
    }
    // Needs an earlier successful init for the same call. It makes an offer when rem is null and
    // an answer otherwise. The result comes from the fixture's pool and may be null after a
    // failure, which is reported here but does not stop the test.
    pjmedia_sdp_session* createSdp(pjsua_call_id id, const pjmedia_sdp_session* rem = nullptr)
    {
        pjmedia_sdp_session* sdp = nullptr;
        int sip = 0;
        EXPECT_EQ(media_channel_create_sdp(id, pool.get(), rem, &sdp, &sip), PJ_SUCCESS);
        return sdp;
    }

    // First port of the range and the RTP port of the first transport; 0 means that no free range
    // was found, and SetUp then stops.
    unsigned base = 0;
    pjsua_acc_id acc = PJSUA_INVALID_ID;
    pjsua_acc_config accCfg;
    // Descriptions made by the helpers live here. As a member it is released after TearDown, so
    // they outlast the user agent's destruction.
    pj::PoolPtr pool = pj::makePool("media-test", 8000, 8000);
};

TEST_F(Media, VoiceCallOfferHasOneAudioLineAndTheServiceAttributes)
{
    // Clears values that another test may have set; the X-ktrl line checked below expects zeros.
    pjsua_ktrl_reset();
    Call& c = call(0);
    c.opt.aud_cnt = 1;
    c.opt.vid_cnt = 0;
    c.opt.aud_enabled = 1;
    int sip = 0;
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC, nullptr, &sip), PJ_SUCCESS);
    // The calling side draws a relay session key and never logs it.
    EXPECT_TRUE(c.is_outgoing);
    EXPECT_TRUE(logHas("Dastro generate_relay_session_key"));
    EXPECT_FALSE(logHas(std::to_string(c.relay_session_key)));
    // One audio line plus the disabled video line a first offer publishes.
    ASSERT_EQ(c.med_prov_cnt, 2u);
    EXPECT_EQ(c.audio_idx, 0);
    ASSERT_NE(c.media_prov[0].tp, nullptr);
    EXPECT_EQ(c.media_prov[0].tp_st, PJSUA_MED_TP_INIT);
    EXPECT_EQ(c.media_prov[1].tp, nullptr);
    EXPECT_EQ(lineRtpPort(c.media_prov[0]), base);
    EXPECT_EQ(c.media_prov[0].rtp_addr.port, base);
    std::vector<std::pair<unsigned, pjsua_med_tp_st>> states = {
        {0, PJSUA_MED_TP_CREATING}, {0, PJSUA_MED_TP_IDLE}, {0, PJSUA_MED_TP_INIT}};
    EXPECT_EQ(g_states, states);

    pjmedia_sdp_session* sdp = createSdp(0);
    ASSERT_NE(sdp, nullptr);
    std::string text = printSdp(sdp);
    EXPECT_NE(text.find("c=IN IP4 127.0.0.1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m=audio " + std::to_string(base) + " RTP/AVP 83 82 120 101\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=sendrecv\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("m=video 0 RTP/AVP 31\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=X-nat:0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=X-ktrl:3 ver=1;mcr=0;mrr=0;net=0;lon=0;lat=0\r\n"), std::string::npos) << text;
    // The sum is 48000 * 1.05 / 1000 = 50.4, written as the whole number 50.
    EXPECT_NE(text.find("b=AS:50\r\n"), std::string::npos) << text; // (32000 + 16000) * 1.05 / 1000
    EXPECT_FALSE(c.is_answering);
}

TEST_F(Media, AnswerToAVideoOfferCarriesTheRolesOfTheOffer)
{
    pjsua_ktrl_reset();
    // Two different numbers, so that a swap would show: 7 has to come back as mcr, 6 as mrr and as
    // the resolution in the fmtp line.
    pjsua_ktrl_set_device_max_resolution(7, 6);
    Call& c = call(1);
    c.opt.aud_cnt = 1;
    c.opt.vid_cnt = 3;
    c.opt.aud_enabled = 1;
    // Main, pseudo and slides in this order, the last one inactive. The roles are not in the order
    // of their labels, which lets the checks on the answer tell role from position.
    pjmedia_sdp_session* offer = parseSdp(pool.get(), std::string(kAudioLine) +
                                                          "m=video 5002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
                                                          "a=content:main\r\n"
                                                          "m=video 5004 RTP/AVP 102\r\na=rtpmap:102 PSEUDO/90000\r\n"
                                                          "a=content:pseudo\r\n"
                                                          "m=video 5006 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
                                                          "a=inactive\r\na=content:slides\r\n");
    ASSERT_EQ(init(1, PJSIP_ROLE_UAS, offer), PJ_SUCCESS);
    EXPECT_FALSE(c.is_outgoing);
    EXPECT_EQ(c.relay_session_key, 0u); // the called side draws no key
    EXPECT_FALSE(logHas("generate_relay_session_key"));
    EXPECT_TRUE(c.is_answering);
    EXPECT_EQ(c.rem_aud_cnt, 1u);
    EXPECT_EQ(c.rem_vid_cnt, 3u); // an inactive line ranks lower but stays usable
    ASSERT_EQ(c.med_prov_cnt, 4u);
    // Each enabled video line takes the next role read from the offer.
    EXPECT_EQ(c.media_prov[1].vid_role, PJMEDIA_KTRL_ROLE_MAIN);
    EXPECT_EQ(c.media_prov[1].vid_enabled, 1);
    EXPECT_EQ(c.media_prov[2].vid_role, PJMEDIA_KTRL_ROLE_PSEUDO);
    EXPECT_EQ(c.media_prov[3].vid_role, PJMEDIA_KTRL_ROLE_SLIDES);
    EXPECT_EQ(c.media_prov[3].vid_enabled, 0);
    EXPECT_EQ(pjsua_media_is_video_path_ready(), 1); // a UDP path carries video once it exists

    pjmedia_sdp_session* answer = createSdp(1, offer);
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->media_count, 4u);
    std::string text = printSdp(answer);
    // The label follows the role and not the place of the line: pseudo is the second video line
    // and gets 3, slides is the third and gets 2.
    EXPECT_NE(text.find("a=content:main\r\na=label:1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=fmtp:97 packetization-mode=1;resolution=6;efr=0;dfr=0;dadr=0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=content:pseudo\r\na=label:3\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=inactive\r\na=content:slides\r\na=label:2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a=X-ktrl:3 ver=1;mcr=7;mrr=6;net=0;lon=0;lat=0\r\n"), std::string::npos) << text;
    // Every enabled line has its own port pair from the range.
    std::vector<unsigned> ports;
    for (unsigned i = 0; i < 4; ++i)
        ports.push_back(answer->media[i]->desc.port);
    // The inactive slides line gets a pair too, so four lines take eight ports, and the RTP ports
    // step by two because RTCP sits on the odd port between them.
    EXPECT_EQ(ports, (std::vector<unsigned>{base, base + 2, base + 4, base + 6}));
}

// Where a description's line says its RTP goes (its own connection, else the session's).
sockaddr_in lineAddr(const pjmedia_sdp_session* sdp, unsigned mi)
{
    const pjmedia_sdp_conn* conn = sdp->media[mi]->conn ? sdp->media[mi]->conn : sdp->conn;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // inet_pton needs a terminated string, hence the copy of the address.
    inet_pton(AF_INET, std::string(conn->addr).c_str(), &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(sdp->media[mi]->desc.port));
    return a;
}

TEST_F(Media, RtpAndRtcpFlowBetweenTheAddressesOfAnOfferAndItsAnswer)
{
    // Leaves one line with a transport per call, so index 0 is the audio line on both sides.
    call(0).opt.vid_cnt = 0;
    call(1).opt.vid_cnt = 0;
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    pjmedia_sdp_session* offer = createSdp(0);
    ASSERT_NE(offer, nullptr);
    // The answering side reads the offer as text, as it would arrive.
    pjmedia_sdp_session* received = nullptr;
    std::string text = printSdp(offer);
    ASSERT_EQ(pjmedia_sdp_parse(pool.get(), pj_strdup_sv(pool.get(), text).data(), text.size(), &received), PJ_SUCCESS);
    ASSERT_EQ(init(1, PJSIP_ROLE_UAS, received), PJ_SUCCESS);
    pjmedia_sdp_session* answer = createSdp(1, received);
    ASSERT_NE(answer, nullptr);

    pjmedia_transport* caller = call(0).media_prov[0].tp;
    pjmedia_transport* callee = call(1).media_prov[0].tp;
    // The addresses are crossed: the caller sends to what the answer announced and the callee to
    // what the offer announced. Packets arriving thus prove that the descriptions name the real
    // sockets.
    sockaddr_in toCallee = lineAddr(answer, 0), toCaller = lineAddr(offer, 0);
    Inbox atCaller, atCallee;
    // No RTCP address is given. The "sr" packet still has to arrive, so the transport must derive
    // the RTCP destination from the RTP one.
    ASSERT_EQ(caller->attach(&atCaller, reinterpret_cast<sockaddr*>(&toCallee), nullptr, sizeof toCallee,
                             &Inbox::onRtp, &Inbox::onRtcp, nullptr),
              PJ_SUCCESS);
    ASSERT_EQ(callee->attach(&atCallee, reinterpret_cast<sockaddr*>(&toCaller), nullptr, sizeof toCaller,
                             &Inbox::onRtp, &Inbox::onRtcp, nullptr),
              PJ_SUCCESS);
    ASSERT_EQ(caller->send_rtp("hello", 5), PJ_SUCCESS);
    ASSERT_EQ(caller->send_rtcp("sr", 2), PJ_SUCCESS);
    ASSERT_EQ(callee->send_rtp("hi", 2), PJ_SUCCESS);
    // Packets are added on another thread, so the test waits, for at most five seconds, until both
    // kinds are there. The indexing below relies on these two waits being fatal when they fail.
    ASSERT_TRUE(atCallee.waitFor(1, 1));
    ASSERT_TRUE(atCaller.waitFor(1, 0));
    EXPECT_EQ(atCallee.rtp[0], "hello");
    EXPECT_EQ(atCallee.rtcp[0], "sr");
    EXPECT_EQ(atCaller.rtp[0], "hi");
    // The inboxes are locals of this test and the transports call into them from another thread,
    // so both are detached before they go out of scope.
    caller->detach(&atCaller);
    callee->detach(&atCallee);
}

TEST_F(Media, OfferWithoutAudioIsAcceptedAndNoLineLeftIsRefusedWith488)
{
    Call& c = call(0);
    c.opt.vid_cnt = 1;
    pjmedia_sdp_session* videoOnly =
        parseSdp(pool.get(), "m=video 5002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n");
    ASSERT_EQ(init(0, PJSIP_ROLE_UAS, videoOnly), PJ_SUCCESS);
    EXPECT_TRUE(logHas("Ignore the missing of audio in ANY chan feature"));
    // -1 says that the call has no audio line; code that uses audio_idx as an index has to check
    // for it.
    EXPECT_EQ(c.audio_idx, -1);
    ASSERT_EQ(c.med_prov_cnt, 1u);
    EXPECT_EQ(c.media_prov[0].type, PJMEDIA_TYPE_VIDEO);
    // A video line without "content" is the main channel, enabled.
    EXPECT_EQ(c.media_prov[0].vid_role, PJMEDIA_KTRL_ROLE_MAIN);
    EXPECT_EQ(c.media_prov[0].vid_enabled, 1);

    Call& empty = call(1);
    // With no audio, no video and no flag there is no line to build. The refusal is given twice,
    // as a status made from 488 and as the plain SIP code.
    empty.opt.aud_cnt = 0;
    empty.opt.vid_cnt = 0;
    empty.opt.flag = 0;
    int sip = 0;
    EXPECT_EQ(init(1, PJSIP_ROLE_UAC, nullptr, &sip), PJSIP_ERRNO_FROM_SIP_STATUS(488));
    EXPECT_EQ(sip, 488);
}

TEST_F(Media, RtpPortsMoveByTwoPerTransportAndStartOverAfterARestart)
{
    for (pjsua_call_id i = 0; i < 3; ++i)
        call(i).opt.vid_cnt = 0; // one transport per call
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    ASSERT_EQ(init(1, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(0).media_prov[0]), base);
    EXPECT_EQ(lineRtpPort(call(1).media_prov[0]), base + 2);
    // The RTCP socket is the next port: both are in use now.
    int s = -1;
    // The transports hold their sockets, so a second bind to the odd port must fail. That shows
    // that RTCP is bound together with RTP and not on first use.
    EXPECT_NE(pjmedia_udp_sock_bind(loopback(base + 1), &s), PJ_SUCCESS);
    EXPECT_NE(pjmedia_udp_sock_bind(loopback(base + 3), &s), PJ_SUCCESS);

    // A taken pair is skipped.
    int taken = -1;
    // The next pair would be base + 4 and base + 5. Holding just its RTCP half is enough: the RTP
    // half is free, yet the whole pair is passed over and the line gets base + 6.
    ASSERT_EQ(pjmedia_udp_sock_bind(loopback(base + 5), &taken), PJ_SUCCESS);
    ASSERT_EQ(init(2, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(2).media_prov[0]), base + 6);
    pjmedia_udp_sock_close(taken);

    // The new user agent starts again at the configured port, which also requires that the old one
    // released base and base + 1.
    restart(base);
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(0).media_prov[0]), base);
}

TEST_F(Media, WithoutAConfiguredPortTheFirstPairIs40000)
{
    // Port 0 in the configuration means that none was chosen.
    restart(0);
    // Both halves of the pair are looked at. If another program holds one, the search would
    // rightly move on to a later pair, so the test is skipped instead of failing.
    for (unsigned p = 40000; p < 40002; ++p) {
        int s = -1;
        bool free = pjmedia_udp_sock_bind(loopback(p), &s) == PJ_SUCCESS;
        pjmedia_udp_sock_close(s);
        if (!free)
            GTEST_SKIP() << "port " << p << " is in use on this machine";
    }
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(0).media_prov[0]), 40000u);
}

TEST_F(Media, NoFreePairIn100AttemptsFailsTheLine)
{
    // 100 attempts at two ports per pair cover 200 ports. This range is separate from base, which
    // the running user agent was started with.
    unsigned range = freePortRange(200);
    ASSERT_NE(range, 0u);
    std::vector<int> held;
    // The even ports are enough, since a pair without its RTP port cannot be used.
    for (unsigned p = range; p < range + 200; p += 2) {
        int s = -1;
        if (pjmedia_udp_sock_bind(loopback(p), &s) == PJ_SUCCESS)
            held.push_back(s);
    }
    // A single port that could not be held here might be free again by the time of the search and
    // let the line succeed, so all 100 must be held.
    ASSERT_EQ(held.size(), 100u);
    // The test holds the sockets itself, so they stay bound while the user agent is replaced by
    // one that starts its search at range.
    restart(range);
    int sip = 0;
    EXPECT_EQ(init(0, PJSIP_ROLE_UAC, nullptr, &sip), PJ_STATUS_FROM_OS(EADDRINUSE));
    EXPECT_EQ(sip, 480);
    EXPECT_TRUE(logHas("Unable to find appropriate RTP/RTCP ports combination"));
    EXPECT_EQ(call(0).media_prov[0].tp, nullptr);
    EXPECT_EQ(call(0).media_prov[0].tp_st, PJSUA_MED_TP_NULL);
    for (int s : held)
        pjmedia_udp_sock_close(s);
}

// A long-lived process goes through the whole range many times: at the top the ports start over at the
// configured one, and pairs still held by earlier calls are passed over.
TEST_F(Media, RtpPortsStartOverAtTheTopOfThePortSpaceAndSkipPairsInUse)
{
    constexpr unsigned top = 65530; // three pairs: 65530, 65532, 65534
    for (unsigned p = top; p <= 65535; ++p) {
        int s = -1;
        bool free = pjmedia_udp_sock_bind(loopback(p), &s) == PJ_SUCCESS;
        pjmedia_udp_sock_close(s);
        if (!free)
            GTEST_SKIP() << "port " << p << " is in use on this machine";
    }
    // The configured port is both the start of the range and the place where the search begins
    // again after 65534.
    restart(top);
    for (pjsua_call_id i = 0; i < 4; ++i)
        call(i).opt.vid_cnt = 0; // one transport per call
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    ASSERT_EQ(init(1, PJSIP_ROLE_UAC), PJ_SUCCESS);
    ASSERT_EQ(init(2, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(2).media_prov[0]), 65534u); // RTCP on 65535, the last port

    // Every pair is held: one lap and the line fails, without touching ports outside the range.
    int sip = 0;
    EXPECT_NE(init(3, PJSIP_ROLE_UAC, nullptr, &sip), PJ_SUCCESS);
    EXPECT_EQ(sip, 480);

    // The second call ends: its pair is found after the wrap, the first call's pair is skipped.
    media_channel_deinit(1);
    // Calls 0 and 2 still hold 65530 and 65534, so the pair given back by call 1 is the one left
    // to find.
    ASSERT_EQ(init(3, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(3).media_prov[0]), 65532u);
    media_channel_deinit(0);
    // Now 65530 is the free pair: call 3 holds 65532 and call 2 holds 65534.
    ASSERT_EQ(init(1, PJSIP_ROLE_UAC), PJ_SUCCESS);
    EXPECT_EQ(lineRtpPort(call(1).media_prov[0]), top);
}

// Relay comes first: with the relay switch on, no ICE or UDP transport stands in for a relay that cannot
// be made (no relay known). An ICE line whose gathering finds only host candidates (no STUN or TURN
// server) is refused with 503; a STUN server that is no address fails the line before any socket.
TEST_F(Media, RelayComesFirstAndAnIceLineNeedsMoreThanHostCandidates)
{
    // log must appear and absent must not. The second text shows that the other kind of transport
    // was not even tried, which the status alone would not tell. With relay and ICE both on, the
    // expected result is the same as with relay alone.
    struct Case {
        bool relay, ice;
        const char* stun;
        pj_status_t status;
        int sip;
        const char* log;
        const char* absent;
    } cases[] = {
        {true, false, "", PJ_ENOTSUP, 480, "Unable to create RELAY media transport", "ICE media transport"},
        {true, true, "", PJ_ENOTSUP, 480, "Unable to create RELAY media transport", "ICE media transport"},
        {false, true, "", PJ_ESOCKETSTOP, 503, "Network service is unusable", "RELAY media transport"},
        {false, true, "stun.invalid", PJ_ERESOLVE, 480, "Error resolving STUN server", "RELAY media transport"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.log);
        accCfg.relay_enabled = k.relay;
        accCfg.ice_enabled = k.ice;
        pjsua_ice_settings ice;
        ice.stun = k.stun;
        pjsua_media_set_ice_settings(ice);
        // Applies the changed accCfg and clears what the previous case left in call 0.
        addAccount();
        {
            // Without this the texts of an earlier case would still be found: the first two cases
            // log the relay error that the last two require to be absent.
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        int sip = 0;
        EXPECT_EQ(init(0, PJSIP_ROLE_UAC, nullptr, &sip), k.status);
        EXPECT_EQ(sip, k.sip);
        EXPECT_TRUE(logHas(k.log));
        EXPECT_FALSE(logHas(k.absent));
        EXPECT_EQ(call(0).media_prov[0].tp, nullptr);
        EXPECT_EQ(call(0).media_prov[0].tp_st, PJSUA_MED_TP_NULL);
    }
    // Puts the default settings back, so that the STUN name of the last case is not used by later
    // set-ups.
    pjsua_media_set_ice_settings({});
    // No UDP transport was made: the first port is still free.
    int s = -1;
    EXPECT_EQ(pjmedia_udp_sock_bind(loopback(base), &s), PJ_SUCCESS);
    pjmedia_udp_sock_close(s);
}

// An account that uses SRTP gets an SRTP wrapper around the line's transport, unless its signalling is
// less secure than it asks for (406); a disabled account's lines stay plain. The wrapper closes its
// member with itself: the line's ports are free again after the tear-down.
TEST_F(Media, SrtpWrapsTheLineUnlessTheSignallingIsInsecure)
{
    // secure_signaling is what the account asks for and security_level what the call's signalling
    // offers, passed as the last argument of init. Asking for 1 with a level of 0 gives 406; 1
    // with 1, or asking for 0, lets the wrapper be made. type is not read for the refused case.
    struct Case {
        int use_srtp, secure_signaling, security_level;
        pj_status_t status;
        int sip;  // of a refusal
        pjmedia_transport_type type;
    } cases[] = {
        {MEDIA_SRTP_OPTIONAL, 1, 0, PJSIP_ESESSIONINSECURE, 406, PJMEDIA_TRANSPORT_TYPE_USER},
        {MEDIA_SRTP_MANDATORY, 0, 0, PJ_SUCCESS, 0, PJMEDIA_TRANSPORT_TYPE_SRTP},
        {MEDIA_SRTP_OPTIONAL, 1, 1, PJ_SUCCESS, 0, PJMEDIA_TRANSPORT_TYPE_SRTP},
        {MEDIA_SRTP_DISABLED, 1, 0, PJ_SUCCESS, 0, PJMEDIA_TRANSPORT_TYPE_UDP},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.use_srtp) + "/" + std::to_string(k.security_level));
        accCfg.use_srtp = k.use_srtp;
        accCfg.srtp_secure_signaling = k.secure_signaling;
        addAccount();
        call(0).opt.aud_enabled = 1;  // an inactive line would be offered without keys
        call(0).opt.vid_cnt = 0;
        int sip = 0;
        EXPECT_EQ(init(0, PJSIP_ROLE_UAC, nullptr, &sip, k.security_level), k.status);
        CallMedia& m = call(0).media_prov[0];
        if (k.status != PJ_SUCCESS) {
            EXPECT_EQ(sip, k.sip);
            EXPECT_EQ(m.tp, nullptr);
            continue;
        }
        ASSERT_NE(m.tp, nullptr);
        EXPECT_EQ(m.tp->type(), k.type);
        if (k.type == PJMEDIA_TRANSPORT_TYPE_SRTP) {
            // tp is the wrapper and tp_orig the UDP transport inside it. They are two objects
            // here, and the inner one belongs to the wrapper.
            EXPECT_EQ(m.tp_orig, pjmedia_transport_srtp_get_member(m.tp));
            EXPECT_EQ(m.tp_orig->type(), PJMEDIA_TRANSPORT_TYPE_UDP);
            // the offer of a mandatory account is RTP/SAVP, both carry crypto lines
            const std::string text = printSdp(createSdp(0));
            // The two profiles cannot be mistaken for each other in the search, since "RTP/SAVP"
            // does not contain "RTP/AVP".
            EXPECT_NE(text.find(k.use_srtp == MEDIA_SRTP_MANDATORY ? "RTP/SAVP" : "RTP/AVP"), std::string::npos);
            EXPECT_NE(text.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << text;
            EXPECT_NE(text.find("a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:"), std::string::npos) << text;
        }
        ASSERT_EQ(media_channel_deinit(0), PJ_SUCCESS);
        for (unsigned p : {base, base + 1}) {
            int sock = -1;
            EXPECT_EQ(pjmedia_udp_sock_bind(loopback(p), &sock), PJ_SUCCESS) << p;
            pjmedia_udp_sock_close(sock);
        }
        // Brings the port search back to base. Otherwise the next line would sit on a later pair,
        // and finding base and base + 1 free would say nothing about whether its sockets were
        // closed.
        restart(base);
    }
}

// An offer none of whose lines the account can take is refused with 488 as a whole.
TEST_F(Media, AnOfferWithoutAUsableLineIs488)
{
    // The refusals match the ranking of lines: a secure line without SRTP, a plain one where SRTP
    // is mandatory, and a line with port 0 are not usable. One usable line of either type is
    // enough for the offer to be taken.
    struct Case {
        const char* name;
        int use_srtp;
        std::string offer;
        pj_status_t status;
    } cases[] = {
        {"SecureOfferToADisabledAccount", MEDIA_SRTP_DISABLED, "m=audio 5000 RTP/SAVP 0\r\n",
         PJSIP_ERRNO_FROM_SIP_STATUS(488)},
        {"PlainOfferToAMandatoryAccount", MEDIA_SRTP_MANDATORY, "m=audio 5000 RTP/AVP 0\r\n",
         PJSIP_ERRNO_FROM_SIP_STATUS(488)},
        {"OnlyDisabledLines", MEDIA_SRTP_DISABLED, "m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 97\r\n",
         PJSIP_ERRNO_FROM_SIP_STATUS(488)},
        {"SecureOfferToAnOptionalAccount", MEDIA_SRTP_OPTIONAL, "m=audio 5000 RTP/SAVP 0\r\n", PJ_SUCCESS},
        {"VideoOnlyOfferIsStillTaken", MEDIA_SRTP_DISABLED, "m=video 5002 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n",
         PJ_SUCCESS},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        accCfg.use_srtp = k.use_srtp;
        addAccount();
        int sip = 0;
        EXPECT_EQ(init(0, PJSIP_ROLE_UAS, parseSdp(pool.get(), k.offer), &sip), k.status);
        if (k.status != PJ_SUCCESS) {
            EXPECT_EQ(sip, 488);
        }
        media_channel_deinit(0);
    }
}

TEST_F(Media, TearDownClosesEveryTransport)
{
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    Call& c = call(0);
    // The call layer moves negotiated lines into use; line 0 in use shares its transport.
    c.media[0] = c.media_prov[0];
    // The line in use is now counted, so the tear-down meets the same transport pointer twice, in
    // media[0] and in media_prov[0]. It has to close it once and clear both.
    c.med_cnt = 1;
    ASSERT_EQ(media_channel_deinit(0), PJ_SUCCESS);
    EXPECT_TRUE(c.med_deinit_requested);
    EXPECT_EQ(c.med_cnt, 0u);
    EXPECT_EQ(c.med_prov_cnt, 0u);
    EXPECT_EQ(c.media[0].tp, nullptr);
    EXPECT_EQ(c.media_prov[0].tp, nullptr);
    EXPECT_EQ(c.media[0].tp_st, PJSUA_MED_TP_NULL);
    EXPECT_TRUE(logHas("Call 0: deinitializing media.."));
    EXPECT_TRUE(logHas("Exit pjsua_media_channel_deinit."));
    // Binding both ports again shows that the sockets were really closed and not just forgotten.
    for (unsigned p : {base, base + 1}) {
        int s = -1;
        EXPECT_EQ(pjmedia_udp_sock_bind(loopback(p), &s), PJ_SUCCESS) << p;
        pjmedia_udp_sock_close(s);
    }
}

// The line in use and the provisional one share a transport across a re-offer. Handing over the
// sequence number and timestamp lets the next stream continue the numbering that the receiver has
// already seen.
TEST_F(Media, AStoppedStreamHandsItsSequenceToTheProvisionalLineOnTheSameTransport)
{
    call(0).opt.vid_cnt = 0;
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    Call& c = call(0);
    c.media[0] = c.media_prov[0];
    c.med_cnt = 1;
    CallMedia& m = c.media[0];
    // Made-up stream state: the three numbers just have to be recognisable when they turn up in
    // the provisional line.
    m.state = PJSUA_CALL_MEDIA_ACTIVE;
    m.rtp_tx_seq_ts_set = true;
    m.rtp_tx_seq = 4711;
    m.rtp_tx_ts = 90000;
    m.aud_conf_slot = 3;
    // A re-offer: the line in use keeps its transport, the provisional copy shares it.
    ASSERT_EQ(init(0, PJSIP_ROLE_UAC), PJ_SUCCESS);
    ASSERT_EQ(c.media_prov[0].tp, m.tp);
    // Cleared so that finding it set later can come from stop_media_stream alone, and not from a
    // copy made during the re-offer.
    c.media_prov[0].rtp_tx_seq_ts_set = false;

    stop_media_stream(&c, 0);
    EXPECT_EQ(m.state, PJSUA_CALL_MEDIA_NONE);
    EXPECT_EQ(m.prev_state, PJSUA_CALL_MEDIA_ACTIVE);
    EXPECT_TRUE(logHas("Media stream call00:0 is destroyed"));
    const CallMedia& pm = c.media_prov[0];
    EXPECT_TRUE(pm.rtp_tx_seq_ts_set);
    EXPECT_EQ(pm.rtp_tx_seq, 4711);
    EXPECT_EQ(pm.rtp_tx_ts, 90000u);
    EXPECT_EQ(pm.aud_conf_slot, 3);
    EXPECT_EQ(pm.prev_state, PJSUA_CALL_MEDIA_ACTIVE);
}

// Counts what the set-up asks of the media pipeline.
struct CountingBackend : pjsua_null_media_backend {
    int keyframes = 0;
    int audShowups = 0;
    pj_status_t pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream*) override
    {
        ++keyframes;
        return PJ_SUCCESS;
    }
    pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media*) override
    {
        // Fails on purpose: the caller is expected to log the failure, which the test looks for.
        ++audShowups;
        return PJ_EINVALIDOP;
    }
};

TEST_F(Media, KeyframeRequestByInfoReachesEveryVideoStreamAndShowUpReachesTheAudioLines)
{
    CountingBackend backend;
    pjsua_set_media_backend(&backend);
    // Blank streams whose addresses fill the lines. The counting backend does not look into them.
    pjmedia_vid_stream main, slides;
    Call& c = call(0);
    c.med_cnt = 3;
    c.media[0].type = PJMEDIA_TYPE_AUDIO;
    c.media[1].type = PJMEDIA_TYPE_VIDEO;
    c.media[1].vid_stream = &main;
    c.media[2].type = PJMEDIA_TYPE_VIDEO;
    c.media[2].vid_stream = &slides;

    // A control message that asks for no picture update is refused, and no stream is touched.
    EXPECT_EQ(media_rx_keyframe_request(0, "<media_control><vc_primitive/></media_control>"), PJ_ENOTSUP);
    EXPECT_EQ(backend.keyframes, 0);
    EXPECT_EQ(media_rx_keyframe_request(0, "<to_encoder><picture_fast_update/></to_encoder>"), PJ_SUCCESS);
    // One request per video line; the audio line is not asked.
    EXPECT_EQ(backend.keyframes, 2);
    EXPECT_TRUE(logHas("Received keyframe request via SIP INFO"));

    media_channel_showup(0); // the video lines have no running stream state: nothing to show
    EXPECT_EQ(backend.audShowups, 1);
    EXPECT_TRUE(logHas("pjsua_aud_channel_update_showup() failed for call_id 0 media 0"));

    // The streams and the backend are locals, while TearDown runs after they are gone. The
    // pointers and the line count are cleared so that the tear-down finds no stream to stop, and
    // the backend is taken out last.
    for (CallMedia& m : c.media)
        m.vid_stream = nullptr;
    c.med_cnt = 0;
    pjsua_set_media_backend(nullptr);
}

TEST_F(Media, OnlyTheLastAsynchronousLineReportsAndAnEarlierFailureStands)
{
    Call& c = call(0);
    c.med_prov_cnt = 2;
    // Made here because no real set-up runs in this test. The last completion has to destroy it,
    // which the final check on the null pointer shows.
    ASSERT_EQ(pj_mutex_create_simple(nullptr, "med_ch_mutex", &c.med_ch_mutex), PJ_SUCCESS);
    // Does nothing. It is there so that both lines have a callback set, as lines whose set-up is
    // still running do.
    auto pending = [](CallMedia*, pj_status_t, int) {};
    for (unsigned i = 0; i < 2; ++i) {
        c.media_prov[i].call = &c;
        c.media_prov[i].idx = i;
        c.media_prov[i].med_init_cb = pending;
    }
    c.med_ch_cb = [](pjsua_call_id, const pjsua_med_tp_state_info* info) { g_completions.push_back(*info); };

    pjsua_med_tp_state_info failed;
    failed.med_idx = 1;
    failed.status = PJ_ENOTSUP;
    failed.sip_err_code = 503;
    EXPECT_EQ(media_channel_init_cb(0, &failed), PJ_SUCCESS);
    EXPECT_TRUE(g_completions.empty()); // line 0 still runs

    pjsua_med_tp_state_info ok;
    ok.med_idx = 0;
    EXPECT_EQ(media_channel_init_cb(0, &ok), PJ_ENOTSUP);
    ASSERT_EQ(g_completions.size(), 1u);
    EXPECT_EQ(g_completions[0].status, PJ_ENOTSUP);
    EXPECT_EQ(g_completions[0].sip_err_code, 503);
    EXPECT_EQ(c.med_ch_mutex, nullptr);
}

// The locks and the list are process globals tied to the user agent's life: present after start,
// null again after pjsua_destroy. Code that runs outside that span must not use them.
TEST_F(Media, ProcessWideLocksLiveWhileTheMediaSubsystemRuns)
{
    EXPECT_NE(gb_au_tp_lock, nullptr);
    EXPECT_NE(gb_vids_tp_lock, nullptr);
    EXPECT_NE(tbuf_opkey_lock, nullptr);
    ASSERT_NE(tbuf_opkey_list, nullptr);
    EXPECT_TRUE(tbuf_opkey_list->empty());
    pjsua_destroy();
    EXPECT_EQ(gb_au_tp_lock, nullptr);
    EXPECT_EQ(tbuf_opkey_list, nullptr);
    start(base);
}

TEST_F(Media, NothingIsSetUpWhileTheUserAgentIsNotRunning)
{
    pjsua_destroy();
    // Initialised but not started: calls exist, yet both the set-up and the description are turned
    // down as busy.
    start(base, false);
    int sip = 0;
    EXPECT_EQ(init(0, PJSIP_ROLE_UAC, nullptr, &sip), PJ_EBUSY);
    EXPECT_EQ(sip, 480);
    pjmedia_sdp_session* sdp = nullptr;
    EXPECT_EQ(media_channel_create_sdp(0, pool.get(), nullptr, &sdp, &sip), PJ_EBUSY);
    // Index 4 is the first one past max_calls. The answer is PJ_EINVAL and not PJ_EBUSY, so the
    // index is checked before the running state.
    EXPECT_EQ(init(4, PJSIP_ROLE_UAC), PJ_EINVAL); // beyond max_calls
}

// ---- the calling side's relay alloc timer ------------------------------------------------------------

using oltest::ScriptedRelay;

// Not reset between tests, so time runs on from one to the next and does not go backwards. Tests
// should therefore count in steps of advance() and not compare absolute values.
std::atomic<long long> g_relay_now_ms{1000000};

// The calling side's relay set-up on the endpoint's clock, which the test moves: one line with a relay
// transport (its public address answered by the scripted relay), the call's path naming that relay.
class RelayAlloc : public Media {
protected:
    void SetUp() override
    {
        Media::SetUp();
        // A fatal failure in Media::SetUp leaves that function alone, so it has to be looked at
        // here before the endpoint is used.
        if (HasFatalFailure())
            return;
        heap = pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt());
        pj_timer_heap_set_clock(heap, [] {
            const long long ms = g_relay_now_ms.load();
            // Split into seconds and milliseconds: 1000199 becomes 1000 s and 199 ms.
            return pj_time_val{long(ms / 1000), long(ms % 1000)};
        });
        pjsua_relay_settings rs;
        rs.enabled = true;
        rs.relay = "127.0.0.1:" + std::to_string(relay.port());
        rs.relay_port = relay.port();
        pjsua_media_set_relay_settings(rs);
        // Comes after the relay settings and before the call is filled in: it resets the four
        // calls, which would wipe the relay path set below.
        addAccount();
        Call& c = call(0);
        c.has_relay_path = true;
        c.relay_path.path_cnt = 1;
        c.relay_path.first_path_ip[0] = 0x7F000001;
        c.relay_path.first_path_ip_cnt = 1;
        int sip = 0;
        const pj_status_t st = media_channel_init(0, PJSIP_ROLE_UAC, 0, pool.get(), nullptr, &sip, true,
                                                  [](pjsua_call_id, const pjsua_med_tp_state_info*) {});
        // Pending is the usual result here, as a relay line has to learn its public address first.
        // The pump below then finishes the set-up.
        ASSERT_TRUE(st == PJ_SUCCESS || st == PJ_EPENDING) << st;
        key = c.relay_session_key; // drawn by the set-up
        ASSERT_NE(key, 0u);
        // answer the public-address requests until every line is ready
        ASSERT_TRUE(oltest::pumpUntil([&] { return ready(); }, [&] {
            answerPubaddr();
            advance(1);
        }));
    }
    // The relay set-up is stopped while the call and the endpoint's timers still exist;
    // Media::TearDown destroys the user agent.
    void TearDown() override
    {
        relay_end_stop(call(0));
        pjsua_media_set_relay_settings({});
        Media::TearDown();
    }
    // PJ_EPENDING alone counts as unfinished, so a line that failed is ready too. A call without
    // lines is not ready, which keeps an empty loop from passing for success.
    bool ready()
    {
        const Call& c = call(0);
        for (unsigned i = 0; i < c.med_prov_cnt; ++i)
            if (call(0).media_prov[i].tp_ready.load() == PJ_EPENDING)
                return false;
        return c.med_prov_cnt > 0;
    }
    void answerPubaddr()
    {
        sockaddr_in from{};
        while (auto m = relay.take(&from))
            if (m->hdr.type == RELAY_PUBADDR_REQUEST) {
                pj_relay_msg r{};
                pj_relay_msg_create(&r, m->hdr.key, RELAY_PUBADDR_RESPONSE, 0, 0, false, false, false);
                // The sequence number is copied from the request so that the response belongs to
                // it. The address sent back is the one the request came from, which on loopback is
                // the socket's own.
                r.seq = m->seq;
                r.pub_ip = ntohl(from.sin_addr.s_addr);
                r.pub_port = ntohs(from.sin_port);
                relay.send(from, r);
            }
    }
    // Moves the clock on by ms and runs what became due (and the socket work).
    void advance(long long ms)
    {
        g_relay_now_ms += ms;
        // Several short turns, so that work raised in one can run in the next. The test's clock
        // stands still meanwhile, and advance(0) runs what is already due without letting time
        // pass.
        for (int i = 0; i < 3; ++i)
            pjsua_handle_events(1);
    }
    // The multi alloc requests that reached the relay since the last look (others are dropped).
    unsigned allocRequests(sockaddr_in* from = nullptr)
    {
        // Empties the relay's queue. from ends up with the sender of the last request, the address
        // a response has to go to, and stays unchanged when there was none.
        unsigned n = 0;
        sockaddr_in f{};
        while (auto m = relay.take(&f))
            if (m->hdr.type == RELAY_MULTI_ALLOC_REQUEST) {
                ++n;
                EXPECT_EQ(m->hdr.key, key);
                if (from)
                    *from = f;
            }
        return n;
    }
    pj_relay_msg allocResponse(unsigned keys)
    {
        pj_relay_msg r{};
        pj_relay_msg_create(&r, key, RELAY_ALLOC_RESPONSE, 0, 0, false, false, false);
        r.result = 1;
        r.key_count = std::uint8_t(keys);
        // Each key gets a different value, counted up from 0x1000. keys may be smaller than the
        // number of components, to make an answer that is too short.
        for (unsigned i = 0; i < keys; ++i)
            r.keys[i] = 0x1000 + i;
        return r;
    }
    // Two per line, for RTP and RTCP: two lines need four keys.
    unsigned components() const { return 2 * call(0).med_prov_cnt; }

    // Built with the fixture, before SetUp runs, so its port is known when the relay settings are
    // written.
    ScriptedRelay relay;
    // Belongs to the endpoint and is gone after pjsua_destroy.
    pj_timer_heap_t* heap = nullptr;
    std::uint32_t key = 0;
};

// A multi alloc every 200 ms to the path's relay; an answer from another address, or one with too few keys,
// changes nothing; after 200 unanswered tries the path is given up and, with no other path, the set-up fails
// (the call is hung up with "Media init error: Alloc relay error").
TEST_F(RelayAlloc, TimerTriesEvery200MsAndGivesUpAfter200Tries)
{
    ASSERT_EQ(relay_end_start_known_path(call(0)), PJ_SUCCESS);
    // The first try is due at once, so no time has to pass before it reaches the relay.
    advance(0);
    sockaddr_in from{};
    EXPECT_EQ(allocRequests(&from), 1u);
    EXPECT_EQ(relay_end_state(call(0)), RELAY_END_ALLOC_SENT);
    advance(199);
    EXPECT_EQ(allocRequests(), 0u) << "a try before its 200 ms";

    // Two answers that must be ignored: a complete one from a wrong address, and one from the
    // right relay that is a single key short. Both are sent before the loop, whose state checks
    // would notice if either were accepted.
    ScriptedRelay intruder;
    pj_relay_msg full = allocResponse(components());
    intruder.send(from, full);
    pj_relay_msg short_of_keys = allocResponse(components() - 1);
    relay.send(from, short_of_keys);
    unsigned tries = 1;
    for (int i = 0; i < 199; ++i) {
        // The first step adds the 1 ms missing after the 199 above; the other 198 steps are whole
        // periods. With the try already counted this makes 1 + 199 = 200, the last one 39800 ms
        // after the first.
        advance(i == 0 ? 1 : 200);
        tries += allocRequests();
        ASSERT_EQ(relay_end_state(call(0)), RELAY_END_ALLOC_SENT) << "after try " << tries;
    }
    EXPECT_EQ(tries, 200u);
    // At 40000 ms a 201st try would be due. The set-up fails instead and sends nothing.
    advance(200);
    EXPECT_EQ(allocRequests(), 0u);
    EXPECT_EQ(relay_end_state(call(0)), RELAY_END_FAILED);
    EXPECT_TRUE(logHas("Media init error: Alloc relay error"));
}

// The relay's answer with a key per component ends the tries: the keys go to the relay sessions and no
// further request goes out.
TEST_F(RelayAlloc, AnswerWithEveryKeyStopsTheTimer)
{
    ASSERT_EQ(relay_end_start_known_path(call(0)), PJ_SUCCESS);
    advance(0);
    sockaddr_in from{};
    // Three tries are read, and the last advance sends a fourth that stays in the relay's queue.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(allocRequests(&from), 1u);
        advance(200);
    }
    pj_relay_msg r = allocResponse(components());
    // The clock stands still while the answer travels, so no new try can fall due before it is
    // handled.
    relay.send(from, r);
    ASSERT_TRUE(oltest::pumpUntil([&] { return relay_end_state(call(0)) == RELAY_END_ALLOCED; },
                                  [&] { advance(0); }));
    // Drops the fourth request, sent before the answer, so that the count below covers what came
    // after it.
    allocRequests();
    // Ten periods of 200 ms, in which a timer still running would have sent again.
    advance(2000);
    EXPECT_EQ(allocRequests(), 0u);
}

} // namespace

