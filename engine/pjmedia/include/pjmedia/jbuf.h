#pragma once
// Video jitter buffer: holds the received RTP packets of one video stream by sequence number until
// the stream assembles pictures from them. Tolerates reordering and wrap, adapts its prefetch to
// the gaps it sees, measures the receive bitrate and the largest arrival gap, and records the
// retransmission wait window set by the retransmission module. Not locked: the stream serialises.
#include "pjmedia/engine_clock.h"

#include <string>
#include <vector>

enum pjmedia_jb_frame_type {
    PJMEDIA_JB_MISSING_FRAME = 0,
    PJMEDIA_JB_NORMAL_FRAME = 1,
    PJMEDIA_JB_ZERO_PREFETCH_FRAME = 2,
    PJMEDIA_JB_ZERO_EMPTY_FRAME = 3,
};

enum pjmedia_jb_discard_algo {
    PJMEDIA_JB_DISCARD_NONE = 0,
    PJMEDIA_JB_DISCARD_STATIC = 1,
    PJMEDIA_JB_DISCARD_PROGRESSIVE = 2,
};

enum pjmedia_jb_slot_state {
    PJMEDIA_JB_SLOT_EMPTY = 0,
    PJMEDIA_JB_SLOT_NORMAL = 1,
    PJMEDIA_JB_SLOT_DISCARDED = 1024,
};

// A decoded RTP packet as the stream hands it over.
struct pjmedia_jb_rtp_pkg {
    pj_uint16_t seq = 0;
    pj_uint32_t ts = 0;
    bool marker = false;
    const pj_uint8_t* payload = nullptr;
    unsigned payload_len = 0;
    unsigned bit_info = 0;
    pj_uint8_t angle = 0;
    pj_uint16_t width = 0;
    pj_uint16_t height = 0;
    pj_uint32_t desc_word = 0;  // the further word of the packet description, stored as it is
    const pj_uint8_t* side_data = nullptr;
    unsigned side_len = 0;
};

struct pjmedia_jb_slot_desc {
    int state = PJMEDIA_JB_SLOT_EMPTY;
    unsigned len = 0;
    unsigned bit_info = 0;
    pj_uint32_t ts = 0;
    pj_uint8_t angle = 0;
    pj_uint8_t marker = 0;
    pj_uint16_t seq = 0;
    pj_int64_t arrival_ms = 0;
    pj_uint16_t width = 0;
    pj_uint16_t height = 0;
    pj_uint32_t desc_word = 0;
    std::vector<pj_uint8_t> side;
};

struct pjmedia_jbuf_stat_item {
    long n = 0;
    long min = 0, max = 0;
    double mean = 0, m2 = 0;
    void update(long v);
    int dev() const;
};

struct pjmedia_jbuf {
    explicit pjmedia_jbuf(pjm::engine_clock& c) : clock(c) {}
    pjm::engine_clock& clock;

    // settings
    std::string name;
    unsigned frame_size = 0;
    unsigned frame_ptime = 0;
    unsigned max_count = 0;
    int init_prefetch = 0, min_prefetch = 0, max_prefetch = 0;
    int max_burst = 0, min_shrink_gap = 0;
    int discard_algo = PJMEDIA_JB_DISCARD_PROGRESSIVE;

    // slot list
    std::vector<pj_uint8_t> content;
    std::vector<pjmedia_jb_slot_desc> slots;
    unsigned head = 100;
    unsigned size = 0;
    unsigned discarded_num = 0;
    int origin = -9999;
    unsigned stored_since_reset = 0;
    pj_uint32_t highest_ts = 0;
    bool has_highest_ts = false;
    unsigned marker_count = 0;
    bool order_locked = false;

    // states
    int level = 0;
    int last_op = -1;
    int eff_level = 0;
    int prefetch = 0;
    bool prefetching = false;
    int in_order_count = 0;
    int discard_ref = 0;
    int discard_dist = 0;
    pj_int64_t last_shrink_ms = 0;

    // statistics
    pjmedia_jbuf_stat_item delay, burst;
    unsigned lost = 0, discard = 0, empty = 0, missing_peek = 0;

    // receive bitrate
    pj_uint64_t rx_bytes = 0;
    pj_int64_t rx_window_start_ms = 0;
    unsigned rx_kbps = 0;
    unsigned rx_windows = 0;
    unsigned rx_hist[3] = {};

