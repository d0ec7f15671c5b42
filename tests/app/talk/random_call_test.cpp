// Random calls on their own: the roles the pool gives, the caller's dialling and its 15 s limit, the callee's
// delayed answer and its countdown, which incoming calls are refused busy, role changes during a call, the
// failure notice, a cellular call ending the mode, the peer card's texts and the video hand-over. The pool and
// the engine are recorded operations; call statuses are posted as the call manager posts them.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "Talk/RandomCallViewController.h"
#include "Talk/TalkScenes.h"
#include "Talk/TalkViewController.h"
#include "telephony/CTCallCenter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The signed-in user's id, which the tests also place among the pool's candidates to check that
// the screen skips it.
constexpr const char* kMe = "70000";

// Runs the screen against operations that only write a line to the log. Answers from the pool do
// not come by themselves: the callbacks are stored and a test invokes them when it wants the
// reply, while time moves only through the fake clock.
class RandomCall : public ::testing::Test {
protected:
    // The clock, the cellular watch and both sets of operations are replaced before the screen is
    // created, because presenting it starts the mode at once. When a test body begins, the first
    // pool request is already in the log.
    void SetUp() override
    {
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(true);
        UIApplication::sharedApplication()->setApplicationState(UIApplicationStateActive);
        CTCallCenter::setWatchFactory([] { return std::make_unique<CTScriptedCallWatch>(); });
        OLRegisterTalkScenes();
        UIStoryboard::setInitialScene(QStringLiteral("Talk"), QStringLiteral("TalkViewController"));
        // The call screen has operations of its own. They are replaced by ones that do nothing, so
        // the video hand-over can open that screen without reaching a real engine.
        TalkCallOperations talkOps;
        talkOps.makeCall = [](const QString&, bool, OLError*) { return qint64(-1); };
        talkOps.answerCall = [] {};
        talkOps.hangup = [] {};
        TalkViewController::overrideCallOperations(talkOps);

        RandomCallOperations ops;
        // Returning true means the request was accepted; the role itself arrives later through the
        // stored callback. The number in the log is the requested expiry, which the tests match as
        // "enter 60".
        ops.enterPool = [this](int expire, const OLAsyncCallback& cb, OLError*) {
            log.append(QStringLiteral("enter %1").arg(expire));
            enterCallbacks.append(cb);
            return true;
        };
        ops.exitPool = [this] { log.append(QStringLiteral("exit")); };
        ops.getCandidates = [this](int count, const OLAsyncCallback& cb, OLError*) {
            log.append(QStringLiteral("candidates %1").arg(count));
            candidateCallbacks.append(cb);
            return true;
        };
        // Hands out increasing call ids starting at 21, so a test knows the id of each call in
        // advance and can post statuses for it.
        ops.makeCall = [this](const QString& id, OLError*) {
            log.append(QStringLiteral("call %1").arg(id));
            return nextToken++;
        };
        ops.answerCall = [this] { log.append(QStringLiteral("answer")); };
        ops.hangup = [this] { log.append(QStringLiteral("hangup")); };
        ops.rejectBusy = [this](qint64 id) { log.append(QStringLiteral("busy %1").arg(id)); };
        // Looks only at the people a test has inserted. An unknown id gives null and reports
        // itself as created; the caller may pass no flag, hence the check.
        ops.findBuddy = [this](const QString& id, bool* created) -> OLBuddyPtr {
            const OLBuddyPtr b = people.value(id);
            if (created)
                *created = !b;
            return b;
        };
        ops.fetchUserDetail = [this](const QString& id) { log.append(QStringLiteral("detail %1").arg(id)); };
        ops.ownUserId = [] { return QString::fromLatin1(kMe); };
        RandomCallViewController::overrideOperations(ops);

        window = new UIWindow;
        host = new UIViewController;
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        screen = new RandomCallViewController;
        host->presentViewController(screen, false);
    }
    // Dismantles in the opposite order of the set-up: screens first, then the window, then the
    // replaced operations. One test also calls it by hand between its cases, so it must leave
    // everything ready for another set-up.
    void TearDown() override
    {
        uitest::dismissAlerts();
        // Dismisses from the topmost screen downwards, so a call screen lying over the random call
        // screen goes before the screen that presented it.
        while (UIViewController* top = uitest::topScreenOver(host)) {
            if (top == host)
                break;
            top->presentingViewController()->dismissViewControllerAnimated(false);
        }
        // The pointer is null if the dismissal has already destroyed the screen, and deleting null
        // does nothing. The operations are still replaced at this point, so whatever the screen
        // calls while ending goes to the log.
        delete screen.data();
        window->setRootViewController(nullptr);
        delete window;
        RandomCallViewController::overrideOperations({});
        TalkViewController::overrideCallOperations({});
        CTCallCenter::setWatchFactory(nullptr);
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Answers the latest pool request with the role (true: caller).
    void answerRole(bool caller)
    {
        // Taking the callback out of the list means that each request is answered once. The latest
        // one is used, so an earlier request without an answer does not get in the way.
        ASSERT_FALSE(enterCallbacks.isEmpty());
        enterCallbacks.takeLast().invoke(OLAsyncResult::success(caller));
        oltest::drainEvents();
    }
    // Takes the oldest open request, unlike the role answer, so several queries are answered in
    // the order in which they were asked.
    void answerCandidates(const QStringList& ids)
    {
        ASSERT_FALSE(candidateCallbacks.isEmpty());
        candidateCallbacks.takeFirst().invoke(OLAsyncResult::success(ids));
        oltest::drainEvents();
    }
    // Posts a status on the event channel that the screen listens to, and drains the events so
    // that the handling is complete on return. By default it is a random call from 80001.
    static void postStatus(qint64 id, int status, const QString& remote = QStringLiteral("80001"), bool random = true)
    {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallID(id);
        info->setRemoteNumber(remote);
        info->setCallStatus(status);
        info->setRandomCall(random);
        OLEventHandler(QLatin1String(OLEventCallStatusChange)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), status <= 5));
        oltest::drainEvents();
    }
    static void postRemoteFirstFrame()
    {
        auto args = std::make_shared<OLVideoChangeArgs>();
        // Marks the frame as the peer's and not this side's own picture.
        args->setIsRemote(true);
        OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(args), true));
        oltest::drainEvents();
    }
    static void advance(qint64 ms) { UIClock::advance(ms); }
    int count(const QString& entry) const { return int(log.count(entry)); }
    // A waiting callee that has taken the random call 9 from 80001.
    void becomeCalleeWithCall()
    {
        // The role has to come first: a random call that arrives before it is refused as busy and
        // would not set the call id.
        answerRole(false);
        postStatus(9, 1);
        ASSERT_EQ(screen->callID(), 9);
    }

    // One list for all operations keeps their order across kinds, and the tests count or filter
    // its lines.
    QStringList log;
    QList<OLAsyncCallback> enterCallbacks, candidateCallbacks;
    QHash<QString, OLBuddyPtr> people;
    qint64 nextToken = 21;
    UIWindow* window = nullptr;
    UIViewController* host = nullptr;
    // A guarded pointer that turns null when the screen is destroyed, which lets a test check
    // whether the screen has gone.
    QPointer<RandomCallViewController> screen;
};

