// Session description model, parser, printer and attribute helpers.
#include "pjmedia-sdp/sdp.h"

#include "pjlib/string.h"
#include "sdp_text.h"

#include <cstdio>
#include <cstring>

using namespace pjsdp;

namespace {

// Copies the text into the pool, so the views stored in a description don't depend on the caller's
// buffer.
std::string_view dup(pj_pool_t* pool, std::string_view s) { return pj_strdup_sv(pool, s); }

// The match is case-sensitive, while pjmedia_sdp_validate compares the network type "IN" without
// regard to case.
bool isAddrType(std::string_view t) { return t == "IP4" || t == "IP6"; }

} // namespace

// ---- attributes --------------------------------------------------------------------------------------

pjmedia_sdp_attr* pjmedia_sdp_attr_create(pj_pool_t* pool, std::string_view name, std::string_view value)
{
    auto* a = pj_pool_new<pjmedia_sdp_attr>(pool);
    if (!a)
        return nullptr;
    a->name = dup(pool, name);
    a->value = dup(pool, value);
    // Set even when value is empty: the printer goes by this flag, so an empty value still prints
    // as "a=name:" with its colon.
    a->has_value = true;
    return a;
}

// Builds an attribute without a value, such as "recvonly". has_value keeps its default, and
// pjmedia_sdp_attr_create is the variant that sets it.
pjmedia_sdp_attr* pjmedia_sdp_attr_create_flag(pj_pool_t* pool, std::string_view name)
{
    auto* a = pj_pool_new<pjmedia_sdp_attr>(pool);
    if (!a)
        return nullptr;
    a->name = dup(pool, name);
    return a;
}

// Name and value are copied into pool, so the clone can outlive the pool that holds attr.
// has_value is carried over separately because an empty value alone doesn't tell "a=x" from
// "a=x:".
pjmedia_sdp_attr* pjmedia_sdp_attr_clone(pj_pool_t* pool, const pjmedia_sdp_attr* attr)
{
    auto* a = pj_pool_new<pjmedia_sdp_attr>(pool);
    if (!a)
        return nullptr;
    a->name = dup(pool, attr->name);
    a->value = dup(pool, attr->value);
    a->has_value = attr->has_value;
    return a;
}

// Returns the first attribute with this exact name, or nullptr. A non-empty fmt must also equal
// the first word of the value, which is how the rtpmap or fmtp of one payload number is picked out
// of several.
pjmedia_sdp_attr* pjmedia_sdp_attr_find(unsigned count, pjmedia_sdp_attr* const attr[], std::string_view name,
                                        std::string_view fmt)
{
    for (unsigned i = 0; i < count; ++i) {
        pjmedia_sdp_attr* a = attr[i];
        if (a->name != name)
            continue;
        if (fmt.empty())
            return a;
        std::string_view v = a->value;
        // The character after the match must be a blank or the end of the value: fmt "9" finds "9
        // G722/8000" but not "96 H264/90000". The size tests come first so that neither substr nor
        // the index reads past the value.
        if (v.size() >= fmt.size() && v.substr(0, fmt.size()) == fmt &&
            (v.size() == fmt.size() || isBlank(v[fmt.size()])))
            return a;
    }
    return nullptr;
}

// Stores the pointer itself, not a copy, so a must live as long as the list. The array must have
// room for PJMEDIA_MAX_SDP_ATTR entries; on an error neither it nor the count changes.
pj_status_t pjmedia_sdp_attr_add(unsigned* count, pjmedia_sdp_attr* attr[], pjmedia_sdp_attr* a)
{
    if (!a)
        return PJ_EINVAL;
    if (*count >= PJMEDIA_MAX_SDP_ATTR)
        return PJ_ETOOMANY;
    attr[(*count)++] = a;
    return PJ_SUCCESS;
}

// Compacts the array in place and keeps the order of what remains. kept never exceeds i, so an
// entry is read before its slot can be overwritten. Returns how many were dropped, 0 if none
// matched.
unsigned pjmedia_sdp_attr_remove_all(unsigned* count, pjmedia_sdp_attr* attr[], std::string_view name)
{
    unsigned kept = 0, removed = 0;
    for (unsigned i = 0; i < *count; ++i) {
        if (attr[i]->name == name)
            ++removed;
        else
            attr[kept++] = attr[i];
    }
    *count = kept;
    return removed;
}

// Finds the entry by pointer, not by content: another attribute with the same text stays, and a
// clone of an entry gives PJ_ENOTFOUND. Later entries move down one place, so the order holds.
pj_status_t pjmedia_sdp_attr_remove(unsigned* count, pjmedia_sdp_attr* attr[], const pjmedia_sdp_attr* a)
{
    for (unsigned i = 0; i < *count; ++i) {
        if (attr[i] == a) {
            for (unsigned j = i + 1; j < *count; ++j)
                attr[j - 1] = attr[j];
            --*count;
            return PJ_SUCCESS;
        }
    }
    return PJ_ENOTFOUND;
}

