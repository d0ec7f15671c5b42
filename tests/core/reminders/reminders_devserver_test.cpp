// The reminder manager against devserver on loopback: add, update and delete reach the service, the cache and
// the stored file follow, and the local notifications are rebuilt after each change; an add reply without the
// stored reminder fails and adds nothing; a list answered across a change of the user's is read again.
#include "Manager/OLRemindManager.h"
#include "core_registry_devserver.h"
#include "fixed_login_state.h"
#include "manual_wall_clock.h"
#include "recording_scheduler.h"

#include <QScopeGuard>

#include <optional>

namespace {

using Harness = oltest::CoreRegistryDevServer;
Harness& harness() { return Harness::get(QStringLiteral("AlertList")); }
constexpr auto await = oltest::awaitResult;

using oltest::RecordingScheduler;

TEST(RemindersThroughDevserver, ChangesReachServiceCacheFileAndSchedule)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const QJsonObject login = h.server.postJson(QStringLiteral("/api/GuestLogin?token=remind-a"), {});
    const QString userId = login.value("user").toObject().value("userId").toString();
    const QString token = login.value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    OLPersistentHelper::setCurrentUserId(userId);

    auto* manager = static_cast<OLRemindManager*>(OLFactory::GetInstance()->remindManager());
    ASSERT_TRUE(manager);
    RecordingScheduler scheduler;
    const QTimeZone zone("Europe/Berlin");
    const qint64 now = QDateTime(QDate(2024, 3, 28), QTime(12, 0), zone).toMSecsSinceEpoch();
    oltest::FixedLoginState state;
    state.tokenValue = token;
    const oltest::ManualWallClock clock(now, zone);
    manager->setLoginState(&state);
    manager->setClock(&clock);
    manager->setScheduler(&scheduler);
    // The manager outlives the test: it reads the session's login, the system clock and no scheduler again.
    const auto restore = qScopeGuard([manager] {
        manager->setLoginState(nullptr);
        manager->setClock(nullptr);
        manager->setScheduler(nullptr);
    });

    OLRemind r;
    r.person = QStringLiteral("外婆");
    r.title = QStringLiteral("体检");
    r.remindTime = QDateTime(QDate(2024, 3, 30), QTime(9, 0), zone).toMSecsSinceEpoch();
    r.remindTypes = OLRemindAtTime | OLRemindDayEarly;
    r.remindPeriod = OLRemindOnce;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncAddRemind(r, cb, nullptr); }).successed());
    ASSERT_EQ(manager->getRemindList().size(), 1);
    const OLRemindPtr added = manager->getRemindList().first();
    EXPECT_FALSE(added->Id.isEmpty());
    EXPECT_EQ(added->remindTime, r.remindTime);
    EXPECT_EQ(scheduler.bodies(), (QStringList{"外婆 体检", "外婆 体检"}));
    EXPECT_EQ(scheduler.scheduled.front().userInfo.value("id").toString(), added->Id);

    // A new title alone reaches the notifications.
    OLRemind changed = *added;
    changed.title = QStringLiteral("复查");
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncUpdateRemind(changed, cb, nullptr); }).successed());
    EXPECT_EQ(scheduler.bodies(), (QStringList{"外婆 复查", "外婆 复查"}));

    // The stored file holds what the cache holds; a fresh list reply agrees.
    manager->reset();
    ASSERT_TRUE(manager->load());
    ASSERT_EQ(manager->getRemindList().size(), 1);
    EXPECT_EQ(manager->getRemindList().first()->title, QStringLiteral("复查"));
    const OLAsyncResult list = await([&](const OLAsyncCallback& cb) { manager->AsyncGetRemindList(cb, nullptr); });
    ASSERT_TRUE(list.successed());
    EXPECT_EQ(list.result().value<OLRemindList>().size(), 1);

    // An add answered without the stored reminder fails and adds nothing.
    h.server.postJson(QStringLiteral("/test/alerts/next-add-without-alert"), {{"user", userId}});
    const OLAsyncResult quiet = await([&](const OLAsyncCallback& cb) { manager->AsyncAddRemind(r, cb, nullptr); });
    EXPECT_FALSE(quiet.successed());
    EXPECT_EQ(quiet.error().code(), OLRemindManager::kAddUnreadableCode);
    EXPECT_EQ(manager->getRemindList().size(), 1);

    // An update the service refuses fails with the update's code.
    OLRemind unknown = changed;
    unknown.Id = QStringLiteral("999999");
    const OLAsyncResult refused = await([&](const OLAsyncCallback& cb) { manager->AsyncUpdateRemind(unknown, cb, nullptr); });
    EXPECT_FALSE(refused.successed());
    EXPECT_EQ(refused.error().code(), OLRemindManager::kAddCode);

    const int cancelsBefore = scheduler.cancels;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncDeleteRemind(added->Id, cb, nullptr); }).successed());
    EXPECT_TRUE(manager->getRemindList().isEmpty());
    EXPECT_TRUE(scheduler.scheduled.empty());
    EXPECT_GT(scheduler.cancels, cancelsBefore);
}

