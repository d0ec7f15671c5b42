// Two ICE media transports on loopback through a real offer and answer: the candidates and
// credentials travel in the printed and re-parsed session descriptions, the checks complete on a
// host pair, and RTP and RTCP reach the attached streams both ways; what arrives before a stream
// attaches is kept for a stream that takes it.
#include "loopback_ice.h"
#include "pjlib/pool.h"
#include "pjmedia-ice/transport_ice.h"
#include "pjmedia-sdp/sdp.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Stream {
    std::mutex mu;
    std::vector<std::string> rtp, rtcp;
    std::atomic<int> channel{-1};
    static void onRtp(void* self, void* pkt, pj_ssize_t size)
    {
        auto* s = static_cast<Stream*>(self);
        std::lock_guard<std::mutex> g(s->mu);
        s->rtp.emplace_back(static_cast<char*>(pkt), static_cast<size_t>(size));
    }
    static void onRtcp(void* self, void* pkt, pj_ssize_t size)
    {
        auto* s = static_cast<Stream*>(self);
        std::lock_guard<std::mutex> g(s->mu);
        s->rtcp.emplace_back(static_cast<char*>(pkt), static_cast<size_t>(size));
    }
    static void onChannel(void* self, int type) { static_cast<Stream*>(self)->channel = type; }
    bool has(const std::vector<std::string> Stream::*list, const std::string& what)
    {
        std::lock_guard<std::mutex> g(mu);
        for (const auto& p : this->*list)
            if (p == what)
                return true;
        return false;
    }
};

struct Side : oltest::LoopbackIce {
    Stream stream;
    explicit Side(pj_stun_config* loop, pj_ice_sess_role session_role = PJ_ICE_SESS_ROLE_UNKNOWN)
        : LoopbackIce(loop, "ice", session_role)
    {
    }
    ~Side() { tp->detach(&stream); } // before the transport closes
};

// A description with one audio line, printed and parsed again as a peer would receive it.
pjmedia_sdp_session* offerBase(pj_pool_t* pool)
{
    const char text[] = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    pjmedia_sdp_session* sdp = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, text, sizeof text - 1, &sdp), PJ_SUCCESS);
    return sdp;
}

pjmedia_sdp_session* overTheWire(pj_pool_t* pool, const pjmedia_sdp_session* sdp)
{
    char buf[4000];
    const int len = pjmedia_sdp_print(sdp, buf, sizeof buf);
    EXPECT_GT(len, 0);
    pjmedia_sdp_session* out = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, buf, static_cast<pj_size_t>(len), &out), PJ_SUCCESS) << buf;
    return out;
}

// Gathering, a real offer and answer between the two (the descriptions printed and parsed again) and the start of
// the checks; beforeStart runs once both have the other's description, before either starts.
void offerAnswer(Side& caller, Side& callee, pj_pool_t* pool, const std::function<void()>& beforeStart = {})
{
    ASSERT_TRUE(oltest::waitUntil([&] { return caller.init != -1 && callee.init != -1; }));
    ASSERT_EQ(caller.init, PJ_SUCCESS);
    ASSERT_EQ(callee.init, PJ_SUCCESS);
    ASSERT_EQ(caller.tp->media_create(pool, 0, nullptr, 0), PJ_SUCCESS);
    pjmedia_sdp_session* offer = offerBase(pool);
    ASSERT_EQ(caller.tp->encode_sdp(pool, offer, nullptr, 0), PJ_SUCCESS);
    pjmedia_sdp_session* offer_rx = overTheWire(pool, offer);
    ASSERT_NE(pjmedia_sdp_media_find_attr(offer_rx->media[0], "ice-pwd"), nullptr);
    ASSERT_NE(pjmedia_sdp_media_find_attr(offer_rx->media[0], "candidate"), nullptr);
    ASSERT_EQ(callee.tp->media_create(pool, 0, offer_rx, 0), PJ_SUCCESS);
    pjmedia_sdp_session* answer = offerBase(pool);
    ASSERT_EQ(callee.tp->encode_sdp(pool, answer, offer_rx, 0), PJ_SUCCESS);
    pjmedia_sdp_session* answer_rx = overTheWire(pool, answer);
    if (beforeStart)
        beforeStart();
    ASSERT_EQ(callee.tp->media_start(pool, answer, offer_rx, 0), PJ_SUCCESS);
    ASSERT_EQ(caller.tp->media_start(pool, offer, answer_rx, 0), PJ_SUCCESS);
}

