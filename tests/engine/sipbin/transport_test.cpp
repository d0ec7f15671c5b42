// Binary SIP in the transport layer: encoding by the switch, processing of received packets on a
// stream and as datagrams, keep-alive bytes and the unique-string alphabet.
#include "pjsip/sip_bin_transport.h"
#include "pjsip/sip_parser.h"
#include "sipbin_test_util.h"

#include <list>
#include <vector>

using namespace sipbintest;

namespace {

// One entry per call of the receive callback. The summary stays empty when the callback gets no
// message.
struct Outcome {
    pj_status_t status;
    std::string summary; // request method or status code, top Via received and rport
};

// Runs messages through both directions: packet_of() parses text and encodes it, feed() hands
// bytes to the receiving side and records each callback in outcomes_. Both depend on the
// process-wide use_sip_bin switch, which is on for the length of a test unless the test changes
// it.
class BinTransportTest : public CodecTest {
protected:
    void SetUp() override
    {
        // The base starts the codec, which must be running before anything here is encoded.
        CodecTest::SetUp();
        pool_ = pj_pool_create(nullptr, "rx", 8000, 8000, nullptr);
        msg_pool_ = pj_pool_create(nullptr, "tx", 8000, 8000, nullptr);
        pjsip_cfg()->use_sip_bin = true;
    }
    void TearDown() override
    {
        // Reset for every test, since the setting is global and would otherwise carry over into
        // other suites.
        pjsip_cfg()->use_sip_bin = false;
        pj_pool_release(pool_);
        pj_pool_release(msg_pool_);
        CodecTest::TearDown();
    }

    // The binary packet of a SIP text message.
    std::string packet_of(const std::string& text)
    {
        // Stored so that the text outlives this call along with the message parsed from it.
        texts_.push_back(text);
        pjsip_msg* m = pjsip_parse_msg(msg_pool_, texts_.back().data(), texts_.back().size(), nullptr);
        EXPECT_NE(m, nullptr);
        char buf[SIP_BIN_PKT_BUF_SIZE];
        pj_size_t n = 0;
        EXPECT_EQ(pjsip_msg_encode(m, buf, sizeof buf, &n), PJ_SUCCESS);
        // Built with an explicit length, because a binary packet contains zero bytes.
        return std::string(buf, n);
    }

    // Feeds bytes as one read into a receive buffer of 5000 bytes and a zero.
    pj_size_t feed(const std::string& bytes, bool datagram = false)
    {
        // A new zero-filled buffer on each call, so bytes left unprocessed by one feed() are not
        // carried into the next. The copy is unchecked: bytes may hold at most 5000 characters if
        // a zero is to follow them.
        std::vector<char> buf(SIP_BIN_PKT_BUF_SIZE);
        std::copy(bytes.begin(), bytes.end(), buf.begin());
        pjsip_sip_bin_rx_source src{datagram, datagram ? "UDP" : "TCP", "192.0.2.7", 40000};
        // The result is the number of bytes the receiver has finished with; a real caller would
        // keep the rest and append to it.
        return pjsip_process_sip_bin_packets(buf.data(), bytes.size(), src, pool_, [&](pjsip_msg* m, pj_status_t st, pj_size_t) {
            Outcome o{st, {}};
            if (m != nullptr) {
                auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(m, PJSIP_H_VIA, nullptr));
                o.summary = m->type == PJSIP_REQUEST_MSG ? std::string(m->line.req.method.name)
                                                         : std::to_string(m->line.status.code);
                o.summary += " " + std::string(via->recvd_param) + " " + std::to_string(via->rport_param);
            }
            outcomes_.push_back(o);
        });
    }

    pj_pool_t* pool_ = nullptr;
    pj_pool_t* msg_pool_ = nullptr;
    std::list<std::string> texts_;
    std::vector<Outcome> outcomes_;
};

// Uses only forms that the binary encoding can carry: numeric Via host, a branch of Pj and 32 hex
// digits, a 16-digit tag. CSeq is left to each test, so that one of them can omit it.
const std::string kHeaders = "Via: SIP/2.0/TCP 10.0.0.1:5060;rport;branch=z9hG4bKPj0123456789abcdef0123456789abcdef\r\n"
                             "From: <sip:a@10.0.0.1>;tag=0011223344556677\r\n"
                             "To: <sip:b@10.0.0.2>\r\n"
                             "Call-ID: 0123456789abcdef0123456789abcdef\r\n";

