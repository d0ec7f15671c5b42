// The description model, parser and printer: a full offer read and printed back byte for byte,
// malformed descriptions refused with the status of their first bad line, capacities, and the
// attribute readers the media layer uses.
#include "pjmedia-sdp/sdp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Unlike a helper that expects success, parse here hands back the status without judging it, so
// the same function serves both the good descriptions and the table of malformed ones.
struct Sdp : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("sdp");
    pjmedia_sdp_session* parse(const std::string& text, pj_status_t* st = nullptr)
    {
        // Starting from null lets a test see that a refused description produces no session, as
        // long as the parser leaves the pointer alone or clears it.
        pjmedia_sdp_session* s = nullptr;
        pj_status_t r = pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &s);
        if (st)
            *st = r;
        return s;
    }
    static std::string print(const pjmedia_sdp_session* s)
    {
        std::string out(8000, '\0');
        int n = pjmedia_sdp_print(s, out.data(), out.size());
        return n < 0 ? std::string("<fail>") : out.substr(0, static_cast<size_t>(n));
    }
};

// The lines stand in the order the printer writes them: c=, b=, t= and a= for the session, then
// c=, b= and a= within each media line. The byte-for-byte comparison depends on that order.
// Formats 0 and 31 are static types and need no rtpmap, and the last line is disabled by port 0.
const std::string kOffer = "v=0\r\n"
                           "o=- 3710604898417546434 2 IN IP4 10.0.0.1\r\n"
                           "s=pjmedia\r\n"
                           "c=IN IP4 10.0.0.1\r\n"
                           "b=AS:285\r\n"
                           "t=0 0\r\n"
                           "a=X-nat:0\r\n"
                           "a=X-ktrl:3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0\r\n"
                           "m=audio 40000 RTP/AVP 111 0 101\r\n"
                           "a=rtcp:40001 IN IP4 10.0.0.1\r\n"
                           "a=sendrecv\r\n"
                           "a=rtpmap:111 opus/48000/2\r\n"
                           "a=rtpmap:101 telephone-event/8000\r\n"
                           "a=fmtp:101 0-15\r\n"
                           "m=video 40002 RTP/AVP 97\r\n"
                           "c=IN IP4 10.0.0.2\r\n"
                           "b=TIAS:256000\r\n"
                           "a=sendrecv\r\n"
                           "a=content:main\r\n"
                           "a=label:1\r\n"
                           "a=rtpmap:97 H264/90000\r\n"
                           "a=fmtp:97 packetization-mode=1;resolution=6;efr=1;dfr=1;dadr=0\r\n"
                           "m=video 0 RTP/AVP 31\r\n";

} // namespace

TEST_F(Sdp, ParsesAndPrintsAnOfferUnchanged)
{
    pjmedia_sdp_session* s = parse(kOffer);
    ASSERT_NE(s, nullptr);
    // The id needs 64 bits; reading it into 32 would lose the upper part, and the printed text
    // would no longer match.
    EXPECT_EQ(s->origin.id, 3710604898417546434ull);
    EXPECT_EQ(s->origin.version, 2u);
    EXPECT_EQ(s->name, "pjmedia");
    ASSERT_EQ(s->bandw_count, 1u);
    EXPECT_EQ(s->bandw[0]->value, 285u);
    ASSERT_EQ(s->attr_count, 2u);
    // Only the first colon separates name from value, and the rest of the line is kept whole, with
    // its spaces, semicolons and equals signs.
    EXPECT_EQ(pjmedia_sdp_session_find_attr(s, "X-ktrl")->value, "3 ver=1;mcr=6;mrr=6;net=7;lon=0;lat=0");
    ASSERT_EQ(s->media_count, 3u);
    EXPECT_EQ(s->media[0]->desc.fmt_count, 3u);
    EXPECT_EQ(s->media[1]->conn->addr, "10.0.0.2");
    EXPECT_EQ(pjmedia_sdp_media_get_bandw(s->media[1], "TIAS"), 256000u);
    EXPECT_EQ(s->media[2]->desc.port, 0u);
    EXPECT_EQ(print(s), kOffer);

    // A clone prints the same and compares equal; a changed attribute does not.
    pjmedia_sdp_session* c = pjmedia_sdp_session_clone(pool.get(), s);
    EXPECT_EQ(pjmedia_sdp_session_cmp(s, c), PJ_SUCCESS);
    // Attribute 2 of the video line is label, after sendrecv and content. If the clone shared its
    // attribute objects with s, this change would show in both sessions and the comparison below
    // would still succeed.
    c->media[1]->attr[2]->value = "slides";
    EXPECT_EQ(pjmedia_sdp_session_cmp(s, c), PJMEDIA_SDP_EINATTR);
}

