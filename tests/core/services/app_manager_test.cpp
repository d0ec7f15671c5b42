// The application manager: push dispatch (held until logged in), the push token, background keep-alive,
// reachability and the radio readings.
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAppManager.h"
#include "Utils/OLBIData.h"
#include "ol_test_wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The login state the manager is given; postLoginStatus moves it as the login manager does before its event.
struct FixedLogin : OLLoginState {
    OLLoginStatus status = OLLoginStatus::LoggedOut;
    OLLoginStatus currentLoginStatus() const override { return status; }
    QString token() const override { return QString(); }
    qint64 serverTime() const override { return 0; }
};
// One state serves all the tests and outlives each test's manager, which keeps a pointer to it.
// Its status carries over from test to test unless it is set back, which TearDown does.
FixedLogin& login()
{
    static FixedLogin state;
    return state;
}

// The state changes before the event goes out, so a handler that asks the login state sees the
// same status as the event's arguments. Draining the event loop lets callers check the outcome on
// their next line.
void postLoginStatus(OLLoginStatus status)
{
    login().status = status;
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged))
        .invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLLoginStatusChangedArgs{status, OLLoginStatus::LoggedOut, OLLoginStatus::LoggedOut}), true));
    oltest::drainEvents();
}

class AppManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root moves to the temporary folder before the manager starts, so nothing it
        // stores lands in the real one.
        OLPersistentHelper::setDataRoot(root.path());
        manager.initialize();
        manager.setPushSink(&sink);
    }
    void TearDown() override
    {
        // A test's lifecycle object is a local that no longer exists here, so the manager has to
        // let go of it before the logout event below can make it act.
        manager.setLifecycle(nullptr);
        postLoginStatus(OLLoginStatus::LoggedOut);
        // The radio readings are static and outlive the fixture. An item left set would win over
        // reachability and break the first check of RadioReadings.
        OLRadioInfo::setStatusBarNetworkItem(-1);
        OLRadioInfo::setMobileNetworkCode(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    QTemporaryDir root;
    OLAppManager manager{&login()};
    // Declared before sink, which holds a reference to it, so the list lives longer than its
    // writer.
    QList<OLPushedMessageInfo> pushed;
    struct RecordingSink final : OLPushedMessageInfoSink {
        QList<OLPushedMessageInfo>& into;
        explicit RecordingSink(QList<OLPushedMessageInfo>& list) : into(list) {}
        void messageInfoPushed(const OLPushedMessageInfo& info) override { into << info; }
    } sink{pushed};
};

} // namespace

TEST_F(AppManagerTest, PushesAreHeldUntilLoggedInThenReachTheirHandler)
{
    // A message box push takes its type from the payload, as a number or as digits, and its friend
    // from "id"; the unknown type 602 is passed on as -1 rather than dropped. A comment push keeps
    // 1100 as its type and tells an anonymous share (7) from any other by the context, so type 3
    // gives 0.
    struct Case {
        const char* name;
        QVariantMap payload;
        int type;
        QString friendId;
        QVariant context;
    } cases[] = {
        {"message box, known type", {{"noticeType", 106}, {"type", 600}, {"id", "42"}}, 600, "42", QVariant()},
        {"message box, digits as text", {{"noticeType", "106"}, {"type", "655"}, {"id", "7"}}, 655, "7", QVariant()},
        {"message box, unknown type", {{"noticeType", 106}, {"type", 602}, {"id", "8"}}, -1, "8", QVariant()},
        {"comment on an anonymous share", {{"noticeType", 1100}, {"type", 7}}, 1100, QString(), 7},
        {"comment on another share", {{"noticeType", 1100}, {"type", 3}}, 1100, QString(), 0},
    };
    for (const auto& c : cases)
        manager.didReceiveRemoteNotification(c.payload);
    manager.didReceiveRemoteNotification({{"noticeType", 999}}); // no handler: dropped
    EXPECT_TRUE(pushed.isEmpty()) << "held while not logged in";
    // Five table rows and the push without a handler make six: whether a handler exists is decided
    // at dispatch, not when the push is held. That is why only five arrive after login.
    EXPECT_EQ(manager.heldNotificationCount(), 6);

    postLoginStatus(OLLoginStatus::LoggingIn);
    EXPECT_TRUE(pushed.isEmpty());
    postLoginStatus(OLLoginStatus::LoggedIn);
    // Stops the test on a short list, since the loop below indexes it.
    ASSERT_EQ(pushed.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(pushed[i].type, cases[i].type);
        EXPECT_EQ(pushed[i].friendId, cases[i].friendId);
        EXPECT_EQ(pushed[i].context, cases[i].context);
    }
    // Logged in: handled at once; a push in the launch options goes the same way.
    manager.didFinishLaunchingWithOptions(
        {{OLLaunchOptionsRemoteNotificationKey, QVariantMap{{"noticeType", 106}, {"type", 601}, {"id", "5"}}}});
    ASSERT_EQ(pushed.size(), 6);
    EXPECT_EQ(pushed.last().type, 601);
}

