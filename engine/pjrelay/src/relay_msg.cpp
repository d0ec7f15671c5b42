/*
 * Turns relay messages into bytes and back, and finds them in data that may hold junk or a message
 * cut short. A message is a 23-byte header with big-endian numbers, then a body whose layout
 * depends on its type. To send, pj_relay_msg_create fills the header and picks the codec, the
 * caller sets the body fields, and pj_relay_msg_encode writes everything. To receive,
 * pj_relay_msg_decode searches for the magic, checks length and type, passes the body to the codec
 * and reports where the unread bytes start. Two process-wide counters record refused messages and
 * skipped bytes.
 */
#include "pjrelay/relay_msg.h"

#include "pjlib/byteorder.h"
#include "pjlib/log.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

#define THIS_FILE "relay_msg"

namespace {

// Four characters with no terminating zero, so it has to be compared and copied with an explicit
// length, not as a C string.
constexpr char kMagic[4] = {'K', 'T', 'R', 'L'};

// Both counters are shared by whatever threads decode messages, hence atomic; nothing here resets
// them.
std::atomic<unsigned> g_malformed{0};
std::atomic<unsigned> g_skipped{0};

// Refusals in pj_relay_msg_decode end here, so one call counts, logs and passes the status on. A
// message that is merely incomplete does not come through here and is not counted as malformed.
pj_status_t drop(pj_status_t status, const char* why)
{
    ++g_malformed;
    PJ_LOG(4, (THIS_FILE, "relay message dropped: %s (%d)", why, status));
    return status;
}

// The position in this table is the type byte on the wire, so entries must not be moved: data
// messages, for example, are type 13. Unused numbers keep a null pair, which makes
// pj_relay_msg_encode and pj_relay_msg_decode answer PJRELAY_EINMSGTYPE.
const pj_relay_msg_codec kCodecs[RELAY_MSG_TYPE_MAX] = {
    {pj_relay_alloc_req_msg_decode, pj_relay_alloc_req_msg_encode},
    {pj_relay_alloc_res_msg_decode, pj_relay_alloc_res_msg_encode},
    {pj_relay_alloc_confirm_req_msg_decode, pj_relay_alloc_confirm_req_msg_encode},
    {pj_relay_alloc_confirm_res_msg_decode, pj_relay_alloc_confirm_res_msg_encode},
    {pj_relay_dealloc_req_msg_decode, pj_relay_dealloc_req_msg_encode},
    {pj_relay_e2e_heartbeat_req_msg_decode, pj_relay_e2e_heartbeat_req_msg_encode},
    {pj_relay_e2e_heartbeat_res_msg_decode, pj_relay_e2e_heartbeat_res_msg_encode},
    {pj_relay_pubaddr_req_msg_decode, pj_relay_pubaddr_req_msg_encode},
    {pj_relay_pubaddr_res_msg_decode, pj_relay_pubaddr_res_msg_encode},
    {pj_relay_server_fec_req_msg_decode, pj_relay_server_fec_req_msg_encode},
    {pj_relay_server_fec_res_msg_decode, pj_relay_server_fec_res_msg_encode},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {pj_relay_data_msg_decode, pj_relay_data_msg_encode},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {pj_relay_disconnect_req_msg_decode, pj_relay_disconnect_req_msg_encode},
    {pj_relay_connect_req_msg_decode, pj_relay_connect_req_msg_encode},
    {pj_relay_multi_alloc_req_msg_decode, pj_relay_multi_alloc_req_msg_encode},
};

// Every encoder starts by copying the 23 header bytes.
pj_status_t begin(const pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    if (!msg || !meta || !meta->buf)
        return PJRELAY_EARG;
    // Besides protecting the fixed writes below, this establishes cap >= len, which the add
    // functions rely on when they subtract the two.
    if (meta->cap < RELAY_MSG_HDR_LEN)
        return PJRELAY_EINMSG;
    pj_uint8_t* b = meta->buf;
    std::memcpy(b, msg->hdr.magic, 4);
    pj::put_be32(b + 4, msg->hdr.key);
    // Only a placeholder: the total is not known until the body is written, and
    // pj_relay_msg_encode then overwrites bytes 8 and 9.
    pj::put_be16(b + 8, msg->hdr.length);
    b[10] = msg->hdr.version;
    b[11] = msg->hdr.e2e;
    b[12] = msg->hdr.type;
    b[13] = msg->hdr.transport;
    b[14] = msg->hdr.flags;
    std::memcpy(b + 15, msg->hdr.reserved, 8);
    // The body fields are appended from offset 23 on; whatever length meta had before is
    // discarded, so a meta can be used again.
    meta->len = RELAY_MSG_HDR_LEN;
    return PJ_SUCCESS;
}

// Updates the length in the struct only. The bytes in the buffer get theirs from
// pj_relay_msg_encode, so a type's encoder should be reached through that function.
pj_status_t finish(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    msg->hdr.length = pj_uint16_t(meta->len);
    return PJ_SUCCESS;
}

// Decoders end here: bytes left over after the body are an error.
pj_status_t end(const pj_relay_msg_reader& r)
{
    return r.left ? PJRELAY_EINMSG : PJ_SUCCESS;
}

// Leaves the enclosing function with the first failing status, so it fits only in functions
// returning pj_status_t. The do/while makes it a single statement, which the unbraced for loops
// below depend on.
#define TRY(expr)                          \
    do {                                   \
        pj_status_t st_ = (expr);          \
        if (st_ != PJ_SUCCESS)             \
            return st_;                    \
    } while (0)

// Writes a zero byte, the count, then 6 bytes per address (4 for the IP, 2 for the port). Two
// addresses take 2 + 2 * 6 = 14 bytes.
pj_status_t add_addrs(const pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    if (msg->addr_count > RELAY_MSG_MAX_ADDRS)
        return PJRELAY_EINMSG;
    TRY(pj_relay_msg_add_int8(meta, 0));
    TRY(pj_relay_msg_add_int8(meta, msg->addr_count));
    for (unsigned i = 0; i < msg->addr_count; ++i) {
        TRY(pj_relay_msg_add_int32(meta, msg->addrs[i].ip));
        TRY(pj_relay_msg_add_int16(meta, msg->addrs[i].port));
    }
    return PJ_SUCCESS;
}

// Mirror of add_addrs; the leading byte is read past without looking at its value.
pj_status_t get_addrs(pj_relay_msg* msg, pj_relay_msg_reader* r)
{
    pj_uint8_t reserved = 0;
    TRY(pj_relay_msg_get_int8(r, &reserved));
    TRY(pj_relay_msg_get_int8(r, &msg->addr_count));
    // The count comes from the network, so it must be checked before it is used to index addrs.
    if (msg->addr_count > RELAY_MSG_MAX_ADDRS)
        return PJRELAY_EINMSG;
    for (unsigned i = 0; i < msg->addr_count; ++i) {
        TRY(pj_relay_msg_get_int32(r, &msg->addrs[i].ip));
        TRY(pj_relay_msg_get_int16(r, &msg->addrs[i].port));
    }
    return PJ_SUCCESS;
}

// Makes a cursor over the body without copying it; the body must outlive the cursor.
pj_relay_msg_reader reader(const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r;
    r.p = body;
    r.left = len;
    return r;
}

} // namespace

