// Interop with sipp on loopback: the stack answers sipp's REGISTER, OPTIONS and MESSAGE with server
// transactions, and sends its own through client transactions to a sipp server, over UDP and TCP. sipp is started by the test and stopped by its
// process id; waits are on conditions while the endpoint handles events.
#include "pjsip/sip_transaction.h"
#include "clone_paths.h"

#include "sip_endpoint_pair.h"
#include "sipp_process.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using oltest::freePort;
using oltest::kSipp;
using oltest::portInUse;
using oltest::SippProcess;

// Gives sipp an absolute scenario path: the directory string ends in a slash, so "uac.xml" lands
// directly behind it.
std::string scenario(const char* name) { return oltest::sourcePath("tests/engine/pjsip/data/sipp/") + name; }

// What the two module callbacks record and the test bodies read. requests is atomic and needs no
// lock; responses is appended to under lock.
struct Counters {
    std::atomic<int> requests{0};
    // In order of arrival. The client test sends its next request only after the previous answer,
    // so entry i belongs to request i.
    std::vector<std::pair<int, std::string>> responses; // code, CSeq method
    std::mutex lock;
};
// The module callbacks are plain functions without a user argument, so they reach the running
// fixture through these pointers.
Counters* g_counters = nullptr;
pjsip_endpoint* g_endpt = nullptr;

pjsip_module* g_user = nullptr;

// New requests get a server transaction answering 200; retransmissions are absorbed by it.
pj_bool_t answer200(pjsip_rx_data* rdata)
{
    std::string_view m = rdata->msg_info.msg->line.req.method.name;
    // PJ_FALSE leaves the request to other modules; only the three methods of the scenario are
    // claimed here.
    if (m != "REGISTER" && m != "OPTIONS" && m != "MESSAGE")
        return PJ_FALSE;
    ++g_counters->requests;
    pjsip_transaction* tsx = nullptr;
    EXPECT_EQ(pjsip_tsx_create_uas(g_user, rdata, &tsx), PJ_SUCCESS);
    // EXPECT_EQ does not leave the function, so a failed creation must be caught here. The request
    // still counts as handled.
    if (!tsx)
        return PJ_TRUE;
    // The transaction must take in the request that created it before it can send a response.
    pjsip_tsx_recv_msg(tsx, rdata);
    pjsip_tx_data* resp = nullptr;
    EXPECT_EQ(pjsip_endpt_create_response(g_endpt, rdata, 200, {}, &resp), PJ_SUCCESS);
    EXPECT_EQ(pjsip_tsx_send_msg(tsx, resp), PJ_SUCCESS);
    return PJ_TRUE;
}

// Final answers to our client transactions.
void recordResponse(pjsip_transaction* tsx, pjsip_event* ev)
{
    // Only a received final response to a request of ours passes. A timeout also ends a client
    // transaction, but its event type is not RX_MSG, so it is not mistaken for an answer.
    if (tsx->role != PJSIP_ROLE_UAC || ev->body.tsx_state.type != PJSIP_EVENT_RX_MSG || tsx->status_code < 200 ||
        (tsx->state != PJSIP_TSX_STATE_COMPLETED && tsx->state != PJSIP_TSX_STATE_TERMINATED))
        return;
    std::lock_guard lock(g_counters->lock);
    g_counters->responses.emplace_back(tsx->status_code, std::string(tsx->method.name));
}

// The parameter picks the transport: false is UDP, true is TCP. Each test gets a fresh endpoint,
// module and counters, so counts start at zero.
class SippInterop : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A skip here also skips the test body, but TearDown still runs and finds endpt null.
        if (access(kSipp.c_str(), X_OK) != 0)
            GTEST_SKIP() << "sipp is not installed";
        ASSERT_EQ(pjsip_endpt_create(nullptr, "interop", &endpt), PJ_SUCCESS);
        // The globals are set before the module is registered, because from then on its callbacks
        // may use them.
        g_endpt = endpt;
        g_counters = &counters;
        mod.name = "mod-interop";
        mod.priority = PJSIP_MOD_PRIORITY_APPLICATION;
        mod.on_rx_request = &answer200;
        mod.on_tsx_state = &recordResponse;
        g_user = &mod;
        ASSERT_EQ(pjsip_tsx_layer_init_module(endpt), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(endpt, &mod), PJ_SUCCESS);
    }
    void TearDown() override
    {
        if (endpt) {
            pjsip_tsx_layer_destroy(endpt);
            pjsip_endpt_destroy(endpt);
        }
        // Cleared after the endpoint is gone, since the callbacks dereference them without a null
        // check.
        g_endpt = nullptr;
        g_counters = nullptr;
    }
    // Handles events until cond holds or about 20 s pass.
    bool pumpUntil(const std::function<bool()>& cond)
    {
        // The stack makes progress only inside the poll step, so cond must return at once and
        // never block.
        return oltest::pumpUntil(cond, [&] { oltest::pollEndpoint(endpt, 10); }, 20000);
    }
    pj_sockaddr_in local(int port)
    {
        pj_sockaddr_in a;
        pj_sockaddr_in_init(&a, "127.0.0.1", port);
        return a;
    }

    pjsip_endpoint* endpt = nullptr;
    pjsip_module mod;
    Counters counters;
};

} // namespace

