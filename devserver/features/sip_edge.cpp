// The SIP side of devserver: the discovery service, the SIP edge (registrar and proxy), the engine log
// upload, and the test hooks that steer them.
//
// Ports: OL_DEVSERVER_SIP_PORT and OL_DEVSERVER_DISCOVERY_PORT (default 0, a free port); both are
// printed at start as "devserver sip-edge 127.0.0.1:PORT" and "devserver discovery 127.0.0.1:PORT"; a port that
// cannot be bound stops the start.
// The account password salt comes from OL_DEVSERVER_SIP_SALT; OL_DEVSERVER_USE_SIP_BIN=1 turns the binary form on.
//
// Test hooks:
//   GET  /test/sip          {"edge", "discovery", "log_server", "running", "connections", "bindings": [...]}
//   POST /test/sip          {"use_sip_bin", "refuse", "nat_strategy", "relay", "stun", "turn", "password_salt",
//                            "upload_log"}
//   POST /test/sip/edge     {"action": "stop" | "start" | "silent" | "normal" | "drop_binding", "user", "advance_s": N}
//   POST /test/sip/account  {"password"} -> {"userId"}: a new account that can register over SIP
//   POST /test/sip/asleep   {"user", "asleep": true|false, "answer": "hold" | "480"}: the wake-up service
#include "LogUpload.h"
#include "Server.h"
#include "account_store.h"
#include "chat.h"
#include "relay/RelayFeature.h"
#include "sip/Discovery.h"
#include "sip/SipAccounts.h"
#include "sip/SipEdge.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <memory>

namespace {

using devserver::json;

int envPort(const char* name)
{
    const char* v = std::getenv(name);
    int port = v ? std::atoi(v) : 0;
    return port > 0 && port < 65536 ? port : 0;
}

struct SipSide {
    std::unique_ptr<devserver::sip::Discovery> discovery;
    std::unique_ptr<devserver::sip::SipEdge> edge;
};

// POST /log/upload: the engine's log upload.
void uploadLog(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const auto stored = devserver::storeUploadedLog(server.dataDir(), req);
    if (stored.status != 200)
        return devserver::replyRefused(res, stored.status, stored.code, stored.info);
    devserver::replyJson(res, json{{"result", 0}});
}

SipSide& sipSide()
{
    static SipSide s;
    return s;
}

} // namespace

devserver::sip::SipEdge* devserver::sipEdge() { return sipSide().edge.get(); }
devserver::sip::Discovery* devserver::discoveryService() { return sipSide().discovery.get(); }

