// Member points, invite codes, flowers and gifts between two users through devserver: this test process (A)
// runs the registry, an olcore child (B) a second core. B redeems A's invite code; A's history and total
// follow. A sends flowers to B and to users who are not logged in, inside and past the daily limits, and to a
// contest post of B's. B gives gifts to A and a third user; A's new-gift check runs on a timer the test drives.
#include "async_answer.h"
#include "olcore_child.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "Helper/OLPersistentHelper.h"

#include <nlohmann/json.hpp>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Local {
    oltest::SipDevServer server{"rewards salt"};
    oltest::TempDir root{"ol-rewards"};
    QObject owner;
    int listEvents = 0;
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        if (OLMemberPointsManager* p = points())
            p->eventMemberPointsListUpdate().attachBlock(
                [this](const OLNotification&) {
                    eventsOnMain = eventsOnMain && ol::isMainThread();
                    ++listEvents;
                },
                &owner);
    }
    static OLMemberPointsManager* points() { return OLFactory::GetInstance()->memberPointsManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// The new-gift check's timer, moved by the test: advance() fires one tick per whole interval passed.
class ManualCheckTimer : public OLGiftCheckTimer {
public:
    struct State {
        bool running = false;
        int intervalMs = 0;
        qint64 sinceTick = 0;
        int ticks = 0;
        std::function<void()> tick;
    };
    explicit ManualCheckTimer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void start(int intervalMs, std::function<void()> tick) override
    {
        *m_state = State{true, intervalMs, 0, m_state->ticks, std::move(tick)};
    }
    void stop() override { m_state->running = false; }
    static void advance(State& s, qint64 ms)
    {
        for (s.sinceTick += ms; s.running && s.sinceTick >= s.intervalMs; s.sinceTick -= s.intervalMs) {
            ++s.ticks;
            s.tick();
        }
    }

private:
    std::shared_ptr<State> m_state;
};

// A user of the service who is not logged in anywhere.
QString otherUser(oltest::SipDevServer& server)
{
    return QString::fromStdString(server.post("/test/sip/account", {{"password", "other user"}}).value("userId", ""));
}

oltest::OlcoreChild& remoteB() { return oltest::suiteChildB<Local>(); }

using oltest::Answer;
using oltest::call;

class CoreRewardsE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }
    Local& l = local();
};

TEST_F(CoreRewardsE2E, AnInviteCodeCreditsTheInviterOnce)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLMemberPointsManager* points = Local::points();
    const QString a = Local::userId();
    l.server.get("/test/points?user=" + a.toStdString() + "&add=5");

    // A's code is the same on every request; A may not redeem it itself.
    const Answer code = call([&](const OLAsyncCallback& cb) { points->asyncRequestInviteCode(cb); });
    ASSERT_TRUE(code.ok()) << code.code();
    const QString text = code.result->result().toString();
    EXPECT_EQ(text.size(), 4);
    const Answer again = call([&](const OLAsyncCallback& cb) { points->asyncRequestInviteCode(cb); });
    EXPECT_EQ(again.result->result().toString(), text);
    const Answer own = call([&](const OLAsyncCallback& cb) { points->asyncSubmitInviteCode(text, cb); });
    EXPECT_EQ(own.code(), OLMemberPointsError::SubmitCode);
    EXPECT_EQ(own.result->error().serverCode(), "ERROR_01202");

    // B, new today, redeems it once; a second time is refused.
    b.command("points submit " + text.toStdString());
    ASSERT_FALSE(b.waitLine("points submit ok").empty()) << b.out();
    std::size_t mark = b.out().size();
    b.command("points submit " + text.toStdString());
    EXPECT_FALSE(b.waitLine("points submit error 212000000", 20000, mark).empty()) << b.out().substr(mark);

    // A's first page: the credit (type 1, naming B) on top of the test's present (type 4), both events posted.
    l.listEvents = 0;
    const Answer page = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(a, 20, cb); });
    ASSERT_TRUE(page.ok()) << page.code();
    EXPECT_EQ(points->totalScore(), 55);
    const QList<OLMemberPointPtr> list = points->memberPointsList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->type(), 1);
    EXPECT_EQ(list[0]->score(), 50);
    EXPECT_EQ(list[0]->inviteUserId(), b.number());
    EXPECT_EQ(list[1]->type(), 4);
    EXPECT_TRUE(oltest::waitUntil([&] { return l.listEvents == 2; }));

    // A next page that overlaps what is cached adds nothing twice; B's history is not A's to read.
    const Answer more = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsMoreList(a, 10, cb); });
    ASSERT_TRUE(more.ok());
    EXPECT_EQ(points->memberPointsList().size(), 2);
    const Answer foreign = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(b.number(), 20, cb); });
    EXPECT_EQ(foreign.code(), OLMemberPointsError::List);
    EXPECT_EQ(points->totalScore(), 55) << "a failed page keeps the total";

    // B sees its own history (nothing yet) through its own core.
    mark = b.out().size();
    b.command("points list");
    EXPECT_FALSE(b.waitLine("points list 0\\s*$|points list 0\\n", 20000, mark).empty()) << b.out().substr(mark);
}

