// Transactions on loopback with an injected clock: retransmission timers A and E, time-outs B and F,
// the server side's final answers (timers G, H, I, J), the ACK of a non-2xx INVITE answer, CANCEL
// matching, requests of RFC 2543 peers (no magic-cookie branch), next hops given by name and
// transport errors.
#include "pjsip/sip_errno.h"
#include "pjsip/sip_transaction.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <regex>
#include <vector>

namespace {

// A copy taken at one state change. The method name is copied too, so a record stays usable after
// its transaction has been destroyed.
struct Record {
    pjsip_role_e role;
    std::string method;
    pjsip_tsx_state_e state;
    int code;
    pjsip_event_id_e cause;
    pj_status_t status;
};

struct SipTransaction;
// The module callbacks are plain static functions and reach the running test through this pointer.
// It has to be set before an endpoint can call back and stay set until both endpoints are gone.
SipTransaction* g_fx = nullptr;

struct SipTransaction : ::testing::Test {
    // The injected clock in milliseconds, read by the timer heaps of both endpoints. It stands
    // still unless advance() moves it, so real waiting time brings no transaction timer closer.
    pj_int64_t nowMs = 1000000;
    pjsip_endpoint* a = nullptr; // client side
    pjsip_endpoint* b = nullptr; // server side
    pjsip_module user;
    // Holds both roles in one list, oldest first, because the same module is the transaction user
    // on the client and the server side.
    std::vector<Record> records;
    // Status code that onRequest gives to requests other than ACK and CANCEL.
    int answerCode = 200;
    // When false, an INVITE server transaction is created but left without an answer, so that a
    // CANCEL still finds it pending.
    bool answerInvite = true;
    // Set by onRequest for each new server transaction, so a later request replaces it. The
    // pointer is borrowed and good only while the transaction lives.
    pjsip_transaction* lastUas = nullptr;
    pjsip_transaction* cancelTarget = nullptr;
    int userRequests = 0; // requests no transaction took
    int bPort = 0;

    static void onState(pjsip_transaction* tsx, pjsip_event* ev)
    {
        g_fx->records.push_back({tsx->role, std::string(tsx->method.name), tsx->state, tsx->status_code,
                                 ev->body.tsx_state.type, ev->body.tsx_state.src.status});
    }
    // Gets the requests that the transaction layer did not take. ACK is counted, CANCEL is
    // answered statelessly, and the rest get a server transaction and, unless answerInvite holds
    // it back, an immediate final answer. PJ_TRUE claims the request, so no further module handles
    // it.
    static pj_bool_t onRequest(pjsip_rx_data* rdata)
    {
        SipTransaction* f = g_fx;
        // The callback has no endpoint argument, so the endpoint is found through the transport on
        // which the request arrived.
        pjsip_endpoint* endpt = pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr);
        ++f->userRequests;
        // An ACK gets no response in SIP, so being counted in userRequests is its one visible
        // effect here.
        if (rdata->msg_info.msg->line.req.method.id == PJSIP_ACK_METHOD)
            return PJ_TRUE;
        // No server transaction is created for the CANCEL itself, so records holds no UAS entry
        // for it. The lookup result is kept for the test to compare.
        if (rdata->msg_info.msg->line.req.method.id == PJSIP_CANCEL_METHOD) {
            f->cancelTarget = pjsip_tsx_find_cancelled_invite(rdata);
            pjsip_endpt_respond_stateless(endpt, rdata, 200, {});
            return PJ_TRUE;
        }
        pjsip_transaction* tsx = nullptr;
        EXPECT_EQ(pjsip_tsx_create_uas(&f->user, rdata, &tsx), PJ_SUCCESS);
        // The new transaction must first process the request that created it. Only then can a
        // response be sent through it.
        pjsip_tsx_recv_msg(tsx, rdata);
        f->lastUas = tsx;
        if (tsx->method.id == PJSIP_INVITE_METHOD && !f->answerInvite)
            return PJ_TRUE;
        pjsip_tx_data* resp = nullptr;
        EXPECT_EQ(pjsip_endpt_create_response(endpt, rdata, f->answerCode, {}, &resp), PJ_SUCCESS);
        EXPECT_EQ(pjsip_tsx_send_msg(tsx, resp), PJ_SUCCESS);
        return PJ_TRUE;
    }