TEST_F(Sdp, TextIsCopiedAndBareLineFeedsAreRead)
{
    std::string lf = kOffer;
    // Each pass shortens one CRLF to a bare line feed. A replaced ending no longer matches the
    // search, so the loop ends once none are left.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.replace(p, 2, "\n");
    pjmedia_sdp_session* s = parse(lf);
    ASSERT_NE(s, nullptr);
    lf.assign(lf.size(), 'x'); // the description must not point into the caller's buffer
    // The printer writes CRLF whatever line ending was read, so the result equals kOffer and not
    // the text that was parsed.
    EXPECT_EQ(print(s), kOffer);
}

TEST_F(Sdp, RefusesMalformedDescriptionsWithTheirStatus)
{
    // This is a complete valid session, so in the cases built on it the appended lines alone cause
    // the refusal.
    const std::string head = "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nc=IN IP4 1.2.3.4\r\nt=0 0\r\n";
    // Several values sit just past a limit: 65536 is one more than a 16-bit port holds, 4294967296
    // is 2 to the 32nd, and 128 follows the highest payload type, 127. The origin id of twenty
    // nines does not fit 64 bits. The other cases leave out a required line, cut one short or
    // place it where it is not allowed.
    struct Case {
        const char* name;
        std::string text;
        pj_status_t status;
    } cases[] = {
        {"empty", "", PJMEDIA_SDP_EINVER},
        {"version 1", "v=1\r\n", PJMEDIA_SDP_EINVER},
        {"no equals", "v=0\r\nhello\r\n", PJMEDIA_SDP_EINSDP},
        {"upper-case type", "v=0\r\nO=- 1 1 IN IP4 1.2.3.4\r\n", PJMEDIA_SDP_EINSDP},
        {"no origin", "v=0\r\ns=-\r\nt=0 0\r\n", PJMEDIA_SDP_EINORIGIN},
        {"origin id not a number", "v=0\r\no=- x 1 IN IP4 a\r\ns=-\r\nt=0 0\r\n", PJMEDIA_SDP_EINORIGIN},
        {"origin id overflows", "v=0\r\no=- 99999999999999999999 1 IN IP4 a\r\ns=-\r\nt=0 0\r\n",
         PJMEDIA_SDP_EINORIGIN},
        {"origin short", "v=0\r\no=- 1 1 IN IP4\r\ns=-\r\nt=0 0\r\n", PJMEDIA_SDP_EINORIGIN},
        {"no name", "v=0\r\no=- 1 1 IN IP4 a\r\nt=0 0\r\n", PJMEDIA_SDP_EINNAME},
        {"no time", "v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\n", PJMEDIA_SDP_EINTIME},
        {"bad time", "v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nt=0\r\n", PJMEDIA_SDP_EINTIME},
        {"connection short", head + "c=IN IP4\r\n", PJMEDIA_SDP_EINCONN},
        {"two connections", head + "c=IN IP4 1.1.1.1\r\n", PJMEDIA_SDP_EINCONN},
        {"connection of unknown address type", head + "m=audio 1 RTP/AVP 0\r\nc=IN IPX a\r\n", PJMEDIA_SDP_EINCONN},
        {"bandwidth without colon", head + "b=AS\r\n", PJMEDIA_SDP_EINBANDW},
        {"bandwidth not a number", head + "b=AS:x\r\n", PJMEDIA_SDP_EINBANDW},
        {"bandwidth overflows", head + "b=AS:4294967296\r\n", PJMEDIA_SDP_EINBANDW},
        {"attribute without name", head + "a=:x\r\n", PJMEDIA_SDP_EINATTR},
        {"media port not a number", head + "m=audio x RTP/AVP 0\r\n", PJMEDIA_SDP_EINMEDIA},
        {"media port too big", head + "m=audio 65536 RTP/AVP 0\r\n", PJMEDIA_SDP_EINMEDIA},
        {"media without format", head + "m=audio 1 RTP/AVP\r\n", PJMEDIA_SDP_ENOFMT},
        {"payload type not a number", head + "m=audio 1 RTP/AVP x\r\n", PJMEDIA_SDP_EINPT},
        {"payload type above 127", head + "m=audio 1 RTP/AVP 128\r\n", PJMEDIA_SDP_EINPT},
        {"dynamic payload without rtpmap", head + "m=video 1 RTP/AVP 97\r\n", PJMEDIA_SDP_EMISSINGRTPMAP},
        {"enabled media without connection",
         "v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\n", PJMEDIA_SDP_EMISSINGCONN},
        {"time after media", head + "m=audio 1 RTP/AVP 0\r\nt=0 0\r\n", PJMEDIA_SDP_EINTIME},
        {"origin after media", head + "m=audio 1 RTP/AVP 0\r\no=- 1 1 IN IP4 a\r\n", PJMEDIA_SDP_EINORIGIN},
    };
    for (const auto& c : cases) {
        pj_status_t st = PJ_SUCCESS;
        // Status and result are checked together: a refusal must not also hand out a half-read
        // session.
        EXPECT_EQ(parse(c.text, &st), nullptr) << c.name;
        EXPECT_EQ(st, c.status) << c.name << ": " << pj_strerror(st);
    }
    EXPECT_EQ(pj_strerror(PJMEDIA_SDPNEG_ENOMEDIA),
              "No active media stream after negotiation (PJMEDIA_SDPNEG_ENOMEDIA)");
    // The number itself is pinned, so inserting a status code in front of this one would be
    // noticed here.
    EXPECT_EQ(PJMEDIA_SDPNEG_ENOMEDIA, 220048);
}

