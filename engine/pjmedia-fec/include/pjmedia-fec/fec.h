#pragma once
// Forward error correction of video packets: every outgoing media packet is wrapped in a one-block
// RED packet (RFC 2198); groups of media packets are protected by one parity packet each, in the
// RFC 5109 style with this system's own layout. The receiver unwraps media packets into the
// jitter buffer and rebuilds a packet when exactly one of an FEC group is missing.
#include "pjmedia-arq/arq.h"
#include "pjmedia/jbuf.h"

#include <mutex>
#include <vector>

inline constexpr unsigned PJ_FEC_MAX_MEDIA = 48;
inline constexpr unsigned PJ_FEC_MAX_GROUPS = 10;
inline constexpr unsigned PJ_FEC_BUF = 2000;
inline constexpr unsigned PJ_FEC_MEDIA_WINDOW = 100;
inline constexpr unsigned PJ_FEC_FEC_WINDOW = 20;
inline constexpr unsigned PJ_FEC_MAX_PROTECTED = 16;
inline constexpr unsigned PJ_FEC_MAX_PROT_LEN = 1051;  // a protection length of this or more is refused
inline constexpr unsigned PJ_FEC_HDR = 15;
inline constexpr unsigned PJ_FEC_HDR_LONG = 19;

// Where the producer hands its packets (the stream's paced sender).
class pj_fec_send_target {
public:
    virtual ~pj_fec_send_target() = default;
    virtual int send(const pj_uint8_t* pkt, unsigned len) = 0;
};

// Where the receiver delivers plain RTP packets (the stream's jitter buffer); answers how many
// packets were discarded.
class pj_fec_delivery_target {
public:
    virtual ~pj_fec_delivery_target() = default;
    virtual int deliver(const pj_uint8_t* pkt, unsigned len) = 0;
};

// Delivery into a jitter buffer: reads the RTP header (with the picture header extension) and puts
// the payload. Unreadable packets are counted and dropped.
class pj_fec_jbuf_target : public pj_fec_delivery_target {
public:
    explicit pj_fec_jbuf_target(pjmedia_jbuf* jb) : jb_(jb) {}
    int deliver(const pj_uint8_t* pkt, unsigned len) override;
    unsigned unreadable = 0;

private:
    pjmedia_jbuf* jb_;
    pjmedia_rtp_session rtp_{};
};

struct pj_fec_setting {
    int mode = 0;              // 0 off, 1 single group, 2 interleaved
    pj_uint8_t group_count = 1;
    pj_uint16_t group_size = 0;
};

struct pj_fec_media_pkt {
    std::vector<pj_uint8_t> data;  // the whole RTP packet, not RED-wrapped
    unsigned len = 0;
    unsigned hdr_len = 0;
};

struct pj_fec_output {
    std::vector<pj_uint8_t> data;  // FEC data (from its first byte)
    unsigned len = 0;
    unsigned slot = 0;
};

struct pj_fec_producer {
    int red_pt = 100;
    int fec_pt = 127;
    pj_fec_send_target* target = nullptr;
    pjmedia_rbwe* rbwe = nullptr;
    std::mutex lock;  // "fec_producer_lock"
    pj_fec_setting cur, next;
    std::vector<pj_fec_media_pkt> single;
    std::vector<pj_fec_media_pkt> groups[PJ_FEC_MAX_GROUPS];
    unsigned group_idx = 0;
    std::vector<pj_fec_output> output;
    pj_uint16_t fec_seq = 0;
    int media_pt = 0;
    pj_uint32_t media_ssrc = 0;
    unsigned fec_sent = 0;
};

pj_status_t pj_fec_producer_create(pj_fec_producer** out, pj_fec_send_target* target, pjmedia_rbwe* rbwe,
                                   int red_pt, int fec_pt, int mode);
