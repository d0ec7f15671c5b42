// Feeds outside bytes to the binary SIP reader as a TCP stream would: every framed packet is read into a
// message, directly and through its SIP text. Nothing may crash, hang, read past the input or write past
// the text area, and wherever the direct reading takes a packet its message must be the one the text
// reading gives. The same bytes as a body go through the binary form's deflate and must inflate back
// unchanged (its own block writer below 4 KiB, zlib above).
#include "pjsip/sip_bin_msg.h"
#include "pjsip/sip_bin_reader.h"
#include "msg_compare.h"

#include "pjlib/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    sip_bin_init();
    sip_bin_set_sip_domains({"family.example.com", "sip.family.example.com", "", "", "", ""});
    return 0;
}

namespace {

// Both readings of one packet; a disagreement is a fault of the direct reading.
void read_both(pj_pool_t* pool, const char* p, std::size_t n)
{
    pjsip_msg* direct = sip_bin_read_msg_direct(pool, p, n);
    if (direct != nullptr) {
        pj_pool_t* ref_pool = pj_pool_create(nullptr, "fuzz-ref", 8000, 8000, nullptr);
        const std::string diff =
            sipbintest::msg_difference(direct, pjsip_parse_sip_bin_msg_through_text(ref_pool, p, n, nullptr));
        pj_pool_release(ref_pool);
        if (!diff.empty()) {
            std::fprintf(stderr, "direct and text readings differ: %s\n", diff.c_str());
            std::abort();
        }
    }
    pjsip_parser_err_list err;
    pjsip_parse_sip_bin_msg(pool, p, n, &err);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pj_pool_t* pool = pj_pool_create(nullptr, "fuzz", 8000, 8000, nullptr);
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        std::size_t n = 0;
        if (pjsip_find_sip_bin_msg(p, left, PJ_FALSE, &n) != PJ_SUCCESS || n == 0 || n > left)
            break;
        if (!sip_bin_is_keepalive(p, n)) {
            read_both(pool, p, n);
            pj_pool_reset(pool);
        }
        p += n;
        left -= n;
    }
    // The whole input as one datagram too.
    read_both(pool, reinterpret_cast<const char*>(data), size);
    pj_pool_release(pool);

    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string z, back;
    if (size <= PJSIP_INFLATE_OUT_MAX && sip_bin_deflate(body, &z) == 0 &&
        (sip_bin_inflate(z, &back) != 0 || back != body))
        std::abort();
    return 0;
}