// Splits "96 H264/90000" into pt "96", enc_name "H264" and clock_rate 90000. The results are views
// into the attribute's value and last only as long as that text. rtpmap is written at the very
// end, so it is untouched on an error.
pj_status_t pjmedia_sdp_attr_get_rtpmap(const pjmedia_sdp_attr* attr, pjmedia_sdp_rtpmap* rtpmap)
{
    pjmedia_sdp_errno_init();
    if (!attr || attr->name != "rtpmap")
        return PJ_EINVALIDOP;
    std::string_view rest = attr->value;
    std::string_view pt = nextToken(&rest);
    unsigned ptNum = 0;
    // An RTP payload type has 7 bits, hence the limit of 127. The number is only checked here;
    // rtpmap->pt keeps the text, which is also the form the format list uses.
    if (!parseUnsigned(pt, &ptNum, 127u))
        return PJMEDIA_SDP_EINRTPMAP;
    std::string_view enc = trim(rest);
    size_t slash = enc.find('/');
    // Without a slash there is no clock rate, and a slash at position 0 means an empty encoding
    // name.
    if (slash == std::string_view::npos || slash == 0)
        return PJMEDIA_SDP_EINRTPMAP;
    std::string_view name = enc.substr(0, slash);
    std::string_view after = enc.substr(slash + 1);
    size_t slash2 = after.find('/');
    // With no second slash, slash2 is npos and substr takes the whole rest as the clock. For
    // "opus/48000/2", after is "48000/2", slash2 is 5, the clock is "48000" and param is "2".
    std::string_view clock = after.substr(0, slash2);
    std::string_view param = slash2 == std::string_view::npos ? std::string_view() : after.substr(slash2 + 1);
    unsigned rate = 0;
    // A space in the name means an extra word stood before the encoding, as in "96 foo
    // H264/90000", where name would be "foo H264".
    if (!parseUnsigned(clock, &rate) || name.find(' ') != std::string_view::npos)
        return PJMEDIA_SDP_EINRTPMAP;
    rtpmap->pt = pt;
    rtpmap->enc_name = name;
    rtpmap->clock_rate = rate;
    rtpmap->param = param;
    return PJ_SUCCESS;
}

// The reverse of pjmedia_sdp_attr_get_rtpmap. The text is put together on the stack and then
// copied into the pool by pjmedia_sdp_attr_create, so the new attribute doesn't refer to rtpmap's
// strings.
pj_status_t pjmedia_sdp_rtpmap_to_attr(pj_pool_t* pool, const pjmedia_sdp_rtpmap* rtpmap, pjmedia_sdp_attr** attr)
{
    pjmedia_sdp_errno_init();
    if (rtpmap->pt.empty() || rtpmap->enc_name.empty() || rtpmap->clock_rate == 0)
        return PJ_EINVAL;
    char buf[128];
    // The views aren't NUL-terminated, so each is printed with an explicit length. The second form
    // adds "/param" only when there is one, which avoids a trailing slash.
    int n = rtpmap->param.empty()
                ? std::snprintf(buf, sizeof buf, "%.*s %.*s/%u", static_cast<int>(rtpmap->pt.size()),
                                rtpmap->pt.data(), static_cast<int>(rtpmap->enc_name.size()),
                                rtpmap->enc_name.data(), rtpmap->clock_rate)
                : std::snprintf(buf, sizeof buf, "%.*s %.*s/%u/%.*s", static_cast<int>(rtpmap->pt.size()),
                                rtpmap->pt.data(), static_cast<int>(rtpmap->enc_name.size()),
                                rtpmap->enc_name.data(), rtpmap->clock_rate, static_cast<int>(rtpmap->param.size()),
                                rtpmap->param.data());
    // snprintf returns the length the full text would need, so a result of 128 or more means it
    // was cut. 127 characters plus the terminator is the longest that fits.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
        return PJMEDIA_SDP_ERTPMAPTOOLONG;
    *attr = pjmedia_sdp_attr_create(pool, "rtpmap", std::string_view(buf, static_cast<size_t>(n)));
    return *attr ? PJ_SUCCESS : PJ_ENOMEM;
}

// Splits the value after its first word: "96 packetization-mode=1" gives fmt "96" and fmt_param
// "packetization-mode=1". A value holding only the format is accepted with an empty fmt_param.
// Both are views into the attribute's value.
pj_status_t pjmedia_sdp_attr_get_fmtp(const pjmedia_sdp_attr* attr, pjmedia_sdp_fmtp* fmtp)
{
    pjmedia_sdp_errno_init();
    if (!attr || attr->name != "fmtp")
        return PJ_EINVALIDOP;
    std::string_view v = attr->value;
    std::string_view fmt = firstWord(v);
    if (fmt.empty())
        return PJMEDIA_SDP_EINFMTP;
    fmtp->fmt = fmt;
    fmtp->fmt_param = trim(v.substr(fmt.size()));
    return PJ_SUCCESS;
}

// Accepts a port alone, or a port followed by network type, address type and address. With a port
// alone the three address fields keep their defaults.
pj_status_t pjmedia_sdp_attr_get_rtcp(const pjmedia_sdp_attr* attr, pjmedia_sdp_rtcp_attr* rtcp)
{
    pjmedia_sdp_errno_init();
    if (!attr || attr->name != "rtcp")
        return PJ_EINVALIDOP;
    std::string_view rest = attr->value;
    unsigned port = 0;
    if (!parseUnsigned(nextToken(&rest), &port, 65535u))
        return PJMEDIA_SDP_EINRTCP;
    // Filled locally and copied out at the end, so a malformed address leaves the caller's struct
    // unchanged.
    pjmedia_sdp_rtcp_attr r;
    r.port = port;
    if (!trim(rest).empty()) {
        r.net_type = nextToken(&rest);
        r.addr_type = nextToken(&rest);
        r.addr = nextToken(&rest);
        // The address is the last of the three tokens, so it is empty if one is missing; text left
        // after it means there are too many.
        if (r.addr.empty() || !trim(rest).empty())
            return PJMEDIA_SDP_EINRTCP;
    }
    *rtcp = r;
    return PJ_SUCCESS;
}

// ---- connection, bandwidth, media ------------------------------------------------------------------

pjmedia_sdp_conn* pjmedia_sdp_conn_clone(pj_pool_t* pool, const pjmedia_sdp_conn* conn)
{
    auto* c = pj_pool_new<pjmedia_sdp_conn>(pool);
    if (!c)
        return nullptr;
    // All three strings are copied, so the clone holds no views into the source description's
    // text.
    c->net_type = dup(pool, conn->net_type);
    c->addr_type = dup(pool, conn->addr_type);
    c->addr = dup(pool, conn->addr);
    return c;
}

