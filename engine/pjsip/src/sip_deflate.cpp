#include "sip_deflate.h"

#include "pjlib/byteorder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    void put(std::uint64_t v, unsigned n) // n at most 32
    {
        if (!ok_)
            return; // out of room: the rest is dropped, finish() reports it
        acc_ |= v << bits_;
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

// The same stream with fewer steps per put: bits gather in a 64-bit word and leave four bytes at a
// time, the room checked only then.
class WordBitWriter {
public:
    WordBitWriter(std::uint8_t* p, std::uint8_t* end) : p_(p), end_(end) {}
    void put(std::uint64_t v, unsigned n) // n at most 32
    {
        acc_ |= v << bits_;
        bits_ += n;
        if (bits_ >= 32) {
            if (end_ - p_ >= 4) {
                const auto low = static_cast<std::uint32_t>(acc_);
                std::memcpy(p_, &low, 4); // little-endian order, as the stream wants it
                p_ += 4;
            } else {
                ok_ = false;
            }
            acc_ >>= 32;
            bits_ -= 32;
        }
    }
    // Pads the last byte; the position after it, or null when the output did not fit.
    std::uint8_t* finish()
    {
        for (; ok_ && bits_ > 0; bits_ -= std::min(bits_, 8u), acc_ >>= 8) {
            if (p_ == end_)
                return nullptr;
            *p_++ = static_cast<std::uint8_t>(acc_);
        }
        return ok_ ? p_ : nullptr;
    }

private:
    std::uint8_t* p_;
    std::uint8_t* end_;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
    bool ok_ = true;
};

// The Adler-32 of a body (RFC 1950), as zlib's adler32(1, ...) gives it: with SSE2 sixteen bytes a
// step (the byte sums by sum of absolute differences, the weighted sums by multiply-add), the sums
// reduced once per 5552 bytes, where they could first overflow.
std::uint32_t adler32Of(const std::uint8_t* p, std::size_t n)
{
    constexpr std::uint32_t kMod = 65521;
    constexpr std::size_t kBlock = 5552;
    std::uint64_t a = 1, b = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wlo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i whi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto sum = [](__m128i v) {
        alignas(16) std::uint32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
        return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
    };
    while (n >= 16) {
        const std::size_t block = std::min(n, kBlock) & ~std::size_t{15};
        // Per 16 bytes: the sum of the bytes before them (each counts 16 times more in b), their
        // own sum, and their sum weighted 16 down to 1.
        __m128i before = zero, bytes = zero, weighted = zero;
        for (std::size_t k = 0; k < block; k += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            before = _mm_add_epi32(before, bytes);
            bytes = _mm_add_epi32(bytes, _mm_sad_epu8(c, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(c, zero), wlo));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(c, zero), whi));
        }
        b = (b + block * a + 16 * sum(before) + sum(weighted)) % kMod;
        a = (a + sum(bytes)) % kMod;
        p += block;
        n -= block;
    }
#endif
    while (n > 0) {
        const std::size_t block = std::min(n, kBlock);
        for (std::size_t k = 0; k < block; ++k) {
            a += p[k];
            b += a;
        }
        a %= kMod;
        b %= kMod;
        p += block;
        n -= block;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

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
    pj::put_be32(end, static_cast<std::uint32_t>(adler32Of(in, len)));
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

// Sorts the packed keys (frequency << 9 | symbol) of the used symbols, which come in symbol order,
// into `out`. A few keys by insertion; more, the many of small frequency by counting, stably, so ties
// stay in symbol order, and the few frequent ones after them by comparison. Keys are distinct, so
// every way gives the same order.
void sortKeys(const std::uint32_t* key, unsigned used, std::uint32_t* out)
{
    if (used <= 24) {
        for (unsigned i = 0; i < used; ++i) {
            const std::uint32_t k = key[i];
            unsigned j = i;
            for (; j > 0 && out[j - 1] > k; --j)
                out[j] = out[j - 1];
            out[j] = k;
        }
        return;
    }
    constexpr unsigned kSmall = 64;
    unsigned at[kSmall + 1] = {};
    unsigned nbig = 0;
    unsigned top = 0; // the largest small frequency: the sums stop there
    for (unsigned i = 0; i < used; ++i) {
        const unsigned f = key[i] >> 9;
        if (f < kSmall) {
            ++at[f + 1];
            top = std::max(top, f);
        } else {
            ++nbig;
        }
    }
    for (unsigned f = 1; f <= top; ++f)
        at[f] += at[f - 1];
    std::uint32_t* big = out + (used - nbig);
    unsigned b = 0;
    for (unsigned i = 0; i < used; ++i) {
        const unsigned f = key[i] >> 9;
        if (f < kSmall)
            out[at[f]++] = key[i];
        else
            big[b++] = key[i];
    }
    std::sort(big, big + nbig);
}

// The symbols of a code that occur, in increasing order; every loop over a code's symbols goes over
// these only (a small body uses a few dozen of the 286 literal and length symbols).
struct UsedSymbols {
    std::uint16_t sym[kLitCodes];
    unsigned n = 0;
    std::uint16_t per_len[kMaxCodeBits + 1] = {}; // how many symbols have each code length, once built
};

UsedSymbols usedSymbols(const std::uint32_t* freq, unsigned n)
{
    UsedSymbols u;
    unsigned s = 0;
#if defined(__SSE2__)
    // Sixteen counts a step into a mask of the used ones, then the mask's bits in order.
    const __m128i zero = _mm_setzero_si128();
    for (; s + 16 <= n; s += 16) {
        const auto* f = reinterpret_cast<const __m128i*>(freq + s);
        const __m128i z01 = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(f), zero),
                                            _mm_cmpeq_epi32(_mm_loadu_si128(f + 1), zero));
        const __m128i z23 = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(f + 2), zero),
                                            _mm_cmpeq_epi32(_mm_loadu_si128(f + 3), zero));
        unsigned used = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(z01, z23))) & 0xffffu;
        for (; used != 0; used &= used - 1)
            u.sym[u.n++] = static_cast<std::uint16_t>(s + static_cast<unsigned>(std::countr_zero(used)));
    }
