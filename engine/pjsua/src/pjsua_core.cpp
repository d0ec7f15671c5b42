// The user agent's core: creation and start, worker threads, the lock, transports, the modules
// (message logger, "P-Ext-Token" header, incoming requests) and the service's control setters.
#include "pjsua_internal.h"
#include "pjsua_call_rec.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjktrl-util/ktrl_redact.h"
#include "pjktrl-util/port_scanner.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace pjsua_detail {

// The single state object is built on first use, which C++ makes thread-safe, and lives until the
// process ends. It therefore outlasts a destroy and create cycle, so destroy_all has to put its
// fields back by hand.
Data& var()
{
    static Data d;
    return d;
}

// Turns the proxies into Route values in list order, leaving out empty entries. With force_lr set,
// "sip:proxy" becomes "<sip:proxy;lr>", while an entry that already holds ";lr" is only put in
// brackets. No lock is taken here, and pjsua_ktrl_set_outbound_proxy can change the list, so a
// caller needs the user-agent lock.
std::vector<std::string> outbound_routes()
{
    std::vector<std::string> out;
    for (const std::string& p : var().outbound_proxy) {
        if (p.empty())
            continue;
        std::string r = "<" + p;
        if (var().cfg.force_lr && p.find(";lr") == std::string::npos)
            r += ";lr";
        out.push_back(r + ">");
    }
    return out;
}

// Waits in one of three ways: through the application's hook, by a plain sleep while worker
// threads handle the events, or, with no workers, by handling events on the calling thread. In the
// last case callbacks can run inside this call, so a caller must expect state to change across the
// wait.
void busy_sleep(unsigned msec)
{
    Data& d = var();
    if (d.busy_sleep) {
        d.busy_sleep(msec);
        return;
    }
    if (!d.threads.empty()) {
        pj_thread_sleep(msec);
        return;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec);
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        // The cast drops fractions: with 0.4 ms left it gives 0, which is raised to 1 so that the
        // last poll still waits instead of spinning until the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pjsua_handle_events(static_cast<unsigned>(std::max<long long>(1, left)));
    }
}

} // namespace pjsua_detail

using namespace pjsua_detail;

