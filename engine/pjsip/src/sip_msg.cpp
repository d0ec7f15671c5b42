/*
 * Builds, copies, compares, searches and prints SIP messages together with their methods, headers
 * and bodies. A header is a pool object whose function table holds its deep clone, shallow clone
 * and printer; the create functions attach the table, and the message code calls through it
 * without knowing the concrete type. Headers hang in a circular list whose sentinel lives inside
 * the message. Printing goes from the start line through the headers to the body, which is
 * rendered first into per-thread scratch space, so that its final length is known when
 * Content-Length is written. The process-wide configuration decides between compact and full
 * header names and whether bodies may be compressed.
 */
#include "pjsip/sip_msg.h"
#include "sip_deflate.h"
#include "sip_print_util.h"

#include "pjlib/log.h"
#include "pjlib/string.h"

#include <zlib.h>

using pjsip_detail::BufWriter;

// One shared instance for the process, built on the first call. The printers below read it anew
// each time, so a changed setting takes effect with the next print.
pjsip_cfg_t* pjsip_cfg()
{
    static pjsip_cfg_t cfg;
    return &cfg;
}

// Copied into a text body when pjsip_msg_body_create runs. Setting it later does not alter bodies
// that already exist, and null means that no binary printer is installed.
std::atomic<pjsip_body_print_fptr> pjsip_text_body_print_bin{nullptr};

// ---- methods -------------------------------------------------------------------------------------
namespace {
// Indexed by pjsip_method_e. The order has to follow the enum, and there must be an entry for
// every value below PJSIP_OTHER_METHOD, since the functions below use the id as the index without
// a further check.
constexpr std::string_view kMethodNames[] = {"INVITE", "CANCEL", "ACK", "BYE", "REGISTER", "OPTIONS"};
}

const pjsip_method pjsip_invite_method = {PJSIP_INVITE_METHOD, "INVITE"};
const pjsip_method pjsip_cancel_method = {PJSIP_CANCEL_METHOD, "CANCEL"};
const pjsip_method pjsip_ack_method = {PJSIP_ACK_METHOD, "ACK"};
const pjsip_method pjsip_bye_method = {PJSIP_BYE_METHOD, "BYE"};
const pjsip_method pjsip_register_method = {PJSIP_REGISTER_METHOD, "REGISTER"};
const pjsip_method pjsip_options_method = {PJSIP_OPTIONS_METHOD, "OPTIONS"};

// Does not copy the name. For an unknown method the view keeps pointing at the caller's text,
// which must outlive the method; pjsip_method_copy makes an independent one. The match is
// case-sensitive, as SIP methods are, so "invite" ends up as PJSIP_OTHER_METHOD.
void pjsip_method_init_np(pjsip_method* m, std::string_view name)
{
    m->name = name;
    m->id = PJSIP_OTHER_METHOD;
    for (int i = 0; i < PJSIP_OTHER_METHOD; ++i)
        if (name == kMethodNames[i]) {
            m->id = static_cast<pjsip_method_e>(i);
            // Switching to the static text frees a known method from the lifetime of the buffer it
            // was read from.
            m->name = kMethodNames[i];
            break;
        }
}

// With PJSIP_OTHER_METHOD the name is left empty, and the caller has to fill it in.
void pjsip_method_set(pjsip_method* m, pjsip_method_e id)
{
    m->id = id;
    m->name = id < PJSIP_OTHER_METHOD ? kMethodNames[id] : std::string_view();
}

void pjsip_method_copy(pj_pool_t* pool, pjsip_method* dst, const pjsip_method* src)
{
    dst->id = src->id;
    // Only an extension method needs pool memory. Source and destination may be the same object,
    // as in cseqClone, because the old name is read before it is replaced.
    dst->name = src->id != PJSIP_OTHER_METHOD ? kMethodNames[src->id] : pj_strdup_sv(pool, src->name);
}

// Orders by id first. Names are compared only when both are extension methods, because for the
// known ones an equal id already settles it.
int pjsip_method_cmp(const pjsip_method* a, const pjsip_method* b)
{
    if (a->id != b->id)
        return a->id < b->id ? -1 : 1;
    if (a->id != PJSIP_OTHER_METHOD)
        return 0;
    return a->name.compare(b->name);
}

// ---- header operations ---------------------------------------------------------------------------
std::string_view pjsip_hdr_print_name(const pjsip_hdr* hdr)
{
    // The compact name is used only when the setting asks for it. Headers without a compact form
    // hold the full name in sname as well, so they print the same either way.
    return pjsip_cfg()->endpt.use_compact_form && !hdr->sname.empty() ? hdr->sname : hdr->name;
}

namespace {

std::string_view dup(pj_pool_t* pool, std::string_view s) { return pj_strdup_sv(pool, s); }

void putName(BufWriter& w, const pjsip_hdr* h)
{
    w.put(pjsip_hdr_print_name(h));
    w.put(": ");
}

// A quoted string with '"' and '\' escaped.
void putQuoted(BufWriter& w, std::string_view v)
{
    // The value a"b\c is written as "a\"b\\c". The input has to be the unquoted text; quotes
    // already around it would be escaped as content.
    w.put('"');
    for (char c : v) {
        if (c == '"' || c == '\\')
            w.put('\\');
        w.put(c);
    }
    w.put('"');
}

// Copies the whole struct, after which its string views and pointers still refer to the source's
// memory. A deep clone must then duplicate each of them; a field that is forgotten dangles once
// the source's pool is released.
template <typename T>
T* copyHdr(pj_pool_t* pool, const void* src)
{
    T* d = pj_pool_new<T>(pool, *static_cast<const T*>(src));
    // The copied links still point into the source's list. Making the copy a list of its own keeps
    // a later insert or erase from disturbing the original message.
    if (d)
        d->prev = d->next = d;
    return d;
}

// The common fields of a header object.
void initHdr(pjsip_hdr* h, pjsip_hdr_e type, std::string_view name, std::string_view sname, pjsip_hdr_vptr* vptr)
{
    h->prev = h->next = h;
    h->type = type;
    h->name = name;
    h->sname = sname.empty() ? name : sname;
    h->vptr = vptr;
}

// Known names are static texts; anything else is copied into the pool.
void cloneNames(pj_pool_t* pool, pjsip_hdr* d, const pjsip_hdr* s)
{
    // Must be read before the names are replaced, because callers pass one object as both source
    // and destination. When both views share their text, a single duplicate serves the two.
    bool same = s->sname.data() == s->name.data();
    d->name = dup(pool, s->name);
    d->sname = same ? d->name : dup(pool, s->sname);
}

// -- generic string
int genericStringPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_string_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.put(h->hvalue);
    return w.result();
}
void* genericStringClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_generic_string_hdr>(pool, src);
    cloneNames(pool, d, d);
    d->hvalue = dup(pool, d->hvalue);
    return d;
}
// Shallow copies share their text with the source, so the source's pool must live at least as long
// as the copy.
void* genericStringShallow(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_generic_string_hdr>(pool, src); }

