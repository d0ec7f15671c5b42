// Candidate gathering against real servers and two of our stream transports checking each other:
// devserver's STUN binding service gives a server-reflexive candidate; an unreachable STUN server
// leaves host candidates only (the flag the call's media creation reads); with the direct path
// blocked, two transports allocated on coturn connect on a relayed pair and carry data.
#include "coturn_process.h"
#include "pjnath/errno.h"
#include "pjnath/ice_strans.h"
#include "sip_devserver.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Transport {
    pj_ice_strans* ice = nullptr;
    std::atomic<int> init_status{-1};
    std::atomic<int> nego_status{-1};
    std::mutex mu;
    std::vector<std::string> rx;

    Transport(pj_ice_strans_cfg cfg, unsigned comps = 1)
    {
        pj_ice_strans_cb cb;
        cb.on_ice_complete = [this](pj_ice_strans*, pj_ice_strans_op op, pj_status_t st) {
            if (op == PJ_ICE_STRANS_OP_INIT)
                init_status = st;
            else if (op == PJ_ICE_STRANS_OP_NEGOTIATION)
                nego_status = st;
        };
        cb.on_rx_data = [this](pj_ice_strans*, unsigned, void* pkt, pj_size_t len, const sockaddr_in&) {
            std::lock_guard<std::mutex> g(mu);
            rx.emplace_back(static_cast<char*>(pkt), len);
        };
        EXPECT_EQ(pj_ice_strans_create(nullptr, cfg, comps, nullptr, cb, &ice), PJ_SUCCESS);
    }
    ~Transport() { pj_ice_strans_destroy(ice); }
    bool got(const std::string& what)
    {
        std::lock_guard<std::mutex> g(mu);
        for (const auto& r : rx)
            if (r == what)
                return true;
        return false;
    }
    std::vector<pj_ice_sess_cand> cands(unsigned comp = 1)
    {
        std::vector<pj_ice_sess_cand> out;
        pj_ice_strans_enum_cands(ice, comp, &out, nullptr);
        return out;
    }
};

// Keeps the loop busy with a job of its own until release() (or the end of the scope).
class LoopHeld {
public:
    explicit LoopHeld(pj_stun_config* loop)
    {
        pj_stun_config_post(loop, [busy = busy_, released = released_] {
            *busy = true;
            released.wait();
        });
    }
    ~LoopHeld() { release(); }
    // True once the loop runs the job.
    bool busy() { return oltest::waitUntil([&] { return busy_->load(); }); }
    void release()
    {
        if (!done_)
            release_.set_value();
        done_ = true;
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    bool done_ = false;
};

class IceServers : public ::testing::Test {
protected:
    // Once both have gathered: A's session controlling, B's controlled, and the credentials each drew.
    static void pairSessions(Transport& a, Transport& b, std::string* au, std::string* ap, std::string* bu,
                             std::string* bp)
    {
        ASSERT_TRUE(oltest::waitUntil([&] { return a.init_status != -1 && b.init_status != -1; }));
        ASSERT_EQ(pj_ice_strans_init_ice(a.ice, PJ_ICE_SESS_ROLE_CONTROLLING, "", ""), PJ_SUCCESS);
        ASSERT_EQ(pj_ice_strans_init_ice(b.ice, PJ_ICE_SESS_ROLE_CONTROLLED, "", ""), PJ_SUCCESS);
        ASSERT_EQ(pj_ice_strans_get_ufrag_pwd(a.ice, au, ap), PJ_SUCCESS);
        ASSERT_EQ(pj_ice_strans_get_ufrag_pwd(b.ice, bu, bp), PJ_SUCCESS);
    }
    void SetUp() override { ASSERT_EQ(pj_stun_config_create("icesrv", &loop), PJ_SUCCESS); }
    void TearDown() override { pj_stun_config_destroy(loop); }
    pj_ice_strans_cfg baseCfg()
    {
        pj_ice_strans_cfg cfg;
        cfg.stun_cfg = loop;
        cfg.bound_addr = pj_sockaddr_in_make("127.0.0.1", 0);
        return cfg;
    }
    pj_stun_config* loop = nullptr;
};

TEST_F(IceServers, DevserverStunGivesAServerReflexiveCandidate)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady() && server.stunPort() > 0) << server.errorLog();
    auto cfg = baseCfg();
    cfg.stun_server = pj_sockaddr_in_make("127.0.0.1", static_cast<pj_uint16_t>(server.stunPort()));
    Transport t(cfg);
    ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; }));
    ASSERT_EQ(t.init_status, PJ_SUCCESS);
    EXPECT_FALSE(pj_ice_strans_is_hostcand_only(t.ice));
    const auto cands = t.cands();
    ASSERT_EQ(cands.size(), 2u);
    EXPECT_EQ(cands[0].type, PJ_ICE_CAND_TYPE_HOST);
    EXPECT_EQ(cands[1].type, PJ_ICE_CAND_TYPE_SRFLX);
    // On loopback the service sees the socket's own address.
    EXPECT_TRUE(pj_sockaddr_equal(cands[1].addr, cands[0].addr));
    EXPECT_TRUE(pj_sockaddr_equal(cands[1].rel_addr, cands[0].addr));
    pj_ice_sess_cand def;
    ASSERT_EQ(pj_ice_strans_get_def_cand(t.ice, 1, &def), PJ_SUCCESS);
    EXPECT_EQ(def.type, PJ_ICE_CAND_TYPE_SRFLX);
}

