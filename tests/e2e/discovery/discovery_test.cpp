// Discovery of the core in this process against a devserver child, logged in for real: the place comes from our
// NMEA recording in Shanghai through Qt Positioning (loaded with the first location manager) and devserver's
// geocoder; people nearby are asked for by that place, or by the account's own area; the may-know list (filled by
// itself at login) counts relatives in common; recommended users come as the buddy manager's records; a fished
// bottle outlives a restart of the manager; the Weibo follows are asked for once a day after a Weibo login
// (injected clock).
#include "core_devserver.h"
#include "clone_paths.h"

#include "Helper/OLLocaitonHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBottleManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLFollowWBManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "Manager/OLMayknowManager.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Utils/OLUserDefaults.h"
#include "location/OLQtLocation.h"
#include "mapped_files.h"
#include "ol_test_wait.h"

#include <QDateTime>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

namespace {

using oltest::CoreDevServer;

QString freshMobile()
{
    static int n = int(QDateTime::currentMSecsSinceEpoch() % 100000);
    return QStringLiteral("137%1").arg(++n * 7 % 100000000, 8, 10, QChar(u'0'));
}

OLAsyncResult await(const std::function<bool(const OLAsyncCallback&)>& start)
{
    std::optional<OLAsyncResult> out;
    EXPECT_TRUE(start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; })));
    EXPECT_TRUE(oltest::waitUntil([&] { return out.has_value(); }, 20000));
    return out.value_or(OLAsyncResult());
}

class RelativesE2EDiscovery : public ::testing::Test {
protected:
    struct Other {
        QString userId, token;
    };

    static void SetUpTestSuite()
    {
        if (CoreDevServer::get().isReady())
            CoreDevServer::startRegistry(QStringLiteral("mayknow"));
    }

    // The account this process logs in with: registered once for the suite.
    static QString me()
    {
        static QString id;
        if (id.isEmpty() && CoreDevServer::get().registerAccount(freshMobile(), QStringLiteral("secret-disc")) &&
            CoreDevServer::waitStatus(OLLoginStatus::LoggedIn))
            id = OLPersistentHelper::currentUserId();
        return id;
    }
    static QString myToken() { return CoreDevServer::login()->token(); }
    // The managers the tests make themselves post with the token of the account this process logged in with.
    struct LoggedInAccount final : OLOwnAccount {
        QString token() const override { return myToken(); }
        QString userId() const override { return OLPersistentHelper::currentUserId(); }
        QString mobile() const override { return {}; }
    };
    static inline const LoggedInAccount loggedIn{};

    Other guest(const QString& device)
    {
        const QJsonObject a = h.server()->postJson(QStringLiteral("/api/GuestLogin?token=") + device, {});
        return {a.value("user").toObject().value("userId").toString(), a.value("token").toString()};
    }
    QJsonObject as(const QString& token, const QString& endpoint, QUrlQuery query)
    {
        query.addQueryItem(QStringLiteral("token"), token);
        return h.server()->postJson(QStringLiteral("/api/%1?%2").arg(endpoint, query.toString(QUrl::FullyEncoded)), {});
    }
    // A confirmed relation between two users, asked by one and confirmed by the other through the service.
    void relate(const QString& askerToken, const QString& askerId, const QString& otherToken, const QString& otherId)
    {
        EXPECT_FALSE(as(askerToken, "AddContactPerson", {{"friendIds", otherId}, {"confirm", "1"}}).contains("error_code"));
        EXPECT_FALSE(as(otherToken, "AddContactPerson", {{"friendIds", askerId}, {"confirm", "2"}}).contains("error_code"));
    }

    CoreDevServer& h = CoreDevServer::get();
};

