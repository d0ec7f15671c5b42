#pragma once
// The local stand-in of the service. Features register their endpoints on the server from their own file:
//
//   OL_DEVSERVER_FEATURE(share) {
//       server.endpoint("sharelist", [&server](const httplib::Request& req, httplib::Response& res) { ... });
//   }
//
// `endpoint(key, handler)` serves POST (and GET) on "/api/<key>" and publishes the key with that path in the
// served configuration, so the client finds it through its endpoint table.
#include "Store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

using json = nlohmann::json;

// Namespace of the served configuration in the store.
inline constexpr const char* kConfigNs = "config";

class Server {
public:
    explicit Server(const std::string& dataDir);

    httplib::Server& http() { return http_; }
    Store& store() { return store_; }
    const std::string& dataDir() const { return dataDir_; }
    // "127.0.0.1:PORT" once bound.
    std::string hostPort() const;

    // A form endpoint of the service under its configuration key.
    void endpoint(const std::string& key, const httplib::Server::Handler& handler);
    // A configuration value served to clients, set when the store does not hold the key yet.
    void configDefault(const std::string& key, const json& value);
    // Sets a configuration value (the configuration version grows when it changed).
    void configSet(const std::string& key, const json& value);

    // Binds to 127.0.0.1:port (0 picks a free port), prints "devserver listening 127.0.0.1:PORT" and serves
    // until stop(). Returns the process exit code.
    int run(int port);
    void stop();
    // Waits up to `timeout` or until stop(); answers true when stopping.
    bool waitForStop(std::chrono::milliseconds timeout);

private:
    std::string dataDir_;
    Store store_;
    httplib::Server http_;
    int port_ = 0;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
};

// Ordered form fields of a request: url-encoded body, query, or multipart text parts (files excluded).
std::vector<std::pair<std::string, std::string>> formFields(const httplib::Request& req);
// The first value of a form field, or empty.
std::string formValue(const httplib::Request& req, const std::string& name);
void replyJson(httplib::Response& res, const json& body);
// The service's failure answer: {"error_code": code, "error_info": info}.
void replyError(httplib::Response& res, const std::string& code, const std::string& info);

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
