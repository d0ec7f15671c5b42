/*
 * Cuts a start-code delimited H.264 stream into RTP payloads and puts received payloads back into
 * such a stream. The sending side hands out one payload per call: a pointer into the caller's bits
 * when a NAL unit fits the MTU, otherwise a fragment built in fu_buf. The caller's position and
 * the fu_* fields carry progress from call to call. The receiving side appends to the caller's
 * buffer at its position and remembers whether a fragmented unit is open. The two directions keep
 * separate state, and nothing here takes a lock.
 */
#include "pjmedia-codec/h264_packetizer.h"

#include "pjmedia/log.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* THIS_FILE = "h264_packetizer";
constexpr std::uint8_t NAL_STAP_A = 24;
constexpr std::uint8_t NAL_FU_A = 28;
constexpr std::uint8_t START_CODE[4] = {0, 0, 0, 1};

// Index of the next 00 00 01 at or after from, or len.
std::size_t find_start_code(const std::uint8_t* b, std::size_t len, std::size_t from)
{
    for (std::size_t i = from; i + 2 < len; ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)
            return i;
    return len;
}

// Callers get here before they write any output, so bits and *bits_pos are still as they were
// passed in.
pj_status_t refuse(pjmedia_h264_packetizer* p, const char* what)
{
    ++p->malformed;
    PJ_LOG(4, (THIS_FILE, "H.264 payload refused: %s", what));
    return PJ_EINVAL;
}
} // namespace

pj_status_t pjmedia_h264_packetizer_create(unsigned mtu, int mode, pjmedia_h264_packetizer* pktz)
{
    // An FU-A payload spends two bytes on headers, so 3 is the smallest MTU that still moves a
    // data byte per fragment.
    if (!pktz || mtu < 3 || mode != 1)
        return PJ_EINVAL;
    *pktz = pjmedia_h264_packetizer{};
    pktz->mtu = mtu;
    pktz->mode = mode;
    // A fragment is two header bytes plus at most mtu - 2 data bytes, so building one never
    // outgrows this reservation.
    pktz->fu_buf.reserve(mtu);
    return PJ_SUCCESS;
}

pj_status_t pjmedia_h264_packetize(pjmedia_h264_packetizer* p, const std::uint8_t* bits, std::size_t bits_len,
                                   std::size_t* bits_pos, const std::uint8_t** payload, std::size_t* payload_len)
{
    if (!p || !bits || !bits_pos || !payload || !payload_len)
        return PJ_EINVAL;
    std::size_t pos = *bits_pos;
    // While fu_active is set, fu_end is an offset into the bits of the earlier call, so the same
    // buffer and position must come back until the last fragment is out.
    if (!p->fu_active) {
        std::size_t start = 0, end = 0, next = 0;
        for (;;) { // skip empty NAL units (a start code followed only by zeros)
            const std::size_t sc = find_start_code(bits, bits_len, pos);
            if (sc >= bits_len) {
                *bits_pos = bits_len;
                return PJ_EEOF;
            }
            start = sc + 3;
            end = find_start_code(bits, bits_len, start);
            next = end;
            while (end > start && bits[end - 1] == 0) // trailing zeros and a 4-byte code's leading zero
                --end;
            if (end > start)
                break;
            pos = next;
        }
        const std::size_t nal_len = end - start;
        if (nal_len <= p->mtu) {
            *payload = bits + start;
            *payload_len = nal_len;
            *bits_pos = next >= bits_len ? bits_len : next;
            return PJ_SUCCESS;
        }
        // First FU-A fragment: the NAL header is carried in the FU indicator and header.
        const std::uint8_t hdr = bits[start];
        // With an MTU of 1000 and a unit of 2500 bytes, the 2499 bytes after the header go out as
        // 998, 998 and 503. Only units longer than the MTU get here, so the first fragment is
        // never also the last.
        const std::size_t n = std::min<std::size_t>(p->mtu - 2, nal_len - 1);
        // A NAL header of 0x65 becomes 0x7c 0x85: its top three bits join type 28, and its own
        // type 5 sits beside the start bit. Later fragments carry 0x05 and the last one 0x45.
        p->fu_buf.assign({static_cast<std::uint8_t>((hdr & 0xe0) | NAL_FU_A),
                          static_cast<std::uint8_t>(0x80 | (hdr & 0x1f))});
        p->fu_buf.insert(p->fu_buf.end(), bits + start + 1, bits + start + 1 + n);
        p->fu_active = true;
        p->fu_end = end;
        *bits_pos = start + 1 + n;
        *payload = p->fu_buf.data();
        *payload_len = p->fu_buf.size();
        return PJ_SUCCESS;
    }
    // Next FU-A fragment: the indicator and the header's type stay; S is cleared, E set on the last.
    const std::size_t n = std::min<std::size_t>(p->mtu - 2, p->fu_end - pos);
    const bool last = pos + n >= p->fu_end;
    const std::uint8_t ind = p->fu_buf[0];
    const std::uint8_t fuh = static_cast<std::uint8_t>((p->fu_buf[1] & 0x1f) | (last ? 0x40 : 0));
    p->fu_buf.assign({ind, fuh});
    p->fu_buf.insert(p->fu_buf.end(), bits + pos, bits + pos + n);
    pos += n;
    if (last) {
        p->fu_active = false;
        // fu_end left out the unit's trailing zeros; going on to the next start code steps over
        // them, and gives bits_len when no unit follows.
        const std::size_t next = find_start_code(bits, bits_len, pos);
        pos = next;
    }
    *bits_pos = pos;
    *payload = p->fu_buf.data();
    *payload_len = p->fu_buf.size();
    return PJ_SUCCESS;
}

