/*
 * Draws numbered test pictures, reads the number back from the pixels and measures how far two
 * luma planes differ. The number sits in a band of dark and bright blocks at the top of the luma
 * plane, 16 data bits and then 4 check bits, highest bit first. Fill and read must agree on that
 * layout and on the block size.
 */
#include "pjmedia-videodev/vid_pattern.h"

#include <cmath>
#include <cstring>

namespace {
constexpr unsigned kDataBits = 16, kCheckBits = 4;
constexpr std::uint8_t kDark = 40, kBright = 216;

// Sum of the four hex digits modulo 16: 0x1234 gives 1+2+3+4 = 10. A single flipped bit in the
// number changes the sum, so it is noticed.
unsigned check_of(unsigned n) { return ((n & 15) + ((n >> 4) & 15) + ((n >> 8) & 15) + ((n >> 12) & 15)) & 15; }
} // namespace

// Nothing is checked here: w must exceed 48 and hold all 20 blocks, and h must exceed the band
// plus 48, or the modulo and the writes below go wrong.
void pjmedia_vid_pattern_fill(unsigned n, unsigned w, unsigned h, std::uint8_t* i420)
{
    // Numbers wrap at 16 bits: picture 65536 reads back as 0.
    n &= 0xffff;
    std::uint8_t* y = i420;
    std::uint8_t* u = y + std::size_t{w} * h;
    std::uint8_t* v = u + std::size_t{w / 2} * (h / 2);
    const unsigned band = PJMEDIA_VID_PATTERN_BLOCK;
    // Luma: smooth ramps moving with the picture number, a bright square crossing the picture.
    const unsigned sq = 48, sx = (n * 4) % (w - sq), sy = band + (n * 2) % (h - band - sq);
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c) {
            // The ramp stays within 64 to 191, so the square at 230 stands out.
            unsigned val = 64 + ((c + 2 * r + 3 * n) % 256) / 2;
            if (c >= sx && c < sx + sq && r >= sy && r < sy + sq)
                val = 230;
            y[std::size_t{r} * w + c] = std::uint8_t(val);
        }
    // The code band: bit blocks over a mid-grey background.
    const unsigned code = (n << kCheckBits) | check_of(n);
    for (unsigned r = 0; r < band; ++r) {
        std::memset(y + std::size_t{r} * w, 128, w);
        for (unsigned b = 0; b < kDataBits + kCheckBits; ++b) {
            const bool one = (code >> (kDataBits + kCheckBits - 1 - b)) & 1;
            std::memset(y + std::size_t{r} * w + b * band, one ? kBright : kDark, band);
        }
    }
    for (unsigned r = 0; r < h / 2; ++r)
        for (unsigned c = 0; c < w / 2; ++c) {
            u[std::size_t{r} * (w / 2) + c] = std::uint8_t(128 + ((c + n) % 64) - 32);
            v[std::size_t{r} * (w / 2) + c] = std::uint8_t(128 + ((r + 2 * n) % 64) - 32);
        }
}

int pjmedia_vid_pattern_read(const std::uint8_t* i420, unsigned w, unsigned h)
{
    const unsigned band = PJMEDIA_VID_PATTERN_BLOCK, bits = kDataBits + kCheckBits;
    if (!i420 || w < bits * band || h < band)
        return -1;
    unsigned code = 0;
    for (unsigned b = 0; b < bits; ++b) {
        // the middle 8 x 8 pixels of the block
        unsigned sum = 0;
        for (unsigned r = 4; r < 12; ++r)
            for (unsigned c = 4; c < 12; ++c)
                sum += i420[std::size_t{r} * w + b * band + c];
        // Leaving out the block's edges keeps blur from neighbouring blocks out of the average.
        const unsigned avg = sum / 64;
        // The limits lie 60 levels from both drawn values, 40 and 216, so moderate coding noise
        // does not turn a bit.
        if (avg > 100 && avg < 156)
            return -1;  // neither dark nor bright
        code = (code << 1) | (avg >= 156 ? 1u : 0u);
    }
    const unsigned n = code >> kCheckBits;
    return (code & 15) == check_of(n) ? int(n) : -1;
}

double pjmedia_vid_luma_psnr(const std::uint8_t* a, const std::uint8_t* b, unsigned w, unsigned h)
{
    double se = 0;
    const std::size_t n = std::size_t{w} * h;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    // Equal pictures would divide by zero; 99 dB stands for "identical". For comparison, an error
    // of 5 in every pixel gives about 34 dB.
    if (se == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}
