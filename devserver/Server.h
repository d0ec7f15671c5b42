#pragma once
// The local stand-in of the service. Features register their endpoints on the server from their own file:
//
//   void sharelist(devserver::Server& server, const httplib::Request& req, httplib::Response& res) { ... }
//   OL_DEVSERVER_FEATURE(share) {
//       server.endpoint("sharelist", sharelist);
//       server.testGet("/test/share", server.handler(testShare));
//   }
//
// `endpoint(key, handler)` serves POST (and GET) on "/api/<key>" and publishes the key with that path in the
// served configuration, so the client finds it through its endpoint table. An endpoint's request body has a
// size limit (kFormBodyLimit unless given), checked from its announced length before any of it is read
// (413 at once); every text field has kMaxFieldBytes (413). PUT, DELETE and PATCH on it get 405.
//
// Test hooks (paths under /test/, and the stand-ins of outside services) are registered through testGet/testPost
// and exist only when the server runs in test mode (`--test-hooks`); otherwise those paths answer 404.
#include "ConfigCache.h"
#include "Form.h"
#include "HttpServer.h"
#include "Store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

using json = nlohmann::json;

// Namespace of the served configuration in the store.
inline constexpr const char* kConfigNs = "config";

// Request body limits: form endpoints, picture uploads, engine log uploads, anything else (test hooks).
inline constexpr std::size_t kFormBodyLimit = 64 * 1024;
inline constexpr std::size_t kPictureBodyLimit = 10 * 1024 * 1024;
inline constexpr std::size_t kLogBodyLimit = 20 * 1024 * 1024;
inline constexpr std::size_t kOtherBodyLimit = 32 * 1024 * 1024;

struct ServerOptions {
    bool testHooks = false;
    HttpLimits http;
};

class Server;
// An endpoint written as a function of the server and the request.
using EndpointFn = void (*)(Server&, const httplib::Request&, httplib::Response&);

class Server {
public:
    explicit Server(const std::string& dataDir, ServerOptions options = {});
    ~Server();

    HttpServer& http() { return http_; }
    bool testMode() const { return options_.testHooks; }
    Store& store() { return store_; }
    const std::string& dataDir() const { return dataDir_; }
    // "127.0.0.1:PORT" once bound.
    std::string hostPort() const;
    // The TLS listener beside the HTTP one (made by run() before the features register, with a certificate made
    // for 127.0.0.1 in the data folder, see TlsCertificate.h); its "127.0.0.1:PORT" once bound, and the
    // certificate's PEM file. Only pages are served on it.
    httplib::Server& tls() { return *tls_; }
    std::string tlsHostPort() const;
    const std::string& tlsCertificateFile() const { return tlsCertificate_; }

    // A form endpoint of the service under its configuration key.
    void endpoint(const std::string& key, const httplib::Server::Handler& handler,
                  std::size_t bodyLimit = kFormBodyLimit);
    void endpoint(const std::string& key, EndpointFn fn, std::size_t bodyLimit = kFormBodyLimit)
    {
        endpoint(key, handler(fn), bodyLimit);
    }
    // A handler calling fn with this server.
    httplib::Server::Handler handler(EndpointFn fn)
    {
        return [this, fn](const httplib::Request& req, httplib::Response& res) { fn(*this, req, res); };
    }
    // The body limit of a path served directly through http() (kOtherBodyLimit when not set).
    void limitBody(const std::string& path, std::size_t bodyLimit);
    // Test hooks: registered only in test mode. `path` starts with "/test/" (a stand-in: the outside service's path).
    void testGet(const std::string& path, const httplib::Server::Handler& handler);
    void testPost(const std::string& path, const httplib::Server::Handler& handler);
    void testPost(const std::string& path, const httplib::Server::HandlerWithContentReader& handler);
    // A configuration value served to clients, set when the store does not hold the key yet.
    void configDefault(const std::string& key, const json& value);
    // Sets a configuration value (the configuration version grows when it changed).
    void configSet(const std::string& key, const json& value);
    // The served configuration's answer (see ConfigCache): every key, or with `increment` those changed after
    // `known`.
    std::string configAnswer(bool increment, long long known) { return config_.answer(increment, known); }