pj_status_t pjmedia_h264_unpacketize(pjmedia_h264_packetizer* p, const std::uint8_t* payload, std::size_t len,
                                     std::uint8_t* bits, std::size_t bits_size, std::size_t* bits_pos)
{
    if (!p || !bits || !bits_pos || *bits_pos > bits_size)
        return PJ_EINVAL;
    // A loss closes the open unit, so its remaining fragments are refused until a new start
    // arrives. Bytes already written stay in bits.
    if (!payload || len == 0) {
        p->unpack_fu_open = false;
        return PJ_SUCCESS;
    }
    std::size_t pos = *bits_pos;
    const std::uint8_t type = payload[0] & 0x1f;
    if (type >= 1 && type <= 23) {
        if (bits_size - pos < 4 + len)
            return PJ_ETOOSMALL;
        std::memcpy(bits + pos, START_CODE, 4);
        std::memcpy(bits + pos + 4, payload, len);
        *bits_pos = pos + 4 + len;
        p->unpack_fu_open = false;
        return PJ_SUCCESS;
    }
    if (type == NAL_STAP_A) {
        // Check every aggregated unit first, so a bad one leaves nothing half written.
        std::size_t need = 0;
        std::size_t q = 1;
        unsigned units = 0;
        while (q < len) {
            if (len - q < 2)
                return refuse(p, "STAP-A length field cut off");
            const std::size_t n = (std::size_t{payload[q]} << 8) | payload[q + 1];
            // The test above leaves at least two bytes, so the subtraction cannot wrap. For the
            // payload 24, 0 2 a b, 0 1 c the loop accepts n = 2 and n = 1, and need ends at 6 + 5
            // = 11.
            if (n == 0 || n > len - q - 2)
                return refuse(p, "STAP-A unit length past the packet");
            need += 4 + n;
            q += 2 + n;
            ++units;
        }
        if (units == 0)
            return refuse(p, "empty STAP-A");
        if (bits_size - pos < need)
            return PJ_ETOOSMALL;
        for (q = 1; q < len;) {
            const std::size_t n = (std::size_t{payload[q]} << 8) | payload[q + 1];
            std::memcpy(bits + pos, START_CODE, 4);
            std::memcpy(bits + pos + 4, payload + q + 2, n);
            pos += 4 + n;
            q += 2 + n;
        }
        *bits_pos = pos;
        p->unpack_fu_open = false;
        return PJ_SUCCESS;
    }
    if (type == NAL_FU_A) {
        if (len < 3)
            return refuse(p, "truncated FU-A");
        const bool start = payload[1] & 0x80;
        const bool end = payload[1] & 0x40;
        const std::size_t data = len - 2;
        if (start) {
            if (bits_size - pos < 5 + data)
                return PJ_ETOOSMALL;
            std::memcpy(bits + pos, START_CODE, 4);
            // Rebuilds the header the sender split up: 0x7c 0x85 gives 0x65 again.
            bits[pos + 4] = static_cast<std::uint8_t>((payload[0] & 0xe0) | (payload[1] & 0x1f));
            pos += 5;
        } else {
            if (!p->unpack_fu_open)
                return refuse(p, "FU-A fragment without its start");
            if (bits_size - pos < data)
                return PJ_ETOOSMALL;
        }
        std::memcpy(bits + pos, payload + 2, data);
        *bits_pos = pos + data;
        p->unpack_fu_open = !end;
        return PJ_SUCCESS;
    }
    return refuse(p, "NAL type not carried in packetization-mode 1");
}
