#pragma once
// The synthetic picture source of the tools and tests: a moving pattern (diagonal luma ramps, a moving bright
// square, slowly turning chroma) with the picture's number written as a block code in its top band: 16 data
// blocks (bit 15 first) and 4 check blocks (the sum of the number's four nibbles, modulo 16), each 16 x 16
// pixels, dark for 0 and bright for 1, so that the number survives lossy coding.
#include <cstddef>
#include <cstdint>

inline constexpr unsigned PJMEDIA_VID_PATTERN_BLOCK = 16;

// Fills an I420 picture of w x h (even, w at least 320, h at least 32) with picture number n (0..65535).
void pjmedia_vid_pattern_fill(unsigned n, unsigned w, unsigned h, std::uint8_t* i420);
// The picture number read back from a (decoded) I420 picture, or -1 when the code or its check is unreadable.
int pjmedia_vid_pattern_read(const std::uint8_t* i420, unsigned w, unsigned h);
// Luma PSNR in dB of a against b (w x h luma planes), 99 for identical planes.
double pjmedia_vid_luma_psnr(const std::uint8_t* a, const std::uint8_t* b, unsigned w, unsigned h);
