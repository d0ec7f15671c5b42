/*
 * Exercises the public engine functions from start to destroy, with loopback servers in the role
 * of the discovery and log services. Commands take effect asynchronously, so a test calls a
 * function, polls the fake agent or the recorder under its lock, and only then checks the details.
 * The usual path is start, discovery answer, edge proxy handed to the agent, account set,
 * registration forced; SIP results are then fed in through the observer and come back out as
 * application callbacks. Several tests hold back or spoil the discovery answer to pin down the
 * order of these steps.
 */
#include "engine_fixture.h"
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace enginetest;
using ktrltest::waitUntil;
namespace fs = std::filesystem;

TEST_F(EngineFixture, StartReportsZeroThenOneOnTheEventThread)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    // The edge proxy being in place says nothing about the callbacks, so the second state report
    // needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.engine_states.size() == 2;
    }));
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.engine_states, (std::vector<int>{0, 1}));
    for (const auto& t : rec.threads)
        EXPECT_EQ(t, "engine_sdk_user_interface");
    std::lock_guard u(ua.mutex);
    EXPECT_EQ(pjsua_ktrl_get_net_type(), 1);  // Wi-Fi is sent as "nt_adsl"
    EXPECT_TRUE(ua.start_param.name_servers.empty());  // DNS mode 0 without a server
}

TEST_F(EngineFixture, StartFailsWithoutAUserAgentOrWhenItCannotStart)
{
    // With no factory there is no agent to run on: the start returns 0, and setting an account
    // afterwards returns 0 as well.
    EngineSdk_SetUserAgentFactory(nullptr);
    EXPECT_EQ(EngineSdk_EngineInit(config(ktrltest::closed_loopback_port())), 0);
    EXPECT_EQ(EngineSdk_AccountSet(account()), 0);

    EngineSdk_SetUserAgentFactory([this] { return std::make_unique<FakeUserAgent>(&ua); });
    // Now an agent exists but its start() returns an error, which must fail the engine start in
    // the same way.
    ua.start_status = PJ_ENOMEM;
    EXPECT_EQ(EngineSdk_EngineInit(config(ktrltest::closed_loopback_port())), 0);
    // Read without waiting, so both state reports must have been made by the time the failing
    // starts return. Each failed start accounts for one 0, and no 1 may appear.
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.engine_states, (std::vector<int>{0, 0}));
}

TEST_F(EngineFixture, RegistrationWaitsForDiscoveryWhichIsWrittenBack)
{
    // Holding the answer back opens a window in which the account is set but no edge proxy is
    // known. Without it discovery could finish first and the check for an empty force_reg would
    // prove nothing.
    std::atomic<bool> release{false};
    auto answering = ktrltest::gslb_answer(answer());
    ktrltest::LoopbackTcpServer gslb([&](const std::string& r) {
        waitUntil([&] { return release.load(); }, 10000);
        return answering(r);
    });
    ASSERT_EQ(EngineSdk_EngineInit(config(gslb.port())), 1);
    // The application hears "registering" as soon as the account is added, though no registration
    // has been asked of the agent yet.
    EngineSdkAccountInformation info = set_account();
    EXPECT_EQ(info.accountState, ES_STATE_ON_ACC_REGISTERING);
    EXPECT_EQ(info.accountConfiguration.accountId, 0);
    {
        std::lock_guard l(ua.mutex);
        EXPECT_TRUE(ua.force_reg.empty());  // no REGISTER before the edge proxy is known
        ASSERT_EQ(ua.added.size(), 1u);
        EXPECT_EQ(ua.added[0].accountNumber, "1001");
    }
    // The answer now gets through, and the engine must force the registration of account 0 by
    // itself, with no further call from the test.
    release = true;
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.force_reg == std::vector<int>{0};
    }));
    {
        std::lock_guard l(ua.mutex);
        EXPECT_EQ(ua.outbound_proxy, "sip:127.0.0.1:5070;transport=tcp");
        EXPECT_EQ(ua.use_sip_bin.back(), true);
        ASSERT_FALSE(ua.media.empty());
        EXPECT_EQ(ua.media.back().nat_strategy, 1);
        EXPECT_EQ(ua.media.back().relay, "127.0.0.1:8080");
    }
    // The file is loaded with no further wait, so the engine has to save the discovered values
    // before it forces the registration waited for above.
    EngineSettings saved;
    ASSERT_EQ(engine_config_load((dir / "engine.json").string(), &saved), PJ_SUCCESS);
    EXPECT_EQ(saved.use_sip_bin, 1u);
    EXPECT_EQ(saved.edge_proxy, "127.0.0.1:5070");
    EXPECT_EQ(saved.stun, "127.0.0.1:3478");
    EXPECT_EQ(saved.nat_strategy, 1);
    EXPECT_EQ(saved.upload_log, 1);
    EXPECT_TRUE(pjmedia_vid_bitctrl_process().log_enabled);
    // Flushed first so that lines still held by the logger are in the file when it is read.
    ktrl::engine_log().flush();
    EXPECT_NE(read_file(dir / "engine.txt").find("get server info use_sip_bin : 1"), std::string::npos);

    // Plays the registrar's success answer: code 200 with an expiry of 300 must turn into the
    // registered state, and the body must reach the application unchanged.
    EngineUaRegState ok;
    ok.code = 200;
    ok.expires = 300;
    ok.content_type = "application/json";
    ok.body = "{\"t\":1}";
    observer()->onUaRegState(0, ok);
    ASSERT_TRUE(waitUntil([&] { return rec.account_count() == 2; }));
    EXPECT_EQ(rec.account(1).accountState, ES_STATE_ON_ACC_REGISTERED);
    EXPECT_EQ(rec.account(1).regInfoBody, "{\"t\":1}");
}

