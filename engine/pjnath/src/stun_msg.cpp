/*
 * Turns STUN messages and TURN ChannelData between structs and network bytes. The encoder and
 * decoder both choose a value's layout by asking pj_stun_attr_kind_of, so one table governs both
 * directions. Attributes keep their order, because MESSAGE-INTEGRITY and FINGERPRINT are computed
 * over the bytes before them with the header's length field set to match. Decoding first runs
 * pj_stun_msg_check on the framing; checking the integrity is a separate step that needs the raw
 * packet together with the decoded message. On a byte stream, pj_turn_stream_msg_len finds where
 * one message ends before a decoder is called.
 */
#include "pjnath/stun_msg.h"

#include "pjlib/byteorder.h"
#include "pjnath/errno.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstring>

namespace {

// Mixed into the CRC-32 by the encoder and by pj_stun_msg_check. Both sides must use the same
// value or every fingerprint fails.
constexpr pj_uint32_t kFingerprintXor = 0x5354554e;

// Rounds up to a multiple of four: 0 stays 0, 5 becomes 8, 8 stays 8. Attribute length fields hold
// the size before this rounding.
pj_size_t pad4(pj_size_t n) { return (n + 3) & ~pj_size_t{3}; }

// Writes exactly 20 bytes to out, so the caller's buffer must hold a whole SHA-1 digest.
void hmac_sha1(std::string_view key, const pj_uint8_t* data, pj_size_t len, pj_uint8_t out[20])
{
    unsigned out_len = 20;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data, len, out, &out_len);
}

pj_uint32_t crc32_of(const pj_uint8_t* data, pj_size_t len)
{
    return static_cast<pj_uint32_t>(crc32(0L, data, static_cast<uInt>(len)));
}

// Accepts the IPv4 layout alone: a zero byte, the family byte 1, two bytes of port and four of
// address. The length is tested first so that v[1] is not read from an empty value.
bool valid_address_value(pj_size_t len, const pj_uint8_t* v) { return len == 8 && v[1] == 1; }

} // namespace

// Picks the layout that encode and decode use for a type. Moving a type to another kind changes
// what is sent as well as what is accepted, and also which field of pj_stun_attr holds the value.
pj_stun_attr_kind pj_stun_attr_kind_of(pj_uint16_t type)
{
    switch (type) {
    case PJ_STUN_ATTR_MAPPED_ADDR:
    case PJ_STUN_ATTR_ALTERNATE_SERVER:
        return pj_stun_attr_kind::sockaddr;
    case PJ_STUN_ATTR_XOR_MAPPED_ADDR:
    case PJ_STUN_ATTR_XOR_PEER_ADDR:
    case PJ_STUN_ATTR_XOR_RELAYED_ADDR:
        return pj_stun_attr_kind::xor_sockaddr;
    case PJ_STUN_ATTR_PRIORITY:
    case PJ_STUN_ATTR_LIFETIME:
    case PJ_STUN_ATTR_CHANNEL_NUMBER:
    case PJ_STUN_ATTR_REQ_TRANSPORT:
        return pj_stun_attr_kind::uint32;
    case PJ_STUN_ATTR_ICE_CONTROLLED:
    case PJ_STUN_ATTR_ICE_CONTROLLING:
        return pj_stun_attr_kind::uint64;
    case PJ_STUN_ATTR_USERNAME:
    case PJ_STUN_ATTR_REALM:
    case PJ_STUN_ATTR_NONCE:
    case PJ_STUN_ATTR_SOFTWARE:
        return pj_stun_attr_kind::string;
    case PJ_STUN_ATTR_ERROR_CODE:
        return pj_stun_attr_kind::errcode;
    case PJ_STUN_ATTR_USE_CANDIDATE:
        return pj_stun_attr_kind::empty;
    case PJ_STUN_ATTR_MESSAGE_INTEGRITY:
        return pj_stun_attr_kind::msgint;
    case PJ_STUN_ATTR_FINGERPRINT:
        return pj_stun_attr_kind::fingerprint;
    case PJ_STUN_ATTR_UNKNOWN_ATTRIBUTES:
        return pj_stun_attr_kind::unknown_list;
    default:
        return pj_stun_attr_kind::bytes; // DATA and attributes this stack does not know
    }
}

