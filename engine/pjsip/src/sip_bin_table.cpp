// The handler table, its start and release, the dictionaries and the shared helpers.
#include "pjsip/sip_bin.h"

#include "sip_bin_codec.h"
#include "sip_bin_util.h"
#include "sip_deflate.h"

#include "pjlib/os.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Holds the table of attribute handlers that the codec fills at start, and the lookups that turn
// names into small ids or bits and back. The first sip_bin_init registers writers, readers and
// model hooks, later calls just raise a count, and the sip_bin_deinit that brings the count to 0
// empties the table again. The configured domain names sit behind a lock with a version number,
// and each thread reads its own copy of them. The hex, reversed-hex and deflate helpers at the end
// work on their arguments alone.
std::array<sip_bin_parser_handler_t, 256> sip_bin_parser_handler{};

namespace {

int g_init_count = 0; // guarded by the base library's critical section
// Null until the first sip_bin_init and again after the last sip_bin_deinit; sip_bin_pool_create
// uses that to tell whether the codec is started.
pj_pool_factory* g_pool_factory = nullptr;

struct CriticalSection {
    CriticalSection() { pj_enter_critical_section(); }
    ~CriticalSection() { pj_leave_critical_section(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};


// The SIP domain setting; built on first use so that it can be set from any static initialiser.
struct DomainSetting {
    std::mutex lock;
    std::array<std::string, SIP_BIN_DOMAIN_COUNT> names;
    std::atomic<std::uint64_t> version{0}; // raised under the lock at every change
};
DomainSetting& domains()
{
    static DomainSetting d;
    return d;
}

// The names as this thread last copied them, copied again when they have changed since: every
// message's URIs look them up, and a lookup then takes no lock.
const std::array<std::string, SIP_BIN_DOMAIN_COUNT>& domain_names()
{
    struct Copy {
        // The shared version starts at 0 and this one at the largest 64-bit value, so a thread's
        // first lookup sees a difference and copies the names.
        std::uint64_t version = ~std::uint64_t{0};
        std::array<std::string, SIP_BIN_DOMAIN_COUNT> names;
    };
    thread_local Copy copy;
    DomainSetting& d = domains();
    // The acquire load pairs with the release increment in sip_bin_set_sip_domains. Under the lock
    // a relaxed load is enough, because the setter changes names and version while holding the
    // same lock; the version stored therefore belongs to the names just copied.
    if (copy.version != d.version.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(d.lock);
        copy.names = d.names;
        copy.version = d.version.load(std::memory_order_relaxed);
    }
    // The reference points into this thread's copy, whose strings are replaced by a later call
    // after a change, so a caller must not keep views of them across lookups.
    return copy.names;
}

template <std::size_t N>
unsigned find_text(const std::array<const char*, N>& dict, std::string_view s, unsigned not_found)
{
    // The first letter turns most texts away before a text's length is taken.
    const int first = s.empty() ? -1 : pj_tolower(s[0]);
    // An empty entry can match just an empty text, and first is -1 for an empty text so that no
    // lettered entry fits it.
    for (unsigned i = 0; i < N; ++i) {
        if ((dict[i][0] == '\0' ? s.empty() : pj_tolower(dict[i][0]) == first) && sipbin::iequals(dict[i], s))
            return i;
    }
    return not_found;
}

// The dictionary's texts with their lengths, made once at compile time.
template <std::size_t N>
constexpr std::array<std::string_view, N> views_of(const std::array<const char*, N>& dict)
{
    std::array<std::string_view, N> v{};
    for (std::size_t i = 0; i < N; ++i)
        v[i] = dict[i];
    return v;
}

// As find_text, for a text most often written exactly as in the dictionary (methods and media types
// as the stack prints them): the exact text first, by length and bytes, then by letter case. The
// texts differ by more than letter case, so both ways find the same entry.
template <std::size_t N>
unsigned find_exact_first(const std::array<const char*, N>& dict, const std::array<std::string_view, N>& views,
                          std::string_view s, unsigned not_found)
{
    for (unsigned i = 0; i < N; ++i)
        if (views[i] == s)
            return i;
    return find_text(dict, s, not_found);
}

template <std::size_t N>
const char* find_id(const std::array<const char*, N>& dict, unsigned id)
{
    return id < N ? dict[id] : nullptr;
}

// Bit dictionaries: the bit of entry i is 1 << i.
template <std::size_t N>
unsigned find_bit(const std::array<const char*, N>& dict, std::string_view s)
{
    // Returns 0 for no match, which cannot be mistaken for an entry since each entry has a nonzero
    // bit. "timer" is entry 2 of kOptionTag and gives 4. A dictionary used here must have at most
    // 32 entries for the shift to stay in range.
    for (unsigned i = 0; i < N; ++i) {
        if (sipbin::iequals(dict[i], s))
            return 1u << i;
    }
    return 0;
}

template <std::size_t N>
const char* bit_name(const std::array<const char*, N>& dict, unsigned pos, unsigned bits)
{
    // With bits 4, position 2 of kOptionTag gives "timer" and position 1 gives null. The assert
    // stops debug builds; with NDEBUG the test below still keeps the shift and the index in range.
    assert(pos < N && "bit dictionary position out of range");
    if (pos >= N)
        return nullptr;
    return (bits & (1u << pos)) ? dict[pos] : nullptr;
}

// In this and the following dictionaries the index of an entry is the id, or the bit number, that
// goes into the message. Inserting or reordering entries would therefore change what a peer reads.
// The empty entry 0 here stands for no refresher.
constexpr std::array<const char*, 3> kRefresher = {"", "uac", "uas"};
constexpr std::array<const char*, 4> kContentEncoding = {"deflate", "gzip", "base64", "tar"};
constexpr std::array<const char*, 4> kReasonProto = {"SIP", "Q.850", "token", "Other"};
constexpr std::array<const char*, 9> kContentType = {
    "application/sdp",           "text/html-fragment-1.0",    "text/plain",
    "text/voice",                "application/ktrl_notify+json", "application/ktrl_map+json",
    "application/app_info+json", "application/ktrl+json",     "text/x-surprise",
};
constexpr std::array<const char*, 13> kMethod = {
    "PRACK", "INVITE", "ACK", "BYE", "CANCEL", "UPDATE", "SUBSCRIBE", "NOTIFY", "REFER", "MESSAGE", "OPTIONS",
    "REGISTER", "INFO",
};
constexpr auto kContentTypeViews = views_of(kContentType);
constexpr auto kMethodViews = views_of(kMethod);
constexpr std::array<const char*, SIP_BIN_QOP_COUNT> kQop = {"auth", "auth-int"};
constexpr std::array<const char*, SIP_BIN_OPTION_TAG_COUNT> kOptionTag = {"100rel",     "replaces", "timer",
                                                                          "norefersub", "path",     "outbound"};

} // namespace

// Entry i is bit i of the 16-bit flag field, so "nowakeup" is 1, "earlyMedia" is 4 and
// "randomcall", entry 14, is 0x4000.
const std::array<const char*, SIP_BIN_KTRL_FLAG_COUNT> sip_ktrl_flag_names = {
    "nowakeup",      "hidecdr",   "earlyMedia", "relocate",      "compression",  "reset_rt",     "ChangedMedia",
    "OnlinePushOn",  "OnlinePushOff", "AudioCall", "VideoCall", "GSLBRelayPath", "MsgInSession", "MsgInDialog",
    "randomcall",
};

const std::array<const char*, SIP_BIN_NETTYPE_COUNT> sip_sdk_nettype_names = {
    "nt_unknown", "nt_adsl", "nt_fddi", "nt_gprs", "nt_3gunicom", "nt_3gtelecomm", "nt_3gmobile", "nt_4gmobile",
};

// --- Start and release ---------------------------------------------------------------------------------

namespace sipbin {

void register_encoder(std::uint8_t id, sip_bin_encoder_t encoder)
{
    auto& e = sip_bin_parser_handler[id];
    if (e.encoder != nullptr) {
        std::fprintf(stderr, "sip_bin: encoder slot %u registered twice\n", id);
        std::abort();
    }
    e.encoder = encoder;
}

namespace {
// Looks at the reader fields alone: the encoder is left out because sip_bin_init registers the
// writers first, and an entry that already has one must still count as free for its reader.
bool sip_bin_parser_empty_check(std::uint8_t id)
{
    const auto& e = sip_bin_parser_handler[id];
    return e.attr_name == nullptr && e.attr_type == 0 && e.text_transformer == nullptr &&
           e.nested_begin_text_trans == nullptr && e.nested_end_text_trans == nullptr &&
           e.nested_separator_text_trans == nullptr;
}

// Claims an empty entry for `id` and gives it its name and value type.
sip_bin_parser_handler_t& claim(std::uint8_t id, const char* name, std::uint8_t value_type)
{
    if (!sip_bin_parser_empty_check(id)) {
        std::fprintf(stderr, "sip_bin: parser slot %u registered twice\n", id);
        std::abort();
    }
    auto& e = sip_bin_parser_handler[id];
    e.attr_name = name;
    e.value_type = value_type;
    e.attr_type = id;
    return e;
}
} // namespace

void register_reader(std::uint8_t id, const char* name, std::uint8_t value_type, sip_bin_text_trans_t trans,
                     std::uint8_t fixed_len, const char* prefix, const char* suffix, sip_bin_id2text_t id2text)
{
    auto& e = claim(id, name, value_type);
    e.text_transformer = trans;
    e.nested_begin_text_trans = e.nested_end_text_trans = e.nested_separator_text_trans = nullptr;
    // The writer depends on these too: sip_bin_generic_hex_guid_encode takes the packed length,
    // the prefix and the suffix from the entry, so the values must suit both directions.
    e.fixed_len = fixed_len;
    e.text_prefix = prefix;
    e.text_suffix = suffix;
    e.id2text = id2text;
}

void register_nested(std::uint8_t id, const char* name, std::uint8_t value_type, sip_bin_nested_text_t begin,
                     sip_bin_nested_text_t end, sip_bin_nested_text_t separator)
{
    auto& e = claim(id, name, value_type);
    e.text_transformer = nullptr;
    e.nested_begin_text_trans = begin;
    e.nested_end_text_trans = end;
    e.nested_separator_text_trans = separator;
}

} // namespace sipbin

// Calls nest, and each one needs its own sip_bin_deinit. The pool factory of the first call stays
// in use until the count is back at 0, so a different pf in a later call has no effect.
pj_status_t sip_bin_init(pj_pool_factory* pf)
{
    CriticalSection cs;
    if (g_init_count == 0) {
        sipbin::register_writers();
        sipbin::register_readers();
        sipbin::install_model_hooks(true);
        g_pool_factory = pf != nullptr ? pf : pj_pool_factory_default();
    }
    ++g_init_count;
    return PJ_SUCCESS;
}

void sip_bin_deinit()
{
    CriticalSection cs;
    // A call without a matching sip_bin_init changes nothing, so the count cannot go below 0.
    if (g_init_count == 0)
        return;
    if (--g_init_count == 0) {
        sipbin::install_model_hooks(false);
        // The entries must be emptied here: register_encoder and claim abort on an occupied one,
        // so a later sip_bin_init would otherwise end the process.
        sip_bin_parser_handler.fill(sip_bin_parser_handler_t{});
        g_pool_factory = nullptr;
    }
}

int sip_bin_init_count()
{
    CriticalSection cs;
    return g_init_count;
}

pj_pool_t* sip_bin_pool_create(const char* name, std::size_t initial_size, std::size_t increment)
{
    pj_pool_factory* pf;
    {
        CriticalSection cs;
        pf = g_pool_factory;
    }
    return pf != nullptr ? pj_pool_create(pf, name, initial_size, increment, nullptr) : nullptr;
}

// --- Switches and settings ------------------------------------------------------------------------------


void sip_bin_set_sip_domains(const std::array<std::string, SIP_BIN_DOMAIN_COUNT>& domains)
{
    DomainSetting& d = ::domains();
    std::lock_guard<std::mutex> lock(d.lock);
    d.names = domains;
    // Raised after the names are stored and before the lock is released; threads notice the new
    // number at their next lookup and copy again.
    d.version.fetch_add(1, std::memory_order_release);
}

std::array<std::string, SIP_BIN_DOMAIN_COUNT> sip_bin_sip_domains()
{
    DomainSetting& d = domains();
    std::lock_guard<std::mutex> lock(d.lock);
    return d.names;
}

// --- Dictionaries ----------------------------------------------------------------------------------------

unsigned sip_bin_query_refresher_id(std::string_view s)
{
    if (s.empty())
        return 0;
    unsigned id = find_text(kRefresher, s, SIP_BIN_DICT_NOT_FOUND);
    if (id == SIP_BIN_DICT_NOT_FOUND)
        SIP_BIN_LOG(3, ("sip_bin_parser.c", "SIP bin encode error: meet unknown refresher str:%.*s",
                        static_cast<int>(s.size()), s.data()));
    return id;
}

const char* sip_bin2text_query_refresher_str(unsigned id)
{
    const char* s = find_id(kRefresher, id);
    if (s == nullptr)
        SIP_BIN_LOG(3, ("sip_bin_parser.c", "SIP bin parse error: meet unknown refresher id:%d", static_cast<int>(id)));
    return s;
}

unsigned sip_bin_query_content_encoding_id(std::string_view s)
{
    // Compared with letter case, unlike the other dictionaries: "gzip" gives 1, "GZIP" is not
    // found.
    for (unsigned i = 0; i < kContentEncoding.size(); ++i) {
        if (s == kContentEncoding[i])
            return i;
    }
    return SIP_BIN_DICT_NOT_FOUND;
}
const char* sip_bin2text_query_content_encoding_str(unsigned id) { return find_id(kContentEncoding, id); }

unsigned sip_bin_query_reason_proto_id(std::string_view s) { return find_text(kReasonProto, s, SIP_BIN_DICT_NOT_FOUND); }
const char* sip_bin2text_query_reason_proto_str(unsigned id) { return find_id(kReasonProto, id); }

unsigned sip_bin_query_content_type_id(std::string_view s)
{
    return find_exact_first(kContentType, kContentTypeViews, s, SIP_BIN_DICT_NOT_FOUND);
}
const char* sip_bin2text_query_content_type_str(unsigned id) { return find_id(kContentType, id); }

unsigned sip_bin_query_method_id(std::string_view s)
{
    return find_exact_first(kMethod, kMethodViews, s, SIP_BIN_DICT_NOT_FOUND);
}
const char* sip_bin2text_query_method_str(unsigned id) { return find_id(kMethod, id); }

unsigned sip_bin_query_sip_domain_id(std::string_view s)
{
    if (s.empty())
        return SIP_BIN_DICT_NOT_FOUND;
    const auto& names = domain_names();
    // A slot with no name configured cannot match, since s is not empty here and the sizes must
    // agree. If two slots hold the same name, the lower id wins.
    for (unsigned i = 0; i < names.size(); ++i) {
        // Written as configured in almost every message: compared byte for byte before by letter case.
        if (names[i].size() == s.size() && (names[i] == s || sipbin::iequals(names[i], s)))
            return i;
    }
    return SIP_BIN_DICT_NOT_FOUND;
}

bool sip_bin2text_query_sip_domain_str(unsigned id, std::string* out)
{
    const auto& names = domain_names();
    if (id >= names.size() || names[id].empty())
        return false;
    *out = names[id];
    return true;
}

bool sipbin::sip_domain_text(unsigned id, pj_pool_t* pool, std::string_view* out)
{
    const auto& names = domain_names();
    if (id >= names.size() || names[id].empty())
        return false;
    *out = pj_strdup_sv(pool, names[id]);
    return true;
}

// An unknown name gives 0, the id of "nt_unknown", so a caller cannot tell the two apart.
unsigned sip_bin_query_nettype_id(std::string_view s) { return find_text(sip_sdk_nettype_names, s, 0); }
const char* sip_bin2text_query_nettype_str(unsigned id) { return find_id(sip_sdk_nettype_names, id); }

unsigned sip_bin_query_auth_qop_bit(std::string_view s)
{
    // The result is a bit, not an index: "auth" gives 1 and "auth-int" gives 2. An empty text
    // gives 0 without a log line.
    unsigned bit = find_bit(kQop, s);
    if (bit == 0 && !s.empty())
        SIP_BIN_LOG(3, ("sip_bin_parser.c", "SIP bin encode Error: can not find match qop bit for string:%.*s",
                        static_cast<int>(s.size()), s.data()));
    return bit;
}
const char* sip_bin2text_query_auth_qop_str(unsigned pos, unsigned bits) { return bit_name(kQop, pos, bits); }
unsigned sip_bin_query_ktrl_flag_bit(std::string_view s) { return find_bit(sip_ktrl_flag_names, s); }
const char* sip_bin2text_query_ktrl_flag_str(unsigned pos, unsigned bits)
{
    return bit_name(sip_ktrl_flag_names, pos, bits);
}
unsigned sip_bin_query_sipOptionTag_bit(std::string_view s) { return find_bit(kOptionTag, s); }
const char* sip_bin2text_query_sipOptionTag_str(unsigned pos, unsigned bits) { return bit_name(kOptionTag, pos, bits); }

// --- Hex and deflate ----------------------------------------------------------------------------------------

pj_status_t binarybuf2hexstring(const std::uint8_t* bytes, std::size_t n, char* text, std::size_t text_len)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // The room must be exactly two characters per byte, and no terminating zero is added. The high
    // half goes first, so 0x4F becomes "4f".
    if (text_len != 2 * n)
        return PJ_EINVAL;
    for (std::size_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return PJ_SUCCESS;
}

pj_status_t hexstring2binarybuf(const char* text, std::size_t text_len, std::uint8_t* bytes, std::size_t n)
{
    if (text_len != 2 * n)
        return PJ_EINVAL;
    for (std::size_t i = 0; i < n; ++i) {
        int hi = pj::hex_value(text[2 * i]);
        int lo = pj::hex_value(text[2 * i + 1]);
        // Bytes before the bad digit have already been stored, so after a failure the buffer must
        // not be used.
        if (hi < 0 || lo < 0)
            return PJ_EINVAL;
        bytes[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return PJ_SUCCESS;
}

bool sip_bin_reversed_hex_print(std::uint32_t value, char* out, std::size_t space, std::size_t* len)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::size_t n = 0;
    // Writes the lowest digit first and stops after the highest nonzero one: 0x1A2 becomes "2a1".
    // The test comes at the end of the loop so that 0 still gives "0". No terminating zero is
    // written, and len is set on success alone.
    do {
        if (n >= space)
            return false;
        out[n++] = kDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    *len = n;
    return true;
}

bool sip_bin_reversed_hex_read(std::string_view text, std::uint32_t* value)
{
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t v = 0;
    // Walks from the back, where the highest digit stands: "2a1" is taken as 1, a, 2 and gives
    // 0x1A2. The limit of eight digits above is what fits 32 bits.
    for (std::size_t i = text.size(); i-- > 0;) {
        int d = pj::hex_value(text[i]);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

int sip_bin_deflate(std::string_view data, std::string* out, std::size_t cap)
{
    // Deflated in a per-thread area and copied: the string is not filled to its capacity first.
    static thread_local char area[PJSIP_DEFLATE_OUT_MAX];
    // len goes in as the room and comes back as the size written, so cap is limited to the area.
    pj_size_t len = std::min<std::size_t>(cap, sizeof area);
    const int rc = pjsip_detail::deflateBody(data.data(), data.size(), area, &len, pjsip_detail::DeflateFor::Smallest);
    out->assign(area, rc == Z_OK ? len : 0);
    return rc;
}

int sip_bin_inflate(std::string_view data, std::string* out, std::size_t cap)
{
    // inflateBody writes straight into the string, so it needs its full size first; afterwards it
    // is cut to the real length, or emptied on failure.
    out->resize(cap);
    pj_size_t len = cap;
    const int rc = pjsip_detail::inflateBody(data.data(), data.size(), out->data(), &len);
    out->resize(rc == Z_OK ? len : 0);
    return rc;
}
