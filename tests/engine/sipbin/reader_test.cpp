// The binary reader: packets translated back into SIP text, and packets refused as a whole.
#include "pjsip/sip_bin_reader.h"
#include "reader_vectors.h"
#include "sipbin_test_util.h"

#include <optional>

using namespace sipbintest;
using sipbintest::read_cases;

namespace {

// Turns the reader's false return into nullopt, so a refused packet stays distinct from one that
// reads as empty text and can be compared directly with ReadCase::text.
std::optional<std::string> read_packet(const std::vector<std::uint8_t>& p)
{
    std::string text;
    if (!sip_bin_packet_to_text(p.data(), p.size(), &text))
        return std::nullopt;
    return text;
}

// CodecTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReaderTest : public CodecTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReaderTest, TranslatesOrRefuses)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(read_packet(c.packet), c.text);
}

const std::vector<std::uint8_t> kInviteLine = hex("08 05 26 01 2C 01 4F");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Packets, ReaderTest, ::testing::ValuesIn(read_cases()),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(CodecTest, ReaderRefusesDeepNestingWithoutRecursingIntoIt)
{
    // 2000 nested URIs in one packet: refused at the fifth level.
    std::vector<std::uint8_t> inner = hex("4F");
    std::vector<std::uint8_t> p;
    for (int i = 0; i < 2000; ++i) {
        // The length is one byte, so it is held at 255 once inner outgrows it. Each turn adds two
        // bytes: 2000 turns make 4001 bytes, which the 16-bit message length can still express.
        std::vector<std::uint8_t> wrap = {0x2D, static_cast<std::uint8_t>(std::min<std::size_t>(inner.size(), 255))};
        inner = cat(wrap, inner);
    }
    p = packet(inner);
    std::string text;
    EXPECT_FALSE(sip_bin_packet_to_text(p.data(), p.size(), &text));
}

TEST_F(CodecTest, ReaderRefusesTextLongerThanItsArea)
{
    // Each Allow attribute reads back as 90 characters and a CRLF: 54 of them fit 4999, 55 do not.
    auto allows = [](int n) { return packet(std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0x54)); };
    std::string text;
    auto fits = allows(54);
    EXPECT_TRUE(sip_bin_packet_to_text(fits.data(), fits.size(), &text));
    // 54 lines of 92 bytes plus the closing CRLF make 4970 bytes; 55 would make 5062. The input is
    // under 60 bytes both times, so the limit is on the text produced.
    EXPECT_LE(text.size(), SIP_BIN_TEXT_AREA - 1);
    auto too_long = allows(55);
    EXPECT_FALSE(sip_bin_packet_to_text(too_long.data(), too_long.size(), &text));
}

TEST_F(CodecTest, ReaderNeedsTheCodecStarted)
{
    // The fixture has already started the codec. It is started again below so that TearDown has
    // something to stop; the domains are not set again, and this packet uses no domain id.
    sip_bin_deinit();
    auto p = hex("02 00 0A 08 05 26 01 2C 01 4F 13 00 00");
    std::string text;
    EXPECT_FALSE(sip_bin_packet_to_text(p.data(), p.size(), &text));
    ASSERT_EQ(sip_bin_init(), PJ_SUCCESS);
    EXPECT_TRUE(sip_bin_packet_to_text(p.data(), p.size(), &text));
}

struct FrameCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    pj_status_t status;
    // Compared only when status is PJ_SUCCESS; failing rows carry 0 as a filler.
    std::size_t size;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramingTest, FramesStreamPackets)
{
    const FrameCase& c = GetParam();
    std::size_t size = 0;
    // A stream packet takes 3 bytes plus its length field, so 02 00 05 gives 8 and the byte after
    // it is left for the next packet. The pong is the exception: 02 00 01 is 3 bytes, not 4.
    EXPECT_EQ(pjsip_find_sip_bin_msg(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size(), PJ_FALSE, &size),
              c.status);
    if (c.status == PJ_SUCCESS) {
        EXPECT_EQ(size, c.size);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stream, FramingTest, ::testing::Values(
    FrameCase{"Ping", hex("02 00 00 02 00 01"), PJ_SUCCESS, 3},
    FrameCase{"Pong", hex("02 00 01"), PJ_SUCCESS, 3},
    FrameCase{"FiveByteMessage", hex("02 00 05 01 02 03 04 05 02"), PJ_SUCCESS, 8},
    FrameCase{"PartialHeader", hex("02 00"), PJSIP_EPARTIALMSG, 0},
    FrameCase{"PartialBody", hex("02 01 2C 13 00 00"), PJSIP_EPARTIALMSG, 0},
    FrameCase{"Empty", {}, PJSIP_EPARTIALMSG, 0},
    FrameCase{"Text", bytes_of("INVITE sip:a SIP/2.0\r\n"), PJSIP_EMISSINGHDR, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Framing, DatagramIsOnePacket)
{
    // The header announces five bytes and two follow. A stream would wait for more; a datagram is
    // taken whole, whatever its length field says.
    const auto d = hex("02 00 05 01 02");
    std::size_t size = 0;
    EXPECT_EQ(pjsip_find_sip_bin_msg(reinterpret_cast<const char*>(d.data()), d.size(), PJ_TRUE, &size), PJ_SUCCESS);
    EXPECT_EQ(size, d.size());
}

TEST(Framing, KeepAlivePackets)
{
    EXPECT_EQ(hex("02 00 00"), std::vector<std::uint8_t>(SIP_BIN_PING.begin(), SIP_BIN_PING.end()));
    EXPECT_EQ(hex("02 00 01"), std::vector<std::uint8_t>(SIP_BIN_PONG.begin(), SIP_BIN_PONG.end()));
    // The length is passed because the literals contain zero bytes. It takes part in the match:
    // the ping with one more byte is no keep-alive.
    EXPECT_TRUE(sip_bin_is_keepalive("\x02\x00\x00", 3));
    EXPECT_TRUE(sip_bin_is_keepalive("\x02\x00\x01", 3));
    EXPECT_FALSE(sip_bin_is_keepalive("\x02\x00\x02", 3));
    EXPECT_FALSE(sip_bin_is_keepalive("\x02\x00\x00\x00", 4));
}

} // namespace