// -- generic integer
int genericIntPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_int_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.putInt(h->ivalue);
    return w.result();
}
void* genericIntClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_generic_int_hdr>(pool, src);
    cloneNames(pool, d, d);
    return d;
}
void* genericIntShallow(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_generic_int_hdr>(pool, src); }

// -- generic array
int genericArrayPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_array_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    // Values "100rel" and "timer" in a Supported header give "Supported: 100rel, timer". With a
    // count of zero only the name and colon are written.
    for (unsigned i = 0; i < h->count; ++i) {
        if (i)
            w.put(", ");
        w.put(h->values[i]);
    }
    return w.result();
}
void* genericArrayClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_generic_array_hdr>(pool, src);
    cloneNames(pool, d, d);
    // Only the first count entries are in use, so the rest of the array is left as it was copied.
    for (unsigned i = 0; i < d->count; ++i)
        d->values[i] = dup(pool, d->values[i]);
    return d;
}
void* genericArrayShallow(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_generic_array_hdr>(pool, src); }

// -- Call-ID
int cidPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_cid_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.put(h->id);
    return w.result();
}
// Only the id is duplicated. The names are left alone because pjsip_cid_hdr_create takes them from
// string literals, and the same holds for the other clones that skip cloneNames.
void* cidClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_cid_hdr>(pool, src);
    d->id = dup(pool, d->id);
    return d;
}
void* cidShallow(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_cid_hdr>(pool, src); }

// -- Content-Length
int clenPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_clen_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.putInt(h->len);
    return w.result();
}
// Serves as both deep and shallow clone: beyond its literal names the header holds just a number.
void* clenClone(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_clen_hdr>(pool, src); }

// -- CSeq
int cseqPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_cseq_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.putInt(h->cseq);
    w.put(' ');
    w.put(h->method.name);
    return w.result();
}
void* cseqClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_cseq_hdr>(pool, src);
    // A known method is pointed back at the static table, and an extension name is copied into the
    // pool.
    pjsip_method_copy(pool, &d->method, &d->method);
    return d;
}
void* cseqShallow(pj_pool_t* pool, const void* src) { return copyHdr<pjsip_cseq_hdr>(pool, src); }

// -- Content-Type
void cloneMedia(pj_pool_t* pool, pjsip_media_type* d, const pjsip_media_type* s)
{
    d->type = dup(pool, s->type);
    d->subtype = dup(pool, s->subtype);
    pjsip_param_clone(pool, &d->param, &s->param);
}
int ctypePrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_ctype_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    // putWith lets another printer write straight into the space that is left, so nested parts
    // need no temporary buffer.
    w.putWith([&](char* b, pj_size_t s) { return pjsip_media_type_print(b, s, &h->media); });
    return w.result();
}
void* ctypeClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_ctype_hdr>(pool, src);
    cloneMedia(pool, &d->media, &static_cast<const pjsip_ctype_hdr*>(src)->media);
    return d;
}
void* ctypeShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_ctype_hdr>(pool, src);
    // Even a shallow copy gets its own parameter list. The parameters are linked nodes, and with
    // shared ones a change made to the copy would show up in the original.
    pjsip_param_clone(pool, &d->media.param, &d->media.param);
    return d;
}

// A bare URI is written in angle brackets when it has parameters or headers, so that they are not
// read back as parameters of the header.
void putHeaderUri(BufWriter& w, pjsip_uri_context_e ctx, const pjsip_uri* uri)
{
    // A header without a URI prints nothing at this place, and the tag or parameters after it are
    // still written.
    if (!uri)
        return;
    bool brackets = false;
    if (!PJSIP_URI_IS_NAME_ADDR(uri)) {
        const pjsip_sip_uri* s = pjsip_uri_as_sip(uri);
        // A URI that is not a SIP URI gives a null s and is bracketed too, as its parts can't be
        // inspected here. A negative ttl_param means that none is set, so ttl=0 still counts as a
        // parameter.
        brackets = !s || !s->other_param.empty() || !s->header_param.empty() || !s->transport_param.empty() ||
                   !s->user_param.empty() || !s->method_param.empty() || !s->maddr_param.empty() || s->lr_param ||
                   s->ttl_param >= 0;
    }
    if (brackets)
        w.put('<');
    w.putWith([&](char* b, pj_size_t s) { return pjsip_uri_print(ctx, uri, b, s); });
    if (brackets)
        w.put('>');
}

// Header parameters are stored as written (values keep their quotes).
void putParams(BufWriter& w, const pjsip_param_list& l)
{
    w.putWith([&](char* b, pj_size_t s) { return pjsip_param_print_on(&l, b, s, ';'); });
}

// -- From, To
int fromtoPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_fromto_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    putHeaderUri(w, PJSIP_URI_IN_FROMTO_HDR, h->uri);
    if (!h->tag.empty()) {
        w.put(";tag=");
        w.put(h->tag);
    }
    putParams(w, h->other_param);
    return w.result();
}
void* fromtoClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_fromto_hdr>(pool, src);
    // The deep clone copies the URI object, while fromtoShallow keeps pointing at the source's
    // URI, so changing the URI through a shallow copy changes both headers.
    d->uri = d->uri ? pjsip_uri_clone(pool, d->uri) : nullptr;
    d->tag = dup(pool, d->tag);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}
void* fromtoShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_fromto_hdr>(pool, src);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}