TEST_F(CoreRewardsE2E, FlowersKeepTheDailyLimitsAndAContestSendCostsItsPoints)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLFlowerManager* flowers = OLFactory::GetInstance()->flowerManager();
    ASSERT_NE(flowers, nullptr);
    const QString a = Local::userId();
    const QString c = otherUser(l.server);
    const QString d = otherUser(l.server);
    ASSERT_FALSE(c.isEmpty());
    l.server.post("/test/config", {{"key", "flowerCountPerDay"}, {"value", 2}});
    l.server.post("/test/config", {{"key", "flowerCountOneUser"}, {"value", 1}});

    auto send = [&](const QString& to) { return call([&](const OLAsyncCallback& cb) { flowers->asyncSendFlower(to, cb); }); };
    const Answer first = send(b.number());
    ASSERT_TRUE(first.ok()) << first.code();
    EXPECT_EQ(first.result->result().toLongLong(), 1) << "B's flowers received";
    EXPECT_TRUE(b.waitOut("flower received")) << b.out();

    const Answer again = send(b.number());
    EXPECT_EQ(again.code(), OLFlowerError::Send);
    EXPECT_EQ(again.result->error().message(), QStringLiteral("同一个人一天只能发送一朵花哦！"));
    EXPECT_EQ(again.result->result().toLongLong(), 1) << "the receiver's count comes along";
    ASSERT_TRUE(send(c).ok());
    const Answer overDay = send(d);
    EXPECT_EQ(overDay.code(), OLFlowerError::Send);
    EXPECT_EQ(overDay.result->error().message(), QStringLiteral("您今天发送的鲜花超过了数量限制！"));
    EXPECT_EQ(flowers->getTodaySendFlowerTotalCount(), 2) << "two sent, refusals count nothing";

    // The counters agree with the sends; a counted receiver's counter rises with the next send.
    const Answer counts = call([&](const OLAsyncCallback& cb) { flowers->asyncGetUserFlowerCount({b.number(), c}, cb); });
    ASSERT_TRUE(counts.ok());
    const OLFlowerCountPtr bCount = flowers->getFlowerCount(b.number());
    ASSERT_TRUE(bCount);
    EXPECT_EQ(bCount->total(), 1);
    EXPECT_EQ(bCount->sendCountToUser(), 1);
    EXPECT_EQ(bCount->sendCountTotal(), 2);
    EXPECT_FALSE(flowers->getFlowerCount(d)) << "never fetched";

    // B's received list names A; A's sent list names B and C.
    std::size_t mark = b.out().size();
    b.command("flower received");
    EXPECT_FALSE(b.waitLine("flower received 0 " + a.toStdString() + ":1:1:0", 20000, mark).empty()) << b.out().substr(mark);
    const Answer sentList = call([&](const OLAsyncCallback& cb) { flowers->asyncGetSendFlowerList(cb); });
    ASSERT_TRUE(sentList.ok());
    EXPECT_EQ(sentList.value<QList<OLFlowerPtr>>().size(), 2);

    // Three flowers to B's contest post: 30 points (type 9), today's counters up by three.
    l.server.get("/test/points?user=" + a.toStdString() + "&add=100");
    auto post = std::make_shared<OLShare>();
    post->setUserId(b.number());
    post->setObjectId(QStringLiteral("contest-object-7"));
    post->setCategory(20);
    const Answer contest = call([&](const OLAsyncCallback& cb) { flowers->asyncSendFlowerCount(post, 3, cb); });
    ASSERT_TRUE(contest.ok()) << contest.code();
    EXPECT_EQ(flowers->getTodaySendFlowerTotalCount(), 5);
    EXPECT_EQ(bCount->sendCountToUser(), 4);
    OLMemberPointsManager* points = Local::points();
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(a, 20, cb); }).ok());
    EXPECT_EQ(points->totalScore(), 70);
    ASSERT_FALSE(points->memberPointsList().isEmpty());
    EXPECT_EQ(points->memberPointsList()[0]->type(), 9);
    EXPECT_EQ(points->memberPointsList()[0]->score(), -30);

    // The post's flowers go to the caller only: A's own received list and today's total stay.
    const Answer postFlowers = call([&](const OLAsyncCallback& cb) { flowers->asyncGetReviceFlowerRefresh(post, 20, cb); });
    ASSERT_TRUE(postFlowers.ok());
    const QList<OLFlowerPtr> given = postFlowers.value<QList<OLFlowerPtr>>();
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given[0]->friendId(), a);
    EXPECT_EQ(given[0]->type(), 2);
    EXPECT_EQ(given[0]->totalCount(), 3);
    EXPECT_TRUE(flowers->getReceivedFlowerList().isEmpty());
    EXPECT_EQ(flowers->getTodaySendFlowerTotalCount(), 5);
    const Answer more = call([&](const OLAsyncCallback& cb) { flowers->asyncGetReviceFlowerMore(post, 20, cb); });
    EXPECT_TRUE(more.ok()) << "the next page answers as the refresh";
    const Answer mine = call([&](const OLAsyncCallback& cb) { flowers->asyncGetMySendFlowerList(20, cb); });
    ASSERT_TRUE(mine.ok());
    ASSERT_EQ(mine.value<QList<OLFlowerPtr>>().size(), 1);
    EXPECT_EQ(mine.value<QList<OLFlowerPtr>>()[0]->friendId(), b.number());

    // The next day of the service B may have a flower again.
    l.server.get("/test/clock?advance=86400000");
    EXPECT_TRUE(send(b.number()).ok());
}

