/*
 * Turns SIP text into message, header and URI objects made in a pool, and finds where a message
 * ends in a byte stream. parseMessage reads the start line, cuts the header block into values and
 * hands each to parseOneHeader, which looks the name up in a shared Registry and runs the parser
 * found there or keeps the value as text. Those parsers drive a Scanner and report a fault by
 * throwing SynErr, which the public functions at the end turn into null or false. Parsers for
 * further headers are to be registered before parsing starts, because lookups take no lock.
 */
#include "pjsip/sip_parser.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_multipart.h"
#include "sip_deflate.h"
#include "sip_print_util.h"

#include "pjlib/log.h"
#include "pjlib/scanner.h"
#include "pjlib/string.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <zlib.h>

using pjsip_detail::charsets;

namespace {

// A syntax fault: where it is and why.
struct SynErr {
    // Where the scan gave up; pjsip_parse_msg passes it to position() to get a line and a column.
    const char* pos;
    const char* reason;
    pj_status_t status;
};

// Throwing lets the nested parsers go without error returns. Objects already made stay in the
// pool, but headers already linked into a list have to be unlinked by whoever catches this.
[[noreturn]] void fail(const char* pos, const char* reason, pj_status_t status = PJSIP_EINVALIDMSG)
{
    throw SynErr{pos, reason, status};
}

// Thrown for an authorization header whose scheme is not known.
struct UnknownScheme {
    const char* pos;
};

constexpr pj::CharClass kLws(" \t\r\n");
inline bool isWs(char c) { return pj::chars::blank(c); }
inline bool isDigit(char c) { return pj::chars::digit(c); }

// The scanner over one header value (or a start line): the base library's cursor with the SIP
// rules on top. Folding (CRLF or LF followed by a blank) counts as white space, and a missing piece
// is a syntax fault.
struct Scanner : pj::Scanner {
    // Receives the decoded copies of quoted strings and URI parts; text that needs no decoding is
    // returned as a view of the input.
    pj_pool_t* pool;

    Scanner(const char* b, const char* e, pj_pool_t* pl) : pj::Scanner(b, e), pool(pl) {}

    // Skips LWS; returns whether anything was skipped.
    bool skipWs()
    {
        const char* s = p;
        const char* c = s;
        const char* e = end;
        while (c < e && kLws(*c)) {
            if (isWs(*c)) {
                ++c;
                continue;
            }
            // A line end counts as white space only with a blank after it. For CR LF, blank, "x"
            // the cursor ends on "x"; for CR LF, "x" it stays on the CR, so the caller still sees
            // where the value ends.
            const char* q = c;
            if (*q == '\r' && q + 1 < e && q[1] == '\n')
                ++q;
            if (q + 1 < e && isWs(q[1])) {
                c = q + 1;
                continue;
            }
            break;
        }
        p = c;
        return c != s;
    }
    void expect(char c, const char* why)
    {
        if (!accept(c))
            fail(p, why);
    }
    // Hides the base function of the same name and turns an empty match into a fault, so callers
    // may rely on at least one character.
    std::string_view span(const pj::CharClass& set, const char* why)
    {
        std::string_view v = pj::Scanner::span(set);
        if (v.empty())
            fail(p, why);
        return v;
    }
    std::string_view token() { return span(charsets().token, "token expected"); }
    // Unsigned decimal, at most max; overflow is an error, never a wrap.
    pj_uint64_t number(pj_uint64_t max, const char* why)
    {
        pj_uint64_t v = 0;
        if (!pj::Scanner::number(&v, max))
            fail(p, why);
        return v;
    }
    // A quoted string, decoded (quotes removed, quoted pairs resolved).
    std::string_view quoted()
    {
        const char* s = p;
        expect('"', "quote expected");
        bool escaped = false;
        const char* q = p;
        while (true) {
            if (q >= end)
                fail(s, "unterminated quoted string");
            if (*q == '"')
                break;
            if (*q == '\\') {
                if (q + 1 >= end || q[1] == '\r' || q[1] == '\n')
                    fail(q, "bad quoted pair");
                escaped = true;
                // Steps over both bytes of the pair, so an escaped quote does not end the string.
                q += 2;
                continue;
            }
            if (*q == '\r' || *q == '\n') {
                // folding inside a quoted string is LWS
                const char* f = q;
                if (*f == '\r' && f + 1 < end && f[1] == '\n')
                    ++f;
                if (f + 1 < end && isWs(f[1])) {
                    // Set for a fold too, since the result then differs from the input and has to
                    // be copied.
                    escaped = true;
                    q = f + 1;
                    continue;
                }
                fail(q, "unterminated quoted string");
            }
            ++q;
        }
        std::string_view raw(p, static_cast<size_t>(q - p));
        p = q + 1;
        if (!escaped)
            return raw;
        // Decoding never lengthens the text, so the raw size plus one byte for the final NUL is
        // enough.
        auto* out = static_cast<char*>(pj_pool_alloc(pool, raw.size() + 1));
        size_t n = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\\') {
                // The index cannot run off the end: the first pass accepted a backslash only
                // together with the byte after it. The four characters a, backslash, quote, b
                // become a, quote, b.
                out[n++] = raw[++i];
            } else if (c == '\r' || c == '\n') {
                // folded line: one blank in place of the line end and the leading blanks
                while (i + 1 < raw.size() && (raw[i + 1] == '\n' || isWs(raw[i + 1])))
                    ++i;
                out[n++] = ' ';
            } else {
                out[n++] = c;
            }
        }
        out[n] = '\0';
        return {out, n};
    }
    // The raw quoted string with its quotes (for parameters kept as written).
    std::string_view quotedRaw()
    {
        const char* s = p;
        // Run for its checks and for moving the cursor; the decoded text is dropped and the span
        // from quote to quote is returned instead.
        quoted();
        return {s, static_cast<size_t>(p - s)};
    }
    // Called by header parsers once their grammar is used up, so that left-over text fails the
    // header and is not silently lost.
    void expectEnd()
    {
        skipWs();
        if (!eof())
            fail(p, "unexpected text after the value");
    }
};

// %HH decoding of a URI component (once); the characters must belong to the allowed set.
std::string_view unescape(Scanner& sc, std::string_view s)
{
    auto* out = static_cast<char*>(pj_pool_alloc(sc.pool, s.size() + 1));
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            int hi = i + 1 < s.size() ? pj::hex_value(s[i + 1]) : -1;
            int lo = i + 2 < s.size() ? pj::hex_value(s[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                fail(s.data() + i, "bad escape in URI");
            out[n++] = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out[n++] = s[i];
        }
    }
    out[n] = '\0';
    return {out, n};
}

// A URI component: characters of set or escapes. Only a component with an escape is copied.
std::string_view uriSpan(Scanner& sc, const pj::CharClass& set, bool allowEmpty, const char* why)
{
    const char* s = sc.p;
    const char* c = s;
    const char* e = sc.end;
    bool escaped = false;
    for (; c < e; ++c) {
        if (set(*c))
            continue;
        if (*c != '%')
            break;
        escaped = true;
    }
    sc.p = c;
    if (c == s && !allowEmpty)
        fail(c, why);
    std::string_view v(s, static_cast<size_t>(c - s));
    return escaped ? unescape(sc, v) : v;
}

// Tells the URI parsers what surrounds the URI: the start line, angle brackets, or nothing at all.
// The order of the values matters, because parseSipUri uses them as an index into its stopAt
// table.
enum class UriWhere { ReqUri, Bracket, Bare };

int parsePort(Scanner& sc) { return static_cast<int>(sc.number(65535, "bad port")); }

// Returns the host as written, so an IPv6 reference keeps its square brackets.
std::string_view parseHost(Scanner& sc)
{
    const char* s = sc.p;
    if (sc.accept('[')) {
        static constexpr pj::CharClass ipv6 = pj::CharClass(pj::chars::hexdigit).add(":.");
        sc.skip(ipv6);
        // inet_pton needs a NUL-terminated string, hence the copy. The binary address is thrown
        // away; only the verdict on the syntax is used.
        const std::string inside(s + 1, sc.p);
        sc.expect(']', "bad IPv6 reference");
        in6_addr a;
        if (inet_pton(AF_INET6, inside.c_str(), &a) != 1)
            fail(s, "bad IPv6 address");
        return {s, static_cast<size_t>(sc.p - s)};
    }
    return sc.span(charsets().host, "host expected");
}

