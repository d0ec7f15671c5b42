// devserver's discovery service asked with the engine's discovery client (TCP and UDP), its settings and
// refusals, and the engine log upload posted by the engine's uploader.
#include "sip_devserver.h"

#include "pjgslb/gslb_client.h"
#include "pjktrl-util/log_upload.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

// The returned status tells only whether an answer came. A refusal can arrive as PJ_SUCCESS with a
// non-zero `server_info_rsp.result`, so callers check both, the status first.
pj_status_t ask(int port, gslb_transport transport, gslb_msg* rsp)
{
    gslb_server server{"127.0.0.1", static_cast<std::uint16_t>(port), transport};
    gslb_msg req;
    gslb_msg_create(&req, GSLB_MSG_SERVER_INFO_REQUEST, 1);
    req.server_info_req.server_type = 6;
    return gslb_query(server, req, rsp, 5000);
}

// Inflates in one call and returns the text only when the stream reached its end. Cut, damaged or
// empty input gives an empty string, and so does content over 65,536 bytes, the size of the
// buffer. An empty result therefore can't be told from an empty file: compare with content that
// isn't empty.
std::string gunzip(const std::string& gz)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer. With MAX_WBITS
    // alone it expects the zlib wrapper and fails on a .gz file.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return {};
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    // Cuts the zero padding off: the 20 bytes of the upload test's log leave a string of 20, not
    // 65,536, which the comparison needs.
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

// Binary mode keeps CRLF and the gzip bytes as they are on disk. A file that can't be opened reads
// as an empty string.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(DevserverDiscovery, AnswersWithTheEdgeTheLogServerAndTheSettingsOverTcpAndUdp)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    for (gslb_transport t : {gslb_transport::tcp, gslb_transport::udp}) {
        SCOPED_TRACE(t == gslb_transport::tcp ? "tcp" : "udp");
        gslb_msg rsp;
        ASSERT_EQ(ask(server.discoveryPort(), t, &rsp), PJ_SUCCESS);
        EXPECT_EQ(rsp.type, GSLB_MSG_SERVER_INFO_RESPONSE);
        EXPECT_EQ(rsp.server_info_rsp.result, 0);
        EXPECT_EQ(rsp.server_info_rsp.edge_proxy, "127.0.0.1:" + std::to_string(server.edgePort()));
        EXPECT_EQ(rsp.server_info_rsp.log_server, "127.0.0.1:" + std::to_string(server.httpPort()));
        EXPECT_EQ(rsp.server_info_rsp.use_sip_bin, 0u);
        EXPECT_EQ(rsp.server_info_rsp.nat_strategy, 0);
    }
    // Changes the running server: the next query must show the new values without a restart.
    server.setSip({{"use_sip_bin", 1}, {"nat_strategy", 1}, {"relay", "127.0.0.1:9"}});
    gslb_msg rsp;
    ASSERT_EQ(ask(server.discoveryPort(), gslb_transport::tcp, &rsp), PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.use_sip_bin, 1u);
    EXPECT_EQ(rsp.server_info_rsp.nat_strategy, 1);
    EXPECT_EQ(rsp.server_info_rsp.relay, "127.0.0.1:9");
}

// The setting comes from the environment here, with no setSip call, so the very first answer must
// already carry it.
TEST(DevserverDiscovery, TheBinaryFormIsOnFromTheStartWhenTheServerIsStartedSo)
{
    // scripts/run starts the server this way: clients speak the binary form from their first answer on.
    oltest::SipDevServer server("devserver-test-salt", 30000, {{"OL_DEVSERVER_USE_SIP_BIN", "1"}});
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    gslb_msg rsp;
    ASSERT_EQ(ask(server.discoveryPort(), gslb_transport::udp, &rsp), PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.use_sip_bin, 1u);
}

// One count of refusals serves both transports: two TCP queries and one datagram use up the 3, and
// the fourth query is answered. A refused TCP query shows as a closed connection. UDP has none to
// close, so there the refusal is an answer with result 1.
TEST(DevserverDiscovery, RefusesTheGivenNumberOfRequestsThenAnswers)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    server.setSip({{"refuse", 3}});
    gslb_msg rsp;
    EXPECT_EQ(ask(server.discoveryPort(), gslb_transport::tcp, &rsp), PJ_GSLB_ECLOSED);
    EXPECT_EQ(ask(server.discoveryPort(), gslb_transport::tcp, &rsp), PJ_GSLB_ECLOSED);
    ASSERT_EQ(ask(server.discoveryPort(), gslb_transport::udp, &rsp), PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.result, 1) << "a refused datagram is answered with a failure";
    ASSERT_EQ(ask(server.discoveryPort(), gslb_transport::tcp, &rsp), PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.result, 0);
    // Refused requests count too: 2 over TCP, 1 over UDP and the answered one make 4.
    EXPECT_EQ(server.info()["discovery_requests"], 4);
}

TEST(DevserverLogUpload, StoresTheEnginesGzipUnderTheNumber)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    const std::filesystem::path log = std::filesystem::path(server.dataDir()).parent_path() / "event_20261216_1.log";
    const std::string content = "line one\r\nline two\r\n";
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before the uploader opens the file.
    std::ofstream(log, std::ios::binary) << content;

    ktrl_log_upload_param p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(server.httpPort());
    p.file = log.string();
    p.number = "13800000000";
    ASSERT_EQ(ktrl_log_upload(p), PJ_SUCCESS);
    // The number becomes the folder and ".gz" is added to the log's own name.
    const auto stored = std::filesystem::path(server.dataDir()) / "logs" / "13800000000" / "event_20261216_1.log.gz";
    ASSERT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(gunzip(readFile(stored)), content);
}

TEST(DevserverLogUpload, RefusesNamesThatLeaveTheFolderAndContentThatIsNotGzip)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    std::string gz;
    ASSERT_EQ(ktrl_log_gzip("x", &gz), PJ_SUCCESS);
    // Each row breaks one rule and keeps the rest valid. The name rows carry real gzip, so their
    // 400 can't come from the content.
    struct Row {
        const char* name;
        std::string number, file, content;
    } rows[] = {
        {"parent folder in the file name", "1", "../escape.gz", gz},
        {"parent folder as the number", "..", "ok.gz", gz},
        {"slash in the number", "a/b", "ok.gz", gz},
        {"hidden file", "1", ".hidden.gz", gz},
        {"not gzip", "1", "plain.gz", "plain text"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        httplib::Client c("127.0.0.1", server.httpPort());
        c.set_read_timeout(30, 0);
        // The file part is declared as gzip in every row, so the plain text has to be found out by
        // its bytes, not by its declared type.
        httplib::MultipartFormDataItems items = {{"no", r.number, "", ""}, {"file", r.content, r.file, "application/gzip"}};
        auto res = c.Post("/log/upload", items);
        // The result is empty when no HTTP answer came: a refusal has to be an answer, not a
        // dropped connection.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.dataDir()) / "escape.gz"));
    // This row's name and number are acceptable, so only the content check keeps the file from
    // being stored.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.dataDir()) / "logs" / "1" / "plain.gz"));
}

} // namespace
