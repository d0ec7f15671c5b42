// The service's attributes: device profile, NAT type and session bandwidth on whole offers, the
// media-line builders, the role reader and the bounded relay-candidate reader.
#include "pjmedia-sdp/sdp_ktrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Googletest builds a fresh fixture object for each test, so each one starts with its own pool and
// nothing made in it carries over to the next. The helpers turn descriptions and attribute lists
// into plain strings, so that one comparison covers content, order and absence together.
struct Ktrl : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("ktrl");
    // A print that fails gives "<fail>" instead of an empty string, so a comparison with expected
    // text shows the failure plainly. The result is cut to the returned length because the
    // 8000-byte buffer starts filled with zero characters.
    static std::string print(const pjmedia_sdp_session* s)
    {
        std::string out(8000, '\0');
        int n = pjmedia_sdp_print(s, out.data(), out.size());
        return n < 0 ? std::string("<fail>") : out.substr(0, static_cast<size_t>(n));
    }
    // A failed parse is reported with the whole text, but it does not stop the test: the caller
    // then gets whatever the parser left in s, which starts as null.
    pjmedia_sdp_session* parse(const std::string& text)
    {
        pjmedia_sdp_session* s = nullptr;
        EXPECT_EQ(pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &s), PJ_SUCCESS) << text;
        return s;
    }
    // Each test changes single fields of this baseline. The two fmtp pairs come first on the
    // printed line, and the builder adds efr, dfr and dadr after them from the three flags.
    static pjmedia_sdp_codec_desc h264(bool dadr = false)
    {
        pjmedia_sdp_codec_desc c;
        c.enc_name = "H264";
        c.pt = 97;
        c.clock_rate = 90000;
        c.fmtp.count = 2;
        c.fmtp.param[0] = {"packetization-mode", "1", false};
        c.fmtp.param[1] = {"resolution", "6", false};
        c.max_bps = 256000;
        c.efr = true;
        c.dfr = true;
        c.dadr = dadr;
        return c;
    }
    // Joins the attributes as "name:value|" in line order, or "name|" for one without a value. A
    // line with sendrecv and label 1 gives "sendrecv|label:1|", so an extra, missing or moved
    // attribute changes the string.
    static std::string attrs(const pjmedia_sdp_media* m)
    {
        std::string out;
        for (unsigned i = 0; i < m->attr_count; ++i)
            out += std::string(m->attr[i]->name) + (m->attr[i]->has_value ? ":" + std::string(m->attr[i]->value) : "") + "|";
        return out;
    }
};

} // namespace