// The add functions append at meta->len and advance it. When the room is too small they write
// nothing and leave len as it was. The subtraction is written for cap >= len, so begin has to run
// first.
pj_status_t pj_relay_msg_add_int8(pj_relay_msg_meta* meta, pj_uint8_t v)
{
    if (meta->cap - meta->len < 1)
        return PJRELAY_EINMSGLEN;
    meta->buf[meta->len++] = v;
    return PJ_SUCCESS;
}

pj_status_t pj_relay_msg_add_int16(pj_relay_msg_meta* meta, pj_uint16_t v)
{
    if (meta->cap - meta->len < 2)
        return PJRELAY_EINMSGLEN;
    pj::put_be16(meta->buf + meta->len, v);
    meta->len += 2;
    return PJ_SUCCESS;
}

pj_status_t pj_relay_msg_add_int32(pj_relay_msg_meta* meta, pj_uint32_t v)
{
    if (meta->cap - meta->len < 4)
        return PJRELAY_EINMSGLEN;
    pj::put_be32(meta->buf + meta->len, v);
    meta->len += 4;
    return PJ_SUCCESS;
}

// The get functions consume bytes from the front of the reader. On PJRELAY_EINMSGLEN neither the
// reader nor *v changes, so the target keeps its earlier value.
pj_status_t pj_relay_msg_get_int8(pj_relay_msg_reader* r, pj_uint8_t* v)
{
    if (r->left < 1)
        return PJRELAY_EINMSGLEN;
    *v = r->p[0];
    r->p += 1;
    r->left -= 1;
    return PJ_SUCCESS;
}