TEST_F(BinTransportTest, KeepAlivesAreSkippedAndNeverAnswered)
{
    // The explicit length keeps the zero bytes. Both packets count as processed although the
    // callback is not called.
    EXPECT_EQ(feed(std::string("\x02\x00\x00\x02\x00\x01", 6)), 6u);
    EXPECT_TRUE(outcomes_.empty());
}

TEST_F(BinTransportTest, RequestGetsSourceAddressAndPort)
{
    const std::string pkt = packet_of("OPTIONS sip:b@10.0.0.2 SIP/2.0\r\n" + kHeaders + "CSeq: 1 OPTIONS\r\n\r\n");
    ASSERT_EQ(feed(pkt), pkt.size());
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].status, PJ_SUCCESS);
    EXPECT_EQ(outcomes_[0].summary, "OPTIONS 192.0.2.7 40000");
}

TEST_F(BinTransportTest, PartialPacketWaitsForTheRest)
{
    std::string body(200, 'x');
    const std::string pkt = packet_of("MESSAGE sip:b@10.0.0.2 SIP/2.0\r\n" + kHeaders +
                                      "CSeq: 2 MESSAGE\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n" + body);
    // The body may shrink when it is compressed, so this makes sure that 100 bytes are a real cut
    // and not the whole packet.
    ASSERT_GT(pkt.size(), 100u);
    // Zero means nothing was consumed: the caller must offer the same bytes again once more have
    // arrived.
    EXPECT_EQ(feed(pkt.substr(0, 100)), 0u);
    EXPECT_TRUE(outcomes_.empty());
    // Two packets and a ping in one read, the second packet cut short.
    const std::string stream = pkt + std::string("\x02\x00\x00", 3) + pkt.substr(0, 50);
    // The first packet and the three-byte ping are consumed; the 50-byte fragment stays for the
    // next read.
    EXPECT_EQ(feed(stream), pkt.size() + 3);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].summary, "MESSAGE 192.0.2.7 40000");
}

TEST_F(BinTransportTest, RefusedPackets)
{
    // Responses with status 99 and 700 and a request without CSeq: nothing delivered. The text parser
    // already refuses the two-digit status; 700 parses and is refused as an invalid status.
    const std::string ok = packet_of("SIP/2.0 200 OK\r\n" + kHeaders + "CSeq: 1 OPTIONS\r\n\r\n");
    // Confirms the layout that with_status() patches: 3 bytes of message header, then id, length
    // and 57, which puts the status code at offsets 6 and 7. For example, 700 becomes 02 BC.
    ASSERT_EQ(static_cast<unsigned char>(ok[3]), SIP_BIN_STATUS_LINE);
    auto with_status = [&](int code) {
        std::string bad = ok;
        bad[6] = static_cast<char>(code >> 8); // status code, big-endian
        bad[7] = static_cast<char>(code & 0xFF);
        return bad;
    };
    // Consumed in full but never reported, unlike 700 below, which reaches the callback with an
    // error status.
    EXPECT_EQ(feed(with_status(99)), ok.size());
    EXPECT_TRUE(outcomes_.empty());
    EXPECT_EQ(feed(with_status(700)), ok.size());
    const std::string no_cseq = packet_of("OPTIONS sip:b@10.0.0.2 SIP/2.0\r\n" + kHeaders + "\r\n");
    EXPECT_EQ(feed(no_cseq), no_cseq.size());
    ASSERT_EQ(outcomes_.size(), 2u);
    EXPECT_EQ(outcomes_[0].status, PJSIP_EINVALIDSTATUS);
    EXPECT_EQ(outcomes_[1].status, PJSIP_EMISSINGHDR);
    // An unreadable packet is dropped silently and counted as processed.
    const auto junk_bytes = packet(hex("22 00 00"));
    const std::string junk(junk_bytes.begin(), junk_bytes.end());
    EXPECT_EQ(feed(junk), junk.size());
    EXPECT_EQ(outcomes_.size(), 2u);
}

