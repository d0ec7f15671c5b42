#include "Server.h"

#include "Log.h"
#include "TlsCertificate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>

namespace devserver {

Server::Server(const std::string& dataDir, ServerOptions options)
    : dataDir_(dataDir)
    , options_(options)
    , store_(dataDir + "/devserver.db")
    , http_(options.http)
{
    http_.setBodyLimit([this](const std::string& path) { return bodyLimit(path); });
    // This runs before the library reads the body, so Handled answers an oversized request without
    // taking its body in or reaching an endpoint.
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return refuseOversizedBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                             : httplib::Server::HandlerResponse::Unhandled;
    });
    // A handler that throws (a request body of the wrong type, a store failure) answers with a plain message;
    // the exception's text goes to the log only.
    http_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        // json::exception derives from std::exception, so its clause has to come first or a body
        // of the wrong type would answer 500 instead of 400.
        try {
            std::rethrow_exception(ep);
        } catch (const json::exception& e) {
            logf("http", "%s %s: bad request body (%s)", req.method.c_str(), req.path.c_str(), e.what());
            replyRefused(res, 400, "ERROR_BAD_REQUEST", "request body of the wrong type");
        } catch (const std::exception& e) {
            logf("http", "%s %s failed: %s", req.method.c_str(), req.path.c_str(), e.what());
            replyRefused(res, 500, "ERROR_SERVER", "internal error");
        } catch (...) {
            replyRefused(res, 500, "ERROR_SERVER", "internal error");
        }
    });
}

Server::~Server()
{
    // The listener must be stopped before the join, which would otherwise wait forever; destroying
    // a thread that is still joinable would end the process.
    if (tls_)
        tls_->stop();
    if (tlsThread_.joinable())
        tlsThread_.join();
}

std::string Server::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
std::string Server::tlsHostPort() const { return "127.0.0.1:" + std::to_string(tlsPort_); }

std::size_t Server::bodyLimit(const std::string& path) const
{
    const auto limit = bodyLimits_.find(path);
    return limit == bodyLimits_.end() ? kOtherBodyLimit : limit->second;
}

bool Server::refuseOversizedBody(const httplib::Request& req, httplib::Response& res)
{
    const std::size_t max = bodyLimit(req.path);
    // The library reads a body as chunked whatever the case of the word.
    if (bodyLimits_.count(req.path) && ::strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0) {
        HttpServer::refuseAndClose();
        replyRefused(res, 411, "ERROR_LENGTH_REQUIRED", "request body without a length");
        return true;
    }
    const std::string announced = req.get_header_value("Content-Length");
    // Signs, spaces and lists such as "5, 5" are refused here, as is a header with an empty value;
    // a request without the header counts as length 0.
    if (announced.find_first_not_of("0123456789") != std::string::npos || (req.has_header("Content-Length") && announced.empty())) {
        HttpServer::refuseAndClose();
        replyRefused(res, 400, "ERROR_BAD_REQUEST", "request body length is no number");
        return true;
    }
    // A number too big for the type becomes its maximum, which is over the limit and gets the 413.
    const unsigned long long length = announced.empty() ? 0 : std::strtoull(announced.c_str(), nullptr, 10);
    if (length <= max)
        return false;
    HttpServer::refuseAndClose();
    replyRefused(res, 413, "ERROR_TOO_LARGE", "request body too large");
    return true;
}

void Server::endpoint(const std::string& key, const httplib::Server::Handler& handler, std::size_t bodyLimit)
{
    const std::string path = "/api/" + key;
    // Fields over their limit are refused before the endpoint sees them.
    auto checked = [this, key, handler](const httplib::Request& req, httplib::Response& res) {
        // Returning here leaves a refusal or hold set for this key in place for the next request.
        if (!oversizedField(req).empty())
            return replyRefused(res, 413, "ERROR_TOO_LARGE", "a field is too long");
        // The refusal is taken out under the lock, so exactly one request gets it, and it is taken
        // before any hold, so a held request already owns it.
        std::optional<std::pair<std::string, std::string>> refusal;
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            if (auto it = refusals_.find(key); it != refusals_.end()) {
                refusal = it->second;
                refusals_.erase(it);
            }
        }
        // Only looks, so that ordinary requests need not take stopMutex_. Two requests may both
        // see the same hold; holdAnswer looks again and lets one of them take it.
        auto holdSet = [this, &key, &req](bool beforeRead) {
            std::lock_guard<std::mutex> lock(holdMutex_);
            return heldFor(key, beforeRead, req) != holds_.end();
        };
        if (holdSet(true))
            holdAnswer(key, true, req);
        if (refusal)
            replyError(res, refusal->first, refusal->second);
        else
            handler(req, res);
        // By now the handler has done its work and filled the response; a hold at this point
        // delays just the sending.
        if (holdSet(false))
            holdAnswer(key, false, req);
    };
    http_.Post(path, checked);
    http_.Get(path, checked);
    // Any other method names the endpoint with a method it does not take.
    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "GET, POST");
        replyRefused(res, 405, "ERROR_METHOD_NOT_ALLOWED", "the endpoint takes GET and POST");
    };
    http_.Put(path, notAllowed);
    http_.Delete(path, notAllowed);
    http_.Patch(path, notAllowed);
    // bodyLimits_ has no lock, so endpoints must be registered before the server starts to listen,
    // as the init functions called by run do.
    limitBody(path, bodyLimit);
    configDefault(key, path);
}

