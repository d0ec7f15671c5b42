// Call set-up time on loopback: from sending the INVITE to the caller's CONFIRMED state (180, 200
// with the SDP answer, ACK), two endpoints over UDP in one process; each iteration is one call that
// is then ended with BYE. Google Benchmark reports the median with --benchmark_repetitions.
#include "pjsip-ua/sip_inv.h"
#include "pjsip/sip_ua_layer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                   "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

struct Pair {
    pjsip_endpoint* a = nullptr;
    pjsip_endpoint* b = nullptr;
    int portA = 0, portB = 0;
    pj_pool_t* pool = nullptr;
    pjmedia_sdp_session* sdp = nullptr;
    pjsip_module app;
    bool confirmedA = false;
    bool endedA = false, endedB = false;
};
Pair* g_pair = nullptr;

void onState(pjsip_inv_session* inv, pjsip_event*)
{
    if (inv->endpt == g_pair->a && inv->state == PJSIP_INV_STATE_CONFIRMED)
        g_pair->confirmedA = true;
    if (inv->state == PJSIP_INV_STATE_DISCONNECTED)
        (inv->endpt == g_pair->a ? g_pair->endedA : g_pair->endedB) = true;
}

pj_bool_t onInvite(pjsip_rx_data* rdata)
{
    if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
        return PJ_FALSE;
    pjsip_dialog* dlg = nullptr;
    pjsip_inv_session* inv = nullptr;
    std::string contact = "<sip:bob@127.0.0.1:" + std::to_string(g_pair->portB) + ">";
    if (pjsip_dlg_create_uas(pjsip_ua_instance(g_pair->b), rdata, contact, &dlg) != PJ_SUCCESS ||
        pjsip_inv_create_uas(dlg, rdata, g_pair->sdp, 0, nullptr, &inv) != PJ_SUCCESS)
        return PJ_TRUE;
    pjsip_tx_data* t = nullptr;
    if (pjsip_inv_initial_answer(inv, rdata, 180, {}, nullptr, &t) == PJ_SUCCESS)
        pjsip_inv_send_msg(inv, t);
    if (pjsip_inv_answer(inv, 200, {}, nullptr, &t) == PJ_SUCCESS)
        pjsip_inv_send_msg(inv, t);
    return PJ_TRUE;
}

void pollUntil(Pair& p, const bool& flag)
{
    while (!flag) {
        pj_time_val t{0, 1};
        pjsip_endpt_handle_events(p.a, &t);
        pjsip_endpt_handle_events(p.b, &t);
    }
}

void BM_CallSetup(benchmark::State& state)
{
    Pair p;
    g_pair = &p;
    p.pool = pj_pool_create(nullptr, "bench", 2000, 2000, nullptr);
    std::string text = kSdp;
    pjmedia_sdp_parse(p.pool, pj_strdup_sv(p.pool, text).data(), text.size(), &p.sdp);
    pjsip_inv_callback cb;
    cb.on_state_changed = &onState;
    pj_sockaddr_in any;
    pj_sockaddr_in_init(&any, "127.0.0.1", 0);
    for (pjsip_endpoint** e : {&p.a, &p.b}) {
        pjsip_endpt_create(nullptr, "bench", e);
        pjsip_tsx_layer_init_module(*e);
        pjsip_ua_init_module(*e);
        pjsip_inv_usage_init(*e, &cb);
        pjsip_transport* tp = nullptr;
        pjsip_udp_transport_start(*e, any, &tp);
        (*e == p.a ? p.portA : p.portB) = tp->local_addr.port;
    }
    p.app.name = "mod-bench-callee";
    p.app.on_rx_request = &onInvite;
    pjsip_endpt_register_module(p.b, &p.app);
    const std::string me = "sip:alice@127.0.0.1:" + std::to_string(p.portA);
    const std::string target = "sip:bob@127.0.0.1:" + std::to_string(p.portB);
    for (auto _ : state) {
        p.confirmedA = p.endedA = p.endedB = false;
        pjsip_dialog* dlg = nullptr;
        pjsip_inv_session* inv = nullptr;
        pjsip_dlg_create_uac(pjsip_ua_instance(p.a), "<" + me + ">", "<" + me + ">", "<" + target + ">", target, &dlg);
        pjsip_inv_create_uac(dlg, p.sdp, 0, nullptr, &inv);
        pjsip_tx_data* t = nullptr;
        pjsip_inv_invite(inv, &t);
        pjsip_inv_send_msg(inv, t);
        pollUntil(p, p.confirmedA);
        state.PauseTiming();
        if (pjsip_inv_end_session(inv, 0, {}, &t) == PJ_SUCCESS && t)
            pjsip_inv_send_msg(inv, t);
        pollUntil(p, p.endedA);
        pollUntil(p, p.endedB);
        state.ResumeTiming();
    }
    for (pjsip_endpoint* e : {p.a, p.b}) {
        pjsip_inv_usage_destroy(e);
        pjsip_ua_destroy(e);
        pjsip_tsx_layer_destroy(e);
        pjsip_endpt_destroy(e);
    }
    pj_pool_release(p.pool);
    g_pair = nullptr;
}
BENCHMARK(BM_CallSetup)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
