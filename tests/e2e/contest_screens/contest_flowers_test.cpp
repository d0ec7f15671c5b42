// Flowers on a hot-mom entry between real peers through devserver: A is this process with the screens on an
// offscreen window, B an olcore child whose hot-mom entry the service holds. A, with 25 points, opens the
// send-flowers panel over the entry as the contest cells do and taps through it: three flowers are more than the
// points pay for (the alert names two), two are sent; the service takes 20 points, B's client reads A's two
// flowers on the entry, the entry's received list reads "总共收到了2朵鲜花" and A's sent hot-mom flowers list B.
// With 10 points the not-enough-points panel opens in place of the send panel.
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"

#include "BabyShow/SendFlower/FlowerRecevieVC.h"
#include "BabyShow/SendFlower/SendFlowerViewController.h"
#include "BabyShow/SendFlower/SendFlowersVC.h"
#include "Group/CreditNotEnoughtViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMemberPointsManager.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qstring_print.h"

namespace {

constexpr const char* kFlowersSalt = "contest flowers salt";

// The millisecond clock modulo ten million seeds the counter, and each call steps it by one.
// Multiplying by 17 spreads neighbouring values, and since 17 shares no factor with 100000000, two
// counter values less than that apart cannot give the same number. The result is padded to eight
// digits after "137", so it is 11 digits long: a counter that steps to 1234568 gives 20987656 and
// thus "13720987656", and one that steps to 1 gives "13700000017".
QString freshFlowersMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("137%1").arg(++n * 17 % 100000000, 8, 10, QChar(u'0'));
}

struct FlowersLocal : oltest::SignedUpLocal {
    FlowersLocal() : SignedUpLocal(kFlowersSalt, "ol-contest-flowers", freshFlowersMobile(), QStringLiteral("secret12")) {}
    static QString userId()
    {
        // Asks the account manager on each call instead of keeping the id, and gives an empty
        // string while no account is present.
        const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
        return account ? account->userId() : QString();
    }
};

FlowersLocal& flowersLocal() { return oltest::suiteLocal<FlowersLocal>(); }

