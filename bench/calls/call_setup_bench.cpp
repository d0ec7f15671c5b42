// Call set-up time on loopback: from sending the INVITE to the caller's CONFIRMED state (180, 200
// with the SDP answer, ACK), two endpoints over UDP in one process; each iteration is one call that
// is then ended with BYE outside the timing. "median_setup_us" is the median over the calls.
// Anchor in the same run: the same exchange between two bare endpoints of the same stack, with no
// dialog or invite-session layer: the INVITE and the BYE each through a client and a server
// transaction, the ACK of the 200 sent statelessly by the caller (a 2xx is acknowledged outside the
// INVITE transaction), and the callee retransmitting its 200 on a timer until that ACK arrives, as a
// user agent core does for a 2xx. Same transport, same thread, same polling. The run ends with both
// medians and "ratio R" (the user-agent layer's median over the anchor's). Both log to standard error at the
// application engine's level, 4 (OL_BENCH_LOG_LEVEL=N for another).
#include "pjsip-ua/sip_inv.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_ua_layer.h"
#include "pjlib/log.h"
#include "pjlib/rand.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 1000;
// The engine's log level in the application (its SDK manager's configuration); OL_BENCH_LOG_LEVEL runs another.
const int kAppLogLevel = [] {
    const char* v = std::getenv("OL_BENCH_LOG_LEVEL");
    return v && *v ? std::atoi(v) : 4;
}();

const char* kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                   "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

double g_uaMedian = 0, g_bareMedian = 0;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// One turn of an endpoint's event loop that never sleeps: the timers that are due, then every
// handler that is ready. pjsip_endpt_handle_events sleeps up to its time-out in the endpoint it
// polls while the other one has a packet waiting, and a zero time-out runs no I/O at all, so its
// figure would be how the waits fall rather than the work.
void pollTurn(pjsip_endpoint* e)
{
    pj_timer_heap_poll(pjsip_endpt_get_timer_heap(e), nullptr);
    asio::io_context& io = *pjsip_endpt_get_ioqueue(e);
    io.poll();
    if (io.stopped())
        io.restart();
}

// Both endpoints' events on this thread until the flag is set; false when it is still unset after
// a generous while (a message was lost or never answered).
bool pollUntil(pjsip_endpoint* a, pjsip_endpoint* b, const bool& flag)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    for (unsigned turn = 1; !flag; ++turn) {
        pollTurn(a);
        pollTurn(b);
        if (turn % 1024 == 0 && Clock::now() > giveUp)
            return false;
    }
    return true;
}

// Two endpoints with the transaction layer and a UDP transport on loopback each.
struct Endpoints {
    pjsip_endpoint* a = nullptr;
    pjsip_endpoint* b = nullptr;
    int portA = 0, portB = 0;
    bool ok = true;

    explicit Endpoints(const pjsip_inv_callback* inviteUsage)
    {
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        for (pjsip_endpoint** e : {&a, &b}) {
            pjsip_transport* tp = nullptr;
            ok = ok && pjsip_endpt_create(nullptr, "bench", e) == PJ_SUCCESS &&
                 pjsip_tsx_layer_init_module(*e) == PJ_SUCCESS;
            if (ok && inviteUsage)
                ok = pjsip_ua_init_module(*e) == PJ_SUCCESS && pjsip_inv_usage_init(*e, inviteUsage) == PJ_SUCCESS;
            ok = ok && pjsip_udp_transport_start(*e, any, &tp) == PJ_SUCCESS;
            if (ok)
                (*e == a ? portA : portB) = tp->local_addr.port;
        }
        usage = inviteUsage != nullptr;
    }
    ~Endpoints()
    {
        for (pjsip_endpoint* e : {a, b}) {
            if (!e)
                continue;
            if (usage) {
                pjsip_inv_usage_destroy(e);
                pjsip_ua_destroy(e);
            }
            pjsip_tsx_layer_destroy(e);
            pjsip_endpt_destroy(e);
        }
    }
    std::string me() const { return "sip:alice@127.0.0.1:" + std::to_string(portA); }
    std::string target() const { return "sip:bob@127.0.0.1:" + std::to_string(portB); }

private:
    bool usage = false;
};

