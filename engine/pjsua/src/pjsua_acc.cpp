// Accounts: registration through the registration client, gated by the edge-proxy-known flag;
// re-registration after failures; forced re-registration by discovery; the move to another port of
// the edge proxy when a REGISTER times out or meets a transport error.
#include "pjsua_internal.h"
#include "pjsua_media.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjktrl-util/port_scanner.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pjsua_detail;

namespace {

// Keeps accounts registered through a registration client held in the account slot.
// pjsua_acc_set_registration builds and sends the REGISTER and regc_cb takes the outcome; a
// failure leads back to the start through the retry timer, or through a port scan that rewrites
// the first outbound proxy and reapplies the accounts. The user-agent lock guards the slots, while
// port scanners are destroyed and the application is told after it is released. No REGISTER goes
// out until the edge proxy is known. Shutdown unregisters first, then drops clients and timers,
// then destroys the scanners.
constexpr const char* THIS_FILE = "pjsua_acc.c";
constexpr unsigned kScanTimeoutMs = 3000;
constexpr long kReapplyDelayMs = 1000;
constexpr unsigned kUnregStepMs = 50;

pj_uint32_t net_type_source() { return static_cast<pj_uint32_t>(pjsua_ktrl_get_net_type()); }

// The local address the system would use toward host (no packet is sent), or empty.
std::string local_ip_toward(const std::string& host)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5060);
    // inet_pton takes numeric IPv4 text and resolves no names, so a host name gives an empty
    // result and build_contact falls back to the loopback address.
    if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1)
        return {};
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return {};
    std::string out;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    // Connecting a datagram socket just makes the system choose a route and bind a source address;
    // getsockname then reads that address back.
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&me), &len) == 0) {
        char buf[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &me.sin_addr, buf, sizeof buf))
            out = buf;
    }
    close(s);
    return out;
}

// Host and port of a sip: URI text, false for anything else.
bool sip_host_port(const std::string& uri, std::string* host, int* port)
{
    pj::PoolPtr pool = pj::makePool("pjsua-uri", 1000, 1000);
    pjsip_uri* u = pjsip_parse_uri(pool.get(), uri);
    if (!u || !PJSIP_URI_SCHEME_IS_SIP(u))
        return false;
    const pjsip_sip_uri* s = pjsip_uri_as_sip(u);
    *host = std::string(s->host);
    *port = s->port;
    return true;
}

// The Contact of the account. A transport bound to the any-address announces the local address toward
// the registrar (or first outbound proxy): probed again when probe is set or the target changed,
// else the address of the last probe.
std::string build_contact(const Account& acc, bool probe)
{
    if (!acc.cfg.force_contact.empty())
        return acc.cfg.force_contact;
    Data& d = var();
    std::string host = d.tp_host;
    if (host.empty() || host == "0.0.0.0") {
        std::string target_host;
        int port = 0;
        std::string target = !d.outbound_proxy.empty() ? d.outbound_proxy[0] : acc.cfg.reg_uri;
        if (sip_host_port(target, &target_host, &port)) {
            // An empty probed_host means the last probe failed, so it is tried again even when the
            // target is unchanged. The two probe fields are a cache and change although the
            // account is passed as const.
            if (probe || acc.probe_target != target_host || acc.probed_host.empty()) {
                acc.probe_target = target_host;
                acc.probed_host = local_ip_toward(target_host);
            }
            host = acc.probed_host;
        }
        if (host.empty())
            host = "127.0.0.1";
    }
    // For user 100 on port 5070 over TCP this gives <sip:100@host:5070;transport=tcp>; other
    // transports get no parameter.
    std::string c = "<sip:" + acc.user + "@" + host + ":" + std::to_string(d.tp_port);
    if (d.tp_type == PJSIP_TRANSPORT_TCP)
        c += ";transport=tcp";
    return c + ">";
}

void regc_cb(pjsip_regc_cbparam* p);