    // The clock is replaced before the transaction layer is set up, so its timers are scheduled in
    // test time. An ASSERT that fails here leaves SetUp early, and TearDown must then cope with
    // endpoints that are still null.
    void SetUp() override
    {
        g_fx = this;
        user.name = "mod-test-user";
        user.priority = PJSIP_MOD_PRIORITY_APPLICATION;
        user.on_tsx_state = &onState;
        user.on_rx_request = &onRequest;
        for (pjsip_endpoint** e : {&a, &b}) {
            ASSERT_EQ(pjsip_endpt_create(nullptr, "tsx-test", e), PJ_SUCCESS);
            pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(*e), [this] {
                return pj_time_val_from_msec(nowMs);
            });
            ASSERT_EQ(pjsip_tsx_layer_init_module(*e), PJ_SUCCESS);
        }
        // Only b dispatches incoming requests to the module. On a it serves just as the user
        // handed to pjsip_tsx_create_uac.
        ASSERT_EQ(pjsip_endpt_register_module(b, &user), PJ_SUCCESS);
        pj_sockaddr_in any;
        // Port 0 lets the system pick a free port, so tests do not depend on a fixed one.
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_transport* tp = nullptr;
        ASSERT_EQ(pjsip_udp_transport_start(a, any, nullptr), PJ_SUCCESS);
        // The client needs TCP as well for the connection failure test, while b listens on UDP
        // alone.
        ASSERT_EQ(pjsip_tcp_transport_start(a, any, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsip_udp_transport_start(b, any, &tp), PJ_SUCCESS);
        bPort = tp->local_addr.port;
    }
    void TearDown() override
    {
        // The transaction layer goes before its endpoint, and g_fx is cleared last because
        // callbacks may still use it during the shutdown.
        for (pjsip_endpoint* e : {a, b}) {
            if (e) {
                pjsip_tsx_layer_destroy(e);
                pjsip_endpt_destroy(e);
            }
        }
        g_fx = nullptr;
    }
    void pump()
    {
        for (pjsip_endpoint* e : {a, b})
            pjsip_endpt_handle_events(e, nullptr);
    }
    // Waits in real time for sockets and name lookups, giving each endpoint up to 5 ms per round.
    // The injected clock does not move meanwhile, so a slow machine cannot set off a transaction
    // timer.
    bool pumpUntil(const std::function<bool()>& cond)
    {
        return oltest::pumpUntil(cond, [&] {
            pj_time_val t{0, 5};
            pjsip_endpt_handle_events(a, &t);
            pjsip_endpt_handle_events(b, &t);
        });
    }
    // Moves the clock first and then handles events once, so timers that have become due fire
    // inside this call. advance(0) is simply one more pass.
    void advance(long ms)
    {
        nowMs += ms;
        pump();
    }
    // Creates and sends a request from a. EXPECT is used because an ASSERT cannot return from a
    // function with a result. The returned transaction is borrowed, so use it only while it is
    // alive.
    pjsip_transaction* sendRequest(const pjsip_method* m, const std::string& target)
    {
        pjsip_tx_data* tdata = nullptr;
        EXPECT_EQ(pjsip_endpt_create_request(a, m, target, "<sip:alice@127.0.0.1>", "<sip:bob@127.0.0.1>", "", "", 1,
                                             "", "", &tdata),
                  PJ_SUCCESS);
        pjsip_transaction* tsx = nullptr;
        EXPECT_EQ(pjsip_tsx_create_uac(&user, tdata, &tsx), PJ_SUCCESS);
        EXPECT_EQ(pjsip_tsx_send_msg(tsx, tdata), PJ_SUCCESS);
        return tsx;
    }
    // Searches from the newest record back and gives nullptr when the state was not reached, which
    // lets tests check absence too. The result points into records, so the next push_back or clear
    // may invalidate it.
    const Record* last(pjsip_role_e role, pjsip_tsx_state_e state)
    {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->role == role && it->state == state)
                return &*it;
        return nullptr;
    }
};

