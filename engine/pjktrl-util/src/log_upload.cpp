/*
 * Sends a log file to an HTTP server as a gzip-compressed multipart form. ktrl_log_upload() does
 * the whole job on the calling thread: it reads the file into memory, compresses it, builds form
 * and request, and turns the HTTP status into a status code. LogUploader queues such jobs and runs
 * them one at a time on its own thread, which the first post() starts. mutex_ guards the queue and
 * the stop flag and is released during an upload, so post() does not wait for the network.
 */
#include "pjktrl-util/log_upload.h"

#include "pjktrl-util/ktrl_errno.h"
#include "pjlib/log.h"

#include <asio.hpp>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

constexpr const char* kSender = "log_upload.c";

void set_thread_name(const char* name)
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

std::string make_boundary()
{
    // The boundary must not occur inside the parts it separates; a fresh random number per upload
    // makes a match with the compressed bytes very unlikely.
    std::random_device rd;
    std::mt19937_64 gen(rd());
    return "----ktrlboundary" + std::to_string(gen());
}

// One HTTP/1.1 request over a fresh TCP connection, bounded by TIMEOUT_MS. Returns the status code
// of the answer, or -1 when the exchange did not complete.
int http_exchange(const std::string& host, std::uint16_t port, const std::string& request, unsigned timeout_ms)
{
    // The handlers below capture these locals by reference, which works because io.run() returns
    // only once no handler is left to call.
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    asio::ip::tcp::socket sock(io);
    asio::steady_timer deadline(io, std::chrono::milliseconds(timeout_ms));
    asio::streambuf answer;
    int status = -1;
    bool finished = false;

    // Ends the exchange on success as well as on failure: with the timer cancelled and the socket
    // closed, io.run() runs out of work and returns. The status stays -1 unless a valid status
    // line was read before.
    auto fail = [&] {
        finished = true;
        deadline.cancel();
        std::error_code ignore;
        sock.close(ignore);
    };
    deadline.async_wait([&](const std::error_code& ec) {
        if (!ec && !finished)
            fail();
    });
    resolver.async_resolve(host, std::to_string(port), [&](const std::error_code& ec, auto results) {
        if (ec || finished)
            return fail();
        asio::async_connect(sock, results, [&](const std::error_code& ec2, const auto&) {
            if (ec2 || finished)
                return fail();
            asio::async_write(sock, asio::buffer(request), [&](const std::error_code& ec3, size_t) {
                if (ec3 || finished)
                    return fail();
                // Only the status line matters, so the headers and body of the answer are never
                // parsed. "HTTP/1.1 200 OK" gives version "HTTP/1.1" and code 200.
                asio::async_read_until(sock, answer, "\r\n", [&](const std::error_code& ec4, size_t) {
                    if (!ec4 && !finished) {
                        std::istream in(&answer);
                        std::string version;
                        int code = 0;
                        in >> version >> code;
                        if (version.starts_with("HTTP/") && code >= 100 && code <= 999)
                            status = code;
                    }
                    fail();
                });
            });
        });
    });
    io.run();
    return status;
}

} // namespace

pj_status_t ktrl_log_gzip(std::string_view data, std::string* out)
{
    z_stream zs{};
    // windowBits 15 + 16: a gzip wrapper instead of zlib's.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return KTRL_ENOMEM;
    // Worst-case room lets the single deflate() call reach Z_STREAM_END; no loop supplies more
    // output space. The buffer is cut to the produced length afterwards, so *out is meaningful
    // only on PJ_SUCCESS.
    out->resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out->data());
    zs.avail_out = static_cast<uInt>(out->size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return KTRL_ENOMEM;
    out->resize(produced);
    return PJ_SUCCESS;
}

std::string ktrl_log_multipart_body(const std::string& boundary, const std::string& number,
                                    const std::string& file_name, std::string_view gz)
{
    // With boundary "B" each part starts with "--B" and the body ends with "--B--". The line break
    // before a delimiter belongs to the delimiter, so the gzip data gains no bytes. file_name goes
    // between the quotes unchanged, so the caller has to clean it first.
    std::string body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"no\"\r\n\r\n";
    body += number + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + file_name + ".gz\"\r\n";
    body += "Content-Type: application/gzip\r\n\r\n";
    body.append(gz);
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

pj_status_t ktrl_log_upload(const ktrl_log_upload_param& param)
{
    if (param.host.empty() || param.file.empty())
        return KTRL_EINVAL;
    std::ifstream in(param.file, std::ios::binary);
    if (!in)
        return KTRL_EIO;
    std::ostringstream content;
    content << in.rdbuf();
    std::string gz;
    pj_status_t st = ktrl_log_gzip(content.str(), &gz);
    if (st != PJ_SUCCESS)
        return st;
    // File names travel in a quoted header parameter: keep only harmless characters.
    std::string name = std::filesystem::path(param.file).filename().string();
    // "call 1.log" becomes "call_1.log", which the form then names "call_1.log.gz".
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            c = '_';
    std::string boundary = make_boundary();
    std::string body = ktrl_log_multipart_body(boundary, param.number, name, gz);
    std::string request = "POST " + param.path + " HTTP/1.1\r\n";
    request += "Host: " + param.host + ":" + std::to_string(param.port) + "\r\n";
    request += "User-Agent: " + param.user_agent + "\r\n";
    request += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    int status = http_exchange(param.host, param.port, request, param.timeout_ms);
    PJ_LOG(3, (kSender, "log upload of %s to %s:%u: HTTP %d", name.c_str(), param.host.c_str(),
                           static_cast<unsigned>(param.port), status));
    if (status < 0)
        return KTRL_ECONNECT;
    // Redirects are not followed: 302 gives KTRL_EUPLOAD just as 500 does.
    return status >= 200 && status < 300 ? PJ_SUCCESS : KTRL_EUPLOAD;
}

namespace ktrl {

LogUploader::~LogUploader() { stop(); }

// After stop() a job is dropped silently and its done handler is not called.
void LogUploader::post(ktrl_log_upload_param param, bool remove_after, Done done)
{
    std::lock_guard lock(mutex_);
    if (stop_)
        return;
    jobs_.push_back({std::move(param), remove_after, std::move(done)});
    // The new thread blocks on mutex_ until post() releases it, and then finds the job already
    // queued.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    cv_.notify_one();
}

// Drops waiting jobs without calling their done handlers but lets a running upload finish, so this
// can block for as long as that upload takes. It must not be called from a done handler, which
// runs on the very thread being joined.
void LogUploader::stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    // Joined without the lock, since run() has to take mutex_ again before it can see stop_.
    if (thread_.joinable())
        thread_.join();
}

void LogUploader::run()
{
    set_thread_name("engine_log_thread");
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_)
            return;
        // Moved out of the queue because stop() may clear jobs_ while the lock is released.
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        pj_status_t st = ktrl_log_upload(job.param);
        // A failed upload leaves the file in place. On success it is removed before done runs, so
        // the handler cannot count on reading it.
        if (st == PJ_SUCCESS && job.remove_after) {
            std::error_code ec;
            std::filesystem::remove(job.param.file, ec);
        }
        if (job.done)
            job.done(job.param, st);
        lock.lock();
    }
}

} // namespace ktrl
