// libFuzzer target for the multipart body of an upload as devserver reads it: the input is the body of a
// "multipart/form-data; boundary=b" POST, sent over a socket pair to devserver's own connection loop
// (HttpServer), whose handler reads it as the upload endpoints do (Form.h: text fields, their limit, repeated
// fields; the file parts by name). Nothing may crash, hang or read past the input; every text field the
// reader gives is a part without a file name.
#include "Form.h"
#include "HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

devserver::HttpServer* g_server = nullptr;

void upload(const httplib::Request& req, httplib::Response& res)
{
    std::size_t textParts = 0;
    for (const auto& [name, part] : req.files)
        textParts += part.filename.empty() ? 1 : 0;
    const devserver::FormFields fields = devserver::formFields(req);
    if (fields.size() != textParts)
        std::abort();
    devserver::oversizedField(req);
    for (const char* name : {"token", "friendId", "type", "tid"}) {
        devserver::formValue(req, name);
        devserver::formValues(req, name);
    }
    for (const char* name : {"audio", "video", "image", "pic"})
        if (req.has_file(name))
            (void)req.get_file_value(name).content.size();
    res.set_content("{}", "application/json");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    devserver::HttpLimits limits;
    limits.readTimeout = std::chrono::milliseconds(1000);
    limits.keepAliveTimeout = std::chrono::milliseconds(0);
    g_server = new devserver::HttpServer(limits);
    g_server->Post("/api/upload", upload);
    // The connection loop serves only while the server is bound.
    if (g_server->bind_to_any_port("127.0.0.1") <= 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string request = "POST /api/upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        std::abort();
    int buffer = int(request.size()) + 65536;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (::send(pair[1], request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        std::abort();
    ::shutdown(pair[1], SHUT_WR);
    g_server->serveConnection(pair[0]); // closes pair[0]
    ::close(pair[1]);
    return 0;
}