TEST_P(SippInterop, AnswersSippClientRequests)
{
    const bool tcp = GetParam();
    // The stack listens before sipp starts, so sipp's first request finds an open port.
    int port = freePort();
    if (tcp)
        ASSERT_EQ(pjsip_tcp_transport_start(endpt, local(port), nullptr), PJ_SUCCESS);
    else
        ASSERT_EQ(pjsip_udp_transport_start(endpt, local(port), nullptr), PJ_SUCCESS);
    int sippPort = freePort();
    // "-m 1" ends sipp after one call, and "-timeout 20" ends it if the call hangs. "u1" and "t1"
    // mean a single UDP or TCP socket.
    SippProcess sipp({"-sf", scenario("uac.xml"), "127.0.0.1:" + std::to_string(port), "-t", tcp ? "t1" : "u1", "-i",
                      "127.0.0.1", "-p", std::to_string(sippPort), "-m", "1", "-timeout", "20", "-nostdin",
                      "-trace_err"});
    ASSERT_TRUE(sipp.started());
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); })) << "sipp did not finish; " << sipp.log();
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
    EXPECT_GE(counters.requests.load(), 3);
}

TEST_P(SippInterop, SendsRequestsToSippServer)
{
    const bool tcp = GetParam();
    int sippPort = freePort();
    SippProcess sipp({"-sf", scenario("uas.xml"), "-t", tcp ? "t1" : "u1", "-i", "127.0.0.1", "-p",
                      std::to_string(sippPort), "-m", "1", "-timeout", "20", "-nostdin", "-trace_err"});
    ASSERT_TRUE(sipp.started());
    // The sipp.poll() half ends the wait early if sipp exits before it binds its port.
    ASSERT_TRUE(pumpUntil([&] { return portInUse(tcp, sippPort) || sipp.poll(); }));
    // Port 0 lets the system choose. Both transports are started in either mode; the target URI
    // decides which one carries the requests.
    ASSERT_EQ(pjsip_udp_transport_start(endpt, local(0), nullptr), PJ_SUCCESS);
    ASSERT_EQ(pjsip_tcp_transport_start(endpt, local(0), nullptr), PJ_SUCCESS);

    std::string target = "sip:bob@127.0.0.1:" + std::to_string(sippPort) + (tcp ? ";transport=tcp" : "");
    // All three requests share one Call-ID, because sipp assigns messages to calls by it and "-m
    // 1" allows a single call.
    const std::string callId = pjsip_generate_unique();
    // The null slot stands for MESSAGE, whose method object is built below.
    const pjsip_method* methods[] = {&pjsip_register_method, &pjsip_options_method, nullptr};
    pjsip_method message;
    pjsip_method_init_np(&message, "MESSAGE");
    for (int i = 0; i < 3; ++i) {
        const pjsip_method* m = methods[i] ? methods[i] : &message;
        pjsip_tx_data* tdata = nullptr;
        // CSeq runs 1, 2, 3, and only the third request, the MESSAGE, carries a body.
        ASSERT_EQ(pjsip_endpt_create_request(endpt, m, target, "<sip:alice@127.0.0.1>", "<sip:bob@127.0.0.1>",
                                             "<sip:alice@127.0.0.1>", callId, i + 1, i == 2 ? "text/plain" : "",
                                             i == 2 ? "hello from the stack" : "", &tdata),
                  PJ_SUCCESS);
        pjsip_transaction* tsx = nullptr;
        // Naming mod as the transaction user is what brings its state changes to recordResponse.
        ASSERT_EQ(pjsip_tsx_create_uac(&mod, tdata, &tsx), PJ_SUCCESS);
        ASSERT_EQ(pjsip_tsx_send_msg(tsx, tdata), PJ_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard lock(counters.lock);
            return counters.responses.size() > static_cast<size_t>(i);
        })) << "no answer to " << m->name;
        EXPECT_EQ(counters.responses[static_cast<size_t>(i)].first, 200);
        EXPECT_EQ(counters.responses[static_cast<size_t>(i)].second, m->name);
    }
    ASSERT_TRUE(pumpUntil([&] { return sipp.poll(); }));
    EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
}

INSTANTIATE_TEST_SUITE_P(Loopback, SippInterop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Tcp") : std::string("Udp"); });

// Every sipp run writes a file of its own, named after the test and the scenario, so a later run never overwrites
// a failure's evidence; a failed run's file stays with what sipp said (here: a scenario file that is not there).
TEST(SippRunLogs, EachRunWritesItsOwnFileAndAFailedRunKeepsIt)
{
    const std::string missing = "/nonexistent/missing_scenario.xml";
    std::vector<std::string> paths;
    for (int run = 0; run < 2; ++run) {
        SippProcess sipp({"-sf", missing, "-nostdin"});
        ASSERT_TRUE(sipp.started());
        ASSERT_TRUE(oltest::waitUntil([&] { return sipp.poll(); }, 20000));
        EXPECT_NE(sipp.exitCode(), 0);
        // Taken before sipp is destroyed at the end of the pass. The files are opened after the
        // loop, so they must outlive their SippProcess.
        paths.push_back(sipp.logPath());
    }
    EXPECT_NE(paths[0], paths[1]) << "the same scenario twice in one test";
    for (const std::string& path : paths) {
        EXPECT_NE(path.find("SippRunLogs.EachRunWritesItsOwnFileAndAFailedRunKeepsIt-missing_scenario-"), std::string::npos)
            << path;
        std::ifstream in(path);
        ASSERT_TRUE(in) << "kept after the failed run: " << path;
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(missing), std::string::npos) << text.str();
        // This failure was intended, so its evidence is removed after the checks.
        std::remove(path.c_str());
    }
}
