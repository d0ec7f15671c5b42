// libFuzzer target for the SIP text parser and the stream framing. Every input is parsed from an
// exactly sized copy; a message that parses must print, and its print must parse again. One refused is
// parsed again with its bad headers kept as text, and that must print.
#include "pjsip/sip_msg.h"
#include "pjsip/sip_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    if (size)
        std::memcpy(buf.get(), data, size);
    const char* text = buf.get();

    pj_size_t framed = 0;
    if (pjsip_find_msg(text, size, PJ_FALSE, &framed) == PJ_SUCCESS && framed > size)
        std::abort();

    pj::PoolPtr pool = pj::makePool("fuzz", 4000, 4000);
    pjsip_parser_err_list errors;
    pjsip_msg* msg = pjsip_parse_msg(pool.get(), text, size, &errors);
    if (!msg) {
        // What a refused request's 400 is made from: headers that do not parse kept as text.
        if (pjsip_msg* kept = pjsip_parse_msg_salvage(pool.get(), text, size)) {
            static char out[65536];
            pjsip_msg_print(kept, out, sizeof out);
            pjsip_msg_clone(pool.get(), kept);
        }
        return 0;
    }
    static char out[65536];
    pj_ssize_t n = pjsip_msg_print(msg, out, sizeof out);
    if (n > 0) {
        pjsip_parser_err_list again;
        pjsip_msg* back = pjsip_parse_msg(pool.get(), out, static_cast<size_t>(n), &again);
        // Printing a parsed message must give text the parser accepts, and a plain body must come
        // back byte for byte (the printer may deflate it, the parser inflates it).
        if (!back)
            std::abort();
        const pjsip_msg_body* a = msg->body;
        const pjsip_msg_body* b = back->body;
        if (a && a->print_body == &pjsip_print_text_body && a->len > 0 &&
            (!b || b->len != a->len || std::memcmp(a->data, b->data, a->len) != 0))
            std::abort();
    }
    pjsip_msg_clone(pool.get(), msg);
    return 0;
}
