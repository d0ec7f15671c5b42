/*
 * Converts discovery messages between gslb_msg and their wire form, and supplies the error texts
 * and sequence numbers. Encoding builds a JSON body for the message type, measures it, then writes
 * the header and copies the body behind it. Decoding judges a growing buffer step by step, parses
 * the body once it is complete and fills the caller's message after everything has passed.
 * build_body and read_body mirror each other, so a member added to one needs its twin in the
 * other. The sequence counter and the registration flag are the state shared between calls.
 */
#include "pjgslb/gslb_msg.h"

#include "pjlib/byteorder.h"
#include "pjlib/errno.h"

#include <json-c/json.h>
#include <mutex>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Atomic so that messages created on different threads get different numbers; it wraps to 0 after
// 4294967295.
std::atomic<std::uint32_t> g_seq{0};

// Dropping the root's reference also releases the members it owns, so the root is the one object
// that needs a smart pointer.
struct JsonDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonDeleter>;

// The object takes over the new value, here and in the other add helpers. 64 bits hold the full
// range of both int and uint32 fields, so an address such as 4294967295 does not turn negative.
void add_int(json_object* o, const char* key, std::int64_t v) { json_object_object_add(o, key, json_object_new_int64(v)); }
void add_str(json_object* o, const char* key, const std::string& v)
{
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    json_object_object_add(o, key, json_object_new_string_len(v.data(), static_cast<int>(v.size())));
}
void add_double(json_object* o, const char* key, double v) { json_object_object_add(o, key, json_object_new_double(v)); }

// Readers: an absent member keeps the default; a member of the wrong type or range fails.
bool get_int(json_object* o, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t* out)
{
    json_object* v = nullptr;
    // json-c represents a JSON null as a null pointer, so a null member counts as absent too.
    if (!json_object_object_get_ex(o, key, &v) || !v)
        return true;
    if (!json_object_is_type(v, json_type_int))
        return false;
    std::int64_t x = json_object_get_int64(v);
    // The range is checked while the value is still 64 bits wide; after narrowing, an oversized
    // number could pass for a valid one.
    if (x < lo || x > hi)
        return false;
    *out = x;
    return true;
}

// Takes the limits from the field's own type: -1 is refused for an unsigned field and accepted for
// an int. It suits types whose whole range fits in int64.
template <typename T>
bool get_num(json_object* o, const char* key, T* out)
{
    // Starting from the current value means an absent member writes the same value back, so
    // nat_strategy stays at -1 when it is not sent.
    std::int64_t x = *out;
    if (!get_int(o, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &x))
        return false;
    *out = static_cast<T>(x);
    return true;
}

bool get_str(json_object* o, const char* key, std::string* out)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(o, key, &v) || !v)
        return true;
    if (!json_object_is_type(v, json_type_string))
        return false;
    int n = json_object_get_string_len(v);
    // The limit counts bytes, not characters: 255 pass, and 256 fail the whole message rather than
    // being truncated.
    if (n < 0 || static_cast<std::size_t>(n) > GSLB_MAX_TEXT)
        return false;
    out->assign(json_object_get_string(v), static_cast<std::size_t>(n));
    return true;
}

bool get_double(json_object* o, const char* key, double* out)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(o, key, &v) || !v)
        return true;
    // A whole number such as 12 is parsed as an integer, so both JSON number types are accepted.
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
        return false;
    double d = json_object_get_double(v);
    // The parser can yield infinity or NaN, which would spoil later arithmetic on coordinates.
    if (!std::isfinite(d))
        return false;
    *out = d;
    return true;
}