TEST_F(EngineFixture, DiscoveryFailingMoreThanThreeTimesFallsBackToTheBuiltInAddresses)
{
    // The two hardcode addresses differ from those in answer(), so a value seen later shows which
    // source it came from.
    write_settings(R"({"gslb_retry_ms": 0, "hardcode_edge_proxy": "127.0.0.1:5999", "hardcode_relay": "127.0.0.1:8081"})");
    ktrltest::LoopbackTcpServer broken([](const std::string&) -> std::optional<std::string> { return "garbage"; });
    ASSERT_EQ(EngineSdk_EngineInit(config(broken.port())), 1);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.edge_known;
    }));
    // One first attempt and three retries: failures 1 to 3 each lead to another connection, and
    // the fourth brings in the fallback addresses.
    EXPECT_EQ(broken.connections(), 4);
    {
        std::lock_guard l(ua.mutex);
        EXPECT_EQ(ua.outbound_proxy, "sip:127.0.0.1:5999;transport=tcp");
        EXPECT_EQ(ua.use_sip_bin.back(), true);
    }
    ktrl::engine_log().flush();
    EXPECT_NE(read_file(dir / "engine.txt")
                  .find("Using hard code edge_proxy IP and relay IP since GSLB reach the max re-try count relay "
                        "127.0.0.1:8081 edge 127.0.0.1:5999"),
              std::string::npos);
    EngineSettings saved;
    ASSERT_EQ(engine_config_load((dir / "engine.json").string(), &saved), PJ_SUCCESS);
    EXPECT_EQ(saved.edge_proxy, "");  // a fallback is not a discovery answer: nothing written back
}