// The manager reads the login state it is given: a push that arrives once the login reports logged in is
// handled at once, before the status event reaches the manager, unless pushes are still held, which it waits behind.
TEST_F(AppManagerTest, PushesFollowTheLoginStateAndKeepTheirOrder)
{
    const auto push = [](const char* id) { return QVariantMap{{"noticeType", 106}, {"type", 600}, {"id", id}}; };
    // Only the state object changes here. A manager that kept its own flag from the status event
    // would hold this push.
    login().status = OLLoginStatus::LoggedIn; // no event yet
    manager.didReceiveRemoteNotification(push("1"));
    ASSERT_EQ(pushed.size(), 1) << "handled at once";
    EXPECT_EQ(pushed[0].friendId, "1");

    postLoginStatus(OLLoginStatus::LoggedOut);
    manager.didReceiveRemoteNotification(push("2"));
    // The state alone would let "3" through at once, but "2" is still held, so "3" has to queue
    // behind it or the two would arrive in the wrong order. The event then releases both, oldest
    // first.
    login().status = OLLoginStatus::LoggedIn; // logged in again, its event still on its way
    manager.didReceiveRemoteNotification(push("3"));
    EXPECT_EQ(pushed.size(), 1);
    EXPECT_EQ(manager.heldNotificationCount(), 2);
    postLoginStatus(OLLoginStatus::LoggedIn);
    ASSERT_EQ(pushed.size(), 3);
    EXPECT_EQ(pushed[1].friendId, "2");
    EXPECT_EQ(pushed[2].friendId, "3");
}

TEST_F(AppManagerTest, PushTokenIsStoredAsHex)
{
    // The bytes cover the edge cases of hex text: 0a needs its leading zero, ff shows lower case,
    // and the final zero byte must not end the token early.
    manager.didRegisterForRemoteNotificationsWithDeviceToken(QByteArray::fromHex("0a1bff00"));
    EXPECT_EQ(OLAppManager::deviceToken(), "0a1bff00");
}