// -- Contact
int contactPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_contact_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    // The star form stands alone: URI, q, expires and parameters are ignored, whatever the fields
    // hold.
    if (h->star) {
        w.put('*');
        return w.result();
    }
    putHeaderUri(w, PJSIP_URI_IN_CONTACT_HDR, h->uri);
    // q is held in thousandths, and a negative value means that none was given. The whole part
    // comes from the division, so 1000 prints ";q=1" and 0 prints ";q=0".
    if (h->q1000 >= 0) {
        w.put(";q=");
        w.putUnsigned(static_cast<unsigned>(h->q1000 / 1000));
        int frac = h->q1000 % 1000;
        if (frac) {
            w.put('.');
            // Splits the fraction into three digits and drops trailing zeros. For q1000 = 750 the
            // digits are 7, 5, 0, n becomes 2 and the result is ";q=0.75". For 5 they are 0, 0, 5,
            // so all three stay and give ";q=0.005".
            char d[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                         static_cast<char>('0' + frac % 10)};
            int n = d[2] != '0' ? 3 : (d[1] != '0' ? 2 : 1);
            w.put(std::string_view(d, static_cast<size_t>(n)));
        }
    }
    // Zero is a real value and is printed, since in a REGISTER it asks for the binding to be
    // removed. Only the sentinel suppresses the parameter.
    if (h->expires != PJSIP_EXPIRES_NOT_SPECIFIED) {
        w.put(";expires=");
        w.putUnsigned(static_cast<pj_uint32_t>(h->expires));
    }
    putParams(w, h->other_param);
    return w.result();
}
void* contactClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_contact_hdr>(pool, src);
    d->uri = d->uri ? pjsip_uri_clone(pool, d->uri) : nullptr;
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}
void* contactShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_contact_hdr>(pool, src);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}

// -- Route, Record-Route
int routingPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_routing_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    // The name-addr is embedded in the header and not pointed to, so it is handed over by address.
    // That is also why routingClone duplicates its display and uri one by one.
    w.putWith([&](char* b, pj_size_t s) { return pjsip_uri_print(PJSIP_URI_IN_ROUTING_HDR, &h->name_addr, b, s); });
    putParams(w, h->other_param);
    return w.result();
}
void* routingClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_routing_hdr>(pool, src);
    d->name_addr.display = dup(pool, d->name_addr.display);
    d->name_addr.uri = d->name_addr.uri ? pjsip_uri_clone(pool, d->name_addr.uri) : nullptr;
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}
void* routingShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_routing_hdr>(pool, src);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}

// -- Via
int viaPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_via_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.put("SIP/2.0/");
    w.put(h->transport);
    w.put(' ');
    w.put(h->sent_by.host);
    // Port 0 stands for "not given" and is left out, which leaves the default port of the
    // transport to the reader.
    if (h->sent_by.port) {
        w.put(':');
        w.putUnsigned(static_cast<unsigned>(h->sent_by.port));
    }
    if (h->ttl_param >= 0) {
        w.put(";ttl=");
        w.putInt(h->ttl_param);
    }
    if (!h->maddr_param.empty()) {
        w.put(";maddr=");
        w.put(h->maddr_param);
    }
    if (!h->recvd_param.empty()) {
        w.put(";received=");
        w.put(h->recvd_param);
    }
    if (!h->branch_param.empty()) {
        w.put(";branch=");
        w.put(h->branch_param);
    }
    // There are three states: negative prints nothing, 0 prints a bare ";rport" that asks the peer
    // to fill in the source port, and a positive value such as 5062 prints ";rport=5062".
    if (h->rport_param >= 0) {
        w.put(";rport");
        if (h->rport_param > 0) {
            w.put('=');
            w.putInt(h->rport_param);
        }
    }
    putParams(w, h->other_param);
    if (!h->comment.empty()) {
        w.put(" (");
        w.put(h->comment);
        w.put(')');
    }
    return w.result();
}
void* viaClone(pj_pool_t* pool, const void* src)
{
    // Every text of the Via is duplicated one by one. A new string field in the header needs a
    // line here too, while viaShallow picks it up with the struct copy.
    auto* d = copyHdr<pjsip_via_hdr>(pool, src);
    d->transport = dup(pool, d->transport);
    d->sent_by.host = dup(pool, d->sent_by.host);
    d->maddr_param = dup(pool, d->maddr_param);
    d->recvd_param = dup(pool, d->recvd_param);
    d->branch_param = dup(pool, d->branch_param);
    d->comment = dup(pool, d->comment);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}
void* viaShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_via_hdr>(pool, src);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}

// -- Authorization, Proxy-Authorization
bool isCookie(std::string_view scheme) { return pj_iequals(scheme, "Cookie"); }

// Appends the parameters that have no field of their own. The first flag is shared with the
// caller, so a separator goes only between items, whichever part wrote the first one. A parameter
// with has_value set and an empty value still prints its "=".
void putExtra(BufWriter& w, const pjsip_param_list& l, bool& first, std::string_view sep)
{
    for (pjsip_param* p = l.first; p; p = p->next) {
        if (!first)
            w.put(sep);
        first = false;
        w.put(p->name);
        if (p->has_value) {
            w.put('=');
            w.put(p->value);
        }
    }
}

