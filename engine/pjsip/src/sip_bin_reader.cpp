// The binary reader: attribute scanner, per-attribute text transformers and packet framing.
#include "pjsip/sip_bin_reader.h"

#include "sip_bin_codec.h"
#include "sip_bin_util.h"

#include <charconv>
#include <cstring>

namespace {

constexpr const char* kScanner = "sip_bin_scanner.c";
constexpr const char* kParser = "sip_bin_parser.c";

using pj::get_be16;
using pj::get_be32;

// Bounded text output of one transformer.
class TextOut {
public:
    TextOut(char* p, std::size_t space) : p_(p), space_(space) {}

    bool put(std::string_view s)
    {
        if (s.size() > space_ - n_)
            return false;
        std::memcpy(p_ + n_, s.data(), s.size());
        n_ += s.size();
        return true;
    }
    bool put_c(const char* s) { return s == nullptr || put(std::string_view(s)); }
    template <typename T>
    bool put_num(T v)
    {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    bool put_ipv4(const std::uint8_t* x)
    {
        std::uint32_t a = get_be32(x) ^ sipbin::kMagicCookie;
        return put_num(a >> 24) && put(".") && put_num((a >> 16) & 0xFF) && put(".") && put_num((a >> 8) & 0xFF) &&
               put(".") && put_num(a & 0xFF);
    }
    bool put_hex(const std::uint8_t* bytes, std::size_t n)
    {
        if (2 * n > space_ - n_)
            return false;
        binarybuf2hexstring(bytes, n, p_ + n_, 2 * n);
        n_ += 2 * n;
        return true;
    }
    std::size_t size() const { return n_; }

private:
    char* p_;
    std::size_t space_;
    std::size_t n_ = 0;
};

// Common frame of a transformer: checks the bytes the attribute needs, reports consumption and length.
template <typename F>
bool transform(std::size_t need, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
               std::size_t* text_len, F&& write)
{
    if (avail < need)
        return false;
    TextOut out(text, space);
    if (!write(out))
        return false;
    *consumed = need;
    *text_len = out.size();
    return true;
}

// --- Strings ----------------------------------------------------------------------------------------

struct StringText {
    const char* prefix = nullptr;
    const char* suffix = nullptr;
    bool allow_empty = false;
};

constexpr std::array<StringText, 256> make_string_texts()
{
    std::array<StringText, 256> t{};
    t[SIP_BIN_UA] = {"User-Agent: ", nullptr, true};
    t[SIP_BIN_P_KTRL_FEATURE] = {"P-KTRL-Feature: "};
    t[SIP_BIN_P_REGISTRAR_ERROR] = {"P-Registrar-Error: "};
    t[SIP_BIN_URI_USERINFO] = {nullptr, "@"};
    t[SIP_BIN_URI_DOMAIN] = {};
    t[SIP_BIN_VIA_BRANCH_COMMON] = {";branch=z9hG4bK"};
    t[SIP_BIN_VIA_I] = {";i="};
    t[SIP_BIN_INSTANCE] = {"+sip.instance=\"", "\""};
    t[SIP_BIN_AUTH_REALM] = {"realm=\"", "\""};
    t[SIP_BIN_AUTH_NONCE] = {"nonce=\"", "\""};
    t[SIP_BIN_AUTH_USER] = {"username=\"", "\""};
    t[SIP_BIN_REASON_TEXT] = {"text=\"", "\""};
    t[SIP_BIN_TOKEN_REALM] = {"r=\"", "\""};
    t[SIP_BIN_TOKEN_STRING] = {"t=\"", "\""};
    t[SIP_BIN_BODY] = {"\r\n"};
    t[SIP_BIN_CONTENT_TYPE_STR] = {"c: "};
    t[SIP_BIN_REASON_PHRASE_TEXT] = {nullptr, nullptr, true};
    t[SIP_BIN_OPAQUE_ATTR] = {};
    t[SIP_BIN_OPAQUE_ATTR_LONG] = {};
    return t;
}
constexpr auto kStringTexts = make_string_texts();

bool t_string(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
              std::size_t* text_len)
{
    const std::uint8_t id = a[0];
    const bool is_long = sip_bin_parser_handler[id].value_type == SIP_BIN_VT_LONG_STRING;
    const std::size_t hdr = is_long ? 3 : 2;
    if (avail < hdr)
        return false;
    const std::size_t len = is_long ? get_be16(a + 1) : a[1];
    const StringText& st = kStringTexts[id];
    if (len == 0 && !st.allow_empty)
        return false;
    return transform(hdr + len, avail, consumed, text, space, text_len, [&](TextOut& o) {
        return o.put_c(st.prefix) && o.put(std::string_view(reinterpret_cast<const char*>(a + hdr), len)) &&
               o.put_c(st.suffix);
    });
}

// --- Fixed-width numbers and constant texts --------------------------------------------------------------

struct NumberText {
    const char* prefix = nullptr;
    std::uint8_t width = 0;
    bool is_signed = false;
};

constexpr std::array<NumberText, 256> make_number_texts()
{
    std::array<NumberText, 256> t{};
    t[SIP_BIN_CONTENT_LEN] = {"l: ", 2};
    t[SIP_BIN_RSEQ] = {"RSeq: ", 4, true};
    t[SIP_BIN_MIN_SE] = {"Min-SE: ", 2};
    t[SIP_BIN_EXPIRES] = {"Expires: ", 4, true};
    t[SIP_BIN_FLOW_TIMER] = {"Flow-Timer: ", 2};
    t[SIP_BIN_REG_ID] = {"reg-id=", 1};
    t[SIP_BIN_CONTACT_EXPIRES] = {"expires=", 4, true};
    t[SIP_BIN_REASON_CAUSE] = {"cause=", 2};
    t[SIP_BIN_STATUS_CODE] = {nullptr, 2};
    return t;
}
constexpr auto kNumberTexts = make_number_texts();

bool t_number(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
              std::size_t* text_len)
{
    const NumberText& nt = kNumberTexts[a[0]];
    return transform(1u + nt.width, avail, consumed, text, space, text_len, [&](TextOut& o) {
        if (!o.put_c(nt.prefix))
            return false;
        switch (nt.width) {
        case 1: return o.put_num(unsigned{a[1]});
        case 2: return o.put_num(unsigned{get_be16(a + 1)});
        default: return nt.is_signed ? o.put_num(static_cast<std::int32_t>(get_be32(a + 1))) : o.put_num(get_be32(a + 1));
        }
    });
}

const char* constant_text(std::uint8_t id)
{
    switch (id) {
    case SIP_BIN_URI_TRANSPORT_TCP: return ";transport=tcp";
    case SIP_BIN_URI_OB: return ";ob";
    case SIP_BIN_URI_LR: return ";lr";
    case SIP_BIN_SUPPORTED: return "Supported: replaces, 100rel, timer, norefersub, path, outbound";
    case SIP_BIN_URI_SCHEME_SIP: return "sip:";
    case SIP_BIN_URI_SCHEME_SIPS: return "sips:";
    case SIP_BIN_URI_SCHEME_TEL: return "tel:";
    case SIP_BIN_ALLOW: return "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS";
    default: return "";
    }
}

bool t_constant(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
                std::size_t* text_len)
{
    return transform(1, avail, consumed, text, space, text_len,
                     [&](TextOut& o) { return o.put_c(constant_text(a[0])); });
}

// --- Dictionary ids ------------------------------------------------------------------------------------

bool t_dict(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
            std::size_t* text_len)
{
    return transform(2, avail, consumed, text, space, text_len, [&](TextOut& o) {
        const unsigned v = a[1];
        std::string domain;
        switch (a[0]) {
        case SIP_BIN_CONTENT_TYPE: {
            const char* s = sip_bin2text_query_content_type_str(v);
            return s && o.put("c: ") && o.put(s);
        }
        case SIP_BIN_METHOD: {
            const char* s = sip_bin2text_query_method_str(v);
            return s && o.put(s);
        }
        case SIP_BIN_REASON_PROTO: {
            const char* s = sip_bin2text_query_reason_proto_str(v);
            return s && o.put(s);
        }
        case SIP_BIN_AUTH_REALM_ID:
            return sip_bin2text_query_sip_domain_str(v, &domain) && o.put("realm=\"") && o.put(domain) && o.put("\"");
        case SIP_BIN_TOKEN_REALM_ID:
            return sip_bin2text_query_sip_domain_str(v, &domain) && o.put("r=\"") && o.put(domain) && o.put("\"");
        case SIP_BIN_URI_DOMAIN_ID:
            return sip_bin2text_query_sip_domain_str(v, &domain) && o.put(domain);
        case SIP_BIN_P_SDK_NETTYPE:
            // An id outside the dictionary writes the prefix alone.
            return o.put("P-SDK-NetType: ") && o.put_c(sip_bin2text_query_nettype_str(v));
        default: return false;
        }
    });
}

bool t_cseq(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
            std::size_t* text_len)
{
    return transform(6, avail, consumed, text, space, text_len, [&](TextOut& o) {
        const char* m = sip_bin2text_query_method_str(a[5]);
        return m && o.put("CSeq: ") && o.put_num(static_cast<std::int32_t>(get_be32(a + 1))) && o.put(" ") && o.put(m);
    });
}

bool t_rack(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
            std::size_t* text_len)
{
    return transform(10, avail, consumed, text, space, text_len, [&](TextOut& o) {
        const char* m = sip_bin2text_query_method_str(a[9]);
        return m && o.put("Rack: ") && o.put_num(static_cast<std::int32_t>(get_be32(a + 1))) && o.put(" ") &&
               o.put_num(static_cast<std::int32_t>(get_be32(a + 5))) && o.put(" ") && o.put(m);
    });
}

// --- Bit sets -----------------------------------------------------------------------------------------

template <typename Lookup>
bool put_bits(TextOut& o, unsigned bits, unsigned count, Lookup lookup)
{
    if (bits == 0)
        return false;
    bool first = true;
    for (unsigned i = 0; i < count; ++i) {
        const char* name = lookup(i, bits);
        if (name == nullptr)
            continue;
        if (!first && !o.put(","))
            return false;
        if (!o.put(name))
            return false;
        first = false;
    }
    return true;
}

bool t_bits(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
            std::size_t* text_len)
{
    switch (a[0]) {
    case SIP_BIN_AUTH_QOP:
        return transform(2, avail, consumed, text, space, text_len, [&](TextOut& o) {
            return o.put("qop=") && put_bits(o, a[1], SIP_BIN_QOP_COUNT, sip_bin2text_query_auth_qop_str);
        });
    case SIP_BIN_P_KTRL_FLAG:
        return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
            return o.put("P-KTRL-Flag: ") &&
                   put_bits(o, get_be16(a + 1), SIP_BIN_KTRL_FLAG_COUNT, sip_bin2text_query_ktrl_flag_str);
        });
    case SIP_BIN_REQUIRE:
        return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
            return o.put("Require: ") &&
                   put_bits(o, get_be16(a + 1), SIP_BIN_OPTION_TAG_COUNT, sip_bin2text_query_sipOptionTag_str);
        });
    case SIP_BIN_P_SDK_CAPABILITY:
        return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
            const unsigned bits = get_be16(a + 1);
            char digits[16];
            for (unsigned i = 0; i < 16; ++i)
                digits[i] = (bits & (1u << i)) ? '1' : '0';
            return o.put("P-SDK-Capability: ") && o.put(std::string_view(digits, 16));
        });
    default: return false;
    }
}

