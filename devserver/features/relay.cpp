// The media relay of devserver (relay/RelayServer.h), the SIP edge's part in it and the discovery
// service's relay answers.
//
// Port: OL_DEVSERVER_RELAY_PORT (default 0, a free port), UDP and TCP; printed at start as
// "devserver relay 127.0.0.1:PORT" (a port that cannot be bound stops the start). The discovery service names
// it as relay and public-address server;
// OL_DEVSERVER_NAT_STRATEGY=1 makes its answers choose the relay strategy (as the service does).
//
// The SIP edge reads the relay keys of every INVITE marked "GSLBRelayPath" ("relay-cand ... private S W"),
// so that the relay can answer the caller's multi alloc, and adds its relay path as the session-level
// "VR" attribute ("<strategy>;1;127.0.0.1") to that INVITE and to its answer. Without VR the caller asks
// the discovery service (relay-path request), which answers the same path.
//
// Test hooks:
//   GET  /test/relay  {"port", "running", "allocations", "ends", "forwarded", "refused", "connections" (TCP
//                     connections held), "keys": [...]}
//   POST /test/relay  {"vr": bool, "drop_alloc_responses": bool, "too_few_keys": n, "path_result": n,
//                      "refuse_discovery": n, "action": "stop" | "start"}
#include "Server.h"
#include "relay/RelayFeature.h"
#include "relay/RelayServer.h"

#include "pjrelay/relay_msg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace devserver::relay {

namespace {

struct RelaySide {
    std::mutex mutex;
    std::unique_ptr<RelayServer> server;
    sip::Discovery* discovery = nullptr;
    bool vr = true;
    RelayControls controls;
};

RelaySide& side()
{
    static RelaySide s;
    return s;
}

constexpr const char* kRelayIp = "127.0.0.1";

void tellDiscovery(sip::Discovery& d, int port)
{
    const char* strategy = std::getenv("OL_DEVSERVER_NAT_STRATEGY");
    d.update([&](sip::DiscoverySettings& s) {
        s.relay = std::string(kRelayIp) + ":" + std::to_string(port);
        s.relayPaths = {{kRelayIp}};
        if (strategy && std::strcmp(strategy, "1") == 0)
            s.natStrategy = 1;
    });
}

bool parseU32(const std::string& t, std::uint32_t* v)
{
    if (t.empty() || t.size() > 10)
        return false;
    unsigned long long x = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        x = x * 10 + unsigned(c - '0');
    }
    if (x > 0xffffffffULL)
        return false;
    *v = std::uint32_t(x);
    return true;
}

} // namespace

std::optional<OfferKeys> readOfferKeys(const std::string& sdp)
{
    OfferKeys out;
    std::istringstream in(sdp);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        static constexpr std::string_view kAttr = "a=relay-cand:";
        if (line.compare(0, kAttr.size(), kAttr) != 0)
            continue;
        std::istringstream f(line.substr(kAttr.size()));
        std::string comp, udp, ip, port, tag, s, w;
        if (!(f >> comp >> udp >> ip >> port >> tag) || tag != "private" || !(f >> s >> w))
            continue;
        std::uint32_t sk = 0, wk = 0;
        if (!parseU32(s, &sk) || !parseU32(w, &wk) || sk == 0 || wk == 0)
            continue;
        if (out.sessionKey && out.sessionKey != wk)
            return std::nullopt;
        out.sessionKey = wk;
        if (out.keys.size() < RELAY_MSG_MAX_KEYS)
            out.keys.push_back(sk);
    }
    if (!out.sessionKey)
        return std::nullopt;
    return out;
}

std::string withRelayPath(const std::string& sdp, const std::string& value)
{
    std::string out;
    std::istringstream in(sdp);
    bool added = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 5, "a=VR:") == 0 && !added)
            continue; // a session-level one of the sender's is replaced
        if (!added && line.compare(0, 2, "m=") == 0) {
            out += "a=VR:" + value + "\r\n";
            added = true;
        }
        out += line + "\r\n";
    }
    if (!added)
        out += "a=VR:" + value + "\r\n";
    return out;
}

std::optional<std::string> onEdgeSdp(const std::string&, const std::string& sdp, bool answer)
{
    RelaySide& r = side();
    std::lock_guard lock(r.mutex);
    if (!r.server)
        return std::nullopt;
    if (!answer)
        if (auto keys = readOfferKeys(sdp))
            r.server->expectKeys(keys->sessionKey, keys->keys);
    if (!r.vr)
        return std::nullopt;
    return withRelayPath(sdp, std::string("0;1;") + kRelayIp);
}

void onDiscoveryStarted(sip::Discovery& discovery)
{
    RelaySide& r = side();
    std::lock_guard lock(r.mutex);
    r.discovery = &discovery;
    if (r.server && r.server->port() > 0)
        tellDiscovery(discovery, r.server->port());
}

} // namespace devserver::relay

namespace {
int relayPort()
{
    const char* v = std::getenv("OL_DEVSERVER_RELAY_PORT");
    int port = v ? std::atoi(v) : 0;
    return port > 0 && port < 65536 ? port : 0;
}

using devserver::json;
using namespace devserver::relay;

void testRelayStats(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    RelaySide& r = side();
    std::lock_guard lock(r.mutex);
    RelayStats s = r.server->stats();
    devserver::replyJson(res, json{{"port", r.server->port()},
                                   {"running", r.server->running()},
                                   {"allocations", s.allocations},
                                   {"ends", s.ends},
                                   {"forwarded", s.forwarded},
                                   {"refused", s.refused},
                                   {"replayed", s.replayed},
                                   {"connections", s.connections},
                                   {"keys", s.keys}});
}

void testRelaySettings(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "JSON object expected");
    }
    RelaySide& r = side();
    std::lock_guard lock(r.mutex);
    r.vr = body.value("vr", r.vr);
    r.controls.dropAllocResponses = body.value("drop_alloc_responses", r.controls.dropAllocResponses);
    r.controls.tooFewKeys = body.value("too_few_keys", r.controls.tooFewKeys);
    r.controls.replayData = body.value("replay_data", 0u); // once per request: the relay counts it down
    r.server->setControls(r.controls);
    if (r.discovery)
        r.discovery->update([&](devserver::sip::DiscoverySettings& s) {
            s.relayPathResult = body.value("path_result", s.relayPathResult);
            s.refuse = body.value("refuse_discovery", s.refuse);
        });
    const std::string action = body.value("action", "");
    if (action == "stop")
        r.server->stop();
    else if (action == "start")
        r.server->start(0);
    devserver::replyJson(res, json{{"result", 0}, {"running", r.server->running()}});
}

} // namespace

OL_DEVSERVER_FEATURE(relay)
{
    RelaySide& r = side();
    int port = 0;
    {
        std::lock_guard lock(r.mutex);
        r.server = std::make_unique<RelayServer>();
        port = r.server->start(relayPort());
        if (port > 0 && r.discovery)
            tellDiscovery(*r.discovery, port);
    }
    if (port > 0)
        std::printf("devserver relay 127.0.0.1:%d\n", port);
    else
        server.cannotBind("relay", relayPort());

    server.testGet("/test/relay", server.handler(testRelayStats));
    server.testPost("/test/relay", server.handler(testRelaySettings));
}
