// The binary writer: attribute writers, the header writers the message model calls, the packet writer.
#include "pjsip/sip_bin_writer.h"

#include "sip_bin_codec.h"
#include "sip_bin_util.h"
#include "sip_deflate.h"

#include <charconv>
#include <cstring>

namespace {

// Turns the parts of a SIP message into binary attributes, each led by an id byte, and joins them
// into one packet. BinOut does the bounded writing; on it stand the attribute writers, which
// return false on failure, and the header writers, which return a byte count or -1.
// sip_bin_packet_writer takes a start line, then headers printed at its current position and
// reported through header_written, then a body or no_body, and finish fills in the total length. A
// failed step fails the packet for good. register_writers offers the attribute and header writers
// through the handler table.
constexpr const char* kWriter = "sip_bin_encoder.c";

using sipbin::iequals;

// Bounded binary output.
class BinOut {
public:
    BinOut(std::uint8_t* p, std::size_t space) : p_(p), space_(space) {}

    // Keeps the low 8 bits of v. A failed write leaves the position unchanged, but bytes written
    // before it stay in the buffer, so callers drop the whole output on false.
    bool byte(std::uint32_t v)
    {
        if (n_ >= space_)
            return false;
        p_[n_++] = static_cast<std::uint8_t>(v);
        return true;
    }
    bool u16(std::uint32_t v)
    {
        if (space_ - n_ < 2)
            return false;
        pj::put_be16(p_ + n_, v);
        n_ += 2;
        return true;
    }
    bool u32(std::uint32_t v)
    {
        if (space_ - n_ < 4)
            return false;
        pj::put_be32(p_ + n_, v);
        n_ += 4;
        return true;
    }
    bool bytes(const void* d, std::size_t len)
    {
        // n_ stays within space_, so the subtraction cannot wrap, whereas n_ + len could for a
        // very large len.
        if (space_ - n_ < len)
            return false;
        // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
        if (len)
            std::memcpy(p_ + n_, d, len);
        n_ += len;
        return true;
    }
    bool text(std::string_view s) { return bytes(s.data(), s.size()); }
    // Opens a nested attribute; returns the offset of its length field, or npos without room.
    std::size_t open(std::uint8_t id, bool is_long)
    {
        if (!byte(id))
            return npos;
        const std::size_t at = n_;
        // The zero holds the place of the length until close knows it. A caller may pass npos on
        // to close, which then fails.
        if (!(is_long ? u16(0) : byte(0)))
            return npos;
        return at;
    }
    // Closes it: the length of its children must fit the length field and must not be 0.
    bool close(std::size_t at, bool is_long)
    {
        if (at == npos)
            return false;
        // Counts from behind the length field: for an attribute opened at offset 0 the field is at
        // 1, and with 9 bytes written in all a one-byte field gets 9 - 1 - 1 = 7.
        const std::size_t len = n_ - at - (is_long ? 2 : 1);
        if (len == 0 || len > (is_long ? 0xFFFFu : 0xFFu))
            return false;
        if (is_long)
            pj::put_be16(p_ + at, static_cast<std::uint32_t>(len));
        else
            p_[at] = static_cast<std::uint8_t>(len);
        return true;
    }
    // Runs a writer of the (pos, space, out) shape at the current position.
    template <typename F>
    bool run(F&& writer)
    {
        // The writer gets the free part of the buffer and reports through w how much of it was
        // used; 0 is a valid result and means that an attribute was left out.
        std::size_t w = 0;
        if (!writer(p_ + n_, space_ - n_, &w))
            return false;
        n_ += w;
        return true;
    }
    // For bytes that another writer has already put at cur(): it moves the position over them and
    // writes nothing.
    bool advance(std::size_t len)
    {
        if (space_ - n_ < len)
            return false;
        n_ += len;
        return true;
    }
    std::uint8_t* cur() { return p_ + n_; }
    std::size_t left() const { return space_ - n_; }
    std::size_t size() const { return n_; }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::uint8_t* p_;
    std::size_t space_;
    std::size_t n_ = 0;
};

pj_ssize_t result(bool ok, const BinOut& o) { return ok ? static_cast<pj_ssize_t>(o.size()) : -1; }

template <typename T>
bool parse_decimal(std::string_view s, T* v)
{
    if (s.empty())
        return false;
    // The whole text must be a number that fits T. On "12a" from_chars has stored 12 before the
    // end test fails, so after false the value must be ignored or reset.
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view unquote(std::string_view s)
{
    // A lone quote has size 1 and stays as it is; escapes inside the quotes are kept.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

bool write_id_byte(std::uint8_t id, std::uint32_t v, BinOut& o) { return o.byte(id) && o.byte(v); }

bool write_method(std::uint8_t id, std::string_view method, BinOut& o)
{
    const unsigned m = sip_bin_query_method_id(method);
    if (m == SIP_BIN_DICT_NOT_FOUND) {
        SIP_BIN_LOG(3, (kWriter, "method encode Error: unknown method:%.*s", static_cast<int>(method.size()),
                        method.data()));
        return false;
    }
    return write_id_byte(id, m, o);
}

bool write_port(std::uint8_t id, std::uint16_t port, BinOut& o)
{
    // Port 5060 is 0x13C4 and goes out as 0x32D6 after the XOR with 0x2112.
    return o.byte(id) && o.u16(static_cast<std::uint16_t>(port ^ sipbin::kPortMask));
}

// Opaque text: 254 with a 1-byte length, or 255 with a 2-byte length.
bool write_opaque(std::string_view a, std::string_view b, std::string_view c, bool is_long, BinOut& o)
{
    // The three pieces form one attribute under one length, which saves joining them first. Empty
    // or overlong text is refused before a byte is written.
    const std::size_t len = a.size() + b.size() + c.size();
    if (len == 0 || len > (is_long ? 0xFFFFu : 0xFFu))
        return false;
    return o.byte(is_long ? SIP_BIN_OPAQUE_ATTR_LONG : SIP_BIN_OPAQUE_ATTR) &&
           (is_long ? o.u16(static_cast<std::uint32_t>(len)) : o.byte(static_cast<std::uint32_t>(len))) &&
           o.text(a) && o.text(b) && o.text(c);
}

// The bits of a list of names (Require, P-KTRL-Flag); false for an unknown name or too many values.
template <typename Lookup>
bool list_bits(std::span<const std::string_view> values, Lookup lookup, bool ktrl, std::uint32_t* bits)
{
    if (values.size() > SIP_BIN_MAX_LIST_VALUES)
        return false;
    std::uint32_t b = 0;
    for (auto v : values) {
        // lookup gives 0 for an unknown name, and one such name fails the list. Known ones are
        // combined, so a repeated name has no further effect: "timer" and "100rel" give 4 | 1 = 5.
        const unsigned bit = lookup(v);
        if (bit == 0) {
            if (ktrl) {
                std::string s(v);
                SIP_BIN_LOG(3, (kWriter, "sip_bin_ktrl_flag_encode meet unknown ktrl flag is %s bit is %d", s.c_str(),
                                static_cast<int>(v.size())));
            }
            return false;
        }
        b |= bit;
    }
    *bits = b;
    return true;
}

// Three reversed-hex ids joined by "." (the branch after its first 7 characters).
enum class KamBranch { packed, fallback, fail };

KamBranch parse_kam_branch(std::string_view rest, std::uint32_t ids[3])
{
    std::string_view parts[3];
    std::size_t start = 0;
    int dots = 0;
    // Runs one step past the last character so that the last part is closed like the others.
    // "1a.2b.3" is cut at 2, 5 and 7 into "1a", "2b" and "3", which read as 0xA1, 0xB2 and 3.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '.') {
            if (dots < 3)
                parts[dots] = rest.substr(start, i - start);
            // A third dot means a fourth part and fails the branch outright. Fewer dots, an empty
            // part or a part that is not 1 to 8 hex digits let write_branch send it as text
            // instead.
            if (i < rest.size() && ++dots == 3) {
                SIP_BIN_LOG(3, (kWriter, "via kam branch encode Error: unwanted '.' appear after appendID !"));
                return KamBranch::fail;
            }
            start = i + 1;
        }
    }
    if (dots < 2) {
        SIP_BIN_LOG(3, (kWriter, "via kam branch encode Error: unwanted '.' appear after appendID !"));
        return KamBranch::fallback;
    }
    for (int i = 0; i < 3; ++i) {
        if (parts[i].empty()) {
            SIP_BIN_LOG(3, (kWriter, "via kam branch encode Error: ID length is 0 !"));
            return KamBranch::fallback;
        }
        if (!sip_bin_reversed_hex_read(parts[i], &ids[i])) {
            SIP_BIN_LOG(3, (kWriter, "via kam branch encode Error: invalid kam private ID!"));
            return KamBranch::fallback;
        }
    }
    return KamBranch::packed;
}

bool write_branch(std::string_view branch, BinOut& o)
{
    constexpr std::string_view kPj = "z9hG4bKPj";
    if (branch.substr(0, kPj.size()) == kPj) {
        // Nine characters of prefix and 32 hex digits make 41.
        if (branch.size() != 41) {
            SIP_BIN_LOG(3, (kWriter,
                            "via pj branch encode Error: the pjsip branch length must be 41! len:%d is not acceptable!",
                            static_cast<int>(branch.size())));
            return false;
        }
        std::uint8_t packed[16];
        // On success the 41 characters take 17 bytes. If one of the 32 is not a hex digit, control
        // drops out of this block to the text form at the end.
        if (hexstring2binarybuf(branch.data() + kPj.size(), 32, packed, 16) == PJ_SUCCESS)
            return o.byte(SIP_BIN_VIA_BRANCH_PJ) && o.bytes(packed, 16);
    } else {
        // The 12 are the 7 characters cut off below and the 5 of the shortest triple, such as
        // "1.2.3".
        if (branch.size() < 12) {
            SIP_BIN_LOG(3, (kWriter, "via kam branch encode Error: the pjsip branch length is at least 12!"));
            return false;
        }
        std::uint32_t ids[3];
        switch (parse_kam_branch(branch.substr(7), ids)) {
        case KamBranch::packed:
            return o.byte(SIP_BIN_VIA_BRANCH_KAM) && o.u32(ids[0]) && o.u32(ids[1]) && o.byte(ids[2] & 0xFF);
        case KamBranch::fail: return false;
        case KamBranch::fallback: break;
        }
    }
    // The first 7 characters are left out here too, so the text form of a z9hG4bKPj branch starts
    // with "Pj".
    return o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
        return sip_bin_generic_string_param_encode(SIP_BIN_VIA_BRANCH_COMMON, branch.substr(7), p, s, w);
    });
}

