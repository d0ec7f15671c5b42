/*
 * Finds a suite by name and converts one SDES crypto value between its text and a tag, suite and
 * raw key. Parsing cuts the value into blank-separated tokens, checks each, decodes the base64 key
 * and fills the result only once everything has passed. Printing builds the same form back without
 * checks. No state is kept between calls.
 */
#include "pjmedia-srtp/sdes.h"

#include "pjlib/base64.h"

#include <vector>

const pjmedia_srtp_suite* pjmedia_srtp_find_suite(std::string_view name)
{
    for (const pjmedia_srtp_suite& s : PJMEDIA_SRTP_SUITES)
        if (s.name == name)
            return &s;
    return nullptr;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view next_token(std::string_view& rest)
{
    while (!rest.empty() && is_blank(rest.front()))
        rest.remove_prefix(1);
    size_t n = 0;
    while (n < rest.size() && !is_blank(rest[n]))
        ++n;
    std::string_view tok = rest.substr(0, n);
    rest.remove_prefix(n);
    return tok;
}

} // namespace

pj_status_t pjmedia_sdes_parse(std::string_view value, pjmedia_sdes_crypto* out)
{
    std::string_view rest = value;
    std::string_view tag = next_token(rest);
    std::string_view suite = next_token(rest);
    std::string_view params = next_token(rest);
    // Nine digits at most keep the tag within 32 bits: 999999999 fits where ten digits could
    // overflow. Tokens after the third are not looked at.
    if (tag.empty() || tag.size() > 9 || suite.empty() || params.empty())
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    unsigned tag_value = 0;
    for (char c : tag) {
        if (c < '0' || c > '9')
            return PJMEDIA_SRTP_ESDPINCRYPTO;
        tag_value = tag_value * 10 + static_cast<unsigned>(c - '0');
    }
    if (tag_value == 0)
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    for (char c : suite)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            return PJMEDIA_SRTP_ESDPINCRYPTO;

    // Only the first key parameter counts (several are for several master keys, which need an MKI).
    std::string_view key_param = params.substr(0, params.find(';'));
    constexpr std::string_view kInline = "inline:";
    if (key_param.substr(0, kInline.size()) != kInline)
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    key_param.remove_prefix(kInline.size());
    std::string_view key_text = key_param.substr(0, key_param.find('|'));
    if (key_param.size() > key_text.size()) {
        // "|lifetime" and "|MKI:length": the lifetime is ignored, an MKI is not spoken here
        std::string_view extras = key_param.substr(key_text.size() + 1);
        // "KEY|2^20" passes, while "KEY|2^20|1:4" is refused: its colon marks an MKI, which would
        // lengthen the peer's packets.
        if (extras.find(':') != std::string_view::npos)
            return PJMEDIA_SRTP_ESDPINCRYPTO;
    }
    if (key_text.empty() || key_text.size() > 128)
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    std::vector<unsigned char> buf(Base64Decode(key_text.data(), key_text.size(), nullptr, 0));
    int result = 0;
    // The call above, with no output buffer, gave the size to reserve; n is the decoded length.
    size_t n = Base64DecodeEx(key_text.data(), key_text.size(), buf.data(), buf.size(), BASE64_FLAG_STRICT, nullptr,
                              &result);
    if (result != BASE64_OK || n == 0)
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    // The length is checked for a known suite only. A line with an unknown suite still parses, so
    // the answering side can pass over it and try the next.
    if (const pjmedia_srtp_suite* s = pjmedia_srtp_find_suite(suite); s && n != s->key_len)
        return PJMEDIA_SRTP_EINKEYLEN;
    out->tag = tag_value;
    out->suite.assign(suite);
    out->key.assign(reinterpret_cast<const char*>(buf.data()), n);
    return PJ_SUCCESS;
}

std::string pjmedia_sdes_print(unsigned tag, std::string_view suite, std::string_view key)
{
    std::string v = std::to_string(tag);
    v += ' ';
    v += suite;
    v += " inline:";
    v += pj_base64_encode(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return v;
}