TEST_F(AppManagerTest, BackgroundKeepAliveOnlyWhenLoggedInAndNotInACall)
{
    // Counts each lifecycle step; the test says whether a call is up.
    struct CountingLifecycle final : OLAppLifecycle {
        bool inCall = false;
        int background = 0, foreground = 0, ticks = 0, terminated = 0;
        void enterBackground() override { ++background; }
        void enterForeground() override { ++foreground; }
        bool isInCall() const override { return inCall; }
        void keepAlive() override { ++ticks; }
        void terminate() override { ++terminated; }
    } lifecycle;
    // References, not copies, so the checks below read the live values of the object the manager
    // calls.
    bool& inCall = lifecycle.inCall;
    int &background = lifecycle.background, &foreground = lifecycle.foreground, &ticks = lifecycle.ticks,
        &terminated = lifecycle.terminated;
    manager.setLifecycle(&lifecycle);
    // The usage records sit in a shared instance. Clearing them makes the size of 1 below count
    // this test's background step alone.
    OLBIReaper::GetInstance()->clear();

    manager.applicationDidEnterBackground();
    EXPECT_FALSE(manager.isBackgroundKeepAliveActive()) << "not logged in";
    // The platform step runs even when keep-alive is refused; only the keep-alive depends on login
    // and calls.
    EXPECT_EQ(background, 1);
    EXPECT_EQ(OLBIReaper::GetInstance()->records().size(), 1) << "the usage record";

    postLoginStatus(OLLoginStatus::LoggedIn);
    inCall = true;
    manager.applicationDidEnterBackground();
    EXPECT_FALSE(manager.isBackgroundKeepAliveActive()) << "in a call";

    inCall = false;
    manager.applicationDidEnterBackground();
    EXPECT_TRUE(manager.isBackgroundKeepAliveActive());
    // Calls the timer's handler directly, so the test does not wait for a real interval.
    manager.onKeepAliveTimer();
    EXPECT_EQ(ticks, 1);

    // The platform's will-enter-foreground notification reaches the manager without the delegate.
    OLEventHandler(QString::fromLatin1(OLApplicationWillEnterForegroundNotification)).invokeInMainThread();
    // The notification is delivered through the event loop, so its effect is waited for rather
    // than checked at once.
    ASSERT_TRUE(oltest::waitUntil([&] { return foreground == 1; }));
    EXPECT_FALSE(manager.isBackgroundKeepAliveActive());

    manager.applicationWillTerminate();
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppManagerTest, ReachabilityChangesFireTheEvent)
{
    QList<int> seen;
    QObject owner;
    manager.eventNetworkStatusChanged().attachBlock(
        [&](const OLNotification& n) {
            // A failed ASSERT leaves only this lambda, which is enough to keep the lines below
            // from using a null object.
            ASSERT_TRUE(n.object());
            EXPECT_TRUE(n.object()->successed());
            seen << n.object()->result().toInt();
        },
        &owner);
    manager.setNetworkStatusForTesting(2);
    manager.setNetworkStatusForTesting(2); // no change, no event
    manager.setNetworkStatusForTesting(0);
    manager.setNetworkStatusForTesting(1);
    EXPECT_EQ(manager.networkStatus(), 1);
    // The status itself is readable at once, while the events may arrive later. Four calls give
    // three events because the repeated 2 is no change.
    ASSERT_TRUE(oltest::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QList<int>{2, 0, 1}));
    EXPECT_EQ(manager.eventNetworkStatusChanged().name(), QStringLiteral("ol.event.networkstatuschanged"));
}

TEST_F(AppManagerTest, RadioReadings)
{
    manager.setNetworkStatusForTesting(2);
    EXPECT_EQ(manager.netWorkType(), 5) << "derived from reachability";
    // The first pair fixes the element type for the braces after it. Item 0 gives 0 and not the 5
    // derived above, so zero counts as a reading, and 9 falls back to 5.
    for (auto [item, expected] : {std::pair{0, 0}, {1, 1}, {4, 4}, {5, 5}, {9, 5}}) {
        OLRadioInfo::setStatusBarNetworkItem(item);
        EXPECT_EQ(manager.netWorkType(), expected) << item;
    }
    // Several codes can map to one type, as "00" and "07" do; an unlisted code and an empty one
    // both give 0.
    for (auto [code, expected] : {std::pair{"00", 1}, {"07", 1}, {"05", 2}, {"06", 3}, {"20", 4}, {"99", 0}, {"", 0}}) {
        OLRadioInfo::setMobileNetworkCode(code);
        EXPECT_EQ(manager.mobileNetType(), expected) << code;
    }
}
