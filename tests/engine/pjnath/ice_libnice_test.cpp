// Our ICE stream transport against libnice, an outside ICE agent (RFC 5245 mode) on loopback: the
// candidates travel as SDP "a=candidate" lines both ways, the checks complete with both components
// on a host pair, and data flows in both directions on the selected pairs.
#include "pjnath/ice_strans.h"
#include "pjnath/errno.h"
#include "wait.h"

#include <agent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A libnice agent on its own GLib main loop thread. Every call into the agent runs on that thread (run()):
// libnice guards its agent with GLib's futex locks, which ThreadSanitizer does not see, so a call from
// the test's thread while the loop works reads as a race inside libnice.
class NicePeer {
public:
    // Calls the agent directly instead of through run(): the loop thread is started last, so until
    // then no other thread works on the agent. The callbacks are connected before gathering is
    // requested, so its end cannot be missed.
    explicit NicePeer(bool controlling)
    {
        ctx_ = g_main_context_new();
        loop_ = g_main_loop_new(ctx_, FALSE);
        agent_ = nice_agent_new(ctx_, NICE_COMPATIBILITY_RFC5245);
        // With ICE over TCP and UPnP off, the agent gathers UDP candidates only. The closing NULL
        // ends the property list.
        g_object_set(agent_, "controlling-mode", controlling ? TRUE : FALSE, "ice-tcp", FALSE, "upnp", FALSE, NULL);
        NiceAddress addr;
        nice_address_init(&addr);
        nice_address_set_from_string(&addr, "127.0.0.1");
        // Naming an address keeps libnice from using the machine's other interfaces, so its host
        // candidates are on loopback.
        nice_agent_add_local_address(agent_, &addr);
        g_signal_connect(agent_, "candidate-gathering-done", G_CALLBACK(&NicePeer::onGathered), this);
        g_signal_connect(agent_, "component-state-changed", G_CALLBACK(&NicePeer::onState), this);
        stream_ = nice_agent_add_stream(agent_, 2);
        // ICE numbers components from 1, so the arrays indexed by component have three slots and
        // leave slot 0 unused. Attaching also lets the agent read the component's sockets on ctx_,
        // which the checks need as much as the data.
        for (guint c = 1; c <= 2; ++c)
            nice_agent_attach_recv(agent_, stream_, c, ctx_, &NicePeer::onRecv, this);
        nice_agent_gather_candidates(agent_, stream_);  // its work is queued on ctx_, done by the loop
        thread_ = std::thread([this] { g_main_loop_run(loop_); });
    }
    // The callbacks run on the loop thread with this object as their argument, so that thread is
    // joined before the agent is released and the members go away.
    ~NicePeer()
    {
        g_main_loop_quit(loop_);
        thread_.join();
        g_object_unref(agent_);
        g_main_loop_unref(loop_);
        g_main_context_unref(ctx_);
    }