const char* pj_stun_get_attr_name(pj_uint16_t type)
{
    switch (type) {
    case PJ_STUN_ATTR_MAPPED_ADDR: return "MAPPED-ADDRESS";
    case PJ_STUN_ATTR_USERNAME: return "USERNAME";
    case PJ_STUN_ATTR_MESSAGE_INTEGRITY: return "MESSAGE-INTEGRITY";
    case PJ_STUN_ATTR_ERROR_CODE: return "ERROR-CODE";
    case PJ_STUN_ATTR_UNKNOWN_ATTRIBUTES: return "UNKNOWN-ATTRIBUTES";
    case PJ_STUN_ATTR_CHANNEL_NUMBER: return "CHANNEL-NUMBER";
    case PJ_STUN_ATTR_LIFETIME: return "LIFETIME";
    case PJ_STUN_ATTR_XOR_PEER_ADDR: return "XOR-PEER-ADDRESS";
    case PJ_STUN_ATTR_DATA: return "DATA";
    case PJ_STUN_ATTR_REALM: return "REALM";
    case PJ_STUN_ATTR_NONCE: return "NONCE";
    case PJ_STUN_ATTR_XOR_RELAYED_ADDR: return "XOR-RELAYED-ADDRESS";
    case PJ_STUN_ATTR_REQ_TRANSPORT: return "REQUESTED-TRANSPORT";
    case PJ_STUN_ATTR_XOR_MAPPED_ADDR: return "XOR-MAPPED-ADDRESS";
    case PJ_STUN_ATTR_PRIORITY: return "PRIORITY";
    case PJ_STUN_ATTR_USE_CANDIDATE: return "USE-CANDIDATE";
    case PJ_STUN_ATTR_SOFTWARE: return "SOFTWARE";
    case PJ_STUN_ATTR_ALTERNATE_SERVER: return "ALTERNATE-SERVER";
    case PJ_STUN_ATTR_FINGERPRINT: return "FINGERPRINT";
    case PJ_STUN_ATTR_ICE_CONTROLLED: return "ICE-CONTROLLED";
    case PJ_STUN_ATTR_ICE_CONTROLLING: return "ICE-CONTROLLING";
    default: return "???";
    }
}

const char* pj_stun_get_method_name(pj_uint16_t method)
{
    switch (method) {
    case PJ_STUN_BINDING_METHOD: return "Binding";
    case PJ_STUN_ALLOCATE_METHOD: return "Allocate";
    case PJ_STUN_REFRESH_METHOD: return "Refresh";
    case PJ_STUN_SEND_METHOD: return "Send";
    case PJ_STUN_DATA_METHOD: return "Data";
    case PJ_STUN_CREATE_PERM_METHOD: return "CreatePermission";
    case PJ_STUN_CHANNEL_BIND_METHOD: return "ChannelBind";
    default: return "???";
    }
}

// Returns the first match, so a later duplicate of the attribute is ignored. The pointer refers to
// an element of attrs and must not be kept across a change to that list.
const pj_stun_attr* pj_stun_msg::find(pj_uint16_t attr_type) const
{
    for (const auto& a : attrs)
        if (a.type == attr_type)
            return &a;
    return nullptr;
}

// Appends without looking for an existing attribute of the same type. The order of the calls is
// the order on the wire, so MESSAGE-INTEGRITY and then FINGERPRINT have to be added last. Fill in
// the returned reference before adding another attribute, which may move the elements.
pj_stun_attr& pj_stun_msg::add(pj_uint16_t attr_type)
{
    attrs.emplace_back();
    attrs.back().type = attr_type;
    return attrs.back();
}

// The code is stored unchecked here; pj_stun_msg_encode refuses it later if it lies outside 300 to
// 699.
void pj_stun_msg::add_errcode(int code, std::string_view reason)
{
    auto& a = add(PJ_STUN_ATTR_ERROR_CODE);
    a.err_code = code;
    a.value.assign(reason);
}

void pj_stun_random_bytes(void* buf, pj_size_t len)
{
    if (RAND_bytes(static_cast<unsigned char*>(buf), static_cast<int>(len)) != 1) {
        // The CSPRNG never fails on this platform; should it, refuse to go on with predictable bytes.
        std::abort();
    }
}

// Clears whatever msg held and gives it a random transaction ID, by which the answer is later
// matched to the request.
void pj_stun_msg_create(pj_uint16_t type, pj_stun_msg* msg)
{
    *msg = pj_stun_msg{};
    msg->type = type;
    pj_stun_random_bytes(msg->tsx_id, sizeof msg->tsx_id);
}

