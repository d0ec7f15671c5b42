// The offer/answer negotiator: answers built from local capabilities, remote answers applied to
// this side's offer, the state machine, and the clamp of answered video lines (bandwidth,
// "resolution", "fps", level asymmetry) as a table of named cases.
#include "pjmedia-sdp/sdp_neg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sessions and negotiators in these tests are allocated from this one pool, which lives as long as
// the fixture, so the tests keep raw pointers and free nothing themselves.
struct Neg : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("neg");
    // The parser takes an explicit length, so the text needs no terminating zero. A refusal is
    // recorded with EXPECT and does not end the test; the status text and the description are
    // printed to show which input was refused.
    pjmedia_sdp_session* parse(const std::string& text)
    {
        pjmedia_sdp_session* s = nullptr;
        pj_status_t st = pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &s);
        EXPECT_EQ(st, PJ_SUCCESS) << pj_strerror(st) << "\n" << text;
        return s;
    }
    static std::string print(const pjmedia_sdp_session* s)
    {
        // 8000 characters is the room for one description. When the printer returns a negative
        // count the result is "<fail>", which no parser call accepts, so a check such as
        // parse(print(a)) fails as well.
        std::string out(8000, '\0');
        int n = pjmedia_sdp_print(s, out.data(), out.size());
        return n < 0 ? std::string("<fail>") : out.substr(0, static_cast<size_t>(n));
    }
    // Flattens a media line's attributes into one string, in order, each ended by a bar:
    // "recvonly|rtpmap:96 opus/48000/2|". One comparison then covers names, values, order and
    // count, so a duplicated or leftover attribute shows up too.
    static std::string attrs(const pjmedia_sdp_media* m)
    {
        std::string out;
        for (unsigned i = 0; i < m->attr_count; ++i)
            out += std::string(m->attr[i]->name) + (m->attr[i]->has_value ? ":" + std::string(m->attr[i]->value) : "") + "|";
        return out;
    }
    // Joins the formats of the m= line with single spaces, as in "0 96 100". The order matters
    // because it expresses preference among codecs.
    static std::string fmts(const pjmedia_sdp_media* m)
    {
        std::string out;
        for (unsigned i = 0; i < m->desc.fmt_count; ++i)
            out += (i ? " " : "") + std::string(m->desc.fmt[i]);
        return out;
    }
    // Answers remote with local through a fresh negotiator.
    pj_status_t answer(const std::string& local, const std::string& remote, const pjmedia_sdp_session** out)
    {
        // out is written only when negotiation succeeds. After a failure the caller's pointer
        // keeps its earlier value, so callers check the returned status before reading it.
        pjmedia_sdp_neg* neg = nullptr;
        // Giving both descriptions at creation puts the negotiator straight into WAIT_NEGO. With a
        // null local description it would stop in REMOTE_OFFER and need a separate
        // set_local_answer call first.
        EXPECT_EQ(pjmedia_sdp_neg_create_w_remote_offer(pool.get(), parse(local), parse(remote), &neg), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_WAIT_NEGO);
        pj_status_t st = pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE);
        if (st == PJ_SUCCESS) {
            EXPECT_EQ(pjmedia_sdp_neg_get_active_local(neg, out), PJ_SUCCESS);
        }
        return st;
    }
};

// Session part of this side's descriptions, ending after t= so that a= or m= lines can be
// appended. Its c= line serves media lines that have none of their own, and its origin id and
// version of 100 are what the version checks count from.
const std::string kHead = "v=0\r\no=- 100 100 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n";
// The origin user and address differ from kHead, so a test can tell whose description it has been
// handed.
const std::string kPeerHead = "v=0\r\no=peer 5 5 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n";