void Server::holdNextAnswer(const std::string& key, long long ms, bool beforeRead, RequestMatch matches)
{
    std::lock_guard<std::mutex> lock(holdMutex_);
    // One hold per key: a second call replaces a hold not yet taken.
    holds_[key] = Hold{ms, beforeRead, std::move(matches)};
}

std::map<std::string, Server::Hold>::iterator Server::heldFor(const std::string& key, bool beforeRead, const httplib::Request& req)
{
    // The caller must own holdMutex_ and keep it while using the iterator. The match function runs
    // under that lock too, so it must not call back into methods that take it. A request that does
    // not match leaves the hold for a later one.
    const auto it = holds_.find(key);
    if (it == holds_.end() || it->second.beforeRead != beforeRead || (it->second.matches && !it->second.matches(req)))
        return holds_.end();
    return it;
}

void Server::refuseNextRequest(const std::string& key, const std::string& code, const std::string& info)
{
    std::lock_guard<std::mutex> lock(holdMutex_);
    refusals_[key] = {code, info};
}

bool Server::holdPending(const std::string& key)
{
    std::lock_guard<std::mutex> lock(holdMutex_);
    // False after the hold was taken or withdrawn, and also if none was set.
    return holds_.count(key) > 0;
}

void Server::limitBody(const std::string& path, std::size_t bodyLimit) { bodyLimits_[path] = bodyLimit; }

void Server::testGet(const std::string& path, const httplib::Server::Handler& handler)
{
    // Outside test mode the route is not registered at all.
    if (testMode())
        http_.Get(path, handler);
}

void Server::testPost(const std::string& path, const httplib::Server::Handler& handler)
{
    if (testMode())
        http_.Post(path, handler);
}

void Server::testPost(const std::string& path, const httplib::Server::HandlerWithContentReader& handler)
{
    if (testMode())
        http_.Post(path, handler);
}

void Server::configDefault(const std::string& key, const json& value)
{
    // A value already in the store wins, so a changed configuration survives a restart; configSet
    // overwrites it.
    store_.putIfAbsent(kConfigNs, key, value.dump());
}

void Server::configSet(const std::string& key, const json& value) { store_.put(kConfigNs, key, value.dump()); }