// Creates the account's client with a freshly probed Contact. The account's address is the
// callback token, so the slot must stay in place while the client exists. On failure acc.regc is
// null again and the next attempt starts from the beginning.
pj_status_t regc_init(Account& acc)
{
    Data& d = var();
    pj_status_t st = pjsip_regc_create(d.endpt, &acc, &regc_cb, &acc.regc, &net_type_source);
    if (st != PJ_SUCCESS)
        return st;
    acc.contact = build_contact(acc, true);
    media_forget_host_addr();
    st = pjsip_regc_init(acc.regc, acc.cfg.reg_uri, "<" + acc.cfg.id + ">", "<" + acc.cfg.id + ">", {acc.contact},
                         acc.cfg.reg_timeout);
    if (st == PJ_SUCCESS)
        st = pjsip_regc_set_credentials(acc.regc, acc.cfg.cred_info);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Client registration initialization error: %s", pj_strerror(st).c_str()));
        pjsip_regc_destroy(acc.regc);
        acc.regc = nullptr;
    }
    return st;
}

// Clearing the pointer matters as much as the destroy: regc_cb ignores reports from a client that
// is no longer acc.regc, and pjsua_acc_set_registration creates a new one when it finds null.
void destroy_regc(Account& acc)
{
    if (acc.regc)
        pjsip_regc_destroy(acc.regc);
    acc.regc = nullptr;
}

void rereg_timer_cb(pj_timer_heap_t*, pj_timer_entry* e);

// Re-registration: at once, or after the retry interval (randomised by up to 10 s either way when it
// is 10 s or more, else a fixed 8 s).
void schedule_reregistration(Account& acc, bool at_once)
{
    Data& d = var();
    // A retry interval of 0 turns timed re-registration off for the account.
    if (!acc.valid || acc.cfg.reg_retry_interval == 0)
        return;
    // There is one timer per account, so a pending retry is replaced and two never run side by
    // side.
    pjsip_endpt_cancel_timer(d.endpt, &acc.rereg_timer);
    long delay_ms = 0;
    if (!at_once) {
        // The first-retry interval applies to the first attempt after a success or a lost
        // connection, because both set rereg_attempts back to 0; later attempts use the normal
        // interval.
        unsigned interval = acc.rereg_attempts == 0 && acc.cfg.reg_first_retry_interval ? acc.cfg.reg_first_retry_interval
                                                                                         : acc.cfg.reg_retry_interval;
        // An interval of 300 gives 290000 to 310000 ms, which spreads out clients that lost the
        // server together. The smallest randomised interval, 10, gives 0 to 20000 ms, so the delay
        // cannot turn negative.
        if (interval >= 10)
            delay_ms = static_cast<long>(interval) * 1000 + (pj_rand() % 20001) - 10000;
        else
            delay_ms = 8000;
    }
    ++acc.rereg_attempts;
    acc.rereg_timer.id = 1;
    acc.rereg_timer.user_data = &acc;
    pj_time_val t{delay_ms / 1000, delay_ms % 1000};
    pjsip_endpt_schedule_timer(d.endpt, &acc.rereg_timer, &t);
    PJ_LOG(4, (THIS_FILE, "Scheduling re-registration retry for acc %d in %u seconds..", acc.index,
               static_cast<unsigned>(delay_ms / 1000)));
}

// Runs when the retry delay is over. The account is checked under the lock, since it may have been
// deleted after the timer fired.
void rereg_timer_cb(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* acc = static_cast<Account*>(e->user_data);
    PJSUA_LOCK();
    e->id = 0;
    if (acc->valid) {
        pj_status_t st = pjsua_acc_set_registration(acc->index, PJ_TRUE);
        // On PJSIP_EBUSY pjsua_acc_set_registration has already scheduled the next try itself;
        // scheduling here too would count the attempt twice.
        if (st != PJ_SUCCESS && st != PJSIP_EBUSY)
            schedule_reregistration(*acc, false);
    }
    PJSUA_UNLOCK();
}

void on_port_found(port_scanner* scanner, pj_status_t);