// ---- the call through the dialog and invite-session layers ----------------------------------------

struct UaCall {
    Endpoints* ep = nullptr;
    pjmedia_sdp_session* sdp = nullptr;
    pjsip_module app;
    bool confirmedA = false;
    bool endedA = false, endedB = false;
};
UaCall* g_ua = nullptr;

void onState(pjsip_inv_session* inv, pjsip_event*)
{
    if (inv->endpt == g_ua->ep->a && inv->state == PJSIP_INV_STATE_CONFIRMED)
        g_ua->confirmedA = true;
    if (inv->state == PJSIP_INV_STATE_DISCONNECTED)
        (inv->endpt == g_ua->ep->a ? g_ua->endedA : g_ua->endedB) = true;
}

pj_bool_t onInvite(pjsip_rx_data* rdata)
{
    if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
        return PJ_FALSE;
    pjsip_dialog* dlg = nullptr;
    pjsip_inv_session* inv = nullptr;
    std::string contact = "<" + g_ua->ep->target() + ">";
    if (pjsip_dlg_create_uas(pjsip_ua_instance(g_ua->ep->b), rdata, contact, &dlg) != PJ_SUCCESS ||
        pjsip_inv_create_uas(dlg, rdata, g_ua->sdp, 0, nullptr, &inv) != PJ_SUCCESS)
        return PJ_TRUE;
    pjsip_tx_data* t = nullptr;
    if (pjsip_inv_initial_answer(inv, rdata, 180, {}, nullptr, &t) == PJ_SUCCESS)
        pjsip_inv_send_msg(inv, t);
    if (pjsip_inv_answer(inv, 200, {}, nullptr, &t) == PJ_SUCCESS)
        pjsip_inv_send_msg(inv, t);
    return PJ_TRUE;
}

void BM_CallSetup(benchmark::State& state)
{
    pjsip_inv_callback cb;
    cb.on_state_changed = &onState;
    Endpoints ep(&cb);
    UaCall p;
    p.ep = &ep;
    g_ua = &p;
    pj_pool_t* pool = pj_pool_create(nullptr, "bench", 2000, 2000, nullptr);
    std::string text = kSdp;
    pjmedia_sdp_parse(pool, pj_strdup_sv(pool, text).data(), text.size(), &p.sdp);
    p.app.name = "mod-bench-callee";
    p.app.on_rx_request = &onInvite;
    if (!ep.ok || !p.sdp || pjsip_endpt_register_module(ep.b, &p.app) != PJ_SUCCESS)
        state.SkipWithError("the endpoints did not start");
    const std::string me = ep.me(), target = ep.target();
    std::vector<double> setups;
    for (auto _ : state) {
        if (!ep.ok)
            break;
        p.confirmedA = p.endedA = p.endedB = false;
        const auto startedAt = Clock::now();
        pjsip_dialog* dlg = nullptr;
        pjsip_inv_session* inv = nullptr;
        pjsip_dlg_create_uac(pjsip_ua_instance(ep.a), "<" + me + ">", "<" + me + ">", "<" + target + ">", target, &dlg);
        pjsip_inv_create_uac(dlg, p.sdp, 0, nullptr, &inv);
        pjsip_tx_data* t = nullptr;
        pjsip_inv_invite(inv, &t);
        pjsip_inv_send_msg(inv, t);
        const bool confirmed = pollUntil(ep.a, ep.b, p.confirmedA);
        state.PauseTiming();
        setups.push_back(std::chrono::duration<double, std::micro>(Clock::now() - startedAt).count());
        if (!confirmed) {
            state.SkipWithError("a call was not confirmed");
            break;
        }
        if (pjsip_inv_end_session(inv, 0, {}, &t) == PJ_SUCCESS && t)
            pjsip_inv_send_msg(inv, t);
        if (!pollUntil(ep.a, ep.b, p.endedA) || !pollUntil(ep.a, ep.b, p.endedB)) {
            state.SkipWithError("a call did not end");
            break;
        }
        state.ResumeTiming();
    }
    pjsip_endpt_unregister_module(ep.b, &p.app);
    pj_pool_release(pool);
    g_ua = nullptr;
    if (!setups.empty()) {
        g_uaMedian = median(setups);
        state.counters["median_setup_us"] = g_uaMedian;
        if (g_bareMedian > 0)
            state.counters["ratio"] = g_uaMedian / g_bareMedian;
    }
}