// Writes one of two layouts, chosen by the scheme. Both take their values from credential.digest,
// so the Cookie form reuses the realm and username fields for its "r" and "t" items.
int authorizationPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_authorization_hdr*>(hdr);
    const auto& c = h->credential.digest;
    BufWriter w(buf, size);
    putName(w, h);
    w.put(h->scheme);
    w.put(' ');
    bool first = true;
    if (isCookie(h->scheme)) {
        if (!c.realm.empty()) {
            w.put("r=");
            // The realm may already carry its quotes, in which case it goes out unchanged. Quoting
            // it again would escape them.
            if (c.realm.front() == '"')
                w.put(c.realm);
            else
                putQuoted(w, c.realm);
            w.put(", ");
        }
        w.put("t=");
        // "t" is written even when the username is empty, unlike the realm. Something therefore
        // precedes the extra parameters, and first can be cleared without a check.
        putQuoted(w, c.username);
        first = false;
        putExtra(w, c.other_param, first, ",");
        return w.result();
    }
    // Empty fields are skipped, and the shared first flag places the commas. A username of bob and
    // a realm of x give: username="bob", realm="x". With no username the realm comes first and has
    // no comma before it.
    auto quoted = [&](std::string_view name, std::string_view v) {
        if (v.empty())
            return;
        if (!first)
            w.put(", ");
        first = false;
        w.put(name);
        w.put('=');
        putQuoted(w, v);
    };
    auto plain = [&](std::string_view name, std::string_view v) {
        if (v.empty())
            return;
        if (!first)
            w.put(", ");
        first = false;
        w.put(name);
        w.put('=');
        w.put(v);
    };
    quoted("username", c.username);
    quoted("realm", c.realm);
    quoted("nonce", c.nonce);
    quoted("uri", c.uri);
    quoted("response", c.response);
    // algorithm, qop and nc are tokens in a Digest response and go out without quotes, unlike the
    // strings around them.
    plain("algorithm", c.algorithm);
    quoted("cnonce", c.cnonce);
    quoted("opaque", c.opaque);
    plain("qop", c.qop);
    plain("nc", c.nc);
    putExtra(w, c.other_param, first, ", ");
    return w.result();
}
// Lists the string fields by address so that one loop can replace each with its pool copy. A
// string field added to the digest credential must be added to this list, or clones keep pointing
// at the source's text.
void cloneCredential(pj_pool_t* pool, pjsip_digest_credential* c)
{
    for (std::string_view* s : {&c->realm, &c->username, &c->nonce, &c->uri, &c->response, &c->algorithm, &c->cnonce,
                                &c->opaque, &c->qop, &c->nc})
        *s = dup(pool, *s);
    pjsip_param_clone(pool, &c->other_param, &c->other_param);
}
void* authorizationClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_authorization_hdr>(pool, src);
    cloneNames(pool, d, d);
    d->scheme = dup(pool, d->scheme);
    cloneCredential(pool, &d->credential.digest);
    return d;
}
void* authorizationShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_authorization_hdr>(pool, src);
    pjsip_param_clone(pool, &d->credential.digest.other_param, &d->credential.digest.other_param);
    return d;
}

// -- WWW-Authenticate, Proxy-Authenticate
int wwwAuthPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_www_authenticate_hdr*>(hdr);
    const auto& c = h->challenge.digest;
    BufWriter w(buf, size);
    putName(w, h);
    w.put(h->scheme);
    w.put(' ');
    bool first = true;
    if (isCookie(h->scheme)) {
        w.put("r=");
        putQuoted(w, c.realm);
        first = false;
        putExtra(w, c.other_param, first, ",");
        return w.result();
    }
    auto quoted = [&](std::string_view name, std::string_view v) {
        if (v.empty())
            return;
        if (!first)
            w.put(", ");
        first = false;
        w.put(name);
        w.put('=');
        putQuoted(w, v);
    };
    quoted("realm", c.realm);
    quoted("domain", c.domain);
    quoted("nonce", c.nonce);
    quoted("opaque", c.opaque);
    // Only a true value is written; leaving the parameter out means the same as stale=false to the
    // client.
    if (c.stale) {
        w.put(first ? "" : ", ");
        first = false;
        w.put("stale=true");
    }
    if (!c.algorithm.empty()) {
        w.put(first ? "" : ", ");
        first = false;
        w.put("algorithm=");
        w.put(c.algorithm);
    }
    // In a challenge qop is a quoted list of options, whereas the Authorization printer writes the
    // one chosen option as a bare token.
    quoted("qop", c.qop);
    putExtra(w, c.other_param, first, ", ");
    return w.result();
}
void* wwwAuthClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_www_authenticate_hdr>(pool, src);
    d->scheme = dup(pool, d->scheme);
    auto& c = d->challenge.digest;
    for (std::string_view* s : {&c.realm, &c.domain, &c.nonce, &c.opaque, &c.algorithm, &c.qop})
        *s = dup(pool, *s);
    pjsip_param_clone(pool, &c.other_param, &c.other_param);
    return d;
}
void* wwwAuthShallow(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_www_authenticate_hdr>(pool, src);
    pjsip_param_clone(pool, &d->challenge.digest.other_param, &d->challenge.digest.other_param);
    return d;
}

// -- Retry-After
int retryAfterPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_retry_after_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    // The comment comes before the parameters, as in "Retry-After: 120 (busy);duration=60".
    w.putInt(h->ivalue);
    if (!h->comment.empty()) {
        w.put(" (");
        w.put(h->comment);
        w.put(')');
    }
    putParams(w, h->param);
    return w.result();
}
void* retryAfterClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_retry_after_hdr>(pool, src);
    d->comment = dup(pool, d->comment);
    pjsip_param_clone(pool, &d->param, &d->param);
    return d;
}

// -- Session-Expires, Min-SE
int sessExpiresPrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_sess_expires_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.putUnsigned(h->sess_expires);
    // The refresher has its own field and is left out when empty, which leaves open which side
    // refreshes the session.
    if (!h->refresher.empty()) {
        w.put(";refresher=");
        w.put(h->refresher);
    }
    putParams(w, h->other_param);
    return w.result();
}
void* sessExpiresClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_sess_expires_hdr>(pool, src);
    d->refresher = dup(pool, d->refresher);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}
int minSePrint(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_min_se_hdr*>(hdr);
    BufWriter w(buf, size);
    putName(w, h);
    w.putUnsigned(h->min_se);
    putParams(w, h->other_param);
    return w.result();
}
void* minSeClone(pj_pool_t* pool, const void* src)
{
    auto* d = copyHdr<pjsip_min_se_hdr>(pool, src);
    pjsip_param_clone(pool, &d->other_param, &d->other_param);
    return d;
}

} // namespace

