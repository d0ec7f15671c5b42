// The H.264 bit-stream parser and the RTP packetiser: offsets found in hand-made streams, refused
// parameter sets, and payloads cut or lying about their lengths.
#include "pjmedia-codec/h264_packetizer.h"
#include "pjmedia-codec/h264_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Writes bits most significant first; ue() in Exp-Golomb.
struct BitWriter {
    bytes out;
    unsigned n = 0;
    void bit(unsigned b)
    {
        if (n % 8 == 0)
            out.push_back(0);
        out.back() |= static_cast<std::uint8_t>((b & 1) << (7 - n % 8));
        ++n;
    }
    void bits(std::uint32_t v, unsigned k)
    {
        for (unsigned i = k; i-- > 0;)
            bit((v >> i) & 1);
    }
    void ue(std::uint32_t v)
    {
        const std::uint64_t x = std::uint64_t{v} + 1;
        unsigned len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        bits(static_cast<std::uint32_t>(x), len + 1);
    }
};

bytes nal(std::uint8_t header, const bytes& body)
{
    // Made at its full size and filled in place: an insert behind a short start code makes GCC 12 at -O3 warn
    // of a copy out of bounds on a path that never runs.
    bytes b(5 + body.size());
    const std::uint8_t start[] = {0, 0, 0, 1, header};
    std::copy(std::begin(start), std::end(start), b.begin());
    std::copy(body.begin(), body.end(), b.begin() + 5);
    return b;
}

bytes sps(std::uint32_t log2_minus4, unsigned profile = 77)
{
    BitWriter w;
    w.bits(profile, 8);
    w.bits(0x40, 8);
    w.bits(31, 8);
    w.ue(0);
    if (profile >= 100) {
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.bits(0, 2);
    }
    w.ue(log2_minus4);
    w.bits(1, 1);
    return nal(0x67, w.out);
}

