// Calls between two engines through devserver's SIP edge: this process's engine and an olengine child
// driven through its command file. A call rings, is answered, carries application INFO both ways, is
// updated when a side stops its video, and is ended by either side; a caller cancels before the answer.
// The call timers (no answer 45 s, no response 50 s, media alive 30 s, wake-up wait 50 s) run on this
// engine's timer clock, which the tests move forward instead of waiting. The wake-up service of the edge
// holds or refuses ("480 Waiting Wakeup") an INVITE to a sleeping callee; its later notify makes the
// engine place the call again.
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjlib/os.h"
#include "pjlib/timer.h"
#include "pjsip/sip_endpoint.h"
#include "pjsua/pjsua.h"
#include "two_engines.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

constexpr const char* kCallsSalt = "call salt";

class Calls : public e2e::TwoEngines {
protected:
    Calls() : TwoEngines(kCallsSalt, "ol-calls") {}

    // This process's engine, registered as a new account, with its timer heap on the test's clock;
    // with a log file, its log at level 4 (messages in full in the text form) goes there; `settings` adds to
    // its engine JSON file.
    void startLocal(bool binary, const std::string& logFile = {}, const nlohmann::json& settings = {})
    {
        server.setSip({{"use_sip_bin", binary ? 1 : 0}});
        startLocalEngine(
            [&](EngineSdkEngineConfiguration& c) {
                if (settings.is_object())
                    e2e::writeEngineConfig(c.jsonConfigPath, kCallsSalt, settings);
                if (!logFile.empty()) {
                    c.logToFile = 1;
                    c.logLevel = 4;
                    c.logFilePath = logFile;
                }
            },
            [this] {
                // Real time plus what the test adds: the engine runs normally and its timers can be brought due.
                pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), [this] {
                    pj_time_val now;
                    pj_gettickcount(&now);
                    return pj_time_val_from_msec(PJ_TIME_VAL_MSEC(now) + clockOffsetMs.load());
                });
            });
    }
    // The other side's reports of its latest call, "state/reason" in order.
    std::vector<std::string> otherStates(const std::string& token)
    {
        std::vector<std::string> out;
        const std::string text = oltest::readTextFile(dir.path() + "/remote.out");
        const std::regex line("call " + token + " state (\\d+) reason (\\d+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1].str() + "/" + (*it)[2].str());
        return out;
    }
    // The token of the other side's n-th call (0-based), once it has reported it.
    std::string otherToken(size_t n)
    {
        std::vector<std::string> tokens;
        oltest::waitUntil([&] {
            tokens.clear();
            const std::string text = oltest::readTextFile(dir.path() + "/remote.out");
            const std::regex line("call (\\d+) state");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
                if (std::find(tokens.begin(), tokens.end(), (*it)[1].str()) == tokens.end())
                    tokens.push_back((*it)[1].str());
            return n < tokens.size();
        });
        return n < tokens.size() ? tokens[n] : std::string("none");
    }
    // Whether one of the files of the other engine's log folder holds the text.
    bool otherLogHas(const std::string& text)
    {
        for (const auto& f : std::filesystem::directory_iterator(dir.path() + "/remote"))
            if (oltest::readTextFile(f.path().string()).find(text) != std::string::npos)
                return true;
        return false;
    }
    EngineSdkCallConfiguration callTo(const std::string& number, bool video)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = local;
        c.remoteAccountId = number;
        c.audioChannelEnabled = true;
        c.mainVideoChannelEnabled = video;
        c.callCallback = &rec;
        return c;
    }
    // Whether the edge holds a live binding of the user.
    // An answer that did not come (null) counts as not bound.
    bool boundAtEdge(const std::string& user)
    {
        const nlohmann::json info = server.info();
        const auto bindings = info.is_object() ? info.find("bindings") : info.end();
        if (bindings == info.end() || !bindings->is_array())
            return false;
        for (const auto& b : *bindings)
            if (b.is_object() && b.value("user", "") == user)
                return true;
        return false;
    }
    static size_t occurrences(const std::string& text, const std::string& needle)
    {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(needle, at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
    // How many INVITEs the edge has held or refused for a sleeping callee.
    size_t edgeWaits() { return occurrences(server.errorLog(), "waits for wake-up"); }
    // Moves the engine's clock past a timer of `seconds` until the call reaches the state. The report
    // that the test waited for can come just before the timer is started, so the clock moves again
    // when nothing happened. Each move waits for the state as long as any other wait of the test: a
    // slow engine (ThreadSanitizer, a loaded machine) that is still handling the timer must not get a
    // further move, which brings other timers due as well (the transactions of the ending, the
    // registration's refresh) and can end the call another way.
    bool advanceUntil(int seconds, std::int64_t token, const std::string& state)
    {
        for (int i = 0; i < 3; ++i) {
            clockOffsetMs += seconds * 1000LL;
            if (waitLocal(token, state))
                return true;
        }
        return false;
    }
    // The latest call this engine reported as incoming.
    std::int64_t incomingToken()
    {
        std::int64_t token = 0;
        oltest::waitUntil([&] {
            std::lock_guard l(rec.m);
            for (const auto& c : rec.calls)
                if (c.callState == ES_CALL_STATE_INCOMING)
                    token = c.callConfiguration.callLocalToken;
            return token != 0;
        });
        return token;
    }

    std::atomic<long long> clockOffsetMs{0};
};

class TwoEngineCalls : public Calls, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(TwoEngineCalls, RingAnswerInfoUpdateAndEndByEitherSide)
{
    startLocal(GetParam());
    ASSERT_FALSE(HasFailure());
    startOther();
    ASSERT_FALSE(HasFailure());

    // 1. Called from here, answered there, INFO both ways, our video stopped, hung up there.
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo(remote, true));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitOther("state 1 reason 0 remote " + local)) << otherOut();
    ASSERT_TRUE(waitLocal(ta, "4/0")) << otherOut();
    const std::string tb = otherToken(0);  // the ringing can come before the far end has taken the call in
    command("answer");
    ASSERT_TRUE(waitLocal(ta, "5/0")) << otherOut();
    ASSERT_TRUE(waitOther("call " + tb + " state 5")) << otherOut();
    EXPECT_EQ(EngineSdk_SendAppInfo(rec.lastCall(), R"({"type":301,"info":{"devicetype":3}})"), 1);
    ASSERT_TRUE(waitOther(R"(appinfo )" + tb + R"( {"type":301,"info":{"devicetype":3}})")) << otherOut();
    command(R"(info {"info":{"microphone":0},"type":401})");
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(rec.m);
        return !rec.callEvents.empty();
    })) << otherOut();
    {
        std::lock_guard l(rec.m);
        EXPECT_EQ(rec.callEvents[0], R"(appinfo {"info":{"microphone":0},"type":401})");
    }
    EXPECT_EQ(EngineSdk_SetTxVideo(ta, 1), 1);
    ASSERT_TRUE(oltest::waitUntil([&] { return otherLogHas("received updated media offer"); })) << otherOut();
    command("hangup");
    ASSERT_TRUE(waitLocal(ta, "7/1")) << otherOut();
    EXPECT_EQ(rec.statesOf(ta), (std::vector<std::string>{"3/0", "4/0", "5/0", "7/1"}));
    ASSERT_TRUE(waitOther("call " + tb + " state 7 reason 1")) << otherOut();
    EXPECT_EQ(otherStates(tb), (std::vector<std::string>{"1/0", "5/0", "7/1"}));

    // 2. Called from there, answered and hung up here.
    command("call " + local);
    const std::int64_t tin = incomingToken();
    ASSERT_NE(tin, 0) << otherOut();
    EngineSdkCallConfiguration answer = callTo(remote, false);
    answer.callLocalToken = tin;
    EXPECT_EQ(EngineSdk_AnswerCall(answer), 1);
    ASSERT_TRUE(waitLocal(tin, "5/0")) << otherOut();
    const std::string tb2 = otherToken(1);
    ASSERT_TRUE(waitOther("call " + tb2 + " state 5")) << otherOut();
    EXPECT_EQ(EngineSdk_EndCall(tin, nullptr), 1);
    ASSERT_TRUE(waitLocal(tin, "7/1"));
    ASSERT_TRUE(waitOther("call " + tb2 + " state 7 reason 1")) << otherOut();
    EXPECT_EQ(rec.statesOf(tin), (std::vector<std::string>{"1/0", "5/0", "7/1"}));
    EXPECT_EQ(otherStates(tb2), (std::vector<std::string>{"3/0", "4/0", "5/0", "7/1"}));

    // 3. Called from here and cancelled before the answer.
    EngineSdkCallInformation c = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t tc = c.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(tc, "4/0")) << otherOut();
    EXPECT_EQ(EngineSdk_EndCall(tc, nullptr), 1);
    ASSERT_TRUE(waitLocal(tc, "7/1")) << otherOut();
    const std::string tb3 = otherToken(2);
    ASSERT_TRUE(waitOther("call " + tb3 + " state 7 reason 14")) << otherOut();
    EXPECT_EQ(otherStates(tb3), (std::vector<std::string>{"1/0", "7/14"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, TwoEngineCalls, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST_F(Calls, CallTimersOnTheEngineClock)
{
    // Every media packet that reaches this side is dropped: its media is silent whatever the far end sends
    // (its RTCP reports among them), however long the test takes in real time.
    startLocal(false, {}, {{"media_rx_drop_pct", 100}});
    ASSERT_FALSE(HasFailure());
    startOther();
    ASSERT_FALSE(HasFailure());

    // No answer here within 45 s: this side answers 487 "No Answer"; both report a time-out.
    command("call " + local);
    const std::int64_t tin = incomingToken();
    ASSERT_NE(tin, 0) << otherOut();
    ASSERT_TRUE(advanceUntil(46, tin, "7/12")) << otherOut();
    const std::string tb = otherToken(0);
    ASSERT_TRUE(waitOther("call " + tb + " state 7 reason 12")) << otherOut();

    // Ringing there without an answer for 50 s: this side cancels; the callee sees the caller give up.
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(ta, "4/0")) << otherOut();
    ASSERT_TRUE(advanceUntil(51, ta, "7/8")) << otherOut();
    const std::string tb2 = otherToken(1);
    ASSERT_TRUE(waitOther("call " + tb2 + " state 7 reason 14")) << otherOut();

    // A connected call whose media stays silent here for 30 s ends here as a network failure, there normally.
    EngineSdkCallInformation m = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t tm = m.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(tm, "4/0")) << otherOut();
    const std::string tb3 = otherToken(2);  // the ringing can come before the far end has taken the call in
    command("answer");
    ASSERT_TRUE(waitLocal(tm, "5/0")) << otherOut();
    ASSERT_TRUE(advanceUntil(31, tm, "7/7")) << otherOut();
    ASSERT_TRUE(waitOther("call " + tb3 + " state 7 reason 1")) << otherOut();
}

TEST_F(Calls, WakeUpServiceHoldsOrRefusesTheCallToASleepingCallee)
{
    // The clock moves past the wake-up wait only once this engine has begun it (its log says so): moved while
    // the edge's 181 or 480 was still on its way, it would bring the INVITE's own time-out due instead.
    const std::string logFile = dir.path() + "/local.log";
    auto waitsBegun = [&](size_t n) {
        return oltest::waitUntil(
            [&] { return occurrences(oltest::readTextFile(logFile), "Set wait wakeup timer.") >= n; });
    };
    startLocal(false, logFile);
    ASSERT_FALSE(HasFailure());
    startOther({"--answer"});
    ASSERT_FALSE(HasFailure());

    // Held (181 "Call Notification Is Pushed", not reported) and never woken: after 50 s the wait ends,
    // the call's callback hears of it and the call ends as a time-out.
    server.setAsleep(remote, true, "hold");
    EngineSdkCallInformation a = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(ta, "3/0"));
    ASSERT_TRUE(oltest::waitUntil([&] { return edgeWaits() == 1; })) << server.errorLog();
    ASSERT_TRUE(waitsBegun(1));
    ASSERT_TRUE(advanceUntil(51, ta, "7/12")) << server.errorLog();
    EXPECT_EQ(rec.statesOf(ta), (std::vector<std::string>{"3/0", "7/12"}));
    {
        std::lock_guard l(rec.m);
        ASSERT_EQ(rec.callEvents.size(), 1u);
        EXPECT_EQ(rec.callEvents[0].rfind("wakeup " + local + " " + remote + " ", 0), 0u) << rec.callEvents[0];
    }

    // Refused with 480 "Waiting Wakeup" (not reported); the callee wakes, the edge's notify names our
    // INVITE, and the engine places the call again under the same token: it rings, is answered, connects.
    server.setAsleep(remote, true, "480");
    EngineSdkCallInformation b = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t tb = b.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(tb, "3/0"));
    ASSERT_TRUE(oltest::waitUntil([&] { return edgeWaits() == 2; })) << server.errorLog();
    ASSERT_TRUE(waitsBegun(2));
    server.setAsleep(remote, false);
    ASSERT_TRUE(waitLocal(tb, "5/0")) << otherOut() << server.errorLog();
    EXPECT_EQ(rec.statesOf(tb), (std::vector<std::string>{"3/0", "4/0", "5/0"}));
    {
        std::lock_guard l(rec.m);
        EXPECT_TRUE(rec.received.empty());  // the notify was the engine's, not the application's
    }
    EXPECT_EQ(EngineSdk_EndCall(tb, nullptr), 1);
    ASSERT_TRUE(waitLocal(tb, "7/1"));

    // Refused with 480 and never woken: the 50 s wait ends the call as a time-out.
    server.setAsleep(remote, true, "480");
    EngineSdkCallInformation c = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t tc = c.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(tc, "3/0"));
    ASSERT_TRUE(oltest::waitUntil([&] { return edgeWaits() == 3; })) << server.errorLog();
    ASSERT_TRUE(waitsBegun(3));
    ASSERT_TRUE(advanceUntil(51, tc, "7/12")) << server.errorLog();
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.callEvents.size(), 2u);
}