// The host candidates come from the bound address, else from the list the caller keeps (read once for many
// transports), else from the interfaces read at the creation.
TEST_F(IceServers, HostCandidatesFollowTheBoundAddressTheGivenListOrTheInterfaces)
{
    const in_addr a = pj_sockaddr_in_make("192.0.2.7", 0).sin_addr;
    const in_addr b = pj_sockaddr_in_make("198.51.100.9", 0).sin_addr;
    const in_addr lo = pj_sockaddr_in_make("127.0.0.1", 0).sin_addr;
    struct Case {
        const char* what;
        const char* bound;
        std::vector<in_addr> list;
        std::vector<in_addr> hosts;
    };
    const Case cases[] = {
        {"bound address", "127.0.0.1", {a}, {lo}},
        {"given list", "0.0.0.0", {a, b}, {a, b}},
        {"interfaces", "0.0.0.0", {}, pj_ice_strans_interface_addrs()},
    };
    for (const Case& c : cases) {
        auto cfg = baseCfg();
        cfg.bound_addr = pj_sockaddr_in_make(c.bound, 0);
        cfg.host_addrs = c.list;
        Transport t(cfg, 2);
        ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; })) << c.what;
        for (unsigned comp : {1u, 2u}) {
            const auto cands = t.cands(comp);
            ASSERT_EQ(cands.size(), c.hosts.size()) << c.what;
            for (std::size_t i = 0; i < cands.size(); ++i) {
                EXPECT_EQ(cands[i].type, PJ_ICE_CAND_TYPE_HOST) << c.what;
                EXPECT_EQ(cands[i].addr.sin_addr.s_addr, c.hosts[i].s_addr) << c.what << " " << i;
                EXPECT_NE(cands[i].addr.sin_port, 0) << c.what;
            }
        }
    }
}

// The credentials a call's description carries are read while the loop is busy with other work: the
// reader does not queue behind it. Before the session exists there are none.
TEST_F(IceServers, CredentialsAreReadWithoutWaitingForTheLoop)
{
    Transport t(baseCfg());
    ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; }));
    std::string ufrag, pwd;
    EXPECT_EQ(pj_ice_strans_get_ufrag_pwd(t.ice, &ufrag, &pwd), PJNATH_ENOICE);
    ASSERT_EQ(pj_ice_strans_init_ice(t.ice, PJ_ICE_SESS_ROLE_CONTROLLING, "ufragA", "passwordOfA"), PJ_SUCCESS);

    LoopHeld held(loop);
    ASSERT_TRUE(held.busy());
    auto read = std::async(std::launch::async, [&] { return pj_ice_strans_get_ufrag_pwd(t.ice, &ufrag, &pwd); });
    const bool readWhileBusy =
        oltest::waitUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    held.release();
    EXPECT_TRUE(readWhileBusy);
    EXPECT_EQ(read.get(), PJ_SUCCESS);
    EXPECT_EQ(ufrag, "ufragA");
    EXPECT_EQ(pwd, "passwordOfA");
}