// Reads ";name" or ";name=value" until no semicolon follows. A known name that lacks its value,
// such as a plain ";transport", falls through to other_param, except lr, which counts with or
// without one. When a known parameter is repeated, the later value replaces the earlier one.
void parseUriParams(Scanner& sc, pjsip_sip_uri* u)
{
    const auto& cs = charsets();
    while (sc.accept(';')) {
        std::string_view name = uriSpan(sc, cs.param, false, "URI parameter name expected");
        std::string_view value;
        bool hasValue = false;
        if (sc.accept('=')) {
            value = uriSpan(sc, cs.param, false, "URI parameter value expected");
            hasValue = true;
        }
        if (pj_iequals(name, "transport") && hasValue)
            u->transport_param = value;
        else if (pj_iequals(name, "user") && hasValue)
            u->user_param = value;
        else if (pj_iequals(name, "method") && hasValue)
            u->method_param = value;
        else if (pj_iequals(name, "maddr") && hasValue)
            u->maddr_param = value;
        else if (pj_iequals(name, "lr"))
            u->lr_param = 1;
        else if (pj_iequals(name, "ttl") && hasValue) {
            // A second scanner over the value alone: number() reads the leading digits and the eof
            // test refuses the rest, so "12x" fails, as does 256.
            Scanner t{value.data(), value.data() + value.size(), sc.pool};
            u->ttl_param = static_cast<int>(t.number(255, "bad ttl"));
            if (!t.eof())
                fail(t.p, "bad ttl");
        } else {
            auto* p = pj_pool_new<pjsip_param>(sc.pool);
            p->name = name;
            p->value = value;
            p->has_value = hasValue;
            pjsip_param_list_add(&u->other_param, p);
        }
    }
}

// The cursor stands just after the scheme's colon. A look ahead decides whether there is a user
// part, because "name:123" could start either a user with a password or a host with a port.
pjsip_uri* parseSipUri(Scanner& sc, bool secure, UriWhere where)
{
    const auto& cs = charsets();
    auto* u = pjsip_sip_uri_create(sc.pool, secure);
    // The user part is present when an "@" comes before the end of the URI.
    static constexpr pj::CharClass stopAt[] = {pj::CharClass(" \t\r\n@"), pj::CharClass(" \t\r\n@>"),
                                               pj::CharClass(" \t\r\n@,\">")};
    // The comma and the quote end the search only for a bare URI, where a list may go on. In
    // "sip:h1,<sip:bob@h2>" the "@" belongs to the second entry and must not make "h1" a user.
    const pj::CharClass& stopSet = stopAt[static_cast<int>(where)];
    const char* stop = sc.p;
    while (stop < sc.end && !stopSet(*stop))
        ++stop;
    if (stop < sc.end && *stop == '@') {
        u->user = uriSpan(sc, cs.user, true, "user expected");
        if (sc.accept(':'))
            u->passwd = uriSpan(sc, cs.passwd, true, "password expected");
        sc.expect('@', "bad user part");
    }
    u->host = parseHost(sc);
    if (sc.accept(':'))
        u->port = parsePort(sc);
    if (where == UriWhere::Bare)
        return u; // parameters after a bare URI belong to the header
    parseUriParams(sc, u);
    if (sc.accept('?')) {
        // URI headers, joined by "&". The name may not be empty but the value may, so "?subject="
        // is accepted.
        do {
            std::string_view name = uriSpan(sc, cs.hnv, false, "URI header name expected");
            sc.expect('=', "URI header needs a value");
            std::string_view value = uriSpan(sc, cs.hnv, true, "URI header value expected");
            auto* p = pj_pool_new<pjsip_param>(sc.pool);
            p->name = name;
            p->value = value;
            p->has_value = true;
            pjsip_param_list_add(&u->header_param, p);
        } while (sc.accept('&'));
    }
    return u;
}

// For a bare number the parameters are left to the header, just as in parseSipUri.
pjsip_uri* parseTelUri(Scanner& sc, UriWhere where)
{
    static constexpr pj::CharClass numberSet("0123456789abcdefABCDEF*#+-.()pPwW");
    auto* u = pjsip_tel_uri_create(sc.pool);
    u->number = sc.span(numberSet, "telephone number expected");
    if (where == UriWhere::Bare)
        return u;
    const auto& cs = charsets();
    while (sc.accept(';')) {
        std::string_view name = uriSpan(sc, cs.param, false, "parameter name expected");
        std::string_view value;
        bool has = sc.accept('=');
        if (has)
            value = uriSpan(sc, cs.param, false, "parameter value expected");
        if (pj_iequals(name, "ext"))
            u->ext_param = value;
        else if (pj_iequals(name, "isub"))
            u->isub_param = value;
        else if (pj_iequals(name, "phone-context"))
            u->context = value;
        else {
            auto* p = pj_pool_new<pjsip_param>(sc.pool);
            p->name = name;
            p->value = value;
            p->has_value = has;
            pjsip_param_list_add(&u->other_param, p);
        }
    }
    return u;
}

// Reads the scheme, then hands over to the SIP or tel parser, or keeps the rest as opaque text.
// For that opaque text the place decides the end: ">" inside brackets, and also ";" or "," when
// bare, because those introduce header parameters or the next list entry.
pjsip_uri* parseUri(Scanner& sc, UriWhere where)
{
    const char* s = sc.p;
    static constexpr pj::CharClass schemeSet = pj::CharClass(pj::chars::alnum).add("+-.");
    if (sc.eof() || !pj::chars::alpha(*sc.p))
        fail(sc.p, "URI scheme expected", PJSIP_EINVALIDURI);
    sc.skip(schemeSet);
    std::string_view scheme(s, static_cast<size_t>(sc.p - s));
    sc.expect(':', "URI scheme expected");
    if (pj_iequals(scheme, "sip"))
        return parseSipUri(sc, false, where);
    if (pj_iequals(scheme, "sips"))
        return parseSipUri(sc, true, where);
    if (pj_iequals(scheme, "tel"))
        return parseTelUri(sc, where);
    // Any other absolute URI: opaque up to where the URI ends.
    const char* c = sc.p;
    while (sc.p < sc.end) {
        char ch = *sc.p;
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '<' || ch == '"')
            break;
        if (where == UriWhere::Bracket && ch == '>')
            break;
        if (where == UriWhere::Bare && (ch == ';' || ch == ',' || ch == '>'))
            break;
        ++sc.p;
    }
    if (sc.p == c)
        fail(c, "empty URI", PJSIP_EINVALIDURI);
    auto* o = pjsip_other_uri_create(sc.pool);
    o->scheme = scheme;
    o->content = {c, static_cast<size_t>(sc.p - c)};
    return o;
}

// A name-addr ("display" <uri> or display-tokens <uri> or <uri>), or a bare addr-spec when allowed.
pjsip_uri* parseAddr(Scanner& sc, bool allowBare, pjsip_name_addr* into = nullptr)
{
    sc.skipWs();
    std::string_view display;
    bool named = false;
    if (sc.peek() == '"') {
        display = sc.quoted();
        sc.skipWs();
        named = true;
    } else if (sc.peek() != '<') {
        // Tokens followed by "<" are a display name.
        const char* save = sc.p;
        // The end of the last token rather than the cursor, so the blanks before "<" stay out of
        // the display name.
        const char* lastEnd = nullptr;
        while (sc.p < sc.end && charsets().token(*sc.p)) {
            sc.token();
            lastEnd = sc.p;
            sc.skipWs();
        }
        if (lastEnd && sc.peek() == '<') {
            display = {save, static_cast<size_t>(lastEnd - save)};
            if (display.find_first_of("\r\n") != std::string_view::npos) {
                // unfold: one blank for each line break with its blanks
                auto* out = static_cast<char*>(pj_pool_alloc(sc.pool, display.size() + 1));
                size_t n = 0;
                for (size_t i = 0; i < display.size(); ++i) {
                    char ch = display[i];
                    if (ch == '\r' || ch == '\n') {
                        while (i + 1 < display.size() && (display[i + 1] == '\n' || isWs(display[i + 1])))
                            ++i;
                        // Adds a blank only where none precedes: "A", blank, CR LF, blank, "B"
                        // becomes "A B" and not a name with two blanks.
                        if (n && out[n - 1] != ' ')
                            out[n++] = ' ';
                    } else {
                        out[n++] = ch;
                    }
                }
                display = {out, n};
            }
            named = true;
        } else {
            // The tokens were no display name. For "sip:bob@host" the loop consumed "sip" and met
            // ":", so the cursor goes back for parseUri to read the scheme.
            sc.p = save;
        }
    }
    if (sc.peek() == '<') {
        ++sc.p;
        pjsip_uri* uri = parseUri(sc, UriWhere::Bracket);
        sc.expect('>', "'>' expected after URI");
        pjsip_name_addr* na = into ? into : pjsip_name_addr_create(sc.pool);
        na->display = display;
        na->uri = uri;
        return na;
    }
    // After a display name the URI must stand in brackets, even where a bare one is allowed.
    if (named || !allowBare)
        fail(sc.p, "'<' expected");
    return parseUri(sc, UriWhere::Bare);
}