bool write_uri(std::uint8_t id, const sip_bin_uri_view& uri, BinOut& o)
{
    return o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) { return sip_bin_uri_encode(id, uri, p, s, w); });
}

bool write_string(std::uint8_t id, std::string_view text, BinOut& o)
{
    return o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
        return sip_bin_generic_string_param_encode(id, text, p, s, w);
    });
}

bool write_hex(std::uint8_t id, std::string_view text, BinOut& o)
{
    return o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
        return sip_bin_generic_hex_guid_encode(id, text, p, s, w);
    });
}

} // namespace

// --- Attribute writers -----------------------------------------------------------------------------------

bool sip_bin_parse_ipv4(std::string_view text, std::uint32_t* addr)
{
    std::uint32_t a = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        unsigned v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            v = v * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start || v > 255)
            return false;
        a = (a << 8) | v;
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    if (i != text.size())
        return false;
    *addr = a;
    return true;
}

bool sip_bin_generic_string_param_encode(std::uint8_t id, std::string_view text, std::uint8_t* pos, std::size_t space,
                                         std::size_t* out_len)
{
    *out_len = 0;
    // Nothing to write counts as success with length 0, so callers need no test of their own for
    // optional texts. More than 255 bytes do not fit the length byte and fail.
    if (text.empty())
        return true;
    if (text.size() > 0xFF)
        return false;
    BinOut o(pos, space);
    if (!o.byte(id) || !o.byte(static_cast<std::uint32_t>(text.size())) || !o.text(text))
        return false;
    *out_len = o.size();
    return true;
}

bool sip_bin_generic_ext_string_param_encode(std::uint8_t id, std::string_view text, std::uint8_t* pos,
                                             std::size_t space, std::size_t* out_len)
{
    *out_len = 0;
    // The same rule for empty text as in the short form; the two-byte length raises the limit to
    // 65535 bytes.
    if (text.empty())
        return true;
    if (text.size() > 0xFFFF)
        return false;
    BinOut o(pos, space);
    if (!o.byte(id) || !o.u16(static_cast<std::uint32_t>(text.size())) || !o.text(text))
        return false;
    *out_len = o.size();
    return true;
}

bool sip_bin_generic_short_id_encode(std::uint8_t id, std::uint32_t number, std::uint8_t* pos, std::size_t space,
                                     std::size_t* out_len)
{
    BinOut o(pos, space);
    if (!o.byte(id) || !o.u16(number & 0xFFFF))
        return false;
    *out_len = o.size();
    return true;
}