TEST_F(CoreRewardsE2E, GiftsReachEachReceiverAndTheCheckStopsAtLogout)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLGiftManager* gifts = OLFactory::GetInstance()->giftManager();
    ASSERT_NE(gifts, nullptr);
    ASSERT_TRUE(gifts->isCheckRunning()) << "started at login";
    auto timer = std::make_shared<ManualCheckTimer::State>();
    gifts->setCheckTimer(std::make_unique<ManualCheckTimer>(timer));
    ASSERT_TRUE(timer->running);
    EXPECT_EQ(timer->intervalMs, 120000);
    int newGiftEvents = 0;
    int myListEvents = 0;
    gifts->eventNewGiftReceived().attachBlock([&](const OLNotification&) { ++newGiftEvents; }, &l.owner);
    gifts->eventMyGiftListUpdate().attachBlock([&](const OLNotification&) { ++myListEvents; }, &l.owner);
    // The login fetched the catalogue.
    EXPECT_TRUE(oltest::waitUntil([&] { return gifts->giftList().size() == 20; })) << gifts->giftList().size(); // the fixture catalogue

    const QString a = Local::userId();
    const QString c = otherUser(l.server);
    b.command("gift send " + a.toStdString() + "," + c.toStdString() + " 2 生日 生日快乐");
    ASSERT_TRUE(b.waitOut("gift send ok")) << b.out();

    ManualCheckTimer::advance(*timer, 119000);
    EXPECT_EQ(timer->ticks, 0);
    ManualCheckTimer::advance(*timer, 1000);
    EXPECT_EQ(timer->ticks, 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return newGiftEvents == 1; }));

    const Answer page = call([&](const OLAsyncCallback& cb) { gifts->asyncGetMyGiftList(20, -1, QString(), cb); });
    ASSERT_TRUE(page.ok()) << page.code();
    ASSERT_EQ(gifts->myGiftList().size(), 1);
    const OLUserGiftPtr got = gifts->myGiftList()[0];
    EXPECT_EQ(got->fromUserId(), b.number());
    EXPECT_EQ(got->gift()->giftId(), 2);
    EXPECT_EQ(got->userGiftStatus(), 0);
    EXPECT_EQ(got->content(), QStringLiteral("生日快乐"));
    EXPECT_TRUE(QFile::exists(OLPersistentHelper::myGiftListPath()));

    // Received: the check has nothing new any more.
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { gifts->asyncReceiveGift(got->userGiftId(), cb); }).ok());
    const Answer check = call([&](const OLAsyncCallback& cb) { gifts->asyncCheckNewGift(cb); });
    ASSERT_TRUE(check.ok());
    EXPECT_FALSE(check.result->result().toBool());

    // B's sent list has one gift per receiver.
    std::size_t mark = b.out().size();
    b.command("gift sent");
    const auto sent = b.waitLine("gift sent (\\S+) (\\S+)\\n", 20000, mark);
    ASSERT_EQ(sent.size(), 3u) << b.out().substr(mark);
    EXPECT_NE(sent[1].find(":" + c.toStdString() + ":"), std::string::npos) << sent[0];
    EXPECT_NE(sent[2].find(":" + a.toStdString() + ":1"), std::string::npos) << sent[0];

    const int listEventsBefore = myListEvents;
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { gifts->asyncDeleteGift(got->userGiftId(), cb); }).ok());
    EXPECT_TRUE(gifts->myGiftList().isEmpty());
    EXPECT_TRUE(oltest::waitUntil([&] { return myListEvents == listEventsBefore + 1; }));
    const Answer deletedAgain = call([&](const OLAsyncCallback& cb) { gifts->asyncDeleteGift(got->userGiftId(), cb); });
    EXPECT_EQ(deletedAgain.code(), OLGiftError::Delete);

    const Answer recommended = call([&](const OLAsyncCallback& cb) { gifts->asyncGetRecommendGiftList(20, cb); });
    ASSERT_TRUE(recommended.ok());
    EXPECT_EQ(recommended.value<QList<OLGiftPtr>>().size(), 3);
    const Answer carousel = call([&](const OLAsyncCallback& cb) { gifts->asyncGetTurnGiftList(20, cb); });
    ASSERT_TRUE(carousel.ok());
    EXPECT_EQ(carousel.value<QList<OLGiftPtr>>().size(), 3);

    // Logged out: ten minutes of the timer send no check.
    OLFactory::GetInstance()->loginManager()->asyncLogout(nullptr);
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedOut; }, 20000));
    EXPECT_TRUE(oltest::waitUntil([&] { return !gifts->isCheckRunning(); }));
    const int ticks = timer->ticks;
    ManualCheckTimer::advance(*timer, 600000);
    EXPECT_EQ(timer->ticks, ticks);
}

} // namespace
