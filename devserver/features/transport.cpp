// Endpoints for testing the client's send path (test hooks): an echo of what arrived, a dropped connection, a
// stalled answer, a refused request, and resumable downloads of generated files (/download/<name>, defined through /test/blob).
#include "Server.h"
#include "account_store.h"

#include <algorithm>
#include <cstdint>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;

std::string toHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

json describeHeaders(const Request& req)
{
    json headers = json::object();
    for (const auto& [k, v] : req.headers)
        headers[k] = v;
    return headers;
}

json describe(const Request& req, const json& fields, const json& files)
{
    return {{"method", req.method}, {"path", req.path}, {"headers", describeHeaders(req)}, {"fields", fields},
            {"files", files}};
}

// Byte `i` of the generated file with this seed.
char blobByte(std::uint64_t i, std::uint64_t seed)
{
    std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull);
    x ^= x >> 31;
    return static_cast<char>(x & 0xff);
}

// Echo: answers what arrived: {"method", "path", "headers", "fields": [[name, value]...],
// "files": [{"name", "filename", "content_type", "hex"}...]}, fields and parts in the order sent.
void echoPost(const Request& req, Response& res, const httplib::ContentReader& reader)
{
    json fields = json::array(), files = json::array();
    if (req.is_multipart_form_data()) {
        std::vector<httplib::MultipartFormData> parts;
        reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back(part);
                return true;
            },
            [&](const char* data, size_t len) {
                parts.back().content.append(data, len);
                return true;
            });
        for (const auto& p : parts) {
            if (p.filename.empty())
                fields.push_back({p.name, p.content});
            else
                files.push_back({{"name", p.name}, {"filename", p.filename}, {"content_type", p.content_type},
                                 {"hex", toHex(p.content)}});
        }
    } else {
        std::string body;
        reader([&](const char* data, size_t len) {
            body.append(data, len);
            return true;
        });
        for (const auto& [k, v] : devserver::decodeUrlEncoded(body))
            fields.push_back({k, v});
    }
    devserver::replyJson(res, describe(req, fields, files));
}

void echoGet(const Request& req, Response& res)
{
    devserver::replyJson(res, describe(req, json::array(), json::array()));
}

// Drop: sends the status line and headers announcing a body, then closes the connection.
void drop(const Request&, Response& res)
{
    res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
}

// Stall: answers only after ?ms=N milliseconds (at most 60 s), or when the server stops. With ?key=K it answers
// at once and holds the next answer of endpoint K that long instead. ?key=K alone (no ms) answers
// {"pending": true} while that hold still waits for its request, so a test knows the request has been read
// (and its answer computed) before it changes what the answer depends on; ?key=K&release=1 sends the answer of K
// held now at once, so that a test decides when an answer computed earlier arrives (with none held, it withdraws a
// hold still waiting for its request). With &before=1 the next request
// of K waits before K reads it instead, so that its answer says what holds when the test lets it go on. With
// &user=U only a request signed with U's token takes the hold, so that other clients asking K meanwhile do not.
void stall(Server& server, const Request& req, Response& res)
{
    if (req.has_param("key") && req.get_param_value("release") == "1") {
        server.releaseHeldAnswer(req.get_param_value("key"));
        return devserver::replyJson(res, json::object());
    }
    if (req.has_param("key") && !req.has_param("ms"))
        return devserver::replyJson(res, json{{"pending", server.holdPending(req.get_param_value("key"))}});
    long long ms = 0;
    try {
        ms = std::stoll(req.get_param_value("ms"));
    } catch (const std::exception&) {
        ms = 60000;
    }
    if (req.has_param("key")) {
        Server::RequestMatch byUser;
        if (req.has_param("user"))
            byUser = [&server, user = req.get_param_value("user")](const Request& r) {
                return devserver::account::userOfToken(server, devserver::formValue(r, "token")) == user;
            };
        server.holdNextAnswer(req.get_param_value("key"), std::clamp(ms, 0LL, 60000LL), req.get_param_value("before") == "1",
                              std::move(byUser));
        return devserver::replyJson(res, json::object());
    }
    server.waitForStop(std::chrono::milliseconds(std::clamp(ms, 0LL, 60000LL)));
    devserver::replyJson(res, json::object());
}