    // Binds to 127.0.0.1:port (0 picks a free port) and the TLS listener to a free port, prints "devserver tls
    // 127.0.0.1:PORT" and "devserver listening 127.0.0.1:PORT" and serves until stop(). Returns the process exit
    // code. A port that cannot be bound (this one, or one a feature reported with cannotBind()) ends the start
    // with the reason on standard error and exit code 1, before anything is served.
    int run(int port);
    // Called by a feature while it registers: its service could not bind 127.0.0.1:port (0: any free port), so
    // the server does not start.
    void cannotBind(const std::string& service, int port);
    void stop();
    // Waits up to `timeout` or until stop(); answers true when stopping.
    bool waitForStop(std::chrono::milliseconds timeout);
    // Test mode: the next answer of endpoint `key` is computed at once but sent only `ms` milliseconds later; with
    // `beforeRead`, the next request waits that long before the endpoint reads it, and its answer says what holds
    // when it goes on. With `matches`, only a request it accepts takes the hold (the next answer to one user, say,
    // while other clients ask the same endpoint).
    using RequestMatch = std::function<bool(const httplib::Request&)>;
    void holdNextAnswer(const std::string& key, long long ms, bool beforeRead = false, RequestMatch matches = {});
    // Test mode: true while a hold set for `key` waits for its request (the request has not been answered yet).
    bool holdPending(const std::string& key);
    // Test mode: an answer of `key` held now is sent at once (nothing happens when none is held).
    void releaseHeldAnswer(const std::string& key);
    // Test mode: the next request of endpoint `key` is refused with the service's failure answer (code, info)
    // before the endpoint reads it, so nothing it would change changes.
    void refuseNextRequest(const std::string& key, const std::string& code, const std::string& info);

private:
    // Takes the hold set for `key`, if any, whose beforeRead is `beforeRead`, and keeps the request or its answer
    // until its time has passed, releaseHeldAnswer(key) or stop(). The stop lock comes before the hold lock.
    void holdAnswer(const std::string& key, bool beforeRead, const httplib::Request& req);
    // A path's body limit: the one it was given, kOtherBodyLimit otherwise.
    std::size_t bodyLimit(const std::string& path) const;
    // Refuses a request whose announced body is over its path's limit, or a streamed body on a limited path.
    bool refuseOversizedBody(const httplib::Request& req, httplib::Response& res);

    std::string dataDir_;
    ServerOptions options_;
    std::vector<std::string> startFailures_;
    Store store_;
    ConfigCache config_{store_, kConfigNs};
    HttpServer http_;
    std::map<std::string, std::size_t> bodyLimits_; // by exact path; written before the server listens
    int port_ = 0;
    std::unique_ptr<httplib::SSLServer> tls_;
    std::string tlsCertificate_;
    int tlsPort_ = 0;
    std::thread tlsThread_;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::map<std::string, int> held_;       // endpoint key -> its answers being held now (under stopMutex_)
    std::map<std::string, int> released_;   // endpoint key -> held answers told to go (under stopMutex_)
    std::mutex holdMutex_;
    struct Hold {
        long long ms = 0;
        bool beforeRead = false;
        RequestMatch matches;
    };
    std::map<std::string, Hold> holds_; // endpoint key -> delay of its next answer
    // Under holdMutex_: the hold set for `key` that this request takes, or holds_.end().
    std::map<std::string, Hold>::iterator heldFor(const std::string& key, bool beforeRead, const httplib::Request& req);
    std::map<std::string, std::pair<std::string, std::string>> refusals_; // endpoint key -> (code, info) of its next answer
};

void replyJson(httplib::Response& res, const json& body);
// The service's failure answer: {"error_code": code, "error_info": info}.
void replyError(httplib::Response& res, const std::string& code, const std::string& info);
// A refused request: the HTTP status and the service's failure answer.
void replyRefused(httplib::Response& res, int status, const std::string& code, const std::string& info);

// The page of `all` a list request asks for with "firstNumber" and "countNumber" (negative values count as 0).
json formPage(const httplib::Request& req, const std::vector<json>& all);

// Registration of a feature's endpoints, run once when the server starts.
using FeatureInit = void (*)(Server&);
struct Feature {
    Feature(const char* name, FeatureInit init);
    static std::vector<std::pair<std::string, FeatureInit>>& all();
};

} // namespace devserver

#define OL_DEVSERVER_FEATURE(name)                                                           \
    static void olDevserverFeature_##name(devserver::Server& server);                        \
    static const devserver::Feature olDevserverFeatureReg_##name(#name, olDevserverFeature_##name); \
    static void olDevserverFeature_##name([[maybe_unused]] devserver::Server& server)