pj_status_t pj_relay_msg_get_int16(pj_relay_msg_reader* r, pj_uint16_t* v)
{
    if (r->left < 2)
        return PJRELAY_EINMSGLEN;
    *v = pj::get_be16(r->p);
    r->p += 2;
    r->left -= 2;
    return PJ_SUCCESS;
}

pj_status_t pj_relay_msg_get_int32(pj_relay_msg_reader* r, pj_uint32_t* v)
{
    if (r->left < 4)
        return PJRELAY_EINMSGLEN;
    *v = pj::get_be32(r->p);
    r->p += 4;
    r->left -= 4;
    return PJ_SUCCESS;
}

// Sets up the header and codec for sending. The version, the reserved bytes and the body fields
// are left alone and remain the caller's to set. A type with a null codec pair is accepted here
// and refused at encoding.
pj_status_t pj_relay_msg_create(pj_relay_msg* msg, pj_uint32_t key, pj_uint8_t type, pj_uint8_t e2e,
                                pj_uint8_t transport, bool caller, bool flag1, bool flag2)
{
    assert(msg && type < RELAY_MSG_TYPE_MAX);
    // Repeats the assert's condition because asserts disappear in builds with NDEBUG, and type
    // indexes kCodecs below.
    if (!msg || type >= RELAY_MSG_TYPE_MAX)
        return PJRELAY_EARG;
    std::memcpy(msg->hdr.magic, kMagic, 4);
    msg->hdr.key = key;
    msg->hdr.length = 0;
    msg->hdr.e2e = e2e;
    msg->hdr.type = type;
    msg->hdr.transport = transport;
    // The flags are added to those already in msg, so a message that is used again keeps the bits
    // of its earlier use.
    msg->hdr.flags = pj_uint8_t(msg->hdr.flags | (caller ? RELAY_MSG_FLAG_CALLER : 0) |
                                (flag1 ? RELAY_MSG_FLAG_0x01 : 0) | (flag2 ? RELAY_MSG_FLAG_0x02 : 0));
    msg->codec = &kCodecs[type];
    return PJ_SUCCESS;
}

// Needs a message whose codec was set by pj_relay_msg_create or by a decode. On failure the buffer
// may already hold a header and part of a body, so its content must not be sent.
pj_status_t pj_relay_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    if (!msg || !meta || !meta->buf)
        return PJRELAY_EARG;
    if (!msg->codec || !msg->codec->encode)
        return PJRELAY_EINMSGTYPE;
    pj_status_t st = msg->codec->encode(msg, meta);
    if (st != PJ_SUCCESS)
        return st;
    // Now that the body is complete, the real total replaces the value begin wrote. It counts the
    // header too: a message without a body has length 23.
    pj::put_be16(meta->buf + 8, static_cast<std::uint32_t>(meta->len));
    msg->hdr.length = pj_uint16_t(meta->len);
    return PJ_SUCCESS;
}

