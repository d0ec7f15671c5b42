// The engine's call side on the fake user agent: the call table, the reported states and end reasons,
// the call callbacks, the wake-up notify; and the pure pieces (call setting, end reasons, notify body).
#include "EngineSdk/EngineCommands.h"
#include "engine_fixture.h"
#include "pjsip-ua/sip_inv.h"

#include <gtest/gtest.h>

namespace {

using namespace enginetest;
using ktrltest::waitUntil;

// ---- pure pieces ----

TEST(CallEndReason, FromTheLastStatusAndWhoEnded)
{
    using enginesdk::CallEnd;
    struct Case {
        const char* name;
        CallEnd end;
        int reason;
    };
    // Builds the end of an outgoing call that was not connected. Rows that pass false for
    // peer_final stand for a final status that did not come from the peer; the flags not set here
    // keep the defaults of CallEnd.
    auto out = [](int code, const char* text, bool peer_final = true) {
        CallEnd e;
        e.code = code;
        e.reason = text;
        e.outgoing = true;
        e.peer_final = peer_final;
        return e;
    };
    // Leaves outgoing and peer_final at their defaults. The two rows built with it share code 487,
    // so the text alone has to separate "No Answer" (timeout) from "Request Terminated"
    // (terminated).
    auto in = [](int code, const char* text) {
        CallEnd e;
        e.code = code;
        e.reason = text;
        return e;
    };
    // Once connected is set the same code reads differently: 408 here is a bad network, while 408
    // on an unanswered outgoing call is a timeout.
    auto connected = [](int code, const char* text) {
        CallEnd e;
        e.code = code;
        e.reason = text;
        e.connected = true;
        return e;
    };
    // The "caller cancelled" row has the same code and text but expects TERMINATED. Here local_end
    // must outrank the status and give NORMAL.
    CallEnd local = out(487, "Request Terminated");
    local.local_end = true;
    // Equal to the "caller's 50 s no-response timer" row in code, text and peer_final. The
    // wakeup_timeout mark alone turns NO_RESPONSE into TIMEOUT, so it has to be checked before
    // that rule.
    CallEnd wakeup = out(487, "No Answer", false);
    wakeup.wakeup_timeout = true;
    // Several codes need more than the number: 480 is split by its text ("not online" against
    // "Media init error: ..."), and an outgoing 487 "No Answer" by peer_final (true gives TIMEOUT,
    // false gives NO_RESPONSE).
    const Case cases[] = {
        {"hung up here before the answer", local, ES_CALL_END_NORMAL},
        {"BYE from either side", connected(200, "Normal call clearing"), ES_CALL_END_NORMAL},
        {"media went silent", connected(408, "Media inactive"), ES_CALL_END_NETWORK_BAD},
        {"in-dialog request refused", connected(481, "Call/Transaction Does Not Exist"), ES_CALL_END_NETWORK_BAD},
        {"callee's 45 s no-answer timer", out(487, "No Answer"), ES_CALL_END_TIMEOUT},
        {"own 45 s no-answer timer", in(487, "No Answer"), ES_CALL_END_TIMEOUT},
        {"caller's 50 s no-response timer", out(487, "No Answer", false), ES_CALL_END_NO_RESPONSE},
        {"wake-up wait ran out", wakeup, ES_CALL_END_TIMEOUT},
        {"caller cancelled", in(487, "Request Terminated"), ES_CALL_END_TERMINATED},
        {"callee not online", out(480, "not online"), ES_CALL_END_UNLOGIN},
        {"callee media failed", out(480, "Media init error: no transport"), ES_CALL_END_MEDIA_INIT_FAILED},
        {"busy", out(486, "Busy Here"), ES_CALL_END_BUSY},
        {"busy everywhere", out(600, "Busy Everywhere"), ES_CALL_END_BUSY},
        {"declined", out(603, "Decline"), ES_CALL_END_DECLINED},
        {"forbidden", out(403, "Forbidden"), ES_CALL_END_FORBIDDEN},
        {"caller not authorised", out(407, "Proxy Authentication Required"), ES_CALL_END_CALLER_INVALID},
        {"no such user", out(404, "Not Found"), ES_CALL_END_UNREACHABLE},
        {"INVITE timed out", out(408, "Request Timeout"), ES_CALL_END_TIMEOUT},
        {"service unavailable", out(503, "Service Unavailable"), ES_CALL_END_UNAVAILABLE},
        {"anything else", out(488, "Not Acceptable Here"), ES_CALL_END_OTHER},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows each wrong row, named by
    // c.name.
    for (const Case& c : cases)
        EXPECT_EQ(enginesdk::call_end_reason(c.end), c.reason) << c.name;
}

TEST(CallState, OnlyTheStatesTheApplicationReads)
{
    // An expected state of -1 means the INVITE state is not passed on to the application. EARLY
    // needs the direction: ringback for an outgoing call, -1 for an incoming one, which gets its
    // INCOMING report by another way than this mapping.
    struct Case {
        int inv_state;
        bool outgoing;
        int state;
    } cases[] = {
        {PJSIP_INV_STATE_CALLING, true, ES_CALL_STATE_CALLING},  {PJSIP_INV_STATE_EARLY, true, ES_CALL_STATE_RINGBACK},
        {PJSIP_INV_STATE_EARLY, false, -1},                      {PJSIP_INV_STATE_INCOMING, false, -1},
        {PJSIP_INV_STATE_CONNECTING, true, -1},                  {PJSIP_INV_STATE_CONFIRMED, false, ES_CALL_STATE_CONNECTED},
        {PJSIP_INV_STATE_DISCONNECTED, true, ES_CALL_STATE_ENDED}, {PJSIP_INV_STATE_NULL, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enginesdk::call_state_of(c.inv_state, c.outgoing), c.state) << c.inv_state << " " << c.outgoing;
}

TEST(CallSetting, ChannelsFromTheEngineAndTheCall)
{
    EngineSdkEngineConfiguration engine; // audio and main video supported
    EngineSdkCallConfiguration voice;
    voice.audioChannelEnabled = true;
    // mainVideoChannelEnabled is left at its default, so this also pins that a call configuration
    // does not turn on video unless asked.
    pjsua_call_setting s = enginesdk::call_setting(voice, engine);
    EXPECT_EQ(s.flag, 4u);
    EXPECT_EQ(s.aud_cnt, 1u);
    EXPECT_EQ(s.aud_enabled, 1u);
    // ASSERT, not EXPECT, because the next lines read vid[0], which has meaning only if an entry
    // was counted.
    ASSERT_EQ(s.vid_cnt, 1u);  // the main pair, disabled: a voice call
    EXPECT_EQ(s.vid[0].role, 0);
    EXPECT_EQ(s.vid[0].enabled, 0);
    EXPECT_EQ(s.req_auto_answer, 0u);
    EXPECT_EQ(s.random_call, 0u);

    // Main video stays supported by default, so with the second video and data channels added
    // three entries are expected, with roles 0, 1 and 2 in that order.
    engine.audioChannelSupported = 0;
    engine.secondVideoChannelSupported = 1;
    engine.dataChannelSupported = 1;
    // Copied from voice, so audio is still enabled on the call. That is what makes the zero in
    // aud_enabled below prove that the engine's setting overrides the call's.
    EngineSdkCallConfiguration video = voice;
    video.mainVideoChannelEnabled = true;
    video.dataChannelEnabled = true;
    video.reqAutoAnswer = 2;
    video.randomCall = 1;
    s = enginesdk::call_setting(video, engine);
    EXPECT_EQ(s.aud_cnt, 0u);
    EXPECT_EQ(s.aud_enabled, 0u);  // the engine's audio switch wins
    ASSERT_EQ(s.vid_cnt, 3u);
    // Engine support decides whether an entry exists, the call whether it is enabled. The second
    // video channel is supported but not asked for, hence {1, 0}: present and disabled, instead of
    // left out.
    EXPECT_EQ((std::pair{s.vid[0].role, s.vid[0].enabled}), (std::pair{0, 1}));
    EXPECT_EQ((std::pair{s.vid[1].role, s.vid[1].enabled}), (std::pair{1, 0}));
    EXPECT_EQ((std::pair{s.vid[2].role, s.vid[2].enabled}), (std::pair{2, 1}));
    EXPECT_EQ(s.req_auto_answer, 2u);
    EXPECT_EQ(s.random_call, 1u);
}

TEST(KtrlNotify, OnlyAnObjectNamingACallId)
{
    // An empty id is the answer for every body that is refused: wrong type, wrong case of the key,
    // an array, trailing text, an unclosed object. In the last row the escaped NUL must reject the
    // whole id; cutting it to "a" could match another call.
    struct Case {
        const char* body;
        const char* id;
    } cases[] = {
        {R"({"callId":"abc@127.0.0.1"})", "abc@127.0.0.1"},
        {"{\"callId\": \"x\", \"other\": 1}\r\n", "x"},
        {R"({"callId":""})", ""},
        {R"({"callId":12})", ""},
        {R"({"callid":"x"})", ""},
        {R"(["x"])", ""},
        {R"({"callId":"x"} trailing)", ""},
        {R"({"callId":"x")", ""},
        {"", ""},
        {R"({"callId":"a\u0000b"})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enginesdk::ktrl_notify_call_id(c.body), c.id) << c.body;
    // Well-formed JSON, refused for the length of the id alone. The exact limit is not fixed here,
    // only that 300 characters exceed it.
    EXPECT_EQ(enginesdk::ktrl_notify_call_id("{\"callId\":\"" + std::string(300, 'a') + "\"}"), "");
}

// ---- the engine ----

struct CallCallbacks : EngineSdkCallCallback, EngineSdkMediaMainVideoCallback {
    // Guards both vectors, because callbacks may add entries on an engine thread while the test
    // thread polls.
    std::mutex m;
    // One line of text per callback: its kind, then the call's token, then its values, such as
    // "quality 3 2" for level 2 on token 3. Comparing the whole list checks order and absence of
    // extras together.
    std::vector<std::string> events;
    std::vector<std::string> threads;

    // Both vectors grow under one lock, so equal indexes belong to the same callback.
    // thread_name() runs here, on the thread that delivers it.
    void add(std::string e)
    {
        std::lock_guard l(m);
        events.push_back(std::move(e));
        threads.push_back(thread_name());
    }
    // Returns a copy so that the caller can compare it after the lock is released.
    std::vector<std::string> all()
    {
        std::lock_guard l(m);
        return events;
    }
    size_t count()
    {
        std::lock_guard l(m);
        return events.size();
    }
    // Takes the body by its length, so the recorded text does not depend on a terminating zero.
    void onCallAppInfoReceived(const EngineSdkCallInformation& c, const char* body, int length) override
    {
        add("appinfo " + std::to_string(c.callConfiguration.callLocalToken) + " " + std::string(body, length));
    }
    void onNetworkQualityIndication(const EngineSdkCallInformation& c, int level) override
    {
        add("quality " + std::to_string(c.callConfiguration.callLocalToken) + " " + std::to_string(level));
    }
    // This callback gets no call information, so the line holds the two numbers and the Call-ID
    // where the others have a token.
    void onWaitWakeupTimeout(const char* caller, const char* callee, const char* id) override
    {
        add(std::string("wakeup ") + caller + " " + callee + " " + id);
    }
    // The empty overrides here and below record nothing, so calls to them do not disturb the exact
    // lists and counts the tests compare.
    void onWonderfulMomentSaved(const EngineSdkCallInformation&, const char*) override {}
    void onMainVideoChannelDataReceived(const EngineSdkCallInformation&, int, int, int, std::int8_t,
                                        const std::uint8_t*, int) override
    {
    }
    void onMainVideoChannelDataReceived2(const EngineSdkCallInformation&, int, int, int, std::int8_t,
                                         const std::uint8_t*, int) override
    {
    }
    void onMainVideoTxChannelStateChange(const EngineSdkCallInformation&) override {}
    void onMainVideoChannelStateChange(const EngineSdkCallInformation&) override {}
    void onRemoteVideoRequest(const EngineSdkCallInformation&, int) override {}
    void onMainVideoEvent(const EngineSdkCallInformation& c, int event, int value) override
    {
        add("event " + std::to_string(c.callConfiguration.callLocalToken) + " " + std::to_string(event) + " " +
            std::to_string(value));
    }
    void onMainVideoEvent2(const EngineSdkCallInformation&, int, int) override {}
};

// Drives the engine from both ends: the EngineSdk_ functions act as the application, observer() as
// the user agent. Results are read back from three places: rec for call reports, cb for the call's
// callbacks, ua.ops for the commands the engine gave the user agent.
class CallFixture : public EngineFixture {
protected:
    // The order matters: the discovery server must exist before start_discovered is handed it, and
    // the account is set on the engine that call has started.
    void SetUp() override
    {
        EngineFixture::SetUp();
        gslb = std::make_unique<ktrltest::LoopbackTcpServer>(ktrltest::gslb_answer(answer()));
        start_discovered(*gslb);
        acc = set_account();
    }
    // The server goes last, so it is still there for whatever the base class shuts down.
    void TearDown() override
    {
        EngineFixture::TearDown();
        gslb.reset();
    }

    // The configuration holds plain pointers to cb, which as a fixture member outlives the test
    // body and TearDown. One object serves both interfaces, so their events land in a single
    // ordered list.
    EngineSdkCallConfiguration call_config(const std::string& to)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = "1001";
        c.remoteAccountId = to;
        c.audioChannelEnabled = true;
        c.mainVideoChannelEnabled = true;
        c.callCallback = &cb;
        c.mainVideoCallback = &cb;
        return c;
    }
    // Waits for the n-th call report (0-based) and returns it.
    EngineSdkCallInformation report(size_t n)
    {
        // Index n needs n + 1 reports, hence the strict comparison. A timeout is recorded as a
        // failure without stopping the test, so the next line returns an empty record instead of
        // reading past the end.
        EXPECT_TRUE(waitUntil([&] { return rec.call_count() > n; })) << "report " << n;
        return rec.call_count() > n ? rec.call(n) : EngineSdkCallInformation{};
    }
    // n is the running total since the test began, not the number of new operations: waiting for
    // the second answer means passing 2.
    void wait_ops(const std::string& what, size_t n)
    {
        EXPECT_TRUE(waitUntil([&] { return ua.ops(what).size() >= n; })) << what << " " << n;
    }
    // Plays the user agent reporting a session state. The engine matches on call_id and also on
    // the Call-ID, so a call whose Call-ID is not "cid-1" must be given its own cid.
    void state(int call_id, int inv_state, int code = 0, const char* text = "", const char* cid = "cid-1",
               bool peer_final = true)
    {
        EngineUaCallState st;
        st.call_id = call_id;
        st.inv_state = inv_state;
        st.code = code;
        st.reason = text;
        st.sip_call_id = cid;
        st.peer_final = peer_final;
        observer()->onUaCallState(st);
    }

    std::unique_ptr<ktrltest::LoopbackTcpServer> gslb;
    EngineSdkAccountInformation acc;
    CallCallbacks cb;
};

TEST_F(CallFixture, OutgoingCallRingsConnectsAndIsHungUpHere)
{
    EngineSdkCallInformation a = EngineSdk_StartCall(call_config("1002"));
    EngineSdkCallInformation b = EngineSdk_StartCall(call_config("1003"));
    // Tokens are positive and grow from call to call. The user agent's call ids, which start at 0
    // here, are a separate numbering.
    EXPECT_GT(a.callConfiguration.callLocalToken, 0);
    EXPECT_GT(b.callConfiguration.callLocalToken, a.callConfiguration.callLocalToken);
    // StartCall returns before a state is known; the states arrive later as reports.
    EXPECT_EQ(a.callState, 0);
    EXPECT_EQ(a.callConfiguration.remoteAccountId, "1002");
    wait_ops("make", 2);
    auto make = ua.ops("make")[0];
    EXPECT_EQ(make.text, "1002");
    EXPECT_EQ(make.setting.aud_enabled, 1u);
    EXPECT_EQ(make.setting.vid[0].enabled, 1);
    // A first INVITE carries no flags, unlike the one placed again after a wake-up, which has
    // "nowakeup".
    EXPECT_TRUE(make.flags.empty());

    // Call 0 is `a`: CALLING, EARLY twice (180 then 183), CONNECTING, CONFIRMED report 3, 4, 5.
    state(0, PJSIP_INV_STATE_CALLING);
    state(0, PJSIP_INV_STATE_EARLY, 180, "Ringing");
    state(0, PJSIP_INV_STATE_EARLY, 183, "Session Progress");
    state(0, PJSIP_INV_STATE_CONNECTING, 200, "OK");
    state(0, PJSIP_INV_STATE_CONFIRMED, 200, "OK");
    // Five states went in and three reports come out: CALLING at index 0, the first EARLY at 1,
    // CONFIRMED at 2. The repeated EARLY and CONNECTING add none, or index 2 would not be the
    // connected state.
    EXPECT_EQ(report(2).callState, ES_CALL_STATE_CONNECTED);
    for (int i : {0, 1, 2})
        EXPECT_EQ(rec.call(i).callConfiguration.callLocalToken, a.callConfiguration.callLocalToken);
    EXPECT_EQ(rec.call(0).callState, ES_CALL_STATE_CALLING);
    EXPECT_EQ(rec.call(1).callState, ES_CALL_STATE_RINGBACK);
    EXPECT_EQ(rec.call(2).callSessionId, "cid-1");

    // The call's callbacks: app information, network quality (connected calls only), media events.
    observer()->onUaCallAppInfo(0, R"({"type":301})");
    // The indication names no call. `b` has the same callbacks but is not connected, so the single
    // quality line expected below must bear the token of `a`.
    observer()->onUaNetworkIndication(2);
    observer()->onUaCallMediaChanged(0, ENGINE_EVENT_MEDIA_CHANGED_UPDATE_OK);
    ASSERT_TRUE(waitUntil([&] { return cb.count() == 3; }));
    std::string t = std::to_string(a.callConfiguration.callLocalToken);
    EXPECT_EQ(cb.all(), (std::vector<std::string>{"appinfo " + t + R"( {"type":301})", "quality " + t + " 2",
                                                  "event " + t + " 8209 0"}));

    // Commands on the call.
    EXPECT_EQ(EngineSdk_SendAppInfo(a, nullptr), 0);
    EXPECT_EQ(EngineSdk_SendAppInfo(a, R"({"type":301,"info":{}})"), 1);
    EXPECT_EQ(EngineSdk_SetTxVideo(a.callConfiguration.callLocalToken, 1), 1);
    EXPECT_EQ(EngineSdk_EndCall(a.callConfiguration.callLocalToken, "bye now"), 1);
    // Waits for the last command only; the info and update operations read next are relied on to
    // have been carried out before the hang-up.
    wait_ops("hangup", 1);
    // Index 0 is the second send, so the null body that returned 0 left no operation behind.
    EXPECT_EQ(ua.ops("info")[0].text, R"({"type":301,"info":{}})");
    auto update = ua.ops("update").at(0);
    EXPECT_EQ(update.code, 0);  // options 0: our own sending changed
    // The call was made with this entry at 1. Passing 1 to SetTxVideo brings it to 0, so that
    // argument stops the sending; audio is left as it was.
    EXPECT_EQ(update.setting.vid[0].enabled, 0);
    EXPECT_EQ(update.setting.aud_enabled, 1u);
    auto hangup = ua.ops("hangup")[0];
    EXPECT_EQ((std::tuple{hangup.call_id, hangup.code, hangup.text}), (std::tuple{0, 0, std::string("bye now")}));

    state(0, PJSIP_INV_STATE_DISCONNECTED, 200, "Normal call clearing", "cid-1", false);
    EngineSdkCallInformation end = report(3);
    EXPECT_EQ(end.callState, ES_CALL_STATE_ENDED);
    EXPECT_EQ(end.callEndReason, ES_CALL_END_NORMAL);
    // The ended call left the table: later reports and commands for it do nothing.
    state(0, PJSIP_INV_STATE_CONFIRMED);
    EngineSdk_EndCall(a.callConfiguration.callLocalToken, nullptr);
    // `b` (call 1) is refused by the peer.
    state(1, PJSIP_INV_STATE_DISCONNECTED, 486, "Busy Here", "cid-2");
    // Index 4 directly follows the end of `a`. Had the late CONFIRMED for `a` been reported, it
    // would sit here and the token check would fail.
    EngineSdkCallInformation busy = report(4);
    EXPECT_EQ(busy.callConfiguration.callLocalToken, b.callConfiguration.callLocalToken);
    EXPECT_EQ(busy.callEndReason, ES_CALL_END_BUSY);
    EXPECT_EQ(rec.call_count(), 5u);
    // Still one hang-up: the second EndCall found no call for its token and gave the user agent
    // nothing to do.
    EXPECT_EQ(ua.ops("hangup").size(), 1u);
    // rec.threads is read directly, so the lock is held for the loop.
    std::lock_guard l(rec.m);
    for (const auto& th : rec.threads)
        EXPECT_EQ(th, "engine_sdk_user_interface");
}

TEST_F(CallFixture, IncomingCallRingsIsAnsweredAndEndedByThePeer)
{
    // call_id is the user agent's handle, used again in the state and media reports below. The
    // engine gives the call a token of its own, which is what the application sees.
    EngineUaIncomingCall in;
    in.call_id = 5;
    in.from_number = "1002";
    in.to_number = "1001";
    in.sip_call_id = "cid-in";
    in.video = true;
    observer()->onUaIncomingCall(0, in);
    EngineSdkCallInformation ring = report(0);
    EXPECT_EQ(ring.callState, ES_CALL_STATE_INCOMING);
    EXPECT_EQ(ring.callConfiguration.remoteAccountId, "1002");
    EXPECT_EQ(ring.callConfiguration.localAccountId, "1001");
    EXPECT_TRUE(ring.callConfiguration.mainVideoChannelEnabled);
    EXPECT_GT(ring.callConfiguration.callLocalToken, 0);
    wait_ops("answer", 1);
    EXPECT_EQ(ua.ops("answer")[0].code, 180);  // the engine rings at once

    // Before the answer the call has no callbacks: app information goes nowhere.
    observer()->onUaCallAppInfo(5, "{}");
    // Copied from the ring report to keep the token, which ties the answer to the waiting call;
    // the changes below are the application's choices.
    EngineSdkCallConfiguration answer = ring.callConfiguration;
    answer.mainVideoChannelEnabled = false;  // answered as a voice call
    answer.callCallback = &cb;
    answer.mainVideoCallback = &cb;
    answer.remoteAccountId = "someone else";  // the numbers stay those of the INVITE
    EXPECT_EQ(EngineSdk_AnswerCall(answer), 1);
    wait_ops("answer", 2);
    auto ok = ua.ops("answer")[1];
    // The automatic 180 is also recorded as an answer, so the application's 200 is at index 1.
    EXPECT_EQ((std::pair{ok.call_id, ok.code}), (std::pair{5, 200}));
    EXPECT_EQ(ok.setting.vid[0].enabled, 0);
    EXPECT_EQ(ok.setting.aud_enabled, 1u);

    // Sent before CONFIRMED: media events reach the callbacks as soon as the answer has supplied
    // them, without waiting for the connected state.
    observer()->onUaCallMediaChanged(5, ENGINE_EVENT_MEDIA_CHANGED_UPDATE);
    state(5, PJSIP_INV_STATE_CONNECTING, 200, "OK", "cid-in");
    state(5, PJSIP_INV_STATE_CONFIRMED, 200, "OK", "cid-in");
    EngineSdkCallInformation up = report(1);
    EXPECT_EQ(up.callState, ES_CALL_STATE_CONNECTED);
    EXPECT_EQ(up.callConfiguration.remoteAccountId, "1002");
    state(5, PJSIP_INV_STATE_DISCONNECTED, 200, "Normal call clearing", "cid-in");
    EXPECT_EQ(report(2).callEndReason, ES_CALL_END_NORMAL);
    std::string t = std::to_string(ring.callConfiguration.callLocalToken);
    // Had the early app information been kept and delivered after the answer, it would be the
    // first entry here.
    EXPECT_EQ(cb.all(), (std::vector<std::string>{"event " + t + " 8208 0"}));

    // An incoming call cancelled by its caller before the answer.
    in.call_id = 6;
    in.sip_call_id = "cid-in-2";
    observer()->onUaIncomingCall(0, in);
    EXPECT_EQ(report(3).callState, ES_CALL_STATE_INCOMING);
    state(6, PJSIP_INV_STATE_DISCONNECTED, 487, "Request Terminated", "cid-in-2");
    EXPECT_EQ(report(4).callEndReason, ES_CALL_END_TERMINATED);
    // An incoming call for an account the engine does not hold is refused.
    observer()->onUaIncomingCall(7, in);
    wait_ops("hangup", 1);
    EXPECT_EQ(ua.ops("hangup")[0].code, 480);
    // Three reports for the first call and two for the cancelled one. The refused call adds none,
    // so the application does not hear of it.
    EXPECT_EQ(rec.call_count(), 5u);
}

// A failed start is not told by StartCall's return value: it still gives a token, and the failure
// follows as an ENDED report for that token.
TEST_F(CallFixture, CallsThatCannotStartEndAtOnce)
{
    struct Case {
        const char* name;
        std::string local, remote;
        pj_status_t make_status;
        int reason;
    } cases[] = {
        {"no number", "1001", "", PJ_SUCCESS, ES_CALL_END_UNREACHABLE},
        {"the user agent refuses", "1001", "1002", PJ_ETOOMANY, ES_CALL_END_UNAVAILABLE},
    };
    // Index of the next expected report, carried through the whole test. Each scenario must cause
    // exactly the reports it reads, or the later ones shift.
    size_t n = 0;
    for (const Case& c : cases) {
        // Set before StartCall so the make sees it. In the first row it is PJ_SUCCESS, so
        // UNREACHABLE can come from the empty number alone.
        ua.make_status = c.make_status;
        EngineSdkCallConfiguration cfg = call_config(c.remote);
        cfg.localAccountId = c.local;
        EngineSdkCallInformation info = EngineSdk_StartCall(cfg);
        EngineSdkCallInformation end = report(n++);
        EXPECT_EQ(end.callConfiguration.callLocalToken, info.callConfiguration.callLocalToken) << c.name;
        EXPECT_EQ(end.callState, ES_CALL_STATE_ENDED) << c.name;
        EXPECT_EQ(end.callEndReason, c.reason) << c.name;
    }
    // A hang-up the user agent cannot carry out (the call is gone there) still ends the call.
    ua.make_status = PJ_SUCCESS;
    ua.hangup_status = PJ_EINVAL;
    EngineSdkCallInformation info = EngineSdk_StartCall(call_config("1002"));
    // No DISCONNECTED state is fed for this call, so the ended report has to come from the engine
    // itself when the hang-up fails.
    EngineSdk_EndCall(info.callConfiguration.callLocalToken, nullptr);
    EngineSdkCallInformation end = report(n++);
    EXPECT_EQ((std::pair{end.callState, end.callEndReason}), (std::pair{7, 1}));
    // An answer that fails ends the incoming call as unavailable once the user agent reports it.
    EngineUaIncomingCall in;
    in.call_id = 9;
    in.from_number = "1002";
    observer()->onUaIncomingCall(0, in);
    EngineSdkCallInformation ring = report(n++);
    ua.answer_status = PJ_ENOMEM;
    // Hang-ups work again, so this time the engine must wait for the user agent's DISCONNECTED
    // before it reports the end.
    ua.hangup_status = PJ_SUCCESS;
    EngineSdk_AnswerCall(ring.callConfiguration);
    // The first hang-up is the failed one above, which was counted all the same; the second is the
    // engine dropping the call it could not answer.
    wait_ops("hangup", 2);
    // The 603 is a result of the engine's own hang-up. The reason must come from the remembered
    // answer failure, not from this status.
    state(9, PJSIP_INV_STATE_DISCONNECTED, 603, "Decline", "");
    EXPECT_EQ(report(n++).callEndReason, ES_CALL_END_UNAVAILABLE);
}

TEST_F(CallFixture, WakeUpNotifyPlacesTheWaitingCallAgainUnderTheSameToken)
{
    EngineSdkCallInformation a = EngineSdk_StartCall(call_config("1002"));
    wait_ops("make", 1);
    // This report gives the engine the Call-ID, which StartCall could not know. It must come
    // before the notify, which names the call by that id alone.
    state(0, PJSIP_INV_STATE_CALLING, 0, "", "cid-sleep");
    EXPECT_EQ(report(0).callState, ES_CALL_STATE_CALLING);
    // The INVITE was answered 480 "Waiting Wakeup" (not reported). Notifies that are not for this call
    // reach the application as messages.
    auto notify = [&](const std::string& body) {
        EngineUaIncomingIm im;
        im.from_number = "wakeup";
        im.to_number = "1001";
        im.message_tid = "n1";
        im.server_time = "1";
        im.content_type = "application/ktrl_notify+json";
        im.body = body;
        observer()->onUaIncomingIm(0, im);
    };
    notify(R"({"callId":"someone-elses"})");
    notify("not json");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.im_events.size() == 4;  // notify + received, twice
    }));
    // Sent only after the count has reached 4, so that the later total of 6 proves this one was
    // consumed: 4, plus 0 for the match, plus 2 for the repeated notify.
    notify(R"({"callId":"cid-sleep"})");
    wait_ops("make", 2);
    // Read without a wait of its own, which holds because the old session is cleared before the
    // call is placed again.
    auto clear = ua.ops("clear").at(0);
    EXPECT_EQ(clear.call_id, 0);
    EXPECT_EQ(clear.text, "SIP;cause=487;text=\"Clear Call by wakeup service\"");
    // Number and channel settings come from the stored call, not from the notify, which carries
    // just a Call-ID.
    auto again = ua.ops("make")[1];
    EXPECT_EQ(again.text, "1002");
    EXPECT_EQ(again.flags, (std::vector<std::string>{"nowakeup"}));
    EXPECT_EQ(again.setting.vid[0].enabled, 1);

    // The cleared session's late report is dropped; the new call (id 1) goes on under the same token.
    state(0, PJSIP_INV_STATE_DISCONNECTED, 487, "Clear Call by wakeup service", "cid-sleep");
    // Call id 1 is the new session's, but the Call-ID is the old one's. Matching on the number
    // alone would end the new call here, and report(1) would be ENDED.
    state(1, PJSIP_INV_STATE_DISCONNECTED, 487, "late", "cid-sleep");
    // The application already had CALLING for this token, so it is not reported a second time and
    // RINGBACK is the report at index 1.
    state(1, PJSIP_INV_STATE_CALLING, 0, "", "cid-again");
    state(1, PJSIP_INV_STATE_EARLY, 180, "Ringing", "cid-again");
    EngineSdkCallInformation ringing = report(1);
    EXPECT_EQ(ringing.callState, ES_CALL_STATE_RINGBACK);
    EXPECT_EQ(ringing.callConfiguration.callLocalToken, a.callConfiguration.callLocalToken);
    // The session id follows the new INVITE while the token stays, so the application should hold
    // on to the token.
    EXPECT_EQ(ringing.callSessionId, "cid-again");
    // A second notify for the old Call-ID names no waiting call any more.
    notify(R"({"callId":"cid-sleep"})");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.im_events.size() == 6;
    }));
    EXPECT_EQ(ua.ops("make").size(), 2u);
    EXPECT_EQ(rec.call_count(), 2u);
}

