// The discovery service's answer to a relay-path request: the input is the JSON body of a type 6 message
// (wrapped in a valid header), and, as it stands, a whole message. What the relay set-up reads of an answer
// (result, strategy, paths of addresses) must stay within its bounds; an answer that decodes is encoded
// again and must decode to the same paths.
#include "pjgslb/gslb_msg.h"
#include "pjlib/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The addresses of each path without the empty (zero) entries, as the relay set-up takes them.
std::vector<std::vector<std::uint32_t>> compact(const gslb_relay_path_response& r)
{
    std::vector<std::vector<std::uint32_t>> out;
    for (unsigned i = 0; i < r.path_cnt && i < GSLB_MAX_RELAY_PATHS; ++i) {
        out.emplace_back();
        for (std::uint32_t a : r.paths[i])
            if (a)
                out.back().push_back(a);
    }
    return out;
}

void check(const std::uint8_t* data, std::size_t size)
{
    gslb_msg msg;
    std::size_t rest = 0;
    if (gslb_msg_decode(&msg, data, size, &rest) != PJ_SUCCESS || msg.type != GSLB_MSG_RELAY_PATH_RESPONSE)
        return;
    const auto& r = msg.relay_path_rsp;
    if (r.path_cnt > GSLB_MAX_RELAY_PATHS)
        std::abort();
    std::uint8_t buf[GSLB_MSG_BUF_LEN];
    std::size_t len = 0;
    if (gslb_msg_encode(&msg, buf, sizeof buf, &len) != PJ_SUCCESS)
        return;
    gslb_msg again;
    if (gslb_msg_decode(&again, buf, len, &rest) != PJ_SUCCESS || again.relay_path_rsp.path_cnt != r.path_cnt ||
        compact(again.relay_path_rsp) != compact(r) || again.relay_path_rsp.strategy != r.strategy)
        std::abort();
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    if (size > GSLB_MSG_MAX_LEN - GSLB_MSG_HEADER_LEN)
        return 0;
    std::vector<std::uint8_t> whole(data, data + size);
    check(whole.data(), whole.size());
    std::vector<std::uint8_t> wrapped(GSLB_MSG_HEADER_LEN + size);
    put32(wrapped.data(), GSLB_MSG_MAGIC);
    put32(wrapped.data() + 4, std::uint32_t(wrapped.size()));
    put32(wrapped.data() + 8, GSLB_MSG_RELAY_PATH_RESPONSE);
    put32(wrapped.data() + 12, 1);
    if (size)
        std::memcpy(wrapped.data() + GSLB_MSG_HEADER_LEN, data, size);
    check(wrapped.data(), wrapped.size());
    return 0;
}