// A REGISTER that timed out or met a transport error: look for another open TCP port of the edge
// proxy. Returns the scanner it replaced (to be destroyed without the user-agent lock).
port_scanner* start_port_scan(Account& acc)
{
    Data& d = var();
    std::string host;
    int port = 0;
    // Without an outbound proxy that parses there is no host to scan, and a scanner the account
    // already has stays where it is.
    if (d.outbound_proxy.empty() || !sip_host_port(d.outbound_proxy[0], &host, &port))
        return nullptr;
    // The old scanner leaves the account before the new one is created, so a late result from it
    // no longer matches an account in on_port_found. It is handed back even when the creation
    // fails.
    port_scanner* old = acc.scanner;
    acc.scanner = nullptr;
    port_scanner_param param;
    param.tcp = 1;
    param.udp = 0;
    param.host = host;
    param.stop_at_first = 1;
    param.on_result = &on_port_found;
    port_scanner* s = port_scanner_create(param);
    if (!s) {
        PJ_LOG(3, (THIS_FILE, "acc_id:%d, failed to creat port scanner!", acc.index));
        return old;
    }
    // The scanner is stored before it starts, so that on_port_found can recognise it however early
    // the result comes.
    acc.scanner = s;
    add_gen_check_port(s);
    port_scanner_start(s, kScanTimeoutMs, 0);
    PJ_LOG(3, (THIS_FILE, "acc_id:%d, try re-REG by another port later", acc.index));
    return old;
}

void on_port_found(port_scanner* scanner, pj_status_t)
{
    Data& d = var();
    PJSUA_LOCK();
    std::string host;
    int port = 0;
    bool mine = false;
    // The pointer is compared with the accounts' scanners before it is used: a scanner that was
    // replaced, or whose account was deleted, matches none and its result is dropped.
    for (const Account& a : d.acc)
        mine = mine || (a.valid && a.scanner == scanner);
    if (!mine || d.outbound_proxy.empty() || !sip_host_port(d.outbound_proxy[0], &host, &port)) {
        PJSUA_UNLOCK();
        return;
    }
    // A URI without a port means the SIP default 5060; that port is passed on as the one in use
    // now.
    std::uint16_t current = static_cast<std::uint16_t>(port ? port : 5060);
    std::uint16_t found = 0;
    if (AppCheckPort2(scanner, 1, current, &found) != 1) {
        PJ_LOG(3, (THIS_FILE, "port scanner failed. no port is available....retry reg later"));
        PJSUA_UNLOCK();
        return;
    }
    PJ_LOG(3, (THIS_FILE, "port scanner detect new port:%hu, previous port: %hu", found, current));
    char text[99];
    std::snprintf(text, sizeof text, "sip:%s:%hu;transport=tcp", host.c_str(), found);
    pj::PoolPtr pool = pj::makePool("pjsua-route", 1000, 1000);
    // The new route is parsed as a Route header before it replaces the old one, so a text that
    // does not parse leaves the working proxy entry as it was.
    if (!pjsip_parse_hdr(pool.get(), "Route", std::string("<") + text + ">")) {
        PJ_LOG(3, (THIS_FILE, "pjsip_parse_hdr error, so set edge proxy failed"));
        PJSUA_UNLOCK();
        return;
    }
    d.outbound_proxy[0] = text;
    // The accounts register again through the new route a second later; a timer, so that the lock is
    // not held while waiting.
    pjsip_endpt_cancel_timer(d.endpt, &d.reapply_timer);
    // The delay of 1000 ms becomes 1 s and 0 ms. Cancelling the timer first means that several
    // accounts finding a port within that second cause one reapply.
    pj_time_val t{kReapplyDelayMs / 1000, kReapplyDelayMs % 1000};
    d.reapply_timer.id = 1;
    pjsip_endpt_schedule_timer(d.endpt, &d.reapply_timer, &t);
    PJSUA_UNLOCK();
}