// ---- the anchor: the same messages through the transaction layer alone ---------------------------

struct BareCall {
    Endpoints* ep = nullptr;
    pjsip_module caller, callee;
    // The call's identity as the caller learns it from the 200: the callee's tag and Contact.
    std::string callId, fromTag, toTag;
    pjsip_uri* remoteTarget = nullptr;
    pj_pool_t* pool = nullptr; // per call: the remote target's copy
    int cseq = 0;
    // The callee's 200, retransmitted until the ACK comes.
    pjsip_tx_data* answer = nullptr;
    pjsip_response_addr answerAddr;
    pj_timer_entry answerTimer;
    long answerInterval = 0;
    // What each side saw.
    bool got180 = false, got200 = false, ackSent = false, ackReceived = false, byeAnswered = false, byeReceived = false;
};
BareCall* g_bare = nullptr;

pjsip_tx_data* bareRequest(BareCall& c, const pjsip_method& m, int cseq)
{
    pjsip_tx_data* t = nullptr;
    const std::string from = "<" + c.ep->me() + ">;tag=" + c.fromTag;
    const std::string to = "<" + c.ep->target() + ">;tag=" + c.toTag;
    if (pjsip_endpt_create_request(c.ep->a, &m, c.ep->target(), from, to, {}, c.callId, cseq, {}, {}, &t) !=
        PJ_SUCCESS)
        return nullptr;
    t->msg->line.req.uri = pjsip_uri_clone(t->pool, c.remoteTarget);
    return t;
}

void onCallerTsx(pjsip_transaction* tsx, pjsip_event* e)
{
    BareCall& c = *g_bare;
    pjsip_rx_data* rdata = e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
    if (!rdata)
        return;
    const int code = rdata->msg_info.msg->line.status.code;
    if (tsx->method.id == PJSIP_BYE_METHOD) {
        if (code == 200)
            c.byeAnswered = true;
        return;
    }
    if (tsx->method.id != PJSIP_INVITE_METHOD)
        return;
    if (code == 180)
        c.got180 = true;
    if (code != 200 || tsx->state != PJSIP_TSX_STATE_TERMINATED || c.got200)
        return;
    c.got200 = true;
    auto* contact = static_cast<pjsip_contact_hdr*>(pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, nullptr));
    if (!contact || !contact->uri || !rdata->msg_info.msg->body)
        return;
    c.toTag = std::string(rdata->msg_info.to->tag);
    c.remoteTarget = pjsip_uri_clone(c.pool, pjsip_uri_get_uri(contact->uri));
    // The 2xx's ACK: same CSeq number, a new branch, to the callee's Contact, no transaction.
    pjsip_tx_data* ack = bareRequest(c, pjsip_ack_method, tsx->cseq);
    c.ackSent = ack && pjsip_endpt_send_request_stateless(c.ep->a, ack, nullptr, nullptr) == PJ_SUCCESS;
}

void stopAnswer(BareCall& c)
{
    pjsip_endpt_cancel_timer(c.ep->b, &c.answerTimer);
    if (c.answer)
        pjsip_tx_data_dec_ref(c.answer);
    c.answer = nullptr;
}