// Decodes the first message found in data. PJRELAY_EINMSGUNEND means that a plausible start was
// found but its end has not arrived: keep the bytes from next on, append more and call again.
// After other failures next tells where to go on. A failing body can leave msg partly filled, so
// use it only on success.
pj_status_t pj_relay_msg_decode(pj_relay_msg* msg, const pj_uint8_t* data, pj_size_t len, pj_relay_msg_next* next)
{
    // The default answer is that all input was consumed. It stands for input shorter than 4 bytes;
    // the later exits replace it.
    if (next) {
        next->buf = data ? data + len : nullptr;
        next->len = 0;
    }
    if (!msg || !data)
        return PJRELAY_EARG;
    if (len < 4)
        return drop(PJRELAY_EINMSG, "shorter than the magic");

    pj_size_t at = 0;
    bool found = false;
    pj_uint16_t msg_len = 0;
    // Tries each offset that still has 4 bytes for the magic. The bound is written as len - i
    // because i never passes len, so the subtraction cannot wrap.
    for (pj_size_t i = 0; len - i >= 4; ++i) {
        if (std::memcmp(data + i, kMagic, 4) != 0) {
            if (i == 0)
                PJ_LOG(3, (THIS_FILE, "relay data header error, start with '%c'", data[0]));
            continue;
        }
        pj_size_t remaining = len - i;
        // The magic is there but the length field may not be, so nothing more can be judged yet.
        // Next starts at the magic and only the i bytes before it count as skipped.
        if (remaining < RELAY_MSG_HDR_LEN) {
            if (next) {
                next->buf = data + i;
                next->len = remaining;
            }
            g_skipped += unsigned(i);
            return PJRELAY_EINMSGUNEND;
        }
        msg_len = pj::get_be16(data + i + 8);
        if (msg_len < RELAY_MSG_HDR_LEN) {
            // Not a message start: a length shorter than the header would consume nothing.
            PJ_LOG(4, (THIS_FILE, "relay msg length exception, msg_len = %u, data_len = %u", unsigned(msg_len),
                       unsigned(remaining)));
            continue;
        }
        // The whole message is present. This also accepts lengths above the maximum; the check
        // further down refuses them, and by then next already points behind them.
        if (msg_len <= remaining) {
            at = i;
            found = true;
            break;
        }
        // An allowed length with too few bytes, for example 200 announced and 120 present, is
        // worth waiting for. A larger one is not: waiting for 60000 bytes on the word of a damaged
        // header would stall the stream, so the search goes on behind it.
        if (msg_len < RELAY_MSG_MAX_LEN + 1) {
            if (next) {
                next->buf = data + i;
                next->len = remaining;
            }
            g_skipped += unsigned(i);
            return PJRELAY_EINMSGUNEND;
        }
        PJ_LOG(3, (THIS_FILE, "relay msg length exception, msg_len = %u, data_len = %u", unsigned(msg_len),
                   unsigned(remaining)));
    }
    if (!found) {
        // Keep the last bytes: they may begin a magic whose rest has not arrived yet.
        pj_size_t keep = std::min<pj_size_t>(len, 3);
        if (next) {
            next->buf = data + len - keep;
            next->len = keep;
        }
        // With 10 bytes and no magic, 3 are kept, next starts at offset 7 and 7 are counted as
        // skipped.
        g_skipped += unsigned(len - keep);
        return drop(PJRELAY_EINMSG, "no message found");
    }
    g_skipped += unsigned(at);
    const pj_uint8_t* m = data + at;
    // Set before the type and body are checked, so a refused message is stepped over as a whole
    // and the one behind it can still be read.
    if (next) {
        next->buf = m + msg_len;
        next->len = len - at - msg_len;
    }
    // The transport byte and the reserved bytes are not taken over; msg keeps what it had there.
    // The version must be set before the body is decoded, since the multi alloc decoder depends on
    // it.
    std::memcpy(msg->hdr.magic, m, 4);
    msg->hdr.key = pj::get_be32(m + 4);
    msg->hdr.length = msg_len;
    msg->hdr.e2e = m[11];
    msg->hdr.type = m[12];
    msg->hdr.flags = m[14];
    msg->hdr.version = m[10];
    if (std::memcmp(msg->hdr.magic, kMagic, 4) != 0)
        return drop(PJRELAY_EINMSG, "magic");
    // The search guarantees msg_len of at least 23, so the subtraction cannot go below zero. A
    // complete message of 2000 bytes ends here.
    if (msg_len - RELAY_MSG_HDR_LEN > RELAY_MSG_MAX_LEN - RELAY_MSG_HDR_LEN)
        return drop(PJRELAY_EINMSGLEN, "length above 1500");
    // The range test must come first, as it guards the table access after it.
    if (msg->hdr.type >= RELAY_MSG_TYPE_MAX || !kCodecs[msg->hdr.type].decode)
        return drop(PJRELAY_EINMSGTYPE, "type");
    msg->codec = &kCodecs[msg->hdr.type];
    pj_status_t st = msg->codec->decode(msg, m + RELAY_MSG_HDR_LEN, msg_len - RELAY_MSG_HDR_LEN);
    if (st != PJ_SUCCESS)
        return drop(st, "body");
    return PJ_SUCCESS;
}

// ---- per type ----

pj_status_t pj_relay_alloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(add_addrs(msg, meta));
    TRY(pj_relay_msg_add_int8(meta, 0));
    return finish(msg, meta);
}

// The address list is followed by one reserved byte, so a request with one address has a body of 2
// + 6 + 1 = 9 bytes.
pj_status_t pj_relay_alloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(get_addrs(msg, &r));
    pj_uint8_t reserved = 0;
    TRY(pj_relay_msg_get_int8(&r, &reserved));
    return end(r);
}

