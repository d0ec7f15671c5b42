/*
 * Stores, prints and copies SIP addresses of several kinds: sip and sips, name-addr, tel, and any
 * other scheme kept as plain text. A create or init function sets the object's vptr to one of the
 * tables here, and that table's functions then cast the base pointer back to the matching type, so
 * a URI must have its vptr set before it is printed, cloned or asked for its scheme. Printers
 * write through a BufWriter over the caller's buffer and return its result. Cloners build a new
 * object from the given pool, field by field. Parameters live in singly linked lists that the
 * printers walk in insertion order.
 */
#include "pjsip/sip_uri.h"
#include "pjsip/sip_msg.h"
#include "sip_print_util.h"

#include "pjlib/string.h"

using pjsip_detail::BufWriter;
using pjsip_detail::charsets;

// ---- parameters ----------------------------------------------------------------------------------
void pjsip_param_list_add(pjsip_param_list* list, pjsip_param* p)
{
    // Cuts the node from whatever followed it, so it ends this list. The node must not already be
    // in a list: adding the current last node again would link it to itself, and every walk over
    // the list would loop forever.
    p->next = nullptr;
    // An empty list is recognised by a null last, so first and last must be null together.
    if (list->last)
        list->last->next = p;
    else
        list->first = p;
    list->last = p;
}

pjsip_param* pjsip_param_add(pj_pool_t* pool, pjsip_param_list* list, std::string_view name, std::string_view value,
                             bool has_value)
{
    auto* p = pj_pool_new<pjsip_param>(pool);
    // On a failed allocation the list stays as it was.
    if (!p)
        return nullptr;
    p->name = pj_strdup_sv(pool, name);
    p->value = pj_strdup_sv(pool, value);
    // Kept apart from the value so that a bare name and a name with an empty value print
    // differently, as "x" and "x=".
    p->has_value = has_value;
    pjsip_param_list_add(list, p);
    return p;
}

// Returns the first match, so with duplicate names the later ones are reached only by walking on
// from the result. The node is the list's own, not a copy, and changes to it show in the list.
pjsip_param* pjsip_param_find(const pjsip_param_list* list, std::string_view name)
{
    for (pjsip_param* p = list->first; p; p = p->next)
        if (pj_iequals(p->name, name))
            return p;
    return nullptr;
}

unsigned pjsip_param_count(const pjsip_param_list* list)
{
    unsigned n = 0;
    for (pjsip_param* p = list->first; p; p = p->next)
        ++n;
    return n;
}

void pjsip_param_clone(pj_pool_t* pool, pjsip_param_list* dst, const pjsip_param_list* src)
{
    const pjsip_param* from = src->first; // dst may be src itself
    *dst = pjsip_param_list();
    // Order and duplicates are kept. The old nodes are only read, never relinked, so the walk
    // stays valid while dst fills with new ones, even when both are the same list.
    for (const pjsip_param* p = from; p; p = p->next)
        pjsip_param_add(pool, dst, p->name, p->value, p->has_value);
}

// The separator goes before each parameter, the first included: with ';' the list a=1, b (no
// value) gives ";a=1;b", and an empty list writes nothing. Names and values go out as stored,
// without the escaping that printUriParams applies.
int pjsip_param_print_on(const pjsip_param_list* list, char* buf, pj_size_t size, char sep)
{
    BufWriter w(buf, size);
    for (pjsip_param* p = list->first; p; p = p->next) {
        w.put(sep);
        w.put(p->name);
        if (p->has_value) {
            w.put('=');
            w.put(p->value);
        }
    }
    return w.result();
}

