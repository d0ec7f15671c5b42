#pragma once
// Background port checks of the relay set-up and the discovery service: which TCP port of a server answers.
// Each check runs on a port scanner; a getter returns 0 and the port once its check has found one, else
// KTRL_EPORTNOTREADY (670006) and leaves the caller's port unchanged. A new start of a check replaces the
// previous one. UDP ports give no answer without a protocol exchange, so the UDP relay check never becomes
// ready and callers keep their default port.
#include "pjlib/types.h"

#include <cstdint>
#include <vector>

enum port_check_kind { PORT_CHECK_RELAY_TCP, PORT_CHECK_RELAY_UDP, PORT_CHECK_GEN, PORT_CHECK_GSLB_TCP, PORT_CHECK_KINDS };

// The ports a check tries, in order (settings; the service's usual ports by default).
void port_check_set_ports(port_check_kind kind, std::vector<std::uint16_t> ports);

// Relay server address ("host" or "host:port"); mode 0 UDP, 1 TCP, 2 both.
pj_status_t port_check_start_relay(const char* relay_addr, int mode);
pj_status_t port_check_get_relay_udp(std::uint16_t* port);
pj_status_t port_check_get_relay_tcp(std::uint16_t* port);
pj_status_t port_check_start_gen(const char* server_addr);
pj_status_t port_check_get_gen(std::uint16_t* port);
pj_status_t port_check_start_gslb(const char* gslb_addr);
pj_status_t port_check_get_gslb_tcp(std::uint16_t* port);
// Stops every running check (engine end).
void port_check_stop_all();