// Refuse: POST /test/refuse {"key": K, "code": C, "info": T}: the next request of endpoint K is answered with the
// service's failure {"error_code": C, "error_info": T} without being read (C defaults to "ERROR_00500").
void refuse(Server& server, const Request& req, Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("key", json()).is_string() || body["key"].get<std::string>().empty())
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "expects {\"key\": endpoint, \"code\", \"info\"}");
    const json code = body.value("code", json("ERROR_00500")), info = body.value("info", json(""));
    if (!code.is_string() || !info.is_string())
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "code and info are texts");
    server.refuseNextRequest(body["key"].get<std::string>(), code.get<std::string>(), info.get<std::string>());
    devserver::replyJson(res, json::object());
}

// Generated files: POST /test/blob {"name", "size", "seed"} defines /download/<name>.
void defineBlob(Server& server, const Request& req, Response& res)
{
    auto body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("name", json()).is_string() || !body.value("size", json()).is_number_unsigned()
        || !body.value("seed", json()).is_number_unsigned() || body["name"].get<std::string>().empty())
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "expects {\"name\": text, \"size\": n, \"seed\": n}");
    server.store().put("blob", body["name"].get<std::string>(),
                       json{{"size", body["size"]}, {"seed", body["seed"]}}.dump());
    devserver::replyJson(res, json::object());
}

// GET /download/<name>[?dropAfter=N]: the generated file, with Range, ETag and If-Range. dropAfter closes
// the connection once N bytes of the file (counted from its start) have been sent.
void download(Server& server, const Request& req, Response& res)
{
    auto stored = server.store().get("blob", req.matches[1].str());
    if (!stored) {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }
    auto blob = json::parse(*stored);
    const auto size = blob["size"].get<std::uint64_t>(), seed = blob["seed"].get<std::uint64_t>();
    const std::string etag = "\"" + std::to_string(size) + "-" + std::to_string(seed) + "\"";
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "bytes");
    // A range is only valid against the same file: on another validator the whole file is sent.
    auto& ranges = const_cast<Request&>(req).ranges;
    if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
        ranges.clear();
    if (!devserver::HttpServer::resolveRanges(ranges, size))
        return devserver::HttpServer::refuseRanges(req, res, size);
    std::uint64_t dropAfter = UINT64_MAX;
    if (req.has_param("dropAfter")) {
        try {
            dropAfter = std::stoull(req.get_param_value("dropAfter"));
        } catch (const std::exception&) {
            return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "dropAfter expects a number");
        }
    }
    res.set_content_provider(size, "application/octet-stream",
                             [size, seed, dropAfter](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= dropAfter)
                                     return false;
                                 std::uint64_t end = std::min<std::uint64_t>({offset + length, size, dropAfter});
                                 std::string chunk;
                                 for (std::uint64_t i = offset; i < end && chunk.size() < 65536; ++i)
                                     chunk.push_back(blobByte(i, seed));
                                 return sink.write(chunk.data(), chunk.size());
                             });
}

} // namespace

OL_DEVSERVER_FEATURE(transport)
{
    server.testPost("/test/echo", echoPost);
    server.testGet("/test/echo", echoGet);
    server.testGet("/test/drop", drop);
    server.testPost("/test/drop", drop);
    server.testGet("/test/stall", server.handler(stall));
    server.testPost("/test/stall", server.handler(stall));
    server.testPost("/test/refuse", server.handler(refuse));
    server.testPost("/test/blob", server.handler(defineBlob));
    server.http().Get(R"(/download/([A-Za-z0-9_.-]+))", server.handler(download));
}