pj_status_t pj_fec_producer_destroy(pj_fec_producer** producer);
void pj_fec_producer_set_media(pj_fec_producer* producer, int pt, pj_uint32_t ssrc);
// pkt is a whole RTP packet (hdr_len + payload_len bytes).
int pj_fec_producer_produce(pj_fec_producer* producer, const pj_uint8_t* pkt, unsigned payload_len,
                            unsigned hdr_len, int ignored, bool flush);
void pj_fec_producer_set_level_by_loss(pj_fec_producer* producer, double loss);

// Masks of numFecPackets parity packets over numMediaPackets (2 bytes each up to 16, else 6).
int pjmedia_fec_generate_packet_masks(int numMediaPackets, int numFecPackets, int numImpPackets, bool unequal,
                                      pj_uint8_t* mask);
// One FEC packet over group into output (at slot). 0, or -1 for an unusable group.
int pjmedia_fec_generate_fec_packet(const std::vector<pj_fec_media_pkt>& group, std::vector<pj_fec_output>& output,
                                    unsigned group_count, unsigned slot);

enum pj_fec_element_state {
    PJ_FEC_ELEMENT_EMPTY = 0,
    PJ_FEC_ELEMENT_FREE = 1,
    PJ_FEC_ELEMENT_LINKED = 2,
    PJ_FEC_ELEMENT_RETIRED = 3,
};
enum pj_fec_packet_state { PJ_FEC_WAITING = 1, PJ_FEC_COMPLETE = 2, PJ_FEC_RETIRED = 3 };

struct pj_fec_media_entry {
    pj_uint16_t seq = 0;
    unsigned len = 0;
    pj_uint8_t pkt[PJ_FEC_BUF] = {};
    int fec = -1;
    int state = PJ_FEC_ELEMENT_EMPTY;
};

struct pj_fec_protected {
    pj_uint16_t seq = 0;
    int media = -1;
};

struct pj_fec_fec_entry {
    pj_uint16_t seq = 0;
    unsigned len = 0;
    pj_uint8_t data[PJ_FEC_BUF] = {};
    pj_uint32_t ssrc = 0;
    unsigned step = 0;
    unsigned count = 0;
    pj_fec_protected prot[PJ_FEC_MAX_PROTECTED];
    bool done = false;
    int state = 0;
};

struct pj_fec_window {
    int first = -1;
    int last = -1;
    int last_fwd = 0;
};

struct pj_fec_receiver {
    pj_fec_media_entry media[PJ_FEC_MEDIA_WINDOW];
    pj_fec_window mwin;
    pj_fec_fec_entry fec[PJ_FEC_FEC_WINDOW];
    pj_fec_window fwin;
    pj_uint8_t scratch[PJ_FEC_BUF] = {};
    pj_fec_delivery_target* target = nullptr;
    pjmedia_rbwe* rbwe = nullptr;
    std::mutex lock;  // "fec_receiver_lock"
    pj_uint32_t last_ssrc = 0, peer_ssrc = 0;
    // counters
    unsigned rebuilt = 0;
    unsigned dropped = 0;     // duplicates, too old, single far jumps
    unsigned malformed = 0;   // truncated or unreadable packets
};

pj_status_t pj_fec_receiver_create(pj_fec_receiver** out, pj_fec_delivery_target* target, pjmedia_rbwe* rbwe);
pj_status_t pj_fec_receiver_destroy(pj_fec_receiver** receiver);
int pj_fec_receiver_set_ssrc(pj_fec_receiver* r, pj_uint32_t ssrc, pj_uint32_t peer_ssrc);
// A packet of the RED payload type: payload (payload_len bytes) begins with the block header.
int pj_fec_insert_packet(pj_fec_receiver* r, const pj_uint8_t* pkt, unsigned pkt_len, const pj_uint8_t* hdr,
                         unsigned hdr_len, const pj_uint8_t* payload, unsigned payload_len);
int pj_fec_recover(pj_fec_receiver* r, pj_fec_delivery_target* target);