// Each table gives the deep clone, the shallow clone and the printer, in that order. The address
// of this one also acts as a type check: pjsip_msg_print compares against it before it casts a
// header to the generic string type.
pjsip_hdr_vptr pjsip_generic_string_hdr_vptr = {&genericStringClone, &genericStringShallow, &genericStringPrint, nullptr};
pjsip_hdr_vptr pjsip_generic_int_hdr_vptr = {&genericIntClone, &genericIntShallow, &genericIntPrint, nullptr};
pjsip_hdr_vptr pjsip_generic_array_hdr_vptr = {&genericArrayClone, &genericArrayShallow, &genericArrayPrint, nullptr};
pjsip_hdr_vptr pjsip_cid_hdr_vptr = {&cidClone, &cidShallow, &cidPrint, nullptr};
// Where a table names one function twice, the deep clone also serves as the shallow one.
pjsip_hdr_vptr pjsip_clen_hdr_vptr = {&clenClone, &clenClone, &clenPrint, nullptr};
pjsip_hdr_vptr pjsip_cseq_hdr_vptr = {&cseqClone, &cseqShallow, &cseqPrint, nullptr};
pjsip_hdr_vptr pjsip_contact_hdr_vptr = {&contactClone, &contactShallow, &contactPrint, nullptr};
pjsip_hdr_vptr pjsip_ctype_hdr_vptr = {&ctypeClone, &ctypeShallow, &ctypePrint, nullptr};
pjsip_hdr_vptr pjsip_fromto_hdr_vptr = {&fromtoClone, &fromtoShallow, &fromtoPrint, nullptr};
pjsip_hdr_vptr pjsip_routing_hdr_vptr = {&routingClone, &routingShallow, &routingPrint, nullptr};
pjsip_hdr_vptr pjsip_via_hdr_vptr = {&viaClone, &viaShallow, &viaPrint, nullptr};
pjsip_hdr_vptr pjsip_authorization_hdr_vptr = {&authorizationClone, &authorizationShallow, &authorizationPrint, nullptr};
pjsip_hdr_vptr pjsip_www_authenticate_hdr_vptr = {&wwwAuthClone, &wwwAuthShallow, &wwwAuthPrint, nullptr};
pjsip_hdr_vptr pjsip_retry_after_hdr_vptr = {&retryAfterClone, &retryAfterClone, &retryAfterPrint, nullptr};
pjsip_hdr_vptr pjsip_sess_expires_hdr_vptr = {&sessExpiresClone, &sessExpiresClone, &sessExpiresPrint, nullptr};
pjsip_hdr_vptr pjsip_min_se_hdr_vptr = {&minSeClone, &minSeClone, &minSePrint, nullptr};

// ---- constructors --------------------------------------------------------------------------------
namespace {
// Common path of the create functions. The header comes back linked to itself and in no message,
// and the result is null when the pool gives no memory, which is why callers test it before
// setting a value.
template <typename T>
T* newHdr(pj_pool_t* pool, pjsip_hdr_e type, std::string_view name, std::string_view sname, pjsip_hdr_vptr* vptr)
{
    T* h = pj_pool_new<T>(pool);
    if (h)
        initHdr(h, type, name, sname, vptr);
    return h;
}
} // namespace