// No pool is passed to the initialiser, so give it a name that outlives the method, such as the
// string literals used here.
pjsip_method methodNamed(const char* name)
{
    pjsip_method m;
    pjsip_method_init_np(&m, name);
    return m;
}

} // namespace

TEST_F(SipTransaction, RetransmitsOnTimersAAndEThenTimesOut)
{
    struct Row {
        const char* method;
        // With T1 = 500 ms and T2 = 4 s, MESSAGE goes out at 0, 0.5, 1.5, 3.5 and 7.5 s, then
        // every 4 s up to 31.5 s, which makes 11. INVITE keeps doubling without the T2 limit: 0,
        // 0.5, 1.5, 3.5, 7.5, 15.5 and 31.5 s make 7.
        int sends; // within 64*T1
    } rows[] = {{"MESSAGE", 11}, {"INVITE", 7}};
    for (const Row& r : rows) {
        records.clear();
        asio::io_context io;
        // A bound socket that does not answer, so the client keeps retransmitting and each
        // datagram can be counted.
        asio::ip::udp::socket silent(io, {asio::ip::address_v4::loopback(), 0});
        pjsip_method m = methodNamed(r.method);
        sendRequest(&m, "sip:x@127.0.0.1:" + std::to_string(silent.local_endpoint().port()));
        int received = 0;
        auto drain = [&] {
            char buf[6000];
            // receive() would block on an empty socket, hence the check before each read.
            while (silent.available()) {
                silent.receive(asio::buffer(buf));
                ++received;
            }
        };
        // Ends 100 ms short of the time-out: with T1 = 500 ms, 319 steps add up to 31900 of 32000
        // ms. Since 500 is a multiple of the step, retransmissions fall due exactly at the end of
        // a step.
        for (long t = 0; t < 64 * PJSIP_T1_TIMEOUT - 100; t += 100) {
            advance(100);
            drain();
        }
        // The last datagram may reach the socket a little after it was sent, so wait in real time
        // before checking the exact count.
        ASSERT_TRUE(pumpUntil([&] { drain(); return received >= r.sends; })) << r.method;
        EXPECT_EQ(received, r.sends) << r.method;
        EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED), nullptr);
        advance(100); // 64*T1: timer B or F
        const Record* end = last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED);
        ASSERT_NE(end, nullptr) << r.method;
        // 408 is set locally, since no response came from the network. The timer cause tells it
        // apart from a received 408.
        EXPECT_EQ(end->code, 408);
        EXPECT_EQ(end->cause, PJSIP_EVENT_TIMER);
        // One more pass at the same time, after which the ended transaction must have left the
        // layer's table.
        advance(0);
        EXPECT_EQ(pjsip_tsx_layer_get_tsx_count(), 0u);
    }
}

TEST_F(SipTransaction, NonInviteCompletesAndEndsAfterT4AndTimerJ)
{
    pjsip_method m = methodNamed("MESSAGE");
    sendRequest(&m, "sip:bob@127.0.0.1:" + std::to_string(bPort));
    ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED) != nullptr; }));
    EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED)->code, 200);
    // The client can complete only after the server has sent its final answer, so no further wait
    // is needed for the server's record.
    EXPECT_NE(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_COMPLETED), nullptr);
    // The clock has not moved since the client completed, so this stops exactly 1 ms before timer
    // K and the next step meets it.
    advance(PJSIP_T4_TIMEOUT - 1);
    EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED), nullptr);
    advance(1); // timer K
    EXPECT_NE(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED), nullptr);
    EXPECT_EQ(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_TERMINATED), nullptr);
    // The server's timer has been running since the same moment. T4 has already passed, so this
    // advance takes it beyond 64*T1.
    advance(64 * PJSIP_T1_TIMEOUT); // timer J
    EXPECT_NE(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_TERMINATED), nullptr);
}