TEST_F(EngineFixture, InstantMessagesCarryTheirLocalIdToTheDeliveryResult)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    EngineSdkAccountInformation acc = set_account();

    // Three requests that must be refused at the call itself with -1: an account id the engine
    // does not hold, a null body and an empty number. The later check that exactly one message was
    // sent, carrying id, shows that none of them reached the agent.
    EngineSdkAccountInformation unknown = acc;
    unknown.accountConfiguration.accountId = 42;
    EXPECT_EQ(EngineSdk_SendInstantMessage(unknown, "1002", "text/plain", "hi", EngineSdkMsgSender_Application), -1);
    EXPECT_EQ(EngineSdk_SendInstantMessage(acc, "1002", "text/plain", nullptr, EngineSdkMsgSender_Application), -1);
    EXPECT_EQ(EngineSdk_SendInstantMessage(acc, "", "text/plain", "hi", EngineSdkMsgSender_Application), -1);

    int id = EngineSdk_SendInstantMessage(acc, "1002", "text/html-fragment-1.0", "hello", EngineSdkMsgSender_Application);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.sent.size() == 1;
    }));
    {
        std::lock_guard l(ua.mutex);
        EXPECT_EQ(ua.sent[0].local_id, id);
        EXPECT_EQ(ua.sent[0].to_number, "1002");
        EXPECT_EQ(ua.sent[0].body, "hello");
        EXPECT_TRUE(ua.sent[0].ktrl_flags.empty());
    }
    // Plays the SIP side's final answer to the first message. The local id is what ties it to the
    // value the application got from the send call.
    EngineUaImStatus st;
    st.local_id = id;
    st.code = 200;
    st.message_tid = "abc@h1";
    st.to_number = "1002";
    observer()->onUaImStatus(0, st);

    // Changed only after the first message was seen in ua.sent. The fake records a message and
    // picks its return status under one lock, so the first send has already taken PJ_SUCCESS and
    // only the second one fails.
    ua.send_status = PJ_ENOMEM;
    int failing = EngineSdk_SendInstantMessage(acc, "1003", "text/plain", "x", EngineSdkMsgSender_Application);
    // Local ids are consecutive, and a send that will fail later still gets one, because the
    // failure is known only when the agent is asked.
    ASSERT_EQ(failing, id + 1);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.delivered.size() == 2;
    }));
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.delivered[0].local_id, id);
    EXPECT_TRUE(rec.delivered[0].success);
    EXPECT_EQ(rec.delivered[0].tid, "abc@h1");
    EXPECT_EQ(rec.delivered[1].local_id, failing);
    EXPECT_FALSE(rec.delivered[1].success);
    // The agent refused this message, so no SIP status will follow. The engine itself has to
    // report the failure, with the pjlib error text as the reason.
    EXPECT_EQ(rec.delivered[1].reason, pj_strerror(PJ_ENOMEM));
    EXPECT_EQ(rec.delivered[1].mobile, "1003");
}

// A body holding a NUL byte is refused (the application's C string would cut it short).
TEST_F(EngineFixture, IncomingMessageIsNotifiedThenReceived)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    set_account();
    EngineUaIncomingIm im;
    im.from_number = "1002";
    im.content_type = "text/plain";
    im.body = "{\"noticeType\":1}";
    im.message_tid = "cid1";
    im.server_time = "1700000000000";
    EngineUaIncomingIm cut = im;  // would reach the application cut short at its NUL byte: refused
    cut.content_type = "text/x-surprise";
    // The explicit length of 5 keeps the NUL and the two letters after it; built from the literal
    // alone the string would end at "ro".
    cut.body = std::string("ro\0se", 5);
    cut.message_tid = "cid0";
    // The refused message goes in first, so an event it caused would take index 0 and fail the
    // comparison below.
    observer()->onUaIncomingIm(0, cut);
    observer()->onUaIncomingIm(0, im);
    observer()->onUaIncomingIm(7, im);  // an account the engine does not hold: dropped
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.im_events.size() == 2;
    }));
    std::lock_guard l(rec.m);
    // Both events carry the same message id, the notification comes before the content, and "-"
    // shows that the destination was passed as null.
    EXPECT_EQ(rec.im_events[0], "notify cid1 1002");
    EXPECT_EQ(rec.im_events[1], "received cid1 1700000000000 1002 - text/plain {\"noticeType\":1}");
    EXPECT_EQ(rec.threads.back(), "engine_sdk_user_interface");
}

TEST_F(EngineFixture, RegistrationFailureAndDeletion)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    EngineSdkAccountInformation acc = set_account();
    EngineUaRegState refused;
    // A failure code is passed through to the application as the reason, next to the failed state.
    refused.code = 700;
    refused.reason = "Too many registered contacts";
    observer()->onUaRegState(0, refused);
    ASSERT_TRUE(waitUntil([&] { return rec.account_count() == 2; }));
    EXPECT_EQ(rec.account(1).accountState, ES_STATE_ON_ACC_REG_FAILED);
    EXPECT_EQ(rec.account(1).reason, 700);

    // A deletion is reported like other account changes, as a third entry with the unregistered
    // state. From then on the account information the test still holds is refused for sending.
    EXPECT_EQ(EngineSdk_AccountDel(acc.accountConfiguration), 1);
    ASSERT_TRUE(waitUntil([&] { return rec.account_count() == 3; }));
    EXPECT_EQ(rec.account(2).accountState, ES_STATE_ON_ACC_UNREGISTERED);
    EXPECT_EQ(EngineSdk_SendInstantMessage(acc, "1002", "text/plain", "hi", EngineSdkMsgSender_Application), -1);
    {
        std::lock_guard l(ua.mutex);
        EXPECT_EQ(ua.deleted, std::vector<int>{0});
    }
    EngineUaRegState late;
    late.code = 200;
    late.expires = 300;
    observer()->onUaRegState(0, late);  // a report after the deletion is dropped
    EXPECT_EQ(EngineSdk_AccountDel(acc.accountConfiguration), 1);  // unknown now: nothing reported
    // Draining the queue here makes the count below meaningful: a late report or second deletion
    // still waiting would otherwise be missed.
    EngineSdk_EngineDestroy();  // runs what was queued
    EXPECT_EQ(rec.account_count(), 3u);
}