OL_DEVSERVER_FEATURE(sip_edge)
{
    static SipSide& side = sipSide();
    if (const char* salt = std::getenv("OL_DEVSERVER_SIP_SALT"); salt && *salt)
        devserver::sip::setPasswordSalt(salt);

    devserver::Server* srv = &server;
    side.edge = std::make_unique<devserver::sip::SipEdge>([srv](const std::string& userId) -> std::optional<std::string> {
        auto record = devserver::account::find(*srv, userId);
        if (!record || !record->contains("sipDigest") || !(*record)["sipDigest"].is_string())
            return std::nullopt;
        return (*record)["sipDigest"].get<std::string>();
    });
    side.edge->setTokenCheck([srv](const std::string& userId, const std::string& token) {
        return !token.empty() && devserver::account::userOfToken(*srv, token) == userId;
    });
    devserver::sip::setBindingLookup([](const std::string& userId) {
        for (const auto& b : side.edge->bindings())
            if (b.user == userId)
                return true;
        return false;
    });
    devserver::blacklist::changes(server); // counted from before the edge serves
    side.edge->setReachCheck([srv](const std::string& from, const std::string& to) {
        return devserver::blacklist::refusal(*srv, from, to);
    }, [srv] { return devserver::blacklist::changes(*srv); });
    side.edge->setChatSink([](const devserver::sip::EdgeChat& m) {
        auto verdict = devserver::chat::onEdgeChat(m);
        // The chat refuses a text between a black-listed pair itself (blacklist::refusal, the reach check's own),
        // so a text it lets pass needs no second read of the black list.
        verdict.reachChecked = true;
        return verdict;
    });
    // The dial pad calls mobile numbers: an INVITE to an account's mobile goes to that account.
    side.edge->setCalleeResolver([srv](const std::string& user) -> std::string {
        if (!devserver::account::isMobile(user))
            return {};
        const auto record = devserver::account::findByPassport(*srv, user);
        return record && record->contains("userId") && (*record)["userId"].is_string() ? (*record)["userId"].get<std::string>()
                                                                                       : std::string();
    });
    side.edge->setSdpHook(&devserver::relay::onEdgeSdp);
    side.edge->setCallEndSink([srv](const devserver::sip::EdgeCallEnd& e) {
        devserver::conversations::onCallEnded(*srv, e.caller, e.callee, e.video, e.answered, e.seconds);
    });
    const int edgePort = side.edge->start(envPort("OL_DEVSERVER_SIP_PORT"));
    side.discovery = std::make_unique<devserver::sip::Discovery>();
    const int discoveryPort = side.discovery->start(envPort("OL_DEVSERVER_DISCOVERY_PORT"));
    const std::string edgeAddress = "127.0.0.1:" + std::to_string(edgePort);
    const std::string logServer = server.hostPort();
    // OL_DEVSERVER_USE_SIP_BIN=1 tells clients to speak the binary SIP form from the first discovery answer on,
    // as the service does.
    const char* bin = std::getenv("OL_DEVSERVER_USE_SIP_BIN");
    const bool useSipBin = bin && std::string_view(bin) == "1";
    side.discovery->update([&](devserver::sip::DiscoverySettings& s) {
        s.edgeProxy = edgeAddress;
        s.logServer = logServer;
        if (useSipBin)
            s.useSipBin = 1;
    });
    devserver::relay::onDiscoveryStarted(*side.discovery);
    if (edgePort > 0)
        std::printf("devserver sip-edge %s\n", edgeAddress.c_str());
    else
        server.cannotBind("sip-edge", envPort("OL_DEVSERVER_SIP_PORT"));
    if (discoveryPort > 0)
        std::printf("devserver discovery 127.0.0.1:%d\n", discoveryPort);
    else
        server.cannotBind("discovery", envPort("OL_DEVSERVER_DISCOVERY_PORT"));

    server.http().Post("/log/upload", server.handler(uploadLog));
    server.limitBody("/log/upload", devserver::kLogBodyLimit);

    server.testGet("/test/sip", [discoveryPort](const httplib::Request&, httplib::Response& res) {
        auto s = side.discovery->settings();
        json bindings = json::array();
        for (const auto& b : side.edge->bindings())
            bindings.push_back({{"user", b.user}, {"contact", b.contact}, {"expires", b.expiresIn}, {"binary", b.binary}});
        devserver::replyJson(res, json{{"edge", s.edgeProxy},
                                       {"discovery", "127.0.0.1:" + std::to_string(discoveryPort)},
                                       {"log_server", s.logServer},
                                       {"use_sip_bin", s.useSipBin},
                                       {"running", side.edge->running()},
                                       {"connections", side.edge->connectionCount()},
                                       {"discovery_requests", side.discovery->requestCount()},
                                       {"bindings", bindings}});
    });
    server.testPost("/test/sip", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "JSON object expected");
        }
        if (body.contains("password_salt") && body["password_salt"].is_string())
            devserver::sip::setPasswordSalt(body["password_salt"].get<std::string>());
        side.discovery->update([&](devserver::sip::DiscoverySettings& s) {
            s.useSipBin = body.value("use_sip_bin", s.useSipBin);
            s.refuse = body.value("refuse", s.refuse);
            s.natStrategy = body.value("nat_strategy", s.natStrategy);
            s.relay = body.value("relay", s.relay);
            s.uploadLog = body.value("upload_log", s.uploadLog);
            s.stun = body.value("stun", s.stun);
            s.turn = body.value("turn", s.turn);
        });
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testPost("/test/sip/edge", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        const std::string action = body.is_object() ? body.value("action", "") : "";
        if (action == "stop")
            side.edge->stop();
        else if (action == "start")
            side.edge->start(0);
        else if (action == "silent" || action == "normal")
            side.edge->setSilent(action == "silent");
        else if (action == "drop_binding")
            side.edge->dropBindings(body.value("user", ""));
        else if (action == "hold_answers" || action == "release_answers")
            side.edge->holdMessageAnswers(body.value("user", ""), action == "hold_answers");
        if (body.is_object() && body.value("advance_s", 0) > 0)
            side.edge->advanceClock(std::chrono::seconds(body.value("advance_s", 0)));
        devserver::replyJson(res, json{{"result", 0}, {"running", side.edge->running()}});
    });
    server.testPost("/test/sip/asleep", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        const std::string user = body.is_object() ? body.value("user", "") : "";
        if (user.empty()) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "a user is needed");
        }
        side.edge->setAsleep(user, body.value("asleep", true), body.value("answer", "hold") == "480");
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testPost("/test/sip/account", [srv](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        const std::string password = body.is_object() ? body.value("password", "") : "";
        if (password.empty() || !devserver::sip::hasPasswordSalt()) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "a password and the salt setting are needed");
        }
        std::lock_guard lock(devserver::account::lock());
        json record;
        srv->store().transaction([&] {
            record = devserver::account::create(*srv);
            devserver::account::setPassword(record, password);
            devserver::account::save(*srv, record);
        });
        devserver::replyJson(res, json{{"userId", record["userId"]}});
    });
}
