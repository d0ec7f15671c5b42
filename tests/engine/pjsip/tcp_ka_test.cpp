// TCP keep-alive of connections (a keep-alive every interval while the peer answers, close with
// 120057 at the second silent expiry), the keep-alive setters of listeners, connections and the
// transport manager, and the endpoint's transport destroy and recovery. Time comes from an injected
// clock on the endpoint's timer heap; the peer is a plain socket of the test.
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_errno.h"

#include "pjlib/log.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One state callback of the transport manager. tp serves only for comparison, since the transport
// may be destroyed by the time a test looks at the event.
struct StateEvent {
    pjsip_transport* tp;
    pjsip_transport_state state;
    pj_status_t status;
};

// Guards both pointers below and the vectors they point to. It is not recursive, so nothing that
// logs or changes a transport's state may be called while it is held.
std::mutex g_lock;
std::vector<std::string>* g_lines = nullptr;
std::vector<StateEvent>* g_states = nullptr;

// Takes the text by its length, so data need not end in a null. Lines that arrive while no fixture
// is active are dropped.
void captureLog(int, const char* data, int len)
{
    std::lock_guard lock(g_lock);
    if (g_lines)
        g_lines->emplace_back(data, static_cast<size_t>(len));
}

void captureState(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status)
{
    std::lock_guard lock(g_lock);
    if (g_states)
        g_states->push_back({tp, state, status});
}

// Runs the endpoint and its peer on one thread: pumpUntil alternates between them, so every peer
// socket must be non-blocking. Time for the endpoint's timers is nowMs, which moves only in
// advance(). Waiting for network traffic therefore never brings a keep-alive closer, and the tests
// can check an expiry to the millisecond.
struct TcpKeepAlive : ::testing::Test {
    pj_int64_t nowMs = 5000000;
    pjsip_endpoint* endpt = nullptr;
    pjsip_tpfactory* listener = nullptr;
    asio::io_context io;
    // Listens from construction on a port the system picks, so a connect can complete before
    // servePeer accepts it.
    asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
    std::vector<asio::ip::tcp::socket> peers; // accepted connections, in order
    std::string received;                     // what the first peer has read
    // Set at end of stream or at a read error other than would_block; after that the first peer is
    // not read again.
    bool peerClosed = false;
    std::vector<std::string> lines;
    std::vector<StateEvent> states;
    int oldLevel = 0;