pjsip_generic_string_hdr* pjsip_generic_string_hdr_create(pj_pool_t* pool, std::string_view name, std::string_view value)
{
    // The name is copied because it comes from the caller, whereas the fixed header types below
    // pass literals. The type is PJSIP_H_OTHER, so such a header has to be looked up by name.
    auto* h = newHdr<pjsip_generic_string_hdr>(pool, PJSIP_H_OTHER, dup(pool, name), {}, &pjsip_generic_string_hdr_vptr);
    if (h)
        h->hvalue = dup(pool, value);
    return h;
}
pjsip_generic_int_hdr* pjsip_generic_int_hdr_create(pj_pool_t* pool, std::string_view name, pj_int32_t value)
{
    auto* h = newHdr<pjsip_generic_int_hdr>(pool, PJSIP_H_OTHER, dup(pool, name), {}, &pjsip_generic_int_hdr_vptr);
    if (h)
        h->ivalue = value;
    return h;
}
pjsip_generic_array_hdr* pjsip_generic_array_hdr_create(pj_pool_t* pool, std::string_view name)
{
    return newHdr<pjsip_generic_array_hdr>(pool, PJSIP_H_OTHER, dup(pool, name), {}, &pjsip_generic_array_hdr_vptr);
}
pjsip_accept_hdr* pjsip_accept_hdr_create(pj_pool_t* pool)
{
    // The list-valued headers share one table and differ only in type and name. They start without
    // the need for their own clone or print code.
    return newHdr<pjsip_accept_hdr>(pool, PJSIP_H_ACCEPT, "Accept", {}, &pjsip_generic_array_hdr_vptr);
}
pjsip_allow_hdr* pjsip_allow_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_allow_hdr>(pool, PJSIP_H_ALLOW, "Allow", {}, &pjsip_generic_array_hdr_vptr);
}
pjsip_require_hdr* pjsip_require_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_require_hdr>(pool, PJSIP_H_REQUIRE, "Require", {}, &pjsip_generic_array_hdr_vptr);
}
pjsip_supported_hdr* pjsip_supported_hdr_create(pj_pool_t* pool)
{
    // The fourth argument is the compact name, here "k", which is printed in place of the full one
    // when compact form is on.
    return newHdr<pjsip_supported_hdr>(pool, PJSIP_H_SUPPORTED, "Supported", "k", &pjsip_generic_array_hdr_vptr);
}
pjsip_unsupported_hdr* pjsip_unsupported_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_unsupported_hdr>(pool, PJSIP_H_UNSUPPORTED, "Unsupported", {}, &pjsip_generic_array_hdr_vptr);
}
pjsip_max_fwd_hdr* pjsip_max_fwd_hdr_create(pj_pool_t* pool, int value)
{
    auto* h = newHdr<pjsip_max_fwd_hdr>(pool, PJSIP_H_MAX_FORWARDS, "Max-Forwards", {}, &pjsip_generic_int_hdr_vptr);
    if (h)
        h->ivalue = value;
    return h;
}
pjsip_expires_hdr* pjsip_expires_hdr_create(pj_pool_t* pool, pj_int32_t value)
{
    auto* h = newHdr<pjsip_expires_hdr>(pool, PJSIP_H_EXPIRES, "Expires", {}, &pjsip_generic_int_hdr_vptr);
    if (h)
        h->ivalue = value;
    return h;
}
pjsip_min_expires_hdr* pjsip_min_expires_hdr_create(pj_pool_t* pool, pj_int32_t value)
{
    auto* h = newHdr<pjsip_min_expires_hdr>(pool, PJSIP_H_MIN_EXPIRES, "Min-Expires", {}, &pjsip_generic_int_hdr_vptr);
    if (h)
        h->ivalue = value;
    return h;
}
pjsip_cid_hdr* pjsip_cid_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_cid_hdr>(pool, PJSIP_H_CALL_ID, "Call-ID", "i", &pjsip_cid_hdr_vptr);
}
pjsip_clen_hdr* pjsip_clen_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_clen_hdr>(pool, PJSIP_H_CONTENT_LENGTH, "Content-Length", "l", &pjsip_clen_hdr_vptr);
}
pjsip_cseq_hdr* pjsip_cseq_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_cseq_hdr>(pool, PJSIP_H_CSEQ, "CSeq", {}, &pjsip_cseq_hdr_vptr);
}
pjsip_ctype_hdr* pjsip_ctype_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_ctype_hdr>(pool, PJSIP_H_CONTENT_TYPE, "Content-Type", "c", &pjsip_ctype_hdr_vptr);
}
pjsip_from_hdr* pjsip_from_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_from_hdr>(pool, PJSIP_H_FROM, "From", "f", &pjsip_fromto_hdr_vptr);
}
pjsip_to_hdr* pjsip_to_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_to_hdr>(pool, PJSIP_H_TO, "To", "t", &pjsip_fromto_hdr_vptr);
}
pjsip_contact_hdr* pjsip_contact_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_contact_hdr>(pool, PJSIP_H_CONTACT, "Contact", "m", &pjsip_contact_hdr_vptr);
}
pjsip_route_hdr* pjsip_route_hdr_create(pj_pool_t* pool)
{
    auto* h = newHdr<pjsip_route_hdr>(pool, PJSIP_H_ROUTE, "Route", {}, &pjsip_routing_hdr_vptr);
    if (h)
        pjsip_name_addr_init(&h->name_addr);
    return h;
}
pjsip_rr_hdr* pjsip_rr_hdr_create(pj_pool_t* pool)
{
    auto* h = newHdr<pjsip_rr_hdr>(pool, PJSIP_H_RECORD_ROUTE, "Record-Route", {}, &pjsip_routing_hdr_vptr);
    if (h)
        pjsip_name_addr_init(&h->name_addr);
    return h;
}
pjsip_via_hdr* pjsip_via_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_via_hdr>(pool, PJSIP_H_VIA, "Via", "v", &pjsip_via_hdr_vptr);
}
pjsip_authorization_hdr* pjsip_authorization_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_authorization_hdr>(pool, PJSIP_H_AUTHORIZATION, "Authorization", {},
                                           &pjsip_authorization_hdr_vptr);
}
pjsip_proxy_authorization_hdr* pjsip_proxy_authorization_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_proxy_authorization_hdr>(pool, PJSIP_H_PROXY_AUTHORIZATION, "Proxy-Authorization", {},
                                                 &pjsip_authorization_hdr_vptr);
}
pjsip_www_authenticate_hdr* pjsip_www_authenticate_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_www_authenticate_hdr>(pool, PJSIP_H_WWW_AUTHENTICATE, "WWW-Authenticate", {},
                                              &pjsip_www_authenticate_hdr_vptr);
}
pjsip_proxy_authenticate_hdr* pjsip_proxy_authenticate_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_proxy_authenticate_hdr>(pool, PJSIP_H_PROXY_AUTHENTICATE, "Proxy-Authenticate", {},
                                                &pjsip_www_authenticate_hdr_vptr);
}
pjsip_retry_after_hdr* pjsip_retry_after_hdr_create(pj_pool_t* pool, pj_int32_t value)
{
    auto* h = newHdr<pjsip_retry_after_hdr>(pool, PJSIP_H_RETRY_AFTER, "Retry-After", {}, &pjsip_retry_after_hdr_vptr);
    if (h)
        h->ivalue = value;
    return h;
}
pjsip_sess_expires_hdr* pjsip_sess_expires_hdr_create(pj_pool_t* pool)
{
    // Session-Expires and Min-SE carry PJSIP_H_OTHER. pjsip_msg_find_hdr can't tell them from
    // other extension headers, so they have to be searched by name.
    return newHdr<pjsip_sess_expires_hdr>(pool, PJSIP_H_OTHER, "Session-Expires", "x", &pjsip_sess_expires_hdr_vptr);
}
pjsip_min_se_hdr* pjsip_min_se_hdr_create(pj_pool_t* pool)
{
    return newHdr<pjsip_min_se_hdr>(pool, PJSIP_H_OTHER, "Min-SE", {}, &pjsip_min_se_hdr_vptr);
}

// ---- bodies --------------------------------------------------------------------------------------
int pjsip_print_text_body(pjsip_msg_body* body, char* buf, pj_size_t size)
{
    if (size < body->len)
        return -1;
    if (body->len)
        std::memcpy(buf, body->data, body->len);
    return static_cast<int>(body->len);
}

void* pjsip_clone_text_data(pj_pool_t* pool, const void* data, unsigned len)
{
    // The extra byte holds a zero, so that the copy can be read as a C string. It is not counted
    // in the body's len.
    void* d = pj_pool_alloc(pool, len + 1);
    if (d && len)
        std::memcpy(d, data, len);
    if (d)
        static_cast<char*>(d)[len] = '\0';
    return d;
}

pjsip_msg_body* pjsip_msg_body_create(pj_pool_t* pool, std::string_view type, std::string_view subtype,
                                      std::string_view text)
{
    auto* b = pj_pool_new<pjsip_msg_body>(pool);
    if (!b)
        return nullptr;
    b->content_type.type = dup(pool, type);
    b->content_type.subtype = dup(pool, subtype);
    b->data = pjsip_clone_text_data(pool, text.data(), static_cast<unsigned>(text.size()));
    b->len = static_cast<unsigned>(text.size());
    b->print_body = &pjsip_print_text_body;
    // Takes the printer installed at this moment; see pjsip_text_body_print_bin.
    b->print_bin = pjsip_text_body_print_bin.load();
    b->clone_data = &pjsip_clone_text_data;
    return b;
}

