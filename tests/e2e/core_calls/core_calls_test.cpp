// Calls between two cores through devserver: this test process runs the registry (login, engine bridge,
// call manager) on its own data root, and an olcore child runs a second core on another data root, driven
// through its command file. Both log in as guests and register over SIP at devserver's edge. The call
// manager's events are read here as the screens read them: on the main thread.
#include "olcore_child.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "Utils/OLAppInfo.h"
#include "pjlib/os.h"
#include "pjlib/timer.h"
#include "pjsip/sip_endpoint.h"
#include "pjsua/pjsua.h"

#include <nlohmann/json.hpp>
#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace {

struct Status {
    qint64 callId;
    int status;
    qint64 error;
    bool withVideo;
};

// This process's core, logged in once for the whole program (the registry is process-wide).
struct Local {
    oltest::SipDevServer server{"core calls salt"};
    oltest::TempDir root{"ol-corecalls"};
    QObject owner;
    std::vector<Status> statuses;
    bool eventsOnMain = true;
    std::atomic<long long> clockOffsetMs{0};
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        if (!oltest::loginLocalGuest(server, root.path() + "/local", root.path()))
            return;
        calls()->eventCallStatusChange().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                const OLAsyncResult r = n.object() ? *n.object() : OLAsyncResult();
                const OLCallInfoPtr info = r.result().value<OLCallInfoPtr>();
                if (info)
                    statuses.push_back({info->callID(), info->callStatus(), r.successed() ? 0 : r.error().code(),
                                        info->withVideo()});
            },
            &owner);
        // Real time plus what a test adds: the engine runs normally and its timers can be brought due.
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), [this] {
            pj_time_val now;
            pj_gettickcount(&now);
            return pj_time_val_from_msec(PJ_TIME_VAL_MSEC(now) + clockOffsetMs.load());
        });
        ready = true;
    }
    static OLCallManager* calls() { return OLFactory::GetInstance()->callManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// The olcore child under this program's data roots, and the call statuses it printed.
class Remote : public oltest::OlcoreChild {
public:
    Remote(const std::string& name, const std::vector<std::string>& args)
        : OlcoreChild(local().root.path() + "/" + name, local().server, args)
    {
    }
    // The statuses the child printed for its n-th call (0-based), "STATUS/ERROR" in order.
    std::vector<std::string> statusesOfCall(size_t n)
    {
        std::vector<std::string> ids, out;
        const std::string text = this->out();
        const std::regex line("callstatus (\\d+) (\\d+) (\\d+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            if (std::find(ids.begin(), ids.end(), (*it)[1].str()) == ids.end())
                ids.push_back((*it)[1]);
        if (n >= ids.size())
            return out;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            if ((*it)[1] == ids[n])
                out.push_back((*it)[2].str() + "/" + (*it)[3].str());
        return out;
    }
    bool waitCallStatuses(size_t n, const std::vector<std::string>& expected)
    {
        return oltest::waitUntil([&] { return statusesOfCall(n) == expected; });
    }
};

class CoreCallsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(l.ready) << l.server.errorLog();
        l.statuses.clear();
    }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // The statuses of one call seen here, "STATUS/ERROR" in order.
    std::vector<std::string> statusesOf(qint64 callId) const
    {
        std::vector<std::string> out;
        for (const Status& s : l.statuses)
            if (s.callId == callId)
                out.push_back(std::to_string(s.status) + "/" + std::to_string(s.error));
        return out;
    }
    bool waitStatus(qint64 callId, int status, int ms = 20000)
    {
        return oltest::waitUntil([&] {
            for (const Status& s : l.statuses)
                if (s.callId == callId && s.status == status)
                    return true;
            return false;
        }, ms);
    }
    // The latest incoming call seen here.
    std::optional<Status> waitIncoming()
    {
        std::optional<Status> in;
        oltest::waitUntil([&] {
            for (const Status& s : l.statuses)
                if (s.status == 1)
                    in = s;
            return in.has_value();
        });
        return in;
    }
    qint64 call(const QString& number, bool video)
    {
        OLError error;
        const qint64 id = Local::calls()->asyncMakeCall(number, video, &error);
        EXPECT_GE(id, 0) << error.code();
        return id;
    }

    Local& l = local();
};