// Two lines: audio with opus as 111, static payload type 0 and telephone events as 101, then H264
// video as 97. Type 0 has no rtpmap because static types do not need one. Expected strings
// throughout these tests are derived from this text, so a change here moves many of them.
const std::string kLocalCaps = kHead + "a=X-ktrl:3 ver=1;mcr=8;mrr=8;net=7;lon=0;lat=0\r\n"
                                       "m=audio 40000 RTP/AVP 111 0 101\r\na=sendrecv\r\n"
                                       "a=rtpmap:111 opus/48000/2\r\na=rtpmap:101 telephone-event/8000\r\n"
                                       "a=fmtp:101 0-15\r\n"
                                       "m=video 40002 RTP/AVP 97\r\nb=TIAS:512000\r\na=sendrecv\r\n"
                                       "a=content:main\r\na=label:1\r\na=rtpmap:97 H264/90000\r\n"
                                       "a=fmtp:97 packetization-mode=1;resolution=8;efr=1;dfr=1;dadr=0\r\n";

} // namespace

TEST_F(Neg, AnswerUsesTheOffersNumbersOrderAndDirection)
{
    const std::string offer = kPeerHead + "m=audio 5000 RTP/AVP 0 96 8 100\r\na=sendonly\r\n"
                                          "a=rtpmap:96 OPUS/48000/2\r\na=rtpmap:100 telephone-event/8000\r\n"
                                          "m=video 5002 RTP/AVP 126 125\r\na=rtpmap:126 H264/90000\r\n"
                                          "a=fmtp:126 packetization-mode=0\r\na=rtpmap:125 H264/90000\r\n"
                                          "a=fmtp:125 packetization-mode=1;resolution=8\r\n"
                                          "m=video 0 RTP/AVP 31\r\n"
                                          "m=application 5004 UDP/BFCP *\r\n";
    const pjmedia_sdp_session* a = nullptr;
    ASSERT_EQ(answer(kLocalCaps, offer, &a), PJ_SUCCESS);
    // The answer has one line for each offered line, four here, although the local capabilities
    // have only two. Offer and answer lines are paired by position, so a rejected line has to keep
    // its place.
    ASSERT_EQ(a->media_count, 4u);
    // Audio: the offer's order and numbers, telephone events renamed to 100, direction mirrored.
    EXPECT_EQ(fmts(a->media[0]), "0 96 100");
    // The number inside an attribute value follows the renaming as well: local "101 0-15" comes
    // out as "100 0-15". The encoding name is written in this side's spelling, "opus", not the
    // offer's "OPUS".
    EXPECT_EQ(attrs(a->media[0]), "recvonly|rtpmap:96 opus/48000/2|rtpmap:100 telephone-event/8000|fmtp:100 0-15|");
    // Video: only the packetization mode this side supports, under the offer's number.
    EXPECT_EQ(fmts(a->media[1]), "125");
    // The port is this side's own, from the capability line that was matched; only the format
    // number is borrowed from the offer.
    EXPECT_EQ(a->media[1]->desc.port, 40002u);
    // The search text stops after "resolution=8;", so the local parameters behind it are not
    // pinned by this check.
    EXPECT_NE(attrs(a->media[1]).find("rtpmap:125 H264/90000|fmtp:125 packetization-mode=1;resolution=8;"),
              std::string::npos);
    // A disabled offered line and an unknown one are rejected with port 0.
    EXPECT_EQ(a->media[2]->desc.port, 0u);
    EXPECT_EQ(a->media[3]->desc.port, 0u);
    // A rejected line keeps the offered media type, so the peer can still match it to its own line
    // by position and type.
    EXPECT_EQ(a->media[3]->desc.media, "application");
    // Session-level attributes come from the local capabilities.
    EXPECT_NE(pjmedia_sdp_session_find_attr(a, "X-ktrl"), nullptr);
    // Printing the answer and parsing it again shows that the result, including its rejected
    // lines, is a description this parser accepts.
    EXPECT_NE(parse(print(a)), nullptr);
}