pj_status_t attachTo(Side& side, const Side& peer, bool takeHeld)
{
    pjmedia_transport_info pi;
    peer.tp->get_info(&pi);
    auto* rtp = reinterpret_cast<sockaddr*>(&pi.sock_info.rtp_addr_name);
    auto* rtcp = reinterpret_cast<sockaddr*>(&pi.sock_info.rtcp_addr_name);
    return takeHeld ? side.tp->attach_taking_held(&side.stream, rtp, rtcp, sizeof(sockaddr_in), &Stream::onRtp,
                                                  &Stream::onRtcp, &Stream::onChannel)
                    : side.tp->attach(&side.stream, rtp, rtcp, sizeof(sockaddr_in), &Stream::onRtp, &Stream::onRtcp,
                                      &Stream::onChannel);
}

TEST(IceMediaTransport, OfferAnswerConnectsAndCarriesRtpAndRtcp)
{
    pj_stun_config* loop = nullptr;
    ASSERT_EQ(pj_stun_config_create("icemt", &loop), PJ_SUCCESS);
    const pj_time_val start = pj_timer_heap_now(loop->timer_heap);
    pj_time_val deadline{}; // the call's media deadline, kept alive by what the callee receives
    {
        Side caller(loop), callee(loop);
        auto pool = pj::makePool("icetest");
        // The streams attach before the checks start: one attached only after they end learns the path from
        // channel_type(), not from its callback (on loopback the checks can end before media_start returns).
        offerAnswer(caller, callee, pool.get(), [&] {
            EXPECT_EQ(pjmedia_ice_is_hostcand_only(caller.tp), 1); // no STUN or TURN server: the call layer refuses this
            ASSERT_EQ(attachTo(caller, callee, false), PJ_SUCCESS);
            ASSERT_EQ(attachTo(callee, caller, false), PJ_SUCCESS);
            EXPECT_EQ(caller.tp->attach(&callee.stream, nullptr, nullptr, 0, nullptr, nullptr, nullptr), PJ_EINVALIDOP);
            pj_ice_strans_set_media_deadline(pjmedia_ice_get_strans(callee.tp), &deadline);
        });
        ASSERT_FALSE(HasFatalFailure());

        ASSERT_TRUE(oltest::waitUntil([&] { return caller.nego != -1 && callee.nego != -1; }));
        ASSERT_EQ(caller.nego, PJ_SUCCESS);
        ASSERT_EQ(callee.nego, PJ_SUCCESS);
        EXPECT_EQ(transport_get_ice_channel_type(caller.tp), 1);
        EXPECT_EQ(caller.tp->channel_type(), 1);
        EXPECT_EQ(caller.stream.channel, 1); // told through the attached channel callback

        ASSERT_TRUE(oltest::waitUntil([&] {
            caller.tp->send_rtp("rtp a>b", 7);
            callee.tp->send_rtp("rtp b>a", 7);
            caller.tp->send_rtcp("rtcp a>b", 8);
            callee.tp->send_rtcp("rtcp b>a", 8);
            return callee.stream.has(&Stream::rtp, "rtp a>b") && caller.stream.has(&Stream::rtp, "rtp b>a") &&
                   callee.stream.has(&Stream::rtcp, "rtcp a>b") && caller.stream.has(&Stream::rtcp, "rtcp b>a");
        }));
        // RTP never arrives on the RTCP side or the other way round.
        EXPECT_FALSE(callee.stream.has(&Stream::rtcp, "rtp a>b"));
        EXPECT_FALSE(callee.stream.has(&Stream::rtp, "rtcp a>b"));
    }
    // Read once the transports are gone (the loop wrote it): 20 s past a packet received after start.
    EXPECT_GE(deadline.sec, start.sec + 20);
    pj_stun_config_destroy(loop);
}