TEST_F(CoreCallsE2E, VoiceAndVideoCallsRingAreAnsweredAndEndedByEitherSide)
{
    Remote remote("ring", {});
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const std::string me = Local::userId().toStdString();
    size_t remoteCalls = 0;
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "voice");
        l.statuses.clear();
        // Called from here: rings there (1), here calling out then ringing back (2, 3); answered there,
        // connected on both sides (4); hung up here, ended normally on both sides (5).
        const qint64 out = call(remote.number(), video);
        ASSERT_TRUE(waitStatus(out, 3)) << remote.log();
        ASSERT_TRUE(remote.waitCallStatuses(remoteCalls, {"1/0"})) << remote.log();
        // The application's lifecycle knows the call (ringing, then connected).
        const OLAppLifecycle* lifecycle = OLFactory::GetInstance()->appManager()->lifecycle();
        ASSERT_TRUE(lifecycle);
        EXPECT_TRUE(OLFactory::GetInstance()->sdkManager()->isCalling());
        EXPECT_TRUE(lifecycle->isInCall());
        remote.command("answer");
        ASSERT_TRUE(waitStatus(out, 4)) << remote.log();
        EXPECT_TRUE(OLFactory::GetInstance()->sdkManager()->isTalking());
        EXPECT_TRUE(lifecycle->isInCall());
        Local::calls()->asyncHangup();
        ASSERT_TRUE(waitStatus(out, 5)) << remote.log();
        EXPECT_EQ(statusesOf(out), (std::vector<std::string>{"2/0", "3/0", "4/0", "5/0"}));
        EXPECT_TRUE(l.statuses.back().withVideo == video);
        EXPECT_TRUE(remote.waitCallStatuses(remoteCalls++, {"1/0", "4/0", "5/0"})) << remote.log();
        EXPECT_FALSE(OLFactory::GetInstance()->sdkManager()->isTalking());
        EXPECT_FALSE(OLFactory::GetInstance()->sdkManager()->isCalling());
        EXPECT_FALSE(lifecycle->isInCall());

        // Called from there: rings here (1) with the caller's video choice, answered here, hung up there.
        l.statuses.clear();
        remote.command("call " + me + (video ? " video" : ""));
        const std::optional<Status> in = waitIncoming();
        ASSERT_TRUE(in) << remote.log();
        EXPECT_EQ(in->withVideo, video);
        EXPECT_EQ(in->error, 0);
        Local::calls()->asyncAnswerCall();
        ASSERT_TRUE(waitStatus(in->callId, 4)) << remote.log();
        ASSERT_TRUE(remote.waitCallStatuses(remoteCalls, {"2/0", "3/0", "4/0"})) << remote.log();
        remote.command("hangup");
        ASSERT_TRUE(waitStatus(in->callId, 5)) << remote.log();
        EXPECT_EQ(statusesOf(in->callId), (std::vector<std::string>{"1/0", "4/0", "5/0"}));
        EXPECT_TRUE(remote.waitCallStatuses(remoteCalls++, {"2/0", "3/0", "4/0", "5/0"})) << remote.log();
    }
}

TEST_F(CoreCallsE2E, CalleeAnswersAndHangsUpOnItsOwnAfterTheGivenTimes)
{
    Remote callee("timed", {"--answer-after", "100", "--hangup-after", "100"});
    ASSERT_FALSE(callee.userId().empty()) << callee.log();
    const qint64 id = call(callee.number(), true);
    ASSERT_TRUE(waitStatus(id, 5)) << callee.log();
    EXPECT_EQ(statusesOf(id), (std::vector<std::string>{"2/0", "3/0", "4/0", "5/0"}));
    EXPECT_TRUE(callee.waitCallStatuses(0, {"1/0", "4/0", "5/0"})) << callee.log();
}