// Starting the checks returns while the loop is busy (a call's media start does not wait for it) and
// the transport counts as checking at once; the checks then run and two transports connect. What the
// peer gave that cannot start checks is refused at once and leaves the transport as it was.
TEST_F(IceServers, StartedChecksDoNotWaitForTheLoopAndStillConnect)
{
    Transport a(baseCfg()), b(baseCfg());
    std::string au, ap, bu, bp;
    pairSessions(a, b, &au, &ap, &bu, &bp);
    ASSERT_FALSE(HasFatalFailure());
    const auto acands = a.cands(), bcands = b.cands();

    struct Refused {
        const char* what;
        std::string ufrag, pwd;
        std::vector<pj_ice_sess_cand> cands;
        pj_status_t status;
    };
    const Refused refused[] = {
        {"no user fragment", "", bp, bcands, PJ_EINVAL},
        {"no password", bu, "", bcands, PJ_EINVAL},
        {"too many candidates", bu, bp, std::vector<pj_ice_sess_cand>(PJ_ICE_MAX_CAND * 2 + 1, bcands[0]), PJ_ETOOMANY},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(pj_ice_strans_start_ice(a.ice, r.ufrag, r.pwd, r.cands), r.status) << r.what;
        EXPECT_EQ(pj_ice_strans_get_state(a.ice), PJ_ICE_STRANS_STATE_SESS_READY) << r.what;
    }

    LoopHeld held(loop);
    ASSERT_TRUE(held.busy());
    auto start = std::async(std::launch::async, [&] {
        return std::make_pair(pj_ice_strans_start_ice(b.ice, au, ap, acands), pj_ice_strans_start_ice(a.ice, bu, bp, bcands));
    });
    const bool startedWhileBusy =
        oltest::waitUntil([&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const bool checkingAtOnce = pj_ice_strans_get_state(a.ice) == PJ_ICE_STRANS_STATE_NEGO &&
                                pj_ice_strans_get_state(b.ice) == PJ_ICE_STRANS_STATE_NEGO;
    held.release();
    EXPECT_TRUE(startedWhileBusy);
    EXPECT_TRUE(checkingAtOnce);
    const auto started = start.get();
    EXPECT_EQ(started.first, PJ_SUCCESS);
    EXPECT_EQ(started.second, PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return a.nego_status != -1 && b.nego_status != -1; }, 20000));
    EXPECT_EQ(a.nego_status, PJ_SUCCESS);
    EXPECT_EQ(b.nego_status, PJ_SUCCESS);
    EXPECT_TRUE(pj_ice_strans_sess_is_complete(a.ice));
    EXPECT_TRUE(pj_ice_strans_sess_is_complete(b.ice));
}