namespace {

// URI parameters and headers are stored decoded and printed escaped.
void printUriParams(BufWriter& w, const pjsip_param_list& list, char first, char sep, const pj::CharClass& allowed)
{
    // The first parameter gets its own lead character and the rest get sep: '?' and '&' give
    // "?a=1&b=2".
    char s = first;
    for (pjsip_param* p = list.first; p; p = p->next) {
        w.put(s);
        s = sep;
        w.putEscaped(p->name, allowed);
        if (p->has_value) {
            w.put('=');
            w.putEscaped(p->value, allowed);
        }
    }
}

// ---- sip: and sips: ------------------------------------------------------------------------------
std::string_view sipScheme(const pjsip_uri* u) { return u->vptr->kind == PJSIP_URI_KIND_SIPS ? "sips" : "sip"; }
// Fills the table slot that naUri fills for a name-addr; these kinds wrap nothing, so the URI is
// its own answer.
const pjsip_uri* selfUri(const pjsip_uri* u) { return u; }

int sipPrint(pjsip_uri_context_e ctx, const pjsip_uri* uri, char* buf, pj_size_t size)
{
    const auto* u = static_cast<const pjsip_sip_uri*>(uri);
    const auto& cs = charsets();
    BufWriter w(buf, size);
    w.put(sipScheme(uri));
    w.put(':');
    // The password and the '@' depend on a user: without one, a stored password is not printed.
    if (!u->user.empty()) {
        w.putEscaped(u->user, cs.user);
        if (!u->passwd.empty()) {
            w.put(':');
            w.putEscaped(u->passwd, cs.passwd);
        }
        w.put('@');
    }
    w.put(u->host);
    // Port 0 means that none was given, and the colon is left out too.
    if (u->port) {
        w.put(':');
        w.putUnsigned(static_cast<unsigned>(u->port));
    }
    auto param = [&](std::string_view name, std::string_view value) {
        // For the named parameters an empty string means absent, so they cannot be printed with an
        // empty value.
        if (value.empty())
            return;
        w.put(';');
        w.put(name);
        w.put('=');
        w.putEscaped(value, cs.param);
    };
    param("transport", u->transport_param);
    param("user", u->user_param);
    if (ctx != PJSIP_URI_IN_REQ_URI || !u->method_param.empty())
        param("method", u->method_param);
    // A negative ttl means absent, whereas 0 is a real value and prints ";ttl=0".
    if (u->ttl_param >= 0) {
        w.put(";ttl=");
        w.putInt(u->ttl_param);
    }
    param("maddr", u->maddr_param);
    if (u->lr_param)
        w.put(";lr");
    printUriParams(w, u->other_param, ';', ';', cs.param);
    // A Request-URI never carries URI headers.
    if (ctx != PJSIP_URI_IN_REQ_URI)
        printUriParams(w, u->header_param, '?', '&', cs.hnv);
    return w.result();
}

// The scheme is carried over by choosing the create call from the source's kind; the vptr itself
// is not copied. Members are copied one by one, so a member added to the struct keeps its default
// in clones until it is copied here as well.
pjsip_uri* sipClone(pj_pool_t* pool, const pjsip_uri* uri)
{
    const auto* s = static_cast<const pjsip_sip_uri*>(uri);
    auto* d = pjsip_sip_uri_create(pool, uri->vptr->kind == PJSIP_URI_KIND_SIPS);
    d->user = pj_strdup_sv(pool, s->user);
    d->passwd = pj_strdup_sv(pool, s->passwd);
    d->host = pj_strdup_sv(pool, s->host);
    d->port = s->port;
    d->user_param = pj_strdup_sv(pool, s->user_param);
    d->method_param = pj_strdup_sv(pool, s->method_param);
    d->transport_param = pj_strdup_sv(pool, s->transport_param);
    d->ttl_param = s->ttl_param;
    d->lr_param = s->lr_param;
    d->maddr_param = pj_strdup_sv(pool, s->maddr_param);
    pjsip_param_clone(pool, &d->other_param, &s->other_param);
    pjsip_param_clone(pool, &d->header_param, &s->header_param);
    return d;
}

// Both tables share the same functions and differ only in kind, which sipScheme and sipClone read
// to tell sips from sip.
const pjsip_uri_vptr sip_vptr = {PJSIP_URI_KIND_SIP, &sipScheme, &selfUri, &sipPrint, &sipClone};
const pjsip_uri_vptr sips_vptr = {PJSIP_URI_KIND_SIPS, &sipScheme, &selfUri, &sipPrint, &sipClone};

// ---- name-addr -----------------------------------------------------------------------------------
std::string_view naScheme(const pjsip_uri* u)
{
    const auto* n = static_cast<const pjsip_name_addr*>(u);
    return n->uri ? pjsip_uri_get_scheme(n->uri) : std::string_view();
}
const pjsip_uri* naUri(const pjsip_uri* u)
{
    const auto* n = static_cast<const pjsip_name_addr*>(u);
    // With no inner URI the name-addr itself comes back, so a caller must check the kind before
    // casting the result to a sip or tel type.
    return n->uri ? n->uri : u;
}

int naPrint(pjsip_uri_context_e ctx, const pjsip_uri* uri, char* buf, pj_size_t size)
{
    const auto* n = static_cast<const pjsip_name_addr*>(uri);
    BufWriter w(buf, size);
    if (!n->display.empty()) {
        w.put('"');
        for (char c : n->display) {
            // Plain char may be signed: byte 0xC3 would then be -61 and pass the test for control
            // characters below 0x20. As unsigned it is 195, so UTF-8 bytes go out without a
            // backslash.
            unsigned char u = static_cast<unsigned char>(c);
            if (c == '\r' || c == '\n')
                continue; // cannot appear in a quoted string at all
            if (c == '"' || c == '\\' || (u < 0x20 && c != '\t') || u == 0x7f)
                w.put('\\');
            w.put(c);
        }
        w.put("\" ");
    }
    w.put('<');
    // The inner URI prints itself into the space the writer lends, with the same context, so the
    // rules for a Request-URI still reach it. A null URI leaves "<>".
    if (n->uri)
        w.putWith([&](char* b, pj_size_t s) { return pjsip_uri_print(ctx, n->uri, b, s); });
    w.put('>');
    return w.result();
}

pjsip_uri* naClone(pj_pool_t* pool, const pjsip_uri* uri)
{
    const auto* s = static_cast<const pjsip_name_addr*>(uri);
    auto* d = pjsip_name_addr_create(pool);
    d->display = pj_strdup_sv(pool, s->display);
    // The inner URI is cloned through its own table, so the copy does not share it with the
    // source.
    d->uri = s->uri ? pjsip_uri_clone(pool, s->uri) : nullptr;
    return d;
}

const pjsip_uri_vptr name_addr_vptr = {PJSIP_URI_KIND_NAME_ADDR, &naScheme, &naUri, &naPrint, &naClone};

// ---- tel: ----------------------------------------------------------------------------------------
std::string_view telScheme(const pjsip_uri*) { return "tel"; }

int telPrint(pjsip_uri_context_e, const pjsip_uri* uri, char* buf, pj_size_t size)
{
    const auto* t = static_cast<const pjsip_tel_uri*>(uri);
    const auto& cs = charsets();
    BufWriter w(buf, size);
    w.put("tel:");
    // The number is written as stored; only parameter names and values are escaped.
    w.put(t->number);
    auto param = [&](std::string_view name, std::string_view value) {
        if (value.empty())
            return;
        w.put(';');
        w.put(name);
        w.put('=');
        w.putEscaped(value, cs.param);
    };
    param("ext", t->ext_param);
    param("isub", t->isub_param);
    param("phone-context", t->context);
    printUriParams(w, t->other_param, ';', ';', cs.param);
    return w.result();
}

pjsip_uri* telClone(pj_pool_t* pool, const pjsip_uri* uri)
{
    const auto* s = static_cast<const pjsip_tel_uri*>(uri);
    auto* d = pjsip_tel_uri_create(pool);
    d->number = pj_strdup_sv(pool, s->number);
    d->context = pj_strdup_sv(pool, s->context);
    d->ext_param = pj_strdup_sv(pool, s->ext_param);
    d->isub_param = pj_strdup_sv(pool, s->isub_param);
    pjsip_param_clone(pool, &d->other_param, &s->other_param);
    return d;
}

const pjsip_uri_vptr tel_vptr = {PJSIP_URI_KIND_TEL, &telScheme, &selfUri, &telPrint, &telClone};

// ---- other absolute URIs -------------------------------------------------------------------------
std::string_view otherScheme(const pjsip_uri* u) { return static_cast<const pjsip_other_uri*>(u)->scheme; }

// Scheme and content are joined by a colon without any escaping, and the context has no effect.
int otherPrint(pjsip_uri_context_e, const pjsip_uri* uri, char* buf, pj_size_t size)
{
    const auto* o = static_cast<const pjsip_other_uri*>(uri);
    BufWriter w(buf, size);
    w.put(o->scheme);
    w.put(':');
    w.put(o->content);
    return w.result();
}

pjsip_uri* otherClone(pj_pool_t* pool, const pjsip_uri* uri)
{
    const auto* s = static_cast<const pjsip_other_uri*>(uri);
    auto* d = pjsip_other_uri_create(pool);
    d->scheme = pj_strdup_sv(pool, s->scheme);
    d->content = pj_strdup_sv(pool, s->content);
    return d;
}

const pjsip_uri_vptr other_vptr = {PJSIP_URI_KIND_OTHER, &otherScheme, &selfUri, &otherPrint, &otherClone};

} // namespace

