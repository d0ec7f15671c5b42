#include "sip_deflate.h"

#include "pjlib/byteorder.h"

#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace pjsip_detail {

namespace {

// ---- small bodies: one fixed-code block ----------------------------------------------------------
// For the few hundred bytes of a typical SIP body, zlib spends most of its time building the
// block's Huffman trees (about the same at every level, window and memory setting). Deflate's
// fixed codes need no trees: a greedy LZ77 pass with one hash probe writes the block directly, at
// a small cost in size. The output is an ordinary zlib stream (header, one final fixed block,
// Adler-32) that any inflater reads.

struct Code {
    std::uint16_t bits; // bit-reversed, ready for the LSB-first stream
    std::uint8_t len;
};

constexpr unsigned reversed(unsigned v, int n)
{
    unsigned r = 0;
    for (int i = 0; i < n; ++i, v >>= 1)
        r = (r << 1) | (v & 1);
    return r;
}

struct FixedCodes {
    Code lit[288]{};
    constexpr FixedCodes()
    {
        for (unsigned s = 0; s < 288; ++s) {
            unsigned c = 0;
            int n = 0;
            if (s < 144) {
                c = 0x30 + s;
                n = 8;
            } else if (s < 256) {
                c = 0x190 + s - 144;
                n = 9;
            } else if (s < 280) {
                c = s - 256;
                n = 7;
            } else {
                c = 0xc0 + s - 280;
                n = 8;
            }
            lit[s] = {static_cast<std::uint16_t>(reversed(c, n)), static_cast<std::uint8_t>(n)};
        }
    }
};
constexpr FixedCodes kFixed{};

constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class BitWriter {
public:
    BitWriter(std::uint8_t* p, std::uint8_t* end) : p_(p), end_(end) {}
    void put(std::uint32_t v, int n)
    {
        if (!ok_)
            return; // out of room: the rest is dropped, finish() reports it
        acc_ |= std::uint64_t{v} << bits_;
        bits_ += n;
        while (bits_ >= 8) {
            if (p_ == end_) {
                ok_ = false;
                return;
            }
            *p_++ = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    void symbol(unsigned s) { put(kFixed.lit[s].bits, kFixed.lit[s].len); }
    // Pads the last byte; the position after it, or null when the output did not fit.
    std::uint8_t* finish()
    {
        put(0, (8 - bits_) & 7);
        return ok_ ? p_ : nullptr;
    }

private:
    std::uint8_t* p_;
    std::uint8_t* end_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    bool ok_ = true;
};

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr int kHashBits = 12;
inline unsigned hash4(const std::uint8_t* p) { return (load32(p) * 2654435761u) >> (32 - kHashBits); }

// Bodies up to this size take the fixed-code path (positions fit the 16-bit hash table).
constexpr pj_size_t kFixedMax = 4096;

int deflateFixed(const std::uint8_t* in, pj_size_t len, std::uint8_t* out, pj_size_t* out_len)
{
    if (*out_len < 2 + 1 + 4)
        return Z_BUF_ERROR;
    out[0] = 0x78; // deflate, 32 KiB window
    out[1] = 0x01; // no dictionary, check bits
    BitWriter w(out + 2, out + *out_len - 4);
    w.put(1, 1); // final block
    w.put(1, 2); // fixed codes
    std::uint16_t head[1u << kHashBits];
    std::memset(head, 0xff, sizeof head);
    pj_size_t i = 0;
    while (i + 4 <= len) {
        const unsigned h = hash4(in + i);
        const std::uint16_t cand = head[h];
        head[h] = static_cast<std::uint16_t>(i);
        if (cand == 0xffff || load32(in + cand) != load32(in + i)) {
            w.symbol(in[i++]);
            continue;
        }
        const pj_size_t max = len - i < 258 ? len - i : 258;
        pj_size_t m = 4;
        while (m < max && in[cand + m] == in[i + m])
            ++m;
        const pj_size_t dist = i - cand;
        unsigned ls = 0;
        while (ls < 28 && kLenBase[ls + 1] <= m)
            ++ls;
        w.symbol(257 + ls);
        if (kLenExtra[ls])
            w.put(static_cast<std::uint32_t>(m - kLenBase[ls]), kLenExtra[ls]);
        unsigned ds = 0;
        while (ds < 29 && kDistBase[ds + 1] <= dist)
            ++ds;
        w.put(reversed(ds, 5), 5);
        if (kDistExtra[ds])
            w.put(static_cast<std::uint32_t>(dist - kDistBase[ds]), kDistExtra[ds]);
        for (pj_size_t k = i + 1; k < i + m && k + 4 <= len; ++k)
            head[hash4(in + k)] = static_cast<std::uint16_t>(k);
        i += m;
    }
    while (i < len)
        w.symbol(in[i++]);
    w.symbol(256); // end of block
    std::uint8_t* end = w.finish();
    if (!end)
        return Z_BUF_ERROR;
    pj::put_be32(end, static_cast<std::uint32_t>(adler32(1, in, static_cast<uInt>(len))));
    *out_len = static_cast<pj_size_t>(end + 4 - out);
    return Z_OK;
}

// ---- zlib, one stream per thread and level, reset per body ---------------------------------------
struct Deflater {
    z_stream zs{};
    bool ok = false;
    explicit Deflater(int level) { ok = deflateInit(&zs, level) == Z_OK; }
    ~Deflater()
    {
        if (ok)
            deflateEnd(&zs);
    }
};

struct Inflater {
    z_stream zs{};
    bool ok = false;
    Inflater() { ok = inflateInit(&zs) == Z_OK; }
    ~Inflater()
    {
        if (ok)
            inflateEnd(&zs);
    }
};

Deflater& deflater(DeflateFor how)
{
    // Level 6 compresses the benchmark bodies as small as 9 does, at less cost; 9 stays for the
    // binary form. Each is made on a thread's first use of it.
    if (how == DeflateFor::Fast) {
        thread_local Deflater fast(6);
        return fast;
    }
    thread_local Deflater smallest(9);
    return smallest;
}

} // namespace

int deflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len, DeflateFor how)
{
    // Bytes that do not compress can come out larger in fixed codes than the room allows; zlib then
    // stores them.
    if (how == DeflateFor::Fast && in_len <= kFixedMax &&
        deflateFixed(static_cast<const std::uint8_t*>(in), in_len, static_cast<std::uint8_t*>(out), out_len) == Z_OK)
        return Z_OK;
    Deflater& d = deflater(how);
    if (!d.ok)
        return Z_MEM_ERROR;
    deflateReset(&d.zs);
    d.zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    d.zs.avail_in = static_cast<uInt>(in_len);
    d.zs.next_out = static_cast<Bytef*>(out);
    d.zs.avail_out = static_cast<uInt>(*out_len);
    int r = deflate(&d.zs, Z_FINISH);
    if (r != Z_STREAM_END)
        return r == Z_OK ? Z_BUF_ERROR : r;
    *out_len = d.zs.total_out;
    return Z_OK;
}

int inflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len)
{
    thread_local Inflater f;
    if (!f.ok)
        return Z_MEM_ERROR;
    inflateReset(&f.zs);
    f.zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    f.zs.avail_in = static_cast<uInt>(in_len);
    f.zs.next_out = static_cast<Bytef*>(out);
    f.zs.avail_out = static_cast<uInt>(*out_len);
    int r = inflate(&f.zs, Z_FINISH);
    if (r != Z_STREAM_END)
        return (r == Z_OK || (r == Z_BUF_ERROR && f.zs.avail_in == 0)) ? Z_DATA_ERROR : r;
    *out_len = f.zs.total_out;
    return Z_OK;
}

} // namespace pjsip_detail
