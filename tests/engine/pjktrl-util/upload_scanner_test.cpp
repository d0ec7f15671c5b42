/*
 * Tests log upload, port scanning, the engine's control state and the port check, with servers on
 * the loopback interface where a peer is needed. Uploads are judged from the server's side, by
 * taking the multipart request apart and unpacking the file. Queued uploads and scans finish in
 * the background, so their handlers report through atomics and the tests poll with waitUntil
 * before checking results. Control state and port check results are process-wide, which is why
 * those tests reset or stop them.
 */
#include "ktrl_loopback_server.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_errno.h"
#include "pjktrl-util/log_upload.h"
#include "pjktrl-util/port_check.h"
#include "pjktrl-util/port_scanner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string gunzip(std::string_view gz)
{
    z_stream zs{};
    // 15 is zlib's largest window, and the added 16 makes it expect a gzip header and trailer
    // instead of zlib's own.
    inflateInit2(&zs, 15 + 16);
    std::string out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // A single call has to finish the stream within the 1 MiB output. Cut-off, damaged or larger
    // data does not reach Z_STREAM_END and gives the marker text instead.
    int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string("<bad gzip>");
}

// A complete HTTP request: headers and Content-Length bytes of body.
bool http_complete(const std::string& r)
{
    size_t end = r.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    size_t cl = r.find("Content-Length: ");
    // 16 is the length of the header's name, colon and blank, and stoul stops at the CR after the
    // digits. Without the header the body counts as empty. With the blank line found at 200 and a
    // length of 50, the request is complete at 254 bytes.
    size_t len = cl == std::string::npos ? 0 : std::stoul(r.substr(cl + 16));
    return r.size() >= end + 4 + len;
}

// The handler gives nullopt until the request is whole, so the status is not sent in the middle of
// an upload. The code is captured by value because the handler outlives this call.
ktrltest::LoopbackTcpServer::Handler http_answer(int code)
{
    return [code](const std::string& r) -> std::optional<std::string> {
        if (!http_complete(r))
            return std::nullopt;
        return "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: 0\r\n\r\n";
    };
}

struct LogFile {
    // The name is unique to the process, not to the test, so two LogFile objects must not exist at
    // once.
    fs::path path = fs::temp_directory_path() / ("ktrl_upload_" + std::to_string(::getpid()) + ".log");
    std::string content;
    LogFile()
    {
        for (int i = 0; i < 200; ++i)
            content += "KTRL[1] 2026-01-01 00:00:00.000 pjsua_call.c e $Calling$0$1 line " + std::to_string(i) + "\r\n";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before a test uploads it.
        std::ofstream(path, std::ios::binary) << content;
    }
    // Removing a file that is already gone is not an error, which the test where the uploader
    // deletes it relies on.
    ~LogFile() { fs::remove(path); }

    ktrl_log_upload_param param(unsigned short port) const
    {
        ktrl_log_upload_param p;
        p.host = "127.0.0.1";
        p.port = port;
        p.file = path.string();
        return p;
    }
};

