#pragma once
// The media address filter of tests that block the direct path between two engines: with a list set,
// every media socket (the UDP media transport, the relay session's sockets, the ICE transports' sockets)
// drops datagrams to or from an address outside the list, so that the engines reach each other only
// through the servers named.
// The engine sets it from its JSON key "test_media_allow"; empty (the default) lets everything pass.
#include "pjlib/types.h"

#include <netinet/in.h>
#include <string_view>
#include <vector>

// "host:port" or "host:port-port" entries (IPv4 literals), separated by commas or blanks. PJ_EINVAL for
// a text that does not parse (the filter is left as it was). An empty text lifts the filter.
pj_status_t pjmedia_media_allow_set(std::string_view text);
// Whether a datagram to or from addr passes the filter (always, while no list is set).
bool pjmedia_media_allowed(const sockaddr_in& addr);

// One entry of the list: ports lo..hi of one IPv4 address.
struct pjmedia_media_allow_range {
    in_addr addr{};
    pj_uint16_t port_lo = 0;
    pj_uint16_t port_hi = 0;
};
// The list in force (empty while no list is set), for sockets that filter on their own (the ICE transports').
std::vector<pjmedia_media_allow_range> pjmedia_media_allow_ranges();