pj_status_t pj_relay_alloc_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    if (msg->key_count > RELAY_MSG_MAX_KEYS)
        return PJRELAY_EINMSG;
    TRY(pj_relay_msg_add_int8(meta, msg->result));
    TRY(pj_relay_msg_add_int8(meta, msg->key_count));
    for (unsigned i = 0; i < msg->key_count; ++i)
        TRY(pj_relay_msg_add_int32(meta, msg->keys[i]));
    return finish(msg, meta);
}

pj_status_t pj_relay_alloc_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int8(&r, &msg->result));
    // Cleared first because a zero result reads no count, and one left from an earlier use of msg
    // would look like received keys.
    msg->key_count = 0;
    if (msg->result != 0) {
        TRY(pj_relay_msg_get_int8(&r, &msg->key_count));
        // Bounds the loop below, which writes into keys as many times as the sender says.
        if (msg->key_count > RELAY_MSG_MAX_KEYS)
            return PJRELAY_EINMSG;
        for (unsigned i = 0; i < msg->key_count; ++i)
            TRY(pj_relay_msg_get_int32(&r, &msg->keys[i]));
    }
    return end(r);
}

// The body is the 4-byte component key, which makes the message 27 bytes long. Dealloc requests
// use the same layout through this function, so a change here alters both.
pj_status_t pj_relay_alloc_confirm_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int32(meta, msg->component_key));
    return finish(msg, meta);
}

pj_status_t pj_relay_alloc_confirm_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int32(&r, &msg->component_key));
    return end(r);
}

pj_status_t pj_relay_alloc_confirm_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int8(meta, msg->result));
    return finish(msg, meta);
}

// The result byte is handed on as received; what it means is left to the caller.
pj_status_t pj_relay_alloc_confirm_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int8(&r, &msg->result));
    return end(r);
}

pj_status_t pj_relay_dealloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    return pj_relay_alloc_confirm_req_msg_encode(msg, meta);
}

pj_status_t pj_relay_dealloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    return pj_relay_alloc_confirm_req_msg_decode(msg, body, len);
}

// The body is the sequence number and 4 zero bytes, 6 in all. The response carries only the
// number, so the two layouts are not interchangeable.
pj_status_t pj_relay_e2e_heartbeat_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int16(meta, msg->seq));
    TRY(pj_relay_msg_add_int32(meta, 0));
    return finish(msg, meta);
}

pj_status_t pj_relay_e2e_heartbeat_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    pj_uint32_t reserved = 0;
    TRY(pj_relay_msg_get_int16(&r, &msg->seq));
    TRY(pj_relay_msg_get_int32(&r, &reserved));
    return end(r);
}

pj_status_t pj_relay_e2e_heartbeat_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int16(meta, msg->seq));
    return finish(msg, meta);
}

// Expects exactly 2 bytes; a request's 6-byte body would fail at end with 4 bytes left over.
pj_status_t pj_relay_e2e_heartbeat_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int16(&r, &msg->seq));
    return end(r);
}

// Shares the heartbeat response's body, a bare sequence number. Only the type byte in the header
// tells them apart, and a change to that layout changes this message as well.
pj_status_t pj_relay_pubaddr_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    return pj_relay_e2e_heartbeat_res_msg_encode(msg, meta);
}

pj_status_t pj_relay_pubaddr_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    return pj_relay_e2e_heartbeat_res_msg_decode(msg, body, len);
}

pj_status_t pj_relay_pubaddr_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int16(meta, msg->seq));
    TRY(pj_relay_msg_add_int32(meta, msg->pub_ip));
    TRY(pj_relay_msg_add_int16(meta, msg->pub_port));
    return finish(msg, meta);
}

// The body is 8 bytes: sequence number, IP and port. The get functions convert from big-endian, so
// pub_ip and pub_port end up in host order.
pj_status_t pj_relay_pubaddr_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int16(&r, &msg->seq));
    TRY(pj_relay_msg_get_int32(&r, &msg->pub_ip));
    TRY(pj_relay_msg_get_int16(&r, &msg->pub_port));
    return end(r);
}

// Fields of 4, 2 and 1 bytes, 7 in all; the response below has the same first two and no last
// byte.
pj_status_t pj_relay_server_fec_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int32(meta, msg->fec_u32));
    TRY(pj_relay_msg_add_int16(meta, msg->fec_u16));
    TRY(pj_relay_msg_add_int8(meta, msg->fec_u8));
    return finish(msg, meta);
}