// A header parameter: name [= token / host / quoted-string], value kept as written.
void parseGenericParam(Scanner& sc, std::string_view& name, std::string_view& value, bool& has)
{
    static constexpr pj::CharClass valueSet = pj::CharClass(pjsip_detail::kCharSets.token).add(":[]");
    sc.skipWs();
    name = sc.token();
    sc.skipWs();
    has = false;
    value = {};
    if (sc.accept('=')) {
        sc.skipWs();
        has = true;
        value = sc.peek() == '"' ? sc.quotedRaw() : sc.span(valueSet, "parameter value expected");
    }
}

void addParam(pj_pool_t* pool, pjsip_param_list* l, std::string_view name, std::string_view value, bool has);

// Header parameters after a value: known(name, value, has) takes the ones it knows (returns true),
// the others go to list in order.
template <typename F>
void parseParams(Scanner& sc, pjsip_param_list* list, F&& known)
{
    sc.skipWs();
    while (sc.accept(';')) {
        std::string_view name, value;
        bool has;
        parseGenericParam(sc, name, value, has);
        if (!known(name, value, has))
            addParam(sc.pool, list, name, value, has);
        sc.skipWs();
    }
}
inline bool noKnownParams(std::string_view, std::string_view, bool) { return false; }

// The scheme of an authentication header; true for "Cookie", false for "Digest".
bool parseAuthScheme(Scanner& sc, std::string_view& scheme)
{
    sc.skipWs();
    const char* s = sc.p;
    scheme = sc.token();
    // The result selects the set of parameter names that parseCredentials and parseChallenge
    // recognise.
    bool cookie = pj_iequals(scheme, "Cookie");
    // Thrown before the caller has added its header to the output list, so parseOneHeader can
    // store the text form without first removing anything.
    if (!cookie && !pj_iequals(scheme, "Digest"))
        throw UnknownScheme{s};
    if (!sc.skipWs())
        fail(sc.p, "blank expected after the scheme");
    return cookie;
}

// Decodes a value that parseAuthParams delivered in raw form; anything that does not start with a
// quote comes back unchanged.
std::string_view unquote(Scanner& sc, std::string_view v)
{
    if (v.size() >= 2 && v.front() == '"') {
        Scanner q{v.data(), v.data() + v.size(), sc.pool};
        return q.quoted();
    }
    return v;
}

void addParam(pj_pool_t* pool, pjsip_param_list* l, std::string_view name, std::string_view value, bool has)
{
    auto* p = pj_pool_new<pjsip_param>(pool);
    p->name = name;
    p->value = value;
    p->has_value = has;
    pjsip_param_list_add(l, p);
}

// Large lifetimes are cut to the greatest signed 32-bit value instead of being refused: 4294967295
// becomes 2147483647.
pj_int32_t clampDelta(pj_uint64_t v) { return v > 0x7fffffffu ? 0x7fffffff : static_cast<pj_int32_t>(v); }

// ---- header parsers ------------------------------------------------------------------------------
using HdrParser = void (*)(Scanner& sc, pjsip_hdr* out, std::string_view name);

void add(pjsip_hdr* out, pjsip_hdr* h) { pj_list_push_back(out, h); }

// Makes one header object for each comma-separated entry. White space is allowed around both
// slashes and around the port's colon, but at least one blank has to separate the transport from
// the host.
void parseVia(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    do {
        sc.skipWs();
        auto* v = pjsip_via_hdr_create(sc.pool);
        std::string_view proto = sc.token();
        sc.skipWs();
        sc.expect('/', "'/' expected in Via");
        sc.skipWs();
        std::string_view ver = sc.token();
        if (!pj_iequals(proto, "SIP") || ver != "2.0")
            fail(proto.data(), "unsupported SIP version in Via", PJSIP_EINVALIDVERSION);
        sc.skipWs();
        sc.expect('/', "'/' expected in Via");
        sc.skipWs();
        v->transport = sc.token();
        if (!sc.skipWs())
            fail(sc.p, "blank expected after transport");
        v->sent_by.host = parseHost(sc);
        sc.skipWs();
        if (sc.accept(':')) {
            sc.skipWs();
            v->sent_by.port = parsePort(sc);
        }
        parseParams(sc, &v->other_param, [&](std::string_view name, std::string_view value, bool has) {
            if (pj_iequals(name, "branch") && has)
                v->branch_param = value;
            else if (pj_iequals(name, "received") && has)
                v->recvd_param = value;
            else if (pj_iequals(name, "maddr") && has)
                v->maddr_param = value;
            else if (pj_iequals(name, "ttl") && has) {
                Scanner t{value.data(), value.data() + value.size(), sc.pool};
                v->ttl_param = static_cast<int>(t.number(255, "bad ttl"));
                if (!t.eof())
                    fail(t.p, "bad ttl");
            } else if (pj_iequals(name, "rport")) {
                // Three states: without rport the value set at creation stays, a plain ";rport"
                // gives 0, and ";rport=5062" gives 5062.
                v->rport_param = 0;
                if (has) {
                    Scanner t{value.data(), value.data() + value.size(), sc.pool};
                    v->rport_param = static_cast<int>(t.number(65535, "bad rport"));
                    if (!t.eof())
                        fail(t.p, "bad rport");
                }
            } else {
                return false;
            }
            return true;
        });
        if (sc.peek() == '(') {
            const char* s = ++sc.p;
            // Counts nested parentheses, so "(a(b)c)" yields the comment "a(b)c". The cursor ends
            // past the last ")", which is why the length subtracts one.
            int depth = 1;
            while (sc.p < sc.end && depth) {
                if (*sc.p == '(')
                    ++depth;
                else if (*sc.p == ')')
                    --depth;
                ++sc.p;
            }
            if (depth)
                fail(s, "unterminated comment");
            v->comment = {s, static_cast<size_t>(sc.p - 1 - s)};
            sc.skipWs();
        }
        add(out, v);
    } while (sc.accept(','));
    sc.expectEnd();
}

void parseFromTo(Scanner& sc, pjsip_hdr* out, bool isFrom)
{
    auto* h = isFrom ? pjsip_from_hdr_create(sc.pool) : pjsip_to_hdr_create(sc.pool);
    h->uri = parseAddr(sc, true);
    parseParams(sc, &h->other_param, [&](std::string_view name, std::string_view value, bool has) {
        // A tag without a value is declined and lands in other_param.
        if (!pj_iequals(name, "tag") || !has)
            return false;
        h->tag = value;
        return true;
    });
    sc.expectEnd();
    add(out, h);
}
void parseFrom(Scanner& sc, pjsip_hdr* out, std::string_view) { parseFromTo(sc, out, true); }
void parseTo(Scanner& sc, pjsip_hdr* out, std::string_view) { parseFromTo(sc, out, false); }

// Returns thousandths, so that no floating point is needed: "0.5" gives 500, "0.123" gives 123 and
// "1" gives 1000.
int parseQ(Scanner& sc, std::string_view v)
{
    // qvalue = ( "0" [ "." 0*3DIGIT ] ) / ( "1" [ "." 0*3("0") ] )
    if (v.empty() || (v[0] != '0' && v[0] != '1'))
        fail(v.data(), "bad q value");
    int q = (v[0] - '0') * 1000;
    if (v.size() > 1) {
        // Five characters are a digit, the dot and three decimals, which also keeps scale from
        // falling below 1 while it is used.
        if (v[1] != '.' || v.size() > 5)
            fail(v.data(), "bad q value");
        int scale = 100;
        for (size_t i = 2; i < v.size(); ++i, scale /= 10) {
            if (!isDigit(v[i]))
                fail(v.data(), "bad q value");
            q += (v[i] - '0') * scale;
        }
        // Catches a leading 1 with decimals other than zero: "1.001" adds up to 1001.
        if (q > 1000)
            fail(v.data(), "bad q value");
    }
    (void)sc;
    return q;
}