    bool gathered() const { return gathered_; }
    // The index is not checked: comp must be 1 or 2. The state is atomic, so the test's thread can
    // poll it without run().
    bool ready(guint comp) const { return state_[comp] == NICE_COMPONENT_STATE_READY; }
    bool failed() const { return state_[1] == NICE_COMPONENT_STATE_FAILED || state_[2] == NICE_COMPONENT_STATE_FAILED; }
    void credentials(std::string* ufrag, std::string* pwd)
    {
        // run() returns only after the lambda has finished, so capturing locals and out pointers
        // by reference holds. The strings are copied before GLib's buffers are freed.
        run([&] {
            gchar* u = nullptr;
            gchar* p = nullptr;
            nice_agent_get_local_credentials(agent_, stream_, &u, &p);
            *ufrag = u;
            *pwd = p;
            g_free(u);
            g_free(p);
        });
    }
    // The "a=candidate:" lines libnice writes for its stream.
    std::vector<std::string> candidateLines()
    {
        std::vector<std::string> out;
        std::string text;
        run([&] {
            // TRUE also asks for the lines that are not about ICE, such as m= and c=; the scan
            // below passes over them.
            gchar* sdp = nice_agent_generate_local_stream_sdp(agent_, stream_, TRUE);
            text = sdp;
            g_free(sdp);
        });
        size_t at = 0;
        // From "a=candidate:1 1 UDP ..." the offset of 2 drops "a=" and leaves "candidate:1 1 UDP
        // ...". If the last line has no line break, end is npos: substr() takes the rest and the
        // next find() ends the loop.
        while ((at = text.find("a=candidate:", at)) != std::string::npos) {
            const size_t end = text.find_first_of("\r\n", at);
            out.push_back(text.substr(at + 2, end - at - 2));
            at = end;
        }
        return out;
    }
    bool setRemote(const std::string& ufrag, const std::string& pwd, const std::vector<std::string>& lines)
    {
        bool ok = false;
        run([&] { ok = setRemoteOnLoop(ufrag, pwd, lines); });
        return ok;
    }
    int send(guint comp, const std::string& data)
    {
        int sent = -1;
        run([&] { sent = nice_agent_send(agent_, stream_, comp, static_cast<guint>(data.size()), data.data()); });
        return sent;
    }
    // Returns a copy made under the lock, so the caller can compare it while onRecv() keeps
    // appending on the loop thread.
    std::vector<std::string> received(guint comp)
    {
        std::lock_guard<std::mutex> g(mu_);
        return rx_[comp];
    }

private:
    // Runs fn on the loop thread and waits for it. The hand-over goes through an atomic and a future,
    // which ThreadSanitizer sees (GLib's own queue it would not).
    void run(const std::function<void()>& fn)
    {
        std::promise<void> done;
        auto finished = done.get_future();
        // Lives on this stack frame and holds only pointers, which is enough because run() waits
        // until the loop has finished with it.
        struct Call {
            const std::function<void()>* fn;
            std::promise<void>* done;
        } call{&fn, &done};
        // There is a single slot, so only one thread at a time may be in run(): a second store
        // could replace a call the loop has not taken yet. The release here pairs with the acquire
        // in the exchange below.
        pending_.store(&call, std::memory_order_release);
        // GLib runs the function on the calling thread if no thread owns the context. The test
        // waits for gathered() before its first call, and by then the loop owns ctx_, so the work
        // lands there.
        g_main_context_invoke(
            ctx_,
            [](gpointer self) -> gboolean {
                auto* c = static_cast<Call*>(static_cast<NicePeer*>(self)->pending_.exchange(nullptr, std::memory_order_acq_rel));
                (*c->fn)();
                // Must stay the last use of c: once the promise is set, run() may return and take
                // the Call with it.
                c->done->set_value();
                // Makes the source run once; if kept, it would fire again and find pending_ empty.
                return G_SOURCE_REMOVE;
            },
            this);
        finished.wait();
    }
    bool setRemoteOnLoop(const std::string& ufrag, const std::string& pwd, const std::vector<std::string>& lines)
    {
        nice_agent_set_remote_credentials(agent_, stream_, ufrag.c_str(), pwd.c_str());
        GSList* per_comp[3] = {nullptr, nullptr, nullptr};
        for (const auto& l : lines) {
            // The lines arrive starting with "candidate:", while libnice parses the full
            // attribute, so "a=" is put back.
            NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(agent_, stream_, ("a=" + l).c_str());
            if (!c)
                return false;
            per_comp[c->component_id] = g_slist_append(per_comp[c->component_id], c);
        }
        bool ok = true;
        for (guint comp = 1; comp <= 2; ++comp) {
            // libnice returns how many candidates it took, so a component without a single usable
            // one makes the result false. It keeps copies, which is why the lists are freed here,
            // also after a failure.
            ok = ok && nice_agent_set_remote_candidates(agent_, stream_, comp, per_comp[comp]) > 0;
            g_slist_free_full(per_comp[comp], reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
        }
        return ok;
    }

    static void onGathered(NiceAgent*, guint, gpointer self) { static_cast<NicePeer*>(self)->gathered_ = true; }
    static void onState(NiceAgent*, guint, guint comp, guint state, gpointer self)
    {
        if (comp <= 2)
            static_cast<NicePeer*>(self)->state_[comp] = state;
    }
    // The buffer belongs to libnice and its text need not end in a zero byte, so the bytes are
    // copied by length.
    static void onRecv(NiceAgent*, guint, guint comp, guint len, gchar* buf, gpointer self)
    {
        auto* me = static_cast<NicePeer*>(self);
        std::lock_guard<std::mutex> g(me->mu_);
        if (comp <= 2)
            me->rx_[comp].emplace_back(buf, len);
    }

    GMainContext* ctx_ = nullptr;
    GMainLoop* loop_ = nullptr;
    NiceAgent* agent_ = nullptr;
    guint stream_ = 0;
    std::thread thread_;
    std::atomic<void*> pending_{nullptr};  // the call run() hands to the loop
    std::atomic<bool> gathered_{false};
    std::atomic<guint> state_[3] = {0, 0, 0};
    std::mutex mu_;
    std::vector<std::string> rx_[3];
};

// The counterpart of NicePeer for our transport: callbacks on the library's side fill the atomics
// and, under mu, the received data, and the test polls them.
struct OurSide {
    pj_stun_config* loop = nullptr;
    pj_ice_strans* ice = nullptr;
    // -1 means not reported yet. It differs from PJ_SUCCESS, so a wait for any other value ends on
    // failure as well as on success.
    std::atomic<int> init_status{-1};
    std::atomic<int> nego_status{-1};
    std::mutex mu;
    std::vector<std::string> rx[3];

