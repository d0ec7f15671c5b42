// A peer's "relay-cand" values, one per line: each is read as the relay transport reads it; a value that
// reads is printed again and must read back to the same candidate. A private candidate's text also goes to
// the relay session's key reader.
#include "pjlib/log.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjrelay/relay_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool same(const pjmedia_sdp_relay_cand& a, const pjmedia_sdp_relay_cand& b)
{
    return a.type == b.type && a.comp_id == b.comp_id && std::strcmp(a.addr, b.addr) == 0 && a.port == b.port &&
           a.has_keys == b.has_keys && a.server_key == b.server_key && a.local_key == b.local_key &&
           a.alloc_num1 == b.alloc_num1 && a.alloc_key == b.alloc_key && a.alloc_num2 == b.alloc_num2;
}

// The key reader of the session, without a session: the same text rules (see the session's setter).
void readKeys(std::string_view text)
{
    auto at = text.find("private");
    if (at == std::string_view::npos)
        return;
    std::string rest(text.substr(at + 7, 64));
    unsigned long a = 0, b = 0;
    char tail = 0;
    (void)std::sscanf(rest.c_str(), " %lu %lu%c", &a, &b, &tail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string value = text.substr(pos, end - pos); // its own allocation: reads past it are caught
        pjmedia_sdp_relay_cand cand;
        if (pjmedia_sdp_relay_cand_parse(value, &cand) == PJ_SUCCESS) {
            char buf[PJMEDIA_RELAY_CAND_MAX_LEN + 1];
            int n = pjmedia_sdp_relay_cand_print(&cand, buf, sizeof buf);
            if (n > 0) {
                pjmedia_sdp_relay_cand again;
                if (pjmedia_sdp_relay_cand_parse(std::string_view(buf, std::size_t(n)), &again) != PJ_SUCCESS ||
                    !same(cand, again))
                    std::abort();
            }
        }
        readKeys(value);
        pos = end + 1;
    }
    return 0;
}