// --- Addresses, ports and branches ------------------------------------------------------------------------

bool t_addr(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
            std::size_t* text_len)
{
    switch (a[0]) {
    case SIP_BIN_URI_HOST:
        return transform(5, avail, consumed, text, space, text_len, [&](TextOut& o) { return o.put_ipv4(a + 1); });
    case SIP_BIN_VIA_RECEIVED:
        return transform(5, avail, consumed, text, space, text_len,
                         [&](TextOut& o) { return o.put(";received=") && o.put_ipv4(a + 1); });
    case SIP_BIN_URI_PORT:
        return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
            return o.put(":") && o.put_num(unsigned{static_cast<std::uint16_t>(get_be16(a + 1) ^ sipbin::kPortMask)});
        });
    case SIP_BIN_VIA_RPORT:
        return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
            const unsigned port = static_cast<std::uint16_t>(get_be16(a + 1) ^ sipbin::kPortMask);
            return o.put(";rport") && (port == 0 || (o.put("=") && o.put_num(port)));
        });
    default: return false;
    }
}

bool t_kam_branch(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
                  std::size_t* text_len)
{
    return transform(10, avail, consumed, text, space, text_len, [&](TextOut& o) {
        char buf[8];
        std::size_t n = 0;
        const std::uint32_t ids[3] = {get_be32(a + 1), get_be32(a + 5), a[9]};
        if (!o.put(";branch=z9hG4bK"))
            return false;
        for (int i = 0; i < 3; ++i) {
            if ((i > 0 && !o.put(".")) || !sip_bin_reversed_hex_print(ids[i], buf, sizeof buf, &n) ||
                !o.put(std::string_view(buf, n)))
                return false;
        }
        return true;
    });
}