// The X-ktrl value opens with a device class: 3 by default, 2 for intelx86, and 4 for a model on
// the large-screen list. The TabB row sets both a listed model and intelx86 to show that the model
// wins.
TEST_F(Ktrl, SessionAttributesTable)
{
    const std::string_view tablets[] = {"TabA", "TabB"};
    struct Case {
        const char* name;
        // 0 leaves X-nat out, 1 writes the number alone, and 2 writes the number and its name.
        int nat_setting;
        std::string_view model;
        pj_int32_t cpu;
        // A nonzero value is also used for lat and ver, to make the profile text too long. Zero
        // leaves ver at its default, which prints as 1.
        pj_uint64_t lon;
        pj_uint32_t tias; // on the audio line; 0 = none
        const char* x_nat; // null: absent
        // Compared as it stands only when lon is 0. For the overlong row the expected text is
        // built in the loop and this field is not used.
        const char* x_ktrl;
        const char* as; // null: absent
    } cases[] = {
        {"voice call, default profile", 0, "defaultName", 0, 0, 0, nullptr, "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0",
         nullptr},
        {"large-screen model is class 4 whatever the processor", 0, "TabB", PJMEDIA_KTRL_CPU_INTELX86, 0, 0, nullptr,
         "4 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", nullptr},
        {"model names compare exactly", 0, "taba", 0, 0, 0, nullptr, "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", nullptr},
        {"intelx86 is class 2", 0, "x", PJMEDIA_KTRL_CPU_INTELX86, 0, 0, nullptr,
         "2 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", nullptr},
        {"NAT type as a number", 1, "x", 0, 0, 0, "3", "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", nullptr},
        {"NAT type with its name", 2, "x", 0, 0, 0, "3 Symmetric", "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", nullptr},
        {"profile text cut at 79 characters", 0, "x", 0, 18446744073709551615ull, 0, nullptr,
         "3 ver=1;mcr=6;mrr=6;net=7;lon=18446744073709551615;lat=0", nullptr},
        {"AS from TIAS 256000 is 285", 0, "x", 0, 0, 256000, nullptr, "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0", "285"},
    };
    for (const auto& c : cases) {
        // The last argument, 7, becomes both the session id and the version of the o= line, and
        // false selects IP4, as the printed voice offer in the next test shows.
        pjmedia_sdp_session* s = pjmedia_sdp_session_create_base(pool.get(), "10.0.0.1", false, 7);
        pjmedia_sdp_codec_desc pcmu;
        pcmu.enc_name = "PCMU";
        pcmu.clock_rate = 8000;
        pcmu.max_bps = c.tias;
        pjmedia_sdp_line_opts opts;
        opts.port = 40000;
        pjmedia_sdp_media* audio = nullptr;
        ASSERT_EQ(pjmedia_sdp_ktrl_create_audio_line(pool.get(), &pcmu, 1, 1, &opts, &audio), PJ_SUCCESS);
        // The line has to be in the session before finish_session runs: that call gets no codec
        // list, so the session's AS can come only from the TIAS on the media lines already there.
        s->media[s->media_count++] = audio;

        pjmedia_sdp_ktrl_session_cfg cfg;
        cfg.nat_type_in_sdp = c.nat_setting;
        // The type and its name are set for every row, so nat_type_in_sdp alone decides whether
        // X-nat appears and in which form.
        cfg.nat_type = 3;
        cfg.nat_type_name = "Symmetric";
        cfg.device_model = c.model;
        // The list is built outside the loop and outlives each cfg that refers to it. Matching is
        // by exact case: "TabB" is found, while "taba" does not match "TabA" and stays class 3.
        cfg.large_screen_models = tablets;
        cfg.cpu_family = c.cpu;
        pjmedia_sdp_ktrl_local_profile profile;
        profile.mcr = 6;
        profile.mrr = 6;
        profile.net = 7;
        profile.lon = c.lon;
        profile.lat = c.lon;
        if (c.lon)
            profile.ver = c.lon;
        ASSERT_EQ(pjmedia_sdp_ktrl_finish_session(pool.get(), s, &cfg, &profile), PJ_SUCCESS) << c.name;

        const pjmedia_sdp_attr* nat = pjmedia_sdp_session_find_attr(s, "X-nat");
        EXPECT_EQ(nat ? std::string(nat->value) : std::string("<none>"), c.x_nat ? c.x_nat : "<none>") << c.name;
        const pjmedia_sdp_attr* ktrl = pjmedia_sdp_session_find_attr(s, "X-ktrl");
        ASSERT_NE(ktrl, nullptr) << c.name;
        std::string want = c.x_ktrl;
        // The full text would be 94 characters: 70 up to and including
        // "lon=18446744073709551615;", then "lat=" and 20 digits. Cut at 79, it keeps five digits
        // of the latitude and ends in "lat=18446". The cut falls wherever the limit lands, even
        // inside a number.
        if (c.lon)
            want = std::string("3 ver=18446744073709551615;mcr=6;mrr=6;net=7;lon=18446744073709551615;"
                               "lat=18446744073709551615")
                       .substr(0, 79);
        EXPECT_EQ(ktrl->value, want) << c.name;
        EXPECT_LE(ktrl->value.size(), 79u);
        // Without a TIAS on the audio line no bandwidth entry is added to the session, so bandw[0]
        // is read only after the count has been checked.
        EXPECT_EQ(s->bandw_count ? std::to_string(s->bandw[0]->value) : std::string("<none>"), c.as ? c.as : "<none>")
            << c.name;
        if (c.nat_setting) {
            EXPECT_EQ(s->attr[0], nat) << c.name << ": X-nat comes before X-ktrl";
        }
        // The whole description reads back.
        std::string text = print(s);
        EXPECT_NE(parse(text), nullptr) << c.name;
    }
    // Together with the voice offer, where TIAS 40000 gives AS 58, this pins two points of the
    // conversion. The result exceeds the TIAS in kilobits by 18 in one case and 29 in the other,
    // so the added part grows with the rate.
    EXPECT_EQ(pjmedia_sdp_ktrl_session_as(256000), 285u);
}