TEST_F(SipTransaction, InviteRejectedIsAcknowledgedAndConfirmed)
{
    answerCode = 486;
    sendRequest(&pjsip_invite_method, "sip:bob@127.0.0.1:" + std::to_string(bPort));
    // The server reaches Confirmed when the ACK arrives. The test sends none itself, so this shows
    // that the client transaction produced it.
    ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_CONFIRMED) != nullptr; }));
    const Record* done = last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->code, 486);
    advance(PJSIP_T4_TIMEOUT); // timer I
    EXPECT_NE(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_TERMINATED), nullptr);
    // Timer D outlasts timer I: the client must linger to acknowledge a repeated final answer
    // whose ACK was lost.
    EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED), nullptr);
    advance(PJSIP_TD_TIMEOUT); // timer D
    EXPECT_NE(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED), nullptr);
}

TEST_F(SipTransaction, CancelFindsTheInviteServerTransaction)
{
    answerInvite = false;
    pjsip_transaction* invite = sendRequest(&pjsip_invite_method, "sip:bob@127.0.0.1:" + std::to_string(bPort));
    ASSERT_TRUE(pumpUntil([&] { return lastUas != nullptr; }));
    // CANCEL: same Request-URI, Call-ID, From, To, CSeq number and top Via branch as the INVITE.
    pjsip_tx_data* cancel = nullptr;
    // Nothing was sent on this transaction after the INVITE, so its last message is the INVITE
    // itself, from which the tag and Call-ID are taken.
    const pjsip_msg* inv = invite->last_tx->msg;
    auto* cid = static_cast<pjsip_cid_hdr*>(pjsip_msg_find_hdr(inv, PJSIP_H_CALL_ID, nullptr));
    auto* from = static_cast<pjsip_from_hdr*>(pjsip_msg_find_hdr(inv, PJSIP_H_FROM, nullptr));
    ASSERT_EQ(pjsip_endpt_create_request(a, &pjsip_cancel_method, "sip:bob@127.0.0.1:" + std::to_string(bPort),
                                         "<sip:alice@127.0.0.1>;tag=" + std::string(from->tag), "<sip:bob@127.0.0.1>",
                                         "", cid->id, invite->cseq, "", "", &cancel),
              PJ_SUCCESS);
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(cancel->msg, PJSIP_H_VIA, nullptr));
    // The generated branch is replaced before the client transaction is created, because the
    // transaction takes its branch from the top Via. The copy is made in the message's own pool so
    // that it lives as long as the message.
    via->branch_param = pj_strdup_sv(cancel->pool, invite->branch);
    pjsip_transaction* ctsx = nullptr;
    ASSERT_EQ(pjsip_tsx_create_uac(&user, cancel, &ctsx), PJ_SUCCESS);
    ASSERT_EQ(pjsip_tsx_send_msg(ctsx, cancel), PJ_SUCCESS);
    // The target is set by onRequest on the server side, so the CANCEL has to travel to b first.
    ASSERT_TRUE(pumpUntil([&] { return cancelTarget != nullptr; }));
    EXPECT_EQ(cancelTarget, lastUas);
    EXPECT_EQ(cancelTarget->method.id, PJSIP_INVITE_METHOD);
}

TEST_F(SipTransaction, TransportErrorEndsTheTransaction)
{
    // A TCP destination where nothing listens: the connection fails.
    int closedPort;
    {
        // The system supplies a free port, and the acceptor closes at the end of this block,
        // before the request is sent.
        asio::io_context io;
        asio::ip::tcp::acceptor acc(io, {asio::ip::address_v4::loopback(), 0});
        closedPort = acc.local_endpoint().port();
    }
    pjsip_method m = methodNamed("OPTIONS");
    // The transport parameter matters: over UDP a closed port need not show up as a send failure.
    sendRequest(&m, "sip:x@127.0.0.1:" + std::to_string(closedPort) + ";transport=tcp");
    ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED) != nullptr; }));
    const Record* end = last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED);
    EXPECT_EQ(end->code, 503);
    EXPECT_EQ(end->cause, PJSIP_EVENT_TRANSPORT_ERROR);
}