// Keeps the method and transaction ID of the request and replaces the class, so the requester can
// find its transaction. No attributes are carried over.
void pj_stun_msg_create_response(const pj_stun_msg& req, pj_uint16_t cls, pj_stun_msg* resp)
{
    *resp = pj_stun_msg{};
    resp->type = pj_stun_msg_type(pj_stun_get_method(req.type), cls);
    std::memcpy(resp->tsx_id, req.tsx_id, sizeof resp->tsx_id);
}

// Writes the attributes in list order and signs as it goes. The key matters only if the list has a
// MESSAGE-INTEGRITY. On failure buf may be partly written and p_len is left untouched.
pj_status_t pj_stun_msg_encode(const pj_stun_msg& msg, pj_uint8_t* buf, pj_size_t cap, std::string_view key,
                               pj_size_t* p_len)
{
    if (cap < PJ_STUN_HEADER_SIZE)
        return PJ_ETOOSMALL;
    // The mask keeps the top two bits zero, which is how a receiver tells STUN from ChannelData.
    pj::put_be16(buf, msg.type & 0x3FFF);
    pj::put_be16(buf + 2, 0);
    pj::put_be32(buf + 4, PJ_STUN_MAGIC);
    std::memcpy(buf + 8, msg.tsx_id, 12);
    pj_size_t at = PJ_STUN_HEADER_SIZE;
    bool seen_mi = false, seen_fp = false;
    for (const auto& a : msg.attrs) {
        // Nothing may follow FINGERPRINT, and FINGERPRINT alone may follow MESSAGE-INTEGRITY. The
        // decoder enforces the same order, so a message breaking it is refused before it is sent.
        if (seen_fp || (seen_mi && a.type != PJ_STUN_ATTR_FINGERPRINT))
            return PJ_EINVAL;
        const auto kind = pj_stun_attr_kind_of(a.type);
        pj_size_t vlen = 0;
        switch (kind) {
        case pj_stun_attr_kind::sockaddr:
        case pj_stun_attr_kind::xor_sockaddr: vlen = 8; break;
        case pj_stun_attr_kind::uint32:
        case pj_stun_attr_kind::fingerprint: vlen = 4; break;
        case pj_stun_attr_kind::uint64: vlen = 8; break;
        case pj_stun_attr_kind::string:
        case pj_stun_attr_kind::bytes: vlen = a.value.size(); break;
        case pj_stun_attr_kind::errcode: vlen = 4 + a.value.size(); break;
        case pj_stun_attr_kind::empty: vlen = 0; break;
        case pj_stun_attr_kind::msgint: vlen = 20; break;
        case pj_stun_attr_kind::unknown_list: vlen = 2 * a.list.size(); break;
        }
        // The length field has 16 bits; a longer value would be cut off and the receiver would
        // lose its place in the message.
        if (vlen > 0xFFFF)
            return PJ_EINVAL;
        // Room is needed for the 4-byte attribute header and the padded value. A 5-byte string
        // therefore takes 4 + 8 = 12 bytes.
        if (at + 4 + pad4(vlen) > cap)
            return PJ_ETOOSMALL;
        pj_uint8_t* h = buf + at;
        pj::put_be16(h, a.type);
        pj::put_be16(h + 2, static_cast<pj_uint32_t>(vlen));
        pj_uint8_t* v = h + 4;
        // Clears the padding and the reserved bytes that the cases below do not write, such as
        // v[0] of an address and the first two bytes of an error code. They are covered by the
        // HMAC and CRC, so they must not be left to chance.
        std::memset(v, 0, pad4(vlen));
        switch (kind) {
        case pj_stun_attr_kind::sockaddr:
        case pj_stun_attr_kind::xor_sockaddr: {
            pj_uint16_t port = ntohs(a.addr.sin_port);
            pj_uint32_t ip = ntohl(a.addr.sin_addr.s_addr);
            // The XOR works on host-order numbers: the port with the upper half of the magic
            // cookie, the address with all of it. Port 3478 (0x0D96) becomes 0x0D96 ^ 0x2112 =
            // 0x2C84. The decoder repeats the same XOR to get it back.
            if (kind == pj_stun_attr_kind::xor_sockaddr) {
                port ^= static_cast<pj_uint16_t>(PJ_STUN_MAGIC >> 16);
                ip ^= PJ_STUN_MAGIC;
            }
            v[1] = 1;
            pj::put_be16(v + 2, port);
            pj::put_be32(v + 4, ip);
            break;
        }
        case pj_stun_attr_kind::uint32:
            // A channel number sits in the upper 16 bits and a transport protocol in the top byte,
            // with the rest zero. Channel 0x4000 is sent as 0x40000000 and protocol 17 as
            // 0x11000000, while u32 holds the plain number.
            if (a.type == PJ_STUN_ATTR_CHANNEL_NUMBER)
                pj::put_be32(v, a.u32 << 16);
            else if (a.type == PJ_STUN_ATTR_REQ_TRANSPORT)
                pj::put_be32(v, a.u32 << 24);
            else
                pj::put_be32(v, a.u32);
            break;
        case pj_stun_attr_kind::uint64:
            pj::put_be32(v, static_cast<pj_uint32_t>(a.u64 >> 32));
            pj::put_be32(v + 4, static_cast<pj_uint32_t>(a.u64));
            break;
        case pj_stun_attr_kind::string:
        case pj_stun_attr_kind::bytes: std::memcpy(v, a.value.data(), vlen); break;
        case pj_stun_attr_kind::errcode:
            // The hundreds digit and the remainder travel in separate bytes: 401 is sent as 4 and
            // 1.
            if (a.err_code < 300 || a.err_code > 699)
                return PJ_EINVAL;
            v[2] = static_cast<pj_uint8_t>(a.err_code / 100);
            v[3] = static_cast<pj_uint8_t>(a.err_code % 100);
            std::memcpy(v + 4, a.value.data(), a.value.size());
            break;
        case pj_stun_attr_kind::empty: break;
        case pj_stun_attr_kind::msgint:
            // The length field covers the message up to and including this attribute.
            pj::put_be16(buf + 2, static_cast<pj_uint32_t>(at + 24 - PJ_STUN_HEADER_SIZE));
            // The HMAC covers the bytes before this attribute, with the length already counting
            // it. If the attribute starts at 60, the length field reads 60 + 24 - 20 = 64 and 60
            // bytes are hashed. Setting the length afterwards would make the digest wrong for the
            // receiver.
            hmac_sha1(key, buf, at, v);
            seen_mi = true;
            break;
        case pj_stun_attr_kind::fingerprint:
            // The length must include this 8-byte attribute before the CRC is taken, as the
            // receiver computes it over the finished header. This also changes the length that the
            // HMAC saw, which pj_stun_msg_check_integrity allows for.
            pj::put_be16(buf + 2, static_cast<pj_uint32_t>(at + 8 - PJ_STUN_HEADER_SIZE));
            pj::put_be32(v, crc32_of(buf, at) ^ kFingerprintXor);
            seen_fp = true;
            break;
        case pj_stun_attr_kind::unknown_list:
            for (size_t i = 0; i < a.list.size(); ++i)
                pj::put_be16(v + 2 * i, a.list[i]);
            break;
        }
        at += 4 + pad4(vlen);
    }
    // When FINGERPRINT comes last this writes the same value as above, so the CRC stays valid.
    pj::put_be16(buf + 2, static_cast<pj_uint32_t>(at - PJ_STUN_HEADER_SIZE));
    *p_len = at;
    return PJ_SUCCESS;
}