bool sip_bin_generic_ipv4_addr_encode(std::uint8_t id, std::string_view addr, std::uint8_t* pos, std::size_t space,
                                      std::size_t* out_len)
{
    std::uint32_t a = 0;
    if (!sip_bin_parse_ipv4(addr, &a))
        return false;
    BinOut o(pos, space);
    if (!o.byte(id) || !o.u32(a ^ sipbin::kMagicCookie))
        return false;
    *out_len = o.size();
    return true;
}

bool sip_bin_generic_hex_guid_encode(std::uint8_t id, std::string_view hex, std::uint8_t* pos, std::size_t space,
                                     std::size_t* out_len)
{
    *out_len = 0;
    if (hex.empty())
        return true;
    // The packed length comes from the reader's registration of the same id, so the table must
    // have been filled by sip_bin_init. In an empty entry fixed_len is 0 and the text goes the
    // opaque way.
    const auto& e = sip_bin_parser_handler[id];
    BinOut o(pos, space);
    std::uint8_t packed[16];
    bool ok;
    // The upper bound protects packed, which holds 16 bytes. For a fixed_len of 16 the text must
    // have 32 digits.
    if (e.fixed_len == 0 || e.fixed_len > sizeof packed || hex.size() != 2u * e.fixed_len) {
        SIP_BIN_LOG(3, (kWriter,
                        "sip bin hex guid encode warning: hex string len(%u) is not matched with fixed len "
                        "attribute(%u)'s len(%u)!",
                        static_cast<unsigned>(hex.size()), unsigned{id}, 2u * e.fixed_len));
        ok = false;
    } else {
        ok = hexstring2binarybuf(hex.data(), hex.size(), packed, e.fixed_len) == PJ_SUCCESS;
        if (!ok)
            SIP_BIN_LOG(3, (kWriter, "sip bin hex guid encode warning: hex string text2bin transformation failed!"));
    }
    if (ok) {
        if (!o.byte(id) || !o.bytes(packed, e.fixed_len))
            return false;
    } else {
        // A text that cannot be packed is sent as an opaque attribute between the prefix and
        // suffix of its entry. Nothing has been written to o up to here, so no half-made attribute
        // precedes it.
        const std::string_view prefix = e.text_prefix ? e.text_prefix : "";
        const std::string_view suffix = e.text_suffix ? e.text_suffix : "";
        if (!write_opaque(prefix, hex, suffix, false, o))
            return false;
    }
    *out_len = o.size();
    return true;
}

bool sip_bin_uri_encode(std::uint8_t id, const sip_bin_uri_view& uri, std::uint8_t* pos, std::size_t space,
                        std::size_t* out_len)
{
    if (uri.scheme.size() < 3 || !iequals(uri.scheme.substr(0, 3), "sip")) {
        SIP_BIN_LOG(3, (kWriter, "sip bin encode Error:unsupported uri scheme:%.*s", static_cast<int>(uri.scheme.size()),
                        uri.scheme.data()));
        return false;
    }
    BinOut o(pos, space);
    const std::size_t at = o.open(id, false);
    bool ok = at != BinOut::npos && o.byte(SIP_BIN_URI_SCHEME_SIP) && write_string(SIP_BIN_URI_USERINFO, uri.user, o);
    std::uint32_t addr = 0;
    if (ok) {
        // An address first: the domain names are looked up only for a host name.
        unsigned domain = SIP_BIN_DICT_NOT_FOUND;
        // The host takes 5 bytes as an address, 2 as a configured domain, and its own length plus
        // 2 as text; an empty host fails the URI.
        if (sip_bin_parse_ipv4(uri.host, &addr))
            ok = o.byte(SIP_BIN_URI_HOST) && o.u32(addr ^ sipbin::kMagicCookie);
        else if ((domain = sip_bin_query_sip_domain_id(uri.host)) != SIP_BIN_DICT_NOT_FOUND)
            ok = write_id_byte(SIP_BIN_URI_DOMAIN_ID, domain, o);
        else
            ok = !uri.host.empty() && write_string(SIP_BIN_URI_DOMAIN, uri.host, o);
    }
    // This line and the next three have one pattern: stop if an earlier step failed, else succeed
    // when the part is absent or has been written. Port 0 means no port.
    ok = ok && (uri.port == 0 || write_port(SIP_BIN_URI_PORT, uri.port, o));
    ok = ok && (!iequals(uri.transport, "tcp") || o.byte(SIP_BIN_URI_TRANSPORT_TCP));
    ok = ok && (!uri.lr || o.byte(SIP_BIN_URI_LR));
    ok = ok && (!uri.ob || o.byte(SIP_BIN_URI_OB));
    // The one-byte length limits the children to 255 bytes. out_len is set on success alone.
    if (!ok || !o.close(at, false))
        return false;
    *out_len = o.size();
    return true;
}

bool sip_bin_generic_authorization_encode(std::uint8_t id, const sip_bin_credential_view& cred, std::uint8_t* pos,
                                          std::size_t space, std::size_t* out_len)
{
    BinOut o(pos, space);
    const std::size_t at = o.open(id, false);
    bool ok = at != BinOut::npos;
    // A realm that is one of the configured domains shrinks to a one-byte id; any other is sent as
    // text.
    if (ok && !cred.realm.empty()) {
        const unsigned domain = sip_bin_query_sip_domain_id(cred.realm);
        ok = domain != SIP_BIN_DICT_NOT_FOUND ? write_id_byte(SIP_BIN_AUTH_REALM_ID, domain, o)
                                              : write_string(SIP_BIN_AUTH_REALM, cred.realm, o);
    }
    ok = ok && write_string(SIP_BIN_AUTH_USER, cred.username, o) && write_string(SIP_BIN_AUTH_NONCE, cred.nonce, o);
    // uri_text says whether the credential has a URI, and uri holds its parsed form; text without
    // the parsed form fails the header.
    if (ok && !cred.uri_text.empty())
        ok = cred.uri != nullptr && write_uri(SIP_BIN_AUTH_URI, *cred.uri, o);
    ok = ok && write_hex(SIP_BIN_AUTH_RESPONSE, cred.response, o) && write_hex(SIP_BIN_AUTH_CNONCE, cred.cnonce, o);
    if (ok && !cred.qop.empty()) {
        const unsigned bit = sip_bin_query_auth_qop_bit(cred.qop);
        ok = bit != 0 && write_id_byte(SIP_BIN_AUTH_QOP, bit, o);
    }
    if (ok && !cred.nc.empty()) {
        // The nonce count is hexadecimal (RFC 2617); the binary form keeps its low 16 bits.
        std::uint32_t nc = 0;
        // "00000001" gives 1. The full text must be hexadecimal, so a stray character fails the
        // header.
        auto r = std::from_chars(cred.nc.data(), cred.nc.data() + cred.nc.size(), nc, 16);
        ok = r.ec == std::errc() && r.ptr == cred.nc.data() + cred.nc.size() && o.byte(SIP_BIN_AUTH_NC) &&
             o.u16(nc & 0xFFFF);
    }
    if (!ok || !o.close(at, false))
        return false;
    *out_len = o.size();
    return true;
}