int Server::run(int port)
{
    // Cleared first so that an old error is not reported as the reason, and copied below before
    // other calls can change it.
    errno = 0;
    // The port actually bound is kept, because hostPort and the configuration entry are built from
    // it.
    port_ = http_.bindListening("127.0.0.1", port);
    if (port_ <= 0) {
        const int error = errno;
        std::fprintf(stderr, "devserver: cannot start: http: cannot bind 127.0.0.1:%d: %s\n", port,
                     error ? std::strerror(error) : "refused");
        return 1;
    }
    // The configuration's "http-server" always names this server.
    configSet("http-server", hostPort());
    try {
        const TlsFiles files = makeTlsCertificate(dataDir_);
        tlsCertificate_ = files.certificate;
        auto tls = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
        // stop reads tls_ from another thread under this lock, so the finished listener is put in
        // place under it.
        std::lock_guard lock(stopMutex_);
        tls_ = std::move(tls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devserver: %s\n", e.what());
        return 1;
    }
    tls_->set_socket_options(HttpServer::exclusiveSocketOptions);
    tls_->set_read_timeout(5, 0);
    tls_->set_keep_alive_timeout(5);
    tlsPort_ = tls_->is_valid() ? tls_->bind_to_any_port("127.0.0.1") : -1;
    if (tlsPort_ <= 0) {
        std::fprintf(stderr, "devserver: cannot start the TLS listener\n");
        return 1;
    }
    configSet("https-server", "https://" + tlsHostPort());
    // Both ports are known by now and no request is served yet, so an init function can use
    // hostPort and register routes freely.
    for (auto& [name, init] : Feature::all())
        init(*this);
    // Failures noted through cannotBind are collected, so one start attempt reports all of them.
    if (!startFailures_.empty()) {
        for (const std::string& reason : startFailures_)
            std::fprintf(stderr, "devserver: cannot start: %s\n", reason.c_str());
        return 1;
    }
    if (testMode())
        std::printf("devserver test hooks on (/test/*)\n");
    tlsThread_ = std::thread([this] { tls_->listen_after_bind(); });
    std::printf("devserver tls %s\n", tlsHostPort().c_str());
    std::printf("devserver listening %s\n", hostPort().c_str());
    // Output to a pipe is buffered; without the flush a program waiting for these lines might not
    // see them while the server runs.
    std::fflush(stdout);
    // Blocks here. If the listener returns false because stop was called, the exit code is still
    // 0.
    return http_.listen_after_bind() || stopping_ ? 0 : 1;
}

void Server::cannotBind(const std::string& service, int port)
{
    startFailures_.push_back(service + ": cannot bind 127.0.0.1:" + (port ? std::to_string(port) : "0 (a free port)") +
                             " (the port is in use by another program, or not allowed)");
}

void Server::stop()
{
    httplib::SSLServer* tls = nullptr;
    {
        std::lock_guard lock(stopMutex_);
        // The one flag wakes both waitForStop and every held answer. The lock is released before
        // the servers are stopped, since held requests need it to wake up and finish.
        stopping_ = true;
        tls = tls_.get();
    }
    stopCv_.notify_all();
    http_.stop();
    if (tls)
        tls->stop();
}

bool Server::waitForStop(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(stopMutex_);
    // The predicate is tested before waiting, so a stop that came earlier returns true at once;
    // false means the time ran out.
    return stopCv_.wait_for(lock, timeout, [this] { return stopping_; });
}

void Server::holdAnswer(const std::string& key, bool beforeRead, const httplib::Request& req)
{
    // The hold is taken and counted as held in one step under the stop lock, so that a test that has seen it taken
    // (holdPending false) can release it.
    std::unique_lock lock(stopMutex_);
    long long ms = 0;
    {
        std::lock_guard<std::mutex> hold(holdMutex_);
        if (auto it = heldFor(key, beforeRead, req); it != holds_.end()) {
            ms = it->second.ms;
            holds_.erase(it);
        }
    }
    // Another request took the hold first, or its time was zero.
    if (ms <= 0)
        return;
    ++held_[key];
    // Waiting gives up stopMutex_, so other requests, releaseHeldAnswer and stop can go on
    // meanwhile.
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || released_[key] > 0; });
    // Also done after a timeout: a release granted just then is used up here and cannot free a
    // later hold.
    if (released_[key] > 0)
        --released_[key];
    --held_[key];
}

void Server::releaseHeldAnswer(const std::string& key)
{
    {
        std::lock_guard lock(stopMutex_);
        // Each held answer can have one release on its way. With 2 held and 1 released, one more
        // is granted; with 1 and 1 there is no answer left to free.
        if (held_[key] <= released_[key]) {
            // Nothing held now: a hold still waiting for its request is withdrawn, so that it cannot catch a later
            // test's request (the same lock order as taking one).
            std::lock_guard<std::mutex> hold(holdMutex_);
            holds_.erase(key);
            return;
        }
        ++released_[key];
    }
    // All holds share this condition variable, so waking a single waiter could pick one with
    // another key.
    stopCv_.notify_all();
}

json formPage(const httplib::Request& req, const std::vector<json>& all)
{
    // Negative numbers count as 0. With four entries, first 2 and count 3 give entries 2 and 3; a
    // start past the end gives an empty array.
    const long long first = std::max(0LL, numberOf(formValue(req, "firstNumber")));
    const long long count = std::max(0LL, numberOf(formValue(req, "countNumber")));
    json page = json::array();
    for (long long i = first; i < (long long)all.size() && i < first + count; ++i)
        page.push_back(all[size_t(i)]);
    return page;
}

void replyJson(httplib::Response& res, const json& body) { res.set_content(body.dump(), "application/json"); }

void replyError(httplib::Response& res, const std::string& code, const std::string& info)
{
    // Leaves the HTTP status alone, so an endpoint's own errors travel in the body; replyRefused
    // sets the status as well.
    replyJson(res, json{{"error_code", code}, {"error_info", info}});
}

void replyRefused(httplib::Response& res, int status, const std::string& code, const std::string& info)
{
    res.status = status;
    replyError(res, code, info);
}

Feature::Feature(const char* name, FeatureInit init) { all().emplace_back(name, init); }

std::vector<std::pair<std::string, FeatureInit>>& Feature::all()
{
    // Made at the first call, so a Feature constructed during static initialization finds the list
    // ready whichever source file is initialized first.
    static std::vector<std::pair<std::string, FeatureInit>> features;
    return features;
}

} // namespace devserver