TEST_F(RelativesE2EDiscovery, PlaceFromTheNmeaRecordingAndPeopleNearby)
{
    ASSERT_TRUE(h.isReady());
    ASSERT_FALSE(me().isEmpty());
    // The recording is the stand-in for the system's source.
    OLLocationServices services;
    services.makeLocationManager = [] { return std::make_unique<OLQtLocationManager>(QString::fromStdString(oltest::sourcePath("resources/location/shanghai.nmea"))); };
    services.makeGeocoder = [this] { return std::make_unique<OLHttpGeocoder>(h.server()->url(QStringLiteral("/api/geocode"))); };
    // Qt Positioning is loaded with the first location manager, not before.
    EXPECT_EQ(oltest::mapped(QStringLiteral("self"), "libQt6Positioning"), "");
    OLLocaitonHelper helper(services);
    EXPECT_EQ(helper.getProvince(), QStringLiteral(""));

    int events = 0;
    QObject owner;
    helper.eventLocationGeoUpdate().attachBlock([&events](const OLNotification&) { ++events; }, &owner);
    std::optional<std::optional<OLPlacemark>> answered;
    helper.asyncGetGeolocation([&answered](const std::optional<OLPlacemark>& p) { answered = p; });
    ASSERT_TRUE(oltest::waitUntil([&] { return answered.has_value(); }, 20000));
    ASSERT_TRUE(answered->has_value()) << "the recording gives a fix and the geocoder a place";
    EXPECT_NE(oltest::mapped(QStringLiteral("self"), "libolqtpositioning"), "");
    ASSERT_TRUE(oltest::waitUntil([&] { return events > 0; }, 5000));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(helper.getProvince(), QStringLiteral("上海市"));
    EXPECT_EQ(helper.getCity(true), QStringLiteral("上海市"));
    EXPECT_EQ(helper.getCity(false), (*answered)->locality);
    EXPECT_EQ((*answered)->subLocality, QStringLiteral("浦东新区"));

    // Two people in Shanghai: one with their own area code in Pudong, one seen there by people nearby.
    const Other pudong = guest(QStringLiteral("disc-nearby-1")), seen = guest(QStringLiteral("disc-nearby-2"));
    const Other guangzhou = guest(QStringLiteral("disc-nearby-3"));
    EXPECT_FALSE(as(pudong.token, "ModifyUserDetail", {{"areaCode", "310115"}}).contains("error_code"));
    EXPECT_FALSE(as(guangzhou.token, "ModifyUserDetail", {{"areaCode", "440100"}}).contains("error_code"));
    as(seen.token, "mask_list", {{"province", "上海市"}, {"city", "上海市"}});

    // The place the location helper found; no area of the account's own until one is set.
    struct LocatedPlace final : OLNearbyPlace {
        OLLocaitonHelper& helper;
        std::optional<QString> area;
        explicit LocatedPlace(OLLocaitonHelper& h) : helper(h) {}
        std::optional<QString> areaCode() const override { return area; }
        QString province() const override { return helper.getProvince(); }
        QString city() const override { return helper.getCity(false); }
    } place{helper};
    OLLocalPeopleManager nearby;
    nearby.setOwnAccount(&loggedIn);
    nearby.setPlace(&place);
    const OLAsyncResult first = await([&](const OLAsyncCallback& cb) { return nearby.asyncGetPeopleListRefresh(1, cb, nullptr); });
    ASSERT_TRUE(first.successed());
    ASSERT_EQ(nearby.getLocalPeopleList().size(), 1);
    const OLAsyncResult more = await([&](const OLAsyncCallback& cb) { return nearby.asyncGetPeopleListMore(5, cb, nullptr); });
    ASSERT_TRUE(more.successed());
    QStringList ids;
    for (const OLBuddyPtr& b : nearby.getLocalPeopleList())
        ids << b->friendId();
    ids.sort();
    QStringList expected{pudong.userId, seen.userId};
    expected.sort();
    EXPECT_EQ(ids, expected) << "the person in 广州 is not nearby";
    ASSERT_TRUE(nearby.findBuddy(pudong.userId));
    EXPECT_EQ(nearby.findBuddy(pudong.userId)->areaCode(), QStringLiteral("310115"));
    EXPECT_FALSE(nearby.findBuddy(pudong.userId)->maskName().isEmpty());

    // With an area of its own the account is asked for by that area: 广州 now.
    place.area = QStringLiteral("440100");
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return nearby.asyncGetPeopleListRefresh(10, cb, nullptr); }).successed());
    ASSERT_EQ(nearby.getLocalPeopleList().size(), 1);
    EXPECT_EQ(nearby.getLocalPeopleList().front()->friendId(), guangzhou.userId);
}

