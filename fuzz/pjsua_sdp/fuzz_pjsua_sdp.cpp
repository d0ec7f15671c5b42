// Feeds outside text to the user agent's readers of peer and discovery texts:
// - the relay path text and the TURN server text, read directly;
// - the text as a peer's session description: its relay path applied to a call the service marked,
//   its video profile read, and stream information made of every line against our own offer and
//   against itself (payload types and "fmtp" parameters).
// Nothing may crash, hang or read past the text.
#include "pjsua_call_ktrl.h"
#include "pjsua_call_rec.h"

#include "pjlib/log.h"
#include "pjmedia-sdp/sdp.h"
#include "pjsua/pjsua.h"
#include "pjsua/pjsua_media_backend.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kLocal[] = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                      "m=audio 4000 RTP/AVP 83 0 101\r\na=rtpmap:83 opus/16000\r\na=rtpmap:101 telephone-event/8000\r\n"
                      "a=fmtp:83 useinbandfec=1;usedtx=0\r\n"
                      "m=video 4002 RTP/AVP 96 116\r\na=rtpmap:96 H264/90000\r\na=rtpmap:116 red/90000\r\n"
                      "a=fmtp:96 profile-level-id=42e01f;packetization-mode=1\r\n";

void streamInfo(pj_pool_t* pool, const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote)
{
    pjsua_media_backend& backend = pjsua_media_backend_get();
    for (unsigned i = 0; i < remote->media_count && i < local->media_count; ++i) {
        pjmedia_stream_info si;
        backend.pjmedia_stream_info_from_sdp(&si, pool, local, remote, i);
        pjmedia_vid_stream_info vsi;
        backend.pjmedia_vid_stream_info_from_sdp(&vsi, pool, local, remote, i);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact copy: reading past the text is caught.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::memcpy(text.get(), data, size);

    pjsua_detail::RelayPath rp;
    pjsua_parse_relaypath(text.get(), size, &rp);
    std::string host;
    unsigned port = 0;
    pjsua_media_parse_turn_server(std::string_view(text.get(), size), &host, &port);

    pj::PoolPtr pool = pj::makePool("fuzz-sdp", 4000, 4000);
    pjmedia_sdp_session* remote = nullptr;
    if (pjmedia_sdp_parse(pool.get(), text.get(), size, &remote) != PJ_SUCCESS || !remote)
        return 0;
    pjsua_detail::Call call;
    call.relay_flag = true;
    pjsua_call_apply_relay_path(&call, remote);
    update_remote_ktrl_profile(&call, remote);

    std::string own(kLocal);
    pjmedia_sdp_session* local = nullptr;
    if (pjmedia_sdp_parse(pool.get(), own.data(), own.size(), &local) != PJ_SUCCESS || !local)
        std::abort();
    streamInfo(pool.get(), local, remote);
    streamInfo(pool.get(), remote, remote);
    return 0;
}