pjmedia_sdp_bandw* pjmedia_sdp_bandw_clone(pj_pool_t* pool, const pjmedia_sdp_bandw* b)
{
    auto* c = pj_pool_new<pjmedia_sdp_bandw>(pool);
    if (!c)
        return nullptr;
    c->modifier = dup(pool, b->modifier);
    c->value = b->value;
    return c;
}

// A deep copy: formats, connection, bandwidths and attributes get their own objects in pool.
// Changing the clone, as pjmedia_sdp_media_set_dir and pjmedia_sdp_media_deactivate do to a line,
// therefore leaves the original as it was.
pjmedia_sdp_media* pjmedia_sdp_media_clone(pj_pool_t* pool, const pjmedia_sdp_media* m)
{
    auto* c = pj_pool_new<pjmedia_sdp_media>(pool);
    if (!c)
        return nullptr;
    c->desc.media = dup(pool, m->desc.media);
    c->desc.port = m->desc.port;
    c->desc.port_count = m->desc.port_count;
    c->desc.transport = dup(pool, m->desc.transport);
    c->desc.fmt_count = m->desc.fmt_count;
    for (unsigned i = 0; i < m->desc.fmt_count; ++i)
        c->desc.fmt[i] = dup(pool, m->desc.fmt[i]);
    // A null conn is kept null, since it means the line relies on the session's connection.
    c->conn = m->conn ? pjmedia_sdp_conn_clone(pool, m->conn) : nullptr;
    c->bandw_count = m->bandw_count;
    for (unsigned i = 0; i < m->bandw_count; ++i)
        c->bandw[i] = pjmedia_sdp_bandw_clone(pool, m->bandw[i]);
    c->attr_count = m->attr_count;
    for (unsigned i = 0; i < m->attr_count; ++i)
        c->attr[i] = pjmedia_sdp_attr_clone(pool, m->attr[i]);
    return c;
}

pjmedia_sdp_attr* pjmedia_sdp_media_find_attr(const pjmedia_sdp_media* m, std::string_view name, std::string_view fmt)
{
    return pjmedia_sdp_attr_find(m->attr_count, m->attr, name, fmt);
}

pj_status_t pjmedia_sdp_media_add_attr(pjmedia_sdp_media* m, pjmedia_sdp_attr* attr)
{
    return pjmedia_sdp_attr_add(&m->attr_count, m->attr, attr);
}

unsigned pjmedia_sdp_media_remove_all_attr(pjmedia_sdp_media* m, std::string_view name)
{
    return pjmedia_sdp_attr_remove_all(&m->attr_count, m->attr, name);
}

// Port 0 marks the line as rejected or disabled. The formats stay because pjmedia_sdp_validate
// wants at least one on every line, and it doesn't ask a port 0 line for the rtpmaps dropped here.
// The connection stays too. Only the counts are reset, and nothing is allocated.
void pjmedia_sdp_media_deactivate(pj_pool_t*, pjmedia_sdp_media* m)
{
    m->desc.port = 0;
    m->attr_count = 0;
    m->bandw_count = 0;
}

// Gives a disabled copy that can hold the line's place in another description while m stays
// active.
pjmedia_sdp_media* pjmedia_sdp_media_clone_deactivate(pj_pool_t* pool, const pjmedia_sdp_media* m)
{
    pjmedia_sdp_media* c = pjmedia_sdp_media_clone(pool, m);
    if (c)
        pjmedia_sdp_media_deactivate(pool, c);
    return c;
}

// Returns the first entry whose modifier matches exactly, including case. 0 stands for a missing
// entry as well as for a value of 0.
pj_uint32_t pjmedia_sdp_media_get_bandw(const pjmedia_sdp_media* m, std::string_view modifier)
{
    for (unsigned i = 0; i < m->bandw_count; ++i)
        if (m->bandw[i]->modifier == modifier)
            return m->bandw[i]->value;
    return 0;
}

namespace {
// The position is the pjmedia_sdp_dir value, as dirOfAttrs casts the index and
// pjmedia_sdp_dir_name indexes with the enum. Reordering this list or the enum alone would swap
// directions.
const char* const kDirNames[] = {"inactive", "sendonly", "recvonly", "sendrecv"};

// The first direction attribute in the list wins. Without one it returns false and leaves *dir
// alone, so the caller can try the next level.
bool dirOfAttrs(unsigned count, pjmedia_sdp_attr* const attr[], pjmedia_sdp_dir* dir)
{
    for (unsigned i = 0; i < count; ++i) {
        for (int d = 0; d < 4; ++d) {
            if (attr[i]->name == kDirNames[d]) {
                *dir = static_cast<pjmedia_sdp_dir>(d);
                return true;
            }
        }
    }
    return false;
}
} // namespace

// The line's own attribute overrides the session's, and with neither the direction is sendrecv,
// the SDP default. Either pointer may be null, which skips that level.
pjmedia_sdp_dir pjmedia_sdp_media_get_dir(const pjmedia_sdp_session* sdp, const pjmedia_sdp_media* m)
{
    pjmedia_sdp_dir d = PJMEDIA_SDP_DIR_SENDRECV;
    if (m && dirOfAttrs(m->attr_count, m->attr, &d))
        return d;
    if (sdp && dirOfAttrs(sdp->attr_count, sdp->attr, &d))
        return d;
    return PJMEDIA_SDP_DIR_SENDRECV;
}