// The edge restarts under a connected call: its connections close, both accounts register again and
// the call refreshes its signalling path with an UPDATE carrying "reset_rt" that the edge passes to the
// other side (the side that registers last gets the 200 with the flag echoed); the call stays
// connected and is ended normally.
TEST_F(Calls, ConnectedCallRefreshesItsPathAfterTheEdgeRestarts)
{
    const std::string logFile = dir.path() + "/local.log";
    startLocal(false, logFile);
    ASSERT_FALSE(HasFailure());
    startOther();
    ASSERT_FALSE(HasFailure());

    EngineSdkCallInformation a = EngineSdk_StartCall(callTo(remote, false));
    const std::int64_t ta = a.callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(ta, "4/0")) << otherOut();
    const std::string tb = otherToken(0);  // the ringing can come before the far end has taken the call in
    command("answer");
    ASSERT_TRUE(waitLocal(ta, "5/0")) << otherOut();
    ASSERT_TRUE(waitOther("call " + tb + " state 5")) << otherOut();

    server.edge("stop");
    ASSERT_FALSE(boundAtEdge(local));
    server.edge("start");
    // Both register again on their retry timers (at most 20 s; a silent call ends after 30 s).
    ASSERT_TRUE(oltest::waitUntil([&] { return boundAtEdge(local) && boundAtEdge(remote); }, 25000))
        << server.info().dump() << otherOut() << server.errorLog();
    // A 200 to a refresh UPDATE, sent or received here, with the flag echoed.
    const std::regex cseqUpdate("CSeq: *[0-9]+ UPDATE");
    auto refreshAnswered = [&] {
        const std::string log = oltest::readTextFile(logFile);
        for (size_t end = 0, start = 0; (end = log.find("--end msg--", start)) != std::string::npos; start = end + 1) {
            const std::string msg = log.substr(start, end - start);
            if (msg.find("SIP/2.0 200") != std::string::npos && std::regex_search(msg, cseqUpdate) &&
                msg.find("P-KTRL-Flag: reset_rt") != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(oltest::waitUntil(refreshAnswered, 10000)) << otherOut();
    EXPECT_EQ(rec.statesOf(ta), (std::vector<std::string>{"3/0", "4/0", "5/0"}));
    EXPECT_EQ(otherStates(tb), (std::vector<std::string>{"1/0", "5/0"}));

    command("hangup");
    ASSERT_TRUE(waitLocal(ta, "7/1")) << otherOut();
    ASSERT_TRUE(waitOther("call " + tb + " state 7 reason 1")) << otherOut();
}

// Calls are placed on the engine's event thread while the SIP workers end and drop the ones placed just
// before ("480 not online" from the edge): the call slots pass between the threads many times. Every call
// ends, and once they have all ended a slot is free again. Under ThreadSanitizer this is the call-slot race.
TEST_F(Calls, CallsPlacedWhileOthersDropReuseTheirSlots)
{
    startLocal(false);
    ASSERT_FALSE(HasFailure());
    const std::string offline = server.createAccount("pw-offline");
    ASSERT_FALSE(offline.empty());
    auto ended = [&](std::int64_t token) {
        for (const std::string& s : rec.statesOf(token))
            if (s.rfind("7/", 0) == 0)
                return s;
        return std::string();
    };
    std::vector<std::int64_t> tokens;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 4; ++i)
            tokens.push_back(EngineSdk_StartCall(callTo(offline, false)).callConfiguration.callLocalToken);
        // The next round starts while this one's calls are being dropped.
        ASSERT_TRUE(oltest::waitUntil([&] { return !ended(tokens[tokens.size() - 4]).empty(); }, 20000));
    }
    for (std::int64_t t : tokens) {
        ASSERT_TRUE(oltest::waitUntil([&] { return !ended(t).empty(); }, 20000)) << t;
        // Not online, or refused at once when the slots were all taken.
        EXPECT_TRUE(ended(t) == "7/11" || ended(t) == "7/9") << ended(t);
    }
    const std::int64_t last = EngineSdk_StartCall(callTo(offline, false)).callConfiguration.callLocalToken;
    ASSERT_TRUE(waitLocal(last, "7/11"));
}