// Writes the version and the one payload that m.type selects; the other payloads in the message
// are ignored. Type and sequence are absent because they travel in the header. An unknown type
// gives null, which the encoder reports as PJ_GSLB_ETYPE.
JsonPtr build_body(const gslb_msg& m)
{
    JsonPtr o(json_object_new_object());
    add_int(o.get(), "version", m.version);
    switch (m.type) {
    case GSLB_MSG_SERVER_INFO_REQUEST: {
        const auto& r = m.server_info_req;
        add_int(o.get(), "server_type", r.server_type);
        add_int(o.get(), "net_type", r.net_type);
        add_str(o.get(), "number", r.number);
        add_str(o.get(), "instance_id", r.instance_id);
        add_str(o.get(), "user_agent", r.user_agent);
        break;
    }
    case GSLB_MSG_SERVER_INFO_RESPONSE: {
        // Empty texts are written as empty strings rather than left out; the reader ends up with
        // the same value either way.
        const auto& r = m.server_info_rsp;
        add_int(o.get(), "result", r.result);
        add_str(o.get(), "edge_proxy", r.edge_proxy);
        add_str(o.get(), "stun", r.stun);
        add_str(o.get(), "turn", r.turn);
        add_str(o.get(), "relay", r.relay);
        add_str(o.get(), "pubaddr_relay", r.pubaddr_relay);
        add_str(o.get(), "log_server", r.log_server);
        add_int(o.get(), "nat_strategy", r.nat_strategy);
        add_int(o.get(), "use_sip_bin", r.use_sip_bin);
        add_int(o.get(), "upload_log", r.upload_log);
        break;
    }
    case GSLB_MSG_RELAY_PATH_REQUEST: {
        const auto& r = m.relay_path_req;
        add_int(o.get(), "caller_addr", r.caller_addr);
        add_int(o.get(), "callee_addr", r.callee_addr);
        add_str(o.get(), "caller_number", r.caller_number);
        add_str(o.get(), "callee_number", r.callee_number);
        add_int(o.get(), "caller_net_type", r.caller_net_type);
        add_int(o.get(), "callee_net_type", r.callee_net_type);
        add_double(o.get(), "caller_longitude", r.caller_longitude);
        add_double(o.get(), "caller_latitude", r.caller_latitude);
        add_double(o.get(), "callee_longitude", r.callee_longitude);
        add_double(o.get(), "callee_latitude", r.callee_latitude);
        break;
    }
    case GSLB_MSG_RELAY_PATH_RESPONSE: {
        const auto& r = m.relay_path_rsp;
        add_int(o.get(), "result", r.result);
        add_int(o.get(), "strategy", r.strategy);
        json_object* paths = json_object_new_array();
        // path_cnt is set by the caller, so the second condition keeps the loop inside the fixed
        // array.
        for (unsigned i = 0; i < r.path_cnt && i < GSLB_MAX_RELAY_PATHS; ++i) {
            json_object* path = json_object_new_array();
            // Zero entries are skipped and the rest close up: {7, 0, 9, 0} is sent as [7, 9] and
            // read back as {7, 9, 0, 0}. A row of zeros still produces an empty array, so later
            // paths keep their index.
            for (unsigned k = 0; k < GSLB_MAX_RELAY_PATH_LEN; ++k)
                if (r.paths[i][k])
                    json_object_array_add(path, json_object_new_int64(r.paths[i][k]));
            json_object_array_add(paths, path);
        }
        // Ownership passes upwards: each path belongs to paths, and paths now belongs to the root.
        json_object_object_add(o.get(), "relay_paths", paths);
        break;
    }
    default:
        return nullptr;
    }
    return o;
}