// Takes the result of a REGISTER or an unregistration. The state is updated under the lock, while
// what may take other locks or call the application is noted in locals and done after the unlock.
void regc_cb(pjsip_regc_cbparam* p)
{
    auto* acc = static_cast<Account*>(p->token);
    pjsua_reg_info info;
    info.cbparam = p;
    port_scanner* stale = nullptr;
    bool refresh_calls = false;
    PJSUA_LOCK();
    // A report can arrive after the account was deleted or its client replaced; it must not touch
    // the state of the new client.
    if (!acc->valid || acc->regc != p->regc) {
        PJSUA_UNLOCK();
        return;
    }
    if (p->status != PJ_SUCCESS) {
        PJ_LOG(2, (THIS_FILE, "SIP registration error: %s", pj_strerror(p->status).c_str()));
        // A failed client is dropped and not reused, so the next attempt goes through regc_init
        // and probes the Contact address again.
        destroy_regc(*acc);
        acc->expires = 0;
    } else if (p->code < 0 || p->code >= 300) {
        PJ_LOG(2, (THIS_FILE, "SIP registration failed, status=%d (%.*s)", p->code, static_cast<int>(p->reason.size()),
                   p->reason.data()));
        destroy_regc(*acc);
        acc->expires = 0;
    } else if (p->expiration < 1) {
        PJ_LOG(3, (THIS_FILE, "acc %d: unregistration success", acc->index));
        destroy_regc(*acc);
        acc->expires = 0;
    } else {
        PJ_LOG(3, (THIS_FILE, "acc %d: registration success, status=%d (%.*s), will re-register in %d seconds",
                   acc->index, p->code, static_cast<int>(p->reason.size()), p->reason.data(), p->expiration));
        acc->expires = p->expiration;
        acc->rereg_attempts = 0;
        // Registered again after the previous connection broke: the calls move to the new path.
        refresh_calls = acc->calls_need_refresh;
        acc->calls_need_refresh = false;
        if (p->rdata && p->rdata->msg_info.msg && p->rdata->msg_info.msg->body) {
            const pjsip_msg_body* b = p->rdata->msg_info.msg->body;
            char ct[256];
            std::snprintf(ct, sizeof ct, "%.*s/%.*s", static_cast<int>(b->content_type.type.size()),
                          b->content_type.type.data(), static_cast<int>(b->content_type.subtype.size()),
                          b->content_type.subtype.data());
            // The body is copied into the report, since it is handed to the application after the
            // lock is released.
            info.content_type = ct;
            info.body.assign(static_cast<const char*>(b->data), b->len);
        }
    }
    acc->reg_last_err = p->status;
    acc->reg_last_code = p->code;
    acc->reg_last_text = std::string(p->reason);
    if (p->code == PJSIP_SC_SERVICE_UNAVAILABLE && p->rdata) {
        auto* h = static_cast<pjsip_generic_string_hdr*>(
            pjsip_msg_find_hdr_by_name(p->rdata->msg_info.msg, PJSIP_REGISTRAR_ERROR_HDR, nullptr));
        if (h && pjsip_registrar_error_too_many_contacts(h->hvalue)) {
            // The stored status becomes a value of its own, so pjsua_acc_get_info can tell this
            // refusal from an ordinary 503.
            acc->reg_last_code = PJSUA_REG_STATUS_TOO_MANY_CONTACTS;
            PJ_LOG(3, (THIS_FILE, "Registrar failed: Too many registered contacts"));
        }
    }
    // Temporary failures are retried (the received status decides, not 700); an unregistration sent
    // before the transports go is not.
    int c = p->code;
    // Wrong credentials are left out because repeating the same request would fail the same way.
    // Any 6xx counts as temporary here: 603 / 100 is 6.
    if (!acc->unregistering && acc->cfg.reg_retry_interval && (c == 408 || c == 500 || c == 502 || c == 503 || c == 504 || c / 100 == 6 ||
                                        (p->status != PJ_SUCCESS && p->status != PJSIP_EFAILEDCREDENTIAL)))
        schedule_reregistration(*acc, false);
    // A REGISTER lost to a time-out or a broken connection: try another port of the edge proxy.
    bool timed_out = c == PJSIP_SC_REQUEST_TIMEOUT && p->tsx_cause == PJSIP_EVENT_TIMER;
    if (!acc->unregistering && (timed_out || p->tsx_cause == PJSIP_EVENT_TRANSPORT_ERROR))
        stale = start_port_scan(*acc);
    pjsua_acc_id id = acc->index;
    auto cb = var().cfg.cb.on_reg_state2;
    PJSUA_UNLOCK();
    // on_port_found takes the user-agent lock, so the old scanner is destroyed after that lock is
    // released.
    if (stale)
        port_scanner_destroy(stale);
    if (refresh_calls)
        call_refresh_account_calls(id);
    if (cb)
        cb(id, &info);
}