TEST_F(Sdp, AcceptsWhatRfc4566AllowsAndSkipsWhatItDoesNotUse)
{
    // The i, u, e, p, r, z and k lines are valid SDP that the model has no field for, and x is an
    // unknown type; neither kind stops the parse. The session has no c= line: the audio line is
    // disabled and needs none, and the application line brings its own.
    const std::string text = "v=0\r\no=alice 1 1 IN IP6 ::1\r\ns=\r\ni=info\r\nu=http://x\r\ne=a@b\r\np=+1\r\n"
                             "t=0 0\r\nr=7d 1h 0 25h\r\nz=0 -1h\r\nk=clear:x\r\nt=1 2\r\nx=unknown\r\n"
                             "m=audio 0 RTP/AVP 97\r\nm=application 9/2 UDP/BFCP *\r\nc=IN IP4 1.1.1.1\r\n\r\n";
    pjmedia_sdp_session* s = parse(text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->time.start, 0u); // only the first time line is kept
    EXPECT_EQ(s->media[0]->desc.port, 0u); // a disabled dynamic format needs no rtpmap
    // In "9/2" the part after the slash is the number of ports, kept apart from port 9 and printed
    // back in the same form.
    EXPECT_EQ(s->media[1]->desc.port_count, 2u);
    EXPECT_EQ(s->media[1]->desc.fmt[0], "*"); // formats of non-RTP transports are free text
    // What was skipped does not come back, nor do the second t= line and the closing blank line.
    // The empty session name is printed as "-", because an s= line needs some text.
    EXPECT_EQ(print(s), "v=0\r\no=alice 1 1 IN IP6 ::1\r\ns=-\r\nt=0 0\r\nm=audio 0 RTP/AVP 97\r\n"
                        "m=application 9/2 UDP/BFCP *\r\nc=IN IP4 1.1.1.1\r\n");
}