// A value outside 0 to 3 gives "sendrecv", so the result is never null. The strings are static,
// which lets pjmedia_sdp_media_set_dir store a view of them without a pool copy.
const char* pjmedia_sdp_dir_name(pjmedia_sdp_dir dir)
{
    return (dir >= 0 && dir <= 3) ? kDirNames[dir] : "sendrecv";
}

// Leaves the line with exactly one direction attribute on success. Setting inactive on rtpmap,
// sendonly, fmtp, recvonly gives rtpmap, inactive, fmtp.
pj_status_t pjmedia_sdp_media_set_dir(pj_pool_t* pool, pjmedia_sdp_media* m, pjmedia_sdp_dir dir)
{
    // The first direction attribute is renamed in place (attribute order stays), later ones go;
    // a line without one gets it first.
    bool placed = false;
    unsigned kept = 0;
    for (unsigned i = 0; i < m->attr_count; ++i) {
        pjmedia_sdp_attr* a = m->attr[i];
        bool isDir = false;
        for (const char* n : kDirNames)
            isDir = isDir || a->name == n;
        if (isDir) {
            // Skipped without being written back, so the compaction below drops it.
            if (placed)
                continue;
            // Changes the attribute object itself, so any other list holding the same pointer sees
            // the new direction. Clone the line first if the original must stay.
            a->name = pjmedia_sdp_dir_name(dir);
            a->value = {};
            a->has_value = false;
            placed = true;
        }
        m->attr[kept++] = a;
    }
    m->attr_count = kept;
    if (placed)
        return PJ_SUCCESS;
    if (m->attr_count >= PJMEDIA_MAX_SDP_ATTR)
        return PJ_ETOOMANY;
    // Created before the entries are shifted, so running out of memory leaves the list as it was.
    pjmedia_sdp_attr* a = pjmedia_sdp_attr_create_flag(pool, pjmedia_sdp_dir_name(dir));
    if (!a)
        return PJ_ENOMEM;
    // Runs from the end down so that each entry is moved before its slot is overwritten.
    for (unsigned i = m->attr_count; i > 0; --i)
        m->attr[i] = m->attr[i - 1];
    m->attr[0] = a;
    ++m->attr_count;
    return PJ_SUCCESS;
}

// Tests the prefix without regard to case. pjmedia_sdp_validate uses the result to decide whether
// the formats must be payload numbers.
bool pjmedia_sdp_transport_is_rtp(std::string_view t)
{
    return t.size() >= 4 && pj_iequals(t.substr(0, 4), "RTP/");
}

// Tells whether two transports may face each other in an offer and its answer. RTP/AVP goes with
// RTP/AVPF and RTP/SAVP with RTP/SAVPF, but plain and secure profiles don't mix. Any other
// transport matches only itself, ignoring case.
pj_status_t pjmedia_sdp_transport_cmp(std::string_view t1, std::string_view t2)
{
    pjmedia_sdp_errno_init();
    if (pj_iequals(t1, t2))
        return PJ_SUCCESS;
    auto family = [](std::string_view t) -> int {
        if (pj_iequals(t, "RTP/AVP") || pj_iequals(t, "RTP/AVPF"))
            return 1;
        if (pj_iequals(t, "RTP/SAVP") || pj_iequals(t, "RTP/SAVPF"))
            return 2;
        return 0;
    };
    int f1 = family(t1);
    // Family 0 means "not in a known family", so two different unknown transports must not match
    // merely because both give 0.
    return (f1 != 0 && f1 == family(t2)) ? PJ_SUCCESS : PJMEDIA_SDP_EINPROTO;
}

// ---- session -------------------------------------------------------------------------------------

pjmedia_sdp_session* pjmedia_sdp_session_create_base(pj_pool_t* pool, std::string_view addr, bool ipv6, pj_uint64_t id)
{
    auto* s = pj_pool_new<pjmedia_sdp_session>(pool);
    if (!s)
        return nullptr;
    std::string_view addrType = ipv6 ? "IP6" : "IP4";
    // An empty addr puts the loopback address in the origin, which can't be left empty. No session
    // connection is set in that case, so each active line then needs its own to pass
    // pjmedia_sdp_validate.
    std::string_view host = dup(pool, addr.empty() ? (ipv6 ? std::string_view("::1") : std::string_view("127.0.0.1")) : addr);
    s->origin.user = "-";
    s->origin.id = id;
    // The version starts equal to the id and is meant to grow with later changes, while the id
    // stays the same for the session.
    s->origin.version = id;
    s->origin.net_type = "IN";
    s->origin.addr_type = addrType;
    s->origin.addr = host;
    s->name = "-";
    if (!addr.empty()) {
        s->conn = pj_pool_new<pjmedia_sdp_conn>(pool);
        if (!s->conn)
            return nullptr;
        s->conn->net_type = "IN";
        s->conn->addr_type = addrType;
        s->conn->addr = host;
    }
    return s;
}

// A deep copy down to the attributes of each media line. Origin id and version are copied as they
// are; a caller that wants a new version must set it afterwards.
pjmedia_sdp_session* pjmedia_sdp_session_clone(pj_pool_t* pool, const pjmedia_sdp_session* sdp)
{
    auto* c = pj_pool_new<pjmedia_sdp_session>(pool);
    if (!c)
        return nullptr;
    c->origin.user = dup(pool, sdp->origin.user);
    c->origin.id = sdp->origin.id;
    c->origin.version = sdp->origin.version;
    c->origin.net_type = dup(pool, sdp->origin.net_type);
    c->origin.addr_type = dup(pool, sdp->origin.addr_type);
    c->origin.addr = dup(pool, sdp->origin.addr);
    c->name = dup(pool, sdp->name);
    c->conn = sdp->conn ? pjmedia_sdp_conn_clone(pool, sdp->conn) : nullptr;
    c->bandw_count = sdp->bandw_count;
    for (unsigned i = 0; i < sdp->bandw_count; ++i)
        c->bandw[i] = pjmedia_sdp_bandw_clone(pool, sdp->bandw[i]);
    c->time.start = sdp->time.start;
    c->time.stop = sdp->time.stop;
    c->attr_count = sdp->attr_count;
    for (unsigned i = 0; i < sdp->attr_count; ++i)
        c->attr[i] = pjmedia_sdp_attr_clone(pool, sdp->attr[i]);
    c->media_count = sdp->media_count;
    for (unsigned i = 0; i < sdp->media_count; ++i)
        c->media[i] = pjmedia_sdp_media_clone(pool, sdp->media[i]);
    return c;
}