class ContestScreensE2EFlowers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, so close()
        // is also reached when open() was not.
        ASSERT_TRUE(flowersLocal().ready) << flowersLocal().server.errorLog();
        root = new UIViewController;
        screens.open(root, CGRect(0, 0, 375, 667));
    }
    void TearDown() override { screens.close(); }

    // B's hot-mom entry as the service seeded it.
    OLSharePtr seedEntry(const std::string& owner)
    {
        const auto answer = flowersLocal().server.post(
            "/test/contests/seed",
            {{"entries", nlohmann::json::array({{{"userId", owner}, {"role", 20}, {"content", "我和宝宝"}, {"status", 1}}})}});
        // An answer without seeded entries gives null, which the callers assert on before they use
        // the entry.
        if (!answer.contains("objectIds") || answer["objectIds"].empty())
            return nullptr;
        auto share = std::make_shared<OLShare>();
        // The service answers two ids for one entry: the share id from "ids" and the object id
        // from "objectIds". B's "flower post" command takes the object id, so the two must not be
        // swapped.
        share->setShareId(QString::number(answer["ids"][0].get<long long>()));
        share->setObjectId(QString::number(answer["objectIds"][0].get<long long>()));
        share->setUserId(QString::fromStdString(owner));
        share->setRole(20);
        share->setCategory(20);
        return share;
    }
    // Brings A's points on the service to TOTAL and waits until A's client knows them; answers the service's total.
    long long setPointsOfA(long long total)
    {
        // The service only takes a change, so the wanted total is turned into a difference from
        // the present one. It can be negative: going from 25 to 10 sends -15, and going from the 5
        // left after a send to 10 sends 5.
        const long long add = total - serviceTotalOfA();
        const auto answer = flowersLocal().server.get("/test/points?user=" + FlowersLocal::userId().toStdString() + "&add=" + std::to_string(add));
        const long long now = answer.value("totalScore", -1LL);
        OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
        bool done = false;
        // The request above goes straight to the service past A's client, whose own total stays
        // stale until this fetch ends. Without the wait a panel could be opened on the old points.
        points->asyncGetMemberPointsList(FlowersLocal::userId(), 20, OLAsyncCallback([&](const OLAsyncResult&) { done = true; }));
        EXPECT_TRUE(oltest::waitUntil([&] { return done; }, 20000));
        EXPECT_EQ(points->totalScore(), now);
        return now;
    }
    SendFlowerViewController* openPanel(const OLSharePtr& entry)
    {
        // Goes through the delegate because it chooses between the send panel and the
        // not-enough-points panel. The result is null when the send panel was not the one opened.
        screens.delegate->showSendFlowerViewController(root, entry, nullptr);
        screens.window->layoutTreeIfNeeded();
        return panelShown<SendFlowerViewController>();
    }
    // Replaces the count in the panel's field with TEXT, as a user types it.
    void typeCount(SendFlowerViewController* panel, const QString& text)
    {
        uitest::tap(panel->countsField());
        // The cursor goes to the end first because Backspace deletes to its left. The loop stops
        // at an empty field and removes at most four characters, so a longer count would not be
        // cleared.
        uitest::press(Qt::Key_End);
        for (int i = 0; i < 4 && !panel->countsField()->text().isEmpty(); ++i)
            uitest::press(Qt::Key_Backspace);
        uitest::type(panel->countsField(), text);
    }
    long long serviceTotalOfA()
    {
        // Adding 0 reads the total without changing it. This is the service's own figure,
        // independent of what A's client believes; an answer without a total reads as -1.
        return flowersLocal().server.get("/test/points?user=" + FlowersLocal::userId().toStdString() + "&add=0").value("totalScore", -1LL);
    }
    template <class Panel>
    Panel* panelShown()
    {
        // A panel counts as open while it is a direct child controller of the root, so a null
        // result is how the tests see that it has closed.
        for (UIViewController* c : root->childViewControllers())
            if (auto* p = qobject_cast<Panel*>(c))
                return p;
        return nullptr;
    }
    bool toastShown(const QString& text)
    {
        // Looks once, without waiting, and needs the exact text; callers wrap it in waitUntil when
        // the toast is still to come.
        for (UIToastView* t : UIToastView::toastsIn(root->view()))
            if (t->text() == text)
                return true;
        return false;
    }

    UIViewController* root = nullptr;
    oltest::ScreensWindow screens;
};