// --- Header writers ----------------------------------------------------------------------------------------

pj_ssize_t sip_bin_print_via(const sip_bin_via_view& via, std::uint8_t* pos, std::size_t space)
{
    // The transport is carried by the attribute id itself, so one that has no id here cannot be
    // written.
    std::uint8_t id;
    if (iequals(via.transport, "tcp"))
        id = SIP_BIN_VIA_TCP;
    else if (iequals(via.transport, "udp"))
        id = SIP_BIN_VIA_UDP;
    else
        return -1;
    BinOut o(pos, space);
    const std::size_t at = o.open(id, false);
    // The host must be a dotted address, and so must received when it is present; a host name in
    // either fails the Via.
    std::uint32_t addr = 0;
    // A Via without a port carries none (rather than a port that reads back as 0).
    bool ok = at != BinOut::npos && sip_bin_parse_ipv4(via.host, &addr) && o.byte(SIP_BIN_URI_HOST) &&
              o.u32(addr ^ sipbin::kMagicCookie) && (via.port == 0 || write_port(SIP_BIN_URI_PORT, via.port, o));
    // A Via without rport carries no rport attribute (rather than a port that reads back as 65535).
    ok = ok && (via.rport < 0 || write_port(SIP_BIN_VIA_RPORT, static_cast<std::uint16_t>(via.rport), o));
    ok = ok && (via.received.empty() || o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
                    return sip_bin_generic_ipv4_addr_encode(SIP_BIN_VIA_RECEIVED, via.received, p, s, w);
                }));
    ok = ok && write_branch(via.branch, o);
    // write_string would skip an empty value and still succeed, so has_i with an empty text is
    // refused here.
    ok = ok && (!via.has_i || (via.i.empty() ? false : write_string(SIP_BIN_VIA_I, via.i, o)));
    return result(ok && o.close(at, false), o);
}

pj_ssize_t sip_bin_print_fromto(std::uint8_t id, const sip_bin_fromto_view& h, std::uint8_t* pos, std::size_t space)
{
    // Works on a copy, so that port and transport can be cleared without touching the caller's
    // view; they are not sent in From and To.
    sip_bin_uri_view uri = h.uri;
    uri.port = 0;
    uri.transport = {};
    BinOut o(pos, space);
    const std::size_t at = o.open(id, false);
    // An empty tag is left out; one of the registered length in hex digits is packed, and any
    // other goes as opaque text inside the header.
    const bool ok = at != BinOut::npos && write_uri(SIP_BIN_URI, uri, o) && write_hex(SIP_BIN_TAG, h.tag, o);
    return result(ok && o.close(at, false), o);
}

pj_ssize_t sip_bin_print_routing(std::uint8_t id, const sip_bin_uri_view& uri, std::uint8_t* pos, std::size_t space)
{
    BinOut o(pos, space);
    const std::size_t at = o.open(id, false);
    if (at == BinOut::npos)
        return -1;
    if (!write_uri(SIP_BIN_URI, uri, o)) {
        SIP_BIN_LOG(3, (kWriter, "sip bin Routing hdr encode Error: uri is not acceptable!"));
        return -1;
    }
    return result(o.close(at, false), o);
}

pj_ssize_t sip_bin_print_contact(const sip_bin_contact_view& c, std::uint8_t* pos, std::size_t space)
{
    if (c.expires_set && c.expires < 0)
        return -1;
    BinOut o(pos, space);
    // The outer attribute has a two-byte length and the entry inside it a one-byte length, so it
    // is the entry that limits a contact to 255 bytes of content.
    const std::size_t at = o.open(SIP_BIN_CONTACT, true);
    const std::size_t entry = at == BinOut::npos ? BinOut::npos : o.open(SIP_BIN_CONTACT_PARAM, false);
    bool ok = entry != BinOut::npos && write_uri(SIP_BIN_URI, c.uri, o);
    ok = ok && (!c.expires_set ||
                (o.byte(SIP_BIN_CONTACT_EXPIRES) && o.u32(static_cast<std::uint32_t>(c.expires & 0xFFFFFFFF))));
    // The surrounding quotes are dropped, and an empty instance is left out.
    ok = ok && write_string(SIP_BIN_INSTANCE, unquote(c.instance), o);
    ok = ok && (!c.has_reg_id || write_id_byte(SIP_BIN_REG_ID, c.reg_id & 0xFF, o));
    return result(ok && o.close(entry, false) && o.close(at, true), o);
}

pj_ssize_t sip_bin_print_call_id(std::string_view id, std::uint8_t* pos, std::size_t space)
{
    // 32 hex digits become 17 bytes without a look at the handler table. Other texts go to the
    // general writer, which falls back to opaque text when it cannot pack them.
    if (id.size() == 32) {
        std::uint8_t packed[16];
        if (hexstring2binarybuf(id.data(), id.size(), packed, 16) == PJ_SUCCESS) {
            BinOut o(pos, space);
            return result(o.byte(SIP_BIN_CALL_ID) && o.bytes(packed, 16), o);
        }
    }
    std::size_t w = 0;
    return sip_bin_generic_hex_guid_encode(SIP_BIN_CALL_ID, id, pos, space, &w) ? static_cast<pj_ssize_t>(w) : -1;
}

pj_ssize_t sip_bin_print_cseq(std::uint32_t cseq, std::string_view method, std::uint8_t* pos, std::size_t space)
{
    BinOut o(pos, space);
    const unsigned m = sip_bin_query_method_id(method);
    if (m == SIP_BIN_DICT_NOT_FOUND) {
        SIP_BIN_LOG(3, (kWriter, "method encode Error: unknown method:%.*s", static_cast<int>(method.size()),
                        method.data()));
        return -1;
    }
    // Six bytes in all: the id, the 32-bit number and the id of the method.
    return result(o.byte(SIP_BIN_CSEQ) && o.u32(cseq) && o.byte(m), o);
}

pj_ssize_t sip_bin_print_content_length(std::uint32_t len, std::uint8_t* pos, std::size_t space)
{
    BinOut o(pos, space);
    return result(o.byte(SIP_BIN_CONTENT_LEN) && o.u16(len & 0xFFFF), o);
}

