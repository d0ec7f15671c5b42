#pragma once
// Sound for the voice tests: tones, WAV files, tone purity, envelopes and their alignment.
#include <pjmedia-audiodev/wav.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The tone's share in windows of 100 ms over [from, to), as the median of the windows: a codec's distortion
// lowers every window, while a stall of a loaded machine (late packets concealed, a starved audio thread) spoils
// only the windows it falls in, and one stall of a few hundred milliseconds spoils a quarter of a 1.5 s recording;
// more than half of spoiled windows still shows.
inline double steady_tone_share(const std::vector<int16_t>& s, int hz, size_t from, size_t to, int rate = 16000)
{
    if (to > s.size()) to = s.size();
    const size_t window = size_t(rate) / 10;
    std::vector<double> shares;
    for (size_t w = from; w + window <= to; w += window) shares.push_back(tone_share(s, hz, w, w + window, rate));
    if (shares.empty()) return tone_share(s, hz, from, to, rate);
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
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

// The correlation of the envelopes when the delay may move during the stream, as the playout delay does
// when the receiver stalls (a loaded machine's audio thread falls behind and the jitter buffer grows): one
// alignment would measure the speech after a stall hundreds of milliseconds off. Each sent block is paired
// with the received block at its delay; the delays follow the best path through the stream that changes
// at most `max_changes` times. A jump to any delay pays `change_cost` (about as much as that many well
// matched blocks gain: a jump is taken for a lasting move, such as half a second of speech after a stall,
// not to chase a chance match); a step to the next delay pays `step_cost`, since an adaptive jitter buffer
// grows its delay one 10 ms frame at a time while it learns a loaded path's jitter, often several times in
// the first seconds of a call. The pairs along the path are correlated together. Returns the delay the
// whole stream aligns at and the following correlation.
inline alignment align_following(const std::vector<int16_t>& sent, const std::vector<int16_t>& received,
                                 int max_changes = 6, double change_cost = 60, size_t max_delay_blocks = 300,
                                 double step_cost = 8)
{
    const alignment whole = align(sent, received, max_delay_blocks);
    const auto a = envelope(sent), b = envelope(received);
    if (a.size() < 2 || b.size() < 2) return whole;
    const auto standard = [](const std::vector<double>& v) {
        double m = 0, q = 0;
        for (double x : v) m += x;
        m /= double(v.size());
        for (double x : v) q += (x - m) * (x - m);
        const double sd = std::sqrt(q / double(v.size()));
        std::vector<double> z(v.size());
        for (size_t i = 0; i < v.size(); ++i) z[i] = sd > 0 ? (v[i] - m) / sd : 0;
        return z;
    };
    const auto x = standard(a), y = standard(b);
    const size_t n = a.size(), delays = std::min(max_delay_blocks, b.size());
    const size_t layers = size_t(max_changes) + 1;
    const auto gain = [&](size_t i, size_t d) { return i + d < y.size() ? x[i] * y[i + d] : 0.0; };
    // best[k][d]: the best sum of the pairs so far ending at delay d after k changes; from[i][k][d]: the
    // delay block i - 1 had on that path
    std::vector<std::vector<double>> best(layers, std::vector<double>(delays, -1e300));
    std::vector<uint16_t> from(n * layers * delays, 0);
    const auto at = [&](size_t i, size_t k, size_t d) -> uint16_t& { return from[(i * layers + k) * delays + d]; };
    for (size_t d = 0; d < delays; ++d) best[0][d] = gain(0, d);
    for (size_t i = 1; i < n; ++i) {
        auto next = best;
        for (size_t k = 0; k < layers; ++k) {
            size_t jump_from = 0;  // the best delay of the layer below, to change from
            if (k > 0)
                for (size_t d = 1; d < delays; ++d)
                    if (best[k - 1][d] > best[k - 1][jump_from]) jump_from = d;
            for (size_t d = 0; d < delays; ++d) {
                double stay = best[k][d];
                uint16_t prev = uint16_t(d);
                if (k > 0 && best[k - 1][jump_from] - change_cost > stay) {
                    stay = best[k - 1][jump_from] - change_cost;
                    prev = uint16_t(jump_from | 0x8000);  // came from the layer below
                }
                for (const size_t s : {d - 1, d + 1})  // a step to the next delay costs less than a jump
                    if (k > 0 && s < delays && best[k - 1][s] - step_cost > stay) {
                        stay = best[k - 1][s] - step_cost;
                        prev = uint16_t(s | 0x8000);
                    }
                next[k][d] = stay + gain(i, d);
                at(i, k, d) = prev;
            }
        }
        best.swap(next);
    }
    size_t k = 0, d = 0;
    for (size_t kk = 0; kk < layers; ++kk)
        for (size_t dd = 0; dd < delays; ++dd)
            if (best[kk][dd] > best[k][d]) k = kk, d = dd;
    std::vector<double> xs(n), ys(n);
    for (size_t i = n; i-- > 0;) {
        xs[i] = a[i];
        ys[i] = i + d < b.size() ? b[i + d] : 0;
        if (i == 0) break;
        const uint16_t prev = at(i, k, d);
        if (prev & 0x8000) --k;
        d = prev & 0x7fff;
    }
    return {whole.delay_blocks, correlation(xs, ys, 0)};
}

} // namespace voicetest