TEST_F(Sdp, CapacitiesGiveTooManyNotACrash)
{
    const std::string head = "v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nc=IN IP4 a\r\nt=0 0\r\n";
    // UDP is not an RTP transport, so the format "f" is accepted as free text. With RTP/AVP the
    // parse would stop at the first one as a bad payload type, before reaching the capacity.
    std::string fmts = head + "m=application 1 UDP";
    // The condition is <= on purpose of the count: each loop here adds exactly one item more than
    // its capacity, the smallest input that must be refused.
    for (unsigned i = 0; i <= PJMEDIA_MAX_SDP_FMT; ++i)
        fmts += " f";
    std::string attrs = head;
    for (unsigned i = 0; i <= PJMEDIA_MAX_SDP_ATTR; ++i)
        attrs += "a=x\r\n";
    std::string media = head;
    for (unsigned i = 0; i <= PJMEDIA_MAX_SDP_MEDIA; ++i)
        media += "m=audio 1 RTP/AVP 0\r\n";
    std::string bandw = head;
    for (unsigned i = 0; i <= PJMEDIA_MAX_SDP_BANDW; ++i)
        bandw += "b=AS:1\r\n";
    // The formats all belong to one m= line, so that text gets its line ending only here; the
    // other three are complete already.
    for (const std::string& t : {fmts + "\r\n", attrs, media, bandw}) {
        pj_status_t st = PJ_SUCCESS;
        EXPECT_EQ(parse(t, &st), nullptr);
        EXPECT_EQ(st, PJ_ETOOMANY);
    }
}

TEST_F(Sdp, PrintRefusesABufferTooSmall)
{
    pjmedia_sdp_session* s = parse(kOffer);
    ASSERT_NE(s, nullptr);
    std::string out(kOffer.size(), '#');
    // One byte short has to give -1, not a cut-off description. The next call shows that the exact
    // size is enough, so no extra byte is needed for a terminating zero.
    EXPECT_EQ(pjmedia_sdp_print(s, out.data(), kOffer.size() - 1), -1);
    EXPECT_EQ(pjmedia_sdp_print(s, out.data(), kOffer.size()), static_cast<int>(kOffer.size()));
    EXPECT_EQ(out, kOffer);
}