pj_status_t pj_relay_server_fec_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int32(&r, &msg->fec_u32));
    TRY(pj_relay_msg_get_int16(&r, &msg->fec_u16));
    TRY(pj_relay_msg_get_int8(&r, &msg->fec_u8));
    return end(r);
}

pj_status_t pj_relay_server_fec_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(pj_relay_msg_add_int32(meta, msg->fec_u32));
    TRY(pj_relay_msg_add_int16(meta, msg->fec_u16));
    return finish(msg, meta);
}

pj_status_t pj_relay_server_fec_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int32(&r, &msg->fec_u32));
    TRY(pj_relay_msg_get_int16(&r, &msg->fec_u16));
    return end(r);
}

// The body is a 4-byte payload length followed by the payload. The payload is copied into the
// buffer, so msg->data is needed only during the call.
pj_status_t pj_relay_data_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    if (!msg->data && msg->data_len)
        return PJRELAY_EARG;
    // Checks the whole message at once, because the memcpy below bypasses the add functions and
    // their checks. The comparison asks for one byte more than the message: a payload of 100 makes
    // 127 bytes and needs a capacity of at least 128. The cast makes the sum in pj_size_t.
    if (meta->cap <= pj_size_t(RELAY_MSG_HDR_LEN) + 4 + msg->data_len)
        return PJRELAY_EINMSGLEN;
    TRY(pj_relay_msg_add_int32(meta, msg->data_len));
    // An empty payload may come with a null pointer, which must not be given to memcpy even for
    // zero bytes.
    if (msg->data_len)
        std::memcpy(meta->buf + meta->len, msg->data, msg->data_len);
    meta->len += msg->data_len;
    return finish(msg, meta);
}

pj_status_t pj_relay_data_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(pj_relay_msg_get_int32(&r, &msg->data_len));
    // The inner length comes from the sender; without this check data could reach beyond the
    // message.
    if (msg->data_len > r.left)
        return PJRELAY_EINMSGLEN;
    // Points into the caller's buffer instead of copying, so the payload is valid only as long as
    // that buffer is neither changed nor freed.
    msg->data = r.p;
    r.p += msg->data_len;
    r.left -= msg->data_len;
    // The two lengths must agree exactly: in a body of 104 bytes a payload length of 100 passes,
    // while 99 leaves a byte over and is refused.
    return end(r);
}

// No body at all: the message is the 23-byte header, and the type says the rest. Connect requests
// are built the same way.
pj_status_t pj_relay_disconnect_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    return finish(msg, meta);
}

pj_status_t pj_relay_disconnect_req_msg_decode(pj_relay_msg*, const pj_uint8_t*, pj_size_t len)
{
    return len ? PJRELAY_EINMSG : PJ_SUCCESS;
}

pj_status_t pj_relay_connect_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    return pj_relay_disconnect_req_msg_encode(msg, meta);
}

pj_status_t pj_relay_connect_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    return pj_relay_disconnect_req_msg_decode(msg, body, len);
}

// Writes the address list, then a count and one kind byte per transport, then in one version also
// the keys.
pj_status_t pj_relay_multi_alloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta)
{
    TRY(begin(msg, meta));
    TRY(add_addrs(msg, meta));
    if (msg->tp_count > RELAY_MSG_MAX_TRANSPORTS)
        return PJRELAY_EINMSG;
    TRY(pj_relay_msg_add_int8(meta, msg->tp_count));
    for (unsigned i = 0; i < msg->tp_count; ++i)
        TRY(pj_relay_msg_add_int8(meta, msg->tp_kinds[i]));
    // Two keys per transport, so 3 transports add 6 keys or 24 bytes. No key count is written and
    // msg->key_count is not consulted: the caller must have filled 2 * tp_count keys.
    if (msg->hdr.version == RELAY_MSG_WITHOUT_GSLB_VERSION && msg->tp_count > 0) {
        for (unsigned i = 0; i < 2u * msg->tp_count; ++i)
            TRY(pj_relay_msg_add_int32(meta, msg->keys[i]));
    }
    return finish(msg, meta);
}