// With the binary switch on, the same exchange travels in the binary form and reads back.
TEST_F(SipTransaction, BinaryFormExchangeWhileTheSwitchIsOn)
{
    // This switch is global and thus shared with other tests. The result is held in done so that
    // the switch is turned off before the ASSERT, which would leave the test at once on failure.
    pjsip_cfg()->use_sip_bin = true;
    pjsip_method m = methodNamed("MESSAGE");
    sendRequest(&m, "sip:bob@127.0.0.1:" + std::to_string(bPort));
    bool done = pumpUntil([&] { return last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED) != nullptr; });
    pjsip_cfg()->use_sip_bin = false;
    ASSERT_TRUE(done);
    EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED)->code, 200);
    EXPECT_NE(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_COMPLETED), nullptr);
}

namespace {

// The header fields RFC 3261 17.2.3 compares for a request without a magic-cookie branch.
struct OldStyle {
    std::string method = "INVITE";
    std::string uri = "sip:bob@127.0.0.1";
    // When empty, no tag parameter is written, as in a request that starts a dialog. With "t9" the
    // line ends in ";tag=t9".
    std::string toTag;
    std::string fromTag = "f1";
    std::string callId;
    int cseq = 7;
    int viaPort = 0;
    // The value does not begin with z9hG4bK, so the server cannot rely on the branch alone and has
    // to compare the other fields.
    std::string branch = "abc123"; // empty: no branch parameter at all

    // The method goes into both the request line and CSeq, so changing it to ACK or CANCEL keeps
    // the message consistent.
    std::string text() const
    {
        return method + " " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(viaPort) +
               (branch.empty() ? "" : ";branch=" + branch) + "\r\nFrom: <sip:alice@127.0.0.1>;tag=" + fromTag +
               "\r\nTo: <sip:bob@127.0.0.1>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\nCall-ID: " + callId +
               "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    }
};

} // namespace

TEST_F(SipTransaction, Rfc2543RequestsMatchByRequestUriTagsCallIdCSeqAndVia)
{
    answerCode = 486; // the INVITE transaction stays Completed, waiting for its ACK
    asio::io_context io;
    asio::ip::udp::socket peer(io, {asio::ip::address_v4::loopback(), 0});
    const int peerPort = peer.local_endpoint().port();
    const asio::ip::udp::endpoint bAddr(asio::ip::address_v4::loopback(), static_cast<unsigned short>(bPort));
    pj::PoolPtr pool = pj::makePool("t2543", 4000, 4000);
    int responses = 0;
    // To tag of the latest response. The server chooses it, so an ACK that should match can be
    // built only after the response was read.
    std::string responseToTag;
    auto drain = [&] {
        char buf[6000];
        while (peer.available()) {
            size_t n = peer.receive(asio::buffer(buf));
            pjsip_parser_err_list err;
            pjsip_msg* msg = pjsip_parse_msg(pool.get(), buf, n, &err);
            ASSERT_NE(msg, nullptr);
            auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_TO, nullptr));
            responseToTag = std::string(to->tag);
            ++responses;
        }
    };

    struct Row {
        const char* name;
        std::function<void(OldStyle&)> change; // the second request, from the INVITE
        bool absorbed;                          // taken by the INVITE's transaction
    };
    // The ACK rows capture this pointer and read the tag when change runs. A copy taken while the
    // table is built would still be empty.
    const std::string* tag = &responseToTag;
    const Row rows[] = {
        {"retransmission", [](OldStyle&) {}, true},
        {"retransmission without a branch", [](OldStyle&) {}, true},
        {"other Request-URI", [](OldStyle& o) { o.uri = "sip:carol@127.0.0.1"; }, false},
        {"other To tag", [](OldStyle& o) { o.toTag = "t9"; }, false},
        {"other From tag", [](OldStyle& o) { o.fromTag = "f2"; }, false},
        {"other Call-ID", [](OldStyle& o) { o.callId += "x"; }, false},
        {"other CSeq", [](OldStyle& o) { o.cseq = 8; }, false},
        {"other Via sent-by", [](OldStyle& o) { o.viaPort += 1; }, false},
        {"other Via branch", [](OldStyle& o) { o.branch = "abc124"; }, false},
        {"ACK with the response's To tag", [tag](OldStyle& o) { o.method = "ACK"; o.toTag = *tag; }, true},
        {"ACK with another To tag", [](OldStyle& o) { o.method = "ACK"; o.toTag = "t9"; }, false},
        {"ACK with another CSeq", [tag](OldStyle& o) { o.method = "ACK"; o.toTag = *tag; o.cseq = 8; }, false},
        {"CANCEL", [](OldStyle& o) { o.method = "CANCEL"; }, false},
    };
    int n = 0;
    // Each row sends a fresh INVITE, waits for its 486, then sends a variant of it and checks
    // whether the existing transaction or the user gets it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OldStyle invite;
        // Earlier transactions are still alive because the clock stands still, so each row needs
        // its own Call-ID to avoid matching one of them.
        invite.callId = "old-style-" + std::to_string(++n);
        invite.viaPort = peerPort;
        if (std::string_view(row.name) == "retransmission without a branch")
            invite.branch.clear();
        const int before = userRequests;
        const int responsesBefore = responses;
        peer.send_to(asio::buffer(invite.text()), bAddr);
        ASSERT_TRUE(pumpUntil([&] { drain(); return responses > responsesBefore; }));
        ASSERT_EQ(userRequests, before + 1);
        // Kept aside because a second INVITE that does not match creates another server
        // transaction and overwrites lastUas.
        pjsip_transaction* inviteTsx = lastUas;
        ASSERT_EQ(inviteTsx->state, PJSIP_TSX_STATE_COMPLETED);

        OldStyle second = invite;
        // Applied after the response has been drained, so responseToTag already belongs to this
        // INVITE.
        row.change(second);
        cancelTarget = nullptr;
        // Otherwise a Confirmed record from an earlier ACK row would end the wait below at once.
        records.clear();
        const int afterInvite = userRequests;
        const int responsesAfter = responses;
        peer.send_to(asio::buffer(second.text()), bAddr);
        // Either the transaction took it (a response again, or Confirmed for an ACK) or the user saw it.
        ASSERT_TRUE(pumpUntil([&] {
            drain();
            return userRequests > afterInvite || responses > responsesAfter ||
                   last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_CONFIRMED) != nullptr;
        }));
        // A retransmitted INVITE that is absorbed gets the stored 486 again, and an absorbed ACK
        // leads to Confirmed. Neither raises the user's count.
        EXPECT_EQ(userRequests == afterInvite, row.absorbed);
        if (second.method == "ACK") {
            EXPECT_EQ(last(PJSIP_ROLE_UAS, PJSIP_TSX_STATE_CONFIRMED) != nullptr, row.absorbed);
        }
        if (second.method == "CANCEL") {
            EXPECT_EQ(cancelTarget, inviteTsx); // CANCEL finds the INVITE by the same fields
        }
    }
}

