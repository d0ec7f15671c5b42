// Reading a binary packet straight into the message model.
//
// The reference reading of a packet is its SIP text (the attribute tree translated line by line) given
// to the SIP text parser. This reader builds the same message without that text: the start line and
// the headers the service's messages are made of (Via, From, To, Call-ID, CSeq, Contact, Route,
// Record-Route, the content headers, the session timers, Require and the fixed Allow, Supported and
// Accept) become header objects directly; any other header attribute is translated alone and its one
// line parsed as the message parser would parse it inside the message. The reader takes only the
// shapes whose text the parser reads literally: every string must be one the parser would take as it
// stands (no escapes, quotes or characters that end its token), children must come in the order the
// grammar reads them. For anything else it declines, and the caller reads the packet through its text,
// which gives the same message or the same refusal as before.
#include "pjsip/sip_bin_msg.h"

#include "pjsip/sip_multipart.h"
#include "pjsip/sip_parser.h"
#include "sip_bin_codec.h"
#include "sip_bin_util.h"
#include "sip_deflate.h"
#include "sip_print_util.h"

#include <charconv>
#include <cstring>

namespace {

using pj::get_be16;
using pj::get_be32;
using pjsip_detail::charsets;

// Texts of the reference translation, for the bound on its length.
constexpr std::size_t len(const char* s) { return std::char_traits<char>::length(s); }
constexpr const char* kAllowText = "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS";
constexpr const char* kSupportedText = "Supported: replaces, 100rel, timer, norefersub, path, outbound";
constexpr const char* kAcceptText = "Accept: text/plain, application/im-iscomposing+xml";

constexpr std::string_view kAllowValues[] = {"PRACK",     "INVITE", "ACK",   "BYE",     "CANCEL", "UPDATE",
                                             "SUBSCRIBE", "NOTIFY", "REFER", "MESSAGE", "OPTIONS"};
constexpr std::string_view kSupportedValues[] = {"replaces", "100rel", "timer", "norefersub", "path", "outbound"};
constexpr std::string_view kAcceptValues[] = {"text/plain", "application/im-iscomposing+xml"};

// The translated text may use this many characters; a message whose text could come near it is left
// to the text path, which decides by the text itself.
constexpr std::size_t kTextLimit = SIP_BIN_TEXT_AREA - 2;

// Header parameter values as the parser reads them unquoted: token characters and ":[]".
constexpr pj::CharClass kParamValue = pj::CharClass(pjsip_detail::kCharSets.token).add(":[]");

// True when every character of s is in set.
bool literal_in(std::string_view s, const pj::CharClass& set)
{
    for (char c : s)
        if (!set(c))
            return false;
    return true;
}

// A quoted string's content the parser keeps as it stands: no quote, backslash, line end or NUL.
bool plain_quoted(std::string_view s)
{
    for (char c : s)
        if (c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// The value bytes of one attribute inside its parent, framed as the scanner frames it.
struct Attr {
    std::uint8_t id = 0;
    const std::uint8_t* value = nullptr; // after the id (and the length field of strings and lists)
    std::size_t size = 0;                // value bytes
    std::size_t total = 0;               // id, length field and value
};

// Fixed value widths of the attributes this reader takes (0: not fixed or not taken).
constexpr std::array<std::uint8_t, 256> make_fixed_widths()
{
    std::array<std::uint8_t, 256> w{};
    w[SIP_BIN_CALL_ID] = 16;
    w[SIP_BIN_CSEQ] = 5;
    w[SIP_BIN_CONTENT_TYPE] = 1;
    w[SIP_BIN_CONTENT_LEN] = 2;
    w[SIP_BIN_MIN_SE] = 2;
    w[SIP_BIN_EXPIRES] = 4;
    w[SIP_BIN_METHOD] = 1;
    w[SIP_BIN_URI_HOST] = 4;
    w[SIP_BIN_URI_PORT] = 2;
    w[SIP_BIN_VIA_RPORT] = 2;
    w[SIP_BIN_VIA_BRANCH_PJ] = 16;
    w[SIP_BIN_VIA_RECEIVED] = 4;
    w[SIP_BIN_TAG] = 8;
    w[SIP_BIN_REG_ID] = 1;
    w[SIP_BIN_CONTACT_EXPIRES] = 4;
    w[SIP_BIN_SESS_EXPIRES] = 3;
    w[SIP_BIN_REQUIRE] = 2;
    w[SIP_BIN_VIA_BRANCH_KAM] = 9;
    w[SIP_BIN_URI_DOMAIN_ID] = 1;
    w[SIP_BIN_STATUS_CODE] = 2;
    w[SIP_BIN_REASON_PHRASE_ID] = 2;
    w[SIP_BIN_CONTENT_ENCODING] = 1;
    w[SIP_BIN_AUTH_REALM_ID] = 1;
    w[SIP_BIN_AUTH_RESPONSE] = 16;
    w[SIP_BIN_AUTH_CNONCE] = 16;
    w[SIP_BIN_AUTH_QOP] = 1;
    w[SIP_BIN_AUTH_NC] = 2;
    return w;
}
constexpr auto kFixedWidth = make_fixed_widths();

// Value-less attributes this reader takes.
constexpr bool no_value(std::uint8_t id)
{
    switch (id) {
    case SIP_BIN_URI_TRANSPORT_TCP:
    case SIP_BIN_URI_OB:
    case SIP_BIN_URI_LR:
    case SIP_BIN_SUPPORTED:
    case SIP_BIN_URI_SCHEME_SIP:
    case SIP_BIN_URI_SCHEME_SIPS:
    case SIP_BIN_ALLOW:
    case SIP_BIN_ACCEPT_HDR: return true;
    default: return false;
    }
}

// Frames the attribute at p within `left` bytes; false when the scanner would refuse its framing, or
// when it is a fixed attribute this reader does not take. Inlined: it runs once per attribute.
[[gnu::always_inline]] inline bool frame(const std::uint8_t* p, std::size_t left, Attr* a)
{
    if (left == 0)
        return false;
    a->id = p[0];
    const auto& e = sip_bin_parser_handler[a->id];
    std::size_t hdr = 1;
    switch (e.value_type) {
    case SIP_BIN_VT_FIXED:
        if (no_value(a->id))
            a->size = 0;
        else if (kFixedWidth[a->id] != 0)
            a->size = kFixedWidth[a->id];
        else
            return false;
        break;
    case SIP_BIN_VT_STRING:
    case SIP_BIN_VT_NESTED:
        if (left < 2)
            return false;
        hdr = 2;
        a->size = p[1];
        break;
    case SIP_BIN_VT_LONG_STRING:
    case SIP_BIN_VT_LONG_NESTED:
        if (left < 3)
            return false;
        hdr = 3;
        a->size = get_be16(p + 1);
        break;
    default: return false;
    }
    if (a->size > left - hdr || (a->size == 0 && e.value_type != SIP_BIN_VT_FIXED))
        return false;
    a->value = p + hdr;
    a->total = hdr + a->size;
    return true;
}

// Walks the children of a nested attribute.
class Children {
public:
    explicit Children(const Attr& parent) : p_(parent.value), left_(parent.size) {}
    bool done() const { return left_ == 0; }
    // Where the next child starts, and the bytes from there to the parent's end.
    const std::uint8_t* at() const { return p_; }
    std::size_t left() const { return left_; }
    // The next child; false when it cannot be framed.
    bool next(Attr* a)
    {
        if (!frame(p_, left_, a))
            return false;
        p_ += a->total;
        left_ -= a->total;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

std::string_view text_of(const Attr& a) { return {reinterpret_cast<const char*>(a.value), a.size}; }

class Decoder {
public:
    Decoder(pj_pool_t* pool) : pool_(pool) {}

    pjsip_msg* run(const char* pkt, std::size_t size);

private:
    // Pool texts.
    char* alloc(std::size_t n) { return static_cast<char*>(pj_pool_alloc(pool_, n)); }
    std::string_view hex(const std::uint8_t* bytes, std::size_t n, std::string_view prefix = {});
    std::string_view ipv4(const std::uint8_t* x);
    template <typename T>
    std::string_view decimal(T v);

    bool start_line(const Attr& a);
    bool header(const Attr& a);
    bool generic(const std::uint8_t* p, std::size_t left, std::size_t* used);

    pjsip_uri* uri(const Attr& a, bool in_brackets);
    // A port, taken only right after the host, where the text puts it.
    bool port_after_host(const Attr& x, bool right_after_host, int* port)
    {
        if (!right_after_host)
            return false;
        *port = static_cast<std::uint16_t>(get_be16(x.value) ^ sipbin::kPortMask);
        text_ += 6;
        return true;
    }
    bool name_addr(const Attr& a, pjsip_name_addr* into);
    pjsip_name_addr* first_name_addr(Children& c);
    bool via(const Attr& a);
    bool fromto(const Attr& a);
    bool contact(const Attr& a);
    bool routing(const Attr& a);
    template <std::size_t N>
    bool fixed_list(pjsip_generic_array_hdr* h, const std::string_view (&values)[N], const char* text);
    void add(pjsip_hdr* h) { pjsip_msg_add_hdr(msg_, h); }
    // Adds a header built from one attribute whose text takes at most `text` characters.
    bool put(pjsip_hdr* h, std::size_t text)
    {
        if (h == nullptr)
            return false;
        text_ += text;
        add(h);
        return true;
    }
    bool text_header(std::string_view name, std::string_view value);
    bool authorization(const Attr& a);
    bool opaque(const Attr& a);
    bool track(pjsip_hdr* first);
    bool body();

    pj_pool_t* pool_;
    pjsip_msg* msg_ = nullptr;
    std::size_t text_ = 0; // bound on the reference text's length
    bool ctype_seen_ = false;
    pjsip_ctype_hdr* ctype_ = nullptr; // the first Content-Type and CSeq, as a search of the list finds them
    pjsip_cseq_hdr* cseq_ = nullptr;
    int clen_ = -1;
    pjsip_hdr* deflated_ = nullptr;
    std::string_view body_;
    bool has_body_ = false;
};

std::string_view Decoder::hex(const std::uint8_t* bytes, std::size_t n, std::string_view prefix)
{
    char* t = alloc(prefix.size() + 2 * n);
    if (t == nullptr)
        return {};
    if (!prefix.empty())
        std::memcpy(t, prefix.data(), prefix.size());
    binarybuf2hexstring(bytes, n, t + prefix.size(), 2 * n);
    return {t, prefix.size() + 2 * n};
}

std::string_view Decoder::ipv4(const std::uint8_t* x)
{
    const std::uint32_t a = get_be32(x) ^ sipbin::kMagicCookie;
    char* t = alloc(15);
    if (t == nullptr)
        return {};
    std::size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned b = (a >> shift) & 0xFF;
        if (b >= 100)
            t[n++] = static_cast<char>('0' + b / 100);
        if (b >= 10)
            t[n++] = static_cast<char>('0' + b / 10 % 10);
        t[n++] = static_cast<char>('0' + b % 10);
        if (shift != 0)
            t[n++] = '.';
    }
    return {t, n};
}

template <typename T>
std::string_view Decoder::decimal(T v)
{
    char buf[24];
    char* e = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return pj_strdup_sv(pool_, std::string_view(buf, static_cast<std::size_t>(e - buf)));
}

// A URI's children: the scheme, the user part, one host, a port right after it, then its parameters.
pjsip_uri* Decoder::uri(const Attr& a, bool in_brackets)
{
    text_ += in_brackets ? 2 : 0;
    Children c(a);
    Attr x;
    if (!c.next(&x) || (x.id != SIP_BIN_URI_SCHEME_SIP && x.id != SIP_BIN_URI_SCHEME_SIPS))
        return nullptr;
    pjsip_sip_uri* u = pjsip_sip_uri_create(pool_, x.id == SIP_BIN_URI_SCHEME_SIPS);
    if (u == nullptr || !c.next(&x))
        return nullptr;
    text_ += 5;
    if (x.id == SIP_BIN_URI_USERINFO) {
        u->user = text_of(x);
        if (!literal_in(u->user, charsets().user))
            return nullptr;
        text_ += x.size + 1;
        if (!c.next(&x))
            return nullptr;
    }
    switch (x.id) {
    case SIP_BIN_URI_HOST: u->host = ipv4(x.value); break;
    case SIP_BIN_URI_DOMAIN: u->host = text_of(x); break;
    case SIP_BIN_URI_DOMAIN_ID:
        if (!sipbin::sip_domain_text(x.value[0], pool_, &u->host))
            return nullptr;
        break;
    default: return nullptr;
    }
    if (u->host.empty() || !literal_in(u->host, charsets().host))
        return nullptr;
    text_ += u->host.size();
    bool port_allowed = true;
    while (!c.done()) {
        if (!c.next(&x))
            return nullptr;
        switch (x.id) {
        case SIP_BIN_URI_PORT:
            if (!port_after_host(x, port_allowed, &u->port))
                return nullptr;
            break;
        case SIP_BIN_URI_TRANSPORT_TCP:
            u->transport_param = "tcp";
            text_ += len(";transport=tcp");
            break;
        case SIP_BIN_URI_LR:
            u->lr_param = 1;
            text_ += 3;
            break;
        case SIP_BIN_URI_OB:
            if (pjsip_param_add(pool_, &u->other_param, "ob", {}, false) == nullptr)
                return nullptr;
            text_ += 3;
            break;
        default: return nullptr;
        }
        port_allowed = false;
    }
    return u;
}

// A URI in angle brackets (45) as the name-address of a header.
bool Decoder::name_addr(const Attr& a, pjsip_name_addr* into)
{
    if (a.id != SIP_BIN_URI)
        return false;
    pjsip_uri* u = uri(a, true);
    if (u == nullptr)
        return false;
    into->uri = u;
    return true;
}

// The first child as the name-address of a header (From, To, a contact entry).
pjsip_name_addr* Decoder::first_name_addr(Children& c)
{
    pjsip_name_addr* na = pjsip_name_addr_create(pool_);
    Attr x;
    return na != nullptr && c.next(&x) && name_addr(x, na) ? na : nullptr;
}

bool Decoder::start_line(const Attr& a)
{
    Children c(a);
    Attr x;
    if (a.id == SIP_BIN_REQUEST_LINE) {
        msg_ = pjsip_msg_create(pool_, PJSIP_REQUEST_MSG);
        if (msg_ == nullptr || !c.next(&x) || x.id != SIP_BIN_METHOD)
            return false;
        const char* method = sip_bin2text_query_method_str(x.value[0]);
        if (method == nullptr || !c.next(&x) || x.id != SIP_BIN_REQ_LIN_URI || !c.done())
            return false;
        pjsip_method_init_np(&msg_->line.req.method, method);
        msg_->line.req.uri = uri(x, false);
        if (msg_->line.req.uri == nullptr)
            return false;
        pjsip_hdr* mf = pjsip_max_fwd_hdr_create(pool_, 70);
        if (mf == nullptr)
            return false;
        add(mf);
        text_ += len(method) + 1 + len(" SIP/2.0\r\nMax-Forwards: 70");
        return true;
    }
    msg_ = pjsip_msg_create(pool_, PJSIP_RESPONSE_MSG);
    if (msg_ == nullptr || !c.next(&x) || x.id != SIP_BIN_STATUS_CODE)
        return false;
    const int code = get_be16(x.value);
    // The text parser reads exactly three digits.
    if (code < 100 || code > 999)
        return false;
    msg_->line.status.code = code;
    text_ += len("SIP/2.0 ") + 3;
    if (c.done())
        return true;
    if (!c.next(&x) || !c.done())
        return false;
    if (x.id == SIP_BIN_REASON_PHRASE_ID) {
        const pj_str_t* s = pjsip_status_text_by_index(get_be16(x.value));
        if (s == nullptr)
            return false;
        msg_->line.status.reason = s->view();
    } else if (x.id == SIP_BIN_REASON_PHRASE_TEXT) {
        msg_->line.status.reason = text_of(x);
        for (char ch : msg_->line.status.reason)
            if (ch == '\r' || ch == '\n')
                return false;
    } else {
        return false;
    }
    text_ += 1 + msg_->line.status.reason.size();
    return true;
}

// Via: the sent-by address and port, then its parameters in any order.
bool Decoder::via(const Attr& a)
{
    auto* v = pjsip_via_hdr_create(pool_);
    if (v == nullptr)
        return false;
    v->transport = a.id == SIP_BIN_VIA_TCP ? "TCP" : a.id == SIP_BIN_VIA_UDP ? "UDP" : "TLS";
    text_ += len("v: SIP/2.0/TCP ");
    Children c(a);
    Attr x;
    if (!c.next(&x) || x.id != SIP_BIN_URI_HOST)
        return false;
    v->sent_by.host = ipv4(x.value);
    text_ += 15;
    bool port_allowed = true;
    while (!c.done()) {
        if (!c.next(&x))
            return false;
        switch (x.id) {
        case SIP_BIN_URI_PORT:
            if (!port_after_host(x, port_allowed, &v->sent_by.port))
                return false;
            break;
        case SIP_BIN_VIA_RPORT:
            v->rport_param = static_cast<std::uint16_t>(get_be16(x.value) ^ sipbin::kPortMask);
            text_ += len(";rport=65535");
            break;
        case SIP_BIN_VIA_RECEIVED:
            v->recvd_param = ipv4(x.value);
            text_ += len(";received=") + 15;
            break;
        case SIP_BIN_VIA_BRANCH_PJ:
            v->branch_param = hex(x.value, 16, "z9hG4bKPj");
            text_ += len(";branch=z9hG4bKPj") + 32;
            break;
        case SIP_BIN_VIA_BRANCH_KAM: {
            char buf[40] = "z9hG4bK";
            std::size_t n = 7;
            const std::uint32_t ids[3] = {get_be32(x.value), get_be32(x.value + 4), x.value[8]};
            for (int i = 0; i < 3; ++i) {
                std::size_t w = 0;
                if (i > 0)
                    buf[n++] = '.';
                sip_bin_reversed_hex_print(ids[i], buf + n, sizeof buf - n, &w);
                n += w;
            }
            v->branch_param = pj_strdup_sv(pool_, std::string_view(buf, n));
            text_ += len(";branch=") + n;
            break;
        }
        case SIP_BIN_VIA_BRANCH_COMMON: {
            const std::string_view rest = text_of(x);
            if (!literal_in(rest, kParamValue))
                return false;
            char* t = alloc(7 + rest.size());
            if (t == nullptr)
                return false;
            std::memcpy(t, "z9hG4bK", 7);
            std::memcpy(t + 7, rest.data(), rest.size());
            v->branch_param = std::string_view(t, 7 + rest.size());
            text_ += len(";branch=") + 7 + rest.size();
            break;
        }
        case SIP_BIN_VIA_I:
            if (!literal_in(text_of(x), kParamValue) || pjsip_param_add(pool_, &v->other_param, "i", text_of(x)) == nullptr)
                return false;
            text_ += 3 + x.size;
            break;
        default: return false;
        }
        port_allowed = false;
    }
    add(v);
    return true;
}

// From and To: the URI, then tags (packed, or as the opaque text "tag=" and the tag).
bool Decoder::fromto(const Attr& a)
{
    pjsip_fromto_hdr* h = a.id == SIP_BIN_FROM ? pjsip_from_hdr_create(pool_) : pjsip_to_hdr_create(pool_);
    text_ += 3;
    Children c(a);
    Attr x;
    if (h == nullptr || (h->uri = first_name_addr(c)) == nullptr)
        return false;
    while (!c.done()) {
        if (!c.next(&x))
            return false;
        if (x.id == SIP_BIN_TAG) {
            h->tag = hex(x.value, 8);
            text_ += 1 + len("tag=") + 16;
        } else if (x.id == SIP_BIN_OPAQUE_ATTR) {
            const std::string_view t = text_of(x);
            if (t.substr(0, 4) != "tag=" || t.size() == 4 || !literal_in(t.substr(4), kParamValue))
                return false;
            h->tag = t.substr(4);
            text_ += 1 + t.size();
        } else {
            return false;
        }
    }
    add(h);
    return true;
}

// Contact: entries of a URI and its expires, instance and reg-id parameters.
bool Decoder::contact(const Attr& a)
{
    text_ += 3;
    Children entries(a);
    while (!entries.done()) {
        Attr e;
        if (!entries.next(&e) || e.id != SIP_BIN_CONTACT_PARAM)
            return false;
        auto* h = pjsip_contact_hdr_create(pool_);
        Children c(e);
        Attr x;
        if (h == nullptr || (h->uri = first_name_addr(c)) == nullptr)
            return false;
        while (!c.done()) {
            if (!c.next(&x))
                return false;
            switch (x.id) {
            case SIP_BIN_CONTACT_EXPIRES: {
                // Read back as a signed number: the parser takes none with a sign.
                const auto v = static_cast<std::int32_t>(get_be32(x.value));
                if (v < 0)
                    return false;
                h->expires = v;
                text_ += len(";expires=") + 10;
                break;
            }
            case SIP_BIN_INSTANCE: {
                const std::string_view t = text_of(x);
                if (!plain_quoted(t))
                    return false;
                char* q = alloc(t.size() + 2);
                if (q == nullptr)
                    return false;
                q[0] = '"';
                std::memcpy(q + 1, t.data(), t.size());
                q[t.size() + 1] = '"';
                if (pjsip_param_add(pool_, &h->other_param, "+sip.instance", std::string_view(q, t.size() + 2)) ==
                    nullptr)
                    return false;
                text_ += len(";+sip.instance=\"\"") + t.size();
                break;
            }
            case SIP_BIN_REG_ID:
                if (pjsip_param_add(pool_, &h->other_param, "reg-id", decimal(unsigned{x.value[0]})) == nullptr)
                    return false;
                text_ += len(";reg-id=255");
                break;
            default: return false;
            }
        }
        add(h);
        text_ += 1;
    }
    return true;
}

bool Decoder::routing(const Attr& a)
{
    pjsip_routing_hdr* h = a.id == SIP_BIN_RR ? pjsip_rr_hdr_create(pool_) : pjsip_route_hdr_create(pool_);
    if (h == nullptr)
        return false;
    text_ += len("Record-Route: ");
    Children c(a);
    Attr x;
    if (!c.next(&x) || !c.done() || !name_addr(x, &h->name_addr))
        return false;
    add(h);
    return true;
}

// A header read back as a fixed list of values (Allow, Supported, Accept).
template <std::size_t N>
bool Decoder::fixed_list(pjsip_generic_array_hdr* h, const std::string_view (&values)[N], const char* text)
{
    if (h == nullptr)
        return false;
    for (std::string_view v : values)
        h->values[h->count++] = v;
    return put(h, len(text));
}

// A header attribute: built directly when it is one of the common ones, else read through its line.
bool Decoder::header(const Attr& a)
{
    switch (a.id) {
    case SIP_BIN_VIA_TCP:
    case SIP_BIN_VIA_UDP:
    case SIP_BIN_VIA_TLS: return via(a);
    case SIP_BIN_FROM:
    case SIP_BIN_TO: return fromto(a);
    case SIP_BIN_CONTACT: return contact(a);
    case SIP_BIN_ROUTE:
    case SIP_BIN_RR: return routing(a);
    case SIP_BIN_CALL_ID: {
        auto* h = pjsip_cid_hdr_create(pool_);
        if (h != nullptr)
            h->id = hex(a.value, 16);
        return put(h, len("i: ") + 32);
    }
    case SIP_BIN_CSEQ: {
        const auto n = static_cast<std::int32_t>(get_be32(a.value));
        const char* method = sip_bin2text_query_method_str(a.value[4]);
        if (n < 0 || method == nullptr)
            return false;
        auto* h = pjsip_cseq_hdr_create(pool_);
        if (h != nullptr) {
            h->cseq = n;
            pjsip_method_init_np(&h->method, method);
        }
        return put(h, len("CSeq: ") + 10 + 1 + len(method));
    }
    case SIP_BIN_CONTENT_TYPE: {
        const char* type = sip_bin2text_query_content_type_str(a.value[0]);
        if (type == nullptr)
            return false;
        auto* h = pjsip_ctype_hdr_create(pool_);
        const std::string_view t(type);
        if (h != nullptr) {
            h->media.type = t.substr(0, t.find('/'));
            h->media.subtype = t.substr(t.find('/') + 1);
        }
        return put(h, len("c: ") + t.size());
    }
    case SIP_BIN_CONTENT_LEN: {
        auto* h = pjsip_clen_hdr_create(pool_);
        if (h != nullptr)
            h->len = get_be16(a.value);
        return put(h, len("l: 65535"));
    }
    case SIP_BIN_EXPIRES: {
        const auto v = static_cast<std::int32_t>(get_be32(a.value));
        return v >= 0 && put(pjsip_expires_hdr_create(pool_, v), len("Expires: ") + 10);
    }
    case SIP_BIN_MIN_SE: {
        auto* h = pjsip_min_se_hdr_create(pool_);
        if (h != nullptr)
            h->min_se = get_be16(a.value);
        return put(h, len("Min-SE: 65535"));
    }
    case SIP_BIN_SESS_EXPIRES: {
        auto* h = pjsip_sess_expires_hdr_create(pool_);
        const char* r = sip_bin2text_query_refresher_str(a.value[2]);
        if (h != nullptr) {
            h->sess_expires = get_be16(a.value);
            if (r != nullptr && *r != '\0')
                h->refresher = r;
        }
        return put(h, len("Session-Expires: 65535;refresher=uac"));
    }
    case SIP_BIN_REQUIRE: {
        const unsigned bits = get_be16(a.value);
        auto* h = bits == 0 ? nullptr : pjsip_require_hdr_create(pool_);
        if (h == nullptr)
            return false;
        std::size_t text = len("Require: ");
        for (unsigned i = 0; i < SIP_BIN_OPTION_TAG_COUNT; ++i)
            if (const char* name = sip_bin2text_query_sipOptionTag_str(i, bits)) {
                h->values[h->count++] = name;
                text += len(name) + 1;
            }
        // Bits without a name read back as an empty Require, which the parser refuses.
        return h->count > 0 && put(h, text);
    }
    case SIP_BIN_AUTHORIZATION: return authorization(a);
    case SIP_BIN_UA: return text_header("User-Agent", text_of(a));
    case SIP_BIN_CONTENT_ENCODING: {
        const char* v = sip_bin2text_query_content_encoding_str(a.value[0]);
        return v != nullptr && text_header("Content-Encoding", v);
    }
    case SIP_BIN_OPAQUE_ATTR: return opaque(a);
    case SIP_BIN_ALLOW: return fixed_list(pjsip_allow_hdr_create(pool_), kAllowValues, kAllowText);
    case SIP_BIN_SUPPORTED: return fixed_list(pjsip_supported_hdr_create(pool_), kSupportedValues, kSupportedText);
    case SIP_BIN_ACCEPT_HDR: return fixed_list(pjsip_accept_hdr_create(pool_), kAcceptValues, kAcceptText);
    default: return false;
    }
}

// A header whose line is its name, ": " and the value as it stands: the value given to the header
// parser as the text parser gives it the rest of the line (a value with a line end or a NUL is left
// to that line's own parse, which refuses it).
bool Decoder::text_header(std::string_view name, std::string_view value)
{
    for (char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    if (pjsip_parse_hdr_to_list(pool_, name, value, &msg_->hdr) == nullptr)
        return false;
    text_ += name.size() + 2 + value.size();
    return true;
}

// Authorization: "Digest " and its parameters, each as the credentials parser reads it from the
// text: quoted values without quotes or escapes in them, the hexadecimal ones, a qop of one name (two
// would read as a list the parser refuses), the request URI, whose text is its translation, and
// parameters carried as their text "name=token".
bool Decoder::authorization(const Attr& a)
{
    auto* h = pjsip_authorization_hdr_create(pool_);
    if (h == nullptr)
        return false;
    h->scheme = "Digest";
    pjsip_digest_credential& c = h->credential.digest;
    std::size_t text = len("Authorization: Digest ");
    const auto quoted = [&](std::string_view value, std::string_view* into, std::size_t name) {
        if (!plain_quoted(value))
            return false;
        *into = value;
        text += name + len("=\"\"") + value.size();
        return true;
    };
    Children ch(a);
    for (bool first = true; !ch.done(); first = false) {
        text += first ? 0 : 1; // the comma between parameters
        const std::uint8_t* at = ch.at();
        const std::size_t left = ch.left();
        Attr x;
        if (!ch.next(&x))
            return false;
        switch (x.id) {
        case SIP_BIN_AUTH_REALM_ID: {
            std::string_view d;
            if (!sipbin::sip_domain_text(x.value[0], pool_, &d) || !quoted(d, &c.realm, len("realm")))
                return false;
            break;
        }
        case SIP_BIN_AUTH_REALM:
        case SIP_BIN_AUTH_USER:
        case SIP_BIN_AUTH_NONCE: {
            const bool realm = x.id == SIP_BIN_AUTH_REALM, user = x.id == SIP_BIN_AUTH_USER;
            if (!quoted(text_of(x), realm ? &c.realm : user ? &c.username : &c.nonce,
                        realm ? len("realm") : user ? len("username") : len("nonce")))
                return false;
            break;
        }
        case SIP_BIN_AUTH_RESPONSE:
            c.response = hex(x.value, 16);
            text += len("response=\"\"") + 32;
            break;
        case SIP_BIN_AUTH_CNONCE:
            c.cnonce = hex(x.value, 16);
            text += len("cnonce=") + 32;
            break;
        case SIP_BIN_AUTH_QOP: {
            const char* name = nullptr;
            for (unsigned i = 0; i < SIP_BIN_QOP_COUNT; ++i)
                if (const char* n = sip_bin2text_query_auth_qop_str(i, x.value[0])) {
                    if (name != nullptr)
                        return false;
                    name = n;
                }
            if (name == nullptr)
                return false;
            c.qop = name;
            text += len("qop=") + c.qop.size();
            break;
        }
        case SIP_BIN_AUTH_NC: {
            const std::uint8_t count[4] = {0, 0, x.value[0], x.value[1]};
            c.nc = hex(count, 4);
            text += len("nc=") + 8;
            break;
        }
        case SIP_BIN_AUTH_URI: {
            // The URI's text is its translation, uri="..."; children nested inside it are left to the
            // text, whose nesting bound counts from the message.
            Children u(x);
            Attr y;
            while (!u.done())
                if (!u.next(&y) || sip_bin_parser_handler[y.id].value_type == SIP_BIN_VT_NESTED ||
                    sip_bin_parser_handler[y.id].value_type == SIP_BIN_VT_LONG_NESTED)
                    return false;
            static thread_local char line[SIP_BIN_TEXT_AREA];
            std::size_t used = 0, n = 0;
            if (!sipbin::translate_message_child(at, left, &used, line, SIP_BIN_TEXT_AREA - 1, &n) ||
                used != x.total)
                return false;
            const std::string_view t(line, n);
            constexpr std::string_view kOpen = "uri=\"";
            if (t.size() < kOpen.size() + 1 || t.substr(0, kOpen.size()) != kOpen || t.back() != '"')
                return false;
            const std::string_view uri = t.substr(kOpen.size(), t.size() - kOpen.size() - 1);
            if (!plain_quoted(uri))
                return false;
            c.uri = pj_strdup_sv(pool_, uri);
            text += n;
            break;
        }
        case SIP_BIN_OPAQUE_ATTR: {
            // A parameter carried as its text: a token, "=" and a token value.
            const std::string_view t = text_of(x);
            const std::size_t eq = t.find('=');
            const auto& token = charsets().token;
            if (eq == std::string_view::npos || eq == 0 || eq + 1 == t.size() ||
                !literal_in(t.substr(0, eq), token) || !literal_in(t.substr(eq + 1), token))
                return false;
            const std::string_view name = t.substr(0, eq), value = t.substr(eq + 1);
            std::string_view* field = nullptr;
            for (const auto& [known, at] : {std::pair<const char*, std::string_view*>{"realm", &c.realm},
                                            {"username", &c.username}, {"nonce", &c.nonce}, {"uri", &c.uri},
                                            {"response", &c.response}, {"algorithm", &c.algorithm},
                                            {"cnonce", &c.cnonce}, {"opaque", &c.opaque}, {"qop", &c.qop},
                                            {"nc", &c.nc}})
                if (pj_iequals(name, known))
                    field = at;
            if (field != nullptr)
                *field = value;
            else if (pjsip_param_add(pool_, &c.other_param, name, value, true) == nullptr)
                return false;
            text += t.size();
            break;
        }
        default: return false;
        }
    }
    return put(h, text);
}

// A header line carried as it stands. The Call-ID in its compact form, "i: " and a word with one
// optional "@" and word after it, is read here as the Call-ID parser reads it; any other line is left
// to the line's own parse.
bool Decoder::opaque(const Attr& a)
{
    std::string_view t = text_of(a);
    if (t.substr(0, 3) != "i: ")
        return false;
    const auto& word = charsets().word;
    std::size_t at = 3;
    const auto blanks = [&] {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t'))
            ++at;
    };
    const auto span = [&] {
        const std::size_t from = at;
        while (at < t.size() && word(t[at]))
            ++at;
        return at > from;
    };
    blanks();
    const std::size_t from = at;
    if (!span() || (at < t.size() && t[at] == '@' && (++at, !span())))
        return false;
    const std::string_view id = t.substr(from, at - from);
    blanks();
    if (at != t.size())
        return false;
    auto* h = pjsip_cid_hdr_create(pool_);
    if (h == nullptr)
        return false;
    h->id = id;
    return put(h, t.size());
}

// Any other header attribute: its own translation, parsed as the one line it is in the message's text.
bool Decoder::generic(const std::uint8_t* p, std::size_t left, std::size_t* used)
{
    static thread_local char line[SIP_BIN_TEXT_AREA];
    std::size_t n = 0;
    if (!sipbin::translate_message_child(p, left, used, line, SIP_BIN_TEXT_AREA - 1, &n) || n == 0)
        return false;
    text_ += n;
    if (text_ > kTextLimit)
        return false;
    const std::string_view t = pj_strdup_sv(pool_, std::string_view(line, n));
    return !t.empty() && pjsip_parse_hdr_line(pool_, t, &msg_->hdr);
}

// What the text parser notes of each header it reads: the content type, the content length (two
// different values refuse the message) and the marker of a deflated body; and the first CSeq.
bool Decoder::track(pjsip_hdr* first)
{
    for (pjsip_hdr* h = first; h != &msg_->hdr; h = h->next) {
        if (h->type == PJSIP_H_CONTENT_TYPE) {
            ctype_seen_ = true;
            if (ctype_ == nullptr)
                ctype_ = static_cast<pjsip_ctype_hdr*>(h);
        } else if (h->type == PJSIP_H_CSEQ) {
            if (cseq_ == nullptr)
                cseq_ = static_cast<pjsip_cseq_hdr*>(h);
        } else if (h->type == PJSIP_H_CONTENT_LENGTH) {
            const int v = static_cast<pjsip_clen_hdr*>(h)->len;
            if (clen_ >= 0 && clen_ != v)
                return false;
            clen_ = v;
        } else if (h->type == PJSIP_H_OTHER && h->vptr == &pjsip_generic_string_hdr_vptr &&
                   (pj_iequals(h->name, "Content-Encoding") || pj_iequals(h->name, "e")) &&
                   pj_iequals(static_cast<pjsip_generic_string_hdr*>(h)->hvalue, "deflate")) {
            deflated_ = h;
        }
    }
    return true;
}

bool Decoder::body()
{
    std::size_t blen = has_body_ ? body_.size() : 0;
    if (clen_ >= 0) {
        if (static_cast<std::size_t>(clen_) > blen)
            return false;
        blen = static_cast<std::size_t>(clen_);
    }
    if (!ctype_seen_ || blen == 0)
        return true;
    pjsip_ctype_hdr* ct = ctype_;
    auto* b = pj_pool_new<pjsip_msg_body>(pool_);
    if (ct == nullptr || b == nullptr)
        return false;
    b->content_type = ct->media;
    b->data = const_cast<char*>(body_.data());
    b->len = static_cast<unsigned>(blen);
    b->print_body = &pjsip_print_text_body;
    b->print_bin = pjsip_text_body_print_bin.load();
    b->clone_data = &pjsip_clone_text_data;
    if (deflated_ != nullptr) {
        static thread_local unsigned char out[PJSIP_INFLATE_OUT_MAX];
        pj_size_t out_len = sizeof out;
        if (pjsip_detail::inflateBody(b->data, b->len, out, &out_len) != 0)
            return false;
        b->data = pjsip_clone_text_data(pool_, out, static_cast<unsigned>(out_len));
        b->len = static_cast<unsigned>(out_len);
        pj_list_erase(deflated_);
    }
    if (pj_iequals(b->content_type.type, "multipart")) {
        b = pjsip_multipart_parse(pool_, static_cast<const char*>(b->data), b->len, &b->content_type);
        if (b == nullptr)
            return false;
    }
    msg_->body = b;
    return true;
}

pjsip_msg* Decoder::run(const char* pkt, std::size_t size)
{
    if (size < 3 || static_cast<std::uint8_t>(pkt[0]) != SIP_BIN_MSG ||
        sip_bin_parser_handler[SIP_BIN_MSG].value_type != SIP_BIN_VT_LONG_NESTED)
        return nullptr;
    const std::size_t n = get_be16(reinterpret_cast<const std::uint8_t*>(pkt) + 1);
    if (n == 0 || n > size - 3)
        return nullptr;
    // The message's texts live in its pool, as those of a message read from text do.
    auto* copy = static_cast<std::uint8_t*>(pj_pool_alloc(pool_, n));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, pkt + 3, n);

    const std::uint8_t* p = copy;
    std::size_t left = n;
    Attr a;
    if (!frame(p, left, &a) || (a.id != SIP_BIN_REQUEST_LINE && a.id != SIP_BIN_STATUS_LINE) || !start_line(a))
        return nullptr;
    p += a.total;
    left -= a.total;
    while (left > 0) {
        text_ += 2; // the line end before the attribute's text
        pjsip_hdr* last = msg_->hdr.prev;
        if (p[0] == SIP_BIN_BODY) {
            // The body must be the last child: what follows it would read as part of it.
            if (!frame(p, left, &a) || a.total != left)
                return nullptr;
            body_ = text_of(a);
            has_body_ = true;
            text_ += 2 + a.size;
            left = 0;
            break;
        }
        std::size_t used = 0;
        if (frame(p, left, &a) && header(a)) {
            used = a.total;
        } else {
            // The attribute as the text path reads it: headers the direct builders gave up on are undone.
            while (msg_->hdr.prev != last)
                pj_list_erase(msg_->hdr.prev);
            if (!generic(p, left, &used))
                return nullptr;
        }
        if (!track(last->next))
            return nullptr;
        p += used;
        left -= used;
    }
    if (!has_body_)
        text_ += 4;
    if (text_ > kTextLimit)
        return nullptr;
    // A request's CSeq names the request's own method.
    if (msg_->type == PJSIP_REQUEST_MSG) {
        if (cseq_ != nullptr && pjsip_method_cmp(&cseq_->method, &msg_->line.req.method) != 0)
            return nullptr;
    }
    return body() ? msg_ : nullptr;
}

} // namespace

pjsip_msg* sip_bin_read_msg_direct(pj_pool_t* pool, const char* pkt, pj_size_t len)
{
    Decoder d(pool);
    return d.run(pkt, len);
}
