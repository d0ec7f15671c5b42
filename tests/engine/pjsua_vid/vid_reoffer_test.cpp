// Operations that change the call's description: add, remove and change the direction of a video
// line. The re-offer is built from the active local description; only a confirmed session sends it.
#include "vid_fixture.h"

#include "pjmedia-sdp/sdp_neg.h"
#include "pjmedia/transport.h"
#include "pjsip-ua/sip_inv.h"

#include <set>

using namespace vidtest;
using pjsua_detail::Call;

namespace {

// A transport that only has an address (the line builders read the line's RTP address).
class IdleTransport : public pjmedia_transport {
public:
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
};

class VidReoffer : public VidFixture {
protected:
    // The call only borrows this session. It dies with the fixture, which is why TearDown takes
    // the pointer out of the call first.
    pjsip_inv_session inv;

    // A call whose negotiation of local/remote is done, with transports on both lines.
    Call& negotiated_call(const std::vector<Line>& local, const std::vector<Line>& remote)
    {
        // Both lists need at least two entries, audio first and video second, because the lines
        // are matched by index.
        Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
        for (unsigned i = 0; i < 2; ++i) {
            c.media_prov[i].tp = new IdleTransport; // owned by the line (a port-0 line closes it)
            // A disabled line has no port to copy, so it gets 4000 + 2 * i instead: the video line
            // at index 1 gets 4002.
            pj_sockaddr_in_init(&c.media_prov[i].rtp_addr, "10.0.0.1", static_cast<int>(local[i].port ? local[i].port : 4000 + 2 * i));
        }
        const std::string lt = sdp_text("10.0.0.1", local), rt = sdp_text("10.0.0.2", remote);
        pjmedia_sdp_neg* neg = nullptr;
        // A full offer and answer is run here because the re-offer starts from the negotiator's
        // active local description, which exists only once negotiation is done. The update below
        // works on its own parsed copies of the same two texts.
        EXPECT_EQ(pjmedia_sdp_neg_create_w_local_offer(pool.get(), parse(lt), &neg), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_sdp_neg_set_remote_answer(pool.get(), neg, parse(rt)), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, 0), PJ_SUCCESS);
        inv.neg = neg;
        inv.pool = pool.get();
        // Building a re-offer works in this state, but pjsua_call_set_vid_strm refuses it, which
        // the first test relies on.
        inv.state = PJSIP_INV_STATE_EARLY;
        c.inv = &inv;
        EXPECT_EQ(update(c, lt, rt), PJ_SUCCESS);
        return c;
    }

    void TearDown() override
    {
        // An active line and its provisional copy can share one transport, so the pointers go
        // through a set and each transport is closed once. The scan covers every slot instead of
        // the active count, since an added line has its transport on a provisional slot beyond it.
        // Both pointers are cleared so that the base TearDown meets no closed transport.
        for (Call* c : calls) {
            c->inv = nullptr;
            std::set<pjmedia_transport*> owned;
            for (unsigned i = 0; i < PJSUA_MAX_CALL_MEDIA; ++i) {
                owned.insert(c->media[i].tp);
                owned.insert(c->media_prov[i].tp);
                c->media[i].tp = c->media_prov[i].tp = nullptr;
            }
            // Slots without a transport have put a null pointer into the set.
            owned.erase(nullptr);
            for (pjmedia_transport* t : owned)
                pjmedia_transport_close(t);
        }
        VidFixture::TearDown();
    }
};

TEST_F(VidReoffer, RemoveAndChangeDirectionRewriteTheActiveDescription)
{
    Call& c = negotiated_call({audio(4000), video(4002)}, {audio(5000), video(5002)});
    const unsigned vid_cnt = c.opt.vid_cnt;

    pjsua_call_vid_strm_op_param recv_only;
    // The direction is seen from this side: decoding only becomes recvonly in the description.
    // med_idx keeps its default, and the operation must then pick the video line at index 1 and
    // leave the audio line alone.
    recv_only.dir = PJMEDIA_DIR_DECODING;
    pjmedia_sdp_session* sdp = nullptr;
    ASSERT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_CHANGE_DIR, recv_only, pool.get(), &sdp),
              PJ_SUCCESS);
    ASSERT_EQ(sdp->media_count, 2u);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(sdp, sdp->media[1]), PJMEDIA_SDP_DIR_RECVONLY);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(sdp, sdp->media[0]), PJMEDIA_SDP_DIR_SENDRECV);

    // An m= line keeps its position for the whole session, so a removed line stays at index 1 and
    // is marked by port 0. The count in the options drops at once, before anything is sent.
    ASSERT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_REMOVE, {}, pool.get(), &sdp), PJ_SUCCESS);
    EXPECT_EQ(sdp->media[1]->desc.port, 0u);
    EXPECT_NE(sdp->media[0]->desc.port, 0u);
    EXPECT_EQ(c.opt.vid_cnt, vid_cnt - 1);
    EXPECT_EQ(c.media_prov[1].tp_st, PJSUA_MED_TP_DISABLED);

    // Only a confirmed session re-offers.
    EXPECT_EQ(pjsua_call_set_vid_strm(0, PJSUA_CALL_VID_STRM_CHANGE_DIR, &recv_only), PJSIP_ESESSIONSTATE);
    EXPECT_TRUE(logged("Can not re-INVITE call that is not confirmed"));
}

