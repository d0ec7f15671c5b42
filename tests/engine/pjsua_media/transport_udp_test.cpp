// The UDP media transport on loopback: RTP and RTCP both ways, detach, loss simulation, refusals.
#include "media_test_util.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace mediatest;

namespace {

// Closing goes through pjmedia_transport_close instead of delete, so a test that leaves early on a
// failed ASSERT still closes the transports it holds.
struct TpDeleter {
    void operator()(pjmedia_transport* tp) const { pjmedia_transport_close(tp); }
};
using TpPtr = std::unique_ptr<pjmedia_transport, TpDeleter>;

// Needed after a bind to port 0: the system picks the port, and getsockname is how the tests learn
// which one it was.
sockaddr_in boundAddr(int sock)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

// A transport on two loopback sockets of any free ports.
TpPtr makeTransport(const char* name)
{
    pjmedia_sock_info si;
    EXPECT_EQ(pjmedia_udp_sock_bind(loopback(0), &si.rtp_sock), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_udp_sock_bind(loopback(0), &si.rtcp_sock), PJ_SUCCESS);
    // attachTo later reads these names back through infoOf and uses them as the peer's
    // destination, so they must hold the real ports and not the 0 that was asked for.
    si.rtp_addr_name = boundAddr(si.rtp_sock);
    si.rtcp_addr_name = boundAddr(si.rtcp_sock);
    pjmedia_transport* tp = nullptr;
    EXPECT_EQ(pjmedia_transport_udp_attach(name, si, &tp), PJ_SUCCESS);
    // The caller owns the result. If attaching failed and tp is still null, unique_ptr skips the
    // deleter. The checks above are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    return TpPtr(tp);
}

pjmedia_sock_info infoOf(const pjmedia_transport& tp)
{
    pjmedia_transport_info info;
    EXPECT_EQ(tp.get_info(&info), PJ_SUCCESS);
    EXPECT_EQ(info.type, PJMEDIA_TRANSPORT_TYPE_UDP);
    return info.sock_info;
}

// Makes the inbox the stream of tp, with the peer's two bound addresses as destinations. The inbox
// pointer also identifies the stream when detach is called. The status is returned unchecked so
// that a test can expect a refusal as well as success.
pj_status_t attachTo(pjmedia_transport& tp, const pjmedia_transport& peer, Inbox* inbox)
{
    pjmedia_sock_info p = infoOf(peer);
    return tp.attach(inbox, reinterpret_cast<const sockaddr*>(&p.rtp_addr_name),
                     reinterpret_cast<const sockaddr*>(&p.rtcp_addr_name), sizeof(sockaddr_in), &Inbox::onRtp,
                     &Inbox::onRtcp, nullptr);
}

// Both sides are in network byte order, so they compare equal without conversion. The family and
// padding are left out.
bool sameAddr(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Waits until the transport has seen an RTP packet from `from` (it records the last source).
bool waitForSource(const pjmedia_transport& tp, const sockaddr_in& from)
{
    // The source is recorded even for a packet that no inbox receives. This lets a test prove that
    // a packet reached the transport when there is no callback to wait for.
    return oltest::waitUntil(
        [&] {
            pjmedia_transport_info info;
            tp.get_info(&info);
            return sameAddr(info.src_rtp_name, from);
        },
        5000);
}

} // namespace

TEST(TransportUdp, RtpAndRtcpTravelBothWaysToTheirOwnCallbacks)
{
    TpPtr a = makeTransport("a"), b = makeTransport("b");
    Inbox ia, ib;
    ASSERT_EQ(attachTo(*a, *b, &ia), PJ_SUCCESS);
    ASSERT_EQ(attachTo(*b, *a, &ib), PJ_SUCCESS);

    ASSERT_EQ(a->send_rtp("rtp-a", 5), PJ_SUCCESS);
    ASSERT_EQ(a->send_rtcp("rtcp-a", 6), PJ_SUCCESS);
    ASSERT_EQ(b->send_rtp_with_opkey(nullptr, "rtp-b", 5), PJ_SUCCESS); // a datagram send never stays pending
    ASSERT_TRUE(ib.waitFor(1, 1));
    // Side b sends no RTCP, so this waits for one RTP packet and none of the other kind; the check
    // on ia.rtcp below relies on that.
    ASSERT_TRUE(ia.waitFor(1, 0));
    EXPECT_EQ(ib.rtp[0], "rtp-a");
    EXPECT_EQ(ib.rtcp[0], "rtcp-a");
    EXPECT_EQ(ia.rtp[0], "rtp-b");
    EXPECT_TRUE(ia.rtcp.empty());

    pjmedia_transport_info info;
    ASSERT_EQ(b->get_info(&info), PJ_SUCCESS);
    // The source b recorded equals a's bound RTP address, which shows that a sends from the socket
    // it was given and not from another port.
    EXPECT_TRUE(sameAddr(info.src_rtp_name, infoOf(*a).rtp_addr_name));
    EXPECT_EQ(a->channel_type(), PJMEIDA_TP_CHANNEL_TYPE_UNKNOWN);
}

TEST(TransportUdp, RtcpGoesToTheNextPortWhenNoRtcpAddressIsGiven)
{
    // The peer's RTCP socket on RTP port + 1.
    unsigned base = freePortRange(2);
    // Zero means that no pair of neighbouring free ports was found.
    ASSERT_NE(base, 0u);
    pjmedia_sock_info si;
    ASSERT_EQ(pjmedia_udp_sock_bind(loopback(base), &si.rtp_sock), PJ_SUCCESS);
    ASSERT_EQ(pjmedia_udp_sock_bind(loopback(base + 1), &si.rtcp_sock), PJ_SUCCESS);
    si.rtp_addr_name = loopback(base);
    si.rtcp_addr_name = loopback(base + 1);
    pjmedia_transport* raw = nullptr;
    ASSERT_EQ(pjmedia_transport_udp_attach("peer", si, &raw), PJ_SUCCESS);
    TpPtr peer(raw), a = makeTransport("a");
    Inbox ipeer, ia;
    ASSERT_EQ(attachTo(*peer, *a, &ipeer), PJ_SUCCESS);
    sockaddr_in rtp = loopback(base);
    // With a null RTCP address the destination comes from the RTP one: were base 4000, "sr" would
    // go to 4001, where the peer's RTCP socket is bound.
    ASSERT_EQ(a->attach(&ia, reinterpret_cast<const sockaddr*>(&rtp), nullptr, sizeof rtp, &Inbox::onRtp,
                        &Inbox::onRtcp, nullptr),
              PJ_SUCCESS);
    ASSERT_EQ(a->send_rtcp("sr", 2), PJ_SUCCESS);
    ASSERT_TRUE(ipeer.waitFor(0, 1));
    EXPECT_EQ(ipeer.rtcp[0], "sr");
}

TEST(TransportUdp, DetachedStreamGetsNoMorePacketsAndANewOneCanAttach)
{
    TpPtr a = makeTransport("a"), b = makeTransport("b"), c = makeTransport("c");
    Inbox first, second, unused;
    ASSERT_EQ(attachTo(*b, *a, &first), PJ_SUCCESS);
    ASSERT_EQ(attachTo(*b, *a, &second), PJ_EINVALIDOP); // one stream at a time
    // A transport must be attached before it can send, so a and c are both aimed at b. Nothing
    // that comes back to them matters, hence the shared inbox.
    ASSERT_EQ(attachTo(*a, *b, &unused), PJ_SUCCESS);
    ASSERT_EQ(attachTo(*c, *b, &unused), PJ_SUCCESS);

    b->detach(&unused); // another stream's detach changes nothing
    ASSERT_EQ(a->send_rtp("one", 3), PJ_SUCCESS);
    ASSERT_TRUE(first.waitFor(1, 0));

    b->detach(&first);
    EXPECT_EQ(b->send_rtp("x", 1), PJ_EINVALIDOP);
    ASSERT_EQ(c->send_rtp("lost", 4), PJ_SUCCESS);
    // This wait must come before the next attach. Otherwise "lost" could still be queued on the
    // socket and be delivered to second, which must end up with "two" alone. Sending from c makes
    // the arrival visible, since the last source before it was a.
    ASSERT_TRUE(waitForSource(*b, infoOf(*c).rtp_addr_name)); // taken off the socket while detached

    ASSERT_EQ(attachTo(*b, *a, &second), PJ_SUCCESS);
    ASSERT_EQ(a->send_rtp("two", 3), PJ_SUCCESS);
    ASSERT_TRUE(second.waitFor(1, 0));
    EXPECT_EQ(second.rtp, std::vector<std::string>{"two"});
    EXPECT_EQ(first.rtp, std::vector<std::string>{"one"});
}

TEST(TransportUdp, SimulatedLossDropsSentAndReceivedPackets)
{
    TpPtr a = makeTransport("a"), b = makeTransport("b"), c = makeTransport("c");
    Inbox ia, ib, ic;
    ASSERT_EQ(attachTo(*a, *b, &ia), PJ_SUCCESS);
    ASSERT_EQ(attachTo(*b, *a, &ib), PJ_SUCCESS);
    ASSERT_EQ(attachTo(*c, *b, &ic), PJ_SUCCESS);

    ASSERT_EQ(a->simulate_lost(PJMEDIA_DIR_ENCODING, 100), PJ_SUCCESS);
    ASSERT_EQ(a->send_rtp("dropped-on-send", 15), PJ_SUCCESS); // a lost packet still counts as sent
    // Loss is switched off again so that "kept" can leave through the same transport later.
    ASSERT_EQ(a->simulate_lost(PJMEDIA_DIR_ENCODING, 0), PJ_SUCCESS);

    ASSERT_EQ(b->simulate_lost(PJMEDIA_DIR_DECODING, 100), PJ_SUCCESS);
    // The packet comes from c so that its source address differs from a's, and the wait below can
    // only be met by this packet.
    ASSERT_EQ(c->send_rtp("dropped-on-receive", 18), PJ_SUCCESS);
    // Loss has to stay on until the packet has been taken in; turning it off earlier could let the
    // packet through to ib.
    ASSERT_TRUE(waitForSource(*b, infoOf(*c).rtp_addr_name));
    ASSERT_EQ(b->simulate_lost(PJMEDIA_DIR_DECODING, 0), PJ_SUCCESS);

    ASSERT_EQ(a->send_rtp("kept", 4), PJ_SUCCESS);
    ASSERT_TRUE(ib.waitFor(1, 0));
    EXPECT_EQ(ib.rtp, std::vector<std::string>{"kept"});
}

TEST(TransportUdp, RefusesWhatItCannotDo)
{
    TpPtr a = makeTransport("a"), b = makeTransport("b");
    EXPECT_EQ(a->send_rtp("x", 1), PJ_EINVALIDOP); // nothing attached
    Inbox ia;
    ASSERT_EQ(attachTo(*a, *b, &ia), PJ_SUCCESS);
    // One byte above the largest RTP packet accepted.
    std::string big(PJMEDIA_UDP_RTP_MAX + 1, 'x');
    EXPECT_EQ(a->send_rtp(big.data(), big.size()), PJ_EINVAL);
    // The loss rate is a percentage: 100 is accepted in the loss test, 101 is the first value out
    // of range.
    EXPECT_EQ(a->simulate_lost(PJMEDIA_DIR_ENCODING, 101), PJ_EINVAL);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    // Without this detach the next attach could be refused because a stream is already there, and
    // the address family would not be what is tested.
    a->detach(&ia);
    EXPECT_EQ(a->attach(&ia, reinterpret_cast<const sockaddr*>(&v6), nullptr, sizeof v6, &Inbox::onRtp, nullptr, nullptr),
              PJ_EINVAL);

    // A port in use cannot be bound again.
    int s = -1, again = -1;
    ASSERT_EQ(pjmedia_udp_sock_bind(loopback(0), &s), PJ_SUCCESS);
    EXPECT_EQ(pjmedia_udp_sock_bind(boundAddr(s), &again), PJ_STATUS_FROM_OS(EADDRINUSE));
    // A failed bind leaves the output untouched, so there is no second socket to close.
    EXPECT_EQ(again, -1);
    pjmedia_udp_sock_close(s);
}
