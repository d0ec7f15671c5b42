// The service's private SIP headers.
#include "pjsip/sip_service_hdr.h"

#include "pjsip/sip_bin.h"
#include "pjsip/sip_parser.h"

#include "pjlib/log.h"
#include "pjlib/string.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Lets the flag lookup below release its scratch pool on whichever return path it takes.
struct PoolDeleter {
    void operator()(pj_pool_t* p) const { pj_pool_release(p); }
};

// Compares whole values, ignoring case; an empty list gives false.
bool list_has(const pjsip_generic_array_hdr* h, std::string_view flag)
{
    return std::any_of(h->values, h->values + h->count, [&](std::string_view v) { return pj_iequals(v, flag); });
}

// The names may be touched only with lock held, as the three feature functions below do.
struct FeatureList {
    std::mutex lock;
    std::vector<std::string> names;
};

// Built on first call, so the list exists even for a caller that runs during static
// initialisation.
FeatureList& features()
{
    static FeatureList f;
    return f;
}

} // namespace

// Handles the header in two forms: an array header is searched directly, a plain string header is
// first parsed into a scratch pool. The string stays unparsed in the message, so the work is
// repeated on each call.
int pjsip_msg_has_ktrl_flag(const pjsip_msg* msg, std::string_view flag)
{
    std::unique_ptr<pj_pool_t, PoolDeleter> pool;
    for (const pjsip_hdr* h = msg->hdr.next; h != &msg->hdr; h = h->next) {
        if (!pj_iequals(h->name, PJSIP_KTRL_FLAG_HDR))
            continue;
        if (h->vptr == &pjsip_generic_array_hdr_vptr) {
            if (list_has(static_cast<const pjsip_generic_array_hdr*>(h), flag))
                return 1;
            continue;
        }
        if (h->vptr != &pjsip_generic_string_hdr_vptr)
            continue;
        // One pool serves all string headers of the message and is not made when there are none.
        if (!pool)
            pool.reset(pj_pool_create(nullptr, "ktrlflag", 512, 512, nullptr));
        if (!pool)
            return 0;
        const std::string_view value = static_cast<const pjsip_generic_string_hdr*>(h)->hvalue;
        // Parsed under the name Require to borrow that header's list grammar; the cast relies on
        // it giving an array header.
        auto* parsed = static_cast<pjsip_generic_array_hdr*>(pjsip_parse_hdr(pool.get(), "Require", value));
        if (parsed == nullptr) {
            PJ_LOG(1, ("endpoint", "Error parsing P-KTRL-Flag header"));
            return 0;
        }
        if (list_has(parsed, flag))
            return 1;
    }
    return 0;
}

// Appends to the first array-form header, or adds a new one to the message. The flags are copied
// into pool, which must live as long as the message.
pjsip_generic_array_hdr* pjsip_msg_add_ktrl_flags(pj_pool_t* pool, pjsip_msg* msg, std::span<const char* const> flags)
{
    pjsip_generic_array_hdr* h = nullptr;
    for (pjsip_hdr* x = msg->hdr.next; x != &msg->hdr && h == nullptr; x = x->next) {
        if (x->vptr == &pjsip_generic_array_hdr_vptr && pj_iequals(x->name, PJSIP_KTRL_FLAG_HDR))
            h = static_cast<pjsip_generic_array_hdr*>(x);
    }
    const std::size_t have = h != nullptr ? h->count : 0;
    // Checked before anything is created, so a refusal leaves the message unchanged: 2 values
    // present and 3 flags need room for 5.
    if (have + flags.size() > PJSIP_GENERIC_ARRAY_MAX_COUNT)
        return nullptr;
    if (h == nullptr) {
        h = pjsip_generic_array_hdr_create(pool, PJSIP_KTRL_FLAG_HDR);
        if (h == nullptr)
            return nullptr;
        pjsip_msg_add_hdr(msg, h);
    }
    for (const char* f : flags)
        h->values[h->count++] = pj_strdup_sv(pool, f);
    return h;
}

// Duplicates are matched with case. The size limit here is what lets the clone below fill its
// array without a check of its own.
bool pjsip_ktrl_feature_add(std::string_view name)
{
    FeatureList& f = features();
    std::lock_guard<std::mutex> lock(f.lock);
    if (f.names.size() >= PJSIP_GENERIC_ARRAY_MAX_COUNT ||
        std::find(f.names.begin(), f.names.end(), name) != f.names.end())
        return false;
    f.names.emplace_back(name);
    return true;
}

// Returns null for an empty list as well as for a failed creation. The header is not added to a
// message here.
pjsip_generic_array_hdr* pjsip_ktrl_feature_hdr_clone(pj_pool_t* pool)
{
    FeatureList& f = features();
    std::lock_guard<std::mutex> lock(f.lock);
    if (f.names.empty())
        return nullptr;
    pjsip_generic_array_hdr* h = pjsip_generic_array_hdr_create(pool, PJSIP_KTRL_FEATURE_HDR);
    if (h == nullptr)
        return nullptr;
    for (const std::string& n : f.names)
        h->values[h->count++] = pj_strdup_sv(pool, n);
    return h;
}

void pjsip_ktrl_feature_clear()
{
    FeatureList& f = features();
    std::lock_guard<std::mutex> lock(f.lock);
    f.names.clear();
}

// Looks at the low byte alone: 0x0103 is looked up as 3. A code without a name gets the first
// entry of the name table.
std::string_view pjsip_sdk_nettype_name(unsigned stored_type)
{
    const char* name = sip_bin2text_query_nettype_str(stored_type & 0xFF);
    return name != nullptr ? name : sip_sdk_nettype_names[0];
}

// The engine type is the index: 8 gives 7, while -1 and 9 fall outside the table and give 0.
unsigned pjsip_sdk_nettype_code(int engine_type)
{
    // 0 unknown, 1 ADSL, 2 Wi-Fi (sent as ADSL), 3 FDDI, 4 GPRS, 5-7 the 3G networks, 8 the fourth generation.
    static constexpr unsigned kCodes[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    if (engine_type < 0 || engine_type >= static_cast<int>(std::size(kCodes)))
        return 0;
    return kCodes[engine_type];
}

std::string pjsip_ext_token_value(std::string_view realm, std::string_view token)
{
    std::string v;
    v.reserve(realm.size() + token.size() + 12);
    v.append("r=\"").append(realm).append("\", t=\"").append(token).append("\"");
    return v;
}

// The comparison minds case and ignores whatever follows the prefix; a shorter value gives false.
bool pjsip_registrar_error_too_many_contacts(std::string_view value)
{
    constexpr std::string_view kPrefix = "Too many registered contacts";
    return value.substr(0, kPrefix.size()) == kPrefix;
}
