// The data channel of a pseudo line between two instances on an in-memory transport: bytes cross in chunks of
// 100 to 1000, the receive queue keeps at most 2000 chunks, a drain takes whole chunks only, and a transport
// failure ends a send at once with its status (a busy transport is tried again).
#include "mem_transport.h"
#include "pjsua-media/data_stream.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using vidtest::mem_transport;

// Answers each send with the next scripted status (then success), passing successful ones to its peer.
class scripted_transport : public mem_transport {
public:
    pj_status_t send_rtp_with_opkey(op_key*, const void* pkt, pj_size_t size) override
    {
        ++calls;
        if (next < script.size())
            if (pj_status_t st = script[next++]; st != PJ_SUCCESS)
                return st;
        return send_rtp(pkt, size);
    }
    std::vector<pj_status_t> script;
    std::size_t next = 0;
    unsigned calls = 0;
};

struct DataPair {
    scripted_transport ta, tb;
    std::unique_ptr<pjmedia_data_stream_impl> a, b;
    DataPair()
    {
        ta.peer = &tb;
        tb.peer = &ta;
        EXPECT_EQ(pjmedia_data_stream_impl::create(0, &a), PJ_SUCCESS);
        EXPECT_EQ(pjmedia_data_stream_impl::create(1, &b), PJ_SUCCESS);
        pjmedia_dat_stream_info si;
        si.dir = PJMEDIA_DIR_ENCODING_DECODING;
        EXPECT_EQ(a->update_transport(si, &ta), PJ_SUCCESS);
        EXPECT_EQ(b->update_transport(si, &tb), PJ_SUCCESS);
    }
};

std::vector<std::uint8_t> bytes(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t(0));
    return v;
}

TEST(DataStream, BytesCrossInChunksAndDrainTakesWholeChunks)
{
    DataPair p;
    const auto data = bytes(25000);
    ASSERT_EQ(p.a->send(data.data(), data.size()), PJ_SUCCESS);
    const auto sent = p.ta.packets();
    ASSERT_GE(sent.size(), 25u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        total += sent[i].size();
        EXPECT_LE(sent[i].size(), PJMEDIA_DATA_MAX_CHUNK);
        if (i + 1 < sent.size()) {
            EXPECT_GE(sent[i].size(), PJMEDIA_DATA_MIN_CHUNK) << "chunk " << i;
        }
    }
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(p.b->queued(), sent.size());

    // A buffer smaller than the first chunk takes nothing; a large one takes everything, in order.
    std::vector<std::uint8_t> out(data.size());
    EXPECT_EQ(p.b->drain(out.data(), sent[0].size() - 1), 0u);
    EXPECT_EQ(p.b->drain(out.data(), sent[0].size() + sent[1].size() - 1), sent[0].size());
    const std::size_t rest = p.b->drain(out.data() + sent[0].size(), out.size() - sent[0].size());
    EXPECT_EQ(sent[0].size() + rest, data.size());
    EXPECT_EQ(out, data);
    EXPECT_EQ(p.b->queued(), 0u);
}

TEST(DataStream, QueueKeepsAtMost2000ChunksAndDropsTheRest)
{
    DataPair p;
    const std::uint8_t chunk[4] = {1, 2, 3, 4};
    for (unsigned i = 0; i < PJMEDIA_DATA_QUEUE_LIMIT + 5; ++i)
        p.b->on_rx(chunk, sizeof chunk);
    p.b->on_rx(chunk, -1);  // a receive error queues nothing
    EXPECT_EQ(p.b->queued(), PJMEDIA_DATA_QUEUE_LIMIT);
    EXPECT_EQ(p.b->dropped(), 5u);
    std::vector<std::uint8_t> out(PJMEDIA_DATA_QUEUE_LIMIT * 4);
    EXPECT_EQ(p.b->drain(out.data(), out.size()), out.size());
    p.b->on_rx(chunk, sizeof chunk);  // room again
    EXPECT_EQ(p.b->queued(), 1u);
}

TEST(DataStream, SendResultsByTransportAnswer)
{
    struct Case {
        const char* what;
        std::vector<pj_status_t> script;
        pj_status_t result;
        unsigned min_calls;
    } cases[] = {
        {"a failure ends the send at once", {PJ_SUCCESS, PJ_ENOTSUP}, PJ_ENOTSUP, 2},
        {"busy is tried again with the same chunk", {PJ_EBUSY}, PJ_SUCCESS, 2},
    };
    for (const Case& c : cases) {
        DataPair p;
        p.ta.script = c.script;
        const auto data = bytes(3000);
        EXPECT_EQ(p.a->send(data.data(), data.size()), c.result) << c.what;
        EXPECT_GE(p.ta.calls, c.min_calls) << c.what;
        if (c.result != PJ_SUCCESS) {
            EXPECT_EQ(p.ta.calls, 2u) << c.what << ": nothing sent after the failure";
        }
    }
    DataPair p;
    p.a->close();
    const std::uint8_t one = 1;
    EXPECT_EQ(p.a->send(&one, 1), PJ_EINVALIDOP);
    EXPECT_EQ(p.ta.calls, 0u);
}

} // namespace