pj_status_t pjmedia_sdp_session_add_attr(pjmedia_sdp_session* sdp, pjmedia_sdp_attr* attr)
{
    return pjmedia_sdp_attr_add(&sdp->attr_count, sdp->attr, attr);
}

// Looks at session-level attributes only, not those of the media lines.
pjmedia_sdp_attr* pjmedia_sdp_session_find_attr(const pjmedia_sdp_session* sdp, std::string_view name)
{
    return pjmedia_sdp_attr_find(sdp->attr_count, sdp->attr, name);
}

// ---- parser --------------------------------------------------------------------------------------

namespace {

// Expects exactly three tokens. Whether they name a usable network and address type is left to
// pjmedia_sdp_validate. *out is written only once the line has parsed.
pj_status_t parseConn(pj_pool_t* pool, std::string_view v, pjmedia_sdp_conn** out)
{
    std::string_view rest = v;
    pjmedia_sdp_conn c;
    c.net_type = nextToken(&rest);
    c.addr_type = nextToken(&rest);
    c.addr = nextToken(&rest);
    if (!isToken(c.net_type) || !isToken(c.addr_type) || c.addr.empty() || !trim(rest).empty())
        return PJMEDIA_SDP_EINCONN;
    *out = pj_pool_new<pjmedia_sdp_conn>(pool, c);
    return *out ? PJ_SUCCESS : PJ_ENOMEM;
}

// "AS:512" gives modifier "AS" and value 512.
pj_status_t parseBandw(pj_pool_t* pool, std::string_view v, unsigned* count, pjmedia_sdp_bandw* bandw[])
{
    size_t colon = v.find(':');
    if (colon == std::string_view::npos)
        return PJMEDIA_SDP_EINBANDW;
    pjmedia_sdp_bandw b;
    b.modifier = v.substr(0, colon);
    if (!isToken(b.modifier) || !parseUnsigned(trim(v.substr(colon + 1)), &b.value))
        return PJMEDIA_SDP_EINBANDW;
    if (*count >= PJMEDIA_MAX_SDP_BANDW)
        return PJ_ETOOMANY;
    bandw[*count] = pj_pool_new<pjmedia_sdp_bandw>(pool, b);
    if (!bandw[*count])
        return PJ_ENOMEM;
    // Counted only after the allocation succeeded, so the list never includes a null entry.
    ++*count;
    return PJ_SUCCESS;
}

// Splits at the first colon only, since values may hold more of them. "rtpmap:96 H264/90000" gives
// a name and a value; "recvonly" has no colon and becomes a flag. The value is kept untrimmed.
pj_status_t parseAttr(pj_pool_t* pool, std::string_view v, unsigned* count, pjmedia_sdp_attr* attr[])
{
    pjmedia_sdp_attr a;
    size_t colon = v.find(':');
    if (colon == std::string_view::npos) {
        a.name = v;
    } else {
        a.name = v.substr(0, colon);
        a.value = v.substr(colon + 1);
        a.has_value = true;
    }
    if (!isToken(a.name))
        return PJMEDIA_SDP_EINATTR;
    if (*count >= PJMEDIA_MAX_SDP_ATTR)
        return PJ_ETOOMANY;
    attr[*count] = pj_pool_new<pjmedia_sdp_attr>(pool, a);
    if (!attr[*count])
        return PJ_ENOMEM;
    ++*count;
    return PJ_SUCCESS;
}

// Reads "video 5004/2 RTP/AVP 96 97" as port 5004, port_count 2 and two formats. *out is set only
// on success, so pjmedia_sdp_parse's current line doesn't move to a half-read one.
pj_status_t parseMedia(pj_pool_t* pool, std::string_view v, pjmedia_sdp_media** out)
{
    auto* m = pj_pool_new<pjmedia_sdp_media>(pool);
    if (!m)
        return PJ_ENOMEM;
    std::string_view rest = v;
    m->desc.media = nextToken(&rest);
    std::string_view port = nextToken(&rest);
    m->desc.transport = nextToken(&rest);
    if (!isToken(m->desc.media) || m->desc.transport.empty())
        return PJMEDIA_SDP_EINMEDIA;
    size_t slash = port.find('/');
    // Without a slash, substr(0, npos) is the whole token.
    if (!parseUnsigned(port.substr(0, slash), &m->desc.port, 65535u))
        return PJMEDIA_SDP_EINMEDIA;
    // Without a slash port_count keeps its default; the printer leaves the count out when it is 0.
    if (slash != std::string_view::npos && !parseUnsigned(port.substr(slash + 1), &m->desc.port_count, 65535u))
        return PJMEDIA_SDP_EINMEDIA;
    for (std::string_view f = nextToken(&rest); !f.empty(); f = nextToken(&rest)) {
        // Too many formats fail the whole line instead of being cut off, so a description never
        // silently loses some.
        if (m->desc.fmt_count >= PJMEDIA_MAX_SDP_FMT)
            return PJ_ETOOMANY;
        m->desc.fmt[m->desc.fmt_count++] = f;
    }
    if (m->desc.fmt_count == 0)
        return PJMEDIA_SDP_ENOFMT;
    *out = m;
    return PJ_SUCCESS;
}

// Takes six tokens: user, id, version, network type, address type and address. The fields are
// written before they are checked, so a failure can leave s partly filled; pjmedia_sdp_parse then
// returns without handing s out.
pj_status_t parseOrigin(pjmedia_sdp_session* s, std::string_view v)
{
    std::string_view rest = v;
    s->origin.user = nextToken(&rest);
    std::string_view id = nextToken(&rest);
    std::string_view ver = nextToken(&rest);
    s->origin.net_type = nextToken(&rest);
    s->origin.addr_type = nextToken(&rest);
    s->origin.addr = nextToken(&rest);
    if (s->origin.user.empty() || !parseUnsigned(id, &s->origin.id) || !parseUnsigned(ver, &s->origin.version) ||
        !isToken(s->origin.net_type) || !isToken(s->origin.addr_type) || s->origin.addr.empty() ||
        !trim(rest).empty())
        return PJMEDIA_SDP_EINORIGIN;
    return PJ_SUCCESS;
}

pj_status_t parseTime(pjmedia_sdp_session* s, std::string_view v)
{
    std::string_view rest = v;
    std::string_view start = nextToken(&rest);
    std::string_view stop = nextToken(&rest);
    if (!parseUnsigned(start, &s->time.start) || !parseUnsigned(stop, &s->time.stop) || !trim(rest).empty())
        return PJMEDIA_SDP_EINTIME;
    return PJ_SUCCESS;
}

} // namespace