    // arrival statistics
    unsigned puts = 0;
    pj_int64_t last_put_ms = 0;
    long smoothed_x8 = 0;
    long deviation_x4 = 0;
    long max_interval = 0, prev_max_interval = 0, max_deviation = 0;
    pj_int64_t gap_window_start_ms = 0;

    // retransmission wait
    pj_int64_t retrans_wait_ms = 0;
    pj_int64_t retrans_wait_set_ms = 0;
    unsigned retrans_wait_count = 0;
    pj_int64_t retrans_max_wait_ms = 1000;
    unsigned retrans_max_count = 5;

    bool first_get = true;
    unsigned complete_assemblies = 0, incomplete_assemblies = 0, frames_taken = 0;
};

pj_status_t pjmedia_jbuf_create(pjm::engine_clock& clock, const char* name, unsigned frame_size,
                                unsigned ptime, unsigned max_count, pjmedia_jbuf** p_jb);
pj_status_t pjmedia_jbuf_set_adaptive(pjmedia_jbuf* jb, unsigned prefetch, unsigned min_prefetch,
                                      unsigned max_prefetch);
pj_status_t pjmedia_jbuf_set_discard(pjmedia_jbuf* jb, int algo);
pj_status_t pjmedia_jbuf_reset(pjmedia_jbuf* jb);
pj_status_t pjmedia_jbuf_destroy(pjmedia_jbuf* jb);

// Stores a packet; discarded (may be null) tells whether it was refused.
pj_status_t pjmedia_jbuf_put_rtp_pkg(pjmedia_jbuf* jb, const pjmedia_jb_rtp_pkg& pkg, pj_bool_t* discarded);
pj_status_t pjmedia_jbuf_put_frame(pjmedia_jbuf* jb, const void* frame, unsigned size, unsigned bit_info,
                                   pj_uint16_t seq, pj_bool_t* discarded);
// The slot at offset k from the head (discarded slots skipped): its type, description and number.
int pjmedia_jbuf_peek2(pjmedia_jbuf* jb, unsigned offset, pjmedia_jb_slot_desc* desc, int* seq);
int pjmedia_jbuf_peek(pjmedia_jbuf* jb, unsigned offset, const pj_uint8_t** payload, pjmedia_jb_slot_desc* desc);
unsigned pjmedia_jbuf_remove_frame(pjmedia_jbuf* jb, unsigned count);
int pjmedia_jbuf_get_seq(const pjmedia_jbuf* jb, unsigned offset);
unsigned pjmedia_jbuf_eff_size(const pjmedia_jbuf* jb);
unsigned pjmedia_jbuf_buffered_ms(const pjmedia_jbuf* jb);
unsigned pjmedia_jbuf_max_gap(const pjmedia_jbuf* jb);
void pjmedia_jbuf_add_rx_bytes(pjmedia_jbuf* jb, pj_int64_t now_ms, unsigned bytes);
unsigned pjmedia_jbuf_get_rx_bitrate(const pjmedia_jbuf* jb, unsigned* size);
int pjmedia_jbuf_get_rx_bitrate_avg(const pjmedia_jbuf* jb);
pj_status_t pjmedia_jbuf_set_retransmission_wait_time(pjmedia_jbuf* jb, pj_int64_t wait_ms, unsigned count);
pj_bool_t pjmedia_jbuf_is_waiting_retransmission(const pjmedia_jbuf* jb);
pj_bool_t pjmedia_jbuf_first_get(pjmedia_jbuf* jb);
void pjmedia_jbuf_count_complete(pjmedia_jbuf* jb);
void pjmedia_jbuf_count_incomplete(pjmedia_jbuf* jb);
void pjmedia_jbuf_count_frame_taken(pjmedia_jbuf* jb);

// The spacing, in sequence numbers, of the progressive discard: the overflow is spread over 2000 ms at a
// burst level of 1 or less, 10000 ms at 100 or more and linearly in between, never closer than the
// minimum shrink gap.
int pjmedia_jbuf_discard_distance(int frame_ptime, int min_shrink_gap, int burst_level, int overflow);

// Process-wide peek counters (diagnostics): found, missing, empty.
void pjmedia_jbuf_peek_counters(unsigned* found, unsigned* missing, unsigned* empty);
