// Feeds outside bytes to the binary SIP reader as a TCP stream would: every framed packet is translated
// into SIP text. Nothing may crash, hang, read past the input or write past the text area.
#include "pjsip/sip_bin_reader.h"

#include "pj/log.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    sip_bin_init();
    sip_bin_set_sip_domains({"family.example.com", "sip.family.example.com", "", "", "", ""});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t left = size;
    std::string text;
    while (left > 0) {
        std::size_t n = 0;
        if (pjsip_find_sip_bin_msg(p, left, PJ_FALSE, &n) != PJ_SUCCESS || n == 0 || n > left)
            break;
        if (!sip_bin_is_keepalive(p, n))
            sip_bin_packet_to_text(reinterpret_cast<const std::uint8_t*>(p), n, &text);
        p += n;
        left -= n;
    }
    // The whole input as one datagram too.
    sip_bin_packet_to_text(data, size, &text);
    return 0;
}