// Transports that made their ICE session when their gathering ended: the offer's side takes it as the controlling
// one and the answer's side as the controlled one (RFC 8445 6.1.1), whatever role it was made with, and the two
// connect through the offer and answer.
TEST(IceMediaTransport, SessionsMadeAheadTakeTheRoleTheOfferAndAnswerGive)
{
    pj_stun_config* loop = nullptr;
    ASSERT_EQ(pj_stun_config_create("icemt", &loop), PJ_SUCCESS);
    struct Case {
        const char* what;
        pj_ice_sess_role callerMade, calleeMade;
    };
    const Case cases[] = {
        {"made with the roles the descriptions give", PJ_ICE_SESS_ROLE_CONTROLLING, PJ_ICE_SESS_ROLE_CONTROLLED},
        {"made with the other roles", PJ_ICE_SESS_ROLE_CONTROLLED, PJ_ICE_SESS_ROLE_CONTROLLING},
    };
    for (const Case& c : cases) {
        Side caller(loop, c.callerMade), callee(loop, c.calleeMade);
        auto pool = pj::makePool("icetest");
        offerAnswer(caller, callee, pool.get());
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        EXPECT_EQ(pj_ice_strans_get_role(pjmedia_ice_get_strans(caller.tp)), PJ_ICE_SESS_ROLE_CONTROLLING) << c.what;
        EXPECT_EQ(pj_ice_strans_get_role(pjmedia_ice_get_strans(callee.tp)), PJ_ICE_SESS_ROLE_CONTROLLED) << c.what;
        EXPECT_FALSE(pj_ice_strans_made_ahead(pjmedia_ice_get_strans(caller.tp))) << c.what;
        ASSERT_TRUE(oltest::waitUntil([&] { return caller.nego != -1 && callee.nego != -1; })) << c.what;
        EXPECT_EQ(caller.nego, PJ_SUCCESS) << c.what;
        EXPECT_EQ(callee.nego, PJ_SUCCESS) << c.what;
        EXPECT_TRUE(pjmedia_ice_is_controlling(caller.tp)) << c.what;
    }
    pj_stun_config_destroy(loop);
}

// A peer may send before this side's stream is there (it has our answer first). The packets that arrived before the
// first attach go, in order and before any later one, to a stream that attaches taking them (at most 128); a stream
// that attaches plainly never sees them.
TEST(IceMediaTransport, PacketsBeforeTheFirstAttachReachOnlyAStreamThatTakesThem)
{
    pj_stun_config* loop = nullptr;
    ASSERT_EQ(pj_stun_config_create("icehold", &loop), PJ_SUCCESS);
    {
        Side caller(loop), callee(loop);
        auto pool = pj::makePool("iceheld");
        offerAnswer(caller, callee, pool.get());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(oltest::waitUntil([&] { return caller.nego != -1 && callee.nego != -1; }));
        ASSERT_EQ(caller.nego, PJ_SUCCESS);
        ASSERT_EQ(callee.nego, PJ_SUCCESS);

        // Neither side has a stream; once the checks have ended, sends take the nominated pair.
        std::vector<std::string> early;
        for (int i = 0; i < 130; ++i) {
            early.push_back("early " + std::to_string(i));
            ASSERT_EQ(caller.tp->send_rtp(early.back().data(), early.back().size()), PJ_SUCCESS);
        }
        ASSERT_EQ(callee.tp->send_rtp("early b>a", 9), PJ_SUCCESS);
        ASSERT_EQ(callee.tp->send_rtcp("early rtcp b>a", 14), PJ_SUCCESS);
        ASSERT_TRUE(oltest::waitUntil([&] { return pjmedia_ice_held_count(callee.tp) == 128; }))
            << pjmedia_ice_held_count(callee.tp);
        ASSERT_TRUE(oltest::waitUntil([&] { return pjmedia_ice_held_count(caller.tp) == 2; }));

        ASSERT_EQ(attachTo(callee, caller, true), PJ_SUCCESS);
        ASSERT_EQ(attachTo(caller, callee, false), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_ice_held_count(callee.tp), 0u);
        EXPECT_EQ(pjmedia_ice_held_count(caller.tp), 0u);
        ASSERT_TRUE(oltest::waitUntil([&] {
            callee.tp->send_rtp("late b>a", 8);
            return caller.stream.has(&Stream::rtp, "late b>a");
        }));
        ASSERT_EQ(caller.tp->send_rtp("late a>b", 8), PJ_SUCCESS);
        ASSERT_TRUE(oltest::waitUntil([&] { return callee.stream.has(&Stream::rtp, "late a>b"); }));

        std::vector<std::string> got;
        {
            std::lock_guard<std::mutex> g(callee.stream.mu);
            got = callee.stream.rtp;
        }
        ASSERT_GE(got.size(), 129u);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 128), std::vector<std::string>(early.begin(), early.begin() + 128))
            << "the held packets first, in order";
        // The two sent past the bound are dropped when they came before the attach; one that the transport read only
        // after it is the stream's like any later packet.
        const std::vector<std::string> rest(got.begin() + 128, got.end());
        const std::vector<std::vector<std::string>> allowed{
            {"late a>b"}, {"early 129", "late a>b"}, {"early 128", "early 129", "late a>b"}};
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), rest), allowed.end())
            << ::testing::PrintToString(rest);
        EXPECT_FALSE(caller.stream.has(&Stream::rtp, "early b>a")) << "a plain attach drops what was held";
        EXPECT_FALSE(caller.stream.has(&Stream::rtcp, "early rtcp b>a"));
    }
    pj_stun_config_destroy(loop);
}

} // namespace