// Compares the whole printed offer, so any change in line order or defaults shows here. Payload
// 101, telephone-event, is not in the codec list: the audio builder adds it, with its rtpmap and
// fmtp.
TEST_F(Ktrl, VoiceOfferText)
{
    pjmedia_sdp_session* s = pjmedia_sdp_session_create_base(pool.get(), "10.0.0.1", false, 7);
    pjmedia_sdp_codec_desc opus;
    opus.enc_name = "opus";
    opus.pt = 111;
    opus.clock_rate = 48000;
    // Two channels add the "/2" at the end of the rtpmap line.
    opus.channel_cnt = 2;
    opus.fmtp.count = 1;
    opus.fmtp.param[0] = {"useinbandfec", "1", false};
    opus.max_bps = 40000;
    pjmedia_sdp_line_opts opts;
    opts.port = 40000;
    pjmedia_sdp_media* audio = nullptr;
    // The fourth argument is the direction: 0 prints a=inactive here, while the video lines built
    // with 1 get a=sendrecv.
    ASSERT_EQ(pjmedia_sdp_ktrl_create_audio_line(pool.get(), &opus, 1, 0, &opts, &audio), PJ_SUCCESS);
    s->media[s->media_count++] = audio;
    pjmedia_sdp_ktrl_session_cfg cfg;
    pjmedia_sdp_ktrl_local_profile profile;
    profile.mcr = 5;
    profile.mrr = 5;
    profile.net = 1;
    ASSERT_EQ(pjmedia_sdp_ktrl_finish_session(pool.get(), s, &cfg, &profile), PJ_SUCCESS);
    EXPECT_EQ(print(s), "v=0\r\no=- 7 7 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nb=AS:58\r\nt=0 0\r\n"
                        "a=X-ktrl:3 ver=1;mcr=5;mrr=5;net=1;lon=0;lat=0\r\n"
                        "m=audio 40000 RTP/AVP 111 101\r\nb=TIAS:40000\r\na=inactive\r\n"
                        "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 useinbandfec=1\r\n"
                        "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n");
}