void onAnswerTimer(pj_timer_heap_t*, pj_timer_entry* e)
{
    BareCall& c = *static_cast<BareCall*>(e->user_data);
    if (!c.answer)
        return;
    pjsip_tx_data_add_ref(c.answer); // the send takes a reference
    pjsip_endpt_send_response(c.ep->b, &c.answerAddr, c.answer, nullptr, nullptr);
    c.answerInterval = std::min<long>(c.answerInterval * 2, PJSIP_T2_TIMEOUT);
    pj_time_val d{c.answerInterval / 1000, c.answerInterval % 1000};
    pjsip_endpt_schedule_timer(c.ep->b, &c.answerTimer, &d);
}

// The callee: INVITE answered with 180 and 200 (Contact, SDP answer) in its server transaction; the ACK
// stops the 200's retransmission; BYE answered with 200 in its own.
pj_bool_t onCalleeRequest(pjsip_rx_data* rdata)
{
    BareCall& c = *g_bare;
    const pjsip_method_e m = rdata->msg_info.msg->line.req.method.id;
    if (m == PJSIP_ACK_METHOD) {
        stopAnswer(c);
        c.ackReceived = true;
        return PJ_TRUE;
    }
    if (m != PJSIP_INVITE_METHOD && m != PJSIP_BYE_METHOD)
        return PJ_FALSE;
    pjsip_transaction* tsx = nullptr;
    if (pjsip_tsx_create_uas(&c.callee, rdata, &tsx) != PJ_SUCCESS)
        return PJ_TRUE;
    pjsip_tsx_recv_msg(tsx, rdata);
    pjsip_tx_data* t = nullptr;
    if (m == PJSIP_BYE_METHOD) {
        if (pjsip_endpt_create_response(c.ep->b, rdata, 200, {}, &t) == PJ_SUCCESS)
            c.byeReceived = pjsip_tsx_send_msg(tsx, t) == PJ_SUCCESS;
        return PJ_TRUE;
    }
    if (pjsip_endpt_create_response(c.ep->b, rdata, 180, {}, &t) != PJ_SUCCESS)
        return PJ_TRUE;
    // The 200 carries the tag the 180 was given: one early dialog, then confirmed.
    const std::string tag(static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_TO, nullptr))->tag);
    pjsip_tsx_send_msg(tsx, t);
    if (pjsip_endpt_create_response(c.ep->b, rdata, 200, {}, &t) != PJ_SUCCESS)
        return PJ_TRUE;
    auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_TO, nullptr));
    to->tag = pj_strdup_sv(t->pool, tag);
    pjsip_parse_hdr_to_list(t->pool, "Contact", pj_strdup_sv(t->pool, "<" + c.ep->target() + ">"), &t->msg->hdr);
    t->msg->body = pjsip_msg_body_create(t->pool, "application", "sdp", kSdp);
    pjsip_get_response_addr(rdata, &c.answerAddr);
    c.answer = t;
    pjsip_tx_data_add_ref(t); // kept for retransmission
    c.answerInterval = PJSIP_T1_TIMEOUT;
    pj_time_val d{0, PJSIP_T1_TIMEOUT};
    pjsip_endpt_schedule_timer(c.ep->b, &c.answerTimer, &d);
    pjsip_tsx_send_msg(tsx, t);
    return PJ_TRUE;
}