TEST_F(VidReoffer, ChangeDirectionRebuildsADeactivatedLine)
{
    Line off = video(0);
    // Both sides give the video line port 0, so it is negotiated as disabled.
    Call& c = negotiated_call({audio(4000), off}, {audio(5000), video(0)});
    ASSERT_EQ(c.media_prov[1].tp, nullptr); // the update closed the disabled line's transport
    // The line gets a new transport and address, as a channel set-up would leave it, so that there
    // is something to rebuild it from. TearDown closes this transport through media_prov.
    c.media_prov[1].tp = new IdleTransport;
    pj_sockaddr_in_init(&c.media_prov[1].rtp_addr, "10.0.0.1", 4002);
    c.media_prov[1].vid_enabled = 1;

    pjsua_call_vid_strm_op_param send_only;
    send_only.med_idx = 1;
    send_only.dir = PJMEDIA_DIR_ENCODING;
    pjmedia_sdp_session* sdp = nullptr;
    ASSERT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_CHANGE_DIR, send_only, pool.get(), &sdp),
              PJ_SUCCESS);
    const pjmedia_sdp_media* m = sdp->media[1];
    EXPECT_EQ(m->desc.media, "video");
    // The port must come from the line's RTP address, since the active description still has 0 for
    // it.
    EXPECT_EQ(m->desc.port, 4002u);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(sdp, m), PJMEDIA_SDP_DIR_SENDONLY);
    const pjmedia_sdp_attr* content = pjmedia_sdp_media_find_attr(m, "content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->value, "main");
}

TEST_F(VidReoffer, AddGivesANewLineItsOwnTransport)
{
    Call& c = negotiated_call({audio(4000), video(4002)}, {audio(5000), video(5002)});
    pjsua_acc_config acc;
    acc.id = "sip:alice@127.0.0.1";
    // Adding the account must not start a registration; the test only needs a valid acc_id in the
    // call.
    acc.register_on_acc_add = false;
    ASSERT_EQ(pjsua_acc_add(&acc, PJ_TRUE, &c.acc_id), PJ_SUCCESS);
    const unsigned vid_cnt = c.opt.vid_cnt;

    pjsua_call_vid_strm_op_param p;
    p.dir = PJMEDIA_DIR_DECODING;
    pjmedia_sdp_session* sdp = nullptr;
    ASSERT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_ADD, p, pool.get(), &sdp), PJ_SUCCESS);
    ASSERT_EQ(sdp->media_count, 3u);
    const pjmedia_sdp_media* m = sdp->media[2];
    EXPECT_EQ(m->desc.media, "video");
    EXPECT_NE(m->desc.port, 0u);
    EXPECT_EQ(m->desc.port, c.media_prov[2].rtp_addr.port);
    EXPECT_NE(c.media_prov[2].tp, nullptr);
    EXPECT_EQ(pjmedia_sdp_media_get_dir(sdp, m), PJMEDIA_SDP_DIR_RECVONLY);
    // The provisional count and the video count grow while the description is built, not when a
    // re-offer is sent.
    EXPECT_EQ(c.med_prov_cnt, 3u);
    EXPECT_EQ(c.opt.vid_cnt, vid_cnt + 1);
}

TEST_F(VidReoffer, NotFoundAndRefusedLines)
{
    Call& c = negotiated_call({audio(4000), video(4002)}, {audio(5000), video(5002)});
    pjmedia_sdp_session* sdp = nullptr;
    pjsua_call_vid_strm_op_param audio_line;
    // Index 0 exists but is an audio line, and index 7 lies past the two lines of the call. Both
    // give PJ_EINVAL, so a bad index is not replaced by some other video line.
    audio_line.med_idx = 0;
    EXPECT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_REMOVE, audio_line, pool.get(), &sdp), PJ_EINVAL);
    pjsua_call_vid_strm_op_param beyond;
    beyond.med_idx = 7;
    EXPECT_EQ(pjsua_detail::vid_reoffer_sdp(&c, PJSUA_CALL_VID_STRM_CHANGE_DIR, beyond, pool.get(), &sdp), PJ_EINVAL);
    // A call without a session gives PJ_EINVALIDOP, unlike the session in the early state, which
    // gives PJSIP_ESESSIONSTATE.
    c.inv = nullptr;
    EXPECT_EQ(pjsua_call_set_vid_strm(0, PJSUA_CALL_VID_STRM_REMOVE, nullptr), PJ_EINVALIDOP);
}

} // namespace