// Follows one call through its stages: waiting in the pool, ringing with a countdown, talking
// outside the pool, and back into the pool when the peer ends it.
TEST_F(RandomCall, ACalleeAnswersAfterFiveSecondsWithACountdownAndLeavesThePoolWhileTalking)
{
    // Presenting the screen was enough to enter the pool; nothing in this test asked for it.
    EXPECT_EQ(log, QStringList{"enter 60"});
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    EXPECT_EQ(screen->lblInfo->text(), "正在匹配...");
    EXPECT_TRUE(screen->doingMatchingAnimation());
    answerRole(false);
    EXPECT_EQ(screen->lblDebugInfo->text(), "被叫");
    EXPECT_FALSE(screen->btnHangupFront->isEnabled()) << "nothing to hang up while matching";

    postStatus(9, 1);
    EXPECT_FALSE(screen->matchingStatus());
    EXPECT_FALSE(screen->doingMatchingAnimation());
    EXPECT_EQ(screen->lblDebugInfo->text(), "来电，延时5秒应答: 80001");
    // Starts with the text shown at the moment of the call, so seven steps of a second give eight
    // texts. The last three stay at zero, because the countdown does not go below it while the
    // connection is pending.
    QStringList countdown{screen->lblTipTime->text()};
    for (int s = 1; s <= 7; ++s) {
        advance(1000);
        countdown << screen->lblTipTime->text();
        if (s == 1) {
            EXPECT_EQ(screen->lblInfo->text(), "正在接通");
        }
        if (s == 4) {
            EXPECT_EQ(count("answer"), 0) << "the answer waits 5 s";
        }
    }
    EXPECT_EQ(countdown, QStringList({"5秒之后接通", "4秒之后接通", "3秒之后接通", "2秒之后接通", "1秒之后接通",
                                      "0秒之后接通", "0秒之后接通", "0秒之后接通"}));
    // Still one answer after seven seconds, so the delay fires once and does not repeat while the
    // call is not yet connected.
    EXPECT_EQ(count("answer"), 1);

    postStatus(9, 4);
    EXPECT_TRUE(screen->isConnected());
    EXPECT_EQ(screen->lblInfo->text(), "已经连接");
    EXPECT_EQ(screen->btnHangupFront->titleForState(UIControlStateNormal), "挂机");
    EXPECT_EQ(count("exit"), 1) << "out of the pool while talking";
    EXPECT_TRUE(screen->btnOpenVideo->isEnabled());
    // 4503 seconds read as 75:03: the minutes go past 59 and are not turned into hours. The span
    // also covers many pool expiries, which makes the missing renewal below meaningful.
    advance((75 * 60 + 3) * 1000);
    EXPECT_EQ(screen->lblTalkTime->text(), "75:03");
    EXPECT_EQ(count("enter 60"), 1) << "no renewal while talking";

    // The caller moves on: the tip, then back into the pool (the answer starts the role anew).
    postStatus(9, 5);
    EXPECT_EQ(screen->lastTip(), "对方换人");
    // -1 stands for no call, the state in which the screen can accept the next one.
    EXPECT_EQ(screen->callID(), -1);
    EXPECT_EQ(screen->lblTalkTime->text(), "00:00");
    EXPECT_FALSE(screen->btnOpenVideo->isEnabled());
    // The earlier registration ended when the call connected, so the screen counts as unregistered
    // until the new request is answered.
    EXPECT_FALSE(screen->registeredSucs());
    EXPECT_EQ(count("enter 60"), 2);
    answerRole(true);
    EXPECT_TRUE(screen->isCaller());
}

