// Video resolution negotiation: the two sides' profiles (or the peer's format parameters) give the
// capture, render, encoding and decoding sizes.
#include "vid_fixture.h"

#include "pjmedia-sdp/sdp_ktrl.h"

using namespace vidtest;

namespace {

struct Size {
    unsigned w, h;
};

// One negotiation: the two profiles, the format parameters of both sides and the sizes that must
// come out.
struct Case {
    const char* name;
    int mcr, mrr;              // local profile ids
    std::string peer_ktrl;     // the peer's "X-ktrl", empty: none
    std::string local_fmtp, remote_fmtp;
    // With {0, 0} the rows expect the encoder size to equal nego_cap, as there is no picture to
    // fit.
    Size capture;              // current camera size
    // nego_ren is also the size the decoder must get, and enc the size the encoder must get.
    Size nego_cap, nego_ren, enc;
    // False where the camera picture is fitted into the capture size, true where the encoder takes
    // the capture size as it is.
    bool no_adaptive;
    int fps = 20;
    int remote_dadr = -1;      // checked when not -1
};

// Turns a table size into the engine's type, so that one EXPECT_EQ compares width and height
// together.
pjmedia_rect_size sz(Size s) { return {s.w, s.h}; }

TEST(ResolutionNegotiation, Table)
{
    // In the first row the peer's mrr=7 cuts capture to 352x288, while its mcr=17 leaves the local
    // 640x480 render alone. The two "efr=1" rows differ in the peer's dadr: with 1, a 640x480
    // picture in 352x288 becomes 352x264, and with 0 it is 352x288. In the two asymmetry rows the
    // expected remote_dadr is the opposite of what the peer wrote: 1 for its dadr=0 when both
    // sides allow asymmetry, 0 for its dadr=1 when one side does.
    const Case cases[] = {
        {"capture bound by the peer's render, render by the peer's capture", 11, 11, "3 ver=1;mcr=17;mrr=7;net=0", "",
         "", {640, 480}, {352, 288}, {640, 480}, {352, 288}, true},
        {"sizes rounded down to multiples of 4", 13, 13, "3 ver=1;mcr=13;mrr=13", "", "", {0, 0}, {852, 480},
         {852, 480}, {852, 480}, true},
        {"peer without profile: its resolution parameter is its render size", 11, 7, "", "", "resolution=6", {0, 0},
         {320, 240}, {320, 240}, {320, 240}, true},
        {"peer adapts: the camera picture is fitted into the capture size", 11, 11, "3 ver=1;mcr=11;mrr=7", "efr=1",
         "dadr=1", {640, 480}, {352, 288}, {640, 480}, {352, 264}, false},
        {"peer does not adapt: the capture size is the encoder size", 11, 11, "3 ver=1;mcr=11;mrr=7", "efr=1",
         "dadr=0", {640, 480}, {352, 288}, {640, 480}, {352, 288}, true},
        {"peer without profile, both allow asymmetry: the peer adapts", 11, 11, "",
         "efr=1;dadr=1;level-asymmetry-allowed=1", "resolution=11;efr=1;dadr=0;level-asymmetry-allowed=1",
         {320, 240}, {640, 480}, {640, 480}, {320, 240}, false, 20, 1},
        {"peer without profile, only this side allows asymmetry: no flags", 11, 11, "",
         "efr=1;level-asymmetry-allowed=1", "resolution=11;dadr=1", {320, 240}, {640, 480}, {640, 480}, {640, 480},
         true, 20, 0},
        {"frame rate read from fps", 11, 11, "", "", "resolution=6;fps=15", {0, 0}, {320, 240}, {320, 240},
         {320, 240}, true, 15},
        {"ftp is not a frame rate", 11, 11, "", "", "resolution=6;ftp=15", {0, 0}, {320, 240}, {320, 240},
         {320, 240}, true, 20},
    };
    pjsua_null_media_backend be;
    pjsua_set_media_backend(&be);
    pj_log_set_log_func(&capture_log);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pj::PoolPtr pool = pj::makePool("res");
        const std::string lt = sdp_text("10.0.0.1", {video(4002, "main", "sendrecv", k.local_fmtp)});
        std::vector<std::string> peer_attrs;
        if (!k.peer_ktrl.empty())
            peer_attrs.push_back("X-ktrl:" + k.peer_ktrl);
        const std::string rt = sdp_text("10.0.0.2", {video(5002, "main", "sendrecv", k.remote_fmtp)}, peer_attrs);
        pjmedia_sdp_session *local = nullptr, *remote = nullptr;
        ASSERT_EQ(pjmedia_sdp_parse(pool.get(), lt.data(), lt.size(), &local), PJ_SUCCESS);
        ASSERT_EQ(pjmedia_sdp_parse(pool.get(), rt.data(), rt.size(), &remote), PJ_SUCCESS);

        // The profile and camera size are global state, so they are reset before the row sets its
        // own; otherwise the previous row would leak in.
        pjsua_ktrl_reset();
        pjsua_ktrl_set_device_max_resolution(k.mcr, k.mrr);
        pjsua_ktrl_change_capture_resolution(static_cast<int>(k.capture.w), static_cast<int>(k.capture.h), 1);
        pjsua_detail::Call call;
        // Read before the negotiation, which takes the peer's profile from the call. Rows with an
        // empty peer_ktrl have no such attribute in the remote text.
        pjmedia_sdp_ktrl_read_profile(remote, &call.rem_profile);

        pjmedia_vid_stream_info si;
        ASSERT_EQ(be.pjmedia_vid_stream_info_from_sdp(&si, pool.get(), local, remote, 0), PJ_SUCCESS);
        // The negotiation and the checks work on codec_param, so a missing one has to end the test
        // here.
        ASSERT_TRUE(si.codec_param);
        pjsua_detail::vid_negotiate_resolution(&call, &si);

        EXPECT_EQ(si.nego_cap, sz(k.nego_cap));
        EXPECT_EQ(si.nego_ren, sz(k.nego_ren));
        EXPECT_EQ(si.enc_size, sz(k.enc));
        EXPECT_EQ(si.codec_param->enc_fmt.size, sz(k.enc));
        EXPECT_EQ(si.codec_param->dec_fmt.size, sz(k.nego_ren));
        EXPECT_EQ(si.no_adaptive_dec, k.no_adaptive);
        // Set exactly in the rows where the peer sent its profile attribute.
        EXPECT_EQ(si.mcr_present, !k.peer_ktrl.empty());
        EXPECT_EQ(si.codec_param->enc_fmt.fps.num, k.fps);
        if (k.remote_dadr >= 0) {
            EXPECT_EQ(si.ktrl_remote.dadr, k.remote_dadr);
        }
        // The encoder's processor description: the local profile's three numbers, nothing known of the chip.
        EXPECT_EQ(si.codec_param->cpu.field_mask, 15u);
        EXPECT_EQ(si.codec_param->cpu.tuning[1], 1000);
        EXPECT_EQ(si.codec_param->cpu.family, "unknown");
        EXPECT_EQ(si.codec_param->cpu.vendor, "unknown");
    }
    // The backend is a local object and the log function is global, so both are taken out before
    // the test returns.
    pjsua_ktrl_reset();
    pjsua_set_media_backend(nullptr);
    pj_log_set_log_func(nullptr);
}

} // namespace