void parseContact(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    // The star stands alone: expectEnd refuses parameters or further entries after it.
    if (sc.accept('*')) {
        auto* h = pjsip_contact_hdr_create(sc.pool);
        h->star = 1;
        sc.expectEnd();
        add(out, h);
        return;
    }
    do {
        auto* h = pjsip_contact_hdr_create(sc.pool);
        h->uri = parseAddr(sc, true);
        parseParams(sc, &h->other_param, [&](std::string_view name, std::string_view value, bool has) {
            if (pj_iequals(name, "q") && has) {
                h->q1000 = parseQ(sc, value);
            } else if (pj_iequals(name, "expires") && has) {
                Scanner t{value.data(), value.data() + value.size(), sc.pool};
                // Accepts the full unsigned 32-bit range and then clamps, so 4000000000 is stored
                // as 2147483647 while 4294967296 is a fault.
                h->expires = clampDelta(t.number(0xffffffffu, "bad expires"));
                if (!t.eof())
                    fail(t.p, "bad expires");
            } else {
                return false;
            }
            return true;
        });
        add(out, h);
    } while (sc.accept(','));
    sc.expectEnd();
}

// Serves Route and Record-Route, which differ only in the object created. Bare URIs are refused,
// so parseAddr is certain to fill the name_addr inside the header, and its return value can be
// ignored.
void parseRouting(Scanner& sc, pjsip_hdr* out, bool record)
{
    do {
        auto* h = record ? pjsip_rr_hdr_create(sc.pool) : pjsip_route_hdr_create(sc.pool);
        parseAddr(sc, false, &h->name_addr);
        parseParams(sc, &h->other_param, &noKnownParams);
        add(out, h);
        sc.skipWs();
    } while (sc.accept(','));
    sc.expectEnd();
}
void parseRoute(Scanner& sc, pjsip_hdr* out, std::string_view) { parseRouting(sc, out, false); }
void parseRecordRoute(Scanner& sc, pjsip_hdr* out, std::string_view) { parseRouting(sc, out, true); }

void parseCallId(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    auto* h = pjsip_cid_hdr_create(sc.pool);
    const char* s = sc.p;
    // The spans are called only to check the characters and move the cursor; the stored id is the
    // whole text from s, including the "@" and what follows it.
    sc.span(charsets().word, "Call-ID expected");
    if (sc.accept('@'))
        sc.span(charsets().word, "Call-ID host expected");
    h->id = {s, static_cast<size_t>(sc.p - s)};
    sc.expectEnd();
    add(out, h);
}

void parseCSeq(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    auto* h = pjsip_cseq_hdr_create(sc.pool);
    // The upper limit is the largest value of the signed field, so the cast cannot turn the number
    // negative.
    h->cseq = static_cast<pj_int32_t>(sc.number(0x7fffffff, "CSeq number out of range"));
    if (!sc.skipWs())
        fail(sc.p, "blank expected after the CSeq number");
    pjsip_method_init_np(&h->method, sc.token());
    sc.expectEnd();
    add(out, h);
}

// One body for four numeric headers. With Clamp set, Max plays no part: the number may be as large
// as 4294967295 and is cut down. Without it, a number above Max is a fault, so a Max-Forwards of
// 255 passes and 256 fails.
template <pjsip_hdr_e Type, unsigned Max, bool Clamp>
void parseIntHdr(Scanner& sc, pjsip_hdr* out, std::string_view name)
{
    sc.skipWs();
    pjsip_hdr* h = nullptr;
    pj_uint64_t v = sc.number(Clamp ? 0xffffffffu : Max, "number out of range");
    pj_int32_t iv = Clamp ? clampDelta(v) : static_cast<pj_int32_t>(v);
    if constexpr (Type == PJSIP_H_CONTENT_LENGTH) {
        auto* c = pjsip_clen_hdr_create(sc.pool);
        c->len = iv;
        h = c;
    } else if constexpr (Type == PJSIP_H_MAX_FORWARDS) {
        h = pjsip_max_fwd_hdr_create(sc.pool, iv);
    } else if constexpr (Type == PJSIP_H_EXPIRES) {
        h = pjsip_expires_hdr_create(sc.pool, iv);
    } else {
        h = pjsip_min_expires_hdr_create(sc.pool, iv);
    }
    (void)name;
    sc.expectEnd();
    add(out, h);
}

// Also used for the ranges in Accept. The callback refuses a parameter without a value and
// otherwise returns false, so that every accepted parameter goes into mt->param.
void parseMediaType(Scanner& sc, pjsip_media_type* mt)
{
    sc.skipWs();
    mt->type = sc.token();
    sc.skipWs();
    sc.expect('/', "'/' expected in media type");
    sc.skipWs();
    mt->subtype = sc.token();
    parseParams(sc, &mt->param, [&](std::string_view, std::string_view, bool has) {
        if (!has)
            fail(sc.p, "media type parameter needs a value");
        return false;
    });
}

void parseCtype(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    auto* h = pjsip_ctype_hdr_create(sc.pool);
    parseMediaType(sc, &h->media);
    sc.expectEnd();
    add(out, h);
}

// Lists of values: tokens (Allow, Supported, Require, ...) or media ranges (Accept).
template <pjsip_hdr_e Type, bool Media, bool AllowEmpty>
void parseArray(Scanner& sc, pjsip_hdr* out, std::string_view name)
{
    pjsip_generic_array_hdr* h;
    switch (Type) {
    case PJSIP_H_ACCEPT: h = pjsip_accept_hdr_create(sc.pool); break;
    case PJSIP_H_ALLOW: h = pjsip_allow_hdr_create(sc.pool); break;
    case PJSIP_H_SUPPORTED: h = pjsip_supported_hdr_create(sc.pool); break;
    case PJSIP_H_REQUIRE: h = pjsip_require_hdr_create(sc.pool); break;
    case PJSIP_H_UNSUPPORTED: h = pjsip_unsupported_hdr_create(sc.pool); break;
    // Types without a creator of their own here, such as Proxy-Require, get a generic array under
    // the name as received, and the type is set by hand.
    default:
        h = pjsip_generic_array_hdr_create(sc.pool, name);
        h->type = Type;
        break;
    }
    sc.skipWs();
    if (sc.eof()) {
        if (!AllowEmpty)
            fail(sc.p, "value expected");
        add(out, h);
        return;
    }
    do {
        sc.skipWs();
        // Checked before each store, because values has room for exactly this many entries.
        if (h->count == PJSIP_GENERIC_ARRAY_MAX_COUNT)
            fail(sc.p, "too many values");
        const char* s = sc.p;
        // The range is parsed only to check it and to find its end; the parsed mt is dropped and
        // the text from s is stored.
        if (Media) {
            pjsip_media_type mt;
            if (sc.peek() == '*' && sc.p + 2 < sc.end && sc.p[1] == '/' && sc.p[2] == '*') {
                sc.p += 3;
                parseParams(sc, &mt.param, &noKnownParams);
            } else {
                parseMediaType(sc, &mt);
            }
            const char* e = sc.p;
            // parseParams has already skipped white space behind the range, so it is taken off the
            // stored text again.
            while (e > s && (isWs(e[-1]) || e[-1] == '\r' || e[-1] == '\n'))
                --e;
            h->values[h->count++] = {s, static_cast<size_t>(e - s)};
        } else {
            h->values[h->count++] = sc.token();
        }
        sc.skipWs();
    } while (sc.accept(','));
    sc.expectEnd();
    add(out, h);
}

// Authentication parameters: name = token / quoted-string, separated by commas.
template <typename F>
void parseAuthParams(Scanner& sc, F&& onParam)
{
    do {
        sc.skipWs();
        std::string_view name = sc.token();
        sc.skipWs();
        sc.expect('=', "'=' expected in authentication parameter");
        sc.skipWs();
        bool quoted = sc.peek() == '"';
        std::string_view raw = quoted ? sc.quotedRaw() : sc.token();
        onParam(name, raw, quoted);
        sc.skipWs();
    } while (sc.accept(','));
    sc.expectEnd();
}

// The Cookie scheme recognises "r" and "t" and puts them in the realm and username fields; Digest
// uses its full names. Known values are stored without quotes, unknown ones with them: realm="x"
// is stored as x, while foo="x" keeps its quotes in other_param.
void parseCredentials(Scanner& sc, pjsip_authorization_hdr* h)
{
    bool cookie = parseAuthScheme(sc, h->scheme);
    auto& c = h->credential.digest;
    parseAuthParams(sc, [&](std::string_view name, std::string_view raw, bool quoted) {
        std::string_view v = quoted ? unquote(sc, raw) : raw;
        if (cookie) {
            if (pj_iequals(name, "r"))
                c.realm = v;
            else if (pj_iequals(name, "t"))
                c.username = v;
            else
                addParam(sc.pool, &c.other_param, name, raw, true);
            return;
        }
        if (pj_iequals(name, "realm"))
            c.realm = v;
        else if (pj_iequals(name, "username"))
            c.username = v;
        else if (pj_iequals(name, "nonce"))
            c.nonce = v;
        else if (pj_iequals(name, "uri"))
            c.uri = v;
        else if (pj_iequals(name, "response"))
            c.response = v;
        else if (pj_iequals(name, "algorithm"))
            c.algorithm = v;
        else if (pj_iequals(name, "cnonce"))
            c.cnonce = v;
        else if (pj_iequals(name, "opaque"))
            c.opaque = v;
        else if (pj_iequals(name, "qop"))
            c.qop = v;
        else if (pj_iequals(name, "nc"))
            c.nc = v;
        else
            addParam(sc.pool, &c.other_param, name, raw, true);
    });
}