TEST_F(CoreCallsE2E, OfflineDeclinedAndCancelledCallsEndWithTheirStatusAndError)
{
    // Nobody is bound for a user that never registered: status 10, "not logged in" (26000005).
    const std::string offline = l.server.createAccount("never-registers");
    ASSERT_FALSE(offline.empty());
    const qint64 toOffline = call(QString::fromStdString(offline), false);
    ASSERT_TRUE(waitStatus(toOffline, 10));
    EXPECT_EQ(statusesOf(toOffline).back(), "10/26000005");

    // A callee that declines every call: status 14 with 26000009.
    {
        Remote decliner("decline", {"--decline"});
        ASSERT_FALSE(decliner.userId().empty()) << decliner.log();
        const qint64 declined = call(decliner.number(), true);
        ASSERT_TRUE(waitStatus(declined, 14)) << decliner.log();
        EXPECT_EQ(statusesOf(declined).back(), "14/26000009");
        EXPECT_TRUE(decliner.waitCallStatuses(0, {"1/0", "5/0"})) << decliner.log();
    }

    // Cancelled here before the answer: ended normally here; the callee sees the request terminated
    // (status 12, 26000007).
    Remote callee("cancel", {});
    ASSERT_FALSE(callee.userId().empty()) << callee.log();
    const qint64 cancelled = call(callee.number(), false);
    ASSERT_TRUE(waitStatus(cancelled, 3)) << callee.log();
    ASSERT_TRUE(callee.waitCallStatuses(0, {"1/0"})) << callee.log();
    Local::calls()->asyncHangup();
    ASSERT_TRUE(waitStatus(cancelled, 5)) << callee.log();
    EXPECT_TRUE(callee.waitCallStatuses(0, {"1/0", "12/26000007"})) << callee.log();
}

TEST_F(CoreCallsE2E, SleepingCalleeThatNeverWakesIsReportedToTheService)
{
    Remote sleeper("sleep", {"--answer"});
    ASSERT_FALSE(sleeper.userId().empty()) << sleeper.log();
    l.server.setAsleep(sleeper.userId(), true, "hold");
    const qint64 id = call(sleeper.number(), false);
    ASSERT_TRUE(waitStatus(id, 2));
    ASSERT_TRUE(oltest::waitUntil([&] { return l.server.errorLog().text().find("waits for wake-up") != std::string::npos; }))
        << l.server.errorLog();
    // The engine's 50 s wake-up wait runs out on this process's clock; the call ends as a time-out and
    // the service hears of the callee that never woke (reason 1).
    nlohmann::json reports;
    for (int i = 0; i < 3 && !waitStatus(id, 11, 2000); ++i)
        l.clockOffsetMs += 51000;
    ASSERT_TRUE(waitStatus(id, 11)) << l.server.errorLog();
    EXPECT_EQ(statusesOf(id).back(), "11/26000006");
    ASSERT_TRUE(oltest::waitUntil([&] {
        reports = l.server.get("/test/calls/reports").value("reports", nlohmann::json::array());
        return !reports.empty();
    })) << l.server.errorLog();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value("userId", ""), Local::userId().toStdString());
    EXPECT_EQ(reports[0].value("friendMobile", ""), sleeper.userId());
    EXPECT_FALSE(reports[0].value("callId", "").empty());
    EXPECT_EQ(reports[0].value("reasonInt", 0), 1);
    l.server.setAsleep(sleeper.userId(), false);
}