pj_ssize_t sip_bin_print_content_type(std::string_view type, std::string_view subtype, std::uint8_t* pos,
                                      std::size_t space)
{
    std::string text;
    text.reserve(type.size() + 1 + subtype.size());
    text.append(type).append("/").append(subtype);
    BinOut o(pos, space);
    // "application" and "sdp" are looked up as "application/sdp", entry 0, and take 2 bytes; an
    // unlisted type is sent as text with its length.
    const unsigned id = sip_bin_query_content_type_id(text);
    if (id != SIP_BIN_DICT_NOT_FOUND)
        return result(write_id_byte(SIP_BIN_CONTENT_TYPE, id, o), o);
    if (text.size() > 0xFF)
        return -1;
    return result(write_string(SIP_BIN_CONTENT_TYPE_STR, text, o), o);
}

pj_ssize_t sip_bin_print_int_hdr(std::string_view name, std::int64_t value, std::uint8_t* pos, std::size_t space)
{
    // 0 bytes and no error: the header is left out of the binary form. The -1 for other names
    // makes header_written fail the packet.
    if (name == "Max-Forwards")
        return 0;
    if (name != "Expires" || value < 0 || value > 0xFFFFFFFF)
        return -1;
    BinOut o(pos, space);
    return result(o.byte(SIP_BIN_EXPIRES) && o.u32(static_cast<std::uint32_t>(value)), o);
}

pj_ssize_t sip_bin_print_opaque_hdr(std::string_view name, std::string_view value, std::uint8_t* pos,
                                    std::size_t space)
{
    BinOut o(pos, space);
    // Asks for 2 bytes of ": " and 4 of overhead, more than the id and length take, so a header
    // that would just fit is refused.
    if (space < name.size() + value.size() + 2 + 4)
        return -1;
    // Name and value of 250 bytes together give 252 with the separator and keep the one-byte
    // length; from 251 on the two-byte form is used, before the limit of 255 is reached.
    const bool is_long = name.size() + value.size() + 5 >= 256;
    return result(write_opaque(name, ": ", value, is_long, o), o);
}

namespace {

pj_ssize_t print_rack(std::string_view value, std::uint8_t* pos, std::size_t space)
{
    // RSeq, one separator, CSeq, one separator, method.
    std::size_t i = 0;
    // Reads digits from i and leaves i behind them; it fails without a digit or on a number above
    // 32 bits.
    auto number = [&](std::uint32_t* v) {
        const std::size_t start = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9')
            ++i;
        return parse_decimal(value.substr(start, i - start), v);
    };
    std::uint32_t rseq = 0;
    std::uint32_t cseq = 0;
    // Each i++ steps over one separator, whatever character it is. For "776656 1 INVITE" i goes
    // through 6, 7, 8 and 9, and the method starts at 9.
    const bool ok = number(&rseq) && i++ < value.size() && number(&cseq) && i++ < value.size() && i < value.size();
    if (!ok) {
        SIP_BIN_LOG(3, (kWriter, "SIP bin encode Error: Invalid RAck string: %.*s", static_cast<int>(value.size()),
                        value.data()));
        return -1;
    }
    const unsigned m = sip_bin_query_method_id(value.substr(i));
    if (m == SIP_BIN_DICT_NOT_FOUND)
        return -1;
    BinOut o(pos, space);
    return result(o.byte(SIP_BIN_RACK) && o.u32(rseq) && o.u32(cseq) && o.byte(m), o);
}

pj_ssize_t print_reason(std::string_view value, std::uint8_t* pos, std::size_t space)
{
    // Without a semicolon substr takes the entire value as the protocol, and the loop below does
    // not run.
    const std::size_t semi = value.find(';');
    const unsigned proto = sip_bin_query_reason_proto_id(trim(value.substr(0, semi)));
    if (proto == SIP_BIN_DICT_NOT_FOUND)
        return -1;
    std::uint32_t cause = 0;
    std::string_view text;
    // Looks for the two parameters at each position. Both branches move i to the last character
    // they used and leave the final step to ++i: for "cause=200" j is 9, so i grows by 8 and then
    // by 1.
    for (std::size_t i = semi == std::string_view::npos ? value.size() : semi; i < value.size(); ++i) {
        std::string_view rest = value.substr(i);
        if (rest.substr(0, 6) == "cause=") {
            std::size_t j = 6;
            while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9')
                ++j;
            // An unreadable number counts as 0, and a cause of 0 is not written below.
            if (!parse_decimal(rest.substr(6, j - 6), &cause))
                cause = 0;
            i += j - 1;
        } else if (rest.substr(0, 5) == "text=") {
            const std::size_t end = rest.find(';', 5);
            text = unquote(rest.substr(5, end == std::string_view::npos ? std::string_view::npos : end - 5));
            i += (end == std::string_view::npos ? rest.size() : end) - 1;
        }
    }
    BinOut o(pos, space);
    const std::size_t at = o.open(SIP_BIN_REASON_HDR, false);
    bool ok = at != BinOut::npos && write_id_byte(SIP_BIN_REASON_PROTO, proto, o);
    ok = ok && (cause == 0 || o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
                    return sip_bin_generic_short_id_encode(SIP_BIN_REASON_CAUSE, cause, p, s, w);
                }));
    ok = ok && write_string(SIP_BIN_REASON_TEXT, text, o);
    return result(ok && o.close(at, false), o);
}

} // namespace

pj_ssize_t sip_bin_print_string_hdr(std::string_view name, std::string_view print_name, std::string_view value,
                                    std::uint8_t* pos, std::size_t space)
{
    // Names are compared with letter case. Those with a binary form are handled one by one; the
    // rest go out as "name: value" text, which is where print_name is used.
    BinOut o(pos, space);
    if (name == "User-Agent") {
        if (value.size() > 0xFF)
            return -1;
        return result(write_string(SIP_BIN_UA, value, o), o);
    }
    if (name == "RAck")
        return print_rack(value, pos, space);
    if (name == "RSeq") {
        std::uint32_t v = 0;
        if (!parse_decimal(trim(value), &v))
            return -1;
        return result(o.byte(SIP_BIN_RSEQ) && o.u32(v), o);
    }
    if (name == "Reason")
        return print_reason(value, pos, space);
    if (name == "P-SDK-Capability") {
        std::uint32_t bits = 0;
        // Character i sets bit i, so "101" gives 5; characters past the 16th have no bit in the
        // field and are ignored.
        for (std::size_t i = 0; i < value.size() && i < 16; ++i) {
            if (value[i] == '1')
                bits |= 1u << i;
        }
        return result(o.byte(SIP_BIN_P_SDK_CAPABILITY) && o.u16(bits), o);
    }
    if (name == "P-SDK-NetType")
        return result(write_id_byte(SIP_BIN_P_SDK_NETTYPE, sip_bin_query_nettype_id(value), o), o);
    return sip_bin_print_opaque_hdr(print_name, value, pos, space);
}