void parseAuthorization(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    auto* h = pjsip_authorization_hdr_create(sc.pool);
    parseCredentials(sc, h);
    add(out, h);
}
void parseProxyAuthorization(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    auto* h = pjsip_proxy_authorization_hdr_create(sc.pool);
    parseCredentials(sc, h);
    add(out, h);
}

// The counterpart of parseCredentials for the server's side, with the same treatment of quotes.
// Under Cookie only "r" is known, and stale becomes a flag that is true for "true" in any letter
// case.
void parseChallenge(Scanner& sc, pjsip_www_authenticate_hdr* h)
{
    bool cookie = parseAuthScheme(sc, h->scheme);
    auto& c = h->challenge.digest;
    parseAuthParams(sc, [&](std::string_view name, std::string_view raw, bool quoted) {
        std::string_view v = quoted ? unquote(sc, raw) : raw;
        if (cookie) {
            if (pj_iequals(name, "r"))
                c.realm = v;
            else
                addParam(sc.pool, &c.other_param, name, raw, true);
            return;
        }
        if (pj_iequals(name, "realm"))
            c.realm = v;
        else if (pj_iequals(name, "domain"))
            c.domain = v;
        else if (pj_iequals(name, "nonce"))
            c.nonce = v;
        else if (pj_iequals(name, "opaque"))
            c.opaque = v;
        else if (pj_iequals(name, "stale"))
            c.stale = pj_iequals(v, "true");
        else if (pj_iequals(name, "algorithm"))
            c.algorithm = v;
        else if (pj_iequals(name, "qop"))
            c.qop = v;
        else
            addParam(sc.pool, &c.other_param, name, raw, true);
    });
}

void parseWwwAuthenticate(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    auto* h = pjsip_www_authenticate_hdr_create(sc.pool);
    parseChallenge(sc, h);
    add(out, h);
}
void parseProxyAuthenticate(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    auto* h = pjsip_proxy_authenticate_hdr_create(sc.pool);
    parseChallenge(sc, h);
    add(out, h);
}

void parseRetryAfter(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    // Created with 0 as a placeholder; the number read on the next line replaces it.
    auto* h = pjsip_retry_after_hdr_create(sc.pool, 0);
    h->ivalue = static_cast<pj_int32_t>(sc.number(0x7fffffff, "Retry-After out of range"));
    sc.skipWs();
    if (sc.peek() == '(') {
        const char* s = ++sc.p;
        // Ends at the first ")", so unlike the comment in Via this one does not nest.
        while (sc.p < sc.end && *sc.p != ')')
            ++sc.p;
        if (sc.eof())
            fail(s, "unterminated comment");
        h->comment = {s, static_cast<size_t>(sc.p - s)};
        ++sc.p;
    }
    parseParams(sc, &h->param, &noKnownParams);
    sc.expectEnd();
    add(out, h);
}

void parseSessExpires(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    auto* h = pjsip_sess_expires_hdr_create(sc.pool);
    // Kept as an unsigned value over the full 32 bits, without the clamping that Expires gets.
    h->sess_expires = static_cast<unsigned>(sc.number(0xffffffffu, "Session-Expires out of range"));
    parseParams(sc, &h->other_param, [&](std::string_view name, std::string_view value, bool has) {
        if (!pj_iequals(name, "refresher") || !has)
            return false;
        h->refresher = value;
        return true;
    });
    sc.expectEnd();
    add(out, h);
}

void parseMinSe(Scanner& sc, pjsip_hdr* out, std::string_view)
{
    sc.skipWs();
    auto* h = pjsip_min_se_hdr_create(sc.pool);
    h->min_se = static_cast<unsigned>(sc.number(0xffffffffu, "Min-SE out of range"));
    parseParams(sc, &h->other_param, &noKnownParams);
    sc.expectEnd();
    add(out, h);
}

// ---- registry ------------------------------------------------------------------------------------
struct RegEntry {
    std::string lname; // lower case
    HdrParser builtin = nullptr;
    pjsip_parse_hdr_func ext = nullptr;
};

// Maps header names, long and compact, to parsers. The sorted vector owns the entries and the hash
// index holds their positions, so each insertion makes the index stale until reindex runs.
// Pointers handed out by find do not survive an insertion either.
struct Registry {
    std::mutex lock; // guards registration; lookups happen after start-up
    std::vector<RegEntry> entries; // sorted by lname

    // False when the index is full.
    bool put(std::string_view name, HdrParser b, pjsip_parse_hdr_func e)
    {
        std::string l(name);
        for (auto& ch : l)
            ch = pj_tolower(ch);
        auto it = std::lower_bound(entries.begin(), entries.end(), l,
                                   [](const RegEntry& a, const std::string& k) { return a.lname < k; });
        // A name already present has its parser replaced in place; no position moves, so the index
        // stays valid.
        if (it != entries.end() && it->lname == l) {
            it->builtin = b;
            it->ext = e;
            return true;
        }
        // At most 256 entries go into 512 slots. The free half guarantees that the probing in find
        // and reindex meets an empty slot and stops.
        if (entries.size() >= kSlots / 2)
            return false;
        entries.insert(it, RegEntry{l, b, e});
        reindex();
        return true;
    }
    // Lookup by the case-folded name: an open-addressed index over the entries, rebuilt on each
    // registration, so a lookup hashes the name once and compares one or two entries.
    const RegEntry* find(std::string_view name) const
    {
        unsigned slot = hash(name) & (kSlots - 1);
        for (;;) {
            int i = index[slot];
            // An empty slot ends the probe run: had the name been registered, reindex would have
            // placed it at or before this slot.
            if (i < 0)
                return nullptr;
            if (sameName(entries[static_cast<size_t>(i)].lname, name))
                return &entries[static_cast<size_t>(i)];
            // The mask wraps from the last slot to slot 0, and this works only because kSlots is a
            // power of two.
            slot = (slot + 1) & (kSlots - 1);
        }
    }

private:
    // lname is already in lower case: only the name's bytes are folded.
    static bool sameName(const std::string& lname, std::string_view name)
    {
        if (lname.size() != name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (pj_tolower(name[i]) != lname[i])
                return false;
        return true;
    }
    static constexpr unsigned kSlots = 512; // a power of two, well above the number of names
    // Starts with -1 in every slot, so find works before the first registration. Positions stay
    // below 256 and fit the 16-bit type.
    std::array<pj_int16_t, kSlots> index = filled();

    static constexpr std::array<pj_int16_t, kSlots> filled()
    {
        std::array<pj_int16_t, kSlots> a{};
        a.fill(-1);
        return a;
    }
    // From the length and three case-folded bytes: constant time per name; the few collisions
    // among the registered names are settled by the probe.
    static unsigned hash(std::string_view name)
    {
        if (name.empty())
            return 0;
        // Folds case just as sameName does; otherwise "VIA" and "via" could start probing at
        // different slots and one spelling would not be found.
        auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(pj_tolower(name[i]))); };
        unsigned h = static_cast<unsigned>(name.size()) * 0x9E3779B1u;
        // Uses the first, last and middle characters: for "Via" they are v, a and, at index 3 / 2
        // = 1, i. For a one-letter name all three are the same character.
        h ^= at(0) * 0x85EBCA77u ^ at(name.size() - 1) * 0xC2B2AE3Du ^ at(name.size() / 2) * 0x27D4EB2Fu;
        // Mixes higher bits into the low ones, since the callers keep only the lowest nine.
        return h ^ (h >> 15);
    }
    // Built from scratch because an insertion into the sorted vector shifts the position of every
    // entry behind it.
    void reindex()
    {
        index = filled();
        for (size_t i = 0; i < entries.size(); ++i) {
            unsigned slot = hash(entries[i].lname) & (kSlots - 1);
            while (index[slot] >= 0)
                slot = (slot + 1) & (kSlots - 1);
            index[slot] = static_cast<pj_int16_t>(i);
        }
    }
};