TEST_F(ContestScreensE2EFlowers, TwentyFivePointsSendTwoFlowersThatTheEntryAndBothListsShowAndTenPointsOpenTheNotEnoughPanel)
{
    oltest::OlcoreChild b(flowersLocal().root.path() + "/b", flowersLocal().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const OLSharePtr entry = seedEntry(b.userId());
    ASSERT_TRUE(entry);
    // At 10 points a flower, 25 pays for two and leaves 5, so one total covers both the refused
    // count of three and the accepted count of two.
    ASSERT_EQ(setPointsOfA(25), 25);

    auto* panel = openPanel(entry);
    ASSERT_TRUE(panel) << "25 points open the send panel";
    EXPECT_EQ(panel->creditLabel()->text(), QStringLiteral("我的积分:25"));
    EXPECT_EQ(panel->countsField()->text(), QStringLiteral("1"));

    uitest::tap(panel->addButton());
    uitest::tap(panel->addButton());
    EXPECT_EQ(panel->countsField()->text(), QStringLiteral("3"));
    uitest::tap(panel->sendButton());
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("您当前的积分最多能送出2朵鲜花")});
    uitest::dismissAlerts();
    EXPECT_EQ(serviceTotalOfA(), 25) << "a refused count sends nothing";
    ASSERT_EQ(panelShown<SendFlowerViewController>(), panel) << "the panel stays open";

    uitest::tap(panel->subtractButton());
    EXPECT_EQ(panel->countsField()->text(), QStringLiteral("2"));
    // Taken before the tap so that the waits below match only what B prints from the send on, and
    // cannot miss a line that arrives early.
    const std::size_t mark = b.out().size();
    uitest::tap(panel->sendButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return toastShown(QStringLiteral("鲜花发送成功")); }, 20000));
    EXPECT_FALSE(panelShown<SendFlowerViewController>()) << "the send closes the panel";
    EXPECT_EQ(serviceTotalOfA(), 5) << "two flowers cost 20 points";
    EXPECT_EQ(OLFactory::GetInstance()->memberPointsManager()->totalScore(), 5);

    // B hears of the flowers and reads them on its entry: A's record with two.
    EXPECT_FALSE(b.waitLine("flower received", 30000, mark).empty()) << b.out().substr(mark);
    b.command("flower post " + entry->objectId().toStdString() + " 20");
    // The pattern has three groups and the whole match comes first, hence four entries. Having A's
    // id in it keeps another sender's record from matching, and the size check guards the indexing
    // below when no line came.
    const auto post = b.waitLine("flower post -?\\d+ (" + FlowersLocal::userId().toStdString() + ":\\d+:(\\d+):(\\d+))", 20000, mark);
    ASSERT_EQ(post.size(), 4u) << b.out().substr(mark);
    EXPECT_EQ(post[2], "2") << post[1];
    EXPECT_EQ(post[3], "2") << post[1];

    // The entry's received flowers, as its cells open them.
    screens.delegate->showFlowerReceviePage(root, entry);
    auto* received = qobject_cast<FlowerRecevieVC*>(screens.nav->topViewController());
    ASSERT_TRUE(received);
    ASSERT_TRUE(oltest::waitUntil([&] { return received->tableView()->numberOfRowsInSection(0) == 1; }, 20000));
    EXPECT_EQ(received->labelTile()->text(), QStringLiteral("总共收到了2朵鲜花"));
    // A table hands out cells only for rows it has laid out, so the layout must follow the arrival
    // of the row and precede the cell lookup.
    screens.window->layoutTreeIfNeeded();
    auto* row = qobject_cast<SendFlowerCell*>(received->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->countLabel()->text(), QStringLiteral("+2"));
    uitest::tapBack(received);

    // A's hot-mom page of flowers sent lists B's entry's owner.
    auto* sent = qobject_cast<SendFlowersVC*>(UIStoryboard::storyboardWithName(QStringLiteral("HotMomShow"))
                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("SendFlowersVC")));
    ASSERT_TRUE(sent);
    screens.nav->pushViewController(sent, false);
    // Exactly one row is expected, so A must not have sent hot-mom flowers to anyone else before
    // this point.
    ASSERT_TRUE(oltest::waitUntil([&] { return sent->tableView()->numberOfRowsInSection(0) == 1; }, 20000));
    EXPECT_EQ(sent->flowserList().first()->friendId(), QString::fromStdString(b.userId()));
    EXPECT_EQ(sent->flowserList().first()->todaySendToFriendCount(), 2);
    screens.nav->popViewControllerAnimated(false);

    // 10 points: the not-enough panel, not the send panel.
    ASSERT_EQ(setPointsOfA(10), 10);
    screens.delegate->showSendFlowerViewController(root, entry, nullptr);
    EXPECT_FALSE(panelShown<SendFlowerViewController>());
    auto* notEnough = panelShown<CreditNotEnoughtViewController>();
    ASSERT_TRUE(notEnough);
    uitest::tap(notEnough->cancelButton());
    EXPECT_FALSE(panelShown<CreditNotEnoughtViewController>());
}

