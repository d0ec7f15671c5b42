#pragma once
// The two fixed-ratio sample rate converters of the receive path: 48 kHz to 32 kHz behind the Opus decoders,
// and 32 kHz to 16 kHz from the jitter buffer's Opus output to the device rate. Short polyphase FIR filters in
// integer arithmetic, run on every packet of a call at eight multiplies per output sample. Voice decoded from
// a 16 kHz stream carries nothing above 8 kHz; the 48 kHz filter passes that within half a decibel (it is
// down 7.6 dB at 16 kHz), the 32 kHz one is flat to 6 kHz and down 6 dB at 8 kHz.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace voe {

// 48 kHz to 32 kHz: two outputs for every three inputs, keeping the last 8 inputs between calls. The filter is
// a 16-tap Kaiser-windowed low pass (cut-off 15 kHz) at 96 kHz, split into its two phases of 8 taps.
class resampler_48_to_32 {
public:
    static constexpr int kHistory = 8;
    void reset() { hist_.fill(0); }
    // `n48` must be a multiple of 3 and at most kMaxIn; writes n48 * 2 / 3 samples and returns their count, or
    // -1 (nothing written) for another length.
    static constexpr int kMaxIn = 5760;
    int process(const int16_t* in, int n48, int16_t* out)
    {
        if (n48 < 0 || n48 % 3 != 0 || n48 > kMaxIn) return -1;
        int16_t buf[kHistory + kMaxIn];
        std::memcpy(buf, hist_.data(), sizeof hist_);
        std::memcpy(buf + kHistory, in, sizeof(int16_t) * size_t(n48));
        // x[j] is buf[kHistory + j]; output 2b ends at x[3b] (even taps), output 2b + 1 at x[3b + 1] (odd taps)
        for (int b = 0; b < n48 / 3; ++b) {
            const int16_t* e0 = buf + kHistory + 3 * b;
            const int16_t* e1 = e0 + 1;
            int64_t a0 = 0, a1 = 0;
            for (int i = 0; i < 8; ++i) {
                a0 += int64_t(kEven[i]) * e0[-i];
                a1 += int64_t(kOdd[i]) * e1[-i];
            }
            out[2 * b] = clamp_q15(a0);
            out[2 * b + 1] = clamp_q15(a1);
        }
        std::memcpy(hist_.data(), buf + n48, sizeof hist_);
        return n48 * 2 / 3;
    }

private:
    static int16_t clamp_q15(int64_t acc) { return int16_t(std::clamp<int64_t>((acc + (1 << 14)) >> 15, -32768, 32767)); }
    // Q15 taps h[0], h[2], ... h[14] and h[1], h[3], ... h[15] of the 96 kHz filter (gain 2 for the zeros
    // between the 48 kHz samples: each phase sums to 1).
    static constexpr int32_t kEven[8] = {90, -730, -1038, 12656, 19487, 4107, -1842, 38};
    static constexpr int32_t kOdd[8] = {38, -1842, 4107, 19487, 12656, -1038, -730, 90};
    std::array<int16_t, kHistory> hist_{};
};

// 32 kHz to 16 kHz: a 31-tap Kaiser-windowed half-band low pass (every other tap 0, the centre one half),
// flat to 6 kHz, down 6 dB at 8 kHz and 55 dB at 10 kHz; any input length, an odd sample is kept for the next
// call.
class halfband_32_to_16 {
public:
    static constexpr int kTaps = 31;
    static constexpr int kMaxIn = 5760;
    void reset()
    {
        pending_.fill(0);
        pending_len_ = kTaps - 1;
    }
    // Writes the outputs the input completes (about n32 / 2) and returns their count, or -1 for more than
    // kMaxIn inputs.
    int process(const int16_t* in, int n32, int16_t* out)
    {
        if (n32 < 0 || n32 > kMaxIn) return -1;
        int16_t buf[kTaps + kMaxIn];
        std::memcpy(buf, pending_.data(), sizeof(int16_t) * size_t(pending_len_));
        std::memcpy(buf + pending_len_, in, sizeof(int16_t) * size_t(n32));
        const int len = pending_len_ + n32;
        const int count = len >= kTaps ? (len - kTaps) / 2 + 1 : 0;
        for (int m = 0; m < count; ++m) {
            const int16_t* c = buf + 2 * m + kTaps / 2;  // the window's centre
            int64_t acc = int64_t(1 << 14) * c[0];
            for (int j = 0; j < 8; ++j) acc += int64_t(kSide[j]) * (c[-(2 * j + 1)] + c[2 * j + 1]);
            out[m] = int16_t(std::clamp<int64_t>((acc + (1 << 14)) >> 15, -32768, 32767));
        }
        pending_len_ = len - 2 * count;
        std::memcpy(pending_.data(), buf + 2 * count, sizeof(int16_t) * size_t(pending_len_));
        return count;
    }

private:
    // Q15 taps at distance 1, 3, ... 15 from the centre.
    static constexpr int32_t kSide[8] = {10328, -3177, 1618, -893, 481, -236, 97, -26};
    std::array<int16_t, kTaps> pending_{};
    int pending_len_ = kTaps - 1;
};

} // namespace voe
