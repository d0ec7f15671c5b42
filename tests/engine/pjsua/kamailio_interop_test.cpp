// Interop with a real registrar: Kamailio (tests/support/kamailio_process.h, started on loopback)
// registers the user agent and a test phone and relays MESSAGE between them in both directions, in
// text form.
#include "pjsua/pjsua.h"

#include "kamailio_process.h"
#include "ua_phone_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// The callbacks are plain functions without a context argument of ours, so their results go to
// globals. No lock is needed: with no worker threads they run inside pumpUntil on the test's
// thread.
std::vector<int> g_reg_codes, g_im_codes;
std::vector<std::string> g_received;

void onReg(pjsua_acc_id, pjsua_reg_info* info) { g_reg_codes.push_back(info->cbparam->code); }
void onStatus(pjsua_call_id, const std::string&, const std::string&, void*, int status, const std::string&,
              pjsip_tx_data*, pjsip_rx_data*, pjsua_acc_id)
{
    g_im_codes.push_back(status);
}
void onPager(pjsua_call_id, const std::string&, const std::string&, const std::string&, const std::string&,
             const std::string& body, pjsip_rx_data*, pjsua_acc_id)
{
    g_received.push_back(body);
}

using uatest::pumpUntil;

} // namespace

TEST(Interop, RegistersWithKamailioAndExchangesMessagesThroughIt)
{
    oltest::KamailioProcess kamailio;
    ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
    oltest::SipTestPhone bob("2002", "unused", true);
    ASSERT_TRUE(bob.ok());

    ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
    pjsua_config cfg;
    cfg.thread_cnt = 0;
    cfg.outbound_proxy = {"sip:" + kamailio.hostPort() + ";transport=tcp"};
    cfg.cb.on_reg_state2 = &onReg;
    cfg.cb.on_pager_status2 = &onStatus;
    cfg.cb.on_pager2 = &onPager;
    ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
    pjsua_transport_config tc;
    tc.bound_addr = "127.0.0.1";
    ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr), PJ_SUCCESS);
    ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
    // Comes before the account is added, because registration is held back until the edge proxy is
    // known, and pjsua_acc_add below is asked to register at once.
    pjsua_ktrl_set_edge_proxy_known(1);
    pjsua_acc_config ac;
    ac.id = "sip:1001@127.0.0.1";
    ac.reg_uri = "sip:127.0.0.1";
    pjsua_acc_id acc = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_acc_add(&ac, PJ_TRUE, &acc), PJ_SUCCESS);
    auto reg = bob.registerAt(kamailio.hostPort());

    // Both registrations must be complete before any MESSAGE, since Kamailio can relay only to a
    // user whose contact it holds.
    ASSERT_TRUE(pumpUntil(bob, [&] { return !g_reg_codes.empty() && reg->done; }));
    EXPECT_EQ(g_reg_codes.back(), 200);
    EXPECT_EQ(reg->code, 200);

    ASSERT_EQ(pjsua_im_send(acc, "sip:2002@127.0.0.1", "text/plain", "from 1001", nullptr, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil(bob, [&] { return !g_im_codes.empty(); }));
    EXPECT_EQ(g_im_codes[0], 200);
    auto in = bob.received();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].body, "from 1001");
    EXPECT_EQ(in[0].fromUser, "1001");

    auto sent = bob.send("MESSAGE", "sip:1001@127.0.0.1", "text/plain", "from 2002", kamailio.hostPort());
    // Waits for two separate events, bob's final response and the user agent's callback, whose
    // order is not relied on.
    ASSERT_TRUE(pumpUntil(bob, [&] { return sent->done && !g_received.empty(); }));
    EXPECT_EQ(sent->code, 200);
    EXPECT_EQ(g_received[0], "from 2002");

    // With the account gone first, the shut-down has no unregistration to wait for.
    pjsua_acc_del(acc);
    pjsua_destroy();
}