TEST_F(Neg, AnswerInLocalOrderWhenRemoteOrderIsNotPreferred)
{
    const std::string offer = kPeerHead + "m=audio 5000 RTP/AVP 0 96\r\na=rtpmap:96 opus/48000/2\r\n";
    pjmedia_sdp_neg* neg = nullptr;
    // Without a local description the negotiator holds only the offer and waits in REMOTE_OFFER,
    // with no answer yet to negotiate.
    ASSERT_EQ(pjmedia_sdp_neg_create_w_remote_offer(pool.get(), nullptr, parse(offer), &neg), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER);
    EXPECT_FALSE(pjmedia_sdp_neg_has_local_answer(neg));
    // This has to come before negotiate, which is where the formats are ordered. Without the call
    // the offer's order is used, as the previous test shows.
    pjmedia_sdp_neg_set_prefer_remote_codec_order(neg, false);
    ASSERT_EQ(pjmedia_sdp_neg_set_local_answer(pool.get(), neg, parse(kLocalCaps)), PJ_SUCCESS);
    EXPECT_TRUE(pjmedia_sdp_neg_has_local_answer(neg));
    ASSERT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), PJ_SUCCESS);
    const pjmedia_sdp_session* a = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_local(neg, &a), PJ_SUCCESS);
    // The capabilities list 111 0 101. Opus comes first and takes the offer's number 96, then 0
    // follows, and 101 drops out because no telephone events were offered. The order is local
    // while the numbers are still the offer's.
    EXPECT_EQ(fmts(a->media[0]), "96 0");
    EXPECT_FALSE(pjmedia_sdp_neg_was_answer_remote(neg));
}

TEST_F(Neg, AnswerFailuresLeaveNoActiveDescription)
{
    // Each offer is matched against kLocalCaps. Format 18 is not in the local audio line, the
    // application line has no local line of its type, and RTP/SAVP is not the local RTP/AVP.
    // Telephone events alone do match, but they are no codec to carry a call, so that case has a
    // status of its own.
    struct Case {
        const char* name;
        std::string offer;
        pj_status_t status;
    } cases[] = {
        {"no common codec", kPeerHead + "m=audio 5000 RTP/AVP 18\r\n", PJMEDIA_SDPNEG_NOANSCODEC},
        {"only telephone events offered",
         kPeerHead + "m=audio 5000 RTP/AVP 100\r\na=rtpmap:100 telephone-event/8000\r\n", PJMEDIA_SDPNEG_NOANSTELEVENT},
        {"unknown media only", kPeerHead + "m=application 5000 UDP/BFCP *\r\n", PJMEDIA_SDPNEG_NOANSCODEC},
        {"other transport", kPeerHead + "m=audio 5000 RTP/SAVP 0\r\n", PJMEDIA_SDPNEG_NOANSCODEC},
    };
    for (const auto& c : cases) {
        // Every case gets a fresh negotiator, because a negotiation attempt changes the state even
        // when it fails.
        pjmedia_sdp_neg* neg = nullptr;
        ASSERT_EQ(pjmedia_sdp_neg_create_w_remote_offer(pool.get(), parse(kLocalCaps), parse(c.offer), &neg),
                  PJ_SUCCESS);
        EXPECT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), c.status) << c.name;
        const pjmedia_sdp_session* s = nullptr;
        // This was the first negotiation, so there is no earlier agreed description to fall back
        // on: the getter reports ENOACTIVE and the state is NULL again.
        EXPECT_EQ(pjmedia_sdp_neg_get_active_local(neg, &s), PJMEDIA_SDPNEG_ENOACTIVE) << c.name;
        EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_NULL) << c.name;
    }
}

