#include "sip_deflate.h"

#include "pjlib/byteorder.h"

#include <algorithm>
#include <bit>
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

// ---- small bodies, smallest form: one block with codes fitted to the body ------------------------
// zlib at level 9 spends most of its time on a few hundred bytes in per-stream work (resets, three
// tree builds, block flushing), not in finding matches. This pass makes the same choices on one
// block: lazy matching over hash chains (3-byte matches, as zlib's level 9), Huffman codes built for
// the body (lengths limited to 15 bits, code lengths sent run-length coded), and of dynamic codes,
// fixed codes and a stored block the smallest. The output is an ordinary zlib stream.

constexpr int kMaxCodeBits = 15;
constexpr int kMaxLenCodeBits = 7;
constexpr unsigned kLitCodes = 286; // literals, end of block, 29 length codes
constexpr unsigned kDistCodes = 30;
constexpr unsigned kLenCodeCodes = 19;
constexpr std::uint8_t kLenCodeOrder[kLenCodeCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kChainLimit = 256; // bounds the search on repetitive input; the benchmark bodies need far fewer

// The length code of every match length (3..258) and the distance code of every distance up to
// kFixedMax, looked up instead of searched.
struct CodeTables {
    std::uint8_t len[259]{};
    std::uint8_t dist[kFixedMax + 1]{};
    constexpr CodeTables()
    {
        for (unsigned m = 3, c = 0; m <= 258; ++m) {
            while (c < 28 && kLenBase[c + 1] <= m)
                ++c;
            len[m] = static_cast<std::uint8_t>(c);
        }
        for (unsigned d = 1, c = 0; d <= kFixedMax; ++d) {
            while (c < 29 && kDistBase[c + 1] <= d)
                ++c;
            dist[d] = static_cast<std::uint8_t>(c);
        }
    }
};
constexpr CodeTables kCodeOf{};

unsigned lengthCode(unsigned m) { return kCodeOf.len[m]; }
unsigned distCode(unsigned d) { return kCodeOf.dist[d]; }

// The low n bits of v in reverse order (n up to 16).
struct ByteReversal {
    std::uint8_t of[256]{};
    constexpr ByteReversal()
    {
        for (unsigned v = 0; v < 256; ++v)
            of[v] = static_cast<std::uint8_t>(reversed(v, 8));
    }
};
constexpr ByteReversal kRev{};
inline unsigned reversedFast(unsigned v, unsigned n)
{
    return ((unsigned{kRev.of[v & 0xff]} << 8) | kRev.of[(v >> 8) & 0xff]) >> (16 - n);
}

// Code lengths for the symbol frequencies `freq[0..n)`, at most `max_bits` long, into `len`. Fewer
// than two used symbols get two codes of one bit (as zlib writes them: every inflater takes that).
void buildLengths(const std::uint32_t* freq, unsigned n, int max_bits, std::uint8_t* len)
{
    // Used symbols least frequent first, ties by symbol: frequency and symbol packed in one number
    // (a body of at most kFixedMax bytes keeps a frequency within 13 bits).
    std::uint32_t key[kLitCodes];
    std::uint16_t order[kLitCodes];
    unsigned used = 0;
    for (unsigned s = 0; s < n; ++s) {
        len[s] = 0;
        if (freq[s])
            key[used++] = freq[s] << 9 | s;
    }
    if (used < 2) {
        const unsigned a = used ? (key[0] & 0x1ff) : 0;
        len[a] = 1;
        len[a == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(key, key + used);
    for (unsigned i = 0; i < used; ++i)
        order[i] = static_cast<std::uint16_t>(key[i] & 0x1ff);
    // Huffman by two queues: leaves in order, internal nodes as made (their weights never decrease).
    std::uint32_t weight[2 * kLitCodes];
    std::uint16_t parent[2 * kLitCodes];
    for (unsigned i = 0; i < used; ++i)
        weight[i] = freq[order[i]];
    unsigned leaf = 0, node = used, made = used;
    auto take = [&]() -> unsigned {
        if (leaf < used && (node == made || weight[leaf] <= weight[node]))
            return leaf++;
        return node++;
    };
    while (made < 2 * used - 1) {
        const unsigned a = take();
        const unsigned b = take();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<std::uint16_t>(made);
        ++made;
    }
    // Depths from the root down (parents are made after their children).
    std::uint8_t depth[2 * kLitCodes];
    depth[made - 1] = 0;
    unsigned count[32] = {};
    for (unsigned i = made - 1; i-- > 0;) {
        depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
        if (i < used)
            ++count[std::min<unsigned>(depth[i], static_cast<unsigned>(max_bits))];
    }
    // Lengths cut to max_bits break the Kraft sum: lengthen shorter codes until it holds again.
    std::uint32_t kraft = 0;
    for (int b = max_bits; b > 0; --b)
        kraft += count[b] << (max_bits - b);
    while (kraft > (1u << max_bits)) {
        --count[max_bits];
        for (int b = max_bits - 1; b > 0; --b) {
            if (count[b]) {
                --count[b];
                count[b + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    // The longest codes go to the least frequent symbols.
    unsigned i = 0;
    for (int b = max_bits; b > 0; --b)
        for (unsigned k = 0; k < count[b]; ++k)
            len[order[i++]] = static_cast<std::uint8_t>(b);
}

// Canonical codes for the lengths, bit-reversed for the LSB-first stream.
void buildCodes(const std::uint8_t* len, unsigned n, Code* codes)
{
    // Four counts in turn, so that one increment does not wait on the one before.
    unsigned c4[4][kMaxCodeBits + 1] = {};
    unsigned i = 0;
    for (; i + 4 <= n; i += 4) {
        ++c4[0][len[i]];
        ++c4[1][len[i + 1]];
        ++c4[2][len[i + 2]];
        ++c4[3][len[i + 3]];
    }
    for (; i < n; ++i)
        ++c4[0][len[i]];
    unsigned count[kMaxCodeBits + 1];
    for (int b = 0; b <= kMaxCodeBits; ++b)
        count[b] = c4[0][b] + c4[1][b] + c4[2][b] + c4[3][b];
    count[0] = 0;
    unsigned next[kMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b) {
        code = (code + count[b - 1]) << 1;
        next[b] = code;
    }
    for (unsigned s = 0; s < n; ++s)
        codes[s] = {static_cast<std::uint16_t>(len[s] ? reversedFast(next[len[s]]++, len[s]) : 0), len[s]};
}

struct LzSymbol {
    std::uint16_t litlen; // a literal byte, or a match length (3..258) when dist is set
    std::uint16_t dist;
};


// Run-length coding of code lengths (RFC 1951 3.2.7), as zlib does it: each tree on its own.
struct LenCodeRun {
    std::uint8_t sym;   // 0..18
    std::uint8_t extra; // value of the extra bits of 16, 17 and 18
};

unsigned runLengths(const std::uint8_t* len, unsigned n, LenCodeRun* out)
{
    unsigned k = 0;
    int prev = -1;
    unsigned count = 0;
    unsigned max_count = len[0] == 0 ? 138 : 7;
    unsigned min_count = len[0] == 0 ? 3 : 4;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned cur = len[i];
        const int next = i + 1 < n ? len[i + 1] : -1;
        if (++count < max_count && static_cast<int>(cur) == next)
            continue;
        if (count < min_count) {
            while (count--)
                out[k++] = {static_cast<std::uint8_t>(cur), 0};
        } else if (cur != 0) {
            if (static_cast<int>(cur) != prev) {
                out[k++] = {static_cast<std::uint8_t>(cur), 0};
                --count;
            }
            out[k++] = {16, static_cast<std::uint8_t>(count - 3)};
        } else if (count <= 10) {
            out[k++] = {17, static_cast<std::uint8_t>(count - 3)};
        } else {
            out[k++] = {18, static_cast<std::uint8_t>(count - 11)};
        }
        count = 0;
        prev = static_cast<int>(cur);
        if (next == 0) {
            max_count = 138;
            min_count = 3;
        } else if (static_cast<int>(cur) == next) {
            max_count = 6;
            min_count = 3;
        } else {
            max_count = 7;
            min_count = 4;
        }
    }
    return k;
}

constexpr std::uint8_t kLenCodeExtra[kLenCodeCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The body as literals and matches, with the symbol frequencies that size its codes.
struct LzParse {
    LzSymbol syms[kFixedMax + 1];
    unsigned nsyms = 0;
    std::uint32_t lfreq[kLitCodes] = {};
    std::uint32_t dfreq[kDistCodes] = {};
    std::uint32_t extra_bits = 0; // length and distance extra bits, the same in either code
};

// Matches by lazy evaluation over hash chains of 3-byte prefixes (len is at most kFixedMax).
void findMatches(const std::uint8_t* in, pj_size_t len, LzParse& lz)
{
    // The hash table about the size of the body: clearing it is a good part of the work on small ones.
    const unsigned bits = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(len)), 8, 12);
    constexpr std::uint16_t kNone = 0xffff;
    std::uint16_t head[1u << 12];
    std::uint16_t prev[kFixedMax];
    std::memset(head, 0xff, sizeof head[0] << bits);
    auto hash3 = [&](pj_size_t i) {
        return ((unsigned{in[i]} << 8) ^ (unsigned{in[i + 1]} << 4) ^ in[i + 2]) * 2654435761u >> (32 - bits);
    };
    auto insert = [&](pj_size_t i) -> unsigned {
        if (i + 3 > len)
            return kNone;
        const unsigned h = hash3(i);
        const unsigned cand = head[h];
        prev[i] = static_cast<std::uint16_t>(cand);
        head[h] = static_cast<std::uint16_t>(i);
        return cand;
    };
    // The longest match at i among the chain from `cand` that is longer than `best`.
    auto longest = [&](pj_size_t i, unsigned cand, unsigned best, unsigned* at) {
        const unsigned max = static_cast<unsigned>(std::min<pj_size_t>(258, len - i));
        if (best >= max)
            return best;
        unsigned chain = best >= 32 ? kChainLimit / 4 : kChainLimit;
        while (cand != kNone && chain-- > 0) {
            if (in[cand + best] == in[i + best] && in[cand] == in[i]) {
                unsigned m = 1;
                // Eight bytes at a time while they fit (the first differing byte is the lowest
                // differing one on a little-endian machine), then the rest one by one.
                while (std::endian::native == std::endian::little && m + 8 <= max) {
                    std::uint64_t a, b;
                    std::memcpy(&a, in + cand + m, 8);
                    std::memcpy(&b, in + i + m, 8);
                    if (a != b) {
                        m += static_cast<unsigned>(std::countr_zero(a ^ b)) / 8;
                        break;
                    }
                    m += 8;
                }
                while (m < max && in[cand + m] == in[i + m])
                    ++m;
                if (m > best) {
                    best = m;
                    *at = cand;
                    if (m >= max)
                        break;
                }
            }
            cand = prev[cand];
        }
        return best;
    };
    auto literal = [&](std::uint8_t c) {
        lz.syms[lz.nsyms++] = {c, 0};
        ++lz.lfreq[c];
    };
    auto match = [&](unsigned m, unsigned d) {
        lz.syms[lz.nsyms++] = {static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d)};
        const unsigned lc = lengthCode(m), dc = distCode(d);
        ++lz.lfreq[257 + lc];
        ++lz.dfreq[dc];
        lz.extra_bits += kLenExtra[lc] + kDistExtra[dc];
    };
    unsigned prev_len = 2, prev_at = 0;
    bool pending = false;
    pj_size_t i = 0;
    while (i < len) {
        const unsigned cand = insert(i);
        unsigned cur_len = 2, cur_at = 0;
        if (cand != kNone && prev_len < 258)
            cur_len = longest(i, cand, prev_len, &cur_at);
        if (cur_len == 3 && i - cur_at > 4096)
            cur_len = 2; // a short far match costs more than its literals
        if (prev_len >= 3 && cur_len <= prev_len) {
            match(prev_len, static_cast<unsigned>(i - 1 - prev_at));
            const pj_size_t end = i - 1 + prev_len;
            for (pj_size_t k = i + 1; k < end; ++k)
                insert(k);
            i = end;
            pending = false;
            prev_len = 2;
            continue;
        }
        if (pending)
            literal(in[i - 1]);
        pending = true;
        prev_len = cur_len;
        prev_at = cur_at;
        ++i;
    }
    if (pending)
        literal(in[len - 1]);
    ++lz.lfreq[256];
}

// The block's codes: lengths fitted to the body, their run-length form and the code-length code that
// sends them, and which of the three forms (stored, fixed, dynamic) is the smallest.
struct BlockPlan {
    std::uint8_t llen[kLitCodes], dlen[kDistCodes], clen[kLenCodeCodes];
    unsigned hlit = kLitCodes, hdist = kDistCodes, hclen = kLenCodeCodes;
    LenCodeRun runs[kLitCodes + kDistCodes];
    unsigned nruns = 0;
    bool use_fixed = false;
    std::uint64_t best_bytes = 0; // the block's size in the chosen code, header included
};

void planBlock(const LzParse& lz, BlockPlan& plan)
{
    buildLengths(lz.lfreq, kLitCodes, kMaxCodeBits, plan.llen);
    buildLengths(lz.dfreq, kDistCodes, kMaxCodeBits, plan.dlen);
    while (plan.hlit > 257 && plan.llen[plan.hlit - 1] == 0)
        --plan.hlit;
    while (plan.hdist > 1 && plan.dlen[plan.hdist - 1] == 0)
        --plan.hdist;
    const unsigned nl = runLengths(plan.llen, plan.hlit, plan.runs);
    plan.nruns = nl + runLengths(plan.dlen, plan.hdist, plan.runs + nl);
    std::uint32_t cfreq[kLenCodeCodes] = {};
    for (unsigned r = 0; r < plan.nruns; ++r)
        ++cfreq[plan.runs[r].sym];
    buildLengths(cfreq, kLenCodeCodes, kMaxLenCodeBits, plan.clen);
    while (plan.hclen > 4 && plan.clen[kLenCodeOrder[plan.hclen - 1]] == 0)
        --plan.hclen;

    // Sizes of the two coded forms, in bits after the 3-bit block header.
    std::uint64_t dyn = 5 + 5 + 4 + 3u * plan.hclen + lz.extra_bits, fix = lz.extra_bits;
    for (unsigned r = 0; r < plan.nruns; ++r)
        dyn += plan.clen[plan.runs[r].sym] + kLenCodeExtra[plan.runs[r].sym];
    for (unsigned s = 0; s < kLitCodes; ++s) {
        dyn += std::uint64_t{lz.lfreq[s]} * plan.llen[s];
        fix += std::uint64_t{lz.lfreq[s]} * kFixed.lit[s].len;
    }
    for (unsigned s = 0; s < kDistCodes; ++s) {
        dyn += std::uint64_t{lz.dfreq[s]} * plan.dlen[s];
        fix += std::uint64_t{lz.dfreq[s]} * 5;
    }
    const std::uint64_t dyn_bytes = (dyn + 3 + 7) / 8, fix_bytes = (fix + 3 + 7) / 8;
    plan.use_fixed = fix_bytes <= dyn_bytes;
    plan.best_bytes = plan.use_fixed ? fix_bytes : dyn_bytes;
}

// The zlib stream's trailer after the block ends at `end`; the stream's length into out_len.
int finishStream(const std::uint8_t* in, pj_size_t len, std::uint8_t* out, std::uint8_t* end, pj_size_t* out_len)
{
    pj::put_be32(end, static_cast<std::uint32_t>(adler32(1, in, static_cast<uInt>(len))));
    *out_len = static_cast<pj_size_t>(end + 4 - out);
    return Z_OK;
}

// A final stored block: the bytes as they are.
int writeStored(const std::uint8_t* in, pj_size_t len, std::uint8_t* out, pj_size_t* out_len)
{
    if (*out_len < 2 + 1 + 4 + len + 4)
        return Z_BUF_ERROR;
    std::uint8_t* p = out + 2;
    *p++ = 1; // final stored block, padded to the byte
    p[0] = static_cast<std::uint8_t>(len);
    p[1] = static_cast<std::uint8_t>(len >> 8);
    p[2] = static_cast<std::uint8_t>(~len);
    p[3] = static_cast<std::uint8_t>(~len >> 8);
    std::memcpy(p + 4, in, len);
    return finishStream(in, len, out, p + 4 + len, out_len);
}

// A final coded block in the planned code: its header (and dynamic code tables), the symbols, the end.
int writeCoded(const std::uint8_t* in, pj_size_t len, const LzParse& lz, const BlockPlan& plan, std::uint8_t* out,
               pj_size_t* out_len)
{
    Code lcode[kLitCodes], dcode[kDistCodes];
    BitWriter w(out + 2, out + *out_len - 4);
    w.put(1, 1); // final block
    if (plan.use_fixed) {
        w.put(1, 2);
        std::copy(kFixed.lit, kFixed.lit + kLitCodes, lcode);
        for (unsigned s = 0; s < kDistCodes; ++s)
            dcode[s] = {static_cast<std::uint16_t>(reversed(s, 5)), 5};
    } else {
        w.put(2, 2);
        buildCodes(plan.llen, kLitCodes, lcode);
        buildCodes(plan.dlen, kDistCodes, dcode);
        Code ccode[kLenCodeCodes];
        buildCodes(plan.clen, kLenCodeCodes, ccode);
        w.put(plan.hlit - 257, 5);
        w.put(plan.hdist - 1, 5);
        w.put(plan.hclen - 4, 4);
        for (unsigned k = 0; k < plan.hclen; ++k)
            w.put(plan.clen[kLenCodeOrder[k]], 3);
        for (unsigned r = 0; r < plan.nruns; ++r) {
            const LenCodeRun& run = plan.runs[r];
            w.put(ccode[run.sym].bits, ccode[run.sym].len);
            if (kLenCodeExtra[run.sym])
                w.put(run.extra, kLenCodeExtra[run.sym]);
        }
    }
    for (unsigned k = 0; k < lz.nsyms; ++k) {
        const LzSymbol& sy = lz.syms[k];
        if (sy.dist == 0) {
            w.put(lcode[sy.litlen].bits, lcode[sy.litlen].len);
            continue;
        }
        const unsigned lc = lengthCode(sy.litlen), dc = distCode(sy.dist);
        w.put(lcode[257 + lc].bits, lcode[257 + lc].len);
        if (kLenExtra[lc])
            w.put(static_cast<std::uint32_t>(sy.litlen - kLenBase[lc]), kLenExtra[lc]);
        w.put(dcode[dc].bits, dcode[dc].len);
        if (kDistExtra[dc])
            w.put(static_cast<std::uint32_t>(sy.dist - kDistBase[dc]), kDistExtra[dc]);
    }
    w.put(lcode[256].bits, lcode[256].len);
    std::uint8_t* end = w.finish();
    if (!end)
        return Z_BUF_ERROR;
    return finishStream(in, len, out, end, out_len);
}

// The smallest of the three block forms for a body of at most kFixedMax bytes.
int deflateDynamic(const std::uint8_t* in, pj_size_t len, std::uint8_t* out, pj_size_t* out_len)
{
    if (*out_len < 2 + 1 + 4)
        return Z_BUF_ERROR;
    LzParse lz;
    findMatches(in, len, lz);
    BlockPlan plan;
    planBlock(lz, plan);
    out[0] = 0x78; // deflate, 32 KiB window
    out[1] = 0xDA; // maximum compression, check bits
    if (len + 4 <= plan.best_bytes)
        return writeStored(in, len, out, out_len);
    return writeCoded(in, len, lz, plan, out, out_len);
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
    if (how == DeflateFor::Smallest && in_len <= kFixedMax &&
        deflateDynamic(static_cast<const std::uint8_t*>(in), in_len, static_cast<std::uint8_t*>(out), out_len) == Z_OK)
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