TEST_F(RelativesE2EDiscovery, MayknowAndRecommendedUsers)
{
    ASSERT_TRUE(h.isReady());
    const QString a = me();
    ASSERT_FALSE(a.isEmpty());
    // A's relatives R1 and R2; X is a relative of both, Y of R1 only.
    const Other r1 = guest(QStringLiteral("disc-mk-r1")), r2 = guest(QStringLiteral("disc-mk-r2"));
    const Other x = guest(QStringLiteral("disc-mk-x")), y = guest(QStringLiteral("disc-mk-y"));
    relate(myToken(), a, r1.token, r1.userId);
    relate(myToken(), a, r2.token, r2.userId);
    relate(x.token, x.userId, r1.token, r1.userId);
    relate(x.token, x.userId, r2.token, r2.userId);
    relate(y.token, y.userId, r1.token, r1.userId);

    OLMayknowManager* mayknow = OLFactory::GetInstance()->mayknowManager();
    ASSERT_TRUE(mayknow);
    const OLAsyncResult r = await([&](const OLAsyncCallback& cb) { return mayknow->asyncGetMayknowList(cb, nullptr); });
    ASSERT_TRUE(r.successed());
    ASSERT_EQ(mayknow->mayknowList().size(), 2);
    EXPECT_EQ(mayknow->mayknowList()[0]->userId(), x.userId);
    EXPECT_EQ(mayknow->mayknowList()[0]->commCount(), 2);
    EXPECT_EQ(mayknow->mayknowList()[1]->userId(), y.userId);
    EXPECT_EQ(mayknow->mayknowList()[1]->commCount(), 1);
    ASSERT_TRUE(QFile::exists(OLPersistentHelper::mayknowListPath()));
    OLMayknowManager reread;
    reread.load();
    ASSERT_EQ(reread.mayknowList().size(), 2);
    EXPECT_EQ(reread.mayknowList()[0]->userId(), x.userId);

    // Recommended: X and Y are strangers to A; the records are the buddy manager's own.
    OLDiscoverManager discover{OLFactory::GetInstance()->buddyManager()};
    discover.setOwnAccount(&loggedIn);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLAsyncResult all = await([&](const OLAsyncCallback& cb) { return discover.AsyncRefreshList(0, 100, -1, 1, cb, nullptr); });
    ASSERT_TRUE(all.successed());
    OLBuddyPtr xRecord;
    for (const OLBuddyPtr& b : discover.getDiscoverList()) {
        EXPECT_NE(b->friendId(), a);
        EXPECT_NE(b->friendId(), r1.userId) << "a relative is not recommended";
        if (b->friendId() == x.userId)
            xRecord = b;
    }
    ASSERT_TRUE(xRecord);
    EXPECT_EQ(buddies->findBuddy(x.userId).get(), xRecord.get());
    const QByteArray cached = [] {
        QFile f(OLPersistentHelper::discoverListPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(cached.contains("recommend"));
    // A failed reply (a page the service refuses) keeps both the list and the cached answer.
    const qsizetype held = discover.getDiscoverList().size();
    const OLAsyncResult refused = await([&](const OLAsyncCallback& cb) { return discover.AsyncRefreshList(0, 0, -1, 1, cb, nullptr); });
    EXPECT_FALSE(refused.successed());
    EXPECT_EQ(refused.error().code(), OLDiscoverManager::kErrorDiscover);
    EXPECT_EQ(discover.getDiscoverList().size(), held);
    QFile again(OLPersistentHelper::discoverListPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), cached);
}

TEST_F(RelativesE2EDiscovery, FishedBottleOutlivesARestart)
{
    ASSERT_TRUE(h.isReady());
    ASSERT_FALSE(me().isEmpty());
    const Other thrower = guest(QStringLiteral("disc-bottle-thrower"));
    OLBottleManager bottles;
    bottles.setOwnAccount(&loggedIn);
    // Nothing in the sea: fishing fails and changes nothing.
    while (as(thrower.token, "piao_fetch", {}).value("status").toInt() == 200) {
    } // (empties what earlier runs of other tests left; the thrower's own bottles never come back to them)
    EXPECT_EQ(as(thrower.token, "piaotext", {{"content", "你好，海那边的人"}}).value("status").toInt(), 200);

    const OLAsyncResult fished = await([&](const OLAsyncCallback& cb) { return bottles.AsyncFetchBottle(cb, nullptr); });
    ASSERT_TRUE(fished.successed());
    ASSERT_EQ(bottles.bottleList().size(), 1);
    const OLBottlePtr b = bottles.bottleList().front();
    EXPECT_EQ(b->userId(), thrower.userId);
    EXPECT_EQ(b->content(), QStringLiteral("你好，海那边的人"));
    EXPECT_FALSE(await([&](const OLAsyncCallback& cb) { return bottles.AsyncFetchBottle(cb, nullptr); }).successed())
        << "the sea is empty again";
    EXPECT_EQ(bottles.bottleList().size(), 1);

    OLBottleManager restarted;
    restarted.load();
    ASSERT_EQ(restarted.bottleList().size(), 1) << "a fished bottle is saved at once";
    EXPECT_EQ(restarted.bottleList().front()->bottleId(), b->bottleId());
    EXPECT_EQ(restarted.bottleList().front()->userId(), thrower.userId);

    // My own bottle joins my list on the service; the list fetch replaces the local list and saves it.
    OLAsyncResult thrown = await([&](const OLAsyncCallback& cb) { return bottles.AsyncSendBottle(QStringLiteral("第二个瓶子"), cb, nullptr); });
    ASSERT_TRUE(thrown.successed());
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return bottles.AsyncListBottle(cb, nullptr); }).successed());
    ASSERT_EQ(bottles.bottleList().size(), 2);
    EXPECT_EQ(bottles.bottleList().front()->content(), QStringLiteral("第二个瓶子")) << "newest first";
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return bottles.AsyncDropBottle(b->msgId(), cb, nullptr); }).successed());
    EXPECT_FALSE(await([&](const OLAsyncCallback& cb) { return bottles.AsyncDropBottle(b->msgId(), cb, nullptr); }).successed());
}