// Gives the user part of a SIP URI, or an empty string when the text does not parse or is not a
// SIP URI.
std::string uri_user(const std::string& uri)
{
    pj::PoolPtr pool = pj::makePool("pjsua-uri", 1000, 1000);
    pjsip_uri* u = pjsip_parse_uri(pool.get(), uri);
    const pjsip_sip_uri* s = u ? pjsip_uri_as_sip(u) : nullptr;
    return s ? std::string(s->user) : std::string();
}

} // namespace

namespace pjsua_detail {

// Without a forced probe, dialogs announce the address found for the registration unless the
// target has changed.
std::string acc_contact(const Account& acc) { return build_contact(acc, false); }

void reapply_accounts_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    PJSUA_LOCK();
    e->id = 0;
    for (Account& a : var().acc) {
        if (!a.valid)
            continue;
        // A copy is passed because pjsua_acc_modify writes into a.cfg while it still reads from
        // its argument.
        pjsua_acc_config cfg = a.cfg;
        pjsua_acc_modify(a.index, &cfg);
    }
    PJSUA_UNLOCK();
}

void acc_on_transport_state(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status)
{
    // The mutex check covers a transport that reports before the user agent is set up or after it
    // is gone.
    if (state != PJSIP_TP_STATE_DISCONNECTED || !tp || tp->type != PJSIP_TRANSPORT_TCP || !var().mutex)
        return;
    PJSUA_LOCK();
    // Only the connection to the edge proxy carries the registrations (peers' own connections do not).
    std::string host;
    int port = 0;
    pj_sockaddr_in proxy;
    if (var().outbound_proxy.empty() || !sip_host_port(var().outbound_proxy[0], &host, &port) ||
        !pj_sockaddr_in_init(&proxy, host, port ? port : 5060) || !(proxy == tp->remote)) {
        PJSUA_UNLOCK();
        return;
    }
    // A connection that carried a registration is gone: register again over a new one.
    for (Account& a : var().acc) {
        // Accounts without a live registration are skipped; their own retry already takes care of
        // them.
        if (a.valid && a.regc && a.reg_last_code / 100 == 2 && a.expires > 0) {
            PJ_LOG(3, (THIS_FILE, "acc %d: connection %s closed (%s), registering again", a.index, tp->obj_name,
                       pj_strerror(status).c_str()));
            destroy_regc(a);
            a.expires = 0;
            a.rereg_attempts = 0;
            // regc_cb picks this up at the next successful registration and moves the account's
            // calls to the new connection.
            a.calls_need_refresh = true;
            // Without a first-retry interval the REGISTER goes out with no delay; otherwise that
            // interval is waited first.
            schedule_reregistration(a, a.cfg.reg_first_retry_interval == 0);
        }
    }
    PJSUA_UNLOCK();
}