pjsip_msg_body* pjsip_msg_body_clone(pj_pool_t* pool, const pjsip_msg_body* src)
{
    // The struct copy carries over the function pointers and the length, after which the media
    // type and the data are replaced by copies of their own.
    auto* b = pj_pool_new<pjsip_msg_body>(pool, *src);
    if (!b)
        return nullptr;
    cloneMedia(pool, &b->content_type, &src->content_type);
    // Without clone_data the body is taken as len plain bytes. Data that holds pointers must bring
    // its own function, or the clone would share what they point to.
    b->data = src->clone_data ? src->clone_data(pool, src->data, src->len)
                              : pjsip_clone_text_data(pool, src->data, src->len);
    return b;
}

int pjsip_media_type_print(char* buf, pj_size_t size, const pjsip_media_type* mt)
{
    BufWriter w(buf, size);
    w.put(mt->type);
    w.put('/');
    w.put(mt->subtype);
    putParams(w, mt->param);
    return w.result();
}

// Orders by type, then subtype, both without regard to case, so "Application/SDP" equals
// "application/sdp". The sign of the result can be used for sorting.
int pjsip_media_type_cmp(const pjsip_media_type* a, const pjsip_media_type* b, bool compare_params)
{
    if (int r = pj_stricmp(a->type, b->type))
        return r;
    if (int r = pj_stricmp(a->subtype, b->subtype))
        return r;
    if (!compare_params)
        return 0;
    // Walks both parameter lists in step, so order matters: "a=1;b=2" and "b=2;a=1" are different.
    // Names ignore case but values do not. When one list ends first it sorts lower, and p == q at
    // that point means that both have ended.
    for (pjsip_param *p = a->param.first, *q = b->param.first;; p = p->next, q = q->next) {
        if (!p || !q)
            return p == q ? 0 : (p ? 1 : -1);
        if (int r = pj_stricmp(p->name, q->name))
            return r;
        if (int r = p->value.compare(q->value))
            return r;
    }
}

// ---- messages ------------------------------------------------------------------------------------
pjsip_msg* pjsip_msg_create(pj_pool_t* pool, pjsip_msg_type_e type)
{
    auto* m = pj_pool_new<pjsip_msg>(pool);
    if (!m)
        return nullptr;
    m->type = type;
    // Turns hdr into the sentinel of an empty circular list. Every walk below stops when it is
    // back at this address, so a message must be copied with pjsip_msg_clone and not by
    // assignment.
    pj_list_init(&m->hdr);
    return m;
}

pjsip_msg* pjsip_msg_clone(pj_pool_t* pool, const pjsip_msg* src)
{
    pjsip_msg* m = pjsip_msg_create(pool, src->type);
    if (!m)
        return nullptr;
    // Only the part of the start line that matches the type is filled in, and the type itself was
    // set by pjsip_msg_create.
    if (src->type == PJSIP_REQUEST_MSG) {
        pjsip_method_copy(pool, &m->line.req.method, &src->line.req.method);
        m->line.req.uri = src->line.req.uri ? pjsip_uri_clone(pool, src->line.req.uri) : nullptr;
    } else {
        m->line.status.code = src->line.status.code;
        m->line.status.reason = dup(pool, src->line.status.reason);
    }
    // Appending while walking forward keeps the header order, which matters for Via and Route. One
    // header that can't be cloned abandons the whole copy.
    for (const pjsip_hdr* h = src->hdr.next; h != &src->hdr; h = h->next) {
        auto* c = static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h));
        if (!c)
            return nullptr;
        pjsip_msg_add_hdr(m, c);
    }
    if (src->body)
        m->body = pjsip_msg_body_clone(pool, src->body);
    return m;
}

void* pjsip_msg_find_hdr(const pjsip_msg* msg, pjsip_hdr_e type, const void* start)
{
    // The search includes start itself. To find the next header of the same type, pass the found
    // header's next; if that is the sentinel, the loop does not run and the result is null.
    const pjsip_hdr* h = start ? static_cast<const pjsip_hdr*>(start) : msg->hdr.next;
    for (; h != &msg->hdr; h = h->next)
        if (h->type == type)
            return const_cast<pjsip_hdr*>(h);
    return nullptr;
}

// Matches the full or the compact name against the header's name, and the full name against its
// sname. A header stored under the name "k" is thus found when the caller gives "Supported" with
// "k".
void* pjsip_msg_find_hdr_by_names(const pjsip_msg* msg, std::string_view name, std::string_view sname,
                                  const void* start)
{
    const pjsip_hdr* h = start ? static_cast<const pjsip_hdr*>(start) : msg->hdr.next;
    for (; h != &msg->hdr; h = h->next)
        if (pj_iequals(h->name, name) || (!sname.empty() && pj_iequals(h->name, sname)) ||
            pj_iequals(h->sname, name))
            return const_cast<pjsip_hdr*>(h);
    return nullptr;
}

void* pjsip_msg_find_hdr_by_name(const pjsip_msg* msg, std::string_view name, const void* start)
{
    // Without a compact name, a header whose own name is compact is missed unless its sname
    // matches. Callers that know both forms should use pjsip_msg_find_hdr_by_names.
    return pjsip_msg_find_hdr_by_names(msg, name, {}, start);
}

// Takes the header out of the list but does not free it. Its memory belongs to the pool, so the
// returned pointer stays usable and can be added to another message.
void* pjsip_msg_find_remove_hdr(pjsip_msg* msg, pjsip_hdr_e type, void* start)
{
    auto* h = static_cast<pjsip_hdr*>(pjsip_msg_find_hdr(msg, type, start));
    if (h)
        pj_list_erase(h);
    return h;
}

