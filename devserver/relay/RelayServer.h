#pragma once
// The media relay of devserver: relay messages (the engine's own codec) over UDP and TCP on one loopback
// port, as the service's relays speak them.
//
// - Public address: a public-address request is answered with the address and port it came from.
// - Allocation: an allocation is keyed by the call's session key W (the multi alloc's header key). Its
//   component keys are the server keys the SIP edge read from the caller's offer ("relay-cand ... private
//   S W" lines, in line and component order): a multi alloc (either version) is answered with them. Both
//   ends of a component present the same key in their alloc confirm (header key W, body the component
//   key) and are told apart by their address (UDP) or connection (TCP); a key unknown under W gets
//   result 0.
// - Forwarding: end-to-end messages (heartbeats, data) are taken only from a confirmed end's address
//   (UDP) or connection (TCP) and go to the other end of the component. A TCP end hears a connect request
//   when its peer confirms and a disconnect request when its peer's connection closes.
// - An end goes on dealloc; an allocation goes after 60 s without a message. The keys the edge read wait ten
//   minutes for their allocation (at most 100,000 calls' keys, the oldest dropped first).
// - Test controls: drop alloc responses, answer with too few keys, send data messages twice, stop and start
//   again on the same port.
#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devserver::relay {

struct RelayControls {
    bool dropAllocResponses = false;
    unsigned tooFewKeys = 0; // keys left out of each alloc response
    unsigned replayData = 0; // the next data messages passed on are each sent twice (a replay, as a middle box may)
};

struct RelayStats {
    unsigned allocations = 0;
    unsigned ends = 0;       // confirmed ends
    unsigned forwarded = 0;  // end-to-end messages passed on
    unsigned refused = 0;    // end-to-end messages from an address or connection that is no confirmed end
    unsigned replayed = 0;   // data messages sent a second time (replayData)
    unsigned connections = 0; // TCP connections the relay holds
    std::vector<std::uint32_t> keys; // every session and component key the relay knows
};

class RelayServer {
public:
    RelayServer();
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Listens on 127.0.0.1:port for UDP and TCP (0 picks a port free for both; after a stop, 0 takes the
    // previous port again). Returns the port or 0.
    int start(int port = 0);
    void stop();
    bool running() const;
    int port() const;

    // The keys of a call's offer, from the SIP edge: session key W and the component keys in order.
    void expectKeys(std::uint32_t sessionKey, const std::vector<std::uint32_t>& componentKeys);
    void setControls(const RelayControls& c);
    RelayStats stats();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace devserver::relay