// A new guest signed in at the service, the reminder manager emptied and reading that guest's token from STATE.
OLRemindManager* signedInManager(Harness& h, const QString& guestToken, oltest::FixedLoginState& state)
{
    const QJsonObject login = h.server.postJson(QStringLiteral("/api/GuestLogin?token=") + guestToken, {});
    state.tokenValue = login.value("token").toString();
    OLPersistentHelper::setCurrentUserId(login.value("user").toObject().value("userId").toString());
    auto* manager = static_cast<OLRemindManager*>(OLFactory::GetInstance()->remindManager());
    if (state.tokenValue.isEmpty() || !manager)
        return nullptr;
    manager->reset();
    manager->setLoginState(&state);
    return manager;
}

// A reminder for PERSON, once, an hour from now.
OLRemind onceInAnHour(const QString& person, const QString& title)
{
    OLRemind r;
    r.person = person;
    r.title = title;
    r.remindTime = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    r.remindTypes = OLRemindAtTime;
    r.remindPeriod = OLRemindOnce;
    return r;
}

// A list asked for while an add is on its way may be answered first and bring the new reminder already (the
// service stored it before it read the list's request): the add's own answer then keeps it once.
TEST(RemindersThroughDevserver, AListAnsweredBeforeTheAddsOwnAnswerKeepsTheReminderOnce)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    oltest::FixedLoginState state;
    OLRemindManager* manager = signedInManager(h, QStringLiteral("remind-b"), state);
    ASSERT_TRUE(manager) << "signed in";
    const auto restore = qScopeGuard([manager] { manager->setLoginState(nullptr); });

    const OLRemind r = onceInAnHour(QStringLiteral("母亲"), QStringLiteral("量血压"));
    h.server.getJson(QStringLiteral("/test/stall?key=AlertAdd&ms=20000"));
    std::optional<OLAsyncResult> added;
    manager->AsyncAddRemind(r, OLAsyncCallback([&](const OLAsyncResult& result) { added = result; }), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] {
        return !h.server.getJson(QStringLiteral("/test/stall?key=AlertAdd")).value("pending").toBool();
    })) << "the service stored the reminder and holds its answer";
    const OLAsyncResult list = await([&](const OLAsyncCallback& cb) { manager->AsyncGetRemindList(cb, nullptr); });
    ASSERT_TRUE(list.successed());
    ASSERT_EQ(manager->getRemindList().size(), 1) << "the list brings the new reminder";
    h.server.getJson(QStringLiteral("/test/stall?key=AlertAdd&release=1"));
    ASSERT_TRUE(oltest::waitUntil([&] { return added.has_value(); }));
    EXPECT_TRUE(added->successed());
    ASSERT_EQ(manager->getRemindList().size(), 1) << "the add's answer keeps it once";
    EXPECT_EQ(manager->getRemindList().first()->title, QStringLiteral("量血压"));
}

// The other order: a list the service read before an add (its answer held) arrives after the add was answered
// and applied; it would drop the new reminder, and one read before a deletion would bring the deleted one back.
// Such a list is read again (the service has the change by then); a list asked after the changes is taken.
TEST(RemindersThroughDevserver, AListReadBeforeAnAddOrADeleteAndAnsweredAfterItLeavesTheChange)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    oltest::FixedLoginState state;
    OLRemindManager* manager = signedInManager(h, QStringLiteral("remind-c"), state);
    ASSERT_TRUE(manager) << "signed in";
    const auto restore = qScopeGuard([manager] { manager->setLoginState(nullptr); });

    const OLRemind r = onceInAnHour(QStringLiteral("父亲"), QStringLiteral("复诊"));
    // A list read now, its answer held until the change below is answered.
    const auto readHeldList = [&] {
        h.server.getJson(QStringLiteral("/test/stall?key=AlertList&ms=20000"));
        auto held = std::make_shared<std::optional<OLAsyncResult>>();
        manager->AsyncGetRemindList(OLAsyncCallback([held](const OLAsyncResult& result) { *held = result; }), nullptr);
        EXPECT_TRUE(oltest::waitUntil([&] {
            return !h.server.getJson(QStringLiteral("/test/stall?key=AlertList")).value("pending").toBool();
        })) << "the service read the list";
        return held;
    };
    auto held = readHeldList();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncAddRemind(r, cb, nullptr); }).successed());
    ASSERT_EQ(manager->getRemindList().size(), 1);
    h.server.getJson(QStringLiteral("/test/stall?key=AlertList&release=1"));
    ASSERT_TRUE(oltest::waitUntil([&] { return held->has_value(); }));
    EXPECT_TRUE((*held)->successed());
    ASSERT_EQ(manager->getRemindList().size(), 1) << "the list read before the add keeps the added reminder";
    const QString id = manager->getRemindList().first()->Id;

    held = readHeldList();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncDeleteRemind(id, cb, nullptr); }).successed());
    ASSERT_TRUE(manager->getRemindList().isEmpty());
    h.server.getJson(QStringLiteral("/test/stall?key=AlertList&release=1"));
    ASSERT_TRUE(oltest::waitUntil([&] { return held->has_value(); }));
    EXPECT_TRUE(manager->getRemindList().isEmpty()) << "the list read before the deletion brings nothing back";

    // A list asked after the changes is taken as the service answers it.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncAddRemind(r, cb, nullptr); }).successed());
    manager->reset();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { manager->AsyncGetRemindList(cb, nullptr); }).successed());
    ASSERT_EQ(manager->getRemindList().size(), 1);
    EXPECT_EQ(manager->getRemindList().first()->title, QStringLiteral("复诊"));
}

} // namespace