// Returns the number of bytes written, or -1 when the buffer is too small, the request has no URI
// or the body can't be produced. On failure the buffer may hold a partial message, which must not
// be sent.
pj_ssize_t pjsip_msg_print(const pjsip_msg* msg, char* buf, pj_size_t size, bool may_deflate)
{
    BufWriter w(buf, size);
    if (msg->type == PJSIP_REQUEST_MSG) {
        if (!msg->line.req.uri)
            return -1;
        w.put(msg->line.req.method.name);
        w.put(' ');
        w.putWith([&](char* b, pj_size_t s) { return pjsip_uri_print(PJSIP_URI_IN_REQ_URI, msg->line.req.uri, b, s); });
        w.put(" SIP/2.0\r\n");
    } else {
        w.put("SIP/2.0 ");
        unsigned code = static_cast<unsigned>(msg->line.status.code);
        // Leading zeros are added by hand: 7 becomes "007" and 42 becomes "042".
        if (code < 100) // a status code is always three digits
            w.put(code < 10 ? "00" : "0");
        w.putUnsigned(code);
        w.put(' ');
        w.put(msg->line.status.reason);
        w.put("\r\n");
    }
    for (pjsip_hdr* h = msg->hdr.next; h != &msg->hdr; h = h->next) {
        // Content-Length always, and Content-Type when there is a body, come from the body below.
        if (h->type == PJSIP_H_CONTENT_LENGTH || (msg->body && h->type == PJSIP_H_CONTENT_TYPE))
            continue;
        // The printer writes its own compression marker.
        if (msg->body && h->vptr == &pjsip_generic_string_hdr_vptr &&
            (pj_iequals(h->name, "Content-Encoding") || pj_iequals(h->name, "e")) &&
            pj_iequals(static_cast<pjsip_generic_string_hdr*>(h)->hvalue, "deflate"))
            continue;
        // The header's own table decides how it is written, so extension types need no change
        // here.
        w.putWith([&](char* b, pj_size_t s) { return h->vptr->print_on(h, b, s); });
        w.put("\r\n");
    }
    // Checked once after the headers rather than after every write, and before the body, which
    // spares printing and compressing it for a message that already fails.
    if (w.failed())
        return -1;

    const bool compact = pjsip_cfg()->endpt.use_compact_form;
    if (!msg->body) {
        // The length is written even without a body, because on a stream transport the receiver
        // needs it to find the end of the message.
        w.put(compact ? "l: 0\r\n\r\n" : "Content-Length: 0\r\n\r\n");
        return w.result();
    }

    // The body is printed once into scratch space to learn its size (one byte more for a zero).
    static thread_local char scratch[PJSIP_INFLATE_OUT_MAX + 1];
    // Both buffers are per thread, so threads can print at the same time without a lock. A body's
    // print_body must not call pjsip_msg_print itself, as the inner call would overwrite the
    // scratch space in use.
    static thread_local unsigned char deflated[PJSIP_DEFLATE_OUT_MAX];
    pjsip_msg_body* body = msg->body;
    // The limit is one less than the size of scratch. A body without a printer, or one that does
    // not fit, fails the whole message instead of being cut short.
    int blen = body->print_body ? body->print_body(body, scratch, PJSIP_INFLATE_OUT_MAX) : -1;
    if (blen < 0)
        return -1;
    const char* data = scratch;
    pj_size_t dlen = static_cast<pj_size_t>(blen);
    bool compressed = false;
    // Compression needs the caller's consent, the setting and a body of at least
    // PJSIP_TEXT_DEFLATE_MIN bytes; otherwise the plain text in scratch is sent.
    if (may_deflate && pjsip_cfg()->compress_body && dlen >= PJSIP_TEXT_DEFLATE_MIN) {
        // Goes in as the capacity of deflated and comes back as the number of bytes produced.
        pj_size_t outLen = PJSIP_DEFLATE_OUT_MAX;
        int zr = pjsip_detail::deflateBody(scratch, dlen, deflated, &outLen);
        if (zr != Z_OK) {
            PJ_LOG(4, ("sip_msg.c", "compress Failed:%d\n", zr));
            return -1;
        }
        data = reinterpret_cast<const char*>(deflated);
        dlen = outLen;
        compressed = true;
    }
    if (!body->content_type.type.empty()) {
        // Written afresh here because the header loop dropped any existing "deflate" marker. A
        // message that already carried one therefore doesn't end up with two, or with one on a
        // body that is sent plain.
        if (compressed)
            w.put(compact ? "e: deflate\r\n" : "Content-Encoding: deflate\r\n");
        w.put(compact ? "c: " : "Content-Type: ");
        w.putWith([&](char* b, pj_size_t s) { return pjsip_media_type_print(b, s, &body->content_type); });
        w.put("\r\n");
    }
    w.put(compact ? "l: " : "Content-Length: ");
    // Counts the bytes that really follow. If a body of 2000 bytes shrinks to 700, the length
    // given is 700.
    w.putUnsigned(dlen);
    w.put("\r\n\r\n");
    // Written with an explicit length, since compressed data can contain zero bytes.
    w.put(std::string_view(data, dlen));
    return w.result();
}

// Works line by line and replaces the values of the listed headers with "***", leaving other lines
// as they are. "Authorization: Digest abc" becomes "Authorization: ***". It does not stop at the
// blank line after the headers, so a body line that starts with one of these names is masked as
// well.
std::string pjsip_msg_redact_for_log(std::string_view text)
{
    // Compared without regard to case. A further header whose value must stay out of the log
    // belongs in this list.
    static const std::string_view secret[] = {"Authorization", "Proxy-Authorization", "P-Ext-Token"};
    std::string out;
    out.reserve(text.size());
    // Carried from one line to the next, so that the folded lines after a masked header are
    // dropped along with its value.
    bool inSecret = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The line keeps its newline, and a last line without one runs to the end of the text, so
        // pos moves forward in every round and the loop ends.
        size_t end = eol == std::string_view::npos ? text.size() : eol + 1;
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (continuation && inSecret)
            continue; // a folded part of a secret value
        inSecret = false;
        size_t colon = line.find(':');
        // A folded line is not tested for a name, because a colon in it belongs to the value of
        // the header above.
        if (!continuation && colon != std::string_view::npos) {
            std::string_view name = line.substr(0, colon);
            // Blanks before the colon are allowed in SIP, so "Authorization : x" has to match too.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            for (auto s : secret)
                if (pj_iequals(name, s))
                    inSecret = true;
        }
        if (inSecret) {
            out.append(line.substr(0, colon + 1));
            out.append(" ***");
            // Repeats the line ending that was found, CRLF, a bare newline or none at all, so the
            // masked text keeps the line structure of the original.
            out.append(line.size() >= 2 && line[line.size() - 2] == '\r' ? "\r\n" : (line.back() == '\n' ? "\n" : ""));
        } else {
            out.append(line);
        }
    }
    return out;
}