// A transport told the role of its session makes the session itself when its gathering ends, before it reports
// the candidates: the report finds it ready with drawn credentials, and the first init_ice takes it without a
// trip to the loop when the role is the same (else with the role changed, or a new session for credentials of
// the caller's own). Two transports with such sessions connect.
TEST_F(IceServers, ASessionMadeWhenTheGatheringEndsIsTakenWithoutWaitingForTheLoop)
{
    struct Case {
        const char* what;
        pj_ice_sess_role made, asked;
        std::string ufrag, pwd; // empty: the drawn ones stay
        bool withoutLoop;
    };
    const Case cases[] = {
        {"the role it was made with", PJ_ICE_SESS_ROLE_CONTROLLED, PJ_ICE_SESS_ROLE_CONTROLLED, "", "", true},
        {"the other role", PJ_ICE_SESS_ROLE_CONTROLLING, PJ_ICE_SESS_ROLE_CONTROLLED, "", "", false},
        {"credentials of its own", PJ_ICE_SESS_ROLE_CONTROLLING, PJ_ICE_SESS_ROLE_CONTROLLING, "ufragA", "passwordOfA",
         false},
    };
    for (const Case& c : cases) {
        auto cfg = baseCfg();
        cfg.session_role = c.made;
        Transport t(cfg, 2);
        ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; })) << c.what;
        ASSERT_EQ(t.init_status, PJ_SUCCESS) << c.what;
        EXPECT_EQ(pj_ice_strans_get_state(t.ice), PJ_ICE_STRANS_STATE_SESS_READY) << c.what;
        EXPECT_TRUE(pj_ice_strans_made_ahead(t.ice)) << c.what;
        EXPECT_EQ(pj_ice_strans_get_role(t.ice), c.made) << c.what;
        std::string drawnUfrag, drawnPwd;
        ASSERT_EQ(pj_ice_strans_get_ufrag_pwd(t.ice, &drawnUfrag, &drawnPwd), PJ_SUCCESS) << c.what;
        EXPECT_FALSE(drawnUfrag.empty() || drawnPwd.empty()) << c.what;

        if (c.withoutLoop) {
            LoopHeld held(loop);
            ASSERT_TRUE(held.busy());
            auto init = std::async(std::launch::async, [&] { return pj_ice_strans_init_ice(t.ice, c.asked, "", ""); });
            const bool tookWhileBusy =
                oltest::waitUntil([&] { return init.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            held.release();
            EXPECT_TRUE(tookWhileBusy) << c.what;
            EXPECT_EQ(init.get(), PJ_SUCCESS) << c.what;
        } else {
            EXPECT_EQ(pj_ice_strans_init_ice(t.ice, c.asked, c.ufrag, c.pwd), PJ_SUCCESS) << c.what;
        }
        EXPECT_FALSE(pj_ice_strans_made_ahead(t.ice)) << c.what;
        EXPECT_EQ(pj_ice_strans_get_state(t.ice), PJ_ICE_STRANS_STATE_SESS_READY) << c.what;
        EXPECT_EQ(pj_ice_strans_get_role(t.ice), c.asked) << c.what;
        std::string ufrag, pwd;
        ASSERT_EQ(pj_ice_strans_get_ufrag_pwd(t.ice, &ufrag, &pwd), PJ_SUCCESS) << c.what;
        EXPECT_EQ(ufrag, c.ufrag.empty() ? drawnUfrag : c.ufrag) << c.what;
        EXPECT_EQ(pwd, c.pwd.empty() ? drawnPwd : c.pwd) << c.what;
        // Taken once: a further request finds the session made, as for any transport.
        EXPECT_EQ(pj_ice_strans_init_ice(t.ice, c.asked, "", ""), PJ_EINVALIDOP) << c.what;
    }

    auto controlling = baseCfg(), controlled = baseCfg();
    controlling.session_role = PJ_ICE_SESS_ROLE_CONTROLLING;
    controlled.session_role = PJ_ICE_SESS_ROLE_CONTROLLED;
    Transport a(controlling), b(controlled);
    std::string au, ap, bu, bp;
    pairSessions(a, b, &au, &ap, &bu, &bp);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pj_ice_strans_start_ice(b.ice, au, ap, a.cands()), PJ_SUCCESS);
    ASSERT_EQ(pj_ice_strans_start_ice(a.ice, bu, bp, b.cands()), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return a.nego_status != -1 && b.nego_status != -1; }, 20000));
    EXPECT_EQ(a.nego_status, PJ_SUCCESS);
    EXPECT_EQ(b.nego_status, PJ_SUCCESS);
}