// A request with a header that does not parse (a NUL byte in it, a Via host that is no IPv6 address) is
// answered 400 without reaching the user, its Vias copied as written; the answer goes where a parsed top
// Via says, else to the sender. One that cannot be parsed at all, or lacks what an answer copies, is
// dropped: the valid request sent after it gets the only answer.
TEST_F(SipTransaction, RequestsWithBadHeadersAreAnswered400OrDropped)
{
    asio::io_context io;
    asio::ip::udp::socket peer(io, {asio::ip::address_v4::loopback(), 0});
    const std::string peerPort = std::to_string(peer.local_endpoint().port());
    const asio::ip::udp::endpoint bAddr(asio::ip::address_v4::loopback(), static_cast<unsigned short>(bPort));
    // The extra text is placed before Content-Length as it stands, so it must bring its own line
    // end.
    auto request = [](const std::string& callId, const std::string& via, const std::string& extra) {
        return "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\nVia: " + via +
               "\r\nFrom: <sip:alice@127.0.0.1>;tag=f1\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: " + callId +
               "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n" + extra + "Content-Length: 0\r\n\r\n";
    };
    // Left open at the end so that a row can add its own suffix: "1" gives the branch
    // z9hG4bK-bad-1. Distinct branches keep requests from being taken for retransmissions.
    const std::string goodVia = "SIP/2.0/UDP 127.0.0.1:" + peerPort + ";branch=z9hG4bK-bad-";
    // The length is given because a plain C string would end at the NUL. The 14 bytes are 9 for
    // "Subject: ", 3 for a, NUL and b, and 2 for the line end.
    const std::string nul("Subject: a\0b\r\n", 14);
    std::string fromNul = request("nul-2", goodVia + "4", "");
    // Puts the NUL inside the From address. An answer has to copy From, so this request is
    // dropped, unlike one with the NUL in Subject.
    fromNul.insert(fromNul.find("alice"), 1, '\0');
    struct Row {
        const char* name;
        std::string text;
        int code;          // 0: no answer
        std::string via{}; // the answer's top Via, as sent
    };
    const Row rows[] = {
        {"NUL byte in a header", request("nul-1", goodVia + "1", nul), 400,
         "SIP/2.0/UDP 127.0.0.1:" + peerPort + ";received=127.0.0.1;branch=z9hG4bK-bad-1"},
        {"Via host of colons", request("v6-1", "SIP/2.0/UDP [:::::]:5060;branch=z9hG4bK-bad-2", ""), 400,
         "SIP/2.0/UDP [:::::]:5060;branch=z9hG4bK-bad-2"},
        {"bad Via and a NUL byte", request("v6-2", "SIP/2.0/UDP [1::2::3];branch=z9hG4bK-bad-3", nul), 400,
         "SIP/2.0/UDP [1::2::3];branch=z9hG4bK-bad-3"},
        {"NUL byte in the From", fromNul, 0},
        {"no start line", "NOT SIP AT ALL\r\n\r\n", 0},
        {"bad Call-ID and Via", request("", "SIP/2.0/UDP [:::::]", ""), 0},
    };
    pj::PoolPtr pool = pj::makePool("tbad", 4000, 4000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = userRequests;
        peer.send_to(asio::buffer(row.text), bAddr);
        // A valid request after it: its answer comes after any answer to the first.
        const std::string n = std::to_string(&row - rows);
        const std::string probe = request("probe-" + n, goodVia + "p" + n, "");
        peer.send_to(asio::buffer(probe), bAddr);
        std::vector<std::pair<int, std::string>> answers; // code, Call-ID
        std::string topVia;
        ASSERT_TRUE(pumpUntil([&] {
            char buf[6000];
            while (peer.available()) {
                const size_t n = peer.receive(asio::buffer(buf));
                // (an answer carrying the request's bad Via back is read with that Via kept as text)
                pjsip_msg* msg = pjsip_parse_msg_salvage(pool.get(), buf, n);
                EXPECT_NE(msg, nullptr) << std::string(buf, n);
                if (!msg)
                    continue;
                auto* cid = static_cast<pjsip_cid_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CALL_ID, nullptr));
                answers.emplace_back(msg->line.status.code, std::string(cid->id));
                // The Via is read from the raw bytes of the first answer, since the test compares
                // it exactly as sent. The pattern accepts the short header name v as well.
                if (answers.size() == 1) {
                    const std::string text(buf, n);
                    std::smatch via;
                    if (std::regex_search(text, via, std::regex("\r\n(?:Via|v): ([^\r]*)\r\n")))
                        topVia = via[1].str();
                }
            }
            // The probe's answer marks the end: if nothing was collected before it, the bad
            // request was dropped.
            return !answers.empty() && answers.back().second.starts_with("probe-");
        }));
        EXPECT_EQ(userRequests, before + 1) << "only the valid request reaches the user";
        if (row.code) {
            ASSERT_EQ(answers.size(), 2u);
            EXPECT_EQ(answers[0].first, row.code);
            EXPECT_EQ(topVia, row.via);
        } else {
            // The single answer is the probe's, so topVia then holds the probe's Via and is not
            // compared.
            EXPECT_EQ(answers.size(), 1u);
        }
        EXPECT_EQ(answers.back().first, 200);
    }
}