// Reads the text line by line into a new session, checks that the v, o, s and t lines were there,
// and validates the result. The first error ends the parse. Once the arguments have passed their
// check, *p_sdp is null unless the call succeeds.
pj_status_t pjmedia_sdp_parse(pj_pool_t* pool, const char* buf, pj_size_t len, pjmedia_sdp_session** p_sdp)
{
    pjmedia_sdp_errno_init();
    if (!pool || !p_sdp || (!buf && len))
        return PJ_EINVAL;
    *p_sdp = nullptr;
    // The description keeps views into its own copy of the text.
    std::string_view text = dup(pool, std::string_view(buf ? buf : "", len));
    // A copy shorter than the input means the pool could not hold it.
    if (text.size() != len)
        return PJ_ENOMEM;
    auto* s = pj_pool_new<pjmedia_sdp_session>(pool);
    if (!s)
        return PJ_ENOMEM;

    bool seenV = false, seenO = false, seenS = false, seenT = false;
    // The current media line, null while still at session level. After the first "m=" every c, b
    // and a line belongs to the latest media line.
    pjmedia_sdp_media* m = nullptr;
    while (!text.empty()) {
        std::string_view line = nextLine(&text);
        if (line.empty())
            continue;
        // The size test comes first because line[1] is read next. Unknown lowercase types are
        // skipped further down, but a line that isn't "x=" in form fails the whole parse.
        if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z')
            return PJMEDIA_SDP_EINSDP;
        std::string_view v = line.substr(2);
        pj_status_t st = PJ_SUCCESS;
        switch (line[0]) {
        case 'v':
            if (v != "0")
                return PJMEDIA_SDP_EINVER;
            seenV = true;
            break;
        case 'o':
            // The origin may appear once, and only before the first media line.
            if (seenO || m)
                return PJMEDIA_SDP_EINORIGIN;
            st = parseOrigin(s, v);
            seenO = true;
            break;
        case 's':
            if (m)
                return PJMEDIA_SDP_EINNAME;
            s->name = v;
            seenS = true;
            break;
        case 'c':
            // Each level may have one connection; a second at the same level is an error, while a
            // media line may add its own to the session's.
            if (m ? m->conn != nullptr : s->conn != nullptr)
                return PJMEDIA_SDP_EINCONN;
            st = parseConn(pool, v, m ? &m->conn : &s->conn);
            break;
        case 'b':
            st = m ? parseBandw(pool, v, &m->bandw_count, m->bandw) : parseBandw(pool, v, &s->bandw_count, s->bandw);
            break;
        case 't':
            if (m)
                return PJMEDIA_SDP_EINTIME;
            // SDP allows several "t=" lines. Only the first is kept, and later ones aren't parsed
            // at all.
            if (!seenT)
                st = parseTime(s, v);
            seenT = true;
            break;
        case 'a':
            st = m ? parseAttr(pool, v, &m->attr_count, m->attr) : parseAttr(pool, v, &s->attr_count, s->attr);
            break;
        case 'm':
            if (s->media_count >= PJMEDIA_MAX_SDP_MEDIA)
                return PJ_ETOOMANY;
            st = parseMedia(pool, v, &m);
            if (st == PJ_SUCCESS)
                s->media[s->media_count++] = m;
            break;
        default: // i, u, e, p, r, z, k and unknown types carry nothing the engine uses
            break;
        }
        if (st != PJ_SUCCESS)
            return st;
    }
    // These checks wait for the end because only presence is required: the order of the session
    // lines among themselves isn't enforced.
    if (!seenV)
        return PJMEDIA_SDP_EINVER;
    if (!seenO)
        return PJMEDIA_SDP_EINORIGIN;
    if (!seenS)
        return PJMEDIA_SDP_EINNAME;
    if (!seenT)
        return PJMEDIA_SDP_EINTIME;
    // Has to run on the finished description, since a line's connection and rtpmaps come after its
    // "m=" line.
    pj_status_t st = pjmedia_sdp_validate(s);
    if (st != PJ_SUCCESS)
        return st;
    *p_sdp = s;
    return PJ_SUCCESS;
}