// Hex-packed values (14, 42, 53, 58, 70): the entry's prefix, 2 * fixed_len digits, its suffix.
bool t_hex(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
           std::size_t* text_len)
{
    const auto& e = sip_bin_parser_handler[a[0]];
    return transform(1u + e.fixed_len, avail, consumed, text, space, text_len, [&](TextOut& o) {
        return o.put_c(e.text_prefix) && o.put_hex(a + 1, e.fixed_len) && o.put_c(e.text_suffix);
    });
}

// The nonce count travels as a 16-bit number and reads back as the 8 hexadecimal digits of RFC 2617.
bool t_nc(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
          std::size_t* text_len)
{
    return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
        const std::uint8_t bytes[4] = {0, 0, a[1], a[2]};
        return o.put("nc=") && o.put_hex(bytes, 4);
    });
}

bool t_sess_expires(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
                    std::size_t* text_len)
{
    return transform(4, avail, consumed, text, space, text_len, [&](TextOut& o) {
        if (!o.put("Session-Expires: ") || !o.put_num(unsigned{get_be16(a + 1)}))
            return false;
        const char* r = sip_bin2text_query_refresher_str(a[3]);
        if (r == nullptr || *r == '\0')
            return true;
        return o.put(";refresher=") && o.put(r);
    });
}