// A next hop given by name is resolved before the first send, for transactions and stateless
// requests alike; a name that cannot be resolved ends the transaction with 503 and PJSIP_ERESOLVE.
TEST_F(SipTransaction, NextHopNamesAreResolvedBeforeSending)
{
    // A label longer than 63 characters is refused by the system resolver without asking a server.
    const std::string unresolvable = std::string(70, 'a') + ".invalid";
    struct Row {
        std::string host;
        pjsip_tsx_state_e state;
        int code;
        pj_status_t status;
    } rows[] = {
        {"localhost", PJSIP_TSX_STATE_COMPLETED, 200, PJ_SUCCESS},
        {unresolvable, PJSIP_TSX_STATE_TERMINATED, 503, PJSIP_ERESOLVE},
    };
    pjsip_method m = methodNamed("MESSAGE");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        records.clear();
        // Both rows use b's port, so the host name is what decides the outcome.
        sendRequest(&m, "sip:bob@" + row.host + ":" + std::to_string(bPort));
        ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAC, row.state) != nullptr; }));
        const Record* r = last(PJSIP_ROLE_UAC, row.state);
        EXPECT_EQ(r->code, row.code);
        EXPECT_EQ(r->status, row.status);
        if (row.status != PJ_SUCCESS) {
            EXPECT_EQ(r->cause, PJSIP_EVENT_TRANSPORT_ERROR);
        }
    }

    // Stateless: the request reaches the server once the name is resolved; a failure reaches the callback.
    struct Sent {
        // Filled by the send callback through its token, as a lambda passed as a plain function
        // pointer cannot capture anything.
        int calls = 0;
        pj_ssize_t result = 0;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        Sent sent;
        const int before = userRequests;
        pjsip_tx_data* tdata = nullptr;
        ASSERT_EQ(pjsip_endpt_create_request(a, &m, "sip:bob@" + row.host + ":" + std::to_string(bPort),
                                             "<sip:alice@127.0.0.1>", "<sip:bob@127.0.0.1>", "", "", 1, "", "", &tdata),
                  PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_send_request_stateless(a, tdata, &sent,
                                                     [](void* token, pjsip_tx_data*, pj_ssize_t result) {
                                                         auto* s = static_cast<Sent*>(token);
                                                         ++s->calls;
                                                         s->result = result;
                                                     }),
                  PJ_SUCCESS);
        // The test drops its reference while the lookup is still pending, so the send must keep
        // the message alive until it finishes.
        pjsip_tx_data_dec_ref(tdata);
        EXPECT_EQ(sent.calls, 0); // nothing known before the lookup has answered
        ASSERT_TRUE(pumpUntil([&] { return sent.calls == 1; }));
        if (row.status == PJ_SUCCESS) {
            // A positive result means success, and a failure arrives as the negated status code.
            EXPECT_GT(sent.result, 0);
            // The callback reports the sending side only. Arrival at b is a separate event and
            // needs its own wait.
            ASSERT_TRUE(pumpUntil([&] { return userRequests > before; }));
        } else {
            EXPECT_EQ(sent.result, -PJSIP_ERESOLVE);
        }
    }
}

// Destroying the endpoint's resolver cancels the lookups in progress (the transaction ends with
// PJ_ECANCELLED); the next name gets a new resolver.
TEST_F(SipTransaction, DestroyingTheResolverCancelsLookupsInProgress)
{
    pjsip_method m = methodNamed("MESSAGE");
    const std::string target = "sip:bob@localhost:" + std::to_string(bPort);
    sendRequest(&m, target);
    // No events are handled between the send and this call, so the lookup's answer cannot have
    // reached the transaction yet. The cancellation is then seen while pumping.
    ASSERT_EQ(pjsip_endpt_destroy_resolver(a), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED) != nullptr; }));
    const Record* end = last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_TERMINATED);
    EXPECT_EQ(end->code, 503);
    EXPECT_EQ(end->status, PJ_ECANCELLED);
    records.clear();
    // The same target is used again, so success here shows that the earlier failure came from the
    // cancellation and that the endpoint can still resolve names.
    sendRequest(&m, target);
    ASSERT_TRUE(pumpUntil([&] { return last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED) != nullptr; }));
    EXPECT_EQ(last(PJSIP_ROLE_UAC, PJSIP_TSX_STATE_COMPLETED)->code, 200);
}