// Checks what a description needs whether it was parsed or built in code, and returns the code of
// the first problem found. It changes nothing.
pj_status_t pjmedia_sdp_validate(const pjmedia_sdp_session* sdp)
{
    pjmedia_sdp_errno_init();
    if (!sdp)
        return PJ_EINVAL;
    const auto& o = sdp->origin;
    if (o.user.empty() || o.net_type.empty() || o.addr_type.empty() || o.addr.empty())
        return PJMEDIA_SDP_EINORIGIN;
    auto connOk = [](const pjmedia_sdp_conn* c) {
        return pj_iequals(c->net_type, "IN") && isAddrType(c->addr_type) && !c->addr.empty();
    };
    if (sdp->conn && !connOk(sdp->conn))
        return PJMEDIA_SDP_EINCONN;
    for (unsigned i = 0; i < sdp->media_count; ++i) {
        const pjmedia_sdp_media* m = sdp->media[i];
        if (m->desc.media.empty() || m->desc.transport.empty())
            return PJMEDIA_SDP_EINMEDIA;
        if (m->desc.fmt_count == 0)
            return PJMEDIA_SDP_ENOFMT;
        if (m->conn && !connOk(m->conn))
            return PJMEDIA_SDP_EINCONN;
        // A line with port 0 carries no media and so needs no address.
        if (!m->conn && !sdp->conn && m->desc.port != 0)
            return PJMEDIA_SDP_EMISSINGCONN;
        // Formats of other transports aren't payload numbers and can be any word, so the numeric
        // checks below don't apply.
        if (!pjmedia_sdp_transport_is_rtp(m->desc.transport))
            continue;
        for (unsigned f = 0; f < m->desc.fmt_count; ++f) {
            unsigned pt = 0;
            if (!parseUnsigned(m->desc.fmt[f], &pt, 127u))
                return PJMEDIA_SDP_EINPT;
            // Payload types from 96 up are dynamic and mean nothing without an rtpmap, while lower
            // ones can rely on the RTP profile. "RTP/AVP 0 97" on an active port passes with an
            // rtpmap for 97 alone. Port 0 is exempt, which is what lets a line emptied by
            // pjmedia_sdp_media_deactivate pass.
            if (pt >= 96 && m->desc.port != 0 && !pjmedia_sdp_media_find_attr(m, "rtpmap", m->desc.fmt[f]))
                return PJMEDIA_SDP_EMISSINGRTPMAP;
        }
    }
    return PJ_SUCCESS;
}

// ---- printer -------------------------------------------------------------------------------------

namespace {

// Appends text to a fixed buffer and remembers whether everything fitted, so the print functions
// can write piece after piece and check ok() once at the end. It adds no terminator.
class Out {
public:
    Out(char* buf, pj_size_t size) : buf_(buf), size_(size) {}
    void put(std::string_view s)
    {
        // len_ never exceeds size_, so the subtraction can't wrap. Failure sticks: with 2 bytes
        // left, "abc" is refused, and so is a later "x" that would have fitted, which keeps gaps
        // out of the text.
        if (!ok_ || s.size() > size_ - len_) {
            ok_ = false;
            return;
        }
        // An empty view may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!s.empty())
            std::memcpy(buf_ + len_, s.data(), s.size());
        len_ += s.size();
    }
    void num(pj_uint64_t v)
    {
        // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
        char tmp[24];
        int n = std::snprintf(tmp, sizeof tmp, "%llu", static_cast<unsigned long long>(v));
        put(std::string_view(tmp, static_cast<size_t>(n)));
    }
    bool ok() const { return ok_; }
    pj_size_t len() const { return len_; }

private:
    char* buf_;
    pj_size_t size_;
    pj_size_t len_ = 0;
    bool ok_ = true;
};

void printConn(Out& o, const pjmedia_sdp_conn* c)
{
    o.put("c=");
    o.put(c->net_type);
    o.put(" ");
    o.put(c->addr_type);
    o.put(" ");
    o.put(c->addr);
    o.put("\r\n");
}

void printBandw(Out& o, unsigned count, pjmedia_sdp_bandw* const b[])
{
    for (unsigned i = 0; i < count; ++i) {
        o.put("b=");
        o.put(b[i]->modifier);
        o.put(":");
        o.num(b[i]->value);
        o.put("\r\n");
    }
}

void printAttrs(Out& o, unsigned count, pjmedia_sdp_attr* const a[])
{
    for (unsigned i = 0; i < count; ++i) {
        o.put("a=");
        o.put(a[i]->name);
        // The flag decides, not the value's length, so "a=x" and "a=x:" both print as they were
        // parsed.
        if (a[i]->has_value) {
            o.put(":");
            o.put(a[i]->value);
        }
        o.put("\r\n");
    }
}

} // namespace