bytes slice(std::uint8_t type, std::uint32_t first_mb, unsigned frame_num_bits, std::uint32_t idr_id = 0)
{
    BitWriter w;
    w.ue(first_mb);
    w.ue(type == 5 ? 7 : 5);
    w.ue(0);
    w.bits(0, frame_num_bits);
    if (type == 5)
        w.ue(idr_id);
    w.bits(1, 1);
    return nal(type == 5 ? 0x65 : 0x41, w.out);
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes r;
    for (auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST(H264BitReader, ExpGolombValuesAndMalformedCodes)
{
    BitWriter w;
    for (std::uint32_t v : {0u, 1u, 2u, 7u, 255u, 65535u, 0xfffffffeu})
        w.ue(v);
    pjmedia_bit_reader br;
    pjmedia_bit_reader_init(&br, w.out.data(), w.out.size());
    for (std::uint32_t v : {0u, 1u, 2u, 7u, 255u, 65535u, 0xfffffffeu})
        EXPECT_EQ(pjmedia_bit_reader_ue(&br), v);
    EXPECT_FALSE(br.error);

    // 32 leading zeros: malformed, not a shift past 32 bits. Bits past the end read as zero, so an
    // exhausted buffer ends the same way.
    const bytes zeros(5, 0);
    pjmedia_bit_reader_init(&br, zeros.data(), zeros.size());
    EXPECT_EQ(pjmedia_bit_reader_ue(&br), 0u);
    EXPECT_TRUE(br.error);
    pjmedia_bit_reader_init(&br, nullptr, 0);
    EXPECT_EQ(pjmedia_bit_reader_read(&br, 32), 0u);
}

TEST(H264Parser, FindsTheSliceAfterBothParameterSets)
{
    const bytes pps = nal(0x68, {0xce, 0x3c, 0x80});
    struct Case {
        const char* what;
        bytes stream;
        std::size_t offset; // expected return; SIZE_MAX: the stream's length
        int found, idr, first_mb;
    };
    const bytes s = sps(2);
    const bytes idr = slice(5, 0, 6, 3);
    const bytes p_slice = slice(1, 40, 6);
    const std::vector<Case> cases = {
        {"SPS, PPS, IDR", cat({s, pps, idr}), s.size() + pps.size() + 1, 1, 1, 0},
        {"high profile SPS, PPS, P slice", cat({sps(2, 100), pps, p_slice}), sps(2, 100).size() + pps.size() + 1, 1, 0, 40},
        {"slice before any SPS", cat({idr, s, pps}), SIZE_MAX, 0, 0, -1},
        {"SPS with log2_max_frame_num_minus4 13 refused", cat({sps(13), pps, idr}), SIZE_MAX, 0, 0, -1},
        {"no start code", bytes{1, 2, 3, 4, 5}, SIZE_MAX, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = pjmedia_h264_parser_create();
        int found = -5, idr_flag = -5, mb = -5;
        const std::size_t off = pjmedia_h264_parser_parse(p.get(), c.stream.data(), c.stream.size(), &found, &idr_flag, &mb);
        EXPECT_EQ(off, c.offset == SIZE_MAX ? c.stream.size() : c.offset);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(idr_flag, c.idr);
        EXPECT_EQ(mb, c.first_mb);
    }

    // A refused SPS is counted and keeps the last good frame-number width.
    auto p = pjmedia_h264_parser_create();
    const bytes good = cat({s, pps});
    pjmedia_h264_parser_parse(p.get(), good.data(), good.size(), nullptr, nullptr, nullptr);
    const bytes bad = cat({sps(40), bytes(8, 0), idr});
    int found = 0;
    pjmedia_h264_parser_parse(p.get(), bad.data(), bad.size(), &found, nullptr, nullptr);
    EXPECT_EQ(p->malformed, 1u);
    EXPECT_EQ(p->log2_max_frame_num, 6u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(p->idr_pic_id, 3u);
}

// Packetises a picture and unpacketises every payload back; the result is the picture with 4-byte
// start codes.
bytes round_trip(const bytes& picture, unsigned mtu, std::vector<std::size_t>* sizes)
{
    pjmedia_h264_packetizer tx, rx;
    EXPECT_EQ(pjmedia_h264_packetizer_create(mtu, 1, &tx), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_h264_packetizer_create(mtu, 1, &rx), PJ_SUCCESS);
    bytes out(picture.size() * 2 + 64);
    std::size_t out_pos = 0, pos = 0;
    while (pos < picture.size()) {
        const std::uint8_t* pl = nullptr;
        std::size_t len = 0;
        if (pjmedia_h264_packetize(&tx, picture.data(), picture.size(), &pos, &pl, &len) != PJ_SUCCESS)
            break;
        sizes->push_back(len);
        EXPECT_EQ(pjmedia_h264_unpacketize(&rx, pl, len, out.data(), out.size(), &out_pos), PJ_SUCCESS);
    }
    out.resize(out_pos);
    return out;
}

TEST(H264Packetizer, SingleNalAndFuARoundTrip)
{
    bytes big(2500);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7 + 1) | 0x80; // no zero bytes: no false start codes
    const bytes small = {0x11, 0x22, 0x33};
    // 3-byte start codes in, trailing zeros after a unit dropped.
    bytes picture = {0, 0, 1, 0x67, 0x4d, 0x40};
    picture.insert(picture.end(), {0, 0, 0, 1, 0x65});
    picture.insert(picture.end(), big.begin(), big.end());
    picture.insert(picture.end(), {0, 0, 0, 0, 1, 0x41});
    picture.insert(picture.end(), small.begin(), small.end());

    std::vector<std::size_t> sizes;
    const bytes out = round_trip(picture, 900, &sizes);
    const bytes want = cat({nal(0x67, {0x4d, 0x40}), nal(0x65, big), nal(0x41, small)});
    EXPECT_EQ(out, want);
    // SPS single, IDR 2501 bytes as FU-A of 898 + 898 + 704 data bytes, P slice single.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 900, 900, 706, 4}));
    for (auto s : sizes)
        EXPECT_LE(s, 900u);
}

TEST(H264Packetizer, MalformedPayloadsAreRefusedWhole)
{
    struct Case {
        const char* what;
        bytes payload;
        pj_status_t status;
    };
    const std::vector<Case> cases = {
        {"truncated FU-A", {0x7c, 0x85}, PJ_EINVAL},
        {"FU-A middle without its start", {0x7c, 0x05, 1, 2, 3}, PJ_EINVAL},
        {"STAP-A unit length past the packet", {0x78, 0, 3, 0x67, 1, 2, 0, 9, 0x68}, PJ_EINVAL},
        {"STAP-A length field cut off", {0x78, 0, 2, 0x67, 1, 0}, PJ_EINVAL},
        {"STAP-A unit of length 0", {0x78, 0, 0}, PJ_EINVAL},
        {"empty STAP-A", {0x78}, PJ_EINVAL},
        {"STAP-B not carried", {0x79, 0, 0, 0, 1, 0x67}, PJ_EINVAL},
        {"too large for the output", bytes(40, 0x41), PJ_ETOOSMALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pjmedia_h264_packetizer rx;
        ASSERT_EQ(pjmedia_h264_packetizer_create(900, 1, &rx), PJ_SUCCESS);
        bytes out(32, 0xee);
        std::size_t pos = 0;
        EXPECT_EQ(pjmedia_h264_unpacketize(&rx, c.payload.data(), c.payload.size(), out.data(), out.size(), &pos),
                  c.status);
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(out, bytes(32, 0xee));
        EXPECT_EQ(rx.malformed, c.status == PJ_EINVAL ? 1u : 0u);
    }

    // A good STAP-A gives both units; a lost packet inside a FU-A drops the rest of that unit.
    pjmedia_h264_packetizer rx;
    ASSERT_EQ(pjmedia_h264_packetizer_create(900, 1, &rx), PJ_SUCCESS);
    bytes out(64);
    std::size_t pos = 0;
    const bytes stap = {0x78, 0, 2, 0x67, 0x4d, 0, 1, 0x68};
    ASSERT_EQ(pjmedia_h264_unpacketize(&rx, stap.data(), stap.size(), out.data(), out.size(), &pos), PJ_SUCCESS);
    EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(pos)), cat({nal(0x67, {0x4d}), nal(0x68, {})}));
    const bytes fu_start = {0x7c, 0x85, 9}, fu_end = {0x7c, 0x45, 8};
    ASSERT_EQ(pjmedia_h264_unpacketize(&rx, fu_start.data(), fu_start.size(), out.data(), out.size(), &pos), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_h264_unpacketize(&rx, nullptr, 0, out.data(), out.size(), &pos), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_h264_unpacketize(&rx, fu_end.data(), fu_end.size(), out.data(), out.size(), &pos), PJ_EINVAL);
}

} // namespace