// Sends the unregistrations, then waits until the clients are idle or the longest unreg_timeout
// has passed, but at least min_total_ms. With a timeout of 120 the 50 ms steps end at 150; a
// minimum of 200 then adds 50. Returns the time waited.
unsigned acc_unregister_and_wait(unsigned min_total_ms)
{
    Data& d = var();
    unsigned max_wait = 0;
    PJSUA_LOCK();
    for (Account& a : d.acc) {
        if (!a.valid || !a.regc || a.expires <= 0 || !d.edge_proxy_known)
            continue;
        pjsip_endpt_cancel_timer(d.endpt, &a.rereg_timer);
        // Set before sending, so that a failed unregistration starts neither a retry nor a port
        // scan in regc_cb.
        a.unregistering = true;
        pjsip_tx_data* t = nullptr;
        if (pjsip_regc_unregister(a.regc, &t) == PJ_SUCCESS && pjsip_regc_send(a.regc, t) == PJ_SUCCESS)
            max_wait = std::max(max_wait, a.cfg.unreg_timeout);
    }
    PJSUA_UNLOCK();
    // The lock is taken for each look and released between them, because regc_cb needs it to
    // record the answers. A client that regc_cb has already destroyed counts as finished.
    auto pending = [&d] {
        PJSUA_LOCK();
        bool any = false;
        for (Account& a : d.acc) {
            pjsip_regc_info info;
            if (a.valid && a.unregistering && a.regc && pjsip_regc_get_info(a.regc, &info) == PJ_SUCCESS &&
                info.is_busy)
                any = true;
        }
        PJSUA_UNLOCK();
        return any;
    };
    unsigned waited = 0;
    while (waited < max_wait && pending()) {
        busy_sleep(kUnregStepMs);
        waited += kUnregStepMs;
    }
    if (waited < min_total_ms) {
        busy_sleep(min_total_ms - waited);
        waited = min_total_ms;
    }
    return waited;
}

// Drops clients and timers but keeps the accounts valid. The caller receives the scanners and must
// destroy them without holding the user-agent lock.
std::vector<port_scanner*> acc_drop_registrations()
{
    Data& d = var();
    std::vector<port_scanner*> scanners;
    PJSUA_LOCK();
    for (Account& a : d.acc) {
        if (!a.valid)
            continue;
        pjsip_endpt_cancel_timer(d.endpt, &a.rereg_timer);
        a.rereg_timer.id = 0;
        destroy_regc(a);
        a.expires = 0;
        a.rereg_attempts = 0;
        a.unregistering = false;
        if (a.scanner)
            scanners.push_back(a.scanner);
        a.scanner = nullptr;
    }
    pjsip_endpt_cancel_timer(d.endpt, &d.reapply_timer);
    d.reapply_timer.id = 0;
    PJSUA_UNLOCK();
    return scanners;
}

void acc_shutdown_all()
{
    Data& d = var();
    // The unregistrations need live clients and valid accounts, so they come before the drop, and
    // the slots are freed last.
    acc_unregister_and_wait(0);
    std::vector<port_scanner*> scanners = acc_drop_registrations();
    PJSUA_LOCK();
    for (Account& a : d.acc)
        a.valid = false;
    PJSUA_UNLOCK();
    for (port_scanner* s : scanners)
        port_scanner_destroy(s);
}

} // namespace pjsua_detail

pj_status_t pjsua_acc_add(const pjsua_acc_config* cfg, pj_bool_t is_default, pjsua_acc_id* p_acc_id)
{
    Data& d = var();
    if (!cfg || !d.mutex)
        return PJ_EINVAL;
    std::string user = uri_user(cfg->id);
    {
        pj::PoolPtr pool = pj::makePool("pjsua-acc", 1000, 1000);
        // Both URIs are checked before a slot is taken, so a bad one leaves no half-filled
        // account. An empty reg_uri is allowed and means an account that does not register.
        if (!pjsip_parse_uri(pool.get(), cfg->id) || (!cfg->reg_uri.empty() && !pjsip_parse_uri(pool.get(), cfg->reg_uri)))
            return PJSIP_EINVALIDURI;
    }
    PJSUA_LOCK();
    int id = PJSUA_INVALID_ID;
    for (int i = 0; i < PJSUA_MAX_ACC; ++i) {
        if (!d.acc[i].valid) {
            id = i;
            break;
        }
    }
    if (id == PJSUA_INVALID_ID) {
        PJSUA_UNLOCK();
        return PJ_ETOOMANY;
    }
    Account& acc = d.acc[id];
    // The slot may hold an earlier account's state, so it is reset before the new settings go in,
    // and marked valid after them.
    acc.reset(id);
    acc.cfg = *cfg;
    acc.user = user;
    acc.valid = true;
    pjsip_auth_clt_init(&acc.im_auth);
    pjsip_auth_clt_set_credentials(&acc.im_auth, cfg->cred_info);
    pj_timer_entry_init(&acc.rereg_timer, 0, &acc, &rereg_timer_cb);
    // The first account becomes the default even when the caller did not ask for it.
    if (is_default || d.default_acc == PJSUA_INVALID_ID)
        d.default_acc = id;
    PJ_LOG(4, (THIS_FILE, "[ulvoCamera] 1 User (%d) use camera %d", id, cfg->vid_cap_dev));
    if (!cfg->reg_uri.empty()) {
        if (cfg->register_on_acc_add && d.edge_proxy_known) {
            pjsua_acc_set_registration(id, PJ_TRUE); // its result does not change the add's
        } else {
            PJ_LOG(4, (THIS_FILE, "Account %.*s added but not call reg since edge proxy is not got",
                       static_cast<int>(cfg->id.size()), cfg->id.data()));
        }
    }
    std::string number = !cfg->cred_info.empty() ? cfg->cred_info[0].username : std::string();
    ktrl_engine_log_set_no(number.c_str());
    if (p_acc_id)
        *p_acc_id = id;
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}