// With a server to ask, the transport's creation does not wait for the loop (a call's set-up goes on with its
// other line meanwhile): it returns while the loop is busy, with its sockets bound, its host candidates listed and
// a binding request out per component (their retransmission timers armed), and gathers once the loop is free. A
// port that cannot be had still fails the creation itself, and leaves no timer behind: here the second component
// cannot have the port the first one took, after the first one's STUN session was made.
TEST_F(IceServers, ATransportWithAServerToAskIsMadeWithoutWaitingForTheLoop)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady() && server.stunPort() > 0) << server.errorLog();
    auto cfg = baseCfg();
    cfg.stun_server = pj_sockaddr_in_make("127.0.0.1", static_cast<pj_uint16_t>(server.stunPort()));
    cfg.session_role = PJ_ICE_SESS_ROLE_CONTROLLING;

    auto onOnePort = cfg;
    {
        asio::io_context io;
        asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        onOnePort.bound_addr = pj_sockaddr_in_make("127.0.0.1", probe.local_endpoint().port());
    }

    std::unique_ptr<Transport> t;
    pj_status_t refused = PJ_SUCCESS;
    size_t armedBefore = 0, armedAfter = 0;
    {
        LoopHeld held(loop);
        ASSERT_TRUE(held.busy());
        auto make = std::async(std::launch::async, [&] {
            t = std::make_unique<Transport>(cfg, 2);
            armedBefore = pj_timer_heap_count(loop->timer_heap);
            pj_ice_strans* none = nullptr;
            refused = pj_ice_strans_create(nullptr, onOnePort, 2, nullptr, pj_ice_strans_cb{}, &none);
            armedAfter = pj_timer_heap_count(loop->timer_heap);
        });
        const bool madeWhileBusy =
            oltest::waitUntil([&] { return make.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        if (madeWhileBusy) {
            EXPECT_EQ(armedBefore, 2u); // the two binding requests' retransmissions
            EXPECT_EQ(armedAfter, armedBefore);
            EXPECT_EQ(pj_ice_strans_get_state(t->ice), PJ_ICE_STRANS_STATE_INIT);
            EXPECT_EQ(t->init_status, -1); // nothing gathered before the loop runs
            for (unsigned comp : {1u, 2u}) {
                const auto cands = t->cands(comp);
                ASSERT_EQ(cands.size(), 1u) << comp;
                EXPECT_EQ(cands[0].type, PJ_ICE_CAND_TYPE_HOST) << comp;
                EXPECT_NE(cands[0].addr.sin_port, 0) << comp;
            }
        }
        held.release();
        make.get();
        ASSERT_TRUE(madeWhileBusy);
    }
    EXPECT_EQ(refused, PJ_STATUS_FROM_OS(EADDRINUSE));

    ASSERT_TRUE(oltest::waitUntil([&] { return t->init_status != -1; }));
    ASSERT_EQ(t->init_status, PJ_SUCCESS);
    EXPECT_FALSE(pj_ice_strans_is_hostcand_only(t->ice));
    EXPECT_TRUE(pj_ice_strans_made_ahead(t->ice));
    for (unsigned comp : {1u, 2u}) {
        const auto cands = t->cands(comp);
        ASSERT_EQ(cands.size(), 2u) << comp;
        EXPECT_EQ(cands[1].type, PJ_ICE_CAND_TYPE_SRFLX) << comp;
        EXPECT_TRUE(pj_sockaddr_equal(cands[1].rel_addr, cands[0].addr)) << comp;
    }

    // It connects with a transport made the same way.
    cfg.session_role = PJ_ICE_SESS_ROLE_CONTROLLED;
    Transport b(cfg, 2);
    std::string au, ap, bu, bp;
    pairSessions(*t, b, &au, &ap, &bu, &bp);
    ASSERT_FALSE(HasFatalFailure());
    auto both = [](Transport& x) {
        auto all = x.cands(1), second = x.cands(2);
        all.insert(all.end(), second.begin(), second.end());
        return all;
    };
    ASSERT_EQ(pj_ice_strans_start_ice(b.ice, au, ap, both(*t)), PJ_SUCCESS);
    ASSERT_EQ(pj_ice_strans_start_ice(t->ice, bu, bp, both(b)), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return t->nego_status != -1 && b.nego_status != -1; }, 20000));
    EXPECT_EQ(t->nego_status, PJ_SUCCESS);
    EXPECT_EQ(b.nego_status, PJ_SUCCESS);
}