// Checks the framing and the fingerprint without walking the attributes. Passing it does not mean
// that the message will decode.
pj_status_t pj_stun_msg_check(const pj_uint8_t* pdu, pj_size_t len, unsigned options)
{
    if (len < PJ_STUN_HEADER_SIZE)
        return PJNATH_EINSTUNMSGLEN;
    if ((pdu[0] & 0xC0) != 0)
        return PJNATH_EINSTUNMSGTYPE;
    if (pj::get_be32(pdu + 4) != PJ_STUN_MAGIC)
        return PJNATH_EINSTUNMSG;
    const pj_size_t mlen = pj::get_be16(pdu + 2);
    // Attributes are padded to four bytes, so a length that is not a multiple of four cannot be a
    // whole message.
    if (mlen % 4 != 0)
        return PJNATH_EINSTUNMSGLEN;
    // A datagram must hold exactly one message. Otherwise bytes may follow it, and the decoder
    // reports through p_parsed_len where the message ended.
    if ((options & PJ_STUN_IS_DATAGRAM) ? mlen + PJ_STUN_HEADER_SIZE != len : mlen + PJ_STUN_HEADER_SIZE > len)
        return PJNATH_EINSTUNMSGLEN;
    // A FINGERPRINT, when it is the last attribute, must match.
    const pj_size_t end = PJ_STUN_HEADER_SIZE + mlen;
    // A FINGERPRINT takes 8 bytes, so its type would be at end - 8 and its length of 4 at end - 6.
    // A message without one there passes, since the attribute is optional.
    if (mlen >= 8 && pj::get_be16(pdu + end - 8) == PJ_STUN_ATTR_FINGERPRINT && pj::get_be16(pdu + end - 6) == 4) {
        if ((crc32_of(pdu, end - 8) ^ kFingerprintXor) != pj::get_be32(pdu + end - 4))
            return PJNATH_ESTUNFINGERPRINT;
    }
    return PJ_SUCCESS;
}

