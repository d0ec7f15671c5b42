// Endpoints for testing the client's send path: an echo of what arrived, a dropped connection, a stalled
// answer, and resumable downloads of generated files.
#include "Server.h"

#include <algorithm>
#include <cstdint>

namespace {

using devserver::json;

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

// Decodes an application/x-www-form-urlencoded body, keeping the order and repeats of fields.
std::vector<std::pair<std::string, std::string>> decodeUrlEncoded(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
        size_t amp = body.find('&', pos);
        std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        std::string k = pair.substr(0, eq), v = eq == std::string::npos ? "" : pair.substr(eq + 1);
        out.emplace_back(httplib::detail::decode_url(k, true), httplib::detail::decode_url(v, true));
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return out;
}

json describeHeaders(const httplib::Request& req)
{
    json headers = json::object();
    for (const auto& [k, v] : req.headers)
        headers[k] = v;
    return headers;
}

// Byte `i` of the generated file with this seed.
char blobByte(std::uint64_t i, std::uint64_t seed)
{
    std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull);
    x ^= x >> 31;
    return static_cast<char>(x & 0xff);
}

} // namespace

OL_DEVSERVER_FEATURE(transport)
{
    // Echo: answers what arrived: {"method", "path", "headers", "fields": [[name, value]...],
    // "files": [{"name", "filename", "content_type", "hex"}...]}, fields and parts in the order sent.
    server.http().Post("/test/echo", [](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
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
            for (const auto& [k, v] : decodeUrlEncoded(body))
                fields.push_back({k, v});
        }
        devserver::replyJson(res, {{"method", req.method}, {"path", req.path}, {"headers", describeHeaders(req)},
                                   {"fields", fields}, {"files", files}});
    });
    server.http().Get("/test/echo", [](const httplib::Request& req, httplib::Response& res) {
        devserver::replyJson(res, {{"method", req.method}, {"path", req.path}, {"headers", describeHeaders(req)},
                                   {"fields", json::array()}, {"files", json::array()}});
    });

    // Drop: sends the status line and headers announcing a body, then closes the connection.
    auto drop = [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    };
    server.http().Get("/test/drop", drop);
    server.http().Post("/test/drop", drop);

    // Stall: answers only after ?ms=N milliseconds (at most 60 s), or when the server stops.
    auto stall = [&server](const httplib::Request& req, httplib::Response& res) {
        long long ms = 0;
        try {
            ms = std::stoll(req.get_param_value("ms"));
        } catch (const std::exception&) {
            ms = 60000;
        }
        server.waitForStop(std::chrono::milliseconds(std::clamp(ms, 0LL, 60000LL)));
        devserver::replyJson(res, json::object());
    };
    server.http().Get("/test/stall", stall);
    server.http().Post("/test/stall", stall);

    // Generated files: POST /test/blob {"name", "size", "seed"} defines /download/<name>.
    server.http().Post("/test/blob", [&server](const httplib::Request& req, httplib::Response& res) {
        auto body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.value("name", json()).is_string() || !body.value("size", json()).is_number_unsigned()
            || !body.value("seed", json()).is_number_unsigned() || body["name"].get<std::string>().empty()) {
            res.status = 400;
            devserver::replyError(res, "ERROR_BAD_REQUEST", "expects {\"name\": text, \"size\": n, \"seed\": n}");
            return;
        }
        server.store().put("blob", body["name"].get<std::string>(),
                           json{{"size", body["size"]}, {"seed", body["seed"]}}.dump());
        devserver::replyJson(res, json::object());
    });

    // GET /download/<name>[?dropAfter=N]: the generated file, with Range, ETag and If-Range. dropAfter closes
    // the connection once N bytes of the file (counted from its start) have been sent.
    server.http().Get(R"(/download/([A-Za-z0-9_.-]+))", [&server](const httplib::Request& req, httplib::Response& res) {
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
        // (The library applies Request::ranges itself after the handler, so they are changed here.)
        auto& ranges = const_cast<httplib::Request&>(req).ranges;
        if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
            ranges.clear();
        // A range starting at or after the end cannot be served (the library would announce a negative length).
        for (const auto& [first, last] : ranges) {
            if (first >= 0 && static_cast<std::uint64_t>(first) >= size) {
                ranges.clear();
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                res.set_content("", "application/octet-stream");
                return;
            }
        }
        std::uint64_t dropAfter = UINT64_MAX;
        if (req.has_param("dropAfter")) {
            try {
                dropAfter = std::stoull(req.get_param_value("dropAfter"));
            } catch (const std::exception&) {
                res.status = 400;
                devserver::replyError(res, "ERROR_BAD_REQUEST", "dropAfter expects a number");
                return;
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
    });
}