pj_ssize_t sip_bin_print_list_hdr(std::string_view name, std::span<const std::string_view> values, std::uint8_t* pos,
                                  std::size_t space)
{
    BinOut o(pos, space);
    // Accept, Allow and Supported are sent as a bare id byte; their values are not carried.
    if (name == "Accept")
        return result(o.byte(SIP_BIN_ACCEPT_HDR), o);
    if (name == "Allow")
        return result(o.byte(SIP_BIN_ALLOW), o);
    if (name == "Supported")
        return result(o.byte(SIP_BIN_SUPPORTED), o);
    if (name == "Content-Encoding") {
        // The attribute has room for one coding, which must be in the dictionary; an empty or
        // longer list fails.
        if (values.size() != 1)
            return -1;
        const unsigned id = sip_bin_query_content_encoding_id(values[0]);
        if (id == SIP_BIN_DICT_NOT_FOUND)
            return -1;
        return result(write_id_byte(SIP_BIN_CONTENT_ENCODING, id, o), o);
    }
    if (name == "Require" || name == "P-KTRL-Flag") {
        const bool ktrl = name == "P-KTRL-Flag";
        std::uint32_t bits = 0;
        // Both headers share one form, a 16-bit field with a bit per name. An empty list gives 0
        // and is still written.
        if (!list_bits(values, ktrl ? sip_bin_query_ktrl_flag_bit : sip_bin_query_sipOptionTag_bit, ktrl, &bits))
            return -1;
        return result(o.byte(ktrl ? SIP_BIN_P_KTRL_FLAG : SIP_BIN_REQUIRE) && o.u16(bits), o);
    }
    if (name == "P-KTRL-Feature") {
        std::string joined;
        // The values are sent as one text in the form "a, b", which must stay within the one-byte
        // length.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                joined += ", ";
            joined.append(values[i]);
        }
        if (joined.size() > 0xFF)
            return -1;
        return result(write_string(SIP_BIN_P_KTRL_FEATURE, joined, o), o);
    }
    return -1;
}

pj_ssize_t sip_bin_print_authorization(bool proxy, const sip_bin_credential_view& cred, std::uint8_t* pos,
                                       std::size_t space)
{
    std::size_t w = 0;
    const std::uint8_t id = proxy ? SIP_BIN_PROXY_AUTHORIZATION : SIP_BIN_AUTHORIZATION;
    return sip_bin_generic_authorization_encode(id, cred, pos, space, &w) ? static_cast<pj_ssize_t>(w) : -1;
}

pj_ssize_t sip_bin_print_ext_token(std::string_view realm, std::string_view token, std::uint8_t* pos,
                                   std::size_t space)
{
    BinOut o(pos, space);
    // The token may be longer than 255 bytes, so both it and the attribute around it use two-byte
    // lengths. An empty token is left out.
    const std::size_t at = o.open(SIP_BIN_P_EXT_TOKEN, true);
    bool ok = at != BinOut::npos;
    const unsigned domain = sip_bin_query_sip_domain_id(realm);
    ok = ok && (domain != SIP_BIN_DICT_NOT_FOUND ? write_id_byte(SIP_BIN_TOKEN_REALM_ID, domain, o)
                                                 : write_string(SIP_BIN_TOKEN_REALM, realm, o));
    ok = ok && o.run([&](std::uint8_t* p, std::size_t s, std::size_t* w) {
        return sip_bin_generic_ext_string_param_encode(SIP_BIN_TOKEN_STRING, token, p, s, w);
    });
    return result(ok && o.close(at, true), o);
}

pj_ssize_t sip_bin_print_session_expires(std::uint32_t seconds, std::string_view refresher, std::uint8_t* pos,
                                         std::size_t space)
{
    BinOut o(pos, space);
    // An empty refresher is written as 0, so the attribute has 4 bytes with or without one.
    return result(o.byte(SIP_BIN_SESS_EXPIRES) && o.u16(seconds & 0xFFFF) &&
                      o.byte(sip_bin_query_refresher_id(refresher)),
                  o);
}

pj_ssize_t sip_bin_print_min_se(std::uint32_t seconds, std::uint8_t* pos, std::size_t space)
{
    BinOut o(pos, space);
    return result(o.byte(SIP_BIN_MIN_SE) && o.u16(seconds & 0xFFFF), o);
}

pj_ssize_t sip_bin_print_body_data(std::string_view data, std::uint8_t* pos, std::size_t space)
{
    // The 3 bytes are the id and the two-byte length. Empty data is refused; a message without a
    // body uses no_body instead.
    if (data.empty() || data.size() > 0xFFFF || space < data.size() + 3)
        return -1;
    BinOut o(pos, space);
    return result(o.byte(SIP_BIN_BODY) && o.u16(static_cast<std::uint32_t>(data.size())) && o.text(data), o);
}

// --- Packet writer ----------------------------------------------------------------------------------------

sip_bin_packet_writer::sip_bin_packet_writer(std::uint8_t* buf, std::size_t size)
    : buf_(buf), limit_(size > 0 ? size - 1 : 0)
{
    // limit_ leaves the last byte of the buffer for the zero that finish adds. A buffer below the
    // minimum is not written to at all, and the later steps then fail.
    if (size < SIP_BIN_MIN_OUT_BUF) {
        ok_ = false;
        return;
    }
    // Bytes 1 and 2 stay open until finish writes the length there.
    buf_[0] = SIP_BIN_MSG;
}

bool sip_bin_packet_writer::fail()
{
    // Once ok_ is false the later steps return false and finish gives -1, so a caller may check
    // just the end result.
    ok_ = false;
    return false;
}

bool sip_bin_packet_writer::request_line(std::string_view method, const sip_bin_uri_view& uri)
{
    if (!ok_)
        return false;
    if (space() < 3) {
        SIP_BIN_LOG(3, (kWriter, "Encode Error: insufficient buffer space!"));
        return fail();
    }
    BinOut o(pos(), space());
    const std::size_t at = o.open(SIP_BIN_REQUEST_LINE, false);
    const bool ok = at != BinOut::npos && write_method(SIP_BIN_METHOD, method, o) &&
                    write_uri(SIP_BIN_REQ_LIN_URI, uri, o) && o.close(at, false);
    if (!ok)
        return fail();
    // Counted after everything above has succeeded, so that len_ still ends at the last complete
    // part when the line fails.
    len_ += o.size();
    return true;
}

