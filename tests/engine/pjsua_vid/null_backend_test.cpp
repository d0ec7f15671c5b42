// The null backend's readers: what the media update compares comes from them.
#include "vid_fixture.h"

using namespace vidtest;

namespace {

// One exchange and the stream information expected from it. Where status is not PJ_SUCCESS, the
// fields after it are fillers that are not compared.
struct ReadCase {
    const char* name;
    std::vector<Line> local, remote;
    pj_status_t status;
    pjmedia_dir dir;
    std::string codec;
    unsigned rx_pt, tx_pt;
    int rx_event_pt, tx_event_pt;
    pj_uint16_t rem_port, rem_rtcp_port;
};

TEST(NullBackend, AudioStreamInformation)
{
    // The two sides number telephone-event differently so that a mix-up of directions shows:
    // rx_event_pt must be the local 101 and tx_event_pt the peer's 100. The peer's rtcp:5011 must
    // win over the port that follows 5000.
    const Line pcmu_l{"audio", 4000, "0 101", {"sendrecv", "rtpmap:101 telephone-event/8000"}};
    const Line pcmu_r{"audio", 5000, "0 100", {"rtpmap:100 telephone-event/8000", "rtcp:5011"}};
    // Same codec, but numbered 96 here and 97 at the peer, which also spells it in capitals.
    // Receiving uses the local number and sending the peer's, so rx_pt is 96 and tx_pt is 97. With
    // no rtcp attribute the expected RTCP port is 5000 + 1.
    const Line opus_l{"audio", 4000, "96", {"rtpmap:96 opus/48000/2", "recvonly"}};
    const Line opus_r{"audio", 5000, "97", {"rtpmap:97 OPUS/48000/2"}};
    const Line off{"audio", 0, "0", {}};
    const Line vid{"video", 5000, "96", {"rtpmap:96 H264/90000"}};
    const ReadCase cases[] = {
        {"static codec, each side's telephone-event, rtcp port", {pcmu_l}, {pcmu_r}, PJ_SUCCESS,
         PJMEDIA_DIR_ENCODING_DECODING, "PCMU", 0, 0, 101, 100, 5000, 5011},
        {"the peer's own number for the codec", {opus_l}, {opus_r}, PJ_SUCCESS, PJMEDIA_DIR_DECODING, "opus", 96, 97,
         -1, -1, 5000, 5001},
        {"a disabled line has no direction", {off}, {pcmu_r}, PJ_SUCCESS, PJMEDIA_DIR_NONE, "", 0, 0, -1, -1, 0, 0},
        {"lines of different types", {pcmu_l}, {vid}, PJMEDIA_EINVALIMEDIATYPE, PJMEDIA_DIR_NONE, "", 0, 0, -1, -1, 0,
         0},
    };
    pjsua_null_media_backend be;
    for (const ReadCase& k : cases) {
        SCOPED_TRACE(k.name);
        pj::PoolPtr pool = pj::makePool("nb");
        const std::string lt = sdp_text("10.0.0.1", k.local), rt = sdp_text("10.0.0.2", k.remote);
        pjmedia_sdp_session *l = nullptr, *r = nullptr;
        ASSERT_EQ(pjmedia_sdp_parse(pool.get(), lt.data(), lt.size(), &l), PJ_SUCCESS);
        ASSERT_EQ(pjmedia_sdp_parse(pool.get(), rt.data(), rt.size(), &r), PJ_SUCCESS);
        pjmedia_stream_info si;
        ASSERT_EQ(be.pjmedia_stream_info_from_sdp(&si, pool.get(), l, r, 0), k.status);
        // A refused exchange gives no stream information to compare.
        if (k.status != PJ_SUCCESS)
            continue;
        EXPECT_EQ(si.dir, k.dir);
        EXPECT_EQ(si.fmt.encoding_name, k.codec);
        EXPECT_EQ(si.rx_pt, k.rx_pt);
        EXPECT_EQ(si.tx_pt, k.tx_pt);
        EXPECT_EQ(si.rx_event_pt, k.rx_event_pt);
        EXPECT_EQ(si.tx_event_pt, k.tx_event_pt);
        EXPECT_EQ(si.rem_addr.port, k.rem_port);
        EXPECT_EQ(si.rem_rtcp.port, k.rem_rtcp_port);
    }
}

TEST(NullBackend, ANameThatIsNotAnAddressIsRefused)
{
    pjsua_null_media_backend be;
    pj::PoolPtr pool = pj::makePool("nb");
    const std::string lt = sdp_text("10.0.0.1", {audio(4000)}), rt = sdp_text("peer.example", {audio(5000)});
    pjmedia_sdp_session *l = nullptr, *r = nullptr;
    ASSERT_EQ(pjmedia_sdp_parse(pool.get(), lt.data(), lt.size(), &l), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_sdp_parse(pool.get(), rt.data(), rt.size(), &r), PJ_SUCCESS);
    pjmedia_stream_info si;
    EXPECT_EQ(be.pjmedia_stream_info_from_sdp(&si, pool.get(), l, r, 0), PJ_EAFNOTSUP);
    EXPECT_EQ(be.pjmedia_stream_info_from_sdp(&si, pool.get(), l, r, 1), PJ_EINVAL); // no such line
}

TEST(NullBackend, CanvasFit)
{
    // A picture beyond the limit shrinks by its tighter side: 640x480 into 352x288 takes width 352
    // and height 480 * 352 / 640 = 264. The 854 of the last row lies inside its limit and still
    // drops to 852, the nearest multiple of 4 below.
    struct Case {
        unsigned w, h, lw, lh, ow, oh;
    };
    const Case cases[] = {
        {640, 480, 352, 288, 352, 264},  // 4:3 into CIF
        {1280, 720, 640, 480, 640, 360}, // 16:9 into VGA
        {320, 240, 640, 480, 320, 240},  // already inside
        {0, 0, 352, 288, 352, 288},      // no camera size yet: the limit
        {854, 480, 1280, 720, 852, 480}, // multiples of 4
    };
    pjsua_null_media_backend be;
    for (const Case& k : cases) {
        // No row expects a zero, so an output left unwritten fails the check.
        unsigned ow = 0, oh = 0;
        be.pjmedia_clamp_canvas_size(k.w, k.h, k.lw, k.lh, &ow, &oh);
        EXPECT_EQ(ow, k.ow) << k.w << "x" << k.h;
        EXPECT_EQ(oh, k.oh) << k.w << "x" << k.h;
    }
}

} // namespace