TEST_F(Neg, RemoteAnswerNarrowsTheOffer)
{
    pjmedia_sdp_neg* neg = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), parse(kLocalCaps), &neg), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER);
    // The peer takes 0 and telephone events, leaves out opus, wants only to receive, and turns the
    // video line down with port 0. Its answer carries no fmtp for 101.
    const std::string ans = kPeerHead + "m=audio 5000 RTP/AVP 0 101\r\na=recvonly\r\n"
                                        "a=rtpmap:101 telephone-event/8000\r\n"
                                        "m=video 0 RTP/AVP 97\r\n";
    ASSERT_EQ(pjmedia_sdp_neg_set_remote_answer(pool.get(), neg, parse(ans)), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), PJ_SUCCESS);
    EXPECT_TRUE(pjmedia_sdp_neg_was_answer_remote(neg));
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_DONE);
    const pjmedia_sdp_session* local = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_local(neg, &local), PJ_SUCCESS);
    // Format 111 disappears from this side's own description together with its rtpmap, so the
    // active local description lists just what both sides agreed on.
    EXPECT_EQ(fmts(local->media[0]), "0 101");
    // The peer's recvonly becomes sendonly here, since each side states the direction from its own
    // end. The fmtp "101 0-15" comes from this side's offer, as the answer had none.
    EXPECT_EQ(attrs(local->media[0]), "sendonly|rtpmap:101 telephone-event/8000|fmtp:101 0-15|");
    // This side offered port 40002; the peer's rejection turns the local copy of the line to port
    // 0 too, so both active descriptions agree that it is off.
    EXPECT_EQ(local->media[1]->desc.port, 0u);
    const pjmedia_sdp_session* remote = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_remote(neg, &remote), PJ_SUCCESS);
    // The active remote description still carries the peer's own origin, which shows that the two
    // getters do not return the same session.
    EXPECT_EQ(remote->origin.user, "peer");
}

TEST_F(Neg, RemoteAnswersThatDoNotFitTheOffer)
{
    // The offer made from kLocalCaps has an audio and a video line, both RTP/AVP. The answers
    // break one rule each: one line instead of two, audio in the place of video, another transport
    // on the first line, and finally a well-formed answer whose only enabled line has a format
    // never offered.
    struct Case {
        const char* name;
        std::string answer;
        pj_status_t status;
    } cases[] = {
        {"fewer lines", kPeerHead + "m=audio 5000 RTP/AVP 0\r\n", PJMEDIA_SDPNEG_EMISMEDIA},
        {"media type changed", kPeerHead + "m=audio 5000 RTP/AVP 0\r\nm=audio 5002 RTP/AVP 0\r\n",
         PJMEDIA_SDPNEG_EINVANSMEDIA},
        {"transport changed", kPeerHead + "m=audio 5000 RTP/SAVP 0\r\nm=video 0 RTP/AVP 31\r\n",
         PJMEDIA_SDPNEG_EINVANSTP},
        {"nothing accepted", kPeerHead + "m=audio 5000 RTP/AVP 18\r\nm=video 0 RTP/AVP 31\r\n",
         PJMEDIA_SDPNEG_EANSNOMEDIA},
    };
    for (const auto& c : cases) {
        pjmedia_sdp_neg* neg = nullptr;
        ASSERT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), parse(kLocalCaps), &neg), PJ_SUCCESS);
        // The mismatch is not reported here. Setting the answer succeeds for each of these cases,
        // and negotiate is the step that compares it with the offer.
        ASSERT_EQ(pjmedia_sdp_neg_set_remote_answer(pool.get(), neg, parse(c.answer)), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), c.status) << c.name;
    }
}

