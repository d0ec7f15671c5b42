/*
 * Finds out which TCP port of a server can be reached and remembers the answer per kind of server.
 * start() puts a new scanner into the kind's slot and returns at once; the scanner's handler later
 * stores the result there, and the getters only read the slot. g_mutex guards the slots and must
 * not be held while a scanner is destroyed, because the handler takes it too.
 */
#include "pjktrl-util/port_check.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_errno.h"
#include "pjktrl-util/port_scanner.h"

#include <mutex>
#include <string>

namespace {

constexpr const char* kSender = "port_check.c";
constexpr unsigned kTimeoutMs = 3000;

struct Slot {
    port_scanner* scanner = nullptr;
    bool ready = false;
    std::uint16_t port = 0;
    std::vector<std::uint16_t> ports;
};

std::mutex g_mutex;
// Indexed by port_check_kind, so the rows must follow the order of that enum. Port order is
// preference: with 80 and 443 both found open, 80 is reported.
Slot g_slots[PORT_CHECK_KINDS] = {
    {nullptr, false, 0, {8080, 80, 443, 3478}},   // relay TCP
    {nullptr, false, 0, {8080, 3478}},            // relay UDP (never probed)
    {nullptr, false, 0, {8080, 80, 443, 3478}},   // public-address server
    {nullptr, false, 0, {8080, 80, 443, 9000}},   // discovery service TCP
};

// Cuts at the first colon: "relay:8080" gives "relay". Null and ":8080" give an empty string,
// which the callers answer with KTRL_EINVAL.
std::string host_of(const char* addr)
{
    std::string s = addr ? addr : "";
    size_t colon = s.find(':');
    return colon == std::string::npos ? s : s.substr(0, colon);
}

pj_status_t start(port_check_kind kind, const char* addr)
{
    std::string host = host_of(addr);
    if (host.empty())
        return KTRL_EINVAL;
    port_scanner_param param;
    param.host = host;
    param.on_result = [kind](port_scanner* s, pj_status_t st) {
        std::uint16_t port = 0;
        // Current port 0 excludes nothing, as a scanner never holds port 0, so this yields the
        // first open port in list order.
        bool found = st == PJ_SUCCESS && AppCheckPort2(s, 1, 0, &port) == 1;
        std::lock_guard lock(g_mutex);
        Slot& slot = g_slots[kind];
        if (slot.scanner != s)
            return;  // replaced meanwhile
        slot.ready = found;
        slot.port = port;
        PJ_LOG(4, (kSender, "port check %d: %s %u", static_cast<int>(kind), found ? "port" : "no port",
                   static_cast<unsigned>(port)));
    };
    port_scanner* fresh = port_scanner_create(param);
    if (!fresh)
        return KTRL_EINVAL;
    port_scanner* old;
    {
        std::lock_guard lock(g_mutex);
        Slot& slot = g_slots[kind];
        for (auto p : slot.ports)
            port_scanner_add_port(fresh, p);
        old = slot.scanner;
        // Stored before the scan starts; otherwise a quick result would fail the handler's
        // slot.scanner check and be lost.
        slot.scanner = fresh;
        slot.ready = false;
        slot.port = 0;
    }
    // Outside the lock: the old scanner's handler may be waiting for it.
    port_scanner_destroy(old);
    return port_scanner_start(fresh, kTimeoutMs, 0);
}

pj_status_t get(port_check_kind kind, std::uint16_t* port)
{
    std::lock_guard lock(g_mutex);
    const Slot& slot = g_slots[kind];
    // The same code covers a check not started, one still running and one that found no open port.
    if (!slot.ready)
        return KTRL_EPORTNOTREADY;
    if (port)
        *port = slot.port;
    return PJ_SUCCESS;
}

} // namespace

void port_check_set_ports(port_check_kind kind, std::vector<std::uint16_t> ports)
{
    if (kind < 0 || kind >= PORT_CHECK_KINDS)
        return;
    std::lock_guard lock(g_mutex);
    // Affects the next start only; a scanner already created has its own copy of the ports.
    g_slots[kind].ports = std::move(ports);
}

pj_status_t port_check_start_relay(const char* relay_addr, int mode)
{
    if (mode < 0 || mode > 2)
        return KTRL_EINVAL;
    if (mode == 0 || mode == 2)
        PJ_LOG(4, (kSender, "UDP relay port check unavailable; the default port stays"));
    if (mode == 1 || mode == 2)
        return start(PORT_CHECK_RELAY_TCP, relay_addr);
    // Mode 0 starts no scan and merely checks that a host was given.
    return host_of(relay_addr).empty() ? KTRL_EINVAL : PJ_SUCCESS;
}

// No scan is started for this kind, so the answer is always KTRL_EPORTNOTREADY.
pj_status_t port_check_get_relay_udp(std::uint16_t* port) { return get(PORT_CHECK_RELAY_UDP, port); }
pj_status_t port_check_get_relay_tcp(std::uint16_t* port) { return get(PORT_CHECK_RELAY_TCP, port); }
pj_status_t port_check_start_gen(const char* server_addr) { return start(PORT_CHECK_GEN, server_addr); }
pj_status_t port_check_get_gen(std::uint16_t* port) { return get(PORT_CHECK_GEN, port); }
pj_status_t port_check_start_gslb(const char* gslb_addr) { return start(PORT_CHECK_GSLB_TCP, gslb_addr); }
pj_status_t port_check_get_gslb_tcp(std::uint16_t* port) { return get(PORT_CHECK_GSLB_TCP, port); }

void port_check_stop_all()
{
    // Collected under the lock and destroyed after it, since destroying can join a thread whose
    // handler is waiting for g_mutex.
    std::vector<port_scanner*> scanners;
    {
        std::lock_guard lock(g_mutex);
        for (auto& slot : g_slots) {
            if (slot.scanner)
                scanners.push_back(slot.scanner);
            slot.scanner = nullptr;
            slot.ready = false;
            slot.port = 0;
        }
    }
    for (auto* s : scanners)
        port_scanner_destroy(s);
}