bool t_phrase_id(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
                 std::size_t* text_len)
{
    return transform(3, avail, consumed, text, space, text_len, [&](TextOut& o) {
        const pj_str_t* s = pjsip_status_text_by_index(get_be16(a + 1));
        return s && o.put(s->view());
    });
}

bool t_version(const std::uint8_t*, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
               std::size_t* text_len)
{
    return transform(2, avail, consumed, text, space, text_len, [](TextOut&) { return true; });
}

// Generic id-to-text transformer (90, 91): prefix, the looked-up text, suffix.
bool sip_bin_generic_id2text_trans(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text,
                                   std::size_t space, std::size_t* text_len)
{
    const auto& e = sip_bin_parser_handler[a[0]];
    if (e.value_type != SIP_BIN_VT_FIXED)
        return false;
    if (e.fixed_len > 0 && avail <= e.fixed_len)
        return false;
    const char* looked_up = nullptr;
    if (e.fixed_len > 0) {
        if (e.id2text == nullptr) {
            SIP_BIN_LOG(3, (kParser, "sip bin parser error: id2txt transformer is NULL (attr:%u)", unsigned{a[0]}));
            return false;
        }
        looked_up = e.id2text(e.fixed_len == 1 ? a[1] : get_be16(a + 1));
        if (looked_up == nullptr)
            return false;
    }
    return transform(1u + e.fixed_len, avail, consumed, text, space, text_len, [&](TextOut& o) {
        return o.put_c(e.text_prefix) && o.put_c(looked_up) && o.put_c(e.text_suffix);
    });
}

// --- Nested texts -------------------------------------------------------------------------------------------

struct NestedText {
    const char* begin = nullptr;
    const char* separator = nullptr;
    const char* end = nullptr;
};

constexpr std::array<NestedText, 256> make_nested_texts()
{
    std::array<NestedText, 256> t{};
    t[SIP_BIN_MSG] = {nullptr, "\r\n", "\r\n\r\n"};
    t[SIP_BIN_REQUEST_LINE] = {nullptr, " ", " SIP/2.0\r\nMax-Forwards: 70"};
    t[SIP_BIN_RR] = {"Record-Route: "};
    t[SIP_BIN_ROUTE] = {"Route: "};
    t[SIP_BIN_PATH] = {"Path: "};
    t[SIP_BIN_VIA_TCP] = {"v: SIP/2.0/TCP "};
    t[SIP_BIN_VIA_UDP] = {"v: SIP/2.0/UDP "};
    t[SIP_BIN_VIA_TLS] = {"v: SIP/2.0/TLS "};
    t[SIP_BIN_FROM] = {"f: ", ";"};
    t[SIP_BIN_TO] = {"t: ", ";"};
    t[SIP_BIN_CONTACT] = {"m: ", ","};
    t[SIP_BIN_WWW_AUTHENTICATE] = {"WWW-Authenticate: Digest ", ","};
    t[SIP_BIN_PROXY_AUTHENTICATE] = {"Proxy-Authenticate: Digest ", ","};
    t[SIP_BIN_PROXY_AUTHORIZATION] = {"Proxy-Authorization: Digest ", ","};
    t[SIP_BIN_AUTHORIZATION] = {"Authorization: Digest ", ","};
    t[SIP_BIN_WWW_AUTHENTICATE_COOKIE] = {"WWW-Authenticate: Cookie ", ","};
    t[SIP_BIN_PROXY_AUTHENTICATE_COOKIE] = {"Proxy-Authenticate: Cookie ", ","};
    t[SIP_BIN_STATUS_LINE] = {"SIP/2.0 ", " "};
    t[SIP_BIN_P_EXT_TOKEN] = {"P-Ext-Token: ", ","};
    t[SIP_BIN_REASON_HDR] = {"Reason: ", ";"};
    t[SIP_BIN_REQ_LIN_URI] = {};
    t[SIP_BIN_URI] = {"<", nullptr, ">"};
    t[SIP_BIN_AUTH_URI] = {"uri=\"", nullptr, "\""};
    t[SIP_BIN_CONTACT_PARAM] = {nullptr, ";"};
    return t;
}
constexpr auto kNestedTexts = make_nested_texts();