#endif
    for (; s < n; ++s) {
        u.sym[u.n] = static_cast<std::uint16_t>(s);
        u.n += freq[s] != 0;
    }
    return u;
}

// Code lengths for the symbol frequencies `freq[0..n)` (the used ones in `u`), at most `max_bits`
// long, into `len`. Fewer than two used symbols get two codes of one bit (as zlib writes them: every
// inflater takes that); the second joins `u`.
void buildLengths(const std::uint32_t* freq, unsigned n, int max_bits, UsedSymbols& u, std::uint8_t* len)
{
    std::fill(len, len + n, std::uint8_t{0});
    if (u.n < 2) {
        const unsigned a = u.n ? u.sym[0] : 0, b = a == 0 ? 1 : 0;
        len[a] = 1;
        len[b] = 1;
        u.sym[0] = static_cast<std::uint16_t>(std::min(a, b)); // the second code is used too
        u.sym[1] = static_cast<std::uint16_t>(std::max(a, b));
        u.n = 2;
        u.per_len[1] = 2;
        return;
    }
    // Used symbols least frequent first, ties by symbol: frequency and symbol packed in one number
    // (a body of at most kFixedMax bytes keeps a frequency within 13 bits).
    std::uint32_t unsorted[kLitCodes], key[kLitCodes];
    const unsigned used = u.n;
    for (unsigned i = 0; i < used; ++i)
        unsorted[i] = freq[u.sym[i]] << 9 | u.sym[i];
    sortKeys(unsorted, used, key);
    // Huffman in place (Moffat and Katajainen): the leaves' weights in order, merged two at a time
    // from the front, each internal node taking the place of a leaf already used and holding its
    // parent's index until the depths replace them. On equal weights a leaf goes before an internal
    // node, as a two-queue build takes them; only how many leaves each depth holds is kept.
    std::uint32_t a[kLitCodes];
    for (unsigned i = 0; i < used; ++i)
        a[i] = key[i] >> 9;
    a[0] += a[1];
    unsigned root = 0, leaf = 2;
    for (unsigned next = 1; next < used - 1; ++next) {
        if (leaf >= used || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= used || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    a[used - 2] = 0;
    for (unsigned next = used - 2; next-- > 0;)
        a[next] = a[a[next]] + 1;
    // Leaves per depth: each depth's internal nodes make room for twice as many below them.
    unsigned count[32] = {};
    {
        int avail = 1, internal = 0, depth = 0, at = static_cast<int>(used) - 2;
        while (avail > 0) {
            internal = 0;
            while (at >= 0 && a[at] == static_cast<std::uint32_t>(depth)) {
                ++internal;
                --at;
            }
            count[std::min(depth, max_bits)] += static_cast<unsigned>(avail - internal);
            avail = 2 * internal;
            ++depth;
        }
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
    for (int b = 1; b <= max_bits; ++b)
        u.per_len[b] = static_cast<std::uint16_t>(count[b]);
    // The longest codes go to the least frequent symbols.
    unsigned i = 0;
    for (int b = max_bits; b > 0; --b)
        for (unsigned k = 0; k < count[b]; ++k)
            len[key[i++] & 0x1ff] = static_cast<std::uint8_t>(b);
}

// Canonical codes for the lengths, bit-reversed for the LSB-first stream.
void buildCodes(const std::uint8_t* len, const UsedSymbols& u, Code* codes)
{
    // Only the used symbols get a code (no other is written); how many have each length was counted
    // when the lengths were made.
    unsigned next[kMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b) {
        code = (code + u.per_len[b - 1]) << 1;
        next[b] = code;
    }
    for (unsigned i = 0; i < u.n; ++i) {
        const unsigned s = u.sym[i];
        codes[s] = {static_cast<std::uint16_t>(reversedFast(next[len[s]]++, len[s])), len[s]};
    }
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

unsigned runLengths(const std::uint8_t* len, unsigned n, const UsedSymbols& u, LenCodeRun* out)
{
    // Run by run: zeros as 18 (11 to 138) or 17 (3 to 10); any other length once, then repeated by
    // 16 (3 to 6); what is left of a run under 3 as single lengths (the choices zlib makes). The runs
    // come from the used symbols (in order, all below n): a gap between two is a run of zeros, and
    // neighbours of one length a run of that length.
    unsigned k = 0;
    auto zeros = [&](unsigned run) {
        for (; run >= 11; run -= std::min(run, 138u))
            out[k++] = {18, static_cast<std::uint8_t>(std::min(run, 138u) - 11)};
        if (run >= 3) {
            out[k++] = {17, static_cast<std::uint8_t>(run - 3)};
            run = 0;
        }
        while (run-- > 0)
            out[k++] = {0, 0};
    };
    unsigned at = 0; // the first symbol not yet in a run
    for (unsigned j = 0; j < u.n;) {
        const unsigned s = u.sym[j];
        if (s > at)
            zeros(s - at);
        const std::uint8_t cur = len[s];
        out[k++] = {cur, 0};
        unsigned run = 1;
        while (++j < u.n && u.sym[j] == s + run && len[s + run] == cur)
            ++run;
        at = s + run;
        if (run == 1)
            continue;
        --run;
        for (; run >= 3; run -= std::min(run, 6u))
            out[k++] = {16, static_cast<std::uint8_t>(std::min(run, 6u) - 3)};
        while (run-- > 0)
            out[k++] = {cur, 0};
    }
    if (n > at)
        zeros(n - at);
    return k;
}

constexpr std::uint8_t kLenCodeExtra[kLenCodeCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The body as literals and matches, with the symbol frequencies that size its codes.
struct LzParse {
    LzSymbol syms[kFixedMax + 1]; // one a byte at most, and the end mark after them
    unsigned nsyms = 0;
    std::uint32_t lfreq[kLitCodes] = {};
    std::uint32_t dfreq[kDistCodes] = {};
    std::uint32_t extra_bits = 0; // length and distance extra bits, the same in either code
};

// Matches by lazy evaluation over hash chains of 3-byte prefixes (len is at most kFixedMax).
void findMatches(const std::uint8_t* body, pj_size_t len, LzParse& lz)
{
    // The hash table four times the size of the body (at most 4096 heads): small enough to clear
    // cheaply, large enough that few positions of other bytes share a chain, each of them a test in
    // the search that finds nothing. Only a chain longer than the search's limit could find other
    // matches than with a smaller table.
    const unsigned bits = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(len)) + 2, 8, 12);
    constexpr std::uint16_t kNone = 0xffff;
    std::uint16_t head[1u << 12];
    std::uint16_t prev[kFixedMax];
    std::memset(head, 0xff, sizeof head[0] << bits);
    // The body with a zero byte after it, so that the three bytes at every position read as one
    // four-byte load; the chains hold every position with the same three bytes whatever the hash,
    // so it changes no match.
    std::uint8_t in[kFixedMax + 4];
    std::memcpy(in, body, len);
    std::memset(in + len, 0, 4);
    const unsigned shift = 32 - bits;
    auto hash3 = [&](pj_size_t i) { return ((load32(in + i) & 0xFFFFFFu) * 2654435761u) >> shift; };
    // Positions from len - 2 on have no three bytes to hash and stay out of the chains.
    const pj_size_t last = len >= 3 ? len - 2 : 0;
    auto insert = [&](pj_size_t i) -> unsigned {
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
    // The symbol count and the extra bits stay in registers (stores to the counts could otherwise
    // change them).
    LzSymbol* syms = lz.syms;
    unsigned nsyms = 0;
    std::uint32_t extra_bits = 0;
    auto literal = [&](std::uint8_t c) {
        syms[nsyms++] = {c, 0};
        ++lz.lfreq[c];
    };
    auto match = [&](unsigned m, unsigned d) {
        syms[nsyms++] = {static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(d)};
        const unsigned lc = lengthCode(m), dc = distCode(d);
        ++lz.lfreq[257 + lc];
        ++lz.dfreq[dc];
        extra_bits += kLenExtra[lc] + kDistExtra[dc];
    };
    unsigned prev_len = 2, prev_at = 0;
    bool pending = false;
    pj_size_t i = 0;
    while (i < len) {
        const unsigned cand = i < last ? insert(i) : kNone;
        if (cand == kNone && prev_len < 3) {
            // Most positions of a small body: no earlier position holds these three bytes and no
            // match waits for its lazy test. The byte before goes out as a literal, this one waits.
            if (pending)
                literal(in[i - 1]);
            pending = true;
            prev_at = 0;
            ++i;
            continue;
        }
        unsigned cur_len = 2, cur_at = 0;
        if (cand != kNone && prev_len < 258)
            cur_len = longest(i, cand, prev_len, &cur_at);
        // (A 3-byte match more than 4096 back, which costs more than its literals, cannot occur in a
        // body of at most kFixedMax bytes.)
        if (prev_len >= 3 && cur_len <= prev_len) {
            match(prev_len, static_cast<unsigned>(i - 1 - prev_at));
            const pj_size_t end = i - 1 + prev_len;
            for (pj_size_t k = i + 1, stop = std::min(end, last); k < stop; ++k)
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
    syms[nsyms] = {0, 1}; // not a literal: the writer's look at the next symbol stops here
    lz.nsyms = nsyms;
    lz.extra_bits = extra_bits;
}

// The block's codes: lengths fitted to the body, their run-length form and the code-length code that
// sends them, and which of the three forms (stored, fixed, dynamic) is the smallest.
struct BlockPlan {
    std::uint8_t llen[kLitCodes], dlen[kDistCodes], clen[kLenCodeCodes];
    UsedSymbols lused, dused, cused;
    unsigned hlit = kLitCodes, hdist = kDistCodes, hclen = kLenCodeCodes;
    LenCodeRun runs[kLitCodes + kDistCodes];
    unsigned nruns = 0;
    bool use_fixed = false;
    std::uint64_t best_bytes = 0; // the block's size in the chosen code, header included
};

void planBlock(const LzParse& lz, BlockPlan& plan)
{
    plan.lused = usedSymbols(lz.lfreq, kLitCodes);
    plan.dused = usedSymbols(lz.dfreq, kDistCodes);
    buildLengths(lz.lfreq, kLitCodes, kMaxCodeBits, plan.lused, plan.llen);
    buildLengths(lz.dfreq, kDistCodes, kMaxCodeBits, plan.dused, plan.dlen);
    // Each code is sent up to its last symbol with a length (the used ones are in increasing order).
    plan.hlit = std::max(257u, plan.lused.sym[plan.lused.n - 1] + 1u);
    plan.hdist = std::max(1u, plan.dused.sym[plan.dused.n - 1] + 1u);
    const unsigned nl = runLengths(plan.llen, plan.hlit, plan.lused, plan.runs);
    plan.nruns = nl + runLengths(plan.dlen, plan.hdist, plan.dused, plan.runs + nl);
    std::uint32_t cfreq[kLenCodeCodes] = {};
    for (unsigned r = 0; r < plan.nruns; ++r)
        ++cfreq[plan.runs[r].sym];
    plan.cused = usedSymbols(cfreq, kLenCodeCodes);
    buildLengths(cfreq, kLenCodeCodes, kMaxLenCodeBits, plan.cused, plan.clen);
    while (plan.hclen > 4 && plan.clen[kLenCodeOrder[plan.hclen - 1]] == 0)
        --plan.hclen;

    // Sizes of the two coded forms, in bits after the 3-bit block header.
    std::uint64_t dyn = 5 + 5 + 4 + 3u * plan.hclen + lz.extra_bits, fix = lz.extra_bits;
    for (unsigned r = 0; r < plan.nruns; ++r)
        dyn += plan.clen[plan.runs[r].sym] + kLenCodeExtra[plan.runs[r].sym];
    for (unsigned i = 0; i < plan.lused.n; ++i) {
        const unsigned s = plan.lused.sym[i];
        dyn += std::uint64_t{lz.lfreq[s]} * plan.llen[s];
        fix += std::uint64_t{lz.lfreq[s]} * kFixed.lit[s].len;
    }
    for (unsigned i = 0; i < plan.dused.n; ++i) {
        const unsigned s = plan.dused.sym[i];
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
    pj::put_be32(end, static_cast<std::uint32_t>(adler32Of(in, len)));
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

// A final coded block in the planned code: its header (and dynamic code tables), the symbols, the
// end; the position after it, or null when the writer ran out of room. The writer is a copy: its
// state stays in registers, which stores through its output pointer could otherwise change.
template <typename Writer> std::uint8_t* writeBlock(Writer w, const LzParse& lz, const BlockPlan& plan)
{
    Code lcode[kLitCodes], dcode[kDistCodes];
    w.put(1, 1); // final block
    if (plan.use_fixed) {
        w.put(1, 2);
        std::copy(kFixed.lit, kFixed.lit + kLitCodes, lcode);
        for (unsigned s = 0; s < kDistCodes; ++s)
            dcode[s] = {static_cast<std::uint16_t>(reversed(s, 5)), 5};
    } else {
        w.put(2, 2);
        buildCodes(plan.llen, plan.lused, lcode);
        buildCodes(plan.dlen, plan.dused, dcode);
        Code ccode[kLenCodeCodes];
        buildCodes(plan.clen, plan.cused, ccode);
        w.put(plan.hlit - 257, 5);
        w.put(plan.hdist - 1, 5);
        w.put(plan.hclen - 4, 4);
        for (unsigned k = 0; k < plan.hclen; ++k)
            w.put(plan.clen[kLenCodeOrder[k]], 3);
        for (unsigned r = 0; r < plan.nruns; ++r) {
            const LenCodeRun& run = plan.runs[r];
            // The code and its extra bits (at most 7 + 7) in one put.
            w.put(ccode[run.sym].bits | std::uint32_t{run.extra} << ccode[run.sym].len,
                  ccode[run.sym].len + kLenCodeExtra[run.sym]);
        }
    }
    for (unsigned k = 0; k < lz.nsyms; ++k) {
        const LzSymbol& sy = lz.syms[k];
        if (sy.dist == 0) {
            const Code& a = lcode[sy.litlen];
            if (lz.syms[k + 1].dist == 0) { // two literals (at most 15 + 15 bits) in one put
                const Code& b = lcode[lz.syms[++k].litlen];
                w.put(a.bits | std::uint32_t{b.bits} << a.len, a.len + b.len);
                continue;
            }
            w.put(a.bits, a.len);
            continue;
        }
        // A match's length code with its extra bits (at most 15 + 5), then its distance code with its
        // extra bits (at most 15 + 13), each in one put.
        const unsigned lc = lengthCode(sy.litlen), dc = distCode(sy.dist);
        const Code& l = lcode[257 + lc];
        const Code& d = dcode[dc];
        w.put(l.bits | std::uint64_t{static_cast<unsigned>(sy.litlen - kLenBase[lc])} << l.len, l.len + kLenExtra[lc]);
        w.put(d.bits | std::uint64_t{static_cast<unsigned>(sy.dist - kDistBase[dc])} << d.len, d.len + kDistExtra[dc]);
    }
    w.put(lcode[256].bits, lcode[256].len);
    return w.finish();
}

int writeCoded(const std::uint8_t* in, pj_size_t len, const LzParse& lz, const BlockPlan& plan, std::uint8_t* out,
               pj_size_t* out_len)
{
    std::uint8_t* end;
    if constexpr (std::endian::native == std::endian::little)
        end = writeBlock(WordBitWriter(out + 2, out + *out_len - 4), lz, plan);
    else
        end = writeBlock(BitWriter(out + 2, out + *out_len - 4), lz, plan);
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


// ---- inflate: the whole stream in hand, the whole output area at once -----------------------------
// zlib's inflate is built to resume on any byte of input or output; a SIP body arrives whole and
// inflates into one area, and on a few hundred bytes zlib spends most of its time building its
// decoding tables and walking its state machine through the block header. This reader builds one
// small table per code, no wider than the code's longest length needs (codes longer than the
// table's widest are decoded canonically, bit by bit), and takes or refuses exactly the streams
// zlib takes: a zlib header without a preset dictionary, the three block types, codes that are
// complete (a lone one-bit code excepted, as zlib allows it for lengths and distances), no distance
// before the start of the output, and the Adler-32 at the end.

constexpr unsigned kLitRootMax = 10; // table bits of the literal/length code at most
constexpr unsigned kDistRootMax = 8; // of the distance code
constexpr unsigned kLenCodeRoot = 7; // code-length codes are at most 7 bits long: one table holds them all

// A table entry says all the decoding loop needs of a code: its length in bits 0-7, what its symbol
// stands for in bits 8-9, the count of extra bits after it in bits 12-15 and its value (a literal
// byte, the base of a length or distance, a code length) in bits 16-31.
enum : std::uint32_t {
    kPlain = 0,         // a literal byte, a distance or a code length
    kLength = 1u << 8,  // a match length
    kEnd = 2u << 8,     // the end of the block
    kInvalid = 3u << 8, // a code that stands for nothing (286, 287, distances 30 and 31)
    kKindMask = 3u << 8,
};
// Where the table holds no code of its width: the code is longer, or there is none.
constexpr std::uint32_t kLonger = kInvalid;

constexpr std::uint32_t entry(unsigned value, unsigned extra, std::uint32_t kind)
{
    return value << 16 | extra << 12 | kind;
}
constexpr unsigned entryBits(std::uint32_t e) { return e & 63; } // a code is 15 bits at most
constexpr unsigned entryExtra(std::uint32_t e) { return (e >> 12) & 0xf; }
constexpr unsigned entryValue(std::uint32_t e) { return e >> 16; }

// Every symbol's entry, without its code length.
struct SymbolEntries {
    std::uint32_t lit[288]{};
    std::uint32_t dist[32]{};
    std::uint32_t lens[kLenCodeCodes]{};
    constexpr SymbolEntries()
    {
        for (unsigned s = 0; s < 256; ++s)
            lit[s] = entry(s, 0, kPlain);
        lit[256] = entry(0, 0, kEnd);
        for (unsigned c = 0; c < 29; ++c)
            lit[257 + c] = entry(kLenBase[c], kLenExtra[c], kLength);
        lit[286] = lit[287] = kInvalid;
        for (unsigned c = 0; c < 30; ++c)
            dist[c] = entry(kDistBase[c], kDistExtra[c], kPlain);
        dist[30] = dist[31] = kInvalid;
        for (unsigned c = 0; c < kLenCodeCodes; ++c)
            lens[c] = entry(c, 0, kPlain);
    }
};
constexpr SymbolEntries kEntries{};

// A decoding table: entries indexed by the next `root` bits of the stream (kLonger where the code is
// longer than that or unused); for the longer codes the symbols in canonical order with the count
// of each length.
template <unsigned kRootMax, unsigned kSymbols> struct Decoder {
    std::uint32_t fast[1u << kRootMax];
    std::uint32_t mask = 0; // (1 << root) - 1
    const std::uint32_t* entries = nullptr;
    std::uint16_t count[kMaxCodeBits + 1];
    std::uint16_t sorted[kSymbols];
};

// The symbols of each code length in increasing order, gathered as the lengths are read (the
// lengths of one code are mostly runs of zeros, which add nothing here).
template <unsigned kSymbols> struct CodeLengths {
    unsigned count[kMaxCodeBits + 1] = {}; // wider than the symbols: a symbol's store cannot change a count
    std::uint16_t syms[kMaxCodeBits + 1][kSymbols];
    // A length of 0 is gathered too, and never read: no branch on it.
    void add(unsigned sym, unsigned len) { syms[len][count[len]++] = static_cast<std::uint16_t>(sym); }
    void addAll(const std::uint8_t* len, unsigned n)
    {
        for (unsigned s = 0; s < n; ++s)
            add(s, len[s]);
    }
};

// One code's symbols of each length, out of gathered lengths that may hold more than one code,
// numbered from `base`.
struct CodeView {
    const std::uint16_t* syms[kMaxCodeBits + 1] = {};
    unsigned count[kMaxCodeBits + 1] = {};
    unsigned base = 0;
};

// All the symbols of `cl`.
template <unsigned kSymbols> CodeView viewOf(const CodeLengths<kSymbols>& cl)
{
    CodeView v;
    for (unsigned b = 1; b <= kMaxCodeBits; ++b) {
        v.syms[b] = cl.syms[b];
        v.count[b] = cl.count[b];
    }
    return v;
}

// The symbols of `cl` below `split` into `low`, the others (numbered from `split`) into `high`. The
// lists are in increasing order: the high symbols of each are its last few, found from its end.
template <unsigned kSymbols> void splitAt(const CodeLengths<kSymbols>& cl, unsigned split, CodeView& low, CodeView& high)
{
    high.base = split;
    for (unsigned b = 1; b <= kMaxCodeBits; ++b) {
        unsigned n = cl.count[b];
        while (n > 0 && cl.syms[b][n - 1] >= split)
            --n;
        low.syms[b] = cl.syms[b];
        low.count[b] = n;
        high.syms[b] = cl.syms[b] + n;
        high.count[b] = cl.count[b] - n;
    }
}

enum class CodeKind { Lengths, LitLen, Dist };

// Builds `d` from the lengths `cl` and the symbols' entries; false when the lengths do not make a
// code zlib takes.
template <unsigned kRootMax, unsigned kSymbols>
bool buildDecoder(const CodeView& cl, CodeKind kind, const std::uint32_t* entries, Decoder<kRootMax, kSymbols>& d)
{
    int left = 1;
    unsigned max = 0;
    for (unsigned b = 1; b <= kMaxCodeBits; ++b) {
        left = (left << 1) - static_cast<int>(cl.count[b]);
        if (left < 0)
            return false; // more codes than the lengths can hold
        if (cl.count[b])
            max = b;
    }
    // An incomplete code: zlib takes only a single one-bit code of lengths or distances (its other
    // bit pattern is refused when met) and, for distances, no code at all (any distance is refused).
    if (left > 0 && (kind == CodeKind::Lengths || max > 1))
        return false;
    // The table is as wide as the longest code, up to kRootMax bits: a small body's codes are short,
    // and a narrower table is quicker to fill.
    const unsigned root = std::clamp(max, 1u, kRootMax);
    d.mask = (1u << root) - 1;
    d.entries = entries;
    // Canonical codes (RFC 1951 3.2.2): the codes of one length are consecutive, in symbol order.
    // The table doubles one bit at a time: an entry for a code of b bits stands at every index whose
    // low b bits are the reversed code, so the half built for b - 1 bits is copied up and the codes
    // of b bits are put in.
    d.fast[0] = kLonger;
    unsigned code = 0, size = 1;
    for (unsigned b = 1; b <= root; ++b) {
        for (unsigned k = 0; k < size; ++k) // short copies: a loop the compiler widens, not a call
            d.fast[size + k] = d.fast[k];
        size <<= 1;
        code = (code + cl.count[b - 1]) << 1;
        for (unsigned k = 0; k < cl.count[b]; ++k)
            d.fast[reversedFast(code + k, b)] = entries[cl.syms[b][k] - cl.base] | b;
    }
    for (unsigned b = 1; b <= kMaxCodeBits; ++b)
        d.count[b] = static_cast<std::uint16_t>(cl.count[b]);
    d.count[0] = 0;
    if (max > root) {
        unsigned at = 0;
        for (unsigned b = 1; b <= max; ++b)
            for (unsigned k = 0; k < cl.count[b]; ++k)
                d.sorted[at++] = static_cast<std::uint16_t>(cl.syms[b][k] - cl.base);
    }
    return true;
}

class BitReader {
public:
    BitReader(const std::uint8_t* p, pj_size_t n) : start_(p), p_(p), end_(p + n) {}
    // At least 56 bits in hand; past the input's end zero bits, counted so that overrun() tells.
    void refill()
    {
        if (end_ - p_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p_, 8);
            if constexpr (std::endian::native == std::endian::big)
                v = __builtin_bswap64(v);
            buf_ |= v << cnt_;
            p_ += (63 - cnt_) >> 3;
            cnt_ |= 56;
            return;
        }
        while (cnt_ <= 56) {
            if (p_ < end_)
                buf_ |= std::uint64_t{*p_++} << cnt_;
            else
                ++past_;
            cnt_ += 8;
        }
    }
    std::uint64_t peek() const { return buf_; }
    // n below 64 (the count as a shift takes it: an entry's bits need no mask of their own).
    void drop(unsigned n)
    {
        buf_ >>= n & 63;
        cnt_ -= n & 63;
    }
    // n bits (up to 32, with refill() before).
    unsigned take(unsigned n)
    {
        const unsigned v = static_cast<unsigned>(buf_ & ((std::uint64_t{1} << n) - 1));
        drop(n);
        return v;
    }
    // True when more bits were used than the input holds.
    bool overrun() const { return past_ * 8 > cnt_; }
    // Skips to the next byte boundary; the position of the next byte (may be past the end on overrun).
    pj_size_t alignedPos()
    {
        drop(cnt_ & 7);
        return static_cast<pj_size_t>(p_ - start_) + past_ - cnt_ / 8;
    }
    void restartAt(pj_size_t pos)
    {
        p_ = start_ + pos;
        buf_ = 0;
        cnt_ = 0;
        past_ = 0;
    }

private:
    const std::uint8_t* start_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint64_t buf_ = 0;
    unsigned cnt_ = 0;
    unsigned past_ = 0; // zero bytes given past the end
};

// The entry of a code longer than the table: canonically, one bit at a time (RFC 1951's codes are
// MSB first); kInvalid without bits for a bit pattern that is no code.
template <unsigned kRootMax, unsigned kSymbols>
[[gnu::noinline]] std::uint32_t longerEntry(std::uint64_t bits, const Decoder<kRootMax, kSymbols>& d)
{
    unsigned code = 0, first = 0, index = 0;
    const unsigned root = static_cast<unsigned>(std::bit_width(d.mask));
    for (unsigned b = 1; b <= kMaxCodeBits; ++b) {
        code |= static_cast<unsigned>(bits >> (b - 1)) & 1;
        const unsigned count = d.count[b];
        if (b > root && code - first < count)
            return d.entries[d.sorted[index + code - first]] | b;
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return kInvalid;
}

// The entry of the next code of `d` (at least 15 bits in hand); `table` and `mask` are d's, held by
// the caller where the output's stores would otherwise make them be read again.
template <unsigned kRootMax, unsigned kSymbols>
inline std::uint32_t nextEntry(std::uint64_t bits, const std::uint32_t* table, std::uint32_t mask,
                               const Decoder<kRootMax, kSymbols>& d)
{
    const std::uint32_t e = table[bits & mask];
    if (e == kLonger) [[unlikely]]
        return longerEntry(bits, d);
    return e;
}

using LitLenDecoder = Decoder<kLitRootMax, 288>;
using DistDecoder = Decoder<kDistRootMax, 32>;
using LenCodeDecoder = Decoder<kLenCodeRoot, kLenCodeCodes>;

struct FixedDecoders {
    LitLenDecoder lit;
    DistDecoder dist;
    FixedDecoders()
    {
        std::uint8_t len[288];
        std::fill(len, len + 144, 8);
        std::fill(len + 144, len + 256, 9);
        std::fill(len + 256, len + 280, 7);
        std::fill(len + 280, len + 288, 8);
        CodeLengths<288> l;
        l.addAll(len, 288);
        buildDecoder(viewOf(l), CodeKind::LitLen, kEntries.lit, lit);
        CodeLengths<32> d;
        std::fill(len, len + 32, 5);
        d.addAll(len, 32);
        buildDecoder(viewOf(d), CodeKind::Dist, kEntries.dist, dist);
    }
};

enum class Inflated { Ok, Bad, Full };

// One coded block's symbols into out[o..cap).
Inflated inflateCodes(BitReader& reader, const LitLenDecoder& lit, const DistDecoder& dist, std::uint8_t* out,
                      pj_size_t cap, pj_size_t& at)
{
    // The reader, the position and the tables in locals: the output's bytes could alias them
    // otherwise, and they would go through memory at every symbol.
    BitReader r = reader;
    pj_size_t o = at;
    const std::uint32_t* const lt = lit.fast;
    const std::uint32_t lmask = lit.mask;
    const std::uint32_t* const dt = dist.fast;
    const std::uint32_t dmask = dist.mask;
    const auto done = [&](Inflated how) {
        reader = r;
        at = o;
        return how;
    };
    for (;;) {
        r.refill();
        std::uint32_t e = nextEntry(r.peek(), lt, lmask, lit);
        if ((e & kKindMask) == kPlain) {
            // Up to three literals from one refill (a code takes 15 bits at most, 56 are in hand);
            // a length after them needs the refill for its extra bits and distance.
            unsigned taken = 0;
            do {
                if (o == cap)
                    return done(Inflated::Full);
                out[o++] = static_cast<std::uint8_t>(entryValue(e));
                r.drop(entryBits(e));
                if (++taken == 3)
                    break;
                e = nextEntry(r.peek(), lt, lmask, lit);
            } while ((e & kKindMask) == kPlain);
            if (taken == 3)
                continue;
            r.refill(); // the bits of `e` stay where they were
        }
        if ((e & kKindMask) != kLength) {
            if ((e & kKindMask) == kEnd) {
                r.drop(entryBits(e));
                return done(Inflated::Ok);
            }
            return done(Inflated::Bad); // no code, or 286 and 287, which have fixed codes but stand for nothing
        }
        r.drop(entryBits(e));
        const unsigned n = entryValue(e) + r.take(entryExtra(e));
        const std::uint32_t de = nextEntry(r.peek(), dt, dmask, dist);
        if ((de & kKindMask) != kPlain)
            return done(Inflated::Bad);
        r.drop(entryBits(de));
        const unsigned dst = entryValue(de) + r.take(entryExtra(de));
        if (dst > o)
            return done(Inflated::Bad); // before the start of the output
        if (cap - o < n)
            return done(Inflated::Full);
        std::uint8_t* to = out + o;
        const std::uint8_t* from = to - dst;
        if (dst >= 8 && cap - o >= n + 8) {
            // Eight bytes at a time: each copy reads only what is already written.
            for (unsigned k = 0; k < n; k += 8)
                std::memcpy(to + k, from + k, 8);
        } else {
            for (unsigned k = 0; k < n; ++k)
                to[k] = from[k];
        }
        o += n;
    }
}

// A dynamic block's code tables (RFC 1951 3.2.7).
bool readDynamicCodes(BitReader& reader, LitLenDecoder& lit, DistDecoder& dist)
{
    // The reader in a local, as in inflateCodes: the lengths' stores would otherwise write it back
    // at every symbol.
    BitReader r = reader;
    r.refill();
    const unsigned nlen = 257 + r.take(5), ndist = 1 + r.take(5), ncode = 4 + r.take(4);
    if (nlen > 286 || ndist > 30)
        return false;
    std::uint8_t clen[kLenCodeCodes] = {};
    for (unsigned k = 0; k < ncode; ++k) {
        if (k % 16 == 0)
            r.refill();
        clen[kLenCodeOrder[k]] = static_cast<std::uint8_t>(r.take(3));
    }
    LenCodeDecoder codes;
    {
        CodeLengths<kLenCodeCodes> cl;
        cl.addAll(clen, kLenCodeCodes);
        if (!buildDecoder(viewOf(cl), CodeKind::Lengths, kEntries.lens, codes))
            return false;
    }
    // The code-length code is complete and at most 7 bits long: its table has an entry for every
    // pattern of its width.
    const std::uint32_t* const ct = codes.fast;
    const std::uint32_t cmask = codes.mask;
    // The lengths of both codes are one sequence (a run may cross from one to the other), gathered
    // together and told apart by symbol number when the decoders are built. Only the end of block's
    // length is kept by itself: a block without it is refused.
    CodeLengths<288 + 32> all;
    const unsigned total = nlen + ndist;
    unsigned have = 0, prev = 0, end_of_block = 0;
    while (have < total) {
        // Four codes from one refill: each takes 7 bits at most with 7 extra bits at most.
        r.refill();
        for (unsigned k = 0; k < 4 && have < total; ++k) {
            const std::uint32_t e = ct[r.peek() & cmask];
            r.drop(entryBits(e));
            const unsigned sym = entryValue(e);
            if (sym < 16) {
                end_of_block = have == 256 ? sym : end_of_block;
                all.add(have++, sym);
                prev = sym;
                continue;
            }
            unsigned repeat;
            if (sym == 16) {
                if (have == 0)
                    return false;
                repeat = 3 + r.take(2);
            } else {
                prev = 0;
                repeat = sym == 17 ? 3 + r.take(3) : 11 + r.take(7);
            }
            if (have + repeat > total)
                return false;
            if (prev == 0) {
                have += repeat;
                continue;
            }
            if (have <= 256 && have + repeat > 256)
                end_of_block = prev;
            for (unsigned j = 0; j < repeat; ++j)
                all.add(have++, prev);
        }
    }
    if (end_of_block == 0)
        return false; // no code for the end of the block
    reader = r;
    CodeView lits, dists;
    splitAt(all, nlen, lits, dists);
    return buildDecoder(lits, CodeKind::LitLen, kEntries.lit, lit) &&
           buildDecoder(dists, CodeKind::Dist, kEntries.dist, dist);
}

int inflateWhole(const std::uint8_t* in, pj_size_t in_len, std::uint8_t* out, pj_size_t* out_len)
{
    const pj_size_t cap = *out_len;
    // The zlib header: deflate, a window of at most 32 KiB, the check bits, no preset dictionary.
    if (in_len < 2 || (in[0] & 0x0f) != 8 || (in[0] >> 4) > 7 || ((in[0] << 8) | in[1]) % 31 != 0 ||
        (in[1] & 0x20) != 0)
        return Z_DATA_ERROR;
    BitReader r(in + 2, in_len - 2);
    pj_size_t o = 0;
    bool last = false;
    while (!last) {
        r.refill();
        last = r.take(1) != 0;
        const unsigned type = r.take(2);
        if (type == 0) {
            const pj_size_t pos = r.alignedPos();
            if (r.overrun() || in_len - 2 - pos < 4)
                return Z_DATA_ERROR;
            const std::uint8_t* p = in + 2 + pos;
            const unsigned n = p[0] | unsigned{p[1]} << 8;
            if ((n ^ (p[2] | unsigned{p[3]} << 8)) != 0xffff)
                return Z_DATA_ERROR;
            if (in_len - 2 - pos - 4 < n)
                return Z_DATA_ERROR;
            if (cap - o < n)
                return Z_BUF_ERROR;
            std::memcpy(out + o, p + 4, n);
            o += n;
            r.restartAt(pos + 4 + n);
            continue;
        }
        Inflated done;
        if (type == 1) {
            static const FixedDecoders fixed;
            done = inflateCodes(r, fixed.lit, fixed.dist, out, cap, o);
        } else if (type == 2) {
            LitLenDecoder lit;
            DistDecoder dist;
            if (!readDynamicCodes(r, lit, dist))
                return Z_DATA_ERROR;
            done = inflateCodes(r, lit, dist, out, cap, o);
        } else {
            return Z_DATA_ERROR;
        }
        if (r.overrun())
            return Z_DATA_ERROR;
        if (done != Inflated::Ok)
            return done == Inflated::Full ? Z_BUF_ERROR : Z_DATA_ERROR;
    }
    const pj_size_t pos = r.alignedPos();
    if (r.overrun() || in_len - 2 - pos < 4)
        return Z_DATA_ERROR;
    const std::uint8_t* t = in + 2 + pos;
    const std::uint32_t check = std::uint32_t{t[0]} << 24 | std::uint32_t{t[1]} << 16 | std::uint32_t{t[2]} << 8 | t[3];
    if (check != adler32Of(out, o))
        return Z_DATA_ERROR;
    *out_len = o;
    return Z_OK;
}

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
    return inflateWhole(static_cast<const std::uint8_t*>(in), in_len, static_cast<std::uint8_t*>(out), out_len);
}

} // namespace pjsip_detail
