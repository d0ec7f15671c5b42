#pragma once
// The discovery service of devserver: answers the engine's server-information request (the engine's
// own discovery message codec) over TCP and UDP on one loopback port with the edge proxy, relay and
// log-server addresses, the NAT strategy and the binary SIP switch.
//
// For tests of the engine's fallback it can refuse a number of requests: a refused TCP request has
// its connection closed without an answer, a refused UDP request is answered with result 1.
#include <asio.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace devserver::sip {

struct DiscoverySettings {
    std::string edgeProxy; // "host:port"
    std::string relay;
    std::string logServer;
    std::string stun;
    std::string turn;
    int natStrategy = 0;   // 0 ICE, 1 relay
    unsigned useSipBin = 0;
    int uploadLog = 0;
    int refuse = 0;        // requests still to refuse
    // Relay-path requests (a call's relay set-up): the strategy and paths answered (each a list of relay
    // IPv4 addresses), and the result (0 success; anything else is answered as it stands, without paths).
    int relayStrategy = 0;
    std::vector<std::vector<std::string>> relayPaths;
    int relayPathResult = 0;
    int relayPathRequests = 0;
};

class Discovery {
public:
    Discovery();
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Listens on 127.0.0.1:port for TCP and UDP (0 picks a port free for both). Returns the port or 0.
    int start(int port);

    DiscoverySettings settings();
    void update(const std::function<void(DiscoverySettings&)>& change);
    // Requests answered (successfully or not) so far.
    int requestCount();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devserver::sip

namespace devserver {
// The process's discovery service (null until the SIP side has started; features/sip_edge.cpp).
sip::Discovery* discoveryService();
} // namespace devserver