// The blocks below share one negotiator variable, and each starts in the state the block before
// left behind, so they cannot be reordered or removed singly.
TEST_F(Neg, StateMachineAndVersions)
{
    pjmedia_sdp_neg* neg = nullptr;
    // An offer is now pending. Until a remote answer arrives or the offer is cancelled, the four
    // calls that follow have nothing to work on or would collide with it.
    ASSERT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), parse(kLocalCaps), &neg), PJ_SUCCESS);
    // Calls out of their state are refused.
    EXPECT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), PJMEDIA_SDPNEG_EINSTATE);
    EXPECT_EQ(pjmedia_sdp_neg_set_remote_offer(pool.get(), neg, parse(kPeerHead)), PJMEDIA_SDPNEG_EINSTATE);
    EXPECT_EQ(pjmedia_sdp_neg_set_local_answer(pool.get(), neg, parse(kLocalCaps)), PJMEDIA_SDPNEG_EINSTATE);
    EXPECT_EQ(pjmedia_sdp_neg_modify_local_offer(pool.get(), neg, parse(kLocalCaps)), PJMEDIA_SDPNEG_EINSTATE);
    // Cancelling the first offer returns to NULL.
    ASSERT_EQ(pjmedia_sdp_neg_cancel_offer(neg), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_NULL);

    ASSERT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), parse(kLocalCaps), &neg), PJ_SUCCESS);
    // The peer accepts both lines, so after negotiation there is an active description at version
    // 100 with audio and video, which the following blocks build on.
    const std::string ans = kPeerHead + "m=audio 5000 RTP/AVP 0\r\nm=video 5002 RTP/AVP 97\r\n"
                                        "a=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1\r\n";
    ASSERT_EQ(pjmedia_sdp_neg_set_remote_answer(pool.get(), neg, parse(ans)), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), PJ_SUCCESS);

    // Sending the active description again keeps its version; cancelling goes back to DONE.
    const pjmedia_sdp_session* again = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_send_local_offer(pool.get(), neg, &again), PJ_SUCCESS);
    // Version 100 is kHead's. Nothing in the description changed, and a higher number would tell
    // the peer that something had.
    EXPECT_EQ(again->origin.version, 100u);
    ASSERT_EQ(pjmedia_sdp_neg_cancel_offer(neg), PJ_SUCCESS);
    // Cancelling now leads to DONE and not to NULL, because an agreed description exists from the
    // earlier negotiation and stays in force.
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_DONE);

    // A modified offer keeps the origin, bumps the version and keeps the dropped video line disabled.
    pjmedia_sdp_session* smaller = parse("v=0\r\no=other 1 1 IN IP4 10.9.9.9\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                                         "m=audio 40000 RTP/AVP 0\r\n");
    ASSERT_EQ(pjmedia_sdp_neg_modify_local_offer(pool.get(), neg, smaller), PJ_SUCCESS);
    const pjmedia_sdp_session* offer = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_neg_local(neg, &offer), PJ_SUCCESS);
    EXPECT_EQ(offer->origin.user, "-");
    EXPECT_EQ(offer->origin.id, 100u);
    // The step is one up from the active description's 100; the version 1 written in smaller plays
    // no part.
    EXPECT_EQ(offer->origin.version, 101u);
    EXPECT_EQ(offer->origin.addr, "10.0.0.1");
    // A later offer may not have fewer lines than the agreed description. The one-line session is
    // therefore filled up to two, the second being the old video line with port 0.
    ASSERT_EQ(offer->media_count, 2u);
    EXPECT_EQ(offer->media[1]->desc.media, "video");
    EXPECT_EQ(offer->media[1]->desc.port, 0u);
    // Dropping this offer also drops its version 101, which matters for the number expected of the
    // answer below.
    ASSERT_EQ(pjmedia_sdp_neg_cancel_offer(neg), PJ_SUCCESS);

    // A re-offer from the peer: this side's answer is the next version of its description.
    ASSERT_EQ(pjmedia_sdp_neg_set_remote_offer(pool.get(), neg, parse(kPeerHead + "m=audio 5000 RTP/AVP 0\r\n")),
              PJ_SUCCESS);
    EXPECT_EQ(pjmedia_sdp_neg_get_state(neg), PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER);
    ASSERT_EQ(pjmedia_sdp_neg_set_local_answer(pool.get(), neg, parse(kLocalCaps)), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, PJ_FALSE), PJ_SUCCESS);
    const pjmedia_sdp_session* a = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_local(neg, &a), PJ_SUCCESS);
    // The answer is 101 and not 102: the cancelled offer never became active, so counting starts
    // again from 100.
    EXPECT_EQ(a->origin.version, 101u);
    // An answer follows the offer's line count. The peer offered one line, so there is one, even
    // though kLocalCaps has two.
    EXPECT_EQ(a->media_count, 1u);

    // Invalid descriptions are refused at the door.
    pjmedia_sdp_session bad;
    // A default-constructed session has no origin filled in, and creation reports that right away
    // instead of leaving it to negotiate.
    EXPECT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), &bad, &neg), PJMEDIA_SDP_EINORIGIN);
}

