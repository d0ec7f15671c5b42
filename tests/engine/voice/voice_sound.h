#pragma once
// Sound for the voice tests: tones, WAV files, tone purity, envelopes and their alignment.
#include <pjmedia-audiodev/wav.h>

#include <cmath>
#include <string>
#include <vector>

namespace voicetest {

inline std::vector<int16_t> tone(int hz, int ms, int rate = 16000, double amplitude = 8000)
{
    std::vector<int16_t> s(size_t(rate) * size_t(ms) / 1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return s;
}

inline void write_wav(const std::string& path, const std::vector<int16_t>& s, int rate = 16000)
{
    audiodev::wav_writer w;
    w.open(path, rate);
    w.write(s.data(), s.size());
}

inline std::vector<int16_t> read_wav(const std::string& path)
{
    audiodev::wav_data d;
    std::string err;
    if (!audiodev::wav_read_file(path, &d, &err)) return {};
    return audiodev::wav_resample(d.samples, d.rate, 16000);
}

// Share of the signal's power at hz (Goertzel), 0..1, over samples [from, to).
inline double tone_share(const std::vector<int16_t>& s, int hz, size_t from, size_t to, int rate = 16000)
{
    if (to > s.size()) to = s.size();
    if (from >= to) return 0;
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0, total = 0;
    for (size_t i = from; i < to; ++i) {
        double v = s[i];
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += v * v;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    double n = double(to - from);
    return total > 0 ? (2 * power / n) / total : 0;
}

inline double energy(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX)
{
    if (to > s.size()) to = s.size();
    double e = 0;
    for (size_t i = from; i < to; ++i) e += double(s[i]) * s[i];
    return e;
}

// Mean absolute amplitude in 10 ms blocks.
inline std::vector<double> envelope(const std::vector<int16_t>& s)
{
    std::vector<double> env;
    for (size_t i = 0; i + 160 <= s.size(); i += 160) {
        double a = 0;
        for (size_t k = 0; k < 160; ++k) a += std::abs(double(s[i + k]));
        env.push_back(a / 160);
    }
    return env;
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t shift)
{
    size_t n = a.size() < b.size() - std::min(shift, b.size()) ? a.size() : b.size() - std::min(shift, b.size());
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i + shift];
    ma /= double(n), mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[i] - ma, y = b[i + shift] - mb;
        sab += x * y, saa += x * x, sbb += y * y;
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The delay (in 10 ms blocks) at which `received` best matches `sent`, and that correlation.
struct alignment {
    size_t delay_blocks = 0;
    double correlation = 0;
};

inline alignment align(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, size_t max_delay_blocks = 300)
{
    auto a = envelope(sent), b = envelope(received);
    alignment best;
    for (size_t d = 0; d < max_delay_blocks && d < b.size(); ++d) {
        double c = correlation(a, b, d);
        if (c > best.correlation) best = {d, c};
    }
    return best;
}

} // namespace voicetest
