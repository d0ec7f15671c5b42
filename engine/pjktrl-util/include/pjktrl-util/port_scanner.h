#pragma once
// Port scanner: probes a host's TCP ports on its own thread and reports the open ones, so that the
// registration can move to another port of the edge proxy when its current one stops answering.
#include "pjlib/types.h"

#include <cstdint>
#include <functional>
#include <vector>

struct port_scanner;

struct port_scanner_param {
    int tcp = 1;                       // probe TCP ports (the only probe this scanner knows)
    int udp = 0;                       // UDP has no open/closed answer without a protocol; must be 0
    std::string host;                  // IPv4 address text or host name
    int stop_at_first = 1;             // 1: report as soon as one port answers
    // Called once on the scanner's thread when the scan ends: the scanner and 0, or KTRL_ENOPORT.
    std::function<void(port_scanner*, pj_status_t)> on_result;
};

// The check ports add_gen_check_port() adds (a setting: the service's usual SIP ports by default).
void port_scanner_set_gen_ports(std::vector<std::uint16_t> ports);
std::vector<std::uint16_t> port_scanner_gen_ports();

void port_scanner_subsys_init();
// Stops the first scanner still alive.
void port_scanner_subsys_destroy();

// Returns the scanner, or null for a parameter record it cannot use.
port_scanner* port_scanner_create(const port_scanner_param& param);
void add_gen_check_port(port_scanner* scanner);
void port_scanner_add_port(port_scanner* scanner, std::uint16_t port);
// Starts the scan; it ends after TIMEOUT_MS at the latest. FLAG is kept for callers (unused).
pj_status_t port_scanner_start(port_scanner* scanner, unsigned timeout_ms, int flag);
// Stops the scan and frees the scanner (waits up to one second for its thread).
void port_scanner_destroy(port_scanner* scanner);
// 1 and *port = an open port found by the scan (another one than CURRENT when there is a choice);
// 2 and *port = 0 when none is available or SCANNER is null.
int AppCheckPort2(port_scanner* scanner, int kind, std::uint16_t current, std::uint16_t* port);
