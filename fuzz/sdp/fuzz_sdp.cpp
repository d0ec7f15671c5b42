// libFuzzer target for the session description parser and the service attribute readers. A
// description that parses must print, its print must parse again and print the same text; every
// attribute is handed to the readers that peers' text reaches, and the description is negotiated
// as a remote offer and as a remote answer.
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjmedia-sdp/sdp_neg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

void readAttrs(unsigned count, pjmedia_sdp_attr* const attr[])
{
    for (unsigned i = 0; i < count; ++i) {
        const pjmedia_sdp_attr* a = attr[i];
        pjmedia_sdp_rtpmap map;
        pjmedia_sdp_fmtp fmtp;
        pjmedia_sdp_rtcp_attr rtcp;
        pjmedia_sdp_fmtp_params params;
        pjmedia_sdp_relay_cand cand;
        pjmedia_sdp_ktrl_remote_profile profile;
        if (a->name == "rtpmap")
            pjmedia_sdp_attr_get_rtpmap(a, &map);
        else if (a->name == "fmtp" && pjmedia_sdp_attr_get_fmtp(a, &fmtp) == PJ_SUCCESS)
            pjmedia_sdp_fmtp_params_parse(fmtp.fmt_param, &params);
        else if (a->name == "rtcp")
            pjmedia_sdp_attr_get_rtcp(a, &rtcp);
        else if (a->name == "relay-cand")
            pjmedia_sdp_relay_cand_parse(a->value, &cand);
        else if (a->name == "X-ktrl")
            pjmedia_sdp_ktrl_parse_profile(a->value, &profile);
    }
}

const char kLocal[] = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                      "m=audio 40000 RTP/AVP 111 0 101\r\na=sendrecv\r\na=rtpmap:111 opus/48000/2\r\n"
                      "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
                      "m=video 40002 RTP/AVP 97 102\r\nb=TIAS:512000\r\na=sendrecv\r\na=content:main\r\n"
                      "a=label:1\r\na=rtpmap:97 H264/90000\r\n"
                      "a=fmtp:97 packetization-mode=1;resolution=8;fps=30;efr=1;dfr=1;dadr=0\r\n"
                      "a=rtpmap:102 PSEUDO/90000\r\na=fmtp:102 packetization-mode=1;resolution=6\r\n";

// The peer's description as an offer to this side, and as an answer to this side's offer.
void negotiate(pj_pool_t* pool, const pjmedia_sdp_session* peer)
{
    pjmedia_sdp_session* local = nullptr;
    if (pjmedia_sdp_parse(pool, kLocal, sizeof kLocal - 1, &local) != PJ_SUCCESS)
        std::abort();
    pjmedia_sdp_neg* neg = nullptr;
    if (pjmedia_sdp_neg_create_w_remote_offer(pool, local, peer, &neg) == PJ_SUCCESS &&
        pjmedia_sdp_neg_negotiate(pool, neg, PJ_FALSE) == PJ_SUCCESS) {
        const pjmedia_sdp_session* answer = nullptr;
        if (pjmedia_sdp_neg_get_active_local(neg, &answer) != PJ_SUCCESS || pjmedia_sdp_validate(answer) != PJ_SUCCESS)
            std::abort(); // an answer this side built must be valid
    }
    if (pjmedia_sdp_neg_create_w_local_offer(pool, local, &neg) == PJ_SUCCESS &&
        pjmedia_sdp_neg_set_remote_answer(pool, neg, peer) == PJ_SUCCESS)
        pjmedia_sdp_neg_negotiate(pool, neg, PJ_FALSE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    if (size)
        std::memcpy(buf.get(), data, size);
    pj::PoolPtr pool = pj::makePool("fuzz", 4000, 4000);
    pjmedia_sdp_session* sdp = nullptr;
    if (pjmedia_sdp_parse(pool.get(), buf.get(), size, &sdp) != PJ_SUCCESS)
        return 0;
    readAttrs(sdp->attr_count, sdp->attr);
    for (unsigned i = 0; i < sdp->media_count; ++i)
        readAttrs(sdp->media[i]->attr_count, sdp->media[i]->attr);
    pjmedia_sdp_ktrl_roles roles;
    pjmedia_sdp_ktrl_read_roles(sdp, &roles);
    negotiate(pool.get(), sdp);

    static char out1[1 << 17], out2[1 << 17];
    int n1 = pjmedia_sdp_print(sdp, out1, sizeof out1);
    if (n1 < 0)
        return 0;
    pjmedia_sdp_session* back = nullptr;
    if (pjmedia_sdp_parse(pool.get(), out1, static_cast<size_t>(n1), &back) != PJ_SUCCESS)
        std::abort(); // a printed description must parse
    int n2 = pjmedia_sdp_print(back, out2, sizeof out2);
    if (n2 != n1 || std::memcmp(out1, out2, static_cast<size_t>(n1)) != 0)
        std::abort(); // and print the same text again
    pjmedia_sdp_session* clone = pjmedia_sdp_session_clone(pool.get(), sdp);
    if (pjmedia_sdp_session_cmp(sdp, clone) != PJ_SUCCESS)
        std::abort();
    return 0;
}
