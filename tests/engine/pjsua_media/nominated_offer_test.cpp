// When the calling (controlling) side owes its peer an offer with the nominated ICE addresses: never while a
// line of the call is still checking, then when a line that ended its checks was announced with another address.
// Line 0 checks against a real peer on loopback and ends; line 1 checks against a socket that never answers, so
// it is still checking for a while and then fails.
#include "loopback_ice.h"
#include "pjlib/pool.h"
#include "pjmedia-sdp/sdp.h"
#include "pjsua_ice.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using pjsua_detail::Call;

pjmedia_sdp_session* parse(pj_pool_t* pool, const std::string& text)
{
    pjmedia_sdp_session* sdp = nullptr;
    EXPECT_EQ(pjmedia_sdp_parse(pool, text.data(), text.size(), &sdp), PJ_SUCCESS) << text;
    return sdp;
}

const char kBase[] = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=audio 9 RTP/AVP 0\r\n";

TEST(NominatedOffer, WaitsForEveryLineThenOnlyForAnAddressThatChanged)
{
    pj_stun_config* loop = nullptr;
    ASSERT_EQ(pj_stun_config_create("offer", &loop), PJ_SUCCESS);
    loop->rto_msec = 25; // the unanswered line gives up after about two seconds
    // A socket that takes the checks and never answers them.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = pj_sockaddr_in_make("127.0.0.1", 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const std::string port = std::to_string(ntohs(sa.sin_port));
    {
        oltest::LoopbackIce a0(loop, "line0"), b0(loop, "peer0"), a1(loop, "line1");
        ASSERT_TRUE(oltest::waitUntil([&] { return a0.init != -1 && b0.init != -1 && a1.init != -1; }));
        auto pool = pj::makePool("offer");
        auto c = std::make_unique<Call>();
        c->med_cnt = 2;
        c->media[0].tp = a0.tp;
        c->media[1].tp = a1.tp;
        for (unsigned i = 0; i < 2; ++i)
            c->media[i].rtp_addr = {0x7f000001u, 9}; // what the first offer announced
        EXPECT_FALSE(pjsua_detail::nominated_offer_due(*c)) << "no line has started its checks";

        // Line 0: offer and answer with a real peer. Line 1: checks towards the silent socket.
        ASSERT_EQ(a0.tp->media_create(pool.get(), 0, nullptr, 0), PJ_SUCCESS);
        pjmedia_sdp_session* offer = parse(pool.get(), kBase);
        ASSERT_EQ(a0.tp->encode_sdp(pool.get(), offer, nullptr, 0), PJ_SUCCESS);
        ASSERT_EQ(b0.tp->media_create(pool.get(), 0, offer, 0), PJ_SUCCESS);
        pjmedia_sdp_session* answer = parse(pool.get(), kBase);
        ASSERT_EQ(b0.tp->encode_sdp(pool.get(), answer, offer, 0), PJ_SUCCESS);
        ASSERT_EQ(a1.tp->media_create(pool.get(), 0, nullptr, 0), PJ_SUCCESS);
        pjmedia_sdp_session* unanswered =
            parse(pool.get(), std::string(kBase) + "a=ice-ufrag:silent\r\na=ice-pwd:silentsilentsilentsilent\r\n" +
                                  "a=candidate:1 1 UDP 2130706431 127.0.0.1 " + port + " typ host\r\n" +
                                  "a=candidate:1 2 UDP 2130706430 127.0.0.1 " + port + " typ host\r\n");
        ASSERT_EQ(a1.tp->media_start(pool.get(), offer, unanswered, 0), PJ_SUCCESS);
        ASSERT_EQ(b0.tp->media_start(pool.get(), answer, offer, 0), PJ_SUCCESS);
        ASSERT_EQ(a0.tp->media_start(pool.get(), offer, answer, 0), PJ_SUCCESS);

        ASSERT_TRUE(oltest::waitUntil([&] { return a0.nego != -1; }));
        ASSERT_EQ(a0.nego, PJ_SUCCESS);
        ASSERT_EQ(a1.nego, -1) << "the silent line ended too soon for the test";
        EXPECT_FALSE(pjsua_detail::nominated_offer_due(*c)) << "line 1 is still checking";

        ASSERT_TRUE(oltest::waitUntil([&] { return a1.nego != -1; }, 10000));
        EXPECT_NE(a1.nego, PJ_SUCCESS);
        EXPECT_TRUE(pjsua_detail::nominated_offer_due(*c)) << "line 0's nominated address was not announced";

        sockaddr_in nominated{};
        ASSERT_EQ(pjmedia_ice_get_default_addr(a0.tp, 1, &nominated), PJ_SUCCESS);
        c->media[0].rtp_addr = {ntohl(nominated.sin_addr.s_addr), ntohs(nominated.sin_port)};
        EXPECT_FALSE(pjsua_detail::nominated_offer_due(*c)) << "the offer went out: nothing more is owed";
        c->media[0].tp = c->media[1].tp = nullptr;
    }
    close(silent);
    pj_stun_config_destroy(loop);
}

} // namespace
