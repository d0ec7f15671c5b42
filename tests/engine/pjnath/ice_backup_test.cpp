// Backup checks of an ICE component: the throughput score of a check, how update_comp_check keeps
// checks in their slots and re-selects the valid and nominated checks, and the periodic probe timer
// (2 s before the first scoring, 8 s after it) on a manual clock.
#include "pjnath/ice_session.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

TEST(IceBackupScore, Table)
{
    struct Case {
        const char* name;
        double sent, answered;
        unsigned rtt_ms;
        pj_uint32_t score; // 0: no estimate
        double sent_after, answered_after;
    };
    // X = 8*180 / (R*sqrt(2p/3) + 12R*sqrt(3p/8)*p*(1+32p^2)), worked by hand.
    const Case cases[] = {
        {"half lost, 100 ms", 10, 5, 100, 601, 36, 18},
        {"nothing lost: p taken as 0.0001", 10, 10, 100, 1762046, 36, 36},
        {"no round trip measured: R taken as 1 ms", 10, 10, 0, 176204677, 36, 36},
        {"no request yet: skipped, counters kept", 0, 0, 100, 0, 0, 0},
        {"more answers than requests: p clamped", 10, 12, 100, 1762046, 36, 36},
        {"all lost", 10, 0, 100, 59, 36, 0},
    };
    for (const auto& c : cases) {
        pj_ice_sess_check chk;
        chk.sent = c.sent;
        chk.answered = c.answered;
        chk.rtt_ms = c.rtt_ms;
        const pj_uint32_t s = pj_ice_sess_check_score(&chk);
        EXPECT_NEAR(static_cast<double>(s), static_cast<double>(c.score), c.score * 0.01 + 1) << c.name;
        EXPECT_DOUBLE_EQ(chk.sent, c.sent_after) << c.name;
        EXPECT_DOUBLE_EQ(chk.answered, c.answered_after) << c.name;
    }
}

// One component with a host and a relayed local candidate against two remote host candidates: four
// checks, all on a session whose packets go nowhere (counted).
class IceBackupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pj_stun_config_create("bktest", &loop), PJ_SUCCESS);
        pj_timer_heap_set_clock(loop->timer_heap, [this] { return pj_time_val_from_msec(now_ms.load()); });
        pj_ice_sess_cb cb;
        cb.on_tx_pkt = [this](pj_ice_sess*, unsigned, unsigned, const void*, pj_size_t, const sockaddr_in&) {
            ++sent;
            return tx_status.load();
        };
        pj_stun_config_run(loop, [&] {
            pj_ice_sess_create(loop, "bk", PJ_ICE_SESS_ROLE_CONTROLLING, 1, cb, "", "", &ice);
            const sockaddr_in host = pj_sockaddr_in_make("10.0.0.1", 4000);
            const sockaddr_in relay = pj_sockaddr_in_make("192.0.2.9", 5000);
            pj_ice_sess_add_cand(ice, 1, PJ_ICE_TP_STUN, PJ_ICE_CAND_TYPE_HOST, 65535, "H1", host, host, nullptr, nullptr);
            pj_ice_sess_add_cand(ice, 1, PJ_ICE_TP_TURN, PJ_ICE_CAND_TYPE_RELAYED, 65535, "R1", relay, relay, &host,
                                 nullptr);
            std::vector<pj_ice_sess_cand> rem(2);
            for (unsigned i = 0; i < 2; ++i) {
                rem[i].comp_id = 1;
                rem[i].foundation = "r" + std::to_string(i);
                rem[i].addr = pj_sockaddr_in_make("10.0.0.2", static_cast<pj_uint16_t>(6000 + i));
                rem[i].prio = pj_ice_calc_cand_prio(PJ_ICE_CAND_TYPE_HOST, static_cast<pj_uint16_t>(65535 - i), 1);
            }
            pj_ice_sess_create_check_list(ice, "ru", "rpass-rpass-rpass-rpass", rem);
        });
    }
    void TearDown() override
    {
        pj_stun_config_run(loop, [&] { pj_ice_sess_destroy(ice); });
        pj_stun_config_destroy(loop);
    }
    // Index of the check between a local candidate type and remote port.
    unsigned check(pj_ice_cand_type ltype, int rport)
    {
        for (unsigned i = 0; i < ice->checks.size(); ++i)
            if (ice->lcand[ice->checks[i].lcand].type == ltype && ntohs(ice->rcand[ice->checks[i].rcand].addr.sin_port) == rport)
                return i;
        ADD_FAILURE() << "no such check";
        return 0;
    }
    void update(unsigned idx)
    {
        pj_stun_config_run(loop, [&] { update_comp_check(ice, 1, idx); });
    }

    pj_stun_config* loop = nullptr;
    pj_ice_sess* ice = nullptr;
    std::atomic<pj_int64_t> now_ms{1000000};
    std::atomic<int> sent{0};
    std::atomic<pj_status_t> tx_status{PJ_SUCCESS};
};