TEST_F(RelativesE2EDiscovery, WeiboFollowsOncePerDay)
{
    ASSERT_TRUE(h.isReady());
    const QString a = me();
    ASSERT_FALSE(a.isEmpty());
    const Other followed = guest(QStringLiteral("disc-wb-1")), relative = guest(QStringLiteral("disc-wb-2"));
    relate(myToken(), a, relative.token, relative.userId);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(relative.userId) != nullptr; }, 20000));
    h.server()->postJson(QStringLiteral("/test/weibo"),
                         QJsonObject{{"sinaToken", "wb-access-1"},
                                     {"follows", QJsonArray{QJsonObject{{"userId", followed.userId}, {"weiboname", "小明微博"}},
                                                            QJsonObject{{"userId", relative.userId}, {"weiboname", "亲戚"}}}}});

    OLUserDefaults::standardUserDefaults().removeObjectForKey(OLFollowWBManager::kQueryDateKey);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
    auto weibo = std::make_shared<OLLoginAccount>();
    weibo->setLoginType(OLLoginTypeWeibo);
    weibo->setToken(QStringLiteral("wb-access-1"));
    OLFollowWBManager follows{nullptr, nullptr, OLFactory::GetInstance()->buddyManager()};
    // A Weibo login, the test's clock, the recommendation switched on.
    struct WeiboLogin final : OLWeiboFollowContext {
        std::shared_ptr<OLLoginAccount> account;
        const QDateTime& clock;
        WeiboLogin(std::shared_ptr<OLLoginAccount> a, const QDateTime& c) : account(std::move(a)), clock(c) {}
        std::shared_ptr<OLLoginAccount> loginAccount() const override { return account; }
        QDateTime now() const override { return clock; }
        bool disabled() const override { return false; }
    } context{weibo, now};
    follows.setOwnAccount(&loggedIn);
    follows.setContext(&context);
    int events = 0;
    QObject owner;
    follows.eventFollowChanged().attachBlock([&events](const OLNotification&) { ++events; }, &owner);
    // The login status event of a fresh login (logged out, logging in, logged in), handed to this manager only.
    const auto freshLogin = [&follows] {
        follows.onLoginStatusChanged(OLNotification(QString::fromLatin1(OLEventLoginStatusChanged),
                                                    OLAsyncResult(QVariant::fromValue(OLLoginStatusChangedArgs{OLLoginStatus::LoggedIn, OLLoginStatus::LoggingIn, OLLoginStatus::LoggedOut}), true)));
    };

    freshLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return events == 1; }, 20000));
    ASSERT_EQ(follows.getFollowList().size(), 1) << "the relative is not offered";
    EXPECT_EQ(follows.getFollowList().front()->friendId(), followed.userId);
    EXPECT_EQ(follows.getFollowList().front()->weiboName(), QStringLiteral("小明微博"));
    EXPECT_EQ(buddies->findBuddy(followed.userId).get(), follows.getFollowList().front().get());
    EXPECT_EQ(OLUserDefaults::standardUserDefaults().objectForKey(OLFollowWBManager::kQueryDateKey).toDateTime(), now);

    // Within the day: no query (the stored time stays); a day later: the next one.
    const QDateTime firstQuery = now;
    now = now.addSecs(OLFollowWBManager::kQueryIntervalSeconds - 1);
    freshLogin();
    EXPECT_EQ(OLUserDefaults::standardUserDefaults().objectForKey(OLFollowWBManager::kQueryDateKey).toDateTime(), firstQuery);
    now = firstQuery.addSecs(OLFollowWBManager::kQueryIntervalSeconds);
    freshLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return events == 2; }, 20000));
    EXPECT_EQ(OLUserDefaults::standardUserDefaults().objectForKey(OLFollowWBManager::kQueryDateKey).toDateTime(), now);
}

} // namespace