bool sip_bin_packet_writer::status_line(int code, std::string_view reason)
{
    if (!ok_)
        return false;
    BinOut o(pos(), space());
    const std::size_t at = o.open(SIP_BIN_STATUS_LINE, false);
    bool ok = at != BinOut::npos && o.byte(SIP_BIN_STATUS_CODE) && o.u16(static_cast<std::uint32_t>(code) & 0xFFFF);
    // A positive result is sent as a 16-bit phrase id; otherwise the phrase goes as text, or is
    // left out when empty.
    const int index = pjsip_status_text_to_code(reason, code);
    if (index > 0)
        ok = ok && o.byte(SIP_BIN_REASON_PHRASE_ID) && o.u16(static_cast<std::uint32_t>(index));
    else
        ok = ok && write_string(SIP_BIN_REASON_PHRASE_TEXT, reason, o);
    if (!ok || !o.close(at, false))
        return fail();
    len_ += o.size();
    return true;
}

bool sip_bin_packet_writer::header_written(pj_ssize_t n)
{
    // n is what a header writer returned after printing at pos(): -1 fails the packet, and 0 adds
    // nothing. A header that fills space() to the last byte is refused as well.
    if (!ok_ || n < 0 || static_cast<std::size_t>(n) >= space())
        return fail();
    len_ += static_cast<std::size_t>(n);
    return true;
}

bool sip_bin_packet_writer::no_body()
{
    if (!ok_)
        return false;
    const pj_ssize_t n = sip_bin_print_content_length(0, pos(), space());
    if (n < 0)
        return fail();
    len_ += static_cast<std::size_t>(n);
    return true;
}

bool sip_bin_packet_writer::body(std::string_view content_type, std::string_view data)
{
    if (!ok_)
        return false;
    if (data.empty() || data.size() + 3 > SIP_BIN_BODY_SCRATCH)
        return fail();
    const bool compress = data.size() >= SIP_BIN_COMPRESS_MIN_BIN && pjsip_cfg()->compress_body;
    BinOut o(pos(), space());
    std::size_t placeholder = BinOut::npos;
    if (!content_type.empty()) {
        // 0 is the id of "deflate" in the content encoding dictionary, so it must agree with what
        // is done to the data below.
        if (compress && !write_id_byte(SIP_BIN_CONTENT_ENCODING, 0, o))
            return fail();
        const std::size_t slash = content_type.find('/');
        const pj_ssize_t n =
            slash == std::string_view::npos
                ? -1
                : sip_bin_print_content_type(content_type.substr(0, slash), content_type.substr(slash + 1), o.cur(),
                                             o.left());
        if (n < 0 || !o.advance(static_cast<std::size_t>(n)))
            return fail();
        // Remembers where the Content-Length starts, because its value is known only after
        // compression. The 4 bytes asked for are the body's id, its length and at least one byte
        // of data.
        placeholder = o.size();
        if (!o.byte(SIP_BIN_CONTENT_LEN) || !o.u16(0) || o.left() < 4)
            return fail();
    }
    std::string_view carried = data;
    if (compress) {
        // One deflate area per thread: no allocation per message.
        static thread_local char deflated[PJSIP_DEFLATE_OUT_MAX];
        pj_size_t n = sizeof deflated;
        const int zr = pjsip_detail::deflateBody(data.data(), data.size(), deflated, &n,
                                                 pjsip_detail::DeflateFor::Smallest);
        // The encoding may already be written at this point, so a failed deflate cannot go on with
        // plain data and fails the packet.
        if (zr != 0) {
            SIP_BIN_LOG(4, (kWriter, "bin compress Failed:%d\n", zr));
            return fail();
        }
        carried = std::string_view(deflated, n);
    }
    const pj_ssize_t n = sip_bin_print_body_data(carried, o.cur(), o.left());
    if (n < 0)
        return fail();
    // The + 1 skips the id byte. The length is that of the data as sent, after any compression.
    // pos() must still be where o began, so this comes before len_ grows.
    if (placeholder != BinOut::npos)
        pj::put_be16(pos() + placeholder + 1, static_cast<std::uint32_t>(carried.size()));
    // o was not advanced over the body, so its n bytes are added separately.
    len_ += o.size() + static_cast<std::size_t>(n);
    return true;
}

pj_ssize_t sip_bin_packet_writer::finish()
{
    // The length field leaves out the first 3 bytes, the message id and the field itself: a packet
    // of 120 bytes carries 117. The zero put behind the packet is not part of the returned size.
    if (!ok_ || len_ - 3 > 0xFFFF || len_ > limit_)
        return -1;
    pj::put_be16(buf_ + 1, static_cast<std::uint32_t>(len_ - 3));
    buf_[len_] = 0;
    return static_cast<pj_ssize_t>(len_);
}

// --- Registration ----------------------------------------------------------------------------------------