TEST_F(IceServers, UnreachableStunLeavesHostCandidatesOnly)
{
    loop->rto_msec = 10; // the binding gives up after its seven tries sooner
    auto cfg = baseCfg();
    cfg.stun_server = pj_sockaddr_in_make("127.0.0.1", static_cast<pj_uint16_t>(oltest::freePort()));
    Transport t(cfg, 2);
    ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; }));
    EXPECT_EQ(t.init_status, PJ_SUCCESS);
    EXPECT_TRUE(pj_ice_strans_is_hostcand_only(t.ice));
    EXPECT_EQ(t.cands(1).size(), 1u);
    EXPECT_EQ(t.cands(2).size(), 1u);
}

TEST_F(IceServers, TurnFailureDuringGathering)
{
    loop->rto_msec = 10;
    for (bool ignore : {false, true}) {
        auto cfg = baseCfg();
        cfg.use_turn = true;
        cfg.turn.server = pj_sockaddr_in_make("127.0.0.1", static_cast<pj_uint16_t>(oltest::freePort()));
        cfg.turn.username = "nobody";
        cfg.turn.password = "nothing";
        cfg.turn.ignore_error = ignore;
        Transport t(cfg);
        ASSERT_TRUE(oltest::waitUntil([&] { return t.init_status != -1; })) << ignore;
        if (ignore) {
            EXPECT_EQ(t.init_status, PJ_SUCCESS);
            EXPECT_TRUE(pj_ice_strans_is_hostcand_only(t.ice));
            pj_ice_sess_cand def;
            ASSERT_EQ(pj_ice_strans_get_def_cand(t.ice, 1, &def), PJ_SUCCESS);
            EXPECT_EQ(def.type, PJ_ICE_CAND_TYPE_HOST);
        } else {
            EXPECT_EQ(t.init_status, PJ_ETIMEDOUT);
            EXPECT_EQ(pj_ice_strans_get_state(t.ice), PJ_ICE_STRANS_STATE_FAILED);
        }
    }
}

TEST_F(IceServers, BlockedDirectPathConnectsThroughCoturnOnARelayedPair)
{
    oltest::CoturnProcess turn;
    ASSERT_TRUE(turn.isReady()) << turn.log();
    auto cfg = baseCfg();
    cfg.use_turn = true;
    cfg.turn.server = turn.address();
    cfg.turn.username = turn.user();
    cfg.turn.password = turn.password();
    // The STUN sockets reach only the TURN server: host pairs cannot pass.
    pj_ice_strans_allow only_turn;
    only_turn.addr = turn.address().sin_addr;
    only_turn.port_lo = only_turn.port_hi = static_cast<pj_uint16_t>(turn.port());
    cfg.test_allow = {only_turn};
    Transport a(cfg), b(cfg);
    ASSERT_TRUE(oltest::waitUntil([&] { return a.init_status != -1 && b.init_status != -1; })) << turn.log();
    ASSERT_EQ(a.init_status, PJ_SUCCESS);
    ASSERT_EQ(b.init_status, PJ_SUCCESS);
    EXPECT_FALSE(pj_ice_strans_is_hostcand_only(a.ice));

    ASSERT_EQ(pj_ice_strans_init_ice(a.ice, PJ_ICE_SESS_ROLE_CONTROLLING, "", ""), PJ_SUCCESS);
    ASSERT_EQ(pj_ice_strans_init_ice(b.ice, PJ_ICE_SESS_ROLE_CONTROLLED, "", ""), PJ_SUCCESS);
    std::string au, ap, bu, bp;
    pj_ice_strans_get_ufrag_pwd(a.ice, &au, &ap);
    pj_ice_strans_get_ufrag_pwd(b.ice, &bu, &bp);
    const auto acands = a.cands(), bcands = b.cands();
    ASSERT_EQ(pj_ice_strans_start_ice(b.ice, au, ap, acands), PJ_SUCCESS);
    ASSERT_EQ(pj_ice_strans_start_ice(a.ice, bu, bp, bcands), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return a.nego_status != -1 && b.nego_status != -1; }, 20000));
    ASSERT_EQ(a.nego_status, PJ_SUCCESS);
    ASSERT_EQ(b.nego_status, PJ_SUCCESS);
    EXPECT_EQ(pj_ice_strans_channel_type(a.ice), 3);
    EXPECT_EQ(pj_ice_strans_channel_type(b.ice), 3);

    sockaddr_in unused{};
    ASSERT_TRUE(oltest::waitUntil([&] {
        pj_ice_strans_sendto(a.ice, 1, "a to b", 6, unused);
        pj_ice_strans_sendto(b.ice, 1, "b to a", 6, unused);
        return a.got("b to a") && b.got("a to b");
    }));
    // The keyed send takes the same relayed pair.
    pj_ice_strans_op_key key;
    key.type = 1;
    EXPECT_EQ(pj_ice_strans_sendto_with_opkey(a.ice, 1, "keyed", 5, unused, sizeof unused, &key), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return b.got("keyed"); }));
}

} // namespace