pjsip_sip_uri* pjsip_sip_uri_create(pj_pool_t* pool, bool secure)
{
    // Default-initialised: every member has its own initialiser, so the object is complete without
    // the zero fill of the whole object that value-initialisation adds (the parser makes one per URI).
    void* mem = pj_pool_alloc(pool, sizeof(pjsip_sip_uri));
    // The null test must come first, as constructing in place at a null address is undefined. With
    // no parentheses after the type, a member added without its own initialiser would hold
    // garbage.
    auto* u = mem ? new (mem) pjsip_sip_uri : nullptr;
    if (u)
        u->vptr = secure ? &sips_vptr : &sip_vptr;
    return u;
}

pjsip_name_addr* pjsip_name_addr_create(pj_pool_t* pool)
{
    auto* u = pj_pool_new<pjsip_name_addr>(pool);
    if (u)
        u->vptr = &name_addr_vptr;
    return u;
}

// For a name-addr whose storage the caller already has. The assignment also overwrites the vptr,
// so it must be set afterwards; old contents are dropped, not freed.
void pjsip_name_addr_init(pjsip_name_addr* n)
{
    *n = pjsip_name_addr();
    n->vptr = &name_addr_vptr;
}

pjsip_tel_uri* pjsip_tel_uri_create(pj_pool_t* pool)
{
    auto* u = pj_pool_new<pjsip_tel_uri>(pool);
    if (u)
        u->vptr = &tel_vptr;
    return u;
}

pjsip_other_uri* pjsip_other_uri_create(pj_pool_t* pool)
{
    auto* u = pj_pool_new<pjsip_other_uri>(pool);
    // The table is set here but scheme and content are left for the caller to fill.
    if (u)
        u->vptr = &other_vptr;
    return u;
}