namespace {

// The handler table's writers, in the generic value shape.
bool enc_string(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    // The wrappers from here on give the writers one signature for the table: texts come in
    // v.text, numbers in v.number and structures through v.object.
    return sip_bin_generic_string_param_encode(id, v.text, p, s, w);
}
bool enc_ext_string(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    return sip_bin_generic_ext_string_param_encode(id, v.text, p, s, w);
}
bool enc_short_id(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    return sip_bin_generic_short_id_encode(id, v.number, p, s, w);
}
bool enc_ipv4(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    return sip_bin_generic_ipv4_addr_encode(id, v.text, p, s, w);
}
bool enc_hex(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    return sip_bin_generic_hex_guid_encode(id, v.text, p, s, w);
}
bool enc_uri(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    // v.object is untyped and checked just for null, so the caller must pass the view type that
    // belongs to the id.
    return v.object != nullptr && sip_bin_uri_encode(id, *static_cast<const sip_bin_uri_view*>(v.object), p, s, w);
}
bool enc_auth(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    return v.object != nullptr &&
           sip_bin_generic_authorization_encode(id, *static_cast<const sip_bin_credential_view*>(v.object), p, s, w);
}
bool enc_one_byte(std::uint8_t id, const sip_bin_value&, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    // The id alone is the information, so the value is not used.
    BinOut o(p, s);
    if (!o.byte(id))
        return false;
    *w = o.size();
    return true;
}
bool enc_id_byte(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    BinOut o(p, s);
    if (!write_id_byte(id, v.number, o))
        return false;
    *w = o.size();
    return true;
}
bool enc_4byte(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    BinOut o(p, s);
    if (!o.byte(id) || !o.u32(v.number))
        return false;
    *w = o.size();
    return true;
}
bool enc_port(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    BinOut o(p, s);
    if (!write_port(id, static_cast<std::uint16_t>(v.number), o))
        return false;
    *w = o.size();
    return true;
}
// URI parameters: "i" as 56 with its value, "ob" as 54; any other name fails.
bool enc_uri_param(std::uint8_t, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    const std::string_view name = v.text;
    // Here object points to a string view with the parameter's value, and null counts as an empty
    // value.
    const std::string_view value = v.object ? *static_cast<const std::string_view*>(v.object) : std::string_view();
    if (name == "i")
        return sip_bin_generic_string_param_encode(SIP_BIN_VIA_I, value, p, s, w);
    if (name == "ob")
        return enc_one_byte(SIP_BIN_URI_OB, v, p, s, w);
    SIP_BIN_LOG(3, (kWriter, "sip bin param encode Error: the param name(%.*s) is unsupported by the parser!",
                    static_cast<int>(name.size()), name.data()));
    return false;
}
// The print function is fixed at compile time, so the table can hold a plain function pointer. The
// id is ignored because the printer chooses it from the transport.
template <pj_ssize_t (*F)(const sip_bin_via_view&, std::uint8_t*, std::size_t)>
bool enc_via(std::uint8_t, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    if (v.object == nullptr)
        return false;
    // Turns a byte count or -1 into the table's form: w is set to 0 on failure, and 0 bytes count
    // as success. The three wrappers below do the same.
    const pj_ssize_t n = F(*static_cast<const sip_bin_via_view*>(v.object), p, s);
    *w = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0;
}
bool enc_fromto(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    if (v.object == nullptr)
        return false;
    const pj_ssize_t n = sip_bin_print_fromto(id, *static_cast<const sip_bin_fromto_view*>(v.object), p, s);
    *w = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0;
}
bool enc_routing(std::uint8_t id, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    if (v.object == nullptr)
        return false;
    const pj_ssize_t n = sip_bin_print_routing(id, *static_cast<const sip_bin_uri_view*>(v.object), p, s);
    *w = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0;
}
bool enc_contact(std::uint8_t, const sip_bin_value& v, std::uint8_t* p, std::size_t s, std::size_t* w)
{
    if (v.object == nullptr)
        return false;
    // The id is not passed on, because sip_bin_print_contact writes SIP_BIN_CONTACT itself.
    const pj_ssize_t n = sip_bin_print_contact(*static_cast<const sip_bin_contact_view*>(v.object), p, s);
    *w = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0;
}

} // namespace

void sipbin::register_writers()
{
    // An id may stand in one of these lists alone, because register_encoder aborts on a second
    // entry. A new attribute belongs in the list whose value form it has, and its reader must
    // expect the same layout.
    for (std::uint8_t id : {SIP_BIN_URI_DOMAIN, SIP_BIN_VIA_BRANCH_COMMON, SIP_BIN_AUTH_REALM, SIP_BIN_AUTH_NONCE,
                            SIP_BIN_AUTH_USER, SIP_BIN_REASON_TEXT, SIP_BIN_TOKEN_REALM, SIP_BIN_REASON_PHRASE_TEXT,
                            SIP_BIN_URI_USERINFO, SIP_BIN_INSTANCE, SIP_BIN_UA, SIP_BIN_P_KTRL_FEATURE,
                            SIP_BIN_CONTENT_TYPE_STR})
        register_encoder(id, enc_string);
    register_encoder(SIP_BIN_TOKEN_STRING, enc_ext_string);
    for (std::uint8_t id : {SIP_BIN_REASON_CAUSE, SIP_BIN_STATUS_CODE, SIP_BIN_REASON_PHRASE_ID,
                            SIP_BIN_CONTENT_LEN, SIP_BIN_MIN_SE, SIP_BIN_AUTH_NC})
        register_encoder(id, enc_short_id);
    for (std::uint8_t id : {SIP_BIN_URI_HOST, SIP_BIN_VIA_RECEIVED})
        register_encoder(id, enc_ipv4);
    for (std::uint8_t id : {SIP_BIN_CALL_ID, SIP_BIN_AUTH_CNONCE, SIP_BIN_TAG, SIP_BIN_AUTH_RESPONSE})
        register_encoder(id, enc_hex);
    for (std::uint8_t id : {SIP_BIN_REQ_LIN_URI, SIP_BIN_URI, SIP_BIN_AUTH_URI})
        register_encoder(id, enc_uri);
    for (std::uint8_t id : {SIP_BIN_PROXY_AUTHORIZATION, SIP_BIN_AUTHORIZATION})
        register_encoder(id, enc_auth);
    for (std::uint8_t id : {SIP_BIN_URI_TRANSPORT_TCP, SIP_BIN_URI_LR, SIP_BIN_SUPPORTED, SIP_BIN_ALLOW,
                            SIP_BIN_ACCEPT_HDR})
        register_encoder(id, enc_one_byte);
    for (std::uint8_t id : {SIP_BIN_CONTENT_TYPE, SIP_BIN_AUTH_REALM_ID, SIP_BIN_METHOD, SIP_BIN_REASON_PROTO,
                            SIP_BIN_URI_DOMAIN_ID, SIP_BIN_TOKEN_REALM_ID, SIP_BIN_CONTENT_ENCODING,
                            SIP_BIN_P_SDK_NETTYPE, SIP_BIN_AUTH_QOP, SIP_BIN_REG_ID})
        register_encoder(id, enc_id_byte);
    for (std::uint8_t id : {SIP_BIN_RSEQ, SIP_BIN_EXPIRES, SIP_BIN_CONTACT_EXPIRES})
        register_encoder(id, enc_4byte);
    for (std::uint8_t id : {SIP_BIN_URI_PORT, SIP_BIN_VIA_RPORT})
        register_encoder(id, enc_port);
    // These two are told apart by the name in v.text and not by the id under which they are
    // called.
    for (std::uint8_t id : {SIP_BIN_URI_OB, SIP_BIN_VIA_I})
        register_encoder(id, enc_uri_param);
    for (std::uint8_t id : {SIP_BIN_VIA_TCP, SIP_BIN_VIA_UDP, SIP_BIN_VIA_TLS})
        register_encoder(id, enc_via<sip_bin_print_via>);
    for (std::uint8_t id : {SIP_BIN_FROM, SIP_BIN_TO})
        register_encoder(id, enc_fromto);
    for (std::uint8_t id : {SIP_BIN_ROUTE, SIP_BIN_RR})
        register_encoder(id, enc_routing);
    register_encoder(SIP_BIN_CONTACT, enc_contact);
}
