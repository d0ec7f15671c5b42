// Interop with a real registrar: Kamailio (started by the test on loopback with data/kamailio.cfg)
// registers the user agent and a second party built on the SIP stack's registration client, and
// relays MESSAGE between them in both directions, in text form.
#include "pjsua/pjsua.h"

#include "pjsip/sip_reg.h"
#include "pjsip/sip_stateful_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
const char* kKamailio = "/usr/sbin/kamailio";

// A loopback port free for both TCP and UDP (Kamailio listens on both).
int freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        int u = socket(AF_INET, SOCK_DGRAM, 0);
        bool udp_free = bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(u);
        close(s);
        if (udp_free)
            return ntohs(a.sin_port);
    }
    return 0;
}

bool accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Kamailio in the foreground ("-DD": its creator does not daemonize), in its own process group, stopped
// with SIGTERM to the group.
class Kamailio {
public:
    explicit Kamailio(int port)
    {
        dir_ = fs::path(OL_BINARY_DIR) / ("kamailio-run-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        std::string cfg = std::string(OL_TEST_DATA_DIR) + "/kamailio.cfg";
        std::string listen_tcp = "tcp:127.0.0.1:" + std::to_string(port);
        std::string listen_udp = "udp:127.0.0.1:" + std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int fd = open((dir_ / "kamailio.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execl(kKamailio, kKamailio, "-f", cfg.c_str(), "-DD", "-E", "-l", listen_tcp.c_str(), "-l",
                  listen_udp.c_str(), "-Y", dir_.c_str(), "-P", (dir_ / "k.pid").c_str(), "-m", "16", "-M", "4",
                  "-w", dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Kamailio()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool started() const { return pid_ > 0; }
    std::string log() const
    {
        std::string out;
        if (FILE* f = std::fopen((dir_ / "kamailio.log").c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

struct Interop;
Interop* g_fx = nullptr;

struct Interop : ::testing::Test {
    int kport = 0;
    pjsip_endpoint* b = nullptr; // the second party
    pjsip_module bmod;
    pjsip_regc* bregc = nullptr;
    int bRegCode = 0;
    std::vector<std::string> bReceived;
    int bSentCode = 0;
    std::vector<int> aRegCodes;
    std::vector<int> aImCodes;
    std::vector<std::string> aReceived;

    static pj_bool_t bOnRequest(pjsip_rx_data* rdata)
    {
        if (rdata->msg_info.msg->line.req.method.name != "MESSAGE")
            return PJ_FALSE;
        const pjsip_msg_body* body = rdata->msg_info.msg->body;
        g_fx->bReceived.emplace_back(body ? std::string(static_cast<const char*>(body->data), body->len) : "");
        pjsip_endpt_respond_stateless(g_fx->b, rdata, 200, {});
        return PJ_TRUE;
    }
    static void bOnReg(pjsip_regc_cbparam* p) { g_fx->bRegCode = p->code; }
    static void bOnSent(void*, pjsip_event* e) { g_fx->bSentCode = e->body.tsx_state.tsx->status_code; }
    static void aOnReg(pjsua_acc_id, pjsua_reg_info* info) { g_fx->aRegCodes.push_back(info->cbparam->code); }
    static void aOnStatus(pjsua_call_id, const std::string&, const std::string&, void*, int status, const std::string&,
                          pjsip_tx_data*, pjsip_rx_data*, pjsua_acc_id)
    {
        g_fx->aImCodes.push_back(status);
    }
    static void aOnPager(pjsua_call_id, const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string& body, pjsip_rx_data*, pjsua_acc_id)
    {
        g_fx->aReceived.push_back(body);
    }

    std::string route() const { return "<sip:127.0.0.1:" + std::to_string(kport) + ";transport=tcp;lr>"; }

    bool pumpUntil(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pjsua_handle_events(2);
            pj_time_val t{0, 2};
            pjsip_endpt_handle_events(b, &t);
        }
        return true;
    }
};

} // namespace

TEST_F(Interop, RegistersWithKamailioAndExchangesMessagesThroughIt)
{
    if (access(kKamailio, X_OK) != 0)
        GTEST_SKIP() << "kamailio is not installed (scripts/install-deps)";
    g_fx = this;
    kport = freePort();
    ASSERT_NE(kport, 0);
    Kamailio kamailio(kport);
    ASSERT_TRUE(kamailio.started());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(kport)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "kamailio did not start:\n" << kamailio.log();
        usleep(10000);
    }

    // Second party: user 2002 on the SIP stack.
    bmod.name = "mod-party-b";
    bmod.on_rx_request = &bOnRequest;
    ASSERT_EQ(pjsip_endpt_create(nullptr, "party-b", &b), PJ_SUCCESS);
    ASSERT_EQ(pjsip_tsx_layer_init_module(b), PJ_SUCCESS);
    ASSERT_EQ(pjsip_endpt_register_module(b, &bmod), PJ_SUCCESS);
    pj_sockaddr_in any;
    pj_sockaddr_in_init(&any, "127.0.0.1", 0);
    pjsip_tpfactory* blis = nullptr;
    ASSERT_EQ(pjsip_tcp_transport_start(b, any, &blis), PJ_SUCCESS);

    // The user agent: user 1001.
    ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
    pjsua_config cfg;
    cfg.thread_cnt = 0;
    cfg.outbound_proxy = {"sip:127.0.0.1:" + std::to_string(kport) + ";transport=tcp"};
    cfg.cb.on_reg_state2 = &aOnReg;
    cfg.cb.on_pager_status2 = &aOnStatus;
    cfg.cb.on_pager2 = &aOnPager;
    ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
    pjsua_transport_config tc;
    tc.bound_addr = "127.0.0.1";
    ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr), PJ_SUCCESS);
    ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
    pjsua_ktrl_set_edge_proxy_known(1);
    pjsua_acc_config ac;
    ac.id = "sip:1001@127.0.0.1";
    ac.reg_uri = "sip:127.0.0.1";
    pjsua_acc_id acc = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_acc_add(&ac, PJ_TRUE, &acc), PJ_SUCCESS);

    ASSERT_EQ(pjsip_regc_create(b, nullptr, &bOnReg, &bregc, nullptr), PJ_SUCCESS);
    ASSERT_EQ(pjsip_regc_init(bregc, "sip:127.0.0.1", "<sip:2002@127.0.0.1>", "<sip:2002@127.0.0.1>",
                              {"<sip:2002@127.0.0.1:" + std::to_string(blis->local_addr.port) + ";transport=tcp>"}, 300),
              PJ_SUCCESS);
    ASSERT_EQ(pjsip_regc_set_route_set(bregc, {route()}), PJ_SUCCESS);
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_regc_register(bregc, PJ_FALSE, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_regc_send(bregc, t), PJ_SUCCESS);

    ASSERT_TRUE(pumpUntil([&] { return !aRegCodes.empty() && bRegCode != 0; }));
    EXPECT_EQ(aRegCodes.back(), 200);
    EXPECT_EQ(bRegCode, 200);

    ASSERT_EQ(pjsua_im_send(acc, "sip:2002@127.0.0.1", "text/plain", "from 1001", nullptr, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return !aImCodes.empty(); }));
    EXPECT_EQ(aImCodes[0], 200);
    ASSERT_EQ(bReceived.size(), 1u);
    EXPECT_EQ(bReceived[0], "from 1001");

    pjsip_method m;
    pjsip_method_init_np(&m, "MESSAGE");
    ASSERT_EQ(pjsip_endpt_create_request(b, &m, "sip:1001@127.0.0.1", "<sip:2002@127.0.0.1>", "<sip:1001@127.0.0.1>", "",
                                         "", 1, "text/plain", "from 2002", &t),
              PJ_SUCCESS);
    pjsip_msg_add_hdr(t->msg, pjsip_parse_hdr(t->pool, "Route", pj_strdup_sv(t->pool, route())));
    ASSERT_EQ(pjsip_endpt_send_request(b, t, 0, nullptr, &bOnSent), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return bSentCode != 0; }));
    EXPECT_EQ(bSentCode, 200);
    ASSERT_EQ(aReceived.size(), 1u);
    EXPECT_EQ(aReceived[0], "from 2002");

    pjsua_acc_del(acc);
    pjsua_destroy();
    pjsip_regc_destroy(bregc);
    pjsip_tsx_layer_destroy(b);
    pjsip_endpt_destroy(b);
    g_fx = nullptr;
}