bool put_nested(const char* s, char* text, std::size_t space, std::size_t* len)
{
    TextOut o(text, space);
    if (!o.put_c(s))
        return false;
    *len = o.size();
    return true;
}
bool nested_begin(std::uint8_t id, char* text, std::size_t space, std::size_t* len)
{
    return put_nested(kNestedTexts[id].begin, text, space, len);
}
bool nested_end(std::uint8_t id, char* text, std::size_t space, std::size_t* len)
{
    return put_nested(kNestedTexts[id].end, text, space, len);
}
bool nested_separator(std::uint8_t id, char* text, std::size_t space, std::size_t* len)
{
    return put_nested(kNestedTexts[id].separator, text, space, len);
}

bool is_nested(std::uint8_t value_type)
{
    return value_type == SIP_BIN_VT_NESTED || value_type == SIP_BIN_VT_LONG_NESTED;
}

void log_incomplete(std::uint8_t id)
{
    if (id == SIP_BIN_MSG)
        SIP_BIN_LOG(3, (kScanner, "Parse Error: the SIP binary message is incomplete!"));
    else
        SIP_BIN_LOG(3, (kScanner, "Parse Error: the SIP binary nested attribute:%d is incomplete!", int{id}));
}

bool scan(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text, std::size_t space,
          std::size_t* text_len, int depth)
{
    if (avail == 0)
        return false;
    const std::uint8_t id = a[0];
    if (id != SIP_BIN_MSG && id < 8) {
        SIP_BIN_LOG(3, (kScanner, "Parse Error: Invalid sip binary attribute value:%d", int{id}));
        return false;
    }
    const auto& e = sip_bin_parser_handler[id];
    if (!is_nested(e.value_type)) {
        SIP_BIN_LOG(3, (kScanner, "SIP binary parser Error: Invalid attribute(%u) met!", unsigned{id}));
        return false;
    }
    if (depth > SIP_BIN_MAX_NESTING) {
        SIP_BIN_LOG(3, (kScanner, "Parse Error: the SIP binary nested attribute:%d is nested too deep!", int{id}));
        return false;
    }
    const std::size_t hdr = e.value_type == SIP_BIN_VT_NESTED ? 2 : 3;
    if (avail < hdr) {
        log_incomplete(id);
        return false;
    }
    const std::size_t len = hdr == 2 ? a[1] : get_be16(a + 1);

    std::size_t n = 0;
    std::size_t w = 0;
    if (e.nested_begin_text_trans != nullptr) {
        if (!e.nested_begin_text_trans(id, text, space, &w)) {
            SIP_BIN_LOG(3, (kScanner, "Parse Error: Can not transform text for attibute:%d", int{id}));
            return false;
        }
        n += w;
    }
    if (n >= space) {
        SIP_BIN_LOG(4, (kScanner, "Parse Error: The text buffer is insufficient!"));
        return false;
    }
    if (len > avail - hdr) {
        SIP_BIN_LOG(3, (kScanner, "Parse Error: Wrong nested attribute length or the buffer is illegal!"));
        return false;
    }
    if (len == 0) {
        log_incomplete(id);
        return false;
    }

    const std::uint8_t* p = a + hdr;
    std::size_t left = len;
    std::uint8_t last = 0;
    while (left > 0) {
        const std::uint8_t cid = p[0];
        if (cid < 8) {
            SIP_BIN_LOG(3, (kScanner, "Parse Error: Invalid sip binary attribute value:%d", int{cid}));
            return false;
        }
        const auto& ce = sip_bin_parser_handler[cid];
        if (ce.value_type == SIP_BIN_VT_EMPTY) {
            SIP_BIN_LOG(3, (kScanner, "SIP binary parser Error: Invalid attribute(%u) met!", unsigned{cid}));
            return false;
        }
        std::size_t used = 0;
        std::size_t cw = 0;
        if (is_nested(ce.value_type)) {
            if (!scan(p, left, &used, text + n, space - n, &cw, depth + 1)) {
                SIP_BIN_LOG(3, (kScanner, "Parse Error: Can not parse the nested attibute:%d", int{cid}));
                return false;
            }
        } else if (ce.text_transformer == nullptr || !ce.text_transformer(p, left, &used, text + n, space - n, &cw)) {
            SIP_BIN_LOG(3, (kScanner, "Parse Error: Can not transform text for attibute:%d", int{cid}));
            return false;
        }
        if (used == 0 || used > left) {
            log_incomplete(id);
            return false;
        }
        n += cw;
        last = cid;
        p += used;
        left -= used;
        if (left == 0)
            break;
        if (n >= space) {
            SIP_BIN_LOG(4, (kScanner, "Parse Error: The text buffer is insufficient!"));
            return false;
        }
        if (e.nested_separator_text_trans != nullptr) {
            if (!e.nested_separator_text_trans(id, text + n, space - n, &w)) {
                SIP_BIN_LOG(3, (kScanner, "Parse Error: Can not transform separator text for attibute:%d", int{id}));
                return false;
            }
            n += w;
            if (n >= space) {
                SIP_BIN_LOG(4, (kScanner, "Parse Error: The text buffer is insufficient!"));
                return false;
            }
        }
    }
    if (last != SIP_BIN_BODY && e.nested_end_text_trans != nullptr) {
        if (!e.nested_end_text_trans(id, text + n, space - n, &w)) {
            SIP_BIN_LOG(3, (kScanner, "Parse Error: Can not transform text for attibute:%d", int{id}));
            SIP_BIN_LOG(4, (kScanner, "Parse Error: The text buffer is insufficient!"));
            return false;
        }
        n += w;
    }
    if (id == SIP_BIN_MSG)
        SIP_BIN_LOG(4, (kScanner, "Parse SIP binary msg success!"));
    else
        SIP_BIN_LOG(4, (kScanner, "Parse SIP binary nested attr:%d success!", int{id}));
    *consumed = hdr + len;
    *text_len = n;
    return true;
}

} // namespace

