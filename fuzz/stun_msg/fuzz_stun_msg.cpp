// STUN decoding over arbitrary bytes as a datagram and as a TCP stream (framed message by message as
// the TURN socket frames it), every decoded message encoded again and decoded back with the same
// attributes; ChannelData framing; the same bytes as an ICE "a=candidate" value.
#include "pjlib/log.h"
#include "pjnath/ice_session.h"
#include "pjnath/stun_msg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void check_one(const std::uint8_t* p, std::size_t n, unsigned options)
{
    pj_stun_msg msg;
    pj_size_t used = 0;
    if (pj_stun_msg_decode(p, n, options, &msg, &used) != PJ_SUCCESS)
        return;
    if (used > n)
        std::abort();
    pj_stun_msg_check_integrity(p, n, msg, "key");
    std::vector<std::uint8_t> out(PJ_STUN_MAX_PKT_LEN + 64);
    pj_size_t len = 0;
    if (pj_stun_msg_encode(msg, out.data(), out.size(), "key", &len) != PJ_SUCCESS)
        return;
    pj_stun_msg back;
    if (pj_stun_msg_decode(out.data(), len, PJ_STUN_IS_DATAGRAM, &back, nullptr) != PJ_SUCCESS)
        std::abort(); // what we write we must read
    if (back.attrs.size() != msg.attrs.size() || back.type != (msg.type & 0x3FFF))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    std::vector<std::uint8_t> buf(data, data + size); // exact size: reads past it are caught
    check_one(buf.data(), buf.size(), PJ_STUN_IS_DATAGRAM);

    // As a stream: whole messages one after the other; the reader always moves on.
    std::size_t at = 0;
    for (int rounds = 0; rounds < 64 && at < buf.size(); ++rounds) {
        const pj_ssize_t need = pj_turn_stream_msg_len(buf.data() + at, buf.size() - at);
        if (need <= 0 || static_cast<std::size_t>(need) > buf.size() - at)
            break;
        const std::uint8_t* m = buf.data() + at;
        if (pj_turn_is_channel_data(m, static_cast<std::size_t>(need))) {
            pj_uint16_t ch = 0;
            const pj_uint8_t* payload = nullptr;
            pj_size_t plen = 0, total = 0;
            if (pj_turn_channel_data_decode(m, static_cast<std::size_t>(need), true, &ch, &payload, &plen, &total) ==
                    PJ_SUCCESS &&
                (payload + plen > m + need || total != static_cast<std::size_t>(need)))
                std::abort();
        } else {
            check_one(m, static_cast<std::size_t>(need), 0);
        }
        at += static_cast<std::size_t>(need);
    }

    pj_ice_sess_cand cand;
    if (pj_ice_cand_from_sdp(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()), &cand) ==
        PJ_SUCCESS) {
        pj_ice_sess_cand again;
        if (pj_ice_cand_from_sdp(pj_ice_cand_to_sdp(cand), &again) != PJ_SUCCESS)
            std::abort();
    }
    return 0;
}
