// libFuzzer target for devserver's log upload. The input is the body of a POST /log/upload whose multipart
// boundary is "olfuzz"; it goes through cpp-httplib's request reader and multipart parser as devserver serves
// it, then through the upload's checks. Whatever is stored must lie in DATA/logs/<number>/<file name>.
#include "LogUpload.h"

#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The request as a stream: reads give the request bytes, writes (the answer) are dropped.
class RequestStream : public httplib::Stream {
public:
    explicit RequestStream(std::string bytes) : bytes_(std::move(bytes)) {}
    bool is_readable() const override { return pos_ < bytes_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, bytes_.size() - pos_);
        std::copy_n(bytes_.data() + pos_, n, ptr);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

class FuzzServer : public httplib::Server {
public:
    bool serve(httplib::Stream& stream)
    {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

// Every stored file is DATA/logs/<one name>/<one name>.
void checkStoredFiles(const fs::path& data)
{
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path rel = fs::relative(entry.path(), data);
        auto it = rel.begin();
        if (std::distance(rel.begin(), rel.end()) != 3 || *it != "logs")
            std::abort();
        for (const auto& part : rel)
            if (part == ".." || part == ".")
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz_devserver_log_upload." + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    static FuzzServer* server = [] {
        auto* s = new FuzzServer;
        s->Post("/log/upload", [](const httplib::Request& req, httplib::Response& res) {
            res.status = devserver::storeUploadedLog(dir.string(), req).status;
        });
        return s;
    }();
    const std::string body(reinterpret_cast<const char*>(data), size);
    RequestStream stream("POST /log/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: multipart/form-data; boundary=olfuzz\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
    server->serve(stream);
    checkStoredFiles(dir);
    std::error_code ec;
    fs::remove_all(dir / "logs", ec);
    return 0;
}