TEST_F(BinTransportTest, TextOnABinaryStreamWaitsUntilTheBufferOverflows)
{
    const std::string text = "OPTIONS sip:b@10.0.0.2 SIP/2.0\r\n";
    // The text does not start with 02, yet it is neither skipped nor reported while the buffer
    // still has room.
    EXPECT_EQ(feed(text), 0u);
    EXPECT_TRUE(outcomes_.empty());
    std::string full = text + std::string(PJSIP_MAX_PKT_LEN - text.size(), 'x');
    // At exactly 5000 bytes there is no room to wait for more, so the whole buffer is dropped and
    // reported once as an overflow.
    EXPECT_EQ(feed(full), PJSIP_MAX_PKT_LEN);
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].status, PJSIP_ERXOVERFLOW);
}

TEST_F(BinTransportTest, DatagramIsOnePacket)
{
    const std::string pkt = packet_of("OPTIONS sip:b@10.0.0.2 SIP/2.0\r\n" + kHeaders + "CSeq: 1 OPTIONS\r\n\r\n");
    EXPECT_EQ(feed(pkt, true), pkt.size());
    ASSERT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(outcomes_[0].status, PJ_SUCCESS);
}

TEST_F(BinTransportTest, EncodingFollowsTheSwitch)
{
    texts_.push_back("OPTIONS sip:b@10.0.0.2 SIP/2.0\r\n" + kHeaders + "CSeq: 1 OPTIONS\r\n\r\n");
    pjsip_msg* m = pjsip_parse_msg(msg_pool_, texts_.back().data(), texts_.back().size(), nullptr);
    ASSERT_NE(m, nullptr);
    char buf[SIP_BIN_PKT_BUF_SIZE];
    pj_size_t n = 0;
    ASSERT_EQ(pjsip_msg_encode(m, buf, sizeof buf, &n), PJ_SUCCESS);
    EXPECT_EQ(buf[0], 2);
    // The zero after the message is written in both encodings and is not counted in n.
    EXPECT_EQ(buf[n], 0);
    pjsip_cfg()->use_sip_bin = false;
    ASSERT_EQ(pjsip_msg_encode(m, buf, sizeof buf, &n), PJ_SUCCESS);
    EXPECT_EQ(std::string(buf, 8), "OPTIONS ");
    EXPECT_EQ(buf[n], 0);
    EXPECT_EQ(pjsip_msg_encode(m, buf, 40, &n), PJSIP_EMSGTOOLONG);
    pjsip_cfg()->use_sip_bin = true;
    // Too little room gives the same status in both encodings.
    EXPECT_EQ(pjsip_msg_encode(m, buf, 40, &n), PJSIP_EMSGTOOLONG);
    // A header without a binary form: not sent in binary, still sent as text.
    pjsip_msg_add_hdr(m, pjsip_retry_after_hdr_create(msg_pool_, 5));
    // The buffer is large enough here, so this status can also mean that a header has no binary
    // form; the caller cannot tell the two apart by the code.
    EXPECT_EQ(pjsip_msg_encode(m, buf, sizeof buf, &n), PJSIP_EMSGTOOLONG);
    pjsip_cfg()->use_sip_bin = false;
    EXPECT_EQ(pjsip_msg_encode(m, buf, sizeof buf, &n), PJ_SUCCESS);
}

TEST_F(BinTransportTest, KeepAliveBytesAndUniqueStrings)
{
    EXPECT_EQ(pjsip_tcp_keepalive_data(), std::string_view("\x02\x00\x00", 3));
    char s[32];
    // Lowercase hex matters because the writer packs a Call-ID of 32 such digits into 16 bytes;
    // other values travel as longer text.
    for (int round = 0; round < 50; ++round) {
        pjsip_create_unique_string(s, sizeof s);
        // All 32 characters are checked, so the function fills the array and leaves no terminator.
        for (char c : s)
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
    }
    pjsip_cfg()->use_sip_bin = false;
    EXPECT_EQ(pjsip_tcp_keepalive_data(), "\r\n\r\n");
    bool wide = false;
    // A string from the wider alphabet could consist of hex digits by chance, so up to 50 are
    // tried and one character outside the set is enough.
    for (int round = 0; round < 50 && !wide; ++round) {
        pjsip_create_unique_string(s, sizeof s);
        for (char c : s)
            wide = wide || !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    EXPECT_TRUE(wide);
}

} // namespace