TEST_F(ContestScreensE2EFlowers, CountsBelowOneAreRefusedLikeCountsThePointsCannotPayAndNothingIsSent)
{
    oltest::OlcoreChild b(flowersLocal().root.path() + "/b", flowersLocal().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const OLSharePtr entry = seedEntry(b.userId());
    ASSERT_TRUE(entry);
    ASSERT_EQ(setPointsOfA(25), 25);
    SendFlowerViewController* panel = openPanel(entry);
    ASSERT_TRUE(panel);

    uitest::tap(panel->subtractButton());
    EXPECT_EQ(panel->countsField()->text(), QStringLiteral("1")) << "minus keeps 1";
    for (const QString& typed : {QStringLiteral("0"), QStringLiteral("-2")}) {
        SCOPED_TRACE(typed.toStdString());
        typeCount(panel, typed);
        // Proves that the field accepts the text as typed, so the refusal that follows comes from
        // the send and not from the field correcting the count.
        ASSERT_EQ(panel->countsField()->text(), typed);
        uitest::tap(panel->sendButton());
        EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("您当前的积分最多能送出2朵鲜花")});
        // The next round compares against a list of exactly one alert, so this one has to be gone
        // by then.
        uitest::dismissAlerts();
        EXPECT_EQ(panelShown<SendFlowerViewController>(), panel) << "the panel stays open";
    }
    EXPECT_EQ(serviceTotalOfA(), 25) << "no points moved";
    // A count of -2 multiplied through at 10 points each would add 20 and give 45, so the totals
    // are checked for a rise as well as a loss, on the service and on the client.
    EXPECT_EQ(OLFactory::GetInstance()->memberPointsManager()->totalScore(), 25) << "nor raised on the client";
    uitest::tap(panel->cancelButton());
    EXPECT_FALSE(panelShown<SendFlowerViewController>());
}

TEST_F(ContestScreensE2EFlowers, ThePanelHoldsItsEntryWhenNothingElseDoes)
{
    oltest::OlcoreChild b(flowersLocal().root.path() + "/b", flowersLocal().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    OLSharePtr entry = seedEntry(b.userId());
    ASSERT_TRUE(entry);
    // Copied now because the test gives up its pointer to the entry before B is asked about it.
    // After that the send works only if the panel shares ownership of the entry.
    const QString objectId = entry->objectId();
    // 21 points are enough for the send panel; the untouched count of 1 costs 10 and leaves 11.
    ASSERT_EQ(setPointsOfA(10 * 2 + 1), 21);
    SendFlowerViewController* panel = openPanel(entry);
    ASSERT_TRUE(panel);
    // The lists that showed the entry drop it while the panel is open.
    entry.reset();

    const std::size_t mark = b.out().size();
    uitest::tap(panel->sendButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return toastShown(QStringLiteral("鲜花发送成功")); }, 20000));
    EXPECT_EQ(serviceTotalOfA(), 11);
    b.command("flower post " + objectId.toStdString() + " 20");
    const auto post = b.waitLine("flower post -?\\d+ (" + FlowersLocal::userId().toStdString() + ":\\d+:(\\d+):(\\d+))", 20000, mark);
    ASSERT_EQ(post.size(), 4u) << b.out().substr(mark);
    EXPECT_EQ(post[3], "1");
}

TEST_F(ContestScreensE2EFlowers, AFailedSendToastsTheServicesTextNotThePoints)
{
    // An entry whose owner the service does not know: the send is refused for that, not for the points.
    auto entry = std::make_shared<OLShare>();
    entry->setObjectId(QStringLiteral("987654321"));
    entry->setUserId(QStringLiteral("999999999"));
    entry->setRole(20);
    entry->setCategory(20);
    // 30 points pay for the single flower the panel starts with, which rules out the points as the
    // reason for the refusal.
    ASSERT_EQ(setPointsOfA(30), 30);
    SendFlowerViewController* panel = openPanel(entry);
    ASSERT_TRUE(panel);
    uitest::tap(panel->sendButton());
    // Waits for any toast rather than the expected one, so that a wrong text fails at once and is
    // printed by the checks below.
    ASSERT_TRUE(oltest::waitUntil([&] { return !UIToastView::toastsIn(root->view()).isEmpty(); }, 20000));
    const QString toast = UIToastView::toastsIn(root->view()).first()->text();
    EXPECT_TRUE(toast.contains(QStringLiteral("收花的用户不存在"))) << toast.toStdString();
    EXPECT_FALSE(toast.contains(QStringLiteral("积分"))) << toast.toStdString();
    EXPECT_FALSE(panelShown<SendFlowerViewController>()) << "the send's end closes the panel";
    EXPECT_EQ(serviceTotalOfA(), 30);
    // The client must not deduct points for a send the service refused.
    EXPECT_EQ(OLFactory::GetInstance()->memberPointsManager()->totalScore(), 30);
}

} // namespace
