#include "Server.h"

#include <cstdio>

namespace devserver {

Server::Server(const std::string& dataDir)
    : dataDir_(dataDir)
    , store_(dataDir + "/devserver.db")
{
    http_.set_keep_alive_max_count(100);
}

std::string Server::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

void Server::endpoint(const std::string& key, const httplib::Server::Handler& handler)
{
    const std::string path = "/api/" + key;
    http_.Post(path, handler);
    http_.Get(path, handler);
    configDefault(key, path);
}

void Server::configDefault(const std::string& key, const json& value)
{
    store_.putIfAbsent(kConfigNs, key, value.dump());
}

void Server::configSet(const std::string& key, const json& value) { store_.put(kConfigNs, key, value.dump()); }

int Server::run(int port)
{
    port_ = port == 0 ? http_.bind_to_any_port("127.0.0.1") : (http_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        std::fprintf(stderr, "devserver: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    // The configuration's "http-server" always names this server.
    configSet("http-server", hostPort());
    for (auto& [name, init] : Feature::all())
        init(*this);
    std::printf("devserver listening %s\n", hostPort().c_str());
    std::fflush(stdout);
    return http_.listen_after_bind() || stopping_ ? 0 : 1;
}

void Server::stop()
{
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    http_.stop();
}

bool Server::waitForStop(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(stopMutex_);
    return stopCv_.wait_for(lock, timeout, [this] { return stopping_; });
}

std::vector<std::pair<std::string, std::string>> formFields(const httplib::Request& req)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (req.is_multipart_form_data()) {
        for (const auto& [name, part] : req.files)
            if (part.filename.empty())
                out.emplace_back(name, part.content);
        return out;
    }
    for (const auto& [name, value] : req.params)
        out.emplace_back(name, value);
    return out;
}

std::string formValue(const httplib::Request& req, const std::string& name)
{
    for (const auto& [k, v] : formFields(req))
        if (k == name)
            return v;
    return {};
}

void replyJson(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

void replyError(httplib::Response& res, const std::string& code, const std::string& info)
{
    replyJson(res, json{{"error_code", code}, {"error_info", info}});
}

Feature::Feature(const char* name, FeatureInit init) { all().emplace_back(name, init); }

std::vector<std::pair<std::string, FeatureInit>>& Feature::all()
{
    static std::vector<std::pair<std::string, FeatureInit>> features;
    return features;
}

} // namespace devserver