namespace {

constexpr const char* THIS_FILE = "pjsua_core.c";
constexpr size_t kLogPiece = 400;
// A transport release waits at least this long in all, so the last answers can arrive.
constexpr unsigned kReleaseMinWaitMs = 1000;

// ---- message logger -------------------------------------------------------------------------------

// The event-log tag of a message: the method, or "METHOD (Response code N/reason:R)".
std::string msg_name(const pjsip_msg* msg)
{
    char buf[256];
    int n;
    if (msg->type == PJSIP_REQUEST_MSG) {
        n = std::snprintf(buf, sizeof buf, "%.*s", static_cast<int>(msg->line.req.method.name.size()),
                          msg->line.req.method.name.data());
    } else {
        // A response names no method in its status line, so the method comes from CSeq. A 486 to
        // an INVITE gives "INVITE (Response code 486/reason:Busy Here)"; without a CSeq the method
        // part is empty.
        auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
        std::string_view m = cseq ? cseq->method.name : std::string_view();
        n = std::snprintf(buf, sizeof buf, "%.*s (Response code %d/reason:%.*s)", static_cast<int>(m.size()), m.data(),
                          msg->line.status.code, static_cast<int>(msg->line.status.reason.size()),
                          msg->line.status.reason.data());
    }
    // snprintf returns the length it wanted to write, so a text cut off by the buffer is caught
    // here as well. An empty name, or one over 127 characters, is replaced by a bare line feed.
    if (n <= 0 || n > 127)
        return "\n";
    return std::string(buf, static_cast<size_t>(n));
}

// Gives an empty string both when the message lacks the header and when the printer reports no
// length, so the caller can always pass the result on as text.
std::string hdr_text(const pjsip_msg* msg, pjsip_hdr_e type)
{
    auto* h = static_cast<pjsip_hdr*>(pjsip_msg_find_hdr(msg, type, nullptr));
    if (!h)
        return {};
    char buf[256];
    int n = pjsip_hdr_print_on(h, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The event log's line of a message; its header texts are printed only while the event log is open.
void event_log_summary(int level, const pjsip_msg* msg, const std::string& info, const char* tp_name,
                       const char* addr, int port)
{
    if (!msg || !ktrl::event_log().is_active())
        return;
    ktrl_engine_log_write(level, msg_name(msg).c_str(), "pjsua_core.c",
                          "info:%s|%s|%s|%s|transport type:%s|src:%s|src port:%d", info.c_str(),
                          hdr_text(msg, PJSIP_H_CALL_ID).c_str(), hdr_text(msg, PJSIP_H_FROM).c_str(),
                          hdr_text(msg, PJSIP_H_TO).c_str(), tp_name, addr, port);
}

// Serves as the receive hook for requests and responses alike; pjsua_init registers it for both.
pj_bool_t logger_on_rx(pjsip_rx_data* rdata)
{
    const char* tp_name = rdata->tp_info.transport ? pjsip_transport_get_type_name(rdata->tp_info.transport->type) : "";
    // The size of the message as it came: its text, or its packet in the binary form.
    int size = rdata->msg_info.msg_buf ? rdata->msg_info.len : rdata->msg_info.bin_len;
    // The message lines are logged at level 4: below it they are not made (nor the redaction of the text).
    const bool logged = pj_log_get_level() >= 4;
    if (logged && !pjsip_cfg()->use_sip_bin && rdata->msg_info.msg_buf) {
        // Credential values and the body never reach the log.
        std::string text = ktrl::redact_secrets(std::string_view(rdata->msg_info.msg_buf, static_cast<size_t>(rdata->msg_info.len)));
        PJ_LOG(4, (THIS_FILE, "RX %d bytes %s from %s %s:%d:\n%.*s\n--end msg--", size,
                   rdata->msg_info.info.c_str(), tp_name, rdata->pkt_info.src_name, rdata->pkt_info.src_port,
                   static_cast<int>(text.size()), text.data()));
    } else if (logged) {
        PJ_LOG(4, (THIS_FILE, "RX %d bytes %s from %s %s:%d:\n--end msg--", size,
                   rdata->msg_info.info.c_str(), tp_name, rdata->pkt_info.src_name, rdata->pkt_info.src_port));
    }
    event_log_summary(1, rdata->msg_info.msg, rdata->msg_info.info, tp_name, rdata->pkt_info.src_name,
                      rdata->pkt_info.src_port);
    // PJ_FALSE marks the message as not consumed, so the modules after the logger still get it.
    return PJ_FALSE;
}

pj_status_t logger_on_tx(pjsip_tx_data* tdata)
{
    if (!tdata) {
        PJ_LOG(4, (THIS_FILE, "TX warning: wrong tdata = NULL ptr"));
        return PJ_SUCCESS;
    }
    // The message lines are logged at level 4: below it they are not made (nor the redaction of the text),
    // and with the event log closed as well the message goes on untouched: the transport prints it.
    const bool logged = pj_log_get_level() >= 4;
    if (!logged && !ktrl::event_log().is_active())
        return PJ_SUCCESS;
    // The logger is the last transmit hook: the message is final, print it now.
    pjsip_tx_data_encode(tdata);
    pjsip_transport* tp = tdata->tp_info.transport;
    const char* tp_name = tp ? pjsip_transport_get_type_name(tp->type) : nullptr;
    std::string info = pjsip_tx_data_get_info(tdata);
    if (logged && tdata->buf.cur && tdata->buf.start && tp && tp_name) {
        int len = static_cast<int>(tdata->buf.cur - tdata->buf.start);
        if (!pjsip_cfg()->use_sip_bin) {
            PJ_LOG(4, (THIS_FILE, "TX SIP general %d bytes %s to %s %s:%d:--start msg--\n", len, info.c_str(), tp_name,
                       tdata->tp_info.dst_name, tdata->tp_info.dst_port));
            // Redaction runs on the whole text before it is cut, so a credential that would
            // straddle two pieces is still recognised. A text of 1000 bytes is then logged as
            // pieces of 400, 400 and 200.
            std::string text = ktrl::redact_secrets(std::string_view(tdata->buf.start, static_cast<size_t>(len)));
            for (size_t at = 0; at < text.size(); at += kLogPiece) {
                size_t n = std::min(kLogPiece, text.size() - at);
                PJ_LOG(4, (THIS_FILE, "%.*s\n", static_cast<int>(n), text.data() + at));
            }
            PJ_LOG(4, (THIS_FILE, "--end msg--\n"));
        } else {
            PJ_LOG(4, (THIS_FILE, "TX SIP binary %d bytes %s to %s %s:%d:\n", len, info.c_str(), tp_name,
                       tdata->tp_info.dst_name, tdata->tp_info.dst_port));
        }
    } else if (logged) {
        // Reached when the buffer, the transport or its type name is missing. Each pointer is
        // reported on its own line, so the log shows which one was absent.
        PJ_LOG(4, (THIS_FILE, "TX warning: tdata = 0x%p", static_cast<void*>(tdata)));
        if (tdata->buf.cur)
            PJ_LOG(4, (THIS_FILE, "TX warning: tdata->buf.cur = 0x%p", static_cast<void*>(tdata->buf.cur)));
        else
            PJ_LOG(4, (THIS_FILE, "TX warning: wrong tdata->buf.cur = NULL ptr"));
        if (tdata->buf.start)
            PJ_LOG(4, (THIS_FILE, "TX warning: tdata->buf.start = 0x%p", static_cast<void*>(tdata->buf.start)));
        else
            PJ_LOG(4, (THIS_FILE, "TX warning: wrong tdata->buf.start = NULL ptr"));
        if (tp)
            PJ_LOG(4, (THIS_FILE, "TX warning: tdata->tp_info.transport = 0x%p", static_cast<void*>(tp)));
        else
            PJ_LOG(4, (THIS_FILE, "TX warning: wrong tdata->tp_info.transport = NULL ptr"));
        if (tp_name)
            PJ_LOG(4, (THIS_FILE, "TX warning: tdata->tp_info.transport->type_name = 0x%p",
                       static_cast<const void*>(tp_name)));
        else
            PJ_LOG(4, (THIS_FILE, "TX warning: wrong tdata->tp_info.transport->type_name = NULL ptr"));
    }
    // The type name can still be null here, and a null pointer must not reach a "%s", so it is
    // passed as an empty string.
    event_log_summary(0, tdata->msg, info, tp_name ? tp_name : "", tdata->tp_info.dst_name, tdata->tp_info.dst_port);
    return PJ_SUCCESS;
}

// The endpoint is handed the addresses of these modules, so they have static storage. pjsua_init
// clears and fills them anew for each run.
pjsip_module g_logger_mod;
pjsip_module g_token_mod;
pjsip_module g_ua_mod;

// ---- "P-Ext-Token" -------------------------------------------------------------------------------

pj_status_t token_on_tx_request(pjsip_tx_data* tdata)
{
    // The token is copied under its own mutex, which is released before the message is touched.
    // Sending a request thus needs no user-agent lock, and pjsua_ktrl_set_ext_token can change the
    // value at the same moment.
    std::string value;
    {
        std::lock_guard lock(var().ext_token_mutex);
        value = var().ext_token;
    }
    // An empty token means that no header is sent. A request that already carries the header, for
    // instance because it passes this hook a second time, keeps the one it has.
    if (value.empty() || pjsip_msg_find_hdr_by_name(tdata->msg, PJSIP_EXT_TOKEN_HDR, nullptr))
        return PJ_SUCCESS;
    pjsip_msg_add_hdr(tdata->msg, pjsip_generic_string_hdr_create(tdata->pool, PJSIP_EXT_TOKEN_HDR, value));
    // A message that was printed earlier would otherwise go out from its old buffer without the
    // new header; invalidating it forces a fresh print.
    pjsip_tx_data_invalidate_msg(tdata);
    return PJ_SUCCESS;
}

// ---- worker threads ------------------------------------------------------------------------------

int worker_thread(void*)
{
    // Each poll waits at most 10 ms, so a thread sees the quit flag soon after it is set, once any
    // callback it is running has returned.
    while (!var().thread_quit)
        pjsua_handle_events(10);
    return 0;
}

pj_status_t start_workers(unsigned count)
{
    Data& d = var();
    // A previous stop_workers leaves the flag set. It must be cleared before the first thread is
    // created, or the new threads would leave their loop at once.
    d.thread_quit = false;
    for (unsigned i = 0; i < count; ++i) {
        pj_thread_t* t = nullptr;
        pj_status_t st = pj_thread_create(nullptr, "pjsua_%p", &worker_thread, nullptr, 0, 0, &t);
        // The threads made so far stay in the list, so a later stop_workers still ends them.
        if (st != PJ_SUCCESS)
            return st;
        d.threads.push_back(t);
    }
    return PJ_SUCCESS;
}

// Joins the worker threads; returns how many there were.
unsigned stop_workers()
{
    // Must not run on a worker, which would wait for itself, nor under the user-agent lock,
    // because a worker whose callback wants that lock could never finish. The count returned lets
    // the caller start the same number again.
    Data& d = var();
    unsigned n = static_cast<unsigned>(d.threads.size());
    d.thread_quit = true;
    for (pj_thread_t* t : d.threads)
        pj_thread_destroy(t);
    d.threads.clear();
    return n;
}

bool on_worker_thread()
{
    pj_thread_t* self = pj_thread_this();
    for (pj_thread_t* t : var().threads)
        if (t == self)
            return true;
    return false;
}

void on_tp_state(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status)
{
    acc_on_transport_state(tp, state, status);
}

// The engine's keep-alive setter: every TCP listener and connection of the endpoint. The value is
// kept for the listeners made when the transport is recovered.
void apply_tcp_ka(long seconds)
{
    // Without the mutex the user agent does not exist and the value is dropped. With it, the value
    // is stored even when there is no endpoint to apply it to.
    Data& d = var();
    if (!d.mutex)
        return;
    PJSUA_LOCK();
    d.tcp_ka = seconds;
    if (pjsip_tpmgr* mgr = d.endpt ? pjsip_endpt_get_tpmgr(d.endpt) : nullptr)
        pjsip_tpmgr_apply_tcp_ka(mgr, seconds);
    PJSUA_UNLOCK();
}

// Starts a TCP listener, or a UDP transport for any other type, and publishes its address in
// tp_host, tp_port and tp_type. After several calls these describe the last transport that
// started; a failed start leaves them as they were.
pj_status_t create_transport(pjsip_transport_type_e type, const pjsua_transport_config& cfg)
{
    Data& d = var();
    pj_sockaddr_in addr;
    std::string host = !cfg.bound_addr.empty() ? cfg.bound_addr : "0.0.0.0";
    if (!pj_sockaddr_in_init(&addr, host, static_cast<int>(cfg.port)))
        return PJ_EINVAL;
    pj_status_t st;
    if (type == PJSIP_TRANSPORT_TCP) {
        pjsip_tpfactory* f = nullptr;
        st = pjsip_tcp_transport_start(d.endpt, addr, &f);
        if (st == PJ_SUCCESS) {
            d.tp_host = pj_sockaddr_print(f->local_addr);
            // The port is read back from the listener rather than from the configuration, since a
            // configured port of 0 lets the system choose one.
            d.tp_port = f->local_addr.port;
        }
    } else {
        pjsip_transport* tp = nullptr;
        st = pjsip_udp_transport_start(d.endpt, addr, &tp);
        if (st == PJ_SUCCESS) {
            d.tp_host = tp->local_host;
            d.tp_port = tp->local_addr.port;
        }
    }
    if (st == PJ_SUCCESS)
        d.tp_type = type;
    return st;
}

// inet_pton accepts only the dotted form with four numbers, so a host name or an IPv6 address
// gives false.
bool is_ipv4_literal(const std::string& s)
{
    in_addr a{};
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// Also cleans up after a failed pjsua_create2 or pjsua_init, so it tests each resource before
// freeing it and must cope with any of them missing.
void destroy_all()
{
    Data& d = var();
    // From here on the thread list is empty, so busy_sleep without a hook handles events on this
    // thread, and no worker can be using the endpoint while it is taken down.
    stop_workers();
    if (d.endpt) {
        // The accounts unregister first: their wait handles events, and answers to requests of the
        // calls' dialogs may still arrive then, so the call layer must still be there.
        acc_shutdown_all();
        call_subsys_destroy();
        // The entry lives in the state object, which outlasts the endpoint, so it is taken off the
        // timer heap while that heap still exists.
        pjsip_endpt_cancel_timer(d.endpt, &d.reapply_timer);
        pjsip_tsx_layer_destroy(d.endpt);
        pjsip_endpt_destroy(d.endpt);
        d.endpt = nullptr;
    }
    // The hook is removed before the mutex is destroyed, because apply_tcp_ka locks that mutex.
    pjsua_ktrl_set_tcp_ka_hook(nullptr);
    if (d.timer_mutex)
        pj_mutex_destroy(d.timer_mutex);
    if (d.mutex)
        pj_mutex_destroy(d.mutex);
    // Several functions take a null mutex to mean that no user agent exists and return early, so
    // the pointers must not be left dangling.
    d.timer_mutex = d.mutex = nullptr;
    d.outbound_proxy.clear();
    d.edge_proxy_known = 0;
    {
        std::lock_guard lock(d.ext_token_mutex);
        d.ext_token.clear();
    }
    d.default_acc = PJSUA_INVALID_ID;
    d.tp_type = PJSIP_TRANSPORT_UNSPECIFIED;
    d.tp_host.clear();
    d.tp_port = 0;
    d.tp_cfgs.clear();
    d.tcp_ka = -1;
    d.busy_sleep = nullptr;
    pjsip_cfg()->use_sip_bin = false;
    // This state is what lets pjsua_create2 run again.
    d.state = PJSUA_STATE_NULL;
}

} // namespace

void pjsua_config_default(pjsua_config* cfg) { *cfg = pjsua_config{}; }
void pjsua_logging_config_default(pjsua_logging_config* cfg) { *cfg = pjsua_logging_config{}; }
void pjsua_acc_config_default(pjsua_acc_config* cfg) { *cfg = pjsua_acc_config{}; }

// The mutex is recursive, so a thread that already holds the lock may take it again, with one
// unlock for each lock. There is no null test: the user agent must have been created.
void PJSUA_LOCK() { pj_mutex_lock(var().mutex); }
void PJSUA_UNLOCK() { pj_mutex_unlock(var().mutex); }

pj_status_t pjsua_create2(unsigned flags)
{
    Data& d = var();
    if (d.state != PJSUA_STATE_NULL)
        return PJ_EINVALIDOP;
    d.cfg = pjsua_config{};
    d.log_cfg = pjsua_logging_config{};
    for (int i = 0; i < PJSUA_MAX_ACC; ++i)
        d.acc[i].reset(i);
    port_scanner_subsys_init();
    // Bit 0: the caller has initialised the base library (which needs no set-up of its own here).
    (void)flags;
    // The buffer is zeroed and its last byte is kept out of the call, so the name ends with a null
    // even if it is cut off.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Host name, clock and process id are mixed so that processes started at the same moment, on
    // one machine or on several, are unlikely to share a random sequence.
    unsigned seed = static_cast<unsigned>(std::hash<std::string>{}(host)) ^
                    static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                    static_cast<unsigned>(getpid());
    pj_srand(seed);
    pjsua_ktrl_reset();
    d.edge_proxy_known = 0;
    pj_status_t st = pj_mutex_create_recursive(nullptr, "pjsua", &d.mutex);
    if (st == PJ_SUCCESS)
        st = pj_mutex_create_recursive(nullptr, "pjsua_timer", &d.timer_mutex);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Unable to create mutex: %s", pj_strerror(st).c_str()));
        destroy_all();
        port_scanner_subsys_destroy();
        return st;
    }
    st = pjsip_endpt_create(nullptr, "pjsua", &d.endpt);
    if (st != PJ_SUCCESS) {
        destroy_all();
        port_scanner_subsys_destroy();
        return st;
    }
    pj_timer_entry_init(&d.reapply_timer, 0, nullptr, &reapply_accounts_timer);
    d.state = PJSUA_STATE_CREATED;
    return PJ_SUCCESS;
}

// Runs only between pjsua_create2 and pjsua_start. The configuration is checked first, then the
// modules are registered, and only then do the workers start, so no thread handles events with
// half the modules in place. Null configurations stand for the defaults.
pj_status_t pjsua_init(const pjsua_config* cfg, const pjsua_logging_config* log_cfg, const pjsua_media_config* media_cfg)
{
    Data& d = var();
    if (d.state != PJSUA_STATE_CREATED)
        return PJ_EINVALIDOP;
    pjsua_config c = cfg ? *cfg : pjsua_config{};
    pjsip_cfg()->use_sip_bin = c.use_sip_bin != 0;
    PJ_LOG(2, (THIS_FILE, "version info:%s,==pjsua_init", PJSUA_ENGINE_VERSION));
    d.cfg = c;
    d.log_cfg = log_cfg ? *log_cfg : pjsua_logging_config{};
    pj_log_set_level(static_cast<int>(d.log_cfg.level));

    // A failure takes everything down to the null state, so a caller that wants to retry has to
    // begin with pjsua_create2 again.
    auto fail = [](pj_status_t st) {
        port_scanner_subsys_destroy();
        destroy_all();
        return st;
    };
    for (const std::string& ns : c.nameserver) {
        if (!is_ipv4_literal(ns)) {
            PJ_LOG(1, (THIS_FILE, "Error setting nameserver %s", ns.c_str()));
            return fail(PJ_EINVAL);
        }
    }
    pj::PoolPtr pool = pj::makePool("pjsua-init", 1000, 1000);
    for (const std::string& p : c.outbound_proxy) {
        if (!pjsip_parse_uri(pool.get(), p)) {
            PJ_LOG(1, (THIS_FILE, "Invalid outbound proxy URI %s", p.c_str()));
            return fail(PJSIP_EINVALIDURI);
        }
    }
    d.outbound_proxy = c.outbound_proxy;

    pj_status_t st = pjsip_tsx_layer_init_module(d.endpt);
    if (st == PJ_SUCCESS)
        st = pjsua_call_subsys_init();
    if (st != PJ_SUCCESS)
        return fail(st);
    // The module objects are static and may still hold what a former run's registration wrote into
    // them, so they are reset before use.
    g_ua_mod = pjsip_module{};
    g_ua_mod.name = "mod-pjsua";
    g_ua_mod.priority = PJSIP_MOD_PRIORITY_APPLICATION;
    g_ua_mod.on_rx_request = &im_on_rx_request;
    g_token_mod = pjsip_module{};
    g_token_mod.name = "mod-pjsua-ext-token";
    g_token_mod.priority = PJSIP_MOD_PRIORITY_UA_PROXY_LAYER;
    g_token_mod.on_tx_request = &token_on_tx_request;
    st = pjsip_endpt_register_module(d.endpt, &g_ua_mod);
    if (st == PJ_SUCCESS) {
        // The pager takes MESSAGE: registrations announce it in Allow.
        static constexpr std::string_view kPagerMethods[] = {"MESSAGE"};
        st = pjsip_endpt_add_capability(d.endpt, &g_ua_mod, PJSIP_H_ALLOW, 1, kPagerMethods);
        static constexpr std::string_view kPagerTypes[] = {"text/plain"};
        if (st == PJ_SUCCESS)
            st = pjsip_endpt_add_capability(d.endpt, &g_ua_mod, PJSIP_H_ACCEPT, 1, kPagerTypes);
    }
    if (st == PJ_SUCCESS)
        st = pjsip_endpt_register_module(d.endpt, &g_token_mod);
    if (st == PJ_SUCCESS && d.log_cfg.msg_logging) {
        g_logger_mod = pjsip_module{};
        g_logger_mod.name = "mod-pjsua-log";
        // Modules with lower numbers see incoming messages earlier and outgoing ones later. Just
        // below the transport layer, the logger sees a request after the token module has added
        // its header.
        g_logger_mod.priority = PJSIP_MOD_PRIORITY_TRANSPORT_LAYER - 1;
        g_logger_mod.on_rx_request = &logger_on_rx;
        g_logger_mod.on_rx_response = &logger_on_rx;
        g_logger_mod.on_tx_request = &logger_on_tx;
        g_logger_mod.on_tx_response = &logger_on_tx;
        st = pjsip_endpt_register_module(d.endpt, &g_logger_mod);
    }
    if (st != PJ_SUCCESS)
        return fail(st);
    pjsip_tpmgr_set_state_cb(pjsip_endpt_get_tpmgr(d.endpt), &on_tp_state);
    pjsua_ktrl_set_tcp_ka_hook(&apply_tcp_ka);

    // At most four workers are started. With a count of 0 there are none, and the application has
    // to call pjsua_handle_events itself.
    st = start_workers(std::min(c.thread_cnt, 4u));
    if (st != PJ_SUCCESS)
        return fail(st);
    st = media_subsys_init(media_cfg);
    if (st != PJ_SUCCESS)
        return fail(st);
    d.state = PJSUA_STATE_INIT;
    PJ_LOG(3, (THIS_FILE, "pjsua version %s for %s initialized", PJSUA_ENGINE_VERSION, "linux"));
    return PJ_SUCCESS;
}

// If the media fails to start, the state stays at PJSUA_STATE_INIT, so the call may be repeated.
pj_status_t pjsua_start()
{
    Data& d = var();
    if (d.state != PJSUA_STATE_INIT)
        return PJ_EINVALIDOP;
    pj_status_t st = media_subsys_start();
    if (st != PJ_SUCCESS)
        return st;
    d.state = PJSUA_STATE_RUNNING;
    return PJ_SUCCESS;
}

pj_status_t pjsua_destroy()
{
    Data& d = var();
    if (d.state == PJSUA_STATE_NULL)
        return PJ_SUCCESS;
    // The closing state is set before anything is taken down, so pjsua_release_transport and
    // pjsua_recover_transport refuse to start from here on. Calls end first, then the media they
    // use, then the core.
    d.state = PJSUA_STATE_CLOSING;
    call_shutdown_all();
    media_subsys_destroy();
    destroy_all();
    port_scanner_subsys_destroy();
    return PJ_SUCCESS;
}

pjsua_state pjsua_get_state() { return var().state; }
pjsip_endpoint* pjsua_get_pjsip_endpt() { return var().endpt; }

// Waits up to msec for events and returns how many were handled, or -1 at once when there is no
// endpoint.
int pjsua_handle_events(unsigned msec)
{
    pjsip_endpoint* e = var().endpt;
    if (!e)
        return -1;
    pj_time_val t = pj_time_val_from_msec(msec);
    unsigned count = 0;
    pjsip_endpt_handle_events2(e, &t, &count);
    return static_cast<int>(count);
}

pj_status_t pjsua_create_password_digest(std::string* digest, std::string_view password)
{
    // The digest is 32 characters with no terminating null, so it is assigned with its explicit
    // length. On an error the caller's string is left unchanged.
    char out[32];
    pj_status_t st = pjsip_auth_create_password_digest(password, out);
    if (st == PJ_SUCCESS)
        digest->assign(out, sizeof out);
    return st;
}

pj_status_t pjsua_transport_create(pjsip_transport_type_e type, const pjsua_transport_config* cfg,
                                   pjsua_transport_id* p_id)
{
    Data& d = var();
    if (!d.endpt)
        return PJ_EINVALIDOP;
    pjsua_transport_config c = cfg ? *cfg : pjsua_transport_config{};
    PJSUA_LOCK();
    pj_status_t st = create_transport(type, c);
    if (st == PJ_SUCCESS) {
        // Only transports that started are remembered. The id is the position in this list, so the
        // first is 0, and pjsua_recover_transport replays the list in the same order.
        d.tp_cfgs.emplace_back(type, c);
        if (p_id)
            *p_id = static_cast<pjsua_transport_id>(d.tp_cfgs.size() - 1);
    }
    PJSUA_UNLOCK();
    return st;
}

pj_status_t pjsua_release_transport()
{
    Data& d = var();
    // A worker thread is turned away because stop_workers below would make it wait for its own
    // end.
    if (!d.endpt || d.state < PJSUA_STATE_INIT || d.state == PJSUA_STATE_CLOSING || on_worker_thread())
        return PJ_EINVALIDOP;
    PJ_LOG(3, (THIS_FILE, "Releasing the transport"));
    // The calls end first: their BYEs and CANCELs go out during the unregistration wait.
    pjsua_call_hangup_all();
    unsigned waited = acc_unregister_and_wait(kReleaseMinWaitMs);
    std::vector<port_scanner*> scanners = acc_drop_registrations();
    // Nothing polls the transports while they go (the worker threads come back afterwards).
    unsigned workers = stop_workers();
    // The lock is taken only after the workers have ended; held earlier, it could block a worker's
    // callback and with it the wait for that worker. The stored transport configurations are kept
    // for pjsua_recover_transport.
    PJSUA_LOCK();
    pjsip_endpt_destroy_transport(d.endpt);
    d.tp_host.clear();
    d.tp_port = 0;
    PJSUA_UNLOCK();
    pj_status_t st = start_workers(workers);
    for (port_scanner* s : scanners)
        port_scanner_destroy(s);
    PJ_LOG(3, (THIS_FILE, "Transport released after waiting %u ms", waited));
    return st;
}

// Rebuilds what pjsua_release_transport took down: the transport manager, its state callback, each
// remembered transport and the keep-alive value.
pj_status_t pjsua_recover_transport()
{
    Data& d = var();
    if (!d.endpt || d.state < PJSUA_STATE_INIT || d.state == PJSUA_STATE_CLOSING || on_worker_thread())
        return PJ_EINVALIDOP;
    unsigned workers = stop_workers();
    PJSUA_LOCK();
    pj_status_t st = pjsip_endpt_recover_transport(d.endpt);
    pjsip_tpmgr* mgr = st == PJ_SUCCESS ? pjsip_endpt_get_tpmgr(d.endpt) : nullptr;
    if (mgr) {
        pjsip_tpmgr_set_state_cb(mgr, &on_tp_state);
        // The loop ends at the first transport that fails, and the ones before it stay up. That
        // error is what the function returns.
        for (const auto& [type, cfg] : d.tp_cfgs) {
            st = create_transport(type, cfg);
            if (st != PJ_SUCCESS)
                break;
        }
        // A negative value means that no keep-alive was ever set. It is applied after the loop,
        // when the listeners it concerns exist.
        if (st == PJ_SUCCESS && d.tcp_ka >= 0)
            pjsip_tpmgr_apply_tcp_ka(mgr, d.tcp_ka);
    }
    PJSUA_UNLOCK();
    // The workers come back even when the recovery failed, so events go on being handled. Their
    // own error is returned only if there was no earlier one.
    pj_status_t wst = start_workers(workers);
    if (st == PJ_SUCCESS)
        st = wst;
    if (st != PJ_SUCCESS)
        PJ_LOG(1, (THIS_FILE, "Transport recovery failed: %s", pj_strerror(st).c_str()));
    else
        PJ_LOG(3, (THIS_FILE, "Transport recovered, listening on %s:%d", d.tp_host.c_str(), d.tp_port));
    return st;
}

pj_status_t pjsua_switch_dns_off()
{
    Data& d = var();
    if (!d.endpt)
        return PJ_EINVALIDOP;
    PJ_LOG(3, (THIS_FILE, "DNS switched off"));
    return pjsip_endpt_destroy_resolver(d.endpt);
}

// An empty function removes the hook, and busy_sleep goes back to its own ways of waiting.
void pjsua_set_busy_sleep(std::function<void(unsigned msec)> fn) { var().busy_sleep = std::move(fn); }

void pjsua_ktrl_set_use_sip_bin(bool on)
{
    pjsip_cfg()->use_sip_bin = on;
    PJ_LOG(3, (THIS_FILE, "binary SIP %s", on ? "on" : "off"));
}

void pjsua_ktrl_set_edge_proxy_known(int known)
{
    if (!var().mutex)
        return;
    PJSUA_LOCK();
    var().edge_proxy_known = known ? 1 : 0;
    PJSUA_UNLOCK();
}

int pjsua_ktrl_edge_proxy_known() { return var().edge_proxy_known; }

// Replaces only the first proxy and keeps the rest: with A and B in the list, setting C gives C
// and B. The URI is parsed before the list is touched, so an invalid one changes nothing; the same
// error is returned when no user agent exists.
pj_status_t pjsua_ktrl_set_outbound_proxy(const std::string& uri)
{
    pj::PoolPtr pool = pj::makePool("pjsua-proxy", 1000, 1000);
    if (!var().mutex || !pjsip_parse_uri(pool.get(), uri))
        return PJSIP_EINVALIDURI;
    PJSUA_LOCK();
    auto& list = var().outbound_proxy;
    if (list.empty())
        list.push_back(uri);
    else
        list[0] = uri;
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}

// Returns a copy made under the lock, so the caller can walk it while another thread sets a new
// proxy.
std::vector<std::string> pjsua_ktrl_outbound_proxies()
{
    if (!var().mutex)
        return {};
    PJSUA_LOCK();
    auto copy = var().outbound_proxy;
    PJSUA_UNLOCK();
    return copy;
}

// Takes effect with the next request that passes token_on_tx_request; an empty value stops the
// header from being added.
void pjsua_ktrl_set_ext_token(const std::string& value)
{
    std::lock_guard lock(var().ext_token_mutex);
    var().ext_token = value;
}