    void SetUp() override
    {
        {
            // The inner block releases g_lock before the logging calls below, because captureLog
            // takes the same lock.
            std::lock_guard lock(g_lock);
            g_lines = &lines;
            g_states = &states;
        }
        oldLevel = pj_log_get_level();
        // The tests count log lines, so the level is raised for the run and put back in TearDown.
        pj_log_set_level(5);
        pj_log_set_log_func(&captureLog);
        ASSERT_EQ(pjsip_endpt_create(nullptr, "ka-test", &endpt), PJ_SUCCESS);
        // The clock is replaced before the listener or a connection exists, so their timers are
        // scheduled in test time from the start.
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(endpt), [this] {
            return pj_time_val_from_msec(nowMs);
        });
        pjsip_tpmgr_set_state_cb(pjsip_endpt_get_tpmgr(endpt), &captureState);
        pjsip_tcp_transport_cfg cfg;
        pjsip_tcp_transport_cfg_default(&cfg);
        pj_sockaddr_in_init(&cfg.bind_addr, "127.0.0.1", 0);
        // Connections inherit this interval from the listener. At 30 seconds, a timer started at
        // test time 0 expires at 30000 ms.
        cfg.ka_interval = 30;
        ASSERT_EQ(pjsip_tcp_transport_start3(endpt, &cfg, &listener), PJ_SUCCESS);
        // Without this, accept in servePeer would block the thread that also has to run the
        // endpoint.
        acceptor.non_blocking(true);
    }
    void TearDown() override
    {
        // The endpoint goes first, while the callbacks still have valid targets. The pointers are
        // cleared last, as lines and states die with the fixture.
        if (endpt)
            pjsip_endpt_destroy(endpt);
        pj_log_set_log_func(nullptr);
        pj_log_set_level(oldLevel);
        std::lock_guard lock(g_lock);
        g_lines = nullptr;
        g_states = nullptr;
    }

    // The peer's side of one pump step: accepts at most one waiting connection, then drains the
    // first one. Later connections are kept open but not read.
    void servePeer()
    {
        asio::error_code ec;
        asio::ip::tcp::socket s(io);
        acceptor.accept(s, ec);
        if (!ec) {
            s.non_blocking(true);
            peers.push_back(std::move(s));
        }
        if (peers.empty() || peerClosed)
            return;
        char buf[512];
        for (;;) {
            size_t n = peers.front().read_some(asio::buffer(buf), ec);
            // would_block means that all data so far has been read. Any other error, end of stream
            // included, counts as the connection being closed.
            if (ec == asio::error::would_block)
                break;
            if (ec) {
                peerClosed = true;
                break;
            }
            received.append(buf, n);
        }
    }
    bool pumpUntil(const std::function<bool()>& cond)
    {
        // Serves the peer once before the first check of cond, then after each round of up to 5 ms
        // of endpoint events.
        servePeer();
        return oltest::pumpUntil(cond, [&] {
            pj_time_val t{0, 5};
            pjsip_endpt_handle_events(endpt, &t);
            servePeer();
        });
    }
    // Moves the clock, then handles events once so that timers now due can fire. The tests use it
    // in pairs such as 29999 and 1 to show that nothing happens a millisecond early.
    void advance(long ms)
    {
        nowMs += ms;
        pjsip_endpt_handle_events(endpt, nullptr);
    }
    pjsip_tpmgr* mgr() { return pjsip_endpt_get_tpmgr(endpt); }
    pj_sockaddr_in peerAddr()
    {
        pj_sockaddr_in a;
        pj_sockaddr_in_init(&a, "127.0.0.1", acceptor.local_endpoint().port());
        return a;
    }
    // A connection from the endpoint to the peer, established, with its keep-alive timer running.
    pjsip_transport* connect()
    {
        pjsip_transport* tp = nullptr;
        EXPECT_EQ(pjsip_tpmgr_acquire_transport(mgr(), PJSIP_TRANSPORT_TCP, peerAddr(), &tp), PJ_SUCCESS);
        // Read after the connect has started but before anything is accepted, because accepting
        // happens only in servePeer. The new connection is therefore not in this number yet.
        size_t had = peers.size();
        // Waits for both ends: the peer has accepted and the keep-alive timer runs. The clock
        // stands still meanwhile, so the first interval starts at the current nowMs.
        EXPECT_TRUE(pumpUntil([&] { return peers.size() > had && pjsip_tcp_transport_get_ka_info(tp).timer_active; }));
        return tp;
    }
    // Counts lines, not occurrences, over everything logged since SetUp. The list is never
    // emptied, so expected values add up through a test.
    size_t count(std::string_view text)
    {
        std::lock_guard lock(g_lock);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    size_t keepAlivesReceived()
    {
        size_t n = 0;
        // A keep-alive is the four bytes CR LF CR LF. Stepping by 4 keeps two in a row at two; a
        // step of 1 would also match the middle and give three. The end of a SIP header block
        // would match as well, so this suits only a test without SIP messages.
        for (size_t pos = received.find("\r\n\r\n"); pos != std::string::npos; pos = received.find("\r\n\r\n", pos + 4))
            ++n;
        return n;
    }
    // The result points into states, so it holds only until another event is appended. Null means
    // no disconnect was reported for tp.
    const StateEvent* disconnected(pjsip_transport* tp)
    {
        std::lock_guard lock(g_lock);
        for (const StateEvent& e : states)
            if (e.tp == tp && e.state == PJSIP_TP_STATE_DISCONNECTED)
                return &e;
        return nullptr;
    }
};

} // namespace

TEST_F(TcpKeepAlive, EveryIntervalWhileThePeerAnswersAndClosedAtTheSecondSilentExpiry)
{
    pjsip_transport* tp = connect();
    EXPECT_EQ(pjsip_tcp_transport_get_ka_info(tp).interval, 30); // taken from the listener
    for (size_t k = 1; k <= 3; ++k) {
        // The keep-alive must not come at 29999 ms but must at 30000 ms. The clock stands still
        // while the peer answers, so the next one is due 30 s later, at 60000 ms, then at 90000
        // ms.
        advance(29999);
        EXPECT_EQ(count("keep-alive to"), k - 1);
        advance(1);
        EXPECT_EQ(count("keep-alive to 127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) +
                        " with interval 30"),
                  k);
        ASSERT_TRUE(pumpUntil([&] { return keepAlivesReceived() == k; }));
        EXPECT_TRUE(pjsip_tcp_transport_get_ka_info(tp).outstanding);
        // Any data from the peer would do as a sign of life; this is the usual short reply. It has
        // to clear outstanding, or the next expiry would close the connection.
        asio::write(peers.front(), asio::buffer("\r\n", 2)); // the peer answers
        ASSERT_TRUE(pumpUntil([&] { return !pjsip_tcp_transport_get_ka_info(tp).outstanding; }));
    }
    // The peer falls silent: the first expiry after its last answer sends, the second closes.
    advance(30000);
    // Three from the loop plus this one. It stays unanswered, so the next expiry finds it
    // outstanding and closes the connection instead.
    EXPECT_EQ(count("keep-alive to"), 4u);
    EXPECT_EQ(disconnected(tp), nullptr);
    advance(30000);
    const StateEvent* closed = disconnected(tp);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->status, 120057);
    EXPECT_EQ(count("TCP connection error, keepalive timeout!"), 1u);
    EXPECT_EQ(pjsip_tpmgr_get_transport_count(mgr()), 0u);
    EXPECT_TRUE(pumpUntil([&] { return peerClosed; }));
}

