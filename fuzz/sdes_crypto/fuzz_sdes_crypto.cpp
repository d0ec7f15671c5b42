// A peer's crypto lines: the input's first byte picks the decoder flags, the rest is text. Every line is
// read as an attribute value and decoded as a key text; then the lines go as "a=crypto" attributes into
// an offer for an answering SRTP wrapper and into an answer for an offering one (every use), which must
// refuse them cleanly or key themselves.
#include "pjlib/base64.h"
#include "pjlib/log.h"
#include "pjlib/pool.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-srtp/transport_srtp.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NullTransport final : pjmedia_transport {
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
};

pjmedia_sdp_session* parse(pj_pool_t* pool, const std::string& media)
{
    std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + media;
    pjmedia_sdp_session* sdp = nullptr;
    return pjmedia_sdp_parse(pool, text.data(), text.size(), &sdp) == PJ_SUCCESS ? sdp : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return pjmedia_srtp_init_lib() == PJ_SUCCESS;
    }();
    if (!init || size == 0)
        return 0;
    const unsigned flags = (data[0] & 1 ? BASE64_FLAG_STRICT : 0) | (data[0] & 2 ? BASE64_FLAG_LINES : 0);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l) && lines.size() < 8;) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    std::string attrs;
    for (const std::string& l : lines) {
        pjmedia_sdes_crypto c;
        if (pjmedia_sdes_parse(l, &c) == PJ_SUCCESS)
            (void)pjmedia_sdes_print(c.tag, c.suite, c.key);
        // the key text alone, into an output of exactly the bound and one of a random smaller size
        std::vector<unsigned char> out(Base64Decode(l.data(), l.size(), nullptr, 0));
        int result = 0;
        std::size_t bad = 0;
        std::size_t n = Base64DecodeEx(l.data(), l.size(), out.data(), out.size(), flags, &bad, &result);
        if (n > out.size() || (result == BASE64_BAD_CHARACTER && bad >= l.size()))
            __builtin_trap();
        std::vector<unsigned char> small(out.size() / 2);
        Base64DecodeEx(l.data(), l.size(), small.data(), small.size(), flags, &bad, &result);
        if (l.find_first_of("\r\n") == std::string::npos)
            attrs += "a=crypto:" + l + "\r\n";
    }

    for (const char* profile : {"RTP/AVP", "RTP/SAVP"}) {
        for (pjmedia_srtp_use use : {PJMEDIA_SRTP_DISABLED, PJMEDIA_SRTP_OPTIONAL, PJMEDIA_SRTP_MANDATORY}) {
            pj::PoolPtr pool = pj::makePool("fuzz", 4000, 4000);
            pjmedia_sdp_session* peer = parse(pool.get(), std::string("m=audio 4000 ") + profile + " 0\r\n" + attrs);
            pjmedia_sdp_session* mine = parse(pool.get(), "m=audio 4002 RTP/AVP 0\r\n");
            if (!peer || !mine)
                continue;
            pjmedia_srtp_setting s;
            s.use = use;
            // the peer's text as the answer to our offer
            pjmedia_transport* offerer = nullptr;
            if (pjmedia_transport_srtp_create(new NullTransport, &s, &offerer) == PJ_SUCCESS) {
                if (offerer->encode_sdp(pool.get(), mine, nullptr, 0) == PJ_SUCCESS)
                    offerer->media_start(pool.get(), mine, peer, 0);
                pjmedia_transport_close(offerer);
            }
            // the peer's text as an offer we answer
            pjmedia_sdp_session* answer = parse(pool.get(), "m=audio 4002 RTP/AVP 0\r\n");
            pjmedia_transport* answerer = nullptr;
            if (answer && pjmedia_transport_srtp_create(new NullTransport, &s, &answerer) == PJ_SUCCESS) {
                if (answerer->media_create(pool.get(), 0, peer, 0) == PJ_SUCCESS &&
                    answerer->encode_sdp(pool.get(), answer, peer, 0) == PJ_SUCCESS)
                    answerer->media_start(pool.get(), answer, peer, 0);
                pjmedia_transport_close(answerer);
            }
        }
    }
    return 0;
}