void BM_BareCallSetup(benchmark::State& state)
{
    Endpoints ep(nullptr);
    BareCall c;
    c.ep = &ep;
    g_bare = &c;
    c.caller.name = "mod-bench-bare-caller";
    c.caller.on_tsx_state = &onCallerTsx;
    c.callee.name = "mod-bench-bare-callee";
    c.callee.on_rx_request = &onCalleeRequest;
    pj_timer_entry_init(&c.answerTimer, 1, &c, &onAnswerTimer);
    if (!ep.ok || pjsip_endpt_register_module(ep.a, &c.caller) != PJ_SUCCESS ||
        pjsip_endpt_register_module(ep.b, &c.callee) != PJ_SUCCESS)
        state.SkipWithError("the endpoints did not start");
    const std::string me = "<" + ep.me() + ">", target = ep.target();
    std::vector<double> setups;
    for (auto _ : state) {
        if (!ep.ok)
            break;
        c.got180 = c.got200 = c.ackSent = c.ackReceived = c.byeAnswered = c.byeReceived = false;
        c.toTag.clear();
        c.remoteTarget = nullptr;
        const auto startedAt = Clock::now();
        c.pool = pj_pool_create(nullptr, "bare-call", 1000, 1000, nullptr);
        c.callId = pjsip_generate_unique();
        c.fromTag = pjsip_generate_unique();
        c.cseq = static_cast<int>(pj_rand() % 0xffff);
        pjsip_tx_data* invite = nullptr;
        pjsip_transaction* tsx = nullptr;
        bool sent = pjsip_endpt_create_request(ep.a, &pjsip_invite_method, target, me + ";tag=" + c.fromTag,
                                               "<" + target + ">", me, c.callId, c.cseq, "application/sdp", kSdp,
                                               &invite) == PJ_SUCCESS &&
                    pjsip_tsx_create_uac(&c.caller, invite, &tsx) == PJ_SUCCESS &&
                    pjsip_tsx_send_msg(tsx, invite) == PJ_SUCCESS;
        const bool confirmed = sent && pollUntil(ep.a, ep.b, c.ackSent);
        state.PauseTiming();
        setups.push_back(std::chrono::duration<double, std::micro>(Clock::now() - startedAt).count());
        pjsip_tx_data* bye = confirmed ? bareRequest(c, pjsip_bye_method, c.cseq + 1) : nullptr;
        sent = bye && pjsip_tsx_create_uac(&c.caller, bye, &tsx) == PJ_SUCCESS && pjsip_tsx_send_msg(tsx, bye) == PJ_SUCCESS;
        const bool ended = sent && pollUntil(ep.a, ep.b, c.ackReceived) && pollUntil(ep.a, ep.b, c.byeReceived) &&
                           pollUntil(ep.a, ep.b, c.byeAnswered);
        stopAnswer(c);
        pj_pool_release(c.pool);
        c.pool = nullptr;
        if (!confirmed || !c.got180 || !ended) {
            state.SkipWithError(!confirmed ? "an anchor call got no 200 or sent no ACK"
                                : !c.got180 ? "an anchor call got no 180"
                                            : "an anchor call's ACK or BYE went unanswered");
            break;
        }
        state.ResumeTiming();
    }
    pjsip_endpt_unregister_module(ep.a, &c.caller);
    pjsip_endpt_unregister_module(ep.b, &c.callee);
    g_bare = nullptr;
    if (!setups.empty()) {
        g_bareMedian = median(setups);
        state.counters["median_setup_us"] = g_bareMedian;
    }
}

// The anchor runs first: the ratio needs its median.
BENCHMARK(BM_BareCallSetup)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(kCalls);
BENCHMARK(BM_CallSetup)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(kCalls);

} // namespace

int main(int argc, char** argv)
{
    // Both stacks log at the level the application's engine runs at: the trace lines below it, which no engine
    // of the application writes, would otherwise be timed on the user-agent side (a score of them a call).
    pj_log_set_level(kAppLogLevel);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_uaMedian > 0 && g_bareMedian > 0)
        std::printf("INVITE to CONFIRMED median: user-agent layer %.1f us, bare endpoints %.1f us, ratio %.3f "
                    "(log level %d)\n",
                    g_uaMedian, g_bareMedian, g_uaMedian / g_bareMedian, pj_log_get_level());
    benchmark::Shutdown();
    return 0;
}