// Writes the lines in the order SDP prescribes: v, o, s, c, b, t, a, then each media line with its
// own c, b and a. Returns the length without a terminator, or -1 for a null argument or a buffer
// that is too small.
int pjmedia_sdp_print(const pjmedia_sdp_session* sdp, char* buf, pj_size_t size)
{
    if (!sdp || !buf)
        return -1;
    Out o(buf, size);
    o.put("v=0\r\no=");
    o.put(sdp->origin.user);
    o.put(" ");
    o.num(sdp->origin.id);
    o.put(" ");
    o.num(sdp->origin.version);
    o.put(" ");
    o.put(sdp->origin.net_type);
    o.put(" ");
    o.put(sdp->origin.addr_type);
    o.put(" ");
    o.put(sdp->origin.addr);
    o.put("\r\ns=");
    // The "s=" line can't be left out and should not be empty, so a missing name prints as "-".
    // Such a description reads back with the name "-".
    o.put(sdp->name.empty() ? std::string_view("-") : sdp->name);
    o.put("\r\n");
    if (sdp->conn)
        printConn(o, sdp->conn);
    printBandw(o, sdp->bandw_count, sdp->bandw);
    o.put("t=");
    o.num(sdp->time.start);
    o.put(" ");
    o.num(sdp->time.stop);
    o.put("\r\n");
    printAttrs(o, sdp->attr_count, sdp->attr);
    for (unsigned i = 0; i < sdp->media_count; ++i) {
        const pjmedia_sdp_media* m = sdp->media[i];
        o.put("m=");
        o.put(m->desc.media);
        o.put(" ");
        o.num(m->desc.port);
        if (m->desc.port_count) {
            o.put("/");
            o.num(m->desc.port_count);
        }
        o.put(" ");
        o.put(m->desc.transport);
        for (unsigned f = 0; f < m->desc.fmt_count; ++f) {
            o.put(" ");
            o.put(m->desc.fmt[f]);
        }
        o.put("\r\n");
        if (m->conn)
            printConn(o, m->conn);
        printBandw(o, m->bandw_count, m->bandw);
        printAttrs(o, m->attr_count, m->attr);
    }
    // The buffer may already hold the start of the text at this point, so its content means
    // nothing after -1.
    if (!o.ok())
        return -1;
    // A terminator is added only if there is room. A 300-byte text in a 300-byte buffer succeeds
    // without one, so callers must go by the returned length.
    if (o.len() < size)
        buf[o.len()] = '\0';
    return static_cast<int>(o.len());
}

// ---- comparison ------------------------------------------------------------------------------------

namespace {

bool connEq(const pjmedia_sdp_conn* a, const pjmedia_sdp_conn* b)
{
    // With at least one pointer null, comparing them gives true only if both are null.
    if (!a || !b)
        return a == b;
    return a->net_type == b->net_type && a->addr_type == b->addr_type && a->addr == b->addr;
}

// Compares position by position, so the same attributes in another order count as different.
bool attrsEq(unsigned na, pjmedia_sdp_attr* const a[], unsigned nb, pjmedia_sdp_attr* const b[])
{
    if (na != nb)
        return false;
    for (unsigned i = 0; i < na; ++i)
        if (a[i]->name != b[i]->name || a[i]->value != b[i]->value || a[i]->has_value != b[i]->has_value)
            return false;
    return true;
}

bool bandwEq(unsigned na, pjmedia_sdp_bandw* const a[], unsigned nb, pjmedia_sdp_bandw* const b[])
{
    if (na != nb)
        return false;
    for (unsigned i = 0; i < na; ++i)
        if (a[i]->modifier != b[i]->modifier || a[i]->value != b[i]->value)
            return false;
    return true;
}

} // namespace

// An exact, case-sensitive comparison that returns the code of the first part that differs. It is
// stricter than pjmedia_sdp_transport_cmp: RTP/AVP against RTP/AVPF is a difference here. Neither
// pointer may be null.
pj_status_t pjmedia_sdp_media_cmp(const pjmedia_sdp_media* a, const pjmedia_sdp_media* b)
{
    pjmedia_sdp_errno_init();
    if (a->desc.media != b->desc.media || a->desc.port != b->desc.port || a->desc.port_count != b->desc.port_count ||
        a->desc.transport != b->desc.transport || a->desc.fmt_count != b->desc.fmt_count)
        return PJMEDIA_SDP_EINMEDIA;
    for (unsigned i = 0; i < a->desc.fmt_count; ++i)
        if (a->desc.fmt[i] != b->desc.fmt[i])
            return PJMEDIA_SDP_EINMEDIA;
    if (!connEq(a->conn, b->conn))
        return PJMEDIA_SDP_EINCONN;
    if (!bandwEq(a->bandw_count, a->bandw, b->bandw_count, b->bandw))
        return PJMEDIA_SDP_EINBANDW;
    if (!attrsEq(a->attr_count, a->attr, b->attr_count, b->attr))
        return PJMEDIA_SDP_EINATTR;
    return PJ_SUCCESS;
}

// Compares the origin first, version included, so two descriptions with identical media but
// versions 5 and 6 give PJMEDIA_SDP_EINORIGIN. Neither pointer may be null.
pj_status_t pjmedia_sdp_session_cmp(const pjmedia_sdp_session* a, const pjmedia_sdp_session* b)
{
    pjmedia_sdp_errno_init();
    const auto &oa = a->origin, &ob = b->origin;
    if (oa.user != ob.user || oa.id != ob.id || oa.version != ob.version || oa.net_type != ob.net_type ||
        oa.addr_type != ob.addr_type || oa.addr != ob.addr)
        return PJMEDIA_SDP_EINORIGIN;
    if (a->name != b->name)
        return PJMEDIA_SDP_EINNAME;
    if (!connEq(a->conn, b->conn))
        return PJMEDIA_SDP_EINCONN;
    if (!bandwEq(a->bandw_count, a->bandw, b->bandw_count, b->bandw))
        return PJMEDIA_SDP_EINBANDW;
    if (a->time.start != b->time.start || a->time.stop != b->time.stop)
        return PJMEDIA_SDP_EINTIME;
    if (!attrsEq(a->attr_count, a->attr, b->attr_count, b->attr))
        return PJMEDIA_SDP_EINATTR;
    // Checked before the loop, which indexes both arrays with a's count.
    if (a->media_count != b->media_count)
        return PJMEDIA_SDP_EINMEDIA;
    for (unsigned i = 0; i < a->media_count; ++i) {
        // Lines are paired by position, as in offer/answer, so swapped media lines don't compare
        // equal. The code returned says which part differs but not on which line.
        pj_status_t st = pjmedia_sdp_media_cmp(a->media[i], b->media[i]);
        if (st != PJ_SUCCESS)
            return st;
    }
    return PJ_SUCCESS;
}