    OurSide()
    {
        pj_stun_config_create("icetest", &loop);
        pj_ice_strans_cfg cfg;
        cfg.stun_cfg = loop;
        cfg.bound_addr = pj_sockaddr_in_make("127.0.0.1", 0);
        pj_ice_strans_cb cb;
        // Both branches name an atomic, so the conditional picks which one is assigned. Whatever
        // is not the INIT report counts as the result of the negotiation.
        cb.on_ice_complete = [this](pj_ice_strans*, pj_ice_strans_op op, pj_status_t st) {
            (op == PJ_ICE_STRANS_OP_INIT ? init_status : nego_status) = st;
        };
        cb.on_rx_data = [this](pj_ice_strans*, unsigned comp, void* pkt, pj_size_t len, const sockaddr_in&) {
            std::lock_guard<std::mutex> g(mu);
            rx[comp].emplace_back(static_cast<char*>(pkt), len);
        };
        pj_ice_strans_create("ours", cfg, 2, nullptr, cb, &ice);
    }
    // The transport was configured with this loop and its callbacks point into this object, so it
    // is destroyed first, while both still exist.
    ~OurSide()
    {
        pj_ice_strans_destroy(ice);
        pj_stun_config_destroy(loop);
    }
    std::vector<std::string> received(unsigned comp)
    {
        std::lock_guard<std::mutex> g(mu);
        return rx[comp];
    }
};

struct RoleCase {
    const char* name;
    pj_ice_sess_role ours;
    // Set independently of our role, so a case can have both sides claim to be controlling.
    bool nice_controlling;
};

class IceAgainstLibnice : public ::testing::TestWithParam<RoleCase> {};

TEST_P(IceAgainstLibnice, ChecksCompleteAndDataFlowsBothWays)
{
    const RoleCase rc = GetParam();
    NicePeer nice(rc.nice_controlling);
    OurSide ours;
    ASSERT_NE(ours.ice, nullptr);
    // Both sides must have finished gathering first, because the candidates are read once below
    // and nothing found later would be passed on.
    ASSERT_TRUE(oltest::waitUntil([&] { return nice.gathered() && ours.init_status != -1; }));
    ASSERT_EQ(ours.init_status, PJ_SUCCESS);
    EXPECT_TRUE(pj_ice_strans_is_hostcand_only(ours.ice)); // no STUN or TURN server configured

    // The session has to exist before the credentials are read; without one the transport has none
    // to give.
    ASSERT_EQ(pj_ice_strans_init_ice(ours.ice, rc.ours, "", ""), PJ_SUCCESS);
    std::string our_ufrag, our_pwd;
    ASSERT_EQ(pj_ice_strans_get_ufrag_pwd(ours.ice, &our_ufrag, &our_pwd), PJ_SUCCESS);
    // An ice-char is one of 64 and carries at most 6 bits: 22 of them reach 132 bits, while 21
    // would stop at 126.
    EXPECT_GE(our_pwd.size(), 22u); // RFC 8445: at least 128 bits of randomness

    // Our candidates to libnice as SDP lines, libnice's to us the same way.
    std::vector<std::string> our_lines;
    for (unsigned comp = 1; comp <= 2; ++comp) {
        std::vector<pj_ice_sess_cand> cands;
        ASSERT_EQ(pj_ice_strans_enum_cands(ours.ice, comp, &cands, nullptr), PJ_SUCCESS);
        for (const auto& c : cands)
            our_lines.push_back("candidate:" + pj_ice_cand_to_sdp(c));
    }
    ASSERT_TRUE(nice.setRemote(our_ufrag, our_pwd, our_lines));

    std::string nice_ufrag, nice_pwd;
    nice.credentials(&nice_ufrag, &nice_pwd);
    std::vector<pj_ice_sess_cand> remote;
    // The lines of both components go into one list; each candidate carries its component in
    // comp_id.
    for (const auto& line : nice.candidateLines()) {
        pj_ice_sess_cand c;
        ASSERT_EQ(pj_ice_cand_from_sdp(line, &c), PJ_SUCCESS) << line;
        remote.push_back(c);
    }
    ASSERT_FALSE(remote.empty());
    ASSERT_EQ(pj_ice_strans_start_ice(ours.ice, nice_ufrag, nice_pwd, remote), PJ_SUCCESS);

    // We report one result for the whole session, libnice one state per component, so all three
    // are awaited. If either side fails, the wait runs to its limit and the message shows both
    // sides.
    ASSERT_TRUE(oltest::waitUntil([&] { return ours.nego_status != -1 && nice.ready(1) && nice.ready(2); }, 15000))
        << "ours " << ours.nego_status << " nice failed " << nice.failed();
    ASSERT_EQ(ours.nego_status, PJ_SUCCESS);
    EXPECT_EQ(pj_ice_strans_channel_type(ours.ice), 1); // host to host

    for (unsigned comp = 1; comp <= 2; ++comp) {
        const std::string ping = "from ours on " + std::to_string(comp);
        sockaddr_in unused{};
        // Datagrams can be lost, so each poll sends again and the receiver may hold several
        // copies; looking at the last one is enough. The text contains the component number, so
        // data delivered on the wrong component does not match.
        ASSERT_TRUE(oltest::waitUntil([&] {
            pj_ice_strans_sendto(ours.ice, comp, ping.data(), ping.size(), unused);
            const auto got = nice.received(comp);
            return !got.empty() && got.back() == ping;
        }));
        const std::string pong = "from libnice on " + std::to_string(comp);
        ASSERT_TRUE(oltest::waitUntil([&] {
            nice.send(comp, pong);
            const auto got = ours.received(comp);
            return !got.empty() && got.back() == pong;
        }));
    }
}

// In the third case both agents start as controlling. RFC 5245 settles such a conflict by
// comparing tie-breakers, and the case passes only if the checks still complete.
INSTANTIATE_TEST_SUITE_P(Roles, IceAgainstLibnice,
                         ::testing::Values(RoleCase{"OursControlling", PJ_ICE_SESS_ROLE_CONTROLLING, false},
                                           RoleCase{"OursControlled", PJ_ICE_SESS_ROLE_CONTROLLED, true},
                                           RoleCase{"BothControlling", PJ_ICE_SESS_ROLE_CONTROLLING, true}),
                         [](const ::testing::TestParamInfo<RoleCase>& i) { return std::string(i.param.name); });

TEST(IceCandidateSdp, ReadsAndRefuses)
{
    pj_ice_sess_cand c;
    // The priority follows the RFC formula for a server-reflexive candidate: 100 * 2^24 + 65535 *
    // 2^8 + (256 - 1) = 1694498815, with type preference 100, local preference 65535 and component
    // 1.
    ASSERT_EQ(pj_ice_cand_from_sdp("candidate:Sc0a80102 1 UDP 1694498815 203.0.113.7 40000 typ srflx raddr "
                                   "192.168.1.2 rport 5000 generation 0",
                                   &c),
              PJ_SUCCESS);
    EXPECT_EQ(c.type, PJ_ICE_CAND_TYPE_SRFLX);
    EXPECT_EQ(c.comp_id, 1u);
    EXPECT_EQ(c.prio, 1694498815u);
    EXPECT_EQ(pj_sockaddr_print(c.addr), "203.0.113.7:40000");
    EXPECT_EQ(pj_sockaddr_print(c.rel_addr), "192.168.1.2:5000");
    // Writing is not the exact reverse of reading: the "candidate:" prefix and the "generation 0"
    // extension are accepted on input but do not come back.
    EXPECT_EQ(pj_ice_cand_to_sdp(c), "Sc0a80102 1 UDP 1694498815 203.0.113.7 40000 typ srflx raddr 192.168.1.2 rport 5000");

    // The numeric rows sit beyond their field's range: 4294967296 is 2^32, one more than a 32-bit
    // priority holds, and 70000 exceeds the highest port, 65535. In the last row, taking off one
    // prefix leaves "candidate:" as the foundation, and a colon is not allowed there.
    const char* bad[] = {
        "",
        "1 1 TCP 1 10.0.0.1 9 typ host",       // TCP candidates are not ours
        "1 3 UDP 1 10.0.0.1 9 typ host",       // component 3
        "1 1 UDP 4294967296 10.0.0.1 9 typ host",
        "1 1 UDP 1 10.0.0.1 70000 typ host",
        "1 1 UDP 1 ::1 9 typ host",            // IPv6
        "1 1 UDP 1 10.0.0.1 9 kind host",
        "1 1 UDP 1 10.0.0.1 9 typ nat",
        "1 1 UDP 1 10.0.0.1 9 typ host raddr", // extension without a value
        "1 1 UDP 1 10.0.0.1.5 9 typ host",
        "candidate:candidate: 1 UDP 1 10.0.0.1 9 typ host", // foundation of characters outside ice-char
    };
    // Every refusal gives the same status, so the line itself is printed to tell which row failed.
    for (const char* b : bad)
        EXPECT_EQ(pj_ice_cand_from_sdp(b, &c), PJNATH_EICEINCANDSDP) << b;
}

} // namespace