TEST_F(EngineFixture, TokenHeaderAndNetworkChange)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    // The token comes first in the call but last in the header value, where the second argument
    // becomes r.
    EXPECT_EQ(EngineSdk_UpdateTokenHeader("tok123", "kt"), 1);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.ext_token == "r=\"kt\", t=\"tok123\"";
    }));
    set_account();
    EXPECT_EQ(EngineSdk_NotifyNetType(EngineSdkNetType_3GUnicom), 1);
    // Discovery runs again and forces the registration of the account once more.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.force_reg.size() == 2;
    }));
    // One connection belongs to the start and one to the network change. The registrations match
    // them: one when the account was set with the edge proxy known, one after the second
    // discovery.
    EXPECT_EQ(gslb.connections(), 2);
    EXPECT_EQ(pjsua_ktrl_get_net_type(), 4);
}

TEST_F(EngineFixture, ANetworkChangeDoesNotWaitForAHangingDiscoveryRound)
{
    std::atomic<bool> release{false};
    std::atomic<int> requests{0};
    auto answering = ktrltest::gslb_answer(answer());
    ktrltest::LoopbackTcpServer gslb([&](const std::string& r) -> std::optional<std::string> {
        auto a = answering(r);
        // The test on a comes first so that a request without an answer is not counted and does
        // not use up the turn of the round that is to hang.
        if (a && ++requests == 1)  // the first round hangs until released
            waitUntil([&] { return release.load(); }, 10000);
        return a;
    });
    ASSERT_EQ(EngineSdk_EngineInit(config(gslb.port())), 1);
    // Only once the first request has arrived is a discovery round known to be in flight for the
    // network change to supersede.
    ASSERT_TRUE(waitUntil([&] { return requests == 1; }));
    // The type is the one the engine was started with, and the notification still has to start a
    // new round.
    EXPECT_EQ(EngineSdk_NotifyNetType(EngineSdkNetType_WiFi), 1);
    EXPECT_EQ(EngineSdk_UpdateTokenHeader("t", "r"), 1);
    // The event thread runs the next command while the superseded round still waits on the network.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return !ua.ext_token.empty();
    }));
    // Shows that the token command ran while the first answer was still held back, and not because
    // the hold had ended.
    EXPECT_FALSE(release.load());
    release = true;
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.edge_known;
    }));
    // The held request and the one from the network change, with no further round after them.
    EXPECT_EQ(requests, 2);
}