bool sip_bin_scan_nested_attr(const std::uint8_t* attr, std::size_t avail, std::size_t* consumed, char* text,
                              std::size_t text_space, std::size_t* text_len)
{
    return scan(attr, avail, consumed, text, text_space, text_len, 1);
}

bool sipbin::translate_message_child(const std::uint8_t* a, std::size_t avail, std::size_t* consumed, char* text,
                                     std::size_t space, std::size_t* text_len)
{
    if (avail == 0 || a[0] < 8)
        return false;
    const auto& e = sip_bin_parser_handler[a[0]];
    if (e.value_type == SIP_BIN_VT_EMPTY)
        return false;
    std::size_t used = 0;
    const bool ok = is_nested(e.value_type) ? scan(a, avail, &used, text, space, text_len, 2)
                                            : e.text_transformer != nullptr &&
                                                  e.text_transformer(a, avail, &used, text, space, text_len);
    if (!ok || used == 0 || used > avail)
        return false;
    *consumed = used;
    return true;
}

bool sip_bin_packet_to_text(const std::uint8_t* pkt, std::size_t len, std::string* text)
{
    char area[SIP_BIN_TEXT_AREA];
    std::size_t consumed = 0;
    std::size_t n = 0;
    if (!sip_bin_scan_nested_attr(pkt, len, &consumed, area, SIP_BIN_TEXT_AREA - 1, &n))
        return false;
    text->assign(area, n);
    return true;
}

pj_status_t pjsip_find_sip_bin_msg(const char* buf, std::size_t len, pj_bool_t is_datagram, std::size_t* msg_size)
{
    if (is_datagram) {
        *msg_size = len;
        return PJ_SUCCESS;
    }
    if (len == 0)
        return PJSIP_EPARTIALMSG;
    if (static_cast<std::uint8_t>(buf[0]) != SIP_BIN_MSG) {
        SIP_BIN_LOG(3, (kScanner, "Fatal Error with SIP binary parser: the msg is unrecognized!"));
        return PJSIP_EMISSINGHDR;
    }
    if (len < 3)
        return PJSIP_EPARTIALMSG;
    const std::size_t body = get_be16(reinterpret_cast<const std::uint8_t*>(buf) + 1);
    if (body <= 1) {
        SIP_BIN_LOG(4, (kScanner, "Get TCP %s !", body == 0 ? "ping" : "pong"));
        *msg_size = 3;
        return PJ_SUCCESS;
    }
    if (len < body + 3)
        return PJSIP_EPARTIALMSG;
    *msg_size = body + 3;
    return PJ_SUCCESS;
}