// Fills msg from the packet, copying the values so that it does not depend on pdu afterwards. If
// the framing check fails msg is untouched; if an attribute is bad, msg holds what was read before
// it and should not be used.
pj_status_t pj_stun_msg_decode(const pj_uint8_t* pdu, pj_size_t len, unsigned options, pj_stun_msg* msg,
                               pj_size_t* p_parsed_len)
{
    pj_status_t st = pj_stun_msg_check(pdu, len, options);
    if (st != PJ_SUCCESS)
        return st;
    *msg = pj_stun_msg{};
    msg->type = pj::get_be16(pdu);
    std::memcpy(msg->tsx_id, pdu + 8, 12);
    const pj_size_t end = PJ_STUN_HEADER_SIZE + pj::get_be16(pdu + 2);
    pj_size_t at = PJ_STUN_HEADER_SIZE;
    bool seen_mi = false, seen_fp = false;
    while (at < end) {
        if (end - at < 4)
            return PJNATH_ESTUNINATTRLEN;
        const pj_uint16_t type = pj::get_be16(pdu + at);
        const pj_size_t vlen = pj::get_be16(pdu + at + 2);
        // Comparing with the bytes left, after the header is known to fit, avoids an underflow.
        // The padding has to be present too, even behind the last attribute.
        if (pad4(vlen) > end - at - 4)
            return PJNATH_ESTUNINATTRLEN;
        if (seen_fp)
            return PJNATH_ESTUNFINGERPOS;
        if (seen_mi && type != PJ_STUN_ATTR_FINGERPRINT)
            return PJNATH_ESTUNMSGINTPOS;
        // Bounds the work and memory that one packet can cause.
        if (msg->attrs.size() >= PJ_STUN_MAX_ATTR)
            return PJNATH_ESTUNTOOMANYATTR;
        const pj_uint8_t* v = pdu + at + 4;
        pj_stun_attr a;
        a.type = type;
        const auto kind = pj_stun_attr_kind_of(type);
        switch (kind) {
        case pj_stun_attr_kind::sockaddr:
        case pj_stun_attr_kind::xor_sockaddr: {
            // An IPv6 address has 20 value bytes and family 2. It gets its own status so that it
            // can be told from a malformed attribute.
            if (vlen == 20 && v[1] == 2)
                return PJNATH_ESTUNIPV6NOTSUPP;
            if (!valid_address_value(vlen, v))
                return vlen == 8 ? PJNATH_EINVAF : PJNATH_ESTUNINATTRLEN;
            pj_uint16_t port = pj::get_be16(v + 2);
            pj_uint32_t ip = pj::get_be32(v + 4);
            if (kind == pj_stun_attr_kind::xor_sockaddr) {
                port ^= static_cast<pj_uint16_t>(PJ_STUN_MAGIC >> 16);
                ip ^= PJ_STUN_MAGIC;
            }
            a.addr.sin_family = AF_INET;
            a.addr.sin_port = htons(port);
            a.addr.sin_addr.s_addr = htonl(ip);
            break;
        }
        case pj_stun_attr_kind::uint32:
            if (vlen != 4)
                return PJNATH_ESTUNINATTRLEN;
            a.u32 = pj::get_be32(v);
            if (type == PJ_STUN_ATTR_CHANNEL_NUMBER)
                a.u32 >>= 16;
            else if (type == PJ_STUN_ATTR_REQ_TRANSPORT)
                a.u32 >>= 24;
            break;
        case pj_stun_attr_kind::uint64:
            if (vlen != 8)
                return PJNATH_ESTUNINATTRLEN;
            a.u64 = (pj_uint64_t{pj::get_be32(v)} << 32) | pj::get_be32(v + 4);
            break;
        case pj_stun_attr_kind::string:
        case pj_stun_attr_kind::bytes: a.value.assign(reinterpret_cast<const char*>(v), vlen); break;
        case pj_stun_attr_kind::errcode:
            if (vlen < 4)
                return PJNATH_ESTUNINATTRLEN;
            // The low three bits of v[2] are the hundreds, so 4 and 20 give 420. The reason phrase
            // is what remains after the first four bytes.
            a.err_code = (v[2] & 0x07) * 100 + v[3];
            a.value.assign(reinterpret_cast<const char*>(v + 4), vlen - 4);
            break;
        case pj_stun_attr_kind::empty:
            if (vlen != 0)
                return PJNATH_ESTUNINATTRLEN;
            break;
        case pj_stun_attr_kind::msgint:
            if (vlen != 20)
                return PJNATH_ESTUNINATTRLEN;
            // Remembers where the attribute starts, because the integrity check hashes the raw
            // bytes up to here. The digest itself is not checked during decoding, as no key is
            // known yet.
            msg->msgint_offset = at;
            a.value.assign(reinterpret_cast<const char*>(v), 20);
            seen_mi = true;
            break;
        case pj_stun_attr_kind::fingerprint:
            if (vlen != 4)
                return PJNATH_ESTUNINATTRLEN;
            a.u32 = pj::get_be32(v);
            if (at + 8 != end) // pj_stun_msg_check verified it only in the last place
                return PJNATH_ESTUNFINGERPOS;
            seen_fp = true;
            break;
        case pj_stun_attr_kind::unknown_list:
            if (vlen % 2 != 0)
                return PJNATH_ESTUNINATTRLEN;
            // Two bytes per type: three unknown types have a length of 6 and are followed by 2
            // bytes of padding.
            for (pj_size_t i = 0; i < vlen; i += 2)
                a.list.push_back(pj::get_be16(v + i));
            break;
        }
        msg->attrs.push_back(std::move(a));
        at += 4 + pad4(vlen);
    }
    if (p_parsed_len)
        *p_parsed_len = end;
    return PJ_SUCCESS;
}