namespace {

// devserver's STUN service answers as a standard server: the mapped address for a Binding request,
// 420 with the unknown comprehension-required attributes, 400 for a method it does not serve, and
// nothing for bytes that are not a request.
TEST(DevserverStunService, AnswersLikeAStandardServer)
{
    oltest::SipDevServer server;
    ASSERT_TRUE(server.isReady() && server.stunPort() > 0) << server.errorLog();
    asio::io_context io;
    asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
    const asio::ip::udp::endpoint to(asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.stunPort()));
    auto ask = [&](const pj_stun_msg& req, pj_stun_msg* resp) {
        pj_uint8_t buf[512];
        pj_size_t len = 0;
        if (pj_stun_msg_encode(req, buf, sizeof buf, {}, &len) != PJ_SUCCESS)
            return false;
        s.send_to(asio::buffer(buf, len), to);
        s.non_blocking(true);
        return oltest::waitUntil([&] {
            asio::error_code ec;
            const std::size_t n = s.receive(asio::buffer(buf), 0, ec);
            return !ec && pj_stun_msg_decode(buf, n, PJ_STUN_IS_DATAGRAM, resp, nullptr) == PJ_SUCCESS &&
                   std::memcmp(resp->tsx_id, req.tsx_id, 12) == 0;
        }, 3000);
    };
    pj_stun_msg req, resp;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_REQUEST_CLASS), &req);
    ASSERT_TRUE(ask(req, &resp));
    EXPECT_TRUE(pj_stun_is_success_response(resp.type));
    ASSERT_NE(resp.find(PJ_STUN_ATTR_XOR_MAPPED_ADDR), nullptr);
    EXPECT_EQ(ntohs(resp.find(PJ_STUN_ATTR_XOR_MAPPED_ADDR)->addr.sin_port), s.local_endpoint().port());

    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_REQUEST_CLASS), &req);
    req.add_string(0x0030, "?"); // comprehension-required, unknown
    ASSERT_TRUE(ask(req, &resp));
    ASSERT_TRUE(pj_stun_is_error_response(resp.type));
    EXPECT_EQ(resp.find(PJ_STUN_ATTR_ERROR_CODE)->err_code, 420);
    EXPECT_EQ(resp.find(PJ_STUN_ATTR_UNKNOWN_ATTRIBUTES)->list, std::vector<pj_uint16_t>{0x0030});

    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_ALLOCATE_METHOD, PJ_STUN_REQUEST_CLASS), &req);
    ASSERT_TRUE(ask(req, &resp));
    EXPECT_EQ(resp.find(PJ_STUN_ATTR_ERROR_CODE)->err_code, 400);

    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_INDICATION_CLASS), &req);
    EXPECT_FALSE(ask(req, &resp)); // indications get no answer
}

} // namespace