TEST_F(EngineFixture, SecretsNeverReachTheLogs)
{
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer()));
    start_discovered(gslb);
    EngineSdkAccountInformation acc = set_account();
    EngineSdk_UpdateTokenHeader("tok-secret-123", "kt");
    EngineSdk_SendInstantMessage(acc, "1002", "text/plain", "private words", EngineSdkMsgSender_Application);
    // The command must have run before the engine is destroyed, or the log would lack the very
    // lines that could leak the text.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(ua.mutex);
        return ua.sent.size() == 1;
    }));
    EngineSdk_EngineDestroy();
    std::string logs = read_file(dir / "engine.txt") + read_file(dir / "event.log");
    // Finding the send command first proves that the logs were written and read; on empty text the
    // searches below would pass without testing anything.
    EXPECT_NE(logs.find("PJ_Cmd_IMSend"), std::string::npos);
    for (const char* secret : {"s3cret-pw", "tok-secret-123", "private words"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST_F(EngineFixture, RotatedEventLogIsUploadedToTheDiscoveredLogServer)
{
    std::atomic<int> uploads{0};
    ktrltest::LoopbackTcpServer log_server([&](const std::string& r) -> std::optional<std::string> {
        size_t end = r.find("\r\n\r\n");
        size_t cl = r.find("Content-Length: ");
        // The blank line takes 4 characters and "Content-Length: " takes 16, so the body starts at
        // end + 4 and the number at cl + 16. With end at 100 and a length of 50 the request is
        // complete at 154 bytes; below that the handler gives no answer yet.
        if (end == std::string::npos || cl == std::string::npos || r.size() < end + 4 + std::stoul(r.substr(cl + 16)))
            return std::nullopt;
        ++uploads;
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    gslb_server_info_response a = answer();
    a.log_server = "127.0.0.1:" + std::to_string(log_server.port());
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(a));
    start_discovered(gslb);
    set_account();  // writes an account-state line tagged with the number 1001
    // Rotation closes the current event log and so makes it a candidate for upload.
    ktrl_engine_log_rotate(1);
    ASSERT_TRUE(waitUntil([&] { return uploads == 1; }));
    // The server keeps the request once the connection is closed.
    EXPECT_TRUE(waitUntil(
        [&] { return log_server.last_request().find("name=\"no\"\r\n\r\n1001\r\n") != std::string::npos; }));
    ASSERT_TRUE(waitUntil([&] { return ktrl::event_log().rotated_files().empty(); }));  // removed once uploaded
}

TEST(EngineKtrl, ResolutionSizeComesFromTheMediaTable)
{
    unsigned w = 0, h = 0;
    pjsua_ktrl_resolution_size(6, &w, &h);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    pjsua_ktrl_resolution_size(17, &w, &h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    // An index outside the table gives 640 by 480. Each expected pair differs from the one before,
    // so a call that left w and h untouched would fail.
    pjsua_ktrl_resolution_size(99, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
}

// Calls from other threads while the engine is destroyed and started again: a call that found the engine keeps
// it until it returns, so nothing is used after the destroy has freed it (ThreadSanitizer and AddressSanitizer
// see a use after free). A large body keeps each caller inside its call, copying it, for longer than a destroy
// takes, so calls that began before a destroy still run after it.
TEST_F(EngineFixture, CallsOnOtherThreadsOutliveTheEngineDestroyedUnderThem)
{
    // 4 << 20 is 4,194,304 characters of padding inside a valid JSON object.
    const std::string body = "{\"pad\":\"" + std::string(4 << 20, 'x') + "\"}";
    EngineSdkCallInformation call;
    call.callConfiguration.callLocalToken = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::vector<std::thread> callers;
    // Stops and joins the callers on every way out, including a failed ASSERT, since destroying a
    // std::thread that is still joinable ends the process. It is declared after stop and callers
    // and is therefore destroyed before them.
    struct Join {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Join()
        {
            stop = true;
            for (auto& t : threads)
                t.join();
        }
    } join{stop, callers};
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            while (!stop) {
                // Between rounds no engine exists and the call returns 0, so taken counts just the
                // calls that found one.
                if (EngineSdk_SendAppInfo(call, body.c_str()) == 1)
                    ++taken;
                EngineSdk_NotifyNetType(EngineSdkNetType_WiFi);
            }
        });
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(EngineSdk_EngineInit(config(ktrltest::closed_loopback_port())), 1);
        // Waits for four more accepted calls, from whichever threads, so that the destroy falls
        // while the callers are busy with this round's engine.
        const int before = taken;
        ASSERT_TRUE(waitUntil([&] { return taken >= before + 4; }));
        EngineSdk_EngineDestroy();
    }
    // The callers are still running here, but no start follows the last destroy, so the call finds
    // no engine.
    EXPECT_EQ(EngineSdk_SendAppInfo(call, "{}"), 0);
}

TEST_F(EngineFixture, CallOperationsAreDeclaredButUnavailable)
{
    // No engine is started in this test. StartCall still returns a filled record, with state 7 and
    // the caller's configuration echoed, while the other functions answer 0.
    EngineSdkCallConfiguration c;
    c.remoteAccountId = "1002";
    EngineSdkCallInformation info = EngineSdk_StartCall(c);
    EXPECT_EQ(info.callState, 7);
    EXPECT_EQ(info.callConfiguration.remoteAccountId, "1002");
    EXPECT_EQ(EngineSdk_AnswerCall(c), 0);
    EXPECT_EQ(EngineSdk_EndCall(1, nullptr), 0);
    EXPECT_EQ(EngineSdk_SendAppInfo(info, "{}"), 0);
    EXPECT_EQ(EngineSdk_SetTxVideo(1, 1), 0);
}

} // namespace