// Needs the same packet that msg was decoded from, because msgint_offset is a position in it. A
// message without MESSAGE-INTEGRITY is refused just like one with a wrong digest.
pj_status_t pj_stun_msg_check_integrity(const pj_uint8_t* pdu, pj_size_t len, const pj_stun_msg& msg,
                                        std::string_view key)
{
    const pj_stun_attr* mi = msg.find(PJ_STUN_ATTR_MESSAGE_INTEGRITY);
    const pj_size_t at = msg.msgint_offset;
    if (!mi || at < PJ_STUN_HEADER_SIZE || at + 24 > len)
        return PJNATH_ESTUNUNAUTH;
    // Works on a copy because the length field must read as it did when the sender signed, without
    // a FINGERPRINT that follows. With the attribute at 60 and a FINGERPRINT behind it, the packet
    // says 72 but the digest was made with 64.
    std::vector<pj_uint8_t> copy(pdu, pdu + at);
    pj::put_be16(copy.data() + 2, static_cast<pj_uint32_t>(at + 24 - PJ_STUN_HEADER_SIZE));
    pj_uint8_t digest[20];
    hmac_sha1(key, copy.data(), copy.size(), digest);
    // Constant-time comparison: the digest is a credential check.
    unsigned char diff = 0;
    for (int i = 0; i < 20; ++i)
        diff |= static_cast<unsigned char>(digest[i] ^ static_cast<pj_uint8_t>(mi->value[static_cast<size_t>(i)]));
    return diff == 0 ? PJ_SUCCESS : PJNATH_ESTUNUNAUTH;
}

// Makes the HMAC key. A short-term key is the password itself; a long-term key is the MD5 of
// "username:realm:password", which is 16 raw bytes that may include zeros, so its size has to
// travel with it.
std::string pj_stun_create_key(std::string_view realm, std::string_view username, std::string_view password,
                               bool long_term)
{
    if (!long_term)
        return std::string(password);
    std::string in;
    in.append(username).append(":").append(realm).append(":").append(password);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned md_len = 0;
    EVP_Digest(in.data(), in.size(), md, &md_len, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(md), md_len);
}

