#pragma once
// What a voice channel's receive path dropped or made up, counted for logs, tests and tools.
#include <atomic>

namespace voe {

struct channel_counters {
    std::atomic<unsigned> bad_packets{0};        // truncated RTP or RED, RED block past the end, undecodable
    std::atomic<unsigned> unknown_pt{0};         // payload types outside the codec list
    std::atomic<unsigned> unsupported_codec{0};  // payload types of the list without a decoder here (ISAC, ILBC)
    std::atomic<unsigned> concealed_frames{0};   // 10 ms frames made up for packets missing at their time
    std::atomic<unsigned> late_frames{0};        // of those, frames whose packet came after all (late, not lost)
    std::atomic<unsigned> recovered_by_red{0};   // redundant blocks that filled a gap before it was played
    std::atomic<unsigned> red_too_late{0};       // redundant blocks of frames already concealed
    std::atomic<unsigned> decrypt_failed{0};     // RTP and RTCP the channel's encryption refused (SRTP)
};

} // namespace voe