TEST_F(CoreCallsE2E, RandomCallPoolBetweenTwoAccounts)
{
    Remote other("pool", {});
    ASSERT_FALSE(other.userId().empty()) << other.log();
    auto await = [](auto start) {
        std::optional<OLAsyncResult> out;
        OLError error;
        if (!start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }), &error))
            return OLAsyncResult::failure(error);
        oltest::waitUntil([&] { return out.has_value(); });
        return out.value_or(OLAsyncResult::failure(OLMakeError(-1, {}, QStringLiteral("no answer"))));
    };
    OLCallManager* calls = Local::calls();

    // Alone in the pool nobody can be picked; once the other account is in (as the callee: the first member
    // calls), it is the random callee.
    const OLAsyncResult entered = await([&](auto cb, auto e) { return calls->asyncEnterRandomCallState(0, cb, e); });
    ASSERT_TRUE(entered.successed());
    EXPECT_TRUE(entered.result().toBool());
    const OLAsyncResult nobody = await([&](auto cb, auto e) { return calls->asyncRandomCall(cb, e); });
    ASSERT_TRUE(nobody.successed());
    EXPECT_FALSE(nobody.result().value<OLBuddyPtr>());
    other.command("pool enter 600");
    ASSERT_TRUE(other.waitOut("pool enter 0\n")) << other.log();
    const OLAsyncResult picked = await([&](auto cb, auto e) { return calls->asyncRandomCall(cb, e); });
    ASSERT_TRUE(picked.successed());
    const OLBuddyPtr buddy = picked.result().value<OLBuddyPtr>();
    ASSERT_TRUE(buddy);
    EXPECT_EQ(buddy->friendId(), other.number());
    other.command("pool random");
    EXPECT_TRUE(other.waitOut("pool random " + Local::userId().toStdString() + "\n")) << other.log();

    // Pages in joining order; a short page sends the cursor back to the start.
    OLCallManager::resetRandomCallCursor();
    auto page = [&](int count) {
        const OLAsyncResult r = await([&](auto cb, auto e) { return calls->asyncGetRandomCallMobiles(count, cb, e); });
        EXPECT_TRUE(r.successed());
        return r.result().toStringList();
    };
    EXPECT_EQ(page(1), QStringList{Local::userId()});
    EXPECT_EQ(OLCallManager::randomCallCursor(), 1);
    EXPECT_EQ(page(1), QStringList{other.number()});
    EXPECT_EQ(OLCallManager::randomCallCursor(), 2);
    EXPECT_TRUE(page(1).isEmpty());
    EXPECT_EQ(OLCallManager::randomCallCursor(), 0);
    other.command("pool list 5");
    EXPECT_TRUE(other.waitOut("pool list " + Local::userId().toStdString() + " " + other.userId() + "\n")) << other.log();

    // Leaving: the other account is gone from the pages; a negative time fails at once with its code.
    other.command("pool exit");
    ASSERT_TRUE(other.waitOut("pool exit ok\n")) << other.log();
    EXPECT_EQ(page(5), QStringList{Local::userId()});
    other.command("pool enter -1");
    EXPECT_TRUE(other.waitOut("pool enter error 43000000\n")) << other.log();
    ASSERT_TRUE(await([&](auto cb, auto e) { return calls->asyncExitRandomCallState(cb, e); }).successed());
    EXPECT_TRUE(page(5).isEmpty());
}

} // namespace

// A call's record outlives the application: after a call from here, answered there and hung up here, the child
// starts again over its data folder and signs in as the same user, and its kept records still list the call, as
// this side's list does.
TEST_F(CoreCallsE2E, EndedCallsAreStillListedAfterARestart)
{
    const size_t before = Local::calls()->callRecords().size();
    QString number;
    {
        Remote remote("history", {});
        ASSERT_FALSE(remote.userId().empty()) << remote.log();
        number = remote.number();
        const qint64 out = call(number, true);
        ASSERT_TRUE(remote.waitCallStatuses(0, {"1/0"})) << remote.log();
        remote.command("answer");
        ASSERT_TRUE(waitStatus(out, 4)) << remote.log();
        Local::calls()->asyncHangup();
        ASSERT_TRUE(waitStatus(out, 5)) << remote.log();
        ASSERT_TRUE(remote.waitCallStatuses(0, {"1/0", "4/0", "5/0"})) << remote.log();
    }
    ASSERT_EQ(Local::calls()->callRecords().size(), before + 1);
    const OLCallRecord mine = Local::calls()->callRecords().last();
    EXPECT_EQ(mine.peer(), number);
    EXPECT_TRUE(mine.isOutgoing());
    EXPECT_EQ(mine.outcome(), OLCallRecord::Answered);
    EXPECT_TRUE(mine.isVideo());

    Remote restarted("history", {});
    ASSERT_FALSE(restarted.userId().empty()) << restarted.log();
    restarted.command("records");
    ASSERT_TRUE(restarted.waitOut("records end")) << restarted.log();
    const std::string text = restarted.out();
    EXPECT_TRUE(std::regex_search(text, std::regex("callrecord \\S+ in answered video \\d+\n"))) << text;
}