// Top bits 01, thus a first byte from 0x40 to 0x7F, mark ChannelData; STUN has 00 there.
bool pj_turn_is_channel_data(const pj_uint8_t* pdu, pj_size_t len) { return len >= 1 && (pdu[0] & 0xC0) == 0x40; }

// On success data points into pdu and lives no longer than that buffer. The outputs are left alone
// on failure.
pj_status_t pj_turn_channel_data_decode(const pj_uint8_t* pdu, pj_size_t len, bool padded, pj_uint16_t* ch,
                                        const pj_uint8_t** data, pj_size_t* data_len, pj_size_t* total_len)
{
    if (len < 1)
        return PJ_ETOOSMALL;
    if (!pj_turn_is_channel_data(pdu, len))
        return PJNATH_EINSTUNMSG;
    if (len < PJ_TURN_CHANNEL_HDR)
        return PJ_ETOOSMALL;
    const pj_size_t dlen = pj::get_be16(pdu + 2);
    // With padded set, 5 bytes of data make a total of 4 + 8 = 12; without it, 9. data_len is 5
    // either way.
    const pj_size_t total = PJ_TURN_CHANNEL_HDR + (padded ? pad4(dlen) : dlen);
    if (total > len)
        return PJ_ETOOSMALL;
    *ch = pj::get_be16(pdu);
    *data = pdu + PJ_TURN_CHANNEL_HDR;
    *data_len = dlen;
    *total_len = total;
    return PJ_SUCCESS;
}

// Pads with zeros whatever the transport, while the length field keeps the unpadded size.
pj_status_t pj_turn_channel_data_encode(pj_uint16_t ch, const void* data, pj_size_t len, pj_uint8_t* buf,
                                        pj_size_t cap, pj_size_t* p_len)
{
    const pj_size_t total = PJ_TURN_CHANNEL_HDR + pad4(len);
    if (total > cap || len > 0xFFFF)
        return PJ_ETOOBIG;
    pj::put_be16(buf, ch);
    pj::put_be16(buf + 2, static_cast<pj_uint32_t>(len));
    std::memcpy(buf + PJ_TURN_CHANNEL_HDR, data, len);
    std::memset(buf + PJ_TURN_CHANNEL_HDR + len, 0, total - PJ_TURN_CHANNEL_HDR - len);
    *p_len = total;
    return PJ_SUCCESS;
}

// Gives the full size of the message at the head of a stream: 0 means that more bytes are needed
// to tell, a negative value is a negated status. The size may exceed len, so the caller has to
// compare them before decoding.
pj_ssize_t pj_turn_stream_msg_len(const pj_uint8_t* pdu, pj_size_t len)
{
    if (len < 4)
        return 0;
    // The padding is counted in, otherwise the next message would be looked for too early.
    if ((pdu[0] & 0xC0) == 0x40)
        return static_cast<pj_ssize_t>(PJ_TURN_CHANNEL_HDR + pad4(pj::get_be16(pdu + 2)));
    if ((pdu[0] & 0xC0) != 0)
        return -PJNATH_EINSTUNMSG;
    const pj_size_t mlen = pj::get_be16(pdu + 2);
    if (mlen % 4 != 0)
        return -PJNATH_EINSTUNMSG;
    return static_cast<pj_ssize_t>(PJ_STUN_HEADER_SIZE + mlen);
}

std::string pj_sockaddr_print(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// Text that is not an IPv4 address gives an all-zero struct, which pj_sockaddr_has_addr reports as
// having no address. The copy into a string supplies the terminating zero that inet_pton needs.
sockaddr_in pj_sockaddr_in_make(std::string_view ip, pj_uint16_t port)
{
    sockaddr_in a{};
    std::string s(ip);
    if (inet_pton(AF_INET, s.c_str(), &a.sin_addr) != 1)
        return sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    return a;
}

// Compares field by field so that the filler bytes of sockaddr_in do not matter.
bool pj_sockaddr_equal(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

bool pj_sockaddr_has_addr(const sockaddr_in& a) { return a.sin_family == AF_INET && a.sin_addr.s_addr != 0; }