Registry& registry()
{
    // Filled once, on first use; the language makes that initialisation thread-safe. The object is
    // never deleted, so it can still be used while other static objects are being destroyed.
    static Registry* r = [] {
        auto* reg = new Registry;
        auto b = [&](const char* n, const char* s, HdrParser f) {
            reg->put(n, f, nullptr);
            if (s)
                reg->put(s, f, nullptr);
        };
        b("Via", "v", &parseVia);
        b("From", "f", &parseFrom);
        b("To", "t", &parseTo);
        b("Call-ID", "i", &parseCallId);
        b("CSeq", nullptr, &parseCSeq);
        b("Contact", "m", &parseContact);
        b("Route", nullptr, &parseRoute);
        b("Record-Route", nullptr, &parseRecordRoute);
        b("Max-Forwards", nullptr, &parseIntHdr<PJSIP_H_MAX_FORWARDS, 255, false>);
        b("Expires", nullptr, &parseIntHdr<PJSIP_H_EXPIRES, 0, true>);
        b("Min-Expires", nullptr, &parseIntHdr<PJSIP_H_MIN_EXPIRES, 0, true>);
        b("Content-Length", "l", &parseIntHdr<PJSIP_H_CONTENT_LENGTH, 0x7fffffff, false>);
        b("Content-Type", "c", &parseCtype);
        b("Accept", nullptr, &parseArray<PJSIP_H_ACCEPT, true, true>);
        b("Allow", nullptr, &parseArray<PJSIP_H_ALLOW, false, true>);
        b("Supported", "k", &parseArray<PJSIP_H_SUPPORTED, false, true>);
        b("Require", nullptr, &parseArray<PJSIP_H_REQUIRE, false, false>);
        b("Proxy-Require", nullptr, &parseArray<PJSIP_H_PROXY_REQUIRE, false, false>);
        b("Unsupported", nullptr, &parseArray<PJSIP_H_UNSUPPORTED, false, false>);
        b("Authorization", nullptr, &parseAuthorization);
        b("Proxy-Authorization", nullptr, &parseProxyAuthorization);
        b("WWW-Authenticate", nullptr, &parseWwwAuthenticate);
        b("Proxy-Authenticate", nullptr, &parseProxyAuthenticate);
        b("Retry-After", nullptr, &parseRetryAfter);
        b("Session-Expires", "x", &parseSessExpires);
        b("Min-SE", nullptr, &parseMinSe);
        return reg;
    }();
    return *r;
}

// A generic header's value with each line fold replaced by one blank.
std::string_view unfold(pj_pool_t* pool, std::string_view v)
{
    if (v.find('\n') == std::string_view::npos)
        return v;
    auto* out = static_cast<char*>(pj_pool_alloc(pool, v.size() + 1));
    size_t n = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '\r' || c == '\n') {
            // Takes back blanks already written before the line end, so that the fold leaves one
            // blank in all.
            while (n && isWs(out[n - 1]))
                --n;
            while (i + 1 < v.size() && (v[i + 1] == '\r' || v[i + 1] == '\n' || isWs(v[i + 1])))
                ++i;
            out[n++] = ' ';
        } else {
            out[n++] = c;
        }
    }
    out[n] = '\0';
    return {out, n};
}

std::string_view trim(std::string_view v)
{
    while (!v.empty() && (isWs(v.front()) || v.front() == '\r' || v.front() == '\n'))
        v.remove_prefix(1);
    while (!v.empty() && (isWs(v.back()) || v.back() == '\r' || v.back() == '\n'))
        v.remove_suffix(1);
    return v;
}

// Parses one header value into out (one or more header objects). Headers without a parser of their
// own, and credentials of a scheme the stack does not know, become generic string headers.
void parseOneHeader(pj_pool_t* pool, std::string_view name, const char* vbegin, const char* vend, pjsip_hdr* out)
{
    const RegEntry* e = registry().find(name);
    Scanner sc{vbegin, vend, pool};
    if (e && e->builtin) {
        try {
            // A built-in parser gets the value with its folds, as Scanner treats them as white
            // space. A registered one, below, gets trimmed and unfolded text.
            e->builtin(sc, out, name);
            return;
        } catch (const UnknownScheme&) {
            // kept unmodified below
        }
    } else if (e && e->ext) {
        // Null from a registered parser is treated as a syntax fault, so the header is not quietly
        // dropped.
        pjsip_hdr* h = e->ext(pool, name, unfold(pool, trim({vbegin, static_cast<size_t>(vend - vbegin)})));
        if (!h)
            fail(vbegin, "header value does not parse");
        add(out, h);
        return;
    }
    auto* h = pj_pool_new<pjsip_generic_string_hdr>(pool);
    // Links the new header to itself before it is appended to out.
    h->prev = h->next = h;
    h->type = PJSIP_H_OTHER;
    h->name = h->sname = name;
    // Compact forms of headers kept as text get their full name (the compact one prints).
    if (name.size() == 1) {
        static const std::pair<char, std::string_view> compact[] = {
            {'s', "Subject"},      {'e', "Content-Encoding"}, {'o', "Event"},          {'u', "Allow-Events"},
            {'r', "Refer-To"},     {'b', "Referred-By"},      {'a', "Accept-Contact"}, {'j', "Reject-Contact"},
            {'d', "Request-Disposition"}, {'y', "Identity"},  {'n', "Identity-Info"}};
        for (const auto& [letter, full] : compact)
            if (pj_tolower(name[0]) == letter)
                h->name = full;
    }
    h->vptr = &pjsip_generic_string_hdr_vptr;
    h->hvalue = unfold(pool, trim({vbegin, static_cast<size_t>(vend - vbegin)}));
    add(out, h);
}

// The first line end at or after p (CR LF, LF or a lone CR): where it starts, or end; *next gets
// the first byte after it.
inline const char* findEol(const char* p, const char* end, const char** next)
{
    const char* c = pj::find_eol(p, end);
    if (c == end)
        *next = end;
    else
        *next = (*c == '\r' && c + 1 < end && c[1] == '\n') ? c + 2 : c + 1;
    return c;
}

// The end of a header value that starts at p: the line end that is not followed by a blank.
inline const char* valueEnd(const char* p, const char* end, const char** next)
{
    for (;;) {
        const char* after;
        const char* eol = findEol(p, end, &after);
        if (eol < end && after < end && isWs(*after)) {
            p = after; // folded: the value goes on
            continue;
        }
        *next = after;
        return eol;
    }
}

// Replaces the body's data and length with the inflated form. On failure it logs the reason,
// returns false and leaves the body as it was.
bool inflateBody(pj_pool_t* pool, pjsip_msg_body* body, int clen)
{
    // One buffer per thread keeps a large array off the stack. Its size limits the inflated body,
    // and the result is copied to the pool because the next call on this thread overwrites it.
    static thread_local unsigned char out[PJSIP_INFLATE_OUT_MAX];
    pj_size_t outLen = sizeof out;
    int zr = pjsip_detail::inflateBody(body->data, body->len, out, &outLen);
    if (zr != Z_OK) {
        PJ_LOG(4, ("sip_parser.c", "uncompress l:%u, cl:%d\n", body->len, clen));
        PJ_LOG(4, ("sip_parser.c", "Failed to uncompress content: %s", zError(zr)));
        return false;
    }
    body->data = pjsip_clone_text_data(pool, out, static_cast<unsigned>(outLen));
    body->len = static_cast<unsigned>(outLen);
    return true;
}

// Both numbers count from 1. For "ab", LF, "cd" with pos at "d", the line is 2 and the column is 4
// - 3 + 1 = 2.
void position(const char* buf, const char* pos, int* line, int* col)
{
    int l = 1;
    const char* ls = buf;
    for (const char* c = buf; c < pos; ++c)
        if (*c == '\n') {
            ++l;
            ls = c + 1;
        }
    *line = l;
    *col = static_cast<int>(pos - ls) + 1;
}

// The first NUL byte of a header value that is not escaped (a quoted-pair may hold one, RFC 3261 25.1),
// or null.
const char* bareNul(const char* p, const char* end)
{
    for (const char* c = p; (c = static_cast<const char*>(std::memchr(c, '\0', static_cast<size_t>(end - c)))); ++c)
        if (c == p || c[-1] != '\\')
            return c;
    return nullptr;
}