TEST_F(Ktrl, VideoAndPseudoLines)
{
    // Four entries, each meeting a different rule of the builder: the first is listed, the second
    // is the pseudo codec, the third cannot both encode and decode, and the fourth has priority 0.
    // A main line therefore carries payload 97 alone.
    pjmedia_sdp_codec_desc codecs[4] = {h264(), h264(), h264(), h264()};
    codecs[1].enc_name = "PSEUDO"; // left out of main and slides lines
    codecs[1].pt = 102;
    codecs[2].pt = 98;
    codecs[2].enc_and_dec = false; // cannot both encode and decode: skipped
    codecs[3].pt = 99;
    codecs[3].priority = 0; // ends the list
    pjmedia_sdp_line_opts opts;
    opts.port = 40002;
    pjmedia_sdp_media* m = nullptr;
    ASSERT_EQ(pjmedia_sdp_ktrl_create_video_line(pool.get(), codecs, 4, PJMEDIA_KTRL_ROLE_MAIN, 1, &opts, &m),
              PJ_SUCCESS);
    EXPECT_EQ(m->desc.fmt_count, 1u);
    // The main role gives content:main and label 1. With dadr off, the fmtp ends at dadr=0 and has
    // no level-asymmetry-allowed.
    EXPECT_EQ(attrs(m), "sendrecv|content:main|label:1|rtpmap:97 H264/90000|"
                        "fmtp:97 packetization-mode=1;resolution=6;efr=1;dfr=1;dadr=0|");
    EXPECT_EQ(pjmedia_sdp_media_get_bandw(m, "TIAS"), 256000u);

    // With efr off and dadr on, the flags print as efr=0 and dadr=1, and the fmtp gains
    // level-asymmetry-allowed=1 at its end. The slides role gives label 2.
    pjmedia_sdp_codec_desc asym = h264(true);
    asym.efr = false;
    ASSERT_EQ(pjmedia_sdp_ktrl_create_video_line(pool.get(), &asym, 1, PJMEDIA_KTRL_ROLE_SLIDES, 0, &opts, &m),
              PJ_SUCCESS);
    EXPECT_EQ(attrs(m), "inactive|content:slides|label:2|rtpmap:97 H264/90000|"
                        "fmtp:97 packetization-mode=1;resolution=6;efr=0;dfr=1;dadr=1;level-asymmetry-allowed=1|");
    ASSERT_EQ(pjmedia_sdp_ktrl_create_video_line(pool.get(), &asym, 1, PJMEDIA_KTRL_ROLE_NONE, 1, &opts, &m),
              PJ_SUCCESS);
    EXPECT_EQ(attrs(m).find("content"), std::string::npos);

    // Given role 2, the video builder lists only the pseudo codec.
    ASSERT_EQ(pjmedia_sdp_ktrl_create_video_line(pool.get(), codecs, 2, PJMEDIA_KTRL_ROLE_PSEUDO, 1, &opts, &m),
              PJ_SUCCESS);
    // The choice is the reverse of the main line's: of the first two entries, H264 with payload 97
    // is left out and PSEUDO with payload 102 is kept.
    ASSERT_EQ(m->desc.fmt_count, 1u);
    EXPECT_EQ(m->desc.fmt[0], "102");

    // The fixed data line: the kind's content and label, none for kind -1.
    ASSERT_EQ(pjmedia_endpt_create_app_sdp(pool.get(), &opts, PJMEDIA_KTRL_ROLE_PSEUDO, 1, &m), PJ_SUCCESS);
    EXPECT_EQ(m->desc.fmt[0], "102");
    // This builder takes no codec list, so the payload, the codec name and the two fmtp pairs are
    // its own. It writes no efr, dfr or dadr, unlike the video builder.
    EXPECT_EQ(attrs(m), "sendrecv|content:pseudo|label:3|rtpmap:102 PSEUDO/90000|"
                        "fmtp:102 packetization-mode=1;resolution=6|");
    ASSERT_EQ(pjmedia_endpt_create_app_sdp(pool.get(), &opts, PJMEDIA_KTRL_ROLE_NONE, 0, &m), PJ_SUCCESS);
    EXPECT_EQ(attrs(m), "inactive|rtpmap:102 PSEUDO/90000|fmtp:102 packetization-mode=1;resolution=6|");

    // An fmtp above 159 characters fails the build.
    pjmedia_sdp_codec_desc big = h264();
    // Replaces the resolution pair, so the count stays at 2 and it is the length of the text, not
    // the number of pairs, that is refused.
    big.fmtp.param[1] = {"sprop-parameter-sets", std::string_view(
        "Z0LAHpWgUH5PwBEAAAMAAQAAAwAyDxYuoAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), false};
    EXPECT_EQ(pjmedia_sdp_ktrl_create_video_line(pool.get(), &big, 1, 0, 1, &opts, &m), PJ_ETOOBIG);

    pjmedia_sdp_media* off = nullptr;
    ASSERT_EQ(pjmedia_sdp_ktrl_create_disabled_line(pool.get(), "video", false, &off), PJ_SUCCESS);
    EXPECT_EQ(off->desc.port, 0u);
    EXPECT_EQ(off->desc.fmt[0], "31");
    EXPECT_EQ(off->conn->addr, "127.0.0.1");
    ASSERT_EQ(pjmedia_sdp_ktrl_create_disabled_line(pool.get(), "audio", true, &off), PJ_SUCCESS);
    EXPECT_EQ(off->desc.fmt[0], "0");
    EXPECT_EQ(off->conn->addr, "::1");
    EXPECT_EQ(pjmedia_sdp_ktrl_create_disabled_line(pool.get(), "text", false, &off), PJ_EINVAL);
}

// Reading is lenient: a bad or unknown piece leaves its field at 0 and the rest is still read. One
// row holds sixteen pairs before mrr=9 and expects mrr to stay 0, so the seventeenth pair is not
// taken.
TEST_F(Ktrl, RemoteProfileReader)
{
    struct Case {
        const char* value;
        // 0 when the text has no usable class. In "99999999999 mrr=4" the number overflows, and
        // mrr is expected to be 0 too: a number refused as a class also spoils the pair behind it.
        pj_int32_t dev_class;
        pj_uint64_t ver;
        pj_int32_t mcr;
        // Tells a missing mcr from one sent as 0, since the value is 0 in both cases. A value that
        // is not a number, as in "mcr=x", counts as missing.
        bool mcr_present;
        pj_int32_t mrr, net;
        // Versions and positions are 64-bit, while net is 32-bit: that is why net=99999999999 in
        // the table is ignored as out of range.
        pj_uint64_t lon;
    } cases[] = {
        {"3 ver=1;mcr=6;mrr=5;net=7;lon=9;lat=0", 3, 1, 6, true, 5, 7, 9},
        {"ver=2;mrr=5", 0, 2, 0, false, 5, 0, 0},            // no device class
        {"4  \t ver = 3 ;\tnet=2; foo=1", 4, 3, 0, false, 0, 2, 0}, // blanks, unknown names
        {"3ver=1;mcr=6", 0, 0, 6, true, 0, 0, 0},            // digits without a blank are no class
        {"3 mcr=x;mrr=-1;net=99999999999", 3, 0, 0, false, 0, 0, 0}, // bad numbers are ignored
        {"99999999999 mrr=4", 0, 0, 0, false, 0, 0, 0},      // a class that overflows is no class
        {"1 a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;mrr=9", 1, 0, 0, false, 0, 0, 0},
        {"", 0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        pjmedia_sdp_ktrl_remote_profile p;
        p.mrr = 77; // cleared first
        pjmedia_sdp_ktrl_parse_profile(c.value, &p);
        EXPECT_EQ(p.dev_class, c.dev_class) << c.value;
        EXPECT_EQ(p.ver, c.ver) << c.value;
        EXPECT_EQ(p.mcr, c.mcr) << c.value;
        EXPECT_EQ(p.mcr_present, c.mcr_present) << c.value;
        EXPECT_EQ(p.mrr, c.mrr) << c.value;
        EXPECT_EQ(p.net, c.net) << c.value;
        EXPECT_EQ(p.lon, c.lon) << c.value;
    }
    // The same readers from a parsed session: each finds its attribute by name. The NAT reader
    // takes the leading number of "5 Blocked" and ignores the name after it.
    pjmedia_sdp_session* s = parse("v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nt=0 0\r\na=X-nat:5 Blocked\r\n"
                                   "a=X-ktrl:2 mcr=3\r\n");
    pjmedia_sdp_ktrl_remote_profile p;
    pjmedia_sdp_ktrl_read_profile(s, &p);
    EXPECT_EQ(p.dev_class, 2);
    EXPECT_TRUE(p.mcr_present);
    // Starts at -1, so the check for 5 passes only if the reader wrote the value.
    int nat = -1;
    EXPECT_EQ(pjmedia_sdp_ktrl_read_nat(s, &nat), PJ_SUCCESS);
    EXPECT_EQ(nat, 5);
}

// Video lines fill the vid table in order, but not every line takes an entry. Here five video
// lines give three entries: slides in 0, pseudo in 1 and the unknown "speaker" in 2.
TEST_F(Ktrl, RolesReader)
{
    pjmedia_sdp_session* s = parse("v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nc=IN IP4 a\r\nt=0 0\r\n"
                                   "m=audio 1 RTP/AVP 0\r\na=inactive\r\n"
                                   "m=audio 2 RTP/AVP 0\r\n"                          // only the first counts
                                   "m=video 3 RTP/AVP 31\r\n"                         // no content: main
                                   "m=video 4 RTP/AVP 31\r\na=content:SLIDES\r\na=inactive\r\n"
                                   "m=video 0 RTP/AVP 31\r\na=content:main\r\n"       // disabled: skipped
                                   "m=video 5 RTP/AVP 102\r\na=content:pseudo\r\na=rtpmap:102 PSEUDO/90000\r\n"
                                   "m=video 6 RTP/AVP 31\r\na=content:speaker\r\n");  // unknown: role kept
    pjmedia_sdp_ktrl_roles r;
    // Set before the read to show that an unknown content value leaves the entry's role alone and
    // still sets its enabled flag and uses up the entry. A caller can thus see a role from an
    // earlier read in the same struct.
    r.vid[2].role = PJMEDIA_KTRL_ROLE_SLIDES;
    pjmedia_sdp_ktrl_read_roles(s, &r);
    // Comes from the first audio line, which is inactive. The second has no direction attribute,
    // and it raises audio_lines without changing this flag.
    EXPECT_EQ(r.aud_enabled, 0);
    EXPECT_EQ(r.audio_lines, 2u);
    // Counts the video line with port 0 as well, although that line takes no entry in the table.
    EXPECT_EQ(r.other_lines, 5u);
    ASSERT_EQ(r.vid_read, 3u);
    // The line without content set entry 0 and did not advance: the slides line overwrote it.
    EXPECT_EQ(r.vid[0].role, PJMEDIA_KTRL_ROLE_SLIDES);
    EXPECT_EQ(r.vid[0].enabled, 0);
    EXPECT_EQ(r.vid[1].role, PJMEDIA_KTRL_ROLE_PSEUDO);
    EXPECT_EQ(r.vid[1].enabled, 1);
    EXPECT_EQ(r.vid[2].role, PJMEDIA_KTRL_ROLE_SLIDES);
    EXPECT_EQ(r.vid[2].enabled, 1);

    // With no later video line to overwrite it, the entry written for a line without content
    // stays: main and enabled.
    pjmedia_sdp_session* one = parse("v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nc=IN IP4 a\r\nt=0 0\r\nm=video 3 RTP/AVP 31\r\n");
    pjmedia_sdp_ktrl_roles main;
    pjmedia_sdp_ktrl_read_roles(one, &main);
    EXPECT_EQ(main.vid[0].role, PJMEDIA_KTRL_ROLE_MAIN);
    EXPECT_EQ(main.vid[0].enabled, 1);

    // More video lines than entries: the rest are not read (no write past the table).
    std::string many = "v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nc=IN IP4 a\r\nt=0 0\r\n";
    // Each line carries a content value, because lines without one do not advance and would never
    // fill the table. Sixteen has to stay above PJMEDIA_KTRL_MAX_VID_CHANNELS for the limit to be
    // reached.
    for (int i = 0; i < 16; ++i)
        many += "m=video 3 RTP/AVP 31\r\na=content:slides\r\n";
    pjmedia_sdp_ktrl_roles full;
    pjmedia_sdp_ktrl_read_roles(parse(many), &full);
    EXPECT_EQ(full.vid_read, PJMEDIA_KTRL_MAX_VID_CHANNELS);
}

TEST_F(Ktrl, RelayCandidates)
{
    struct Case {
        const char* text;
        pjmedia_sdp_relay_cand_type type;
        // Counted from 0, while the text counts from 1: "2 UDP ..." is read as component 1 and
        // printed as 2 again.
        unsigned comp_id;
    } good[] = {
        {"1 UDP 192.168.1.2 40000 private", PJMEDIA_RELAY_CAND_PRIVATE, 0},
        {"2 UDP 192.168.1.2 40001 private 7 4294967295", PJMEDIA_RELAY_CAND_PRIVATE, 1},
        {"1 UDP 1.2.3.4 5000 public", PJMEDIA_RELAY_CAND_PUBLIC, 0},
        {"1 UDP 1.2.3.4 5000 11 22 -33 relay-local", PJMEDIA_RELAY_CAND_RELAY_LOCAL, 0},
        {"2 UDP 1.2.3.4 5001 11 22 -2147483648 relay-remote", PJMEDIA_RELAY_CAND_RELAY_REMOTE, 1},
    };
    for (const auto& c : good) {
        pjmedia_sdp_relay_cand cand;
        ASSERT_EQ(pjmedia_sdp_relay_cand_parse(c.text, &cand), PJ_SUCCESS) << c.text;
        EXPECT_EQ(cand.type, c.type) << c.text;
        EXPECT_EQ(cand.comp_id, c.comp_id) << c.text;
        char out[64];
        ASSERT_GT(pjmedia_sdp_relay_cand_print(&cand, out, sizeof out), 0) << c.text;
        // Printing what was parsed has to give back the same text, which also covers the fields
        // not checked by name, such as the two optional numbers after "private".
        EXPECT_STREQ(out, c.text);
    }
    pjmedia_sdp_relay_cand k;
    // The three numbers come before the type and are read in this order. The last is signed, and
    // -2147483648 is still accepted in the table above.
    ASSERT_EQ(pjmedia_sdp_relay_cand_parse("2 UDP 1.2.3.4 5001 11 22 -33 relay-remote", &k), PJ_SUCCESS);
    EXPECT_EQ(k.alloc_num1, 11u);
    EXPECT_EQ(k.alloc_key, 22u);
    EXPECT_EQ(k.alloc_num2, -33);

    // Peer text is read with bounds: a long address is refused, not copied.
    const std::string longAddr = "1 UDP " + std::string(4000, '9') + " 5000 private";
    // The rows cover missing fields, component 0 and 70000, a transport other than UDP, addresses
    // that are not dotted IPv4, and ports 0 and 65536. The extra numbers depend on the type: none
    // for public, none or two for private, exactly three for the relay types. 2147483648 is one
    // more than the signed third number can hold.
    const char* bad[] = {
        "", "1 UDP", "0 UDP 1.2.3.4 5000 private", "70000 UDP 1.2.3.4 5000 private", "1 TCP 1.2.3.4 5000 private",
        "1 UDP 1.2.3.4.5 5000 private", "1 UDP host.example 5000 private", "1 UDP 1.2.3.4 0 private",
        "1 UDP 1.2.3.4 65536 private", "1 UDP 1.2.3.4 5000 other", "1 UDP 1.2.3.4 5000 public 1 2",
        "1 UDP 1.2.3.4 5000 private 1", "1 UDP 1.2.3.4 5000 1 2 relay-local", "1 UDP 1.2.3.4 5000 1 2 x relay-local",
        "1 UDP 1.2.3.4 5000 1 2 2147483648 relay-local", "1 UDP 1.2.3.4 5000 1 2 3 relay-local extra",
        longAddr.c_str(),
    };
    for (const char* b : bad) {
        pjmedia_sdp_relay_cand cand;
        EXPECT_EQ(pjmedia_sdp_relay_cand_parse(b, &cand), PJMEDIA_SDP_EINRELAYCAND) << b;
    }

    // A candidate that would not fit in 63 characters is refused whole, never cut.
    pjmedia_sdp_relay_cand wide;
    // These values print as 74 characters: 28 up to and including the blank after the port, 46 for
    // the three numbers, their blanks and the type. The 128-byte buffer has room for that, so the
    // refusal comes from the candidate's own limit.
    wide.type = PJMEDIA_RELAY_CAND_RELAY_REMOTE;
    wide.comp_id = 1;
    std::strcpy(wide.addr, "255.255.255.255");
    wide.port = 65535;
    wide.alloc_num1 = 4294967295u;
    wide.alloc_key = 4294967295u;
    // The smallest 32-bit value, written as a subtraction because 2147483648 on its own does not
    // fit an int.
    wide.alloc_num2 = -2147483647 - 1;
    char out[128];
    EXPECT_EQ(pjmedia_sdp_relay_cand_print(&wide, out, sizeof out), -1);
    pjmedia_sdp_media m;
    EXPECT_EQ(pjmedia_sdp_relay_cand_add(pool.get(), &m, &wide), PJMEDIA_SDP_EINRELAYCAND);
    // A refused candidate leaves the media line as it was, with no partial attribute.
    EXPECT_EQ(m.attr_count, 0u);
    // Shortening the last two numbers to one digit each brings the text down to 55 characters,
    // which fits.
    wide.alloc_num2 = 1;
    wide.alloc_key = 2;
    ASSERT_EQ(pjmedia_sdp_relay_cand_add(pool.get(), &m, &wide), PJ_SUCCESS);
    EXPECT_EQ(m.attr[0]->value, "2 UDP 255.255.255.255 65535 4294967295 2 1 relay-remote");
}

TEST_F(Ktrl, FormatParameters)
{
    pjmedia_sdp_fmtp_params p;
    // Blanks and tabs around names and values are dropped and the empty piece between the two
    // semicolons is skipped, which leaves three parameters. The last has no "=" and is marked
    // bare.
    ASSERT_EQ(pjmedia_sdp_fmtp_params_parse(" profile-level-id=42e01f ;\tpacketization-mode = 1;;bare", &p), PJ_SUCCESS);
    ASSERT_EQ(p.count, 3u);
    EXPECT_EQ(p.param[1].name, "packetization-mode");
    EXPECT_EQ(p.param[1].value, "1");
    EXPECT_TRUE(p.param[2].bare);
    // The name is found whatever its case and the value is replaced in place: the printed list
    // keeps the original spelling and position. "fps" is not there yet, so the next call appends
    // it.
    ASSERT_EQ(pjmedia_sdp_fmtp_params_set_uint(pool.get(), &p, "PACKETIZATION-MODE", 0), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_sdp_fmtp_params_set_uint(pool.get(), &p, "fps", 15), PJ_SUCCESS);
    char out[160];
    ASSERT_GT(pjmedia_sdp_fmtp_params_print(&p, out, sizeof out), 0);
    EXPECT_STREQ(out, "profile-level-id=42e01f;packetization-mode=0;bare;fps=15");
    pj_uint32_t v = 0;
    EXPECT_TRUE(pjmedia_sdp_fmtp_get_uint("a=1; FPS=30", "fps", &v));
    EXPECT_EQ(v, 30u);
    EXPECT_FALSE(pjmedia_sdp_fmtp_get_uint("fps=x", "fps", &v));
    EXPECT_FALSE(pjmedia_sdp_fmtp_get_uint("ftp=15", "fps", &v)); // the frame rate is "fps"
    std::string many;
    for (int i = 0; i < 17; ++i)
        many += "p" + std::to_string(i) + "=1;";
    // Seventeen pairs overflow the list: the parser reports the error but keeps the first 16. With
    // the list full, adding a new name such as "fps" fails too.
    EXPECT_EQ(pjmedia_sdp_fmtp_params_parse(many, &p), PJ_ETOOMANY);
    EXPECT_EQ(p.count, 16u);
    EXPECT_EQ(pjmedia_sdp_fmtp_params_set_uint(pool.get(), &p, "fps", 1), PJ_ETOOMANY);
}

// Two defaults and three extras end as four parameters: one replaced, two appended.
TEST_F(Ktrl, FormatParametersMerge)
{
    // A codec's defaults (the second name keeps its leading blank) take the call's pairs: same names replaced
    // whatever their blanks and case, new ones appended, a full list refused.
    pjmedia_sdp_fmtp_params defaults, extra;
    defaults.count = 2;
    defaults.param[0] = {"profile-level-id", "4d401f", false};
    defaults.param[1] = {" packetization-mode", "1", false};
    extra.count = 3;
    extra.param[0] = {"Packetization-Mode", "0", false};
    extra.param[1] = {"resolution", "7", false};
    // A bare parameter has no name and keeps its text in the value, so it prints as "bare" without
    // "=".
    extra.param[2] = {{}, "bare", true};
    ASSERT_EQ(pjmedia_sdp_fmtp_params_merge(&defaults, &extra), PJ_SUCCESS);
    char out[160];
    ASSERT_GT(pjmedia_sdp_fmtp_params_print(&defaults, out, sizeof out), 0);
    // The replaced parameter keeps the default's own name, leading blank included, and takes only
    // the new value: " packetization-mode" with "0" from "Packetization-Mode".
    EXPECT_STREQ(out, "profile-level-id=4d401f; packetization-mode=0;resolution=7;bare");
    // A null list of extras is accepted and changes nothing: the count stays at 4.
    EXPECT_EQ(pjmedia_sdp_fmtp_params_merge(&defaults, nullptr), PJ_SUCCESS);
    EXPECT_EQ(defaults.count, 4u);

    pjmedia_sdp_fmtp_params full;
    full.count = PJMEDIA_SDP_FMTP_MAX_PARAMS;
    // The entries are all named "p", which matches nothing in extra, so its first pair would have
    // to be appended and there is no room.
    for (unsigned i = 0; i < full.count; ++i)
        full.param[i] = {"p", "1", false};
    EXPECT_EQ(pjmedia_sdp_fmtp_params_merge(&full, &extra), PJ_ETOOMANY);
}