pj_status_t pjsua_acc_del(pjsua_acc_id acc_id)
{
    Data& d = var();
    if (!pjsua_acc_is_valid(acc_id))
        return PJ_EINVAL;
    port_scanner* scanner = nullptr;
    PJSUA_LOCK();
    Account& acc = d.acc[acc_id];
    // The unregistration is sent but its answer is not waited for: the client goes right after,
    // and regc_cb ignores reports for an account that is not valid.
    if (acc.regc && acc.expires > 0)
        pjsua_acc_set_registration(acc_id, PJ_FALSE);
    pjsip_endpt_cancel_timer(d.endpt, &acc.rereg_timer);
    destroy_regc(acc);
    scanner = acc.scanner;
    acc.scanner = nullptr;
    acc.valid = false;
    if (d.default_acc == acc_id) {
        d.default_acc = PJSUA_INVALID_ID;
        // The default moves to the valid account with the lowest number, or stays invalid when
        // none is left.
        for (const Account& a : d.acc)
            if (a.valid) {
                d.default_acc = a.index;
                break;
            }
    }
    PJSUA_UNLOCK();
    if (scanner)
        port_scanner_destroy(scanner);
    return PJ_SUCCESS;
}

pj_status_t pjsua_acc_modify(pjsua_acc_id acc_id, const pjsua_acc_config* cfg)
{
    if (!cfg || !pjsua_acc_is_valid(acc_id))
        return PJ_EINVAL;
    PJSUA_LOCK();
    Account& acc = var().acc[acc_id];
    // Read before the client is destroyed, since that clears one of the two signs of a
    // registration.
    bool was_registered = acc.regc != nullptr || acc.expires > 0;
    destroy_regc(acc);
    acc.cfg = *cfg;
    acc.user = uri_user(cfg->id);
    pjsip_auth_clt_set_credentials(&acc.im_auth, cfg->cred_info);
    pj_status_t st = PJ_SUCCESS;
    if (!cfg->reg_uri.empty() && (was_registered || cfg->register_on_acc_add))
        st = pjsua_acc_set_registration(acc_id, PJ_TRUE);
    PJSUA_UNLOCK();
    return st;
}

pj_bool_t pjsua_acc_is_valid(pjsua_acc_id acc_id)
{
    // The range is tested first, so a bad id never indexes the table.
    return acc_id >= 0 && acc_id < PJSUA_MAX_ACC && var().acc[acc_id].valid ? PJ_TRUE : PJ_FALSE;
}

pjsua_acc_id pjsua_acc_get_default() { return var().default_acc; }

pj_status_t pjsua_acc_get_info(pjsua_acc_id acc_id, pjsua_acc_info* info)
{
    if (!info || !var().mutex)
        return PJ_EINVAL;
    PJSUA_LOCK();
    if (!pjsua_acc_is_valid(acc_id)) {
        PJSUA_UNLOCK();
        return PJ_EINVAL;
    }
    const Account& a = var().acc[acc_id];
    *info = pjsua_acc_info{};
    info->id = acc_id;
    info->is_default = var().default_acc == acc_id;
    info->acc_uri = a.cfg.id;
    info->has_registration = !a.cfg.reg_uri.empty();
    info->expires = a.expires;
    // This is the stored status, which can be the too-many-contacts value set in regc_cb and not
    // the received code.
    info->status = a.reg_last_code;
    info->status_text = a.reg_last_text;
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}

