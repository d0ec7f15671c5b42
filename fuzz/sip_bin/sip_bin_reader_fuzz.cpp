// Feeds outside bytes to the binary SIP reader as a TCP stream would: every framed packet is read into a
// message, directly and through its SIP text. Nothing may crash, hang, read past the input or write past
// the text area, and wherever the direct reading takes a packet its message must be the one the text
// reading gives. The same bytes as a body go through the binary form's deflate and must inflate back
// unchanged (its own block writer below 4 KiB, zlib above). Bodies are inflated by an own reader, which
// must take exactly what zlib's uncompress takes, with the same bytes: the input read as a deflated
// body, and its deflated form with one bit changed.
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
#include <zlib.h>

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

// The own inflate and zlib's on one deflated body: both refuse it, or both take it with the same bytes.
void inflate_both(const std::string& z)
{
    std::string ours, theirs(PJSIP_INFLATE_OUT_MAX, '\0');
    const bool ok = sip_bin_inflate(z, &ours) == Z_OK;
    uLongf n = theirs.size();
    const bool zok = uncompress(reinterpret_cast<Bytef*>(theirs.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                                z.size()) == Z_OK;
    theirs.resize(zok ? n : 0);
    if (ok != zok || ours != theirs) {
        std::fprintf(stderr, "own inflate %s, zlib %s\n", ok ? "takes" : "refuses", zok ? "takes" : "refuses");
        std::abort();
    }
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
    inflate_both(std::string(body));
    if (!z.empty() && size >= 2) {
        const std::size_t bit = (std::size_t{data[0]} << 8 | data[1]) % (z.size() * 8);
        z[bit / 8] = static_cast<char>(z[bit / 8] ^ (1 << (bit % 8)));
        inflate_both(z);
    }
    return 0;
}