TEST_F(TcpKeepAlive, ReceivedDataPostponesTheKeepAlive)
{
    pjsip_transport* tp = connect();
    advance(20000);
    // A request from the peer at 20 s (no module takes it, so the endpoint answers 501 at once).
    const std::string options = "PUBLISH sip:x@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:5060;branch=z9hG4bKka1\r\n"
                                "From: <sip:p@127.0.0.1>;tag=1\r\nTo: <sip:x@127.0.0.1>\r\nCall-ID: ka1\r\n"
                                "CSeq: 1 PUBLISH\r\nContent-Length: 0\r\n\r\n";
    asio::write(peers.front(), asio::buffer(options));
    // Waiting for the 501 proves that the endpoint has read the request while the clock still
    // stands at 20 s.
    ASSERT_TRUE(pumpUntil([&] { return received.find(" 501 ") != std::string::npos; }));
    advance(10000); // the expiry at 30 s waits for the rest of the interval
    EXPECT_EQ(count("keep-alive to"), 0u);
    // The last traffic was at 20 s, so the keep-alive is due at 50 s: 30 s plus 19999 ms is one
    // millisecond short, and the next step reaches it.
    advance(19999);
    EXPECT_EQ(count("keep-alive to"), 0u);
    advance(1);
    EXPECT_EQ(count("keep-alive to"), 1u);
    EXPECT_TRUE(pjsip_tcp_transport_get_ka_info(tp).outstanding);
}

TEST_F(TcpKeepAlive, SameIntervalAgainIsRefusedAndChangesNothing)
{
    pjsip_transport* tp = connect();
    advance(10000);
    // Goes through the listeners and then the connections. Both already use 30, so each refuses
    // the value with its own log line.
    pjsip_tpmgr_apply_tcp_ka(mgr(), 30);
    EXPECT_EQ(count(" Traverse listeners:"), 1u);
    EXPECT_EQ(count(" Traverse transports:"), 1u);
    EXPECT_EQ(count(std::string(listener->obj_name)), 1u); // the listener's line
    EXPECT_EQ(count("new_ka_interval is invalid 30"), 1u);
    EXPECT_EQ(count("tcp_update_transport_ka " + std::string(tp->obj_name) + " param is invalid 30"), 1u);
    tp->tcp_update_transport_ka(-1);
    EXPECT_EQ(count("param is invalid -1"), 1u);
    // The timer still runs from the connection's start.
    advance(19999);
    EXPECT_EQ(count("keep-alive to"), 0u);
    advance(1);
    EXPECT_EQ(count("keep-alive to"), 1u);
}

TEST_F(TcpKeepAlive, NewIntervalRestartsARunningTimerAndReachesNewConnections)
{
    pjsip_transport* tp = connect();
    advance(20000);
    // Set at 20 s, so the restarted timer expires at 30 s. The old one was due then too, so the
    // interval in the log line tells the two apart.
    pjsip_tpmgr_apply_tcp_ka(mgr(), 10);
    EXPECT_EQ(count("KA of TCP transport " + std::string(listener->obj_name) + " is set from 30 to 10"), 1u);
    EXPECT_EQ(count("KA of TCP transport " + std::string(tp->obj_name) + " is set from 30 to 10"), 1u);
    EXPECT_EQ(pjsip_tcp_transport_get_ka_info(tp).interval, 10);
    advance(9999);
    EXPECT_EQ(count("keep-alive to"), 0u);
    advance(1);
    EXPECT_EQ(count("with interval 10"), 1u);

    // A second address is needed because acquiring the first one again could hand back the
    // existing connection.
    asio::ip::tcp::acceptor second(io, {asio::ip::address_v4::loopback(), 0});
    pj_sockaddr_in addr;
    pj_sockaddr_in_init(&addr, "127.0.0.1", second.local_endpoint().port());
    pjsip_transport* tp2 = nullptr;
    ASSERT_EQ(pjsip_tpmgr_acquire_transport(mgr(), PJSIP_TRANSPORT_TCP, addr, &tp2), PJ_SUCCESS);
    // This connection is not established yet; it took the 10 from the listener when it was
    // created.
    EXPECT_EQ(pjsip_tcp_transport_get_ka_info(tp2).interval, 10);
}