pj_status_t pjsua_acc_set_registration(pjsua_acc_id acc_id, pj_bool_t renew)
{
    Data& d = var();
    if (!pjsua_acc_is_valid(acc_id))
        return PJ_EINVAL;
    PJSUA_LOCK();
    // An unknown edge proxy is reported as PJ_SUCCESS although nothing is sent, so success does
    // not mean that a REGISTER is on its way.
    if (!d.edge_proxy_known) {
        PJ_LOG(4, (THIS_FILE, "In pjsua_acc_set_registration failed since edge proxy is not got"));
        bool any = false;
        for (size_t i = 0; i < d.outbound_proxy.size(); ++i) {
            if (d.outbound_proxy[i].empty())
                continue;
            any = true;
            PJ_LOG(4, (THIS_FILE, "In pjsua_acc_set_registration outbound_proxy index %d is %s", static_cast<int>(i),
                       d.outbound_proxy[i].c_str()));
        }
        if (!any)
            PJ_LOG(4, (THIS_FILE, "In pjsua_acc_set_registration outbound_proxy_cnt is zero"));
        PJSUA_UNLOCK();
        return PJ_SUCCESS;
    }
    Account& acc = d.acc[acc_id];
    pj_status_t st = PJ_SUCCESS;
    pjsip_tx_data* tdata = nullptr;
    if (renew) {
        if (acc.cfg.reg_uri.empty()) {
            PJSUA_UNLOCK();
            return PJ_EINVALIDOP;
        }
        if (!acc.regc)
            st = regc_init(acc);
        if (st == PJ_SUCCESS) {
            // The route set is built again for every REGISTER, outbound proxies first and then the
            // account's own, which is how a port found by the scan takes effect.
            std::vector<std::string> routes = outbound_routes();
            for (const std::string& p : acc.cfg.proxy)
                routes.push_back(p);
            st = pjsip_regc_set_route_set(acc.regc, routes);
        }
        if (st == PJ_SUCCESS)
            st = pjsip_regc_register(acc.regc, PJ_TRUE, &tdata);
    } else {
        if (!acc.regc) {
            PJSUA_UNLOCK();
            return PJ_EINVALIDOP;
        }
        st = pjsip_regc_unregister(acc.regc, &tdata);
    }
    if (st == PJ_SUCCESS)
        st = pjsip_regc_send(acc.regc, tdata);
    // The client still has a request running, so the new one is put off to the retry timer; the
    // caller sees PJSIP_EBUSY all the same.
    if (st == PJSIP_EBUSY) {
        schedule_reregistration(acc, false);
    } else if (st != PJ_SUCCESS) {
        PJ_LOG(2, (THIS_FILE, "Unable to create/send REGISTER: %s", pj_strerror(st).c_str()));
    } else {
        PJ_LOG(4, (THIS_FILE, "acc %d: %s sent", acc_id, renew ? "registration" : "unregistration"));
    }
    PJSUA_UNLOCK();
    return st;
}

pj_status_t pjsua_acc_force_reg(pjsua_acc_id acc_id)
{
    PJ_LOG(4, (THIS_FILE, "Force reg this accunt %d", acc_id));
    if (!var().mutex)
        return PJ_EINVAL;
    PJSUA_LOCK();
    if (!pjsua_acc_is_valid(acc_id) || var().acc[acc_id].cfg.reg_uri.empty()) {
        PJSUA_UNLOCK();
        return PJ_EINVAL;
    }
    Account& acc = var().acc[acc_id];
    pjsip_endpt_cancel_timer(var().endpt, &acc.rereg_timer);
    // Nothing is sent from here. The REGISTER is left to the timer callback, so the caller gets
    // its answer before the outcome is known.
    schedule_reregistration(acc, true);
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}