TEST_F(Sdp, AttributeReaders)
{
    pjmedia_sdp_session* s = parse(kOffer);
    ASSERT_NE(s, nullptr);
    pjmedia_sdp_media* audio = s->media[0];

    pjmedia_sdp_rtpmap map;
    ASSERT_EQ(pjmedia_sdp_attr_get_rtpmap(pjmedia_sdp_media_find_attr(audio, "rtpmap", "111"), &map), PJ_SUCCESS);
    EXPECT_EQ(map.pt, "111");
    EXPECT_EQ(map.enc_name, "opus");
    EXPECT_EQ(map.clock_rate, 48000u);
    // For audio the part after the second slash is the channel count. It is kept as text, and
    // writing the map back to an attribute restores the whole "opus/48000/2".
    EXPECT_EQ(map.param, "2");
    pjmedia_sdp_attr* back = nullptr;
    ASSERT_EQ(pjmedia_sdp_rtpmap_to_attr(pool.get(), &map, &back), PJ_SUCCESS);
    EXPECT_EQ(back->value, "111 opus/48000/2");
    // "1" must not find the attribute of format "111".
    EXPECT_EQ(pjmedia_sdp_media_find_attr(audio, "rtpmap", "11"), nullptr);

    pjmedia_sdp_fmtp fmtp;
    ASSERT_EQ(pjmedia_sdp_attr_get_fmtp(pjmedia_sdp_media_find_attr(audio, "fmtp", "101"), &fmtp), PJ_SUCCESS);
    EXPECT_EQ(fmtp.fmt, "101");
    EXPECT_EQ(fmtp.fmt_param, "0-15");

    pjmedia_sdp_rtcp_attr rtcp;
    ASSERT_EQ(pjmedia_sdp_attr_get_rtcp(pjmedia_sdp_media_find_attr(audio, "rtcp"), &rtcp), PJ_SUCCESS);
    EXPECT_EQ(rtcp.port, 40001u);
    EXPECT_EQ(rtcp.addr, "10.0.0.1");

    // For rtpmap the values lack the encoding, lack the clock rate, have one that is no number,
    // use payload type 300 beyond 127, or have an empty name. For rtcp, 70000 is above the highest
    // port, and "1 IN IP4" stops before the address.
    struct Bad {
        const char* name;
        const char* value;
        pj_status_t status;
    } bad[] = {
        {"rtpmap", "97", PJMEDIA_SDP_EINRTPMAP},
        {"rtpmap", "97 H264", PJMEDIA_SDP_EINRTPMAP},
        {"rtpmap", "97 H264/x", PJMEDIA_SDP_EINRTPMAP},
        {"rtpmap", "300 H264/90000", PJMEDIA_SDP_EINRTPMAP},
        {"rtpmap", "97 /90000", PJMEDIA_SDP_EINRTPMAP},
        {"fmtp", "", PJMEDIA_SDP_EINFMTP},
        {"rtcp", "70000", PJMEDIA_SDP_EINRTCP},
        {"rtcp", "1 IN IP4", PJMEDIA_SDP_EINRTCP},
    };
    for (const auto& b : bad) {
        // The attribute is created directly and does not pass through the session parser, so the
        // status tested is the reader's own.
        pjmedia_sdp_attr* a = pjmedia_sdp_attr_create(pool.get(), b.name, b.value);
        pjmedia_sdp_rtpmap r;
        pjmedia_sdp_fmtp f;
        pjmedia_sdp_rtcp_attr c;
        // The attribute's name selects the reader, so a table row with a name other than rtpmap or
        // fmtp is read as rtcp.
        pj_status_t st = a->name == "rtpmap" ? pjmedia_sdp_attr_get_rtpmap(a, &r)
                         : a->name == "fmtp" ? pjmedia_sdp_attr_get_fmtp(a, &f)
                                             : pjmedia_sdp_attr_get_rtcp(a, &c);
        EXPECT_EQ(st, b.status) << b.name << ":" << b.value;
    }
}

TEST_F(Sdp, DirectionFromTheLineThenTheSession)
{
    pjmedia_sdp_session* s = parse("v=0\r\no=- 1 1 IN IP4 a\r\ns=-\r\nc=IN IP4 a\r\nt=0 0\r\na=sendonly\r\n"
                                   "m=audio 1 RTP/AVP 0\r\nm=video 2 RTP/AVP 31\r\na=inactive\r\n");
    ASSERT_NE(s, nullptr);
    // The audio line has no direction attribute and takes sendonly from the session; the video
    // line's own inactive overrides it.
    EXPECT_EQ(pjmedia_sdp_media_get_dir(s, s->media[0]), PJMEDIA_SDP_DIR_SENDONLY);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(s, s->media[1]), PJMEDIA_SDP_DIR_INACTIVE);
    ASSERT_EQ(pjmedia_sdp_media_set_dir(pool.get(), s->media[1], PJMEDIA_SDP_DIR_RECVONLY), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(s, s->media[1]), PJMEDIA_SDP_DIR_RECVONLY);
    // set_dir replaced inactive and did not add a second attribute. Two directions on one line
    // would leave the peer to guess which one holds.
    EXPECT_EQ(s->media[1]->attr_count, 1u);
    // The comparison ignores letter case and the feedback variant AVPF, but it keeps plain and
    // secure profiles apart, as the next check shows.
    EXPECT_EQ(pjmedia_sdp_transport_cmp("RTP/AVP", "rtp/avpf"), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_transport_cmp("RTP/AVP", "RTP/SAVP"), PJMEDIA_SDP_EINPROTO);
}