TEST_F(TcpKeepAlive, TimerNotRunningChangesOnlyTheProcessDefault)
{
    // Keeps the process-wide default, which outlives this test and is put back at its end.
    pjsip_tcp_transport_cfg before;
    pjsip_tcp_transport_cfg_default(&before);
    // A connection still connecting (no events handled yet) has no keep-alive timer.
    pjsip_transport* tp = nullptr;
    ASSERT_EQ(pjsip_tpmgr_acquire_transport(mgr(), PJSIP_TRANSPORT_TCP, peerAddr(), &tp), PJ_SUCCESS);
    ASSERT_FALSE(pjsip_tcp_transport_get_ka_info(tp).timer_active);
    tp->tcp_update_transport_ka(45);
    EXPECT_EQ(count("tcp_update_transport_ka " + std::string(tp->obj_name) + " update g_tcp_ka_interval from " +
                    std::to_string(before.ka_interval) + " to 45 since ka_timer is not running"),
              1u);
    // The listener set this connection's interval explicitly, so changing the default leaves its
    // 30 alone.
    EXPECT_EQ(pjsip_tcp_transport_get_ka_info(tp).interval, 30);
    pjsip_tcp_transport_cfg after;
    pjsip_tcp_transport_cfg_default(&after);
    EXPECT_EQ(after.ka_interval, 45);
    // Takes the same path as the call with 45: no events have been handled since, so the timer is
    // still not running and the default is what changes.
    tp->tcp_update_transport_ka(before.ka_interval); // the process-wide value back for other tests
    pjsip_tcp_transport_cfg_default(&after);
    EXPECT_EQ(after.ka_interval, before.ka_interval);
}

TEST_F(TcpKeepAlive, DestroyAndRecoverLeaveAWorkingManagerWithNoTransports)
{
    pjsip_transport* tp = connect();
    ASSERT_EQ(pjsip_endpt_destroy_transport(endpt), PJ_SUCCESS);
    EXPECT_EQ(count("Transport of Endpoint"), 1u);
    // Until recovery the endpoint has no transport manager, so creating a transmit buffer below
    // fails with a status.
    EXPECT_EQ(pjsip_endpt_get_tpmgr(endpt), nullptr);
    ASSERT_NE(disconnected(tp), nullptr); // the connection was closed with the manager
    pjsip_tx_data* tdata = nullptr;
    EXPECT_EQ(pjsip_endpt_create_tdata(endpt, &tdata), PJSIP_ENOTINITIALIZED);
    EXPECT_TRUE(pumpUntil([&] { return peerClosed; }));

    ASSERT_EQ(pjsip_endpt_recover_transport(endpt), PJ_SUCCESS);
    EXPECT_EQ(count("transport recovered end"), 1u);
    ASSERT_NE(mgr(), nullptr);
    // Recovery gives an empty manager. Earlier connections do not come back, which is why the test
    // starts a UDP transport of its own.
    EXPECT_EQ(pjsip_tpmgr_get_transport_count(mgr()), 0u);
    // Working again: a new transport sends a request to a plain socket.
    pj_sockaddr_in any;
    pj_sockaddr_in_init(&any, "127.0.0.1", 0);
    ASSERT_EQ(pjsip_udp_transport_start(endpt, any, nullptr), PJ_SUCCESS);
    // The request goes to this socket's port through the target URI; no SIP answer is needed to
    // prove that it was sent.
    asio::ip::udp::socket sink(io, {asio::ip::address_v4::loopback(), 0});
    pjsip_method options;
    pjsip_method_init_np(&options, "OPTIONS");
    ASSERT_EQ(pjsip_endpt_create_request(endpt, &options, "sip:x@127.0.0.1:" + std::to_string(sink.local_endpoint().port()),
                                         "<sip:a@127.0.0.1>", "<sip:x@127.0.0.1>", "", "", 1, "", "", &tdata),
              PJ_SUCCESS);
    EXPECT_EQ(pjsip_endpt_send_request_stateless(endpt, tdata, nullptr, nullptr), PJ_SUCCESS);
    // Gives up the test's own reference to the request once it has been handed over for sending.
    pjsip_tx_data_dec_ref(tdata);
    EXPECT_TRUE(pumpUntil([&] { return sink.available() > 0; }));
}