bool sip_bin_is_keepalive(const char* pkt, std::size_t len)
{
    return len == 3 && static_cast<std::uint8_t>(pkt[0]) == SIP_BIN_MSG && pkt[1] == 0 && (pkt[2] == 0 || pkt[2] == 1);
}

// --- Registration -------------------------------------------------------------------------------------------

void sipbin::register_readers()
{
    using T = sip_bin_value_type;
    auto nested = [](std::uint8_t id, const char* name, std::uint8_t vt) {
        register_nested(id, name, vt, nested_begin, nested_end,
                        kNestedTexts[id].separator != nullptr ? nested_separator : nullptr);
    };
    nested(SIP_BIN_MSG, "SIP_MSG", T::SIP_BIN_VT_LONG_NESTED);
    nested(SIP_BIN_REQUEST_LINE, "REQUEST-LINE", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_RR, "Record-Route: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_ROUTE, "Route: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_VIA_TCP, "v: SIP/2.0/TCP ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_FROM, "f: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_TO, "t: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_CONTACT, "m: ", T::SIP_BIN_VT_LONG_NESTED);
    nested(SIP_BIN_WWW_AUTHENTICATE, "WWW-Authenticate: Digest ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_PROXY_AUTHENTICATE, "Proxy-Authenticate: Digest ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_PATH, "Path: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_PROXY_AUTHORIZATION, "Proxy-Authorization: Digest ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_AUTHORIZATION, "Authorization: Digest ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_STATUS_LINE, "SIP/2.0 ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_P_EXT_TOKEN, "P-Ext-Token: ", T::SIP_BIN_VT_LONG_NESTED);
    nested(SIP_BIN_REASON_HDR, "Reason: ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_VIA_UDP, "v: SIP/2.0/UDP ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_VIA_TLS, "v: SIP/2.0/TLS ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_REQ_LIN_URI, "request_line_uri", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_URI, "SIP_URI", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_WWW_AUTHENTICATE_COOKIE, "WWW-Authenticate: Cookie ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_PROXY_AUTHENTICATE_COOKIE, "Proxy-Authenticate: Cookie ", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_AUTH_URI, "uri=\"", T::SIP_BIN_VT_NESTED);
    nested(SIP_BIN_CONTACT_PARAM, "contact", T::SIP_BIN_VT_NESTED);

    const auto fixed = T::SIP_BIN_VT_FIXED;
    register_reader(SIP_BIN_CALL_ID, "Call-ID", fixed, t_hex, 16, "i: ");
    register_reader(SIP_BIN_CSEQ, "CSeq: ", fixed, t_cseq);
    register_reader(SIP_BIN_UA, "User-Agent: ", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_CONTENT_TYPE, "c: ", fixed, t_dict);
    register_reader(SIP_BIN_CONTENT_LEN, "l: ", fixed, t_number);
    register_reader(SIP_BIN_RACK, "Rack: ", fixed, t_rack);
    register_reader(SIP_BIN_RSEQ, "RSeq: ", fixed, t_number);
    register_reader(SIP_BIN_AUTH_REALM_ID, "realm=", fixed, t_dict);
    register_reader(SIP_BIN_MIN_SE, "Min-SE: ", fixed, t_number);
    register_reader(SIP_BIN_EXPIRES, "Expires: ", fixed, t_number);
    register_reader(SIP_BIN_FLOW_TIMER, "Flow-Timer: ", fixed, t_number);
    register_reader(SIP_BIN_VERSION, "version", fixed, t_version);
    register_reader(SIP_BIN_P_KTRL_FLAG, "P-KTRL-Flag: ", fixed, t_bits);
    register_reader(SIP_BIN_P_KTRL_FEATURE, "P-KTRL-Feature: ", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_P_REGISTRAR_ERROR, "P-Registrar-Error: ", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_METHOD, "method", fixed, t_dict);
    register_reader(SIP_BIN_AUTH_QOP, "qop=", fixed, t_bits);
    register_reader(SIP_BIN_AUTH_CNONCE, "cnonce", fixed, t_hex, 16, "cnonce=");
    register_reader(SIP_BIN_AUTH_NC, "nc=", fixed, t_nc);
    register_reader(SIP_BIN_URI_USERINFO, "username", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_URI_DOMAIN, "domain_var", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_URI_HOST, "host", fixed, t_addr);
    register_reader(SIP_BIN_URI_PORT, "port", fixed, t_addr);
    register_reader(SIP_BIN_URI_TRANSPORT_TCP, ";transport=tcp", fixed, t_constant);
    register_reader(SIP_BIN_VIA_BRANCH_COMMON, ";branch=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_VIA_RPORT, ";rport", fixed, t_addr);
    register_reader(SIP_BIN_VIA_BRANCH_PJ, ";branch=", fixed, t_hex, 16, ";branch=z9hG4bKPj");
    register_reader(SIP_BIN_URI_OB, ";ob", fixed, t_constant);
    register_reader(SIP_BIN_URI_LR, ";lr", fixed, t_constant);
    register_reader(SIP_BIN_VIA_I, ";i=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_VIA_RECEIVED, ";received=", fixed, t_addr);
    register_reader(SIP_BIN_TAG, "tag", fixed, t_hex, 8, "tag=");
    register_reader(SIP_BIN_REG_ID, "reg-id=", fixed, t_number);
    register_reader(SIP_BIN_INSTANCE, "+sip.instance=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_CONTACT_EXPIRES, "expires=", fixed, t_number);
    register_reader(SIP_BIN_SESS_EXPIRES, "Session-Expires: ", fixed, t_sess_expires);
    register_reader(SIP_BIN_REQUIRE, "Require: ", fixed, t_bits);
    register_reader(SIP_BIN_AUTH_REALM, "realm=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_AUTH_NONCE, "nonce=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_AUTH_USER, "username=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_AUTH_RESPONSE, "response", fixed, t_hex, 16, "response=\"", "\"");
    register_reader(SIP_BIN_SUPPORTED, "Supported: replaces, 100rel, timer, norefersub, path, outbound", fixed,
                    t_constant);
    register_reader(SIP_BIN_VIA_BRANCH_KAM, ";branch=", fixed, t_kam_branch);
    register_reader(SIP_BIN_REASON_PROTO, "reason_proto", fixed, t_dict);
    register_reader(SIP_BIN_REASON_CAUSE, "cause=", fixed, t_number);
    register_reader(SIP_BIN_REASON_TEXT, "text=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_TOKEN_REALM, "r=", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_TOKEN_STRING, "t=", T::SIP_BIN_VT_LONG_STRING, t_string);
    register_reader(SIP_BIN_BODY, "BODY", T::SIP_BIN_VT_LONG_STRING, t_string);
    register_reader(SIP_BIN_URI_SCHEME_SIP, "sip:", fixed, t_constant);
    register_reader(SIP_BIN_URI_SCHEME_SIPS, "sips:", fixed, t_constant);
    register_reader(SIP_BIN_URI_SCHEME_TEL, "tel:", fixed, t_constant);
    register_reader(SIP_BIN_URI_DOMAIN_ID, "domain_id", fixed, t_dict);
    register_reader(SIP_BIN_CONTENT_TYPE_STR, "c: ", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_ALLOW,
                    "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS",
                    fixed, t_constant);
    register_reader(SIP_BIN_TOKEN_REALM_ID, "r=", fixed, t_dict);
    register_reader(SIP_BIN_STATUS_CODE, "Status Code", fixed, t_number);
    register_reader(SIP_BIN_REASON_PHRASE_TEXT, "Reason Phrase", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_REASON_PHRASE_ID, "Reason Phrase ID", fixed, t_phrase_id);
    register_reader(SIP_BIN_CONTENT_ENCODING, "Content-Encoding", fixed, sip_bin_generic_id2text_trans, 1,
                    "Content-Encoding: ", nullptr, sip_bin2text_query_content_encoding_str);
    register_reader(SIP_BIN_ACCEPT_HDR, "Accept", fixed, sip_bin_generic_id2text_trans, 0,
                    "Accept: text/plain, application/im-iscomposing+xml");
    register_reader(SIP_BIN_P_SDK_CAPABILITY, "P-SDK-Capability: ", fixed, t_bits);
    register_reader(SIP_BIN_P_SDK_NETTYPE, "P-SDK-NetType: ", fixed, t_dict);
    register_reader(SIP_BIN_OPAQUE_ATTR, "custom", T::SIP_BIN_VT_STRING, t_string);
    register_reader(SIP_BIN_OPAQUE_ATTR_LONG, "custom", T::SIP_BIN_VT_LONG_STRING, t_string);
}