// The clamp applied to each answered video line.
TEST_F(Neg, VideoAnswerClampTable)
{
    // Parameters are clamped one by one to the smaller value: an offer of 5 and 15 against a local
    // 8 and 30 gives 5 and 15, while 9 and 60 leaves 8 and 30. Only level-asymmetry-allowed=1 on
    // both sides turns this off. Bandwidth lines are paired by position, so 512000 against 256000
    // becomes 256000, the unpaired 600 stays, and an unpaired line of the offer is not added.
    struct Case {
        const char* name;
        std::string offerVideo;  // the offered video line's lines after "m="
        std::string localVideo;  // this side's video line's lines after "m="
        // The value includes the format number in front. In the last case it is 168 characters
        // long, over the limit of 159, so resolution stays at 8 although the offer says 5.
        std::string wantFmtp;    // the answer's fmtp value
        std::string wantBandw;   // the answer's bandwidth values, in order
    } cases[] = {
        {"offer's smaller resolution and fps win",
         "a=fmtp:97 packetization-mode=1;resolution=5;fps=15\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;fps=30\r\n",
         "97 packetization-mode=1;resolution=5;fps=15", ""},
        {"answer's smaller values stay",
         "a=fmtp:97 packetization-mode=1;resolution=9;fps=60\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;fps=30\r\n",
         "97 packetization-mode=1;resolution=8;fps=30", ""},
        {"level asymmetry on both sides keeps the answer's own",
         "a=fmtp:97 packetization-mode=1;resolution=5;fps=15;level-asymmetry-allowed=1\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;fps=30;level-asymmetry-allowed=1\r\n",
         "97 packetization-mode=1;resolution=8;fps=30;level-asymmetry-allowed=1", ""},
        {"level asymmetry on the answer side only is clamped",
         "a=fmtp:97 packetization-mode=1;resolution=5;fps=15\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;fps=30;level-asymmetry-allowed=1\r\n",
         "97 packetization-mode=1;resolution=5;fps=15;level-asymmetry-allowed=1", ""},
        {"level asymmetry 0 on both sides is clamped",
         "a=fmtp:97 packetization-mode=1;resolution=5;level-asymmetry-allowed=0\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;level-asymmetry-allowed=0\r\n",
         "97 packetization-mode=1;resolution=5;level-asymmetry-allowed=0", ""},
        {"missing fps is appended from the offer",
         "a=fmtp:97 packetization-mode=1;resolution=8;fps=20\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8\r\n",
         "97 packetization-mode=1;resolution=8;fps=20", ""},
        {"missing resolution goes before fps",
         "a=fmtp:97 packetization-mode=1;fps=20;resolution=4\r\n",
         "a=fmtp:97 packetization-mode=1\r\n",
         "97 packetization-mode=1;resolution=4;fps=20", ""},
        {"offer without parameters leaves the answer alone (both packetization mode 0)",
         "a=fmtp:97\r\n",
         "a=fmtp:97 resolution=8;fps=30\r\n",
         "97 resolution=8;fps=30", ""},
        {"offer without fmtp leaves the answer alone",
         "",
         "a=fmtp:97 resolution=8;fps=30\r\n",
         "97 resolution=8;fps=30", ""},
        {"the frame rate parameter is fps, not ftp",
         "a=fmtp:97 packetization-mode=1;ftp=5\r\n",
         "a=fmtp:97 packetization-mode=1;fps=30\r\n",
         "97 packetization-mode=1;fps=30", ""},
        {"bandwidth by position: the offer's smaller value; extra answer lines stay",
         "b=TIAS:256000\r\na=fmtp:97 packetization-mode=1\r\n",
         "b=TIAS:512000\r\nb=AS:600\r\na=fmtp:97 packetization-mode=1\r\n",
         "97 packetization-mode=1", "256000 600 "},
        {"bandwidth: the answer's smaller value stays",
         "b=TIAS:512000\r\nb=AS:100\r\na=fmtp:97 packetization-mode=1\r\n",
         "b=TIAS:256000\r\na=fmtp:97 packetization-mode=1\r\n",
         "97 packetization-mode=1", "256000 "},
        {"a rewrite above 159 characters keeps the previous text",
         "a=fmtp:97 packetization-mode=1;resolution=5\r\n",
         "a=fmtp:97 packetization-mode=1;resolution=8;sprop-parameter-sets=" + std::string(110, 'A') + "\r\n",
         "97 packetization-mode=1;resolution=8;sprop-parameter-sets=" + std::string(110, 'A'), ""},
    };
    for (const auto& c : cases) {
        // Each line: its bandwidth lines, the rtpmap, then its attributes.
        auto line = [](const std::string& media, const std::string& body) {
            // Bandwidth lines are collected apart from attributes because SDP places b= before a=
            // within a media line, and the rtpmap has to go between the two groups.
            std::string b, a;
            size_t pos = 0;
            while (pos < body.size()) {
                // Each line in the table ends in CRLF, and this scan relies on that: e + 2 takes
                // the line ending into the piece and is also where the next line starts.
                size_t e = body.find("\r\n", pos);
                std::string l = body.substr(pos, e + 2 - pos);
                (l.rfind("b=", 0) == 0 ? b : a) += l;
                pos = e + 2;
            }
            return media + b + "a=rtpmap:97 H264/90000\r\n" + a;
        };
        // Both sides use format 97 here, so no renumbering takes place and the expected fmtp text
        // differs from the local one only through the clamp.
        const std::string offerText = kPeerHead + line("m=video 5002 RTP/AVP 97\r\n", c.offerVideo);
        const std::string localText = kHead + line("m=video 40002 RTP/AVP 97\r\n", c.localVideo);
        const pjmedia_sdp_session* a = nullptr;
        ASSERT_EQ(answer(localText, offerText, &a), PJ_SUCCESS) << c.name;
        // The third argument picks the fmtp that belongs to format 97. Each local line in the
        // table has one, so a missing result means the negotiator lost it.
        const pjmedia_sdp_attr* fmtp = pjmedia_sdp_media_find_attr(a->media[0], "fmtp", "97");
        ASSERT_NE(fmtp, nullptr) << c.name;
        EXPECT_EQ(fmtp->value, c.wantFmtp) << c.name;
        // Each value is followed by a space, so two lines read "256000 600 " and a line without
        // bandwidth gives the empty string.
        std::string bandw;
        for (unsigned i = 0; i < a->media[0]->bandw_count; ++i)
            bandw += std::to_string(a->media[0]->bandw[i]->value) + " ";
        EXPECT_EQ(bandw, c.wantBandw) << c.name;
    }
}

TEST_F(Neg, AudioLinesAreNeverClamped)
{
    // Each limit in this offer is below the local one: 8000 against 40000, resolution 1 against 9,
    // fps 1 against 30. On a video line all three would be taken over.
    const std::string offer = kPeerHead + "m=audio 5000 RTP/AVP 96\r\nb=TIAS:8000\r\na=rtpmap:96 opus/48000/2\r\n"
                                          "a=fmtp:96 resolution=1;fps=1\r\n";
    const std::string local = kHead + "m=audio 40000 RTP/AVP 111\r\nb=TIAS:40000\r\na=rtpmap:111 opus/48000/2\r\n"
                                      "a=fmtp:111 resolution=9;fps=30\r\n";
    const pjmedia_sdp_session* a = nullptr;
    ASSERT_EQ(answer(local, offer, &a), PJ_SUCCESS);
    EXPECT_EQ(a->media[0]->bandw[0]->value, 40000u);
    // The format number changes from 111 to the offer's 96, so the fmtp has been rewritten, yet
    // its parameters are still the local ones.
    EXPECT_EQ(pjmedia_sdp_media_find_attr(a->media[0], "fmtp", "96")->value, "96 resolution=9;fps=30");
}