TEST(LogUpload, PostsTheGzippedFileAsMultipartForm)
{
    LogFile file;
    ktrltest::LoopbackTcpServer server(http_answer(200));
    ktrl_log_upload_param p = file.param(server.port());
    p.number = "13800000000";
    ASSERT_EQ(ktrl_log_upload(p), PJ_SUCCESS);

    // The server keeps the request once it has closed the connection.
    ASSERT_TRUE(ktrltest::waitUntil([&] { return !server.last_request().empty(); }));
    std::string req = server.last_request();
    EXPECT_TRUE(req.starts_with("POST /log/upload HTTP/1.1\r\n"));
    size_t b = req.find("boundary=");
    ASSERT_NE(b, std::string::npos);
    // 9 is the length of "boundary=". With b at 100 and the line ending at 139, the boundary has
    // 30 characters.
    std::string boundary = req.substr(b + 9, req.find("\r\n", b) - b - 9);
    std::string body = req.substr(req.find("\r\n\r\n") + 4);
    EXPECT_NE(body.find("name=\"no\"\r\n\r\n13800000000\r\n"), std::string::npos);
    std::string file_hdr = "filename=\"" + file.path.filename().string() + ".gz\"\r\nContent-Type: application/gzip\r\n\r\n";
    size_t start = body.find(file_hdr);
    ASSERT_NE(start, std::string::npos);
    start += file_hdr.size();
    // The CR LF before the closing boundary belongs to the delimiter, so it is searched for as
    // part of it and stays out of the gzip bytes.
    size_t end = body.find("\r\n--" + boundary + "--\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(gunzip(std::string_view(body).substr(start, end - start)), file.content);
}

TEST(LogUpload, FailuresHaveTheirOwnCodes)
{
    LogFile file;
    ktrltest::LoopbackTcpServer refusing(http_answer(500));
    ktrl_log_upload_param p = file.param(refusing.port());
    EXPECT_EQ(ktrl_log_upload(p), KTRL_EUPLOAD);
    p.port = ktrltest::closed_loopback_port();
    EXPECT_EQ(ktrl_log_upload(p), KTRL_ECONNECT);
    // The port is still the closed one, so getting KTRL_EIO here also requires the file to be
    // checked before the connection is tried.
    p.file = (fs::temp_directory_path() / "ktrl_no_such_file.log").string();
    EXPECT_EQ(ktrl_log_upload(p), KTRL_EIO);
}

TEST(LogUpload, UploaderRunsQueuedJobsAndRemovesUploadedFiles)
{
    LogFile file;
    ktrltest::LoopbackTcpServer server(http_answer(200));
    ktrl::LogUploader uploader;
    std::atomic<int> done{0};
    std::atomic<pj_status_t> status{-1};
    ktrl_log_upload_param p = file.param(server.port());
    uploader.post(p, true, [&](const ktrl_log_upload_param&, pj_status_t st) {
        // The status is stored before the counter goes up, so a test that sees done equal to 1
        // also sees the final status.
        status = st;
        ++done;
    });
    ASSERT_TRUE(ktrltest::waitUntil([&] { return done == 1; }));
    EXPECT_EQ(status.load(), PJ_SUCCESS);
    EXPECT_FALSE(fs::exists(file.path));
}

TEST(PortScanner, FindsAnOpenPortOtherThanTheCurrentOne)
{
    // The scan only needs a port that accepts connections, so these servers have nothing to say.
    auto never = [](const std::string&) -> std::optional<std::string> { return std::string(); };
    ktrltest::LoopbackTcpServer a(never), b(never);
    unsigned short closed = ktrltest::closed_loopback_port();

    std::atomic<int> results{0};
    std::atomic<pj_status_t> status{-1};
    port_scanner_param param;
    param.host = "127.0.0.1";
    // Both open ports have to be known for the two queries at the end, so the scan must not stop
    // at the first.
    param.stop_at_first = 0;
    param.on_result = [&](port_scanner*, pj_status_t st) {
        status = st;
        ++results;
    };
    port_scanner* s = port_scanner_create(param);
    ASSERT_NE(s, nullptr);
    port_scanner_add_port(s, closed);
    port_scanner_add_port(s, a.port());
    port_scanner_add_port(s, b.port());
    std::uint16_t port = 1;
    // Before a result exists the answer is 2 and the port is set to 0, replacing the 1 it held.
    EXPECT_EQ(AppCheckPort2(s, 1, a.port(), &port), 2);  // not finished yet
    EXPECT_EQ(port, 0);
    ASSERT_EQ(port_scanner_start(s, 3000, 0), PJ_SUCCESS);
    EXPECT_EQ(port_scanner_start(s, 3000, 0), KTRL_EBUSY);
    ASSERT_TRUE(ktrltest::waitUntil([&] { return results == 1; }));
    EXPECT_EQ(status.load(), PJ_SUCCESS);
    // An answer of 1 comes with an open port different from the one passed in: asking with a's
    // port yields b's, and the other way round.
    EXPECT_EQ(AppCheckPort2(s, 1, a.port(), &port), 1);
    EXPECT_EQ(port, b.port());
    EXPECT_EQ(AppCheckPort2(s, 1, b.port(), &port), 1);
    EXPECT_EQ(port, a.port());
    port_scanner_destroy(s);
}

TEST(PortScanner, NoOpenPortAndNoScanner)
{
    std::atomic<int> results{0};
    std::atomic<pj_status_t> status{-1};
    port_scanner_param param;
    param.host = "127.0.0.1";
    param.on_result = [&](port_scanner*, pj_status_t st) {
        status = st;
        ++results;
    };
    port_scanner* s = port_scanner_create(param);
    port_scanner_add_port(s, ktrltest::closed_loopback_port());
    ASSERT_EQ(port_scanner_start(s, 3000, 0), PJ_SUCCESS);
    ASSERT_TRUE(ktrltest::waitUntil([&] { return results == 1; }));
    // A scan that finds nothing still calls the handler, with KTRL_ENOPORT, and later queries keep
    // answering 2.
    EXPECT_EQ(status.load(), KTRL_ENOPORT);
    std::uint16_t port = 9;
    EXPECT_EQ(AppCheckPort2(s, 1, 5060, &port), 2);
    EXPECT_EQ(port, 0);
    port_scanner_subsys_destroy();  // stops and frees the first (only) scanner
    EXPECT_EQ(AppCheckPort2(nullptr, 1, 5060, &port), 2);

    port_scanner_param udp;
    udp.host = "127.0.0.1";
    udp.udp = 1;
    // UDP is refused at creation, so there is no scanner to free.
    EXPECT_EQ(port_scanner_create(udp), nullptr);
}

TEST(PortScanner, MayBeDestroyedFromItsOwnResultHandler)
{
    std::atomic<int> results{0};
    port_scanner_param param;
    param.host = "127.0.0.1";
    // The handler gets the scanner as an argument and frees it. After that s must not be used, so
    // the test looks only at the counter.
    param.on_result = [&](port_scanner* self, pj_status_t) {
        port_scanner_destroy(self);
        ++results;
    };
    port_scanner* s = port_scanner_create(param);
    port_scanner_add_port(s, ktrltest::closed_loopback_port());
    ASSERT_EQ(port_scanner_start(s, 3000, 0), PJ_SUCCESS);
    ASSERT_TRUE(ktrltest::waitUntil([&] { return results == 1; }));
}

TEST(KtrlControl, FeatureListNetTypesAndDefaults)
{
    pjsua_ktrl_reset();
    auto st = pjsua_ktrl_get_state();
    EXPECT_EQ(st.device_name, "defaultName");
    EXPECT_EQ(st.profile.version, 1);
    EXPECT_EQ(st.tuning[0], 1);
    EXPECT_EQ(st.tuning[1], 1000);
    EXPECT_EQ(st.tuning[2], 400);
    EXPECT_EQ(st.audio_stat_interval_ms, 10000);

    API_PJ_AddFeature("a");
    API_PJ_AddFeature("a");
    API_PJ_AddFeature("A");
    for (int i = 0; i < 40; ++i)
        API_PJ_AddFeature(("f" + std::to_string(i)).c_str());
    auto f = pjsua_ktrl_features();
    // Of the 42 different names (a, A and f0 to f39) 32 are kept. The repeated "a" is dropped,
    // while "A" counts as another name because case matters.
    ASSERT_EQ(f.size(), 32u);
    EXPECT_EQ(f[0], "a");
    EXPECT_EQ(f[1], "A");

    // Types 1 and 2 share the value 1, and from 2 to 8 the result is the type less one. Type 9,
    // past the end of the table, gives 0.
    const int expected[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    for (int t = 0; t <= 8; ++t)
        EXPECT_EQ(ktrl_engine_net_type_to_sip(t), expected[t]) << t;
    EXPECT_EQ(ktrl_engine_net_type_to_sip(9), 0);

    long applied = 0;
    pjsua_ktrl_set_tcp_ka_hook([&](long s) { applied = s; });
    pjsua_ktrl_apply_tcp_ka(45);
    EXPECT_EQ(applied, 45);
    // The hook refers to a local variable, so it has to be cleared before the test returns.
    pjsua_ktrl_set_tcp_ka_hook(nullptr);

    pjsua_ktrl_set_device_name(std::string(200, 'm').c_str());
    EXPECT_EQ(pjsua_ktrl_get_state().device_name.size(), 128u);
    pjsua_ktrl_reset();
}

} // namespace

namespace {

TEST(PortCheck, GettersAnswerThePortOnceTheCheckHasFoundOne)
{
    auto never = [](const std::string&) -> std::optional<std::string> { return std::string(); };
    ktrltest::LoopbackTcpServer relay(never);
    // The closed port comes first, so the check has to go on past a failure to find the relay.
    port_check_set_ports(PORT_CHECK_RELAY_TCP, {ktrltest::closed_loopback_port(), relay.port()});
    std::uint16_t port = 8080;
    EXPECT_EQ(port_check_get_relay_tcp(&port), KTRL_EPORTNOTREADY);
    // While no port is known the getter leaves the caller's value alone, here 8080, unlike
    // AppCheckPort2, which sets it to 0.
    EXPECT_EQ(port, 8080);
    ASSERT_EQ(port_check_start_relay("127.0.0.1:8080", 2), PJ_SUCCESS);
    ASSERT_TRUE(ktrltest::waitUntil([&] { return port_check_get_relay_tcp(&port) == PJ_SUCCESS; }));
    // The result comes from the ports set above, not from the 8080 in the address given to the
    // start call.
    EXPECT_EQ(port, relay.port());
    port = 8080;
    EXPECT_EQ(port_check_get_relay_udp(&port), KTRL_EPORTNOTREADY);  // UDP cannot be probed
    EXPECT_EQ(port, 8080);

    // A check that finds nothing stays not ready; a new start replaces the old result.
    port_check_set_ports(PORT_CHECK_GSLB_TCP, {ktrltest::closed_loopback_port()});
    ASSERT_EQ(port_check_start_gslb("127.0.0.1"), PJ_SUCCESS);
    // No wait is needed: a check still running and one that has found nothing give the same code.
    EXPECT_EQ(port_check_get_gslb_tcp(&port), KTRL_EPORTNOTREADY);
    EXPECT_EQ(port_check_start_gen(""), KTRL_EINVAL);
    EXPECT_EQ(port_check_start_relay("127.0.0.1", 3), KTRL_EINVAL);
    port_check_stop_all();
    // Stopping also drops the relay port found earlier, so the getter is back to not ready.
    EXPECT_EQ(port_check_get_relay_tcp(&port), KTRL_EPORTNOTREADY);
}

} // namespace