pj_status_t pj_relay_multi_alloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len)
{
    pj_relay_msg_reader r = reader(body, len);
    TRY(get_addrs(msg, &r));
    TRY(pj_relay_msg_get_int8(&r, &msg->tp_count));
    if (msg->tp_count > RELAY_MSG_MAX_TRANSPORTS)
        return PJRELAY_EINMSG;
    for (unsigned i = 0; i < msg->tp_count; ++i)
        TRY(pj_relay_msg_get_int8(&r, &msg->tp_kinds[i]));
    msg->key_count = 0;
    // The version from the header decides whether keys follow; the count is derived from tp_count
    // because the wire does not carry it. The limit on tp_count above therefore also bounds the
    // writes into keys, which needs room for twice RELAY_MSG_MAX_TRANSPORTS.
    if (msg->hdr.version == RELAY_MSG_WITHOUT_GSLB_VERSION && msg->tp_count > 0) {
        msg->key_count = pj_uint8_t(2 * msg->tp_count);
        for (unsigned i = 0; i < msg->key_count; ++i)
            TRY(pj_relay_msg_get_int32(&r, &msg->keys[i]));
    }
    return end(r);
}

// ---- status texts ----

namespace {
struct err_text {
    pj_status_t code;
    const char* text;
};
// Must stay sorted by ascending code, since pjrelay_strerror searches it by bisection; an entry
// out of order may not be found.
const err_text kTexts[] = {
    {PJRELAY_EARG, "Invalid arg in pjrelay (PJRELAY_EARG)"},
    {PJRELAY_EINMSG, "Error at relay message (PJRELAY_EINMSG)"},
    {PJRELAY_EINMSGLEN, "Error length at relay message (PJRELAY_EINMSGLEN)"},
    {PJRELAY_EINMSGTYPE, "Error type at relay message (PJRELAY_EINMSGTYPE)"},
    {PJRELAY_EINMSGUNEND, "Relay message not end (PJRELAY_EINMSGUNEND)"},
    {PJRELAY_EINSESSIONARG, "Invalid arg in relay session (PJRELAY_EINSESSIONARG)"},
    {PJRELAY_ESESSIONCREATE, "Error at relay session create (PJRELAY_ESESSIONCREATE)"},
    {PJRELAY_ESESSIONCHANNELTYPE, "Error at relay session channel type (PJRELAY_ESESSIONCHANNELTYPE)"},
    {PJRELAY_ESESSIONNOTREADY, "Relay session not ready (PJRELAY_ESESSIONNOTREADY)"},
    {PJRELAY_ESESSIONIVALIDOP, "Invalid op at relay session (PJRELAY_ESESSIONIVALIDOP)"},
    {PJRELAY_ESESSIONTIMEOUT, "Relay session timeout (PJRELAY_ESESSIONTIMEOUT)"},
    {PJRELAY_ESESSIONTIMER, "Error at timer of relay session (PJRELAY_ESESSIONTIMER)"},
    {PJRELAY_ESESSIONALLOC, "Error at relay path alloc (PJRELAY_ESESSIONALLOC)"},
    {PJRELAY_ESESSIONINVALIDPROTO, "Invalid proto at relay session (PJRELAY_ESESSIONINVALIDPROTO)"},
    {PJRELAY_ESESSIONPEERDEAD, "Relay session peer is dead (PJRELAY_ESESSIONPEERDEAD)"},
};
} // namespace

// The static local makes the registration run once, even with concurrent first calls; later calls
// get the stored result, a failure included. An already registered range counts as success.
pj_status_t pjrelay_init()
{
    static const pj_status_t status = pj_register_strerror(PJRELAY_ERRNO_START, 299, &pjrelay_strerror);
    return status == PJ_EEXISTS ? PJ_SUCCESS : status;
}

// Returns a text for whatever code it is given, falling back to one with the number in it.
std::string pjrelay_strerror(pj_status_t status)
{
    const err_text* b = std::begin(kTexts);
    const err_text* e = std::end(kTexts);
    const err_text* it = std::lower_bound(b, e, status, [](const err_text& t, pj_status_t c) { return t.code < c; });
    // lower_bound gives the first entry not below status, which may be a different code or the end
    // of the table, so both must be ruled out.
    if (it != e && it->code == status)
        return it->text;
    return "Unknown pjrelay error " + std::to_string(status);
}

// The counters are read one after the other, so while another thread is decoding the two values
// may not belong to the same moment.
pj_relay_msg_stats pj_relay_msg_get_stats()
{
    pj_relay_msg_stats s;
    s.malformed = g_malformed;
    s.skipped_bytes = g_skipped;
    return s;
}