// A call is accepted only if the screen is registered as a callee, holds no call and the call
// carries the random flag. Each case breaks one of these conditions.
TEST_F(RandomCall, IncomingCallsOtherThanAWaitingCalleesRandomCallAreRefusedBusy)
{
    const struct Case {
        const char* name;
        int role;     // -1 not registered yet, 0 callee, 1 caller
        bool busy;    // the callee already holds call 9
        bool random;  // the call carries the random-call flag
    } cases[] = {
        {"a relative's call to a waiting callee", 0, false, false},
        {"a random call to a caller", 1, false, true},
        {"a second random call to a callee with a call", 0, true, true},
        {"a random call before the first role", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run the set-up once, so each case first takes that screen
        // down. The log and the stored callbacks are members that survive this, and are cleared to
        // keep the counts per case.
        TearDown();
        log.clear();
        enterCallbacks.clear();
        candidateCallbacks.clear();
        SetUp();
        if (c.role >= 0)
            answerRole(c.role == 1);
        if (c.busy)
            postStatus(9, 1);
        // Either -1 or the held call 9; a refused call must leave it as it was.
        const qint64 before = screen->callID();
        postStatus(33, 1, QStringLiteral("13800000001"), c.random);
        EXPECT_EQ(count("busy 33"), 1);
        EXPECT_EQ(screen->callID(), before);
        // One second more than the delay of an answer, so a refused call that had been scheduled
        // by mistake would show up in the count.
        advance(6000);
        EXPECT_EQ(count("answer"), c.busy ? 1 : 0) << "only the screen's own call is answered";
    }
}

// Two timers run side by side for a caller: one refills the candidates and one dials. The steps
// below move the clock so that each can be told from the other.
TEST_F(RandomCall, ACallerDialsItsCandidatesInTurnAndMovesOnWithoutAnAnswer)
{
    answerRole(true);
    EXPECT_EQ(screen->lblDebugInfo->text(), "主叫");
    EXPECT_EQ(count("candidates 10"), 1);
    // An empty pool: the check asks every 3 s and the dialling retries every 5 s.
    answerCandidates({});
    advance(3000);
    EXPECT_EQ(count("candidates 10"), 2);
    // Five seconds after the role, the dialling has had its turn, but without a candidate no call
    // is made.
    advance(2000);
    EXPECT_EQ(log.filter(QStringLiteral("call ")).size(), 0);

    // The pool lists this user too; it is never dialled.
    answerCandidates({QString::fromLatin1(kMe), "80001", "80002"});
    advance(5000);
    // The own id stands first in the list and is passed over, so the first call goes to 80001.
    EXPECT_EQ(log.filter(QStringLiteral("call ")), QStringList{"call 80001"});
    EXPECT_EQ(screen->callID(), 21);
    EXPECT_EQ(screen->lblDebugInfo->text(), "开始呼叫:80001");
    postStatus(21, 2);
    EXPECT_EQ(screen->lblDebugInfo->text(), "呼叫中: 80001");
    EXPECT_EQ(screen->lblInfo->text(), "正在接通");

    // No answer in 15 s: hung up, and the next candidate 5 s later.
    advance(14900);
    EXPECT_EQ(count("hangup"), 0);
    // Completes exactly 15 s since the call was made; the step before stopped 100 ms short to show
    // that the hang-up does not come early.
    advance(100);
    EXPECT_EQ(count("hangup"), 1);
    EXPECT_TRUE(screen->matchingStatus());
    advance(5000);
    EXPECT_EQ(log.filter(QStringLiteral("call ")), QStringList({"call 80001", "call 80002"}));

    // A skip (hang-up button or a swipe on the portrait) moves on the same way; events of the old call are ignored.
    uitest::tap(screen->btnHangupFront);
    EXPECT_EQ(count("hangup"), 2);
    // Reports call 21 as connected after the screen has moved on. Statuses are matched by call id,
    // so the late one must not bring the old call back.
    postStatus(21, 4);
    EXPECT_FALSE(screen->isConnected());
}

// A new role that arrives during a call is queued behind the current one and takes effect when the
// call ends.
TEST_F(RandomCall, ARoleChangeDuringACallWaitsForItsEndAndStartsAtOnce)
{
    answerRole(false);
    // Places the call two seconds before the renewal that is due after 60 s, so the renewal falls
    // into the five seconds before the answer.
    advance(58000);
    postStatus(9, 1);
    // The renewal (a minute after the first answer) says caller while the call is being set up.
    advance(2000);
    ASSERT_EQ(count("enter 60"), 2);
    answerRole(true);
    // The first entry is the role in force and the second the one waiting. When the call ends, the
    // first is dropped and the list holds only the new role.
    EXPECT_EQ(screen->registerdType(), QList<bool>({false, true}));
    EXPECT_FALSE(screen->isCaller()) << "the change waits for the end of the call";
    // Two seconds before the renewal and three after it make the five seconds of the answer delay,
    // so the renewal did not restart it.
    advance(3000);
    ASSERT_EQ(count("answer"), 1);
    postStatus(9, 4);
    ASSERT_TRUE(screen->isConnected());

    // At the end the new role starts at once, without rejoining the pool and without a renewal.
    postStatus(9, 5);
    EXPECT_TRUE(screen->isCaller());
    EXPECT_EQ(screen->registerdType(), QList<bool>{true});
    // Candidates are asked for as soon as the call ends, which shows that the caller role has
    // really started.
    EXPECT_EQ(count("candidates 10"), 1);
    EXPECT_EQ(screen->lblDebugInfo->text(), "主叫");
    answerCandidates({"80002"});
    // Longer than a whole renewal period. The count of pool requests stays at two because the
    // caller has a call under way by then.
    advance(61000);
    EXPECT_EQ(count("enter 60"), 2);
    EXPECT_EQ(log.filter(QStringLiteral("call ")).first(), "call 80002");
}

// If the first request fails there is no role to fall back on, so the mode ends by itself after
// showing its notice for a second.
TEST_F(RandomCall, AFailedFirstRegistrationShowsTheNoticeThenLeavesWithNothingRunning)
{
    ASSERT_FALSE(enterCallbacks.isEmpty());
    enterCallbacks.takeLast().invoke(OLAsyncResult::failure(OLMakeError(43000000, {}, QStringLiteral("x"))));
    oltest::drainEvents();
    EXPECT_TRUE(screen->isMatchFailedShown());
    EXPECT_EQ(screen->lastTip(), "匹配失败，请稍后重试");
    // The notice is still up at this point: the screen leaves only after the delay, so that the
    // text can be read.
    EXPECT_EQ(host->presentedViewController(), screen.data());
    advance(1000);
    EXPECT_TRUE(screen->isLeft());
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    // The pool is left even though the registration failed.
    EXPECT_EQ(count("exit"), 1);
    // Clearing the log first makes any later operation visible. Two minutes are longer than the
    // renewal, candidate and dialling intervals, so a timer left running would write a line.
    log.clear();
    advance(120000);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST_F(RandomCall, ACellularCallEndsTheModeOnlyOnceItConnects)
{
    becomeCalleeWithCall();
    // The watch created by the factory for this screen; scripting it plays the part of the
    // system's report about a cellular call.
    CTScriptedCallWatch* watch = CTCallCenter::lastScriptedWatch();
    ASSERT_TRUE(watch);
    ASSERT_TRUE(screen->callCenter());
    // The watch lives on another thread, so its changes reach the screen through the event queue
    // and not within the scripting call.
    EXPECT_NE(screen->callCenter()->watchThread(), QThread::currentThread());
    watch->script(QStringLiteral("/org/freedesktop/ModemManager1/Call/0"), CTModemRingingIn);
    // Once the watch's thread has handled the change (a call queued after it has run), whatever the screen
    // was told of it is on the main thread's queue.
    QMetaObject::invokeMethod(watch, [] {}, Qt::BlockingQueuedConnection);
    oltest::drainEvents(10);
    EXPECT_FALSE(screen->isLeft()) << "a cellular call that only rings changes nothing";
    watch->script(QStringLiteral("/org/freedesktop/ModemManager1/Call/0"), CTModemActive);
    // The screen leaves (and, dismissed, goes).
    EXPECT_TRUE(oltest::waitUntil([&] { return screen.isNull() || screen->isLeft(); }));
    // The random call was still waiting for its answer, and it has to be ended as well when the
    // mode stops.
    EXPECT_EQ(count("hangup"), 1) << "the random call is hung up";
    EXPECT_EQ(count("exit"), 1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(RandomCall, ThePeerCardShowsNameGenderAgeAndCity)
{
    auto peer = std::make_shared<OLBuddy>();
    peer->setFriendId(QStringLiteral("80001"));
    peer->setName(QStringLiteral("周美玲"));
    peer->setGender(0);
    peer->setAreaCode(QStringLiteral("330100"));
    // Inserted before the call arrives, because the card is filled when the call is taken.
    people.insert(QStringLiteral("80001"), peer);
    becomeCalleeWithCall();
    EXPECT_FALSE(screen->viewInfo->isHidden());
    EXPECT_EQ(screen->lblName->text(), "周美玲");
    EXPECT_EQ(screen->lblCity->text(), "浙江杭州市");
    EXPECT_TRUE(screen->lblAge->isHidden()) << "no birth date, no age";
    EXPECT_TRUE(screen->imgGender->isHidden());
    EXPECT_EQ(count("detail 80001"), 1) << "the missing birth date is asked for";

    // The detail arrives as a change of the people's records.
    auto detailed = std::make_shared<OLBuddy>(*peer);
    detailed->setBirthYear(QStringLiteral("1990"));
    detailed->setBirthMonth(QStringLiteral("03"));
    detailed->setBirthDay(QStringLiteral("14"));
    OLEventHandler(QLatin1String(OLEventBuddysInfoChanged))
        .invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(QList<OLBuddyPtr>{detailed})));
    oltest::drainEvents();
    // With the birth date known, the age and the gender picture appear together; before that both
    // were hidden.
    EXPECT_FALSE(screen->lblAge->isHidden());
    EXPECT_FALSE(screen->imgGender->isHidden());
}

TEST(RandomCallTexts, AgesByTheCalendarCitiesAndNames)
{
    // A fixed day keeps the expected ages constant, since the function takes today as an argument.
    const QDate today(2026, 12, 17);
    const struct {
        const char *year, *month, *day, *age;
    } ages[] = {
        {"2025", "12", "17", "1"},  // exactly a year ago
        {"2025", "12", "18", "0"},  // a day short of a year
        {"2000", "12", "18", "25"}, // days/365 would say 26 after the leap days
        {"2000", "2", "29", "26"},
        {"", "3", "14", ""},
        {"1990", "13", "01", ""}, // no such date
    };
    for (const auto& a : ages)
        EXPECT_EQ(RandomCallViewController::getAge(a.year, a.month, a.day, today), QString::fromUtf8(a.age)) << a.year << "-" << a.month << "-" << a.day;
    EXPECT_EQ(RandomCallViewController::getCity(QStringLiteral("440100")), "广东广州市");
    EXPECT_EQ(RandomCallViewController::getCity(QStringLiteral("440000")), "") << "a province shows no city";
    // An unknown code and an empty one both give an empty text, so the caller needs no check of
    // its own.
    EXPECT_EQ(RandomCallViewController::getCity(QStringLiteral("999999")), "");
    EXPECT_EQ(RandomCallViewController::getCity(QString()), "");
    // Fields are added one at a time: the mobile number is used only without a name, the name only
    // without an alias, and a null person gives an empty text.
    OLBuddy b;
    b.setMobile(QStringLiteral("13800000001"));
    EXPECT_EQ(RandomCallViewController::getValidName(&b), "13800000001");
    b.setName(QStringLiteral("吴建华"));
    EXPECT_EQ(RandomCallViewController::getValidName(&b), "吴建华");
    b.setAlias(QStringLiteral("老吴"));
    EXPECT_EQ(RandomCallViewController::getValidName(&b), "老吴");
    EXPECT_EQ(RandomCallViewController::getValidName(nullptr), "");
}

// The side that opens the video first is the inviter; the side that sees the peer's picture first
// is asked and becomes the acceptor. The call id carries over, so the call screen continues the
// same call.
TEST_F(RandomCall, OpenVideoHandsTheCallToTheCallScreenAsInviterOrAcceptor)
{
    becomeCalleeWithCall();
    advance(5000);
    postStatus(9, 4);
    advance(20000);

    // No remote picture yet: this side invites.
    uitest::tap(screen->btnOpenVideo);
    EXPECT_TRUE(screen->inviteSide());
    auto* talk = qobject_cast<TalkViewController*>(screen->talkScreen());
    ASSERT_TRUE(talk);
    EXPECT_EQ(screen->presentedViewController(), talk);
    EXPECT_EQ(talk->callID(), 9);
    EXPECT_EQ(talk->remoteNumber(), "80001");
    // Twenty seconds passed between the connection and the tap, so the call screen takes over the
    // running time instead of starting at zero.
    EXPECT_EQ(talk->lblTalkTime->text(), "00:20") << "the talk time counts from the random call's connection";
    EXPECT_EQ(talk->lblLoadingTip->text(), "正在邀请对方打开视频");
    postRemoteFirstFrame();
    EXPECT_EQ(screen->inviteAlert(), nullptr) << "the inviter is not invited back";
    talk->dismissViewControllerAnimated(false);
    // The call screen is deleted by hand so that the second half starts without it and gets a new
    // one.
    delete talk;

    // The call ends: the next call's peer, seeing a picture first, is invited and accepts.
    postStatus(9, 5);
    ASSERT_FALSE(screen->registeredSucs());
    // The end of the call put the screen back into the pool, and it needs a role before it can
    // take call 10.
    answerRole(false);
    postStatus(10, 1);
    advance(5000);
    postStatus(10, 4);
    postRemoteFirstFrame();
    // Moves no time, but lets work that is due immediately run, so that the invitation is on
    // screen before it is checked.
    advance(0);
    ASSERT_TRUE(screen->inviteAlert());
    EXPECT_EQ(screen->inviteAlert()->message(), "对方邀请您进行视频，是否确定?");
    // Button 1 accepts the invitation, as the call screen that opens next shows.
    uitest::tapSheetButtonAtIndex(screen->inviteAlert(), 1);
    auto* accepted = qobject_cast<TalkViewController*>(screen->talkScreen());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->callID(), 10);
    EXPECT_TRUE(accepted->receivedVideo()) << "the accepting side shows the peer's video at once";
}

TEST_F(RandomCall, AWindowClosingOverAnActiveScreenEndsItWithoutTouchingItsViews)
{
    // The navigation stack's views go before its screens: the screen's end must not write to its labels.
    auto* other = new UIWindow;
    // A second screen beside the one from the fixture. Its pool request is the latest, so the role
    // answered below goes to this one, while the fixture's screen is left without a role.
    auto* rc = new RandomCallViewController;
    other->setRootViewController(new UINavigationController(rc));
    other->makeKeyAndVisible();
    answerRole(false);
    // Gives the screen a call with a countdown in progress, so that it has timers and labels in
    // use when its window is destroyed.
    postStatus(9, 1);
    delete other;
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    // A minute covers the pending five second answer and the pool renewal, either of which would
    // run on a destroyed object if its timer had survived.
    advance(60000); // nothing of the gone screen runs
}

} // namespace