// salvage: a header that does not parse is kept as its text (a generic string header of its name) in
// place of failing the message.
pjsip_msg* parseMessage(pj_pool_t* pool, const char* buf, pj_size_t size, std::string_view& hname,
                        const char*& bodyFailAt, bool salvage = false)
{
    const char* p = buf;
    const char* end = buf + size;
    // Line ends in front of the start line are skipped.
    while (p < end && (*p == '\r' || *p == '\n'))
        ++p;
    if (p >= end)
        return nullptr;

    // Start line.
    const char* lineNext;
    const char* lineEnd = findEol(p, end, &lineNext); // a start line is never folded
    // Bounded by the start line, so a faulty URI or method cannot run on into the headers.
    Scanner sc{p, lineEnd, pool};
    pjsip_msg* msg;
    // The fourth byte tells a status line from a request whose method merely begins with "SIP".
    bool isResponse = end - p >= 4 && pj_iequals(std::string_view(p, 3), "SIP") &&
                      (p[3] == ' ' || p[3] == '\t' || p[3] == '/');
    if (isResponse) {
        msg = pjsip_msg_create(pool, PJSIP_RESPONSE_MSG);
        sc.p += 3;
        if (!sc.accept('/') || sc.end - sc.p < 3 || std::string_view(sc.p, 3) != "2.0")
            fail(sc.p, "unsupported SIP version", PJSIP_EINVALIDVERSION);
        sc.p += 3;
        sc.expect(' ', "blank expected after the version");
        const char* c = sc.p;
        int code = 0;
        for (int i = 0; i < 3; ++i) {
            if (sc.eof() || !isDigit(*sc.p))
                fail(c, "status code must be three digits", PJSIP_EINVALIDSTATUS);
            code = code * 10 + (*sc.p++ - '0');
        }
        // A fourth digit fails here, while a line that stops right after the code is accepted and
        // leaves the reason unset.
        if (!sc.eof() && *sc.p != ' ')
            fail(c, "status code must be three digits", PJSIP_EINVALIDSTATUS);
        msg->line.status.code = code;
        if (sc.accept(' '))
            msg->line.status.reason = {sc.p, static_cast<size_t>(sc.end - sc.p)};
        for (char ch : msg->line.status.reason)
            if (ch == '\r' || ch == '\n')
                fail(sc.p, "bad reason phrase");
    } else {
        msg = pjsip_msg_create(pool, PJSIP_REQUEST_MSG);
        pjsip_method_init_np(&msg->line.req.method, sc.token());
        sc.expect(' ', "one blank expected after the method");
        msg->line.req.uri = parseUri(sc, UriWhere::ReqUri);
        if (const pjsip_sip_uri* su = pjsip_uri_as_sip(msg->line.req.uri); su && !su->header_param.empty())
            fail(sc.p, "Request-URI must not carry headers", PJSIP_EINVALIDREQURI);
        sc.expect(' ', "one blank expected after the Request-URI");
        const char* v = sc.p;
        if (sc.end - sc.p < 3 || !pj_iequals(std::string_view(sc.p, 3), "SIP"))
            fail(v, "SIP version expected", PJSIP_EINVALIDVERSION);
        sc.p += 3;
        // Exactly three characters may remain, so trailing text after "2.0" fails the request
        // line.
        if (!sc.accept('/') || sc.end - sc.p != 3 || std::string_view(sc.p, 3) != "2.0")
            fail(v, "unsupported SIP version", PJSIP_EINVALIDVERSION);
        sc.p = sc.end;
    }

    // Headers.
    p = lineNext;
    const char* ctypeSeen = nullptr;
    int clen = -1;
    pjsip_hdr* deflated = nullptr; // the header that marks the body compressed
    while (p < end) {
        if (*p == '\n' || *p == '\r') { // the empty line ending the headers
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
            break;
        }
        // Cleared first, so that a fault in the next header's name is not reported under the
        // previous header.
        hname = {};
        Scanner ns{p, end, pool};
        std::string_view name = ns.span(charsets().token, "header name expected");
        hname = name;
        while (ns.p < end && isWs(*ns.p))
            ++ns.p;
        ns.expect(':', "':' expected after the header name");
        const char* next;
        const char* vend = valueEnd(ns.p, end, &next);
        // The last header before this one is parsed. Everything linked after it came from the
        // current line, which serves both the clean-up in the handler and the scan that follows.
        pjsip_hdr* last = msg->hdr.prev;
        try {
            if (const char* nul = bareNul(ns.p, vend))
                fail(nul, "NUL byte in a header value", PJSIP_EINVALIDHDR);
            parseOneHeader(pool, name, ns.p, vend, &msg->hdr);
        } catch (const SynErr&) {
            if (!salvage)
                throw;
            // A list header may have added some entries before it failed; they go, so the text
            // form does not repeat them.
            while (msg->hdr.prev != last)
                pj_list_erase(msg->hdr.prev);
            pjsip_msg_add_hdr(msg, pjsip_generic_string_hdr_create(pool, name, trim(std::string_view(ns.p, vend))));
            p = next;
            // Skips the scan below, so a salvaged Content-Length does not bound the body and a
            // salvaged Content-Type does not count as seen.
            continue;
        }
        for (pjsip_hdr* h = last->next; h != &msg->hdr; h = h->next) {
            if (h->type == PJSIP_H_CONTENT_TYPE) {
                ctypeSeen = name.data();
            } else if (h->type == PJSIP_H_CONTENT_LENGTH) {
                int v = static_cast<pjsip_clen_hdr*>(h)->len;
                // Repeating the header with the same value is accepted. Two different values would
                // leave the end of the body undecided; this check is outside the try block, so it
                // fails the message in salvage mode too.
                if (clen >= 0 && clen != v)
                    fail(name.data(), "two different Content-Length values", PJSIP_EINVALIDHDR);
                clen = v;
            } else if (h->type == PJSIP_H_OTHER && h->vptr == &pjsip_generic_string_hdr_vptr &&
                       (pj_iequals(name, "Content-Encoding") || pj_iequals(name, "e")) &&
                       pj_iequals(static_cast<pjsip_generic_string_hdr*>(h)->hvalue, "deflate")) {
                deflated = h;
            }
        }
        p = next;
    }
    hname = {};

    // A request's CSeq names the request's own method.
    if (msg->type == PJSIP_REQUEST_MSG) {
        // A request without a CSeq passes this point; only a CSeq that is present and names
        // another method is refused.
        if (auto* cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
            cseq && pjsip_method_cmp(&cseq->method, &msg->line.req.method) != 0)
            fail(buf, "CSeq method differs from the request method", PJSIP_EINVALIDMETHOD);
    }

    // Body: Content-Length bounds it; without it, the rest of the input.
    pj_size_t avail = static_cast<pj_size_t>(end - p);
    pj_size_t blen = avail;
    if (clen >= 0) {
        // Reported with a status of its own, so a caller can tell a message that is still
        // incomplete from a malformed one. Bytes beyond the stated length are ignored.
        if (static_cast<pj_size_t>(clen) > avail)
            fail(p, "Content-Length is larger than the body", PJSIP_EPARTIALMSG);
        blen = static_cast<pj_size_t>(clen);
    }
    // Without a Content-Type header, or with no bytes, the message gets no body object.
    if (ctypeSeen && blen > 0) {
        auto* ct = static_cast<pjsip_ctype_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CONTENT_TYPE, nullptr));
        auto* body = pj_pool_new<pjsip_msg_body>(pool);
        body->content_type = ct->media;
        // Points into the input instead of copying; inflateBody replaces it with pool memory when
        // the body is compressed.
        body->data = const_cast<char*>(p);
        body->len = static_cast<unsigned>(blen);
        body->print_body = &pjsip_print_text_body;
        body->print_bin = pjsip_text_body_print_bin.load();
        body->clone_data = &pjsip_clone_text_data;
        // Inflating comes before the multipart step, because the boundaries can only be found in
        // plain text.
        if (deflated) {
            if (!inflateBody(pool, body, clen)) {
                bodyFailAt = p;
                return nullptr;
            }
            // Leaving the header in place would declare the now plain body as compressed when the
            // message is printed or read again.
            pj_list_erase(deflated); // the body held now is the plain one
        }
        if (pj_iequals(body->content_type.type, "multipart")) {
            pjsip_msg_body* mp = pjsip_multipart_parse(pool, static_cast<const char*>(body->data), body->len,
                                                       &body->content_type);
            if (!mp)
                fail(p, "bad multipart body");
            body = mp;
        }
        msg->body = body;
    }
    return msg;
}

} // namespace

const char* pjsip_except_name(int code)
{
    switch (code) {
    case PJSIP_SYN_ERR_EXCEPTION: return "PJSIP_SYN_ERR_EXCEPTION";
    case PJSIP_EINVAL_ERR_EXCEPTION: return "PJSIP_EINVAL_ERR_EXCEPTION";
    default: return "UNKNOWN_EXCEPTION";
    }
}

