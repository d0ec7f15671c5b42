#pragma once
// URIs of SIP messages: sip:/sips: URIs, tel: URIs, name-addr (display name and URI) and any other
// absolute URI kept as scheme and opaque text. Objects live in a pool; texts are views into the
// pool (escapes such as %41 are decoded; a decoded text may hold any byte, NUL included).
#include "pjlib/pool.h"
#include "pjlib/types.h"

#include <string_view>

// ---- parameters ----------------------------------------------------------------------------------
struct pjsip_param {
    pjsip_param* next = nullptr;
    std::string_view name;
    std::string_view value; // empty for a parameter without value (see has_value)
    bool has_value = false;
};

// A list of parameters in order of appearance.
struct pjsip_param_list {
    pjsip_param* first = nullptr;
    pjsip_param* last = nullptr;
    bool empty() const { return first == nullptr; }
};

void pjsip_param_list_add(pjsip_param_list* list, pjsip_param* p);
pjsip_param* pjsip_param_add(pj_pool_t* pool, pjsip_param_list* list, std::string_view name, std::string_view value,
                             bool has_value = true);
// Case-insensitive name lookup.
pjsip_param* pjsip_param_find(const pjsip_param_list* list, std::string_view name);
unsigned pjsip_param_count(const pjsip_param_list* list);
void pjsip_param_clone(pj_pool_t* pool, pjsip_param_list* dst, const pjsip_param_list* src);
// Prints each parameter as sep name[=value]; -1 when it does not fit. Values are printed as stored.
int pjsip_param_print_on(const pjsip_param_list* list, char* buf, pj_size_t size, char sep);

// ---- URIs ----------------------------------------------------------------------------------------
enum pjsip_uri_context_e {
    PJSIP_URI_IN_REQ_URI,
    PJSIP_URI_IN_FROMTO_HDR,
    PJSIP_URI_IN_CONTACT_HDR,
    PJSIP_URI_IN_ROUTING_HDR,
    PJSIP_URI_IN_OTHER
};

enum pjsip_uri_kind_e { PJSIP_URI_KIND_SIP, PJSIP_URI_KIND_SIPS, PJSIP_URI_KIND_TEL, PJSIP_URI_KIND_NAME_ADDR, PJSIP_URI_KIND_OTHER };

struct pjsip_uri;
// The operations of a URI type (one table per type).
struct pjsip_uri_vptr {
    pjsip_uri_kind_e kind;
    std::string_view (*p_get_scheme)(const pjsip_uri* uri);
    const pjsip_uri* (*p_get_uri)(const pjsip_uri* uri);
    int (*p_print)(pjsip_uri_context_e context, const pjsip_uri* uri, char* buf, pj_size_t size);
    pjsip_uri* (*p_clone)(pj_pool_t* pool, const pjsip_uri* uri);
};

struct pjsip_uri {
    const pjsip_uri_vptr* vptr = nullptr;
};

struct pjsip_sip_uri : pjsip_uri {
    std::string_view user;
    std::string_view passwd;
    std::string_view host;
    int port = 0; // 0: not given
    std::string_view user_param;
    std::string_view method_param;
    std::string_view transport_param;
    int ttl_param = -1;
    int lr_param = 0;
    std::string_view maddr_param;
    pjsip_param_list other_param;
    pjsip_param_list header_param;
};

struct pjsip_name_addr : pjsip_uri {
    std::string_view display; // decoded: no quotes, quoted pairs resolved
    pjsip_uri* uri = nullptr;
};

struct pjsip_tel_uri : pjsip_uri {
    std::string_view number;
    std::string_view context;
    std::string_view ext_param;
    std::string_view isub_param;
    pjsip_param_list other_param;
};

// Any other absolute URI (http:, isbn:, ...): the scheme and the rest, unchanged.
struct pjsip_other_uri : pjsip_uri {
    std::string_view scheme;
    std::string_view content;
};

pjsip_sip_uri* pjsip_sip_uri_create(pj_pool_t* pool, bool secure);
pjsip_name_addr* pjsip_name_addr_create(pj_pool_t* pool);
void pjsip_name_addr_init(pjsip_name_addr* n); // for a name-addr embedded in another object
pjsip_tel_uri* pjsip_tel_uri_create(pj_pool_t* pool);
pjsip_other_uri* pjsip_other_uri_create(pj_pool_t* pool);

inline std::string_view pjsip_uri_get_scheme(const pjsip_uri* uri) { return uri->vptr->p_get_scheme(uri); }
// The URI itself, or the URI inside a name-addr.
inline const pjsip_uri* pjsip_uri_get_uri(const pjsip_uri* uri) { return uri->vptr->p_get_uri(uri); }
inline pjsip_uri* pjsip_uri_get_uri(pjsip_uri* uri) { return const_cast<pjsip_uri*>(uri->vptr->p_get_uri(uri)); }
// Text form; -1 when it does not fit.
inline int pjsip_uri_print(pjsip_uri_context_e ctx, const pjsip_uri* uri, char* buf, pj_size_t size)
{
    return uri->vptr->p_print(ctx, uri, buf, size);
}
inline pjsip_uri* pjsip_uri_clone(pj_pool_t* pool, const pjsip_uri* uri) { return uri->vptr->p_clone(pool, uri); }

inline bool PJSIP_URI_SCHEME_IS_SIP(const pjsip_uri* u) { return pjsip_uri_get_uri(u)->vptr->kind == PJSIP_URI_KIND_SIP; }
inline bool PJSIP_URI_SCHEME_IS_SIPS(const pjsip_uri* u) { return pjsip_uri_get_uri(u)->vptr->kind == PJSIP_URI_KIND_SIPS; }
inline bool PJSIP_URI_SCHEME_IS_TEL(const pjsip_uri* u) { return pjsip_uri_get_uri(u)->vptr->kind == PJSIP_URI_KIND_TEL; }
inline bool PJSIP_URI_IS_NAME_ADDR(const pjsip_uri* u) { return u->vptr->kind == PJSIP_URI_KIND_NAME_ADDR; }
// The sip:/sips: URI behind uri, or null for any other scheme.
inline const pjsip_sip_uri* pjsip_uri_as_sip(const pjsip_uri* u)
{
    const pjsip_uri* in = pjsip_uri_get_uri(u);
    return (in->vptr->kind == PJSIP_URI_KIND_SIP || in->vptr->kind == PJSIP_URI_KIND_SIPS)
               ? static_cast<const pjsip_sip_uri*>(in)
               : nullptr;
}
inline pjsip_sip_uri* pjsip_uri_as_sip(pjsip_uri* u)
{
    return const_cast<pjsip_sip_uri*>(pjsip_uri_as_sip(static_cast<const pjsip_uri*>(u)));
}
