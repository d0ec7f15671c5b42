#pragma once
// Loss simulator: a one-way network on a manual clock with random loss, loss bursts, reordering,
// duplication and delay with jitter, reproducible from its seed. A second, lossless instance serves
// as the return path. Packets are delivered in arrival-time order.
#include "pjlib/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace mediasim {

using bytes = std::vector<pj_uint8_t>;

struct channel_config {
    double loss = 0.0;          // probability that a packet is lost on its own
    double burst_start = 0.0;   // probability that a burst of losses starts at a packet
    unsigned burst_len = 0;     // packets lost in a burst
    double reorder = 0.0;       // probability that a packet is held back
    unsigned reorder_ms = 0;    // extra delay of a held-back packet
    double duplicate = 0.0;     // probability that a packet arrives twice
    unsigned delay_ms = 0;      // one-way delay
    unsigned jitter_ms = 0;     // uniform extra delay 0..jitter
    std::uint32_t seed = 1;
};

class loss_channel {
public:
    explicit loss_channel(const channel_config& c) : cfg_(c), rng_(c.seed) {}

    // Sends a packet at time now_ms; answers false when the network loses it.
    bool send(pj_int64_t now_ms, const bytes& pkt)
    {
        ++sent_;
        if (burst_left_ > 0) {
            --burst_left_;
            ++lost_;
            return false;
        }
        if (cfg_.burst_len && chance(cfg_.burst_start)) {
            burst_left_ = cfg_.burst_len - 1;
            ++lost_;
            return false;
        }
        if (chance(cfg_.loss)) {
            ++lost_;
            return false;
        }
        pj_int64_t at = now_ms + cfg_.delay_ms + (cfg_.jitter_ms ? pj_int64_t(rng_() % (cfg_.jitter_ms + 1)) : 0);
        if (chance(cfg_.reorder))
            at += cfg_.reorder_ms;
        queue_.emplace(std::make_pair(at, order_++), pkt);
        if (chance(cfg_.duplicate))
            queue_.emplace(std::make_pair(at + 1, order_++), pkt);
        return true;
    }

    // Delivers every packet due by now_ms, in arrival order.
    void deliver(pj_int64_t now_ms, const std::function<void(const bytes&)>& fn)
    {
        while (!queue_.empty() && queue_.begin()->first.first <= now_ms) {
            bytes p = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            fn(p);
        }
    }

    bool idle() const { return queue_.empty(); }
    unsigned sent() const { return sent_; }
    unsigned lost() const { return lost_; }

private:
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    channel_config cfg_;
    std::mt19937 rng_;
    std::map<std::pair<pj_int64_t, std::uint64_t>, bytes> queue_;
    std::uint64_t order_ = 0;
    unsigned burst_left_ = 0;
    unsigned sent_ = 0, lost_ = 0;
};

} // namespace mediasim