TEST_F(IceBackupFixture, SlotsValidAndNominatedChecks)
{
    auto& comp = ice->comp[0];
    const unsigned host_lo = check(PJ_ICE_CAND_TYPE_HOST, 6001);
    const unsigned host_hi = check(PJ_ICE_CAND_TYPE_HOST, 6000);
    const unsigned relay = check(PJ_ICE_CAND_TYPE_RELAYED, 6000);
    ASSERT_GT(ice->checks[host_hi].prio, ice->checks[host_lo].prio);

    // The first check becomes the valid one and fills the direct slot.
    update(host_lo);
    EXPECT_EQ(comp.valid_check, static_cast<int>(host_lo));
    EXPECT_EQ(comp.backup[0], static_cast<int>(host_lo));
    // Round 0: a check of higher priority replaces the valid one and its slot entry; a relayed one
    // goes to the relayed slot and, being of lower priority, leaves the valid check alone.
    update(host_hi);
    update(relay);
    EXPECT_EQ(comp.valid_check, static_cast<int>(host_hi));
    EXPECT_EQ(comp.backup[0], static_cast<int>(host_hi));
    EXPECT_EQ(comp.backup[1], static_cast<int>(relay));
    update(host_lo); // lower priority: the slot keeps its check
    EXPECT_EQ(comp.backup[0], static_cast<int>(host_hi));

    // Round 12: the best score wins. The direct pair loses half its requests, the relayed one none.
    ice->checks[host_hi].sent = 10;
    ice->checks[host_hi].answered = 5;
    ice->checks[host_hi].rtt_ms = 20;
    ice->checks[relay].sent = 10;
    ice->checks[relay].answered = 10;
    ice->checks[relay].rtt_ms = 60;
    comp.round = 12;
    update(relay);
    EXPECT_EQ(comp.valid_check, static_cast<int>(relay));
    EXPECT_TRUE(comp.scored);
    EXPECT_DOUBLE_EQ(ice->checks[host_hi].answered, 18); // counters restarted at 36 with the same loss

    // A nominated, answered check of higher priority becomes the nominated check.
    ice->checks[host_hi].nominated = true;
    ice->checks[host_hi].state = PJ_ICE_SESS_CHECK_STATE_SUCCEEDED;
    comp.round = 1;
    update(host_hi);
    EXPECT_EQ(comp.nominated_check, static_cast<int>(host_hi));
}

TEST_F(IceBackupFixture, OnlyARelayedBackupAtRoundTwelveBecomesValid)
{
    auto& comp = ice->comp[0];
    const unsigned relay = check(PJ_ICE_CAND_TYPE_RELAYED, 6001);
    pj_stun_config_run(loop, [&] {
        comp.valid_check = static_cast<int>(check(PJ_ICE_CAND_TYPE_HOST, 6000)); // selected, but in no slot
        ice->checks[relay].sent = 4;
        ice->checks[relay].answered = 4;
        comp.round = 12;
    });
    update(relay);
    EXPECT_EQ(comp.valid_check, static_cast<int>(relay));
}

TEST_F(IceBackupFixture, ProbeTimerRunsEveryTwoSecondsThenEight)
{
    auto& comp = ice->comp[0];
    pj_stun_config_run(loop, [&] {
        comp.backup[0] = static_cast<int>(check(PJ_ICE_CAND_TYPE_HOST, 6000));
        comp.backup[1] = static_cast<int>(check(PJ_ICE_CAND_TYPE_RELAYED, 6000));
        restart_backup_check(ice, 1, PJ_ICE_BACKUP_FIRST);
    });
    auto due = [&] {
        pj_int64_t d = 0;
        pj_stun_config_run(loop, [&] { d = PJ_TIME_VAL_MSEC(comp.backup_timer._timer_value); });
        return d;
    };
    // Each round probes both slots and comes back after 2 s; the round counter runs 1..12 and wraps to 1.
    for (unsigned round = 1; round <= 13; ++round) {
        const int before = sent;
        now_ms += PJ_ICE_BACKUP_FIRST;
        ASSERT_TRUE(oltest::waitUntil([&] { return sent >= before + 2; })) << "round " << round;
        ASSERT_TRUE(oltest::waitUntil([&] { return due() == now_ms + PJ_ICE_BACKUP_FIRST; }));
        EXPECT_EQ(comp.round, round == 13 ? 1u : round);
    }
    // Once scored, every 8 s.
    pj_stun_config_run(loop, [&] { comp.scored = true; });
    now_ms += PJ_ICE_BACKUP_FIRST;
    ASSERT_TRUE(oltest::waitUntil([&] { return due() == now_ms + PJ_ICE_BACKUP_SCORED; }));
    // Sends that fail empty the slots, and the timer stops.
    tx_status = PJ_STATUS_FROM_OS(ENETUNREACH);
    now_ms += PJ_ICE_BACKUP_SCORED;
    ASSERT_TRUE(oltest::waitUntil([&] {
        bool empty = false;
        pj_stun_config_run(loop, [&] { empty = comp.backup[0] < 0 && comp.backup[1] < 0; });
        return empty;
    }));
    bool running = true;
    pj_stun_config_run(loop, [&] { running = pj_timer_entry_running(&comp.backup_timer); });
    EXPECT_FALSE(running);
}

} // namespace