// Returns null on failure and appends at most one report to err, if given. A body that does not
// inflate and a syntax fault are both reported; input of bare line ends and lack of memory give
// null with no report.
pjsip_msg* pjsip_parse_msg(pj_pool_t* pool, const char* buf, pj_size_t size, pjsip_parser_err_list* err)
{
    std::string_view hname;
    const char* bodyFail = nullptr;
    try {
        pjsip_msg* m = parseMessage(pool, buf, size, hname, bodyFail);
        // parseMessage came back without throwing, so bodyFail separates the inflate failure from
        // input that held no message.
        if (!m && bodyFail && err) {
            pjsip_parser_err_report r;
            r.except_code = PJSIP_EINVAL_ERR_EXCEPTION;
            r.status = PJSIP_EINVALIDMSG;
            position(buf, bodyFail, &r.line, &r.col);
            r.reason = "compressed body does not inflate";
            err->push_back(std::move(r));
        }
        return m;
    } catch (const SynErr& e) {
        if (err) {
            pjsip_parser_err_report r;
            r.status = e.status;
            // A fault without a position is reported at the start of the buffer.
            position(buf, e.pos ? e.pos : buf, &r.line, &r.col);
            r.hname = std::string(hname);
            r.reason = e.reason;
            err->push_back(std::move(r));
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Salvaging covers faults in header values only. A bad start line, a malformed header name, a
// Content-Length beyond the input or a bad multipart body still gives null, and no report says
// why.
pjsip_msg* pjsip_parse_msg_salvage(pj_pool_t* pool, const char* buf, pj_size_t size)
{
    std::string_view hname;
    const char* bodyFail = nullptr;
    try {
        return parseMessage(pool, buf, size, hname, bodyFail, true);
    } catch (const SynErr&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {
// Parses value as header hname into the empty list; false on a syntax error.
bool parseHdrInto(pj_pool_t* pool, std::string_view hname, std::string_view value, pjsip_hdr* list)
{
    try {
        // Calls a built-in parser directly, unlike parseOneHeader, so an unknown authentication
        // scheme ends in false here and is not kept as text.
        const RegEntry* e = registry().find(hname);
        if (e && e->builtin) {
            Scanner sc{value.data(), value.data() + value.size(), pool};
            // The name is copied into the pool, so a header that refers to it does not depend on
            // the caller's string.
            e->builtin(sc, list, pj_strdup_sv(pool, hname));
        } else {
            parseOneHeader(pool, pj_strdup_sv(pool, hname), value.data(), value.data() + value.size(), list);
        }
    } catch (const SynErr&) {
        return false;
    } catch (const UnknownScheme&) {
        return false;
    }
    return !pj_list_empty(list);
}
} // namespace

// Parses a complete "Name: value" line and appends the result to list. On failure the list is as
// it was before: headers added by a half-parsed value are unlinked again.
bool pjsip_parse_hdr_line(pj_pool_t* pool, std::string_view line, pjsip_hdr* list)
{
    pjsip_hdr* last = list->prev;
    try {
        Scanner ns{line.data(), line.data() + line.size(), pool};
        std::string_view name = ns.span(charsets().token, "header name expected");
        while (ns.p < ns.end && isWs(*ns.p))
            ++ns.p;
        ns.expect(':', "':' expected after the header name");
        // Any line end is refused, so the value has to be unfolded and the line passed without its
        // terminator. Nothing has been added to the list yet, so a plain return is enough.
        if (pj::find_eol(ns.p, ns.end) != ns.end || bareNul(ns.p, ns.end))
            return false;
        parseOneHeader(pool, name, ns.p, ns.end, list);
        return true;
    } catch (const SynErr&) {
    } catch (const std::bad_alloc&) {
    }
    while (list->prev != last)
        pj_list_erase(list->prev);
    return false;
}

pjsip_hdr* pjsip_parse_hdr(pj_pool_t* pool, std::string_view hname, std::string_view value)
{
    pjsip_hdr list;
    pj_list_init(&list);
    if (!parseHdrInto(pool, hname, value, &list))
        return nullptr;
    pjsip_hdr* first = list.next;
    // Detach the objects from the local sentinel; further objects stay linked after the first.
    list.prev->next = first;
    first->prev = list.prev;
    return first;
}

// Returns the first of the added headers; a value with several entries adds several, in order. If
// parsing fails, list is untouched, because the value is parsed into a local list first.
pjsip_hdr* pjsip_parse_hdr_to_list(pj_pool_t* pool, std::string_view hname, std::string_view value, pjsip_hdr* list)
{
    pjsip_hdr parsed;
    pj_list_init(&parsed);
    if (!parseHdrInto(pool, hname, value, &parsed))
        return nullptr;
    pjsip_hdr* first = parsed.next;
    // Splice the parsed objects, in order, onto the end of list.
    pjsip_hdr* last = parsed.prev;
    first->prev = list->prev;
    list->prev->next = first;
    last->next = list;
    list->prev = last;
    return first;
}

pjsip_uri* pjsip_parse_uri(pj_pool_t* pool, std::string_view text)
{
    Scanner sc{text.data(), text.data() + text.size(), pool};
    try {
        // Bracket mode lets the URI carry its own parameters and headers. The text must end with
        // the URI, so surrounding brackets or trailing blanks give null.
        pjsip_uri* u = parseUri(sc, UriWhere::Bracket);
        if (!sc.eof())
            return nullptr;
        return u;
    } catch (const SynErr&) {
        return nullptr;
    }
}

// Finds the length of the first message in a stream buffer without building any objects.
// PJSIP_EPARTIALMSG asks for more data; a header block that ends without Content-Length is an
// error, since nothing else marks the end of the body on a stream. A datagram is one message by
// definition.
pj_status_t pjsip_find_msg(const char* buf, pj_size_t size, pj_bool_t is_datagram, pj_size_t* msg_size)
{
    if (is_datagram) {
        *msg_size = size;
        return PJ_SUCCESS;
    }
    const char* end = buf + size;
    const char* p = buf;
    long long clen = -1;
    bool firstLine = true;
    while (p < end) {
        const char* next;
        const char* eol = findEol(p, end, &next);
        // A CR as the very last byte may be half of a CR LF whose LF has not arrived, so the line
        // is not judged yet.
        if (eol >= end || (*eol == '\r' && eol + 1 == end))
            return PJSIP_EPARTIALMSG; // the line end is not complete yet
        std::string_view line(p, static_cast<size_t>(eol - p));
        // Empty lines before the start line do not end the headers, but they count towards the
        // size, which is measured from buf. If the empty line ends at offset 300 and
        // Content-Length is 150, the message is 450 bytes.
        if (line.empty() && !firstLine) {
            if (clen < 0)
                return PJSIP_EMISSINGHDR;
            pj_size_t total = static_cast<pj_size_t>(next - buf) + static_cast<pj_size_t>(clen);
            if (total > size)
                return PJSIP_EPARTIALMSG;
            *msg_size = total;
            return PJ_SUCCESS;
        }
        // A line that starts with a blank continues the previous header, so text in it that looks
        // like Content-Length is not taken for one.
        if (!firstLine && !line.empty() && !isWs(line[0])) {
            size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = trim(line.substr(0, colon));
                if (pj_iequals(name, "Content-Length") || pj_iequals(name, "l")) {
                    std::string_view v = trim(line.substr(colon + 1));
                    long long val = 0;
                    bool ok = !v.empty() && v.size() <= 9; // at most 999999999: no overflow
                    for (size_t i = 0; ok && i < v.size(); ++i) {
                        ok = isDigit(v[i]);
                        val = val * 10 + (v[i] - '0');
                    }
                    // Covers an empty value, more than nine characters, a character that is no
                    // digit, and a second header with a different number; repeating the same
                    // number is accepted.
                    if (!ok || (clen >= 0 && clen != val))
                        return PJSIP_EINVALIDHDR;
                    clen = val;
                }
            }
        }
        if (!line.empty())
            firstLine = false;
        p = next;
    }
    return PJSIP_EPARTIALMSG;
}

// Adds a parser for a header the stack does not know. A long name that already has a parser, built
// in or registered, is refused with PJSIP_ETYPEEXISTS, whatever its letter case. Without a short
// name only the long one is entered.
pj_status_t pjsip_register_hdr_parser(const char* hname, const char* hshortname, pjsip_parse_hdr_func fptr)
{
    if (!hname || !fptr)
        return PJ_EINVAL;
    Registry& r = registry();
    // Keeps registrations apart from each other only; find takes no lock during parsing, so this
    // has to be finished before messages are parsed on other threads.
    std::lock_guard lock(r.lock);
    if (const RegEntry* e = r.find(hname); e && (e->builtin || e->ext))
        return PJSIP_ETYPEEXISTS;
    if (!r.put(hname, nullptr, fptr) || (hshortname && !r.put(hshortname, nullptr, fptr)))
        return PJ_ETOOMANY;
    return PJ_SUCCESS;
}