TEST_F(CallFixture, WakeUpWaitRunningOutIsReportedThenEndsTheCall)
{
    EngineSdkCallInformation a = EngineSdk_StartCall(call_config("1002"));
    wait_ops("make", 1);
    state(0, PJSIP_INV_STATE_CALLING, 0, "", "cid-sleep");
    // Must precede the DISCONNECTED below: it marks the call, and without the mark a 487 "No
    // Answer" with peer_final false would read as NO_RESPONSE.
    observer()->onUaWaitWakeupTimeout("1001", "1002", "cid-sleep");
    state(0, PJSIP_INV_STATE_DISCONNECTED, 487, "No Answer", "cid-sleep", false);
    EngineSdkCallInformation end = report(1);
    EXPECT_EQ((std::pair{end.callState, end.callEndReason}), (std::pair{7, int(ES_CALL_END_TIMEOUT)}));
    // The timeout reaches the application through the call's callback and takes no place among the
    // reports: the end directly follows CALLING.
    EXPECT_EQ(cb.all(), (std::vector<std::string>{"wakeup 1001 1002 cid-sleep"}));
    // A notify that the user agent says is not waiting (it ended meanwhile) places nothing.
    EngineSdkCallInformation b = EngineSdk_StartCall(call_config("1003"));
    wait_ops("make", 2);
    state(1, PJSIP_INV_STATE_CALLING, 0, "", "cid-b");
    // Makes the fake refuse the clear. The engine clears first and places the call again only if
    // that succeeds, so this stops the second INVITE.
    ua.clear_status = PJ_EINVALIDOP;
    EngineUaIncomingIm im;
    im.from_number = "wakeup";
    im.message_tid = "n2";
    im.server_time = "1";
    im.content_type = "application/ktrl_notify+json";
    im.body = R"({"callId":"cid-b"})";
    observer()->onUaIncomingIm(0, im);
    // The clear shows that the notify did match `b`; the missing make is then due to the refusal
    // and not to an unknown Call-ID.
    wait_ops("clear", 1);
    // A matching notify that could not be used goes to the application as a message, with the same
    // two events as one for an unknown call.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return rec.im_events.size() == 2;
    }));
    // The two INVITEs are the first ones of `a` and `b`. Checked after the message events, when
    // the notify has been dealt with.
    EXPECT_EQ(ua.ops("make").size(), 2u);
    (void)b;
}

} // namespace