// Needs m->type set beforehand, and relies on m holding its defaults for members that are absent.
// It stops at the first bad member and may leave m partly filled, which is why the decoder hands
// it a local message.
bool read_body(json_object* o, gslb_msg* m)
{
    if (!get_num(o, "version", &m->version))
        return false;
    switch (m->type) {
    case GSLB_MSG_SERVER_INFO_REQUEST: {
        auto& r = m->server_info_req;
        return get_num(o, "server_type", &r.server_type) && get_num(o, "net_type", &r.net_type) &&
               get_str(o, "number", &r.number) && get_str(o, "instance_id", &r.instance_id) &&
               get_str(o, "user_agent", &r.user_agent);
    }
    case GSLB_MSG_SERVER_INFO_RESPONSE: {
        auto& r = m->server_info_rsp;
        return get_num(o, "result", &r.result) && get_str(o, "edge_proxy", &r.edge_proxy) &&
               get_str(o, "stun", &r.stun) && get_str(o, "turn", &r.turn) && get_str(o, "relay", &r.relay) &&
               get_str(o, "pubaddr_relay", &r.pubaddr_relay) && get_str(o, "log_server", &r.log_server) &&
               get_num(o, "nat_strategy", &r.nat_strategy) && get_num(o, "use_sip_bin", &r.use_sip_bin) &&
               get_num(o, "upload_log", &r.upload_log);
    }
    case GSLB_MSG_RELAY_PATH_REQUEST: {
        auto& r = m->relay_path_req;
        return get_num(o, "caller_addr", &r.caller_addr) && get_num(o, "callee_addr", &r.callee_addr) &&
               get_str(o, "caller_number", &r.caller_number) && get_str(o, "callee_number", &r.callee_number) &&
               get_num(o, "caller_net_type", &r.caller_net_type) && get_num(o, "callee_net_type", &r.callee_net_type) &&
               get_double(o, "caller_longitude", &r.caller_longitude) &&
               get_double(o, "caller_latitude", &r.caller_latitude) &&
               get_double(o, "callee_longitude", &r.callee_longitude) &&
               get_double(o, "callee_latitude", &r.callee_latitude);
    }
    case GSLB_MSG_RELAY_PATH_RESPONSE: {
        auto& r = m->relay_path_rsp;
        if (!get_num(o, "result", &r.result) || !get_num(o, "strategy", &r.strategy))
            return false;
        json_object* paths = nullptr;
        // A missing list is valid and leaves path_cnt at 0.
        if (!json_object_object_get_ex(o, "relay_paths", &paths) || !paths)
            return true;
        // The count is checked before it is stored, since it bounds the writes into paths below;
        // five paths fail the message instead of being cut to four.
        if (!json_object_is_type(paths, json_type_array) || json_object_array_length(paths) > GSLB_MAX_RELAY_PATHS)
            return false;
        r.path_cnt = static_cast<unsigned>(json_object_array_length(paths));
        for (unsigned i = 0; i < r.path_cnt; ++i) {
            json_object* path = json_object_array_get_idx(paths, i);
            // The type test comes first because the length call needs an array; a null element
            // fails it as well.
            if (!json_object_is_type(path, json_type_array) ||
                json_object_array_length(path) > GSLB_MAX_RELAY_PATH_LEN)
                return false;
            // A path shorter than four entries leaves the remaining ones at 0, the mark for
            // unused.
            for (unsigned k = 0; k < json_object_array_length(path); ++k) {
                json_object* a = json_object_array_get_idx(path, k);
                if (!json_object_is_type(a, json_type_int))
                    return false;
                std::int64_t v = json_object_get_int64(a);
                if (v < 0 || v > 0xFFFFFFFFLL)
                    return false;
                r.paths[i][k] = static_cast<std::uint32_t>(v);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Gatekeeper for both creating and decoding. A new type has to be added here and in the switches
// of build_body and read_body.
bool known_type(std::uint32_t t)
{
    return t == GSLB_MSG_SERVER_INFO_REQUEST || t == GSLB_MSG_SERVER_INFO_RESPONSE ||
           t == GSLB_MSG_RELAY_PATH_REQUEST || t == GSLB_MSG_RELAY_PATH_RESPONSE;
}

} // namespace

std::string gslb_strerror(pj_status_t status)
{
    // Indexed by distance from PJ_GSLB_ERRNO_START, so the order must follow the constants:
    // PJ_GSLB_ETIMEOUT is 620007 and picks entry 7. The size comes from the constants, so a new
    // code without a text would leave a null pointer at the end.
    static constexpr std::array<const char*, PJ_GSLB_ERRNO_END - PJ_GSLB_ERRNO_START> texts = {
        "Discovery error",
        "Invalid argument (PJ_GSLB_EINVAL)",
        "Buffer too small for the discovery message (PJ_GSLB_ETOOSMALL)",
        "Not a discovery message (PJ_GSLB_EMAGIC)",
        "Malformed discovery message (PJ_GSLB_EBADMSG)",
        "Incomplete discovery message (PJ_GSLB_EINCOMPLETE)",
        "Unexpected discovery message type (PJ_GSLB_ETYPE)",
        "Discovery service did not answer in time (PJ_GSLB_ETIMEOUT)",
        "Discovery service unreachable (PJ_GSLB_ECONNECT)",
        "Discovery connection closed (PJ_GSLB_ECLOSED)",
        "Discovery answer reports a failure (PJ_GSLB_ERESULT)",
    };
    // The end value is exclusive; a status outside the range gives an empty string.
    if (status < PJ_GSLB_ERRNO_START || status >= PJ_GSLB_ERRNO_END)
        return {};
    return texts[static_cast<std::size_t>(status - PJ_GSLB_ERRNO_START)];
}

void gslb_errno_register()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the registration is done.
    std::call_once(once, [] {
        pj_register_strerror(PJ_GSLB_ERRNO_START, PJ_GSLB_ERRNO_END - PJ_GSLB_ERRNO_START, &gslb_strerror);
    });
}

pj_status_t gslb_msg_create(gslb_msg* msg, std::uint32_t type, std::uint32_t version)
{
    // Refused before anything changes, so the caller's message is kept and no sequence number is
    // used up.
    if (!msg || !known_type(type))
        return PJ_GSLB_EINVAL;
    *msg = gslb_msg{};
    msg->type = type;
    msg->version = version;
    // The first message gets 1. An answer must carry its request's number instead, because
    // gslb_query drops answers whose number differs.
    msg->seq = ++g_seq;
    return PJ_SUCCESS;
}

pj_status_t gslb_msg_encode(const gslb_msg* msg, std::uint8_t* buf, std::size_t buf_len, std::size_t* len)
{
    if (!msg || !buf || !len)
        return PJ_GSLB_EINVAL;
    JsonPtr body = build_body(*msg);
    if (!body)
        return PJ_GSLB_ETYPE;
    std::size_t body_len = 0;
    // The text belongs to body and lives no longer than it, so it is copied out before returning.
    // The plain form adds no spacing, which leaves more of the buffer for content.
    const char* text = json_object_to_json_string_length(body.get(), JSON_C_TO_STRING_PLAIN, &body_len);
    std::size_t total = GSLB_MSG_HEADER_LEN + body_len;
    // Checked before the first write, so a message that does not fit leaves buf and *len
    // untouched. An 84-byte body needs 100 bytes.
    if (total > buf_len)
        return PJ_GSLB_ETOOSMALL;
    pj::put_be32(buf, GSLB_MSG_MAGIC);
    pj::put_be32(buf + 4, static_cast<std::uint32_t>(total));
    pj::put_be32(buf + 8, msg->type);
    pj::put_be32(buf + 12, msg->seq);
    std::memcpy(buf + GSLB_MSG_HEADER_LEN, text, body_len);
    *len = total;
    return PJ_SUCCESS;
}

pj_status_t gslb_msg_decode(gslb_msg* msg, const std::uint8_t* data, std::size_t len, std::size_t* unconsumed)
{
    // Set up front so that each failure below reports the whole input as unconsumed.
    if (unconsumed)
        *unconsumed = len;
    if (!msg || (!data && len))
        return PJ_GSLB_EINVAL;
    // Judge what has arrived so far: a wrong magic is known from the first bytes.
    static const std::uint8_t magic[4] = {static_cast<std::uint8_t>(GSLB_MSG_MAGIC >> 24),
                                          static_cast<std::uint8_t>(GSLB_MSG_MAGIC >> 16),
                                          static_cast<std::uint8_t>(GSLB_MSG_MAGIC >> 8),
                                          static_cast<std::uint8_t>(GSLB_MSG_MAGIC)};
    if (len == 0)
        return PJ_GSLB_EINCOMPLETE; // nothing yet (and no bytes to compare: data may be null)
    // Compares as many magic bytes as have arrived, so even a single wrong first byte is refused
    // without waiting for more.
    if (std::memcmp(data, magic, std::min<std::size_t>(len, 4)) != 0)
        return PJ_GSLB_EMAGIC;
    // The length word occupies bytes 4 to 7, so it can be read from 8 bytes on.
    if (len < 8)
        return PJ_GSLB_EINCOMPLETE;
    std::uint32_t total = pj::get_be32(data + 4);
    // The smallest body is "{}", which makes 18 the least total. The upper limit is applied before
    // the body arrives, so a stream reader does not go on collecting bytes for an absurd length.
    if (total < GSLB_MSG_HEADER_LEN + 2 || total > GSLB_MSG_MAX_LEN)
        return PJ_GSLB_EBADMSG;
    if (len < GSLB_MSG_HEADER_LEN)
        return PJ_GSLB_EINCOMPLETE;
    std::uint32_t type = pj::get_be32(data + 8);
    // An unknown type is refused from the header alone, without waiting for its body.
    if (!known_type(type))
        return PJ_GSLB_ETYPE;
    if (len < total)
        return PJ_GSLB_EINCOMPLETE;

    // Filled locally and moved out at the end, so a bad body leaves the caller's message as it
    // was.
    gslb_msg m;
    m.type = type;
    m.seq = pj::get_be32(data + 12);
    json_tokener* tok = json_tokener_new();
    if (!tok)
        return PJ_GSLB_EBADMSG;
    // The body has no terminating zero, hence the explicit length; the limit on total keeps it
    // within int.
    JsonPtr body(json_tokener_parse_ex(tok, reinterpret_cast<const char*>(data + GSLB_MSG_HEADER_LEN),
                                       static_cast<int>(total - GSLB_MSG_HEADER_LEN)));
    // The object must end exactly where the header says: "{}x" parses as an object but stops at 2
    // of 3 bytes and fails, and a body cut short leaves the tokener wanting more.
    bool whole = json_tokener_get_error(tok) == json_tokener_success &&
                 json_tokener_get_parse_end(tok) == total - GSLB_MSG_HEADER_LEN;
    // Freed after its error and end position have been read; the parsed object is held separately
    // by body.
    json_tokener_free(tok);
    if (!body || !whole || !json_object_is_type(body.get(), json_type_object) || !read_body(body.get(), &m))
        return PJ_GSLB_EBADMSG;
    *msg = std::move(m);
    // With 150 bytes given and a total of 100, 50 are reported, which is where the next message
    // starts for a stream reader.
    if (unconsumed)
        *unconsumed = len - total;
    return PJ_SUCCESS;
}
