// The flowers history offscreen through the window against devserver. The scene "FlowerView" of "Setting" is
// pushed over the home screen by the test: no screen of the application leads to it yet. The received list of the
// flower fixtures shows one row per sender, newest first, under "收到%d朵鲜花" summed; "按数量排序" orders by count
// and a switch of list restores time order; the sent list shows "我送TA鲜花：%d" and no button. A contest entry's
// flowers fetched before the history never show in it. With "flowerCountOneUser" 1 a row's button is disabled
// after one flower while the others stay enabled until "flowerCountPerDay" is reached; a send the service refuses
// toasts its text. Empty lists show their tips, whose buttons open the contact list and discovery.
#include "main_fixture.h"
#include "ui_driving.h"
#include "flower_pages.h"

#include "BabyShow/Flower/FlowerViewCell.h"
#include "BabyShow/Flower/FlowerViewController.h"
#include "Contact/ContactListViewController.h"
#include "Discover/DiscoverViewController.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFlowerManager.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

// The fixture's people (devserver/fixtures/flowers.json) in its order: flowers they sent, flowers sent to them.
const struct {
    // Both counts are from the user's side: received is what this person gave the user, sent what
    // the user gave them. They add up to 55 and 24. Four people have sent 0 and so no row in the
    // sent list, which leaves 8 rows there. An entry's index must match the person's place in the
    // fixture, because the tests pair it with the id list by index.
    qint64 received, sent;
} kPeople[] = {{5, 2}, {2, 0}, {9, 4}, {1, 1}, {3, 0}, {12, 6}, {4, 1}, {1, 0}, {7, 3}, {2, 2}, {6, 0}, {3, 5}};

// Helpers over the home screen fixture, which supplies the server handle, the window and the
// navigation stack. A test sets limits, signs in, seeds, then opens the history; the order matters
// because the client reads its limits at login and seeding needs the signed-in user's id.
class FlowerHistory : public maintest::MainScreenFixture {
protected:
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    // Changes one setting on the service alone. Called before signIn it reaches the client too;
    // called afterwards it leaves the client with the older value, which the refusal test relies
    // on.
    void setConfig(const char* key, qint64 value)
    {
        h.server()->postJson(QStringLiteral("/test/config"), QJsonObject{{"key", key}, {"value", value}});
    }
    // Seeds flowers for the signed-in user and returns the people's ids, so that index i here is
    // kPeople[i]. A reply without "people" gives an empty list, which is why the tests check for
    // 12.
    QStringList seedFlowers()
    {
        const QJsonArray people =
            h.server()->postJson(QStringLiteral("/test/fixtures/flowers"), QJsonObject{{"userId", myId()}}).value("people").toArray();
        QStringList ids;
        for (const QJsonValue& v : people)
            ids.append(v.toString());
        return ids;
    }
    FlowerViewController* openHistory()
    {
        auto* screen = qobject_cast<FlowerViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QStringLiteral("FlowerView")));
        EXPECT_TRUE(screen) << "the scene is the flowers history";
        // EXPECT_TRUE records a failure but does not stop, and ASSERT cannot be used in a function
        // that returns a value, so null is handed back for the caller to assert on.
        if (!screen || !stack())
            return nullptr;
        stack()->pushViewController(screen, false);
        window->layoutTreeIfNeeded();
        return screen;
    }
    static int rows(FlowerViewController* s) { return int(s->tableView()->numberOfRowsInSection(0)); }
    // Scrolls the row to the middle and lays the window out before asking for its cell, so that a
    // row outside the visible part has one to give. This moves the table as a side effect; the
    // tests look a cell up again after a tap or reload instead of keeping the pointer.
    FlowerViewCell* cell(FlowerViewController* s, int row)
    {
        const NSIndexPath index = NSIndexPath::indexPathForRow(row, 0);
        s->tableView()->scrollToRowAtIndexPath(index, UITableViewScrollPositionMiddle, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<FlowerViewCell*>(s->tableView()->cellForRowAtIndexPath(index));
    }
    // The friends of the rows, top to bottom.
    QStringList friendsShown(FlowerViewController* s)
    {
        QStringList ids;
        // A row without a cell is skipped, so the result comes out shorter than the table and the
        // comparison with the expected ids fails instead of crashing.
        for (int r = 0; r < rows(s); ++r)
            if (FlowerViewCell* c = cell(s, r))
                ids.append(c->flower()->friendId());
        return ids;
    }
    // Taps the middle of one of two equal halves: on a control 200 wide, index 0 gives x = 50 and
    // index 1 gives x = 150.
    void tapSegment(FlowerViewController* s, int index)
    {
        UISegmentedControl* seg = s->recordSegment();
        const CGRect b = seg->bounds();
        uitest::tap(seg, QPoint(int(b.width() / 4 + index * b.width() / 2), int(b.height() / 2)));
        window->layoutTreeIfNeeded();
    }
    // Opens the sort sheet from the screen's button and picks the entry by its title. A failed
    // ASSERT here leaves this helper but not the calling test, so the test checks the resulting
    // sortType itself.
    void chooseSort(FlowerViewController* s, const QString& title)
    {
        uitest::tap(s->btnMore());
        const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets.first()->shownButtonTitles(), (QStringList{"按时间排序", "按数量排序", "取消"}));
        uitest::tapSheetButton(sheets.first(), title);
        window->layoutTreeIfNeeded();
    }
};

// Follows one screen through received by time, received by count, sent, and received again, after
// first loading a contest entry's flowers through the same manager the history uses.
TEST_F(FlowerHistory, ListsOneRowPerFriendSortsByCountAndASwitchRestoresTimeOrder)
{
    ASSERT_TRUE(signIn());
    const QStringList people = seedFlowers();
    ASSERT_EQ(people.size(), 12);
    // A contest entry's flowers opened first: the user gives three to a post of the first person.
    h.server()->getJson(QStringLiteral("/test/points?user=") + myId() + QStringLiteral("&add=100"));
    auto post = std::make_shared<OLShare>();
    post->setUserId(people.at(0));
    post->setObjectId(QStringLiteral("contest-object-3"));
    post->setCategory(20);
    OLFlowerManager* flowers = OLFactory::GetInstance()->flowerManager();
    bool sent = false, fetched = false;
    // Starts at -1 so that a callback that has not run cannot be mistaken for an empty answer,
    // which would give 0.
    int postRows = -1;
    flowers->asyncSendFlowerCount(post, 3, OLAsyncCallback([&](const OLAsyncResult& r) { sent = r.successed(); }));
    // The fetch below expects these flowers on the service, so the send has to finish first.
    ASSERT_TRUE(oltest::waitUntil([&] { return sent; }, 15000));
    flowers->asyncGetReviceFlowerRefresh(post, 20, OLAsyncCallback([&](const OLAsyncResult& r) {
        fetched = r.successed();
        postRows = int(r.result().value<QList<OLFlowerPtr>>().size());
    }));
    ASSERT_TRUE(oltest::waitUntil([&] { return fetched; }, 15000));
    // One sender's three flowers make one row. This confirms the manager really loaded something
    // foreign to the history before the history is opened.
    ASSERT_EQ(postRows, 1) << "the entry's flowers are the user's three";

    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == 12; }, 15000)) << rows(screen);
    // Newest first: the fixture's people sent their last flowers from minutes to weeks ago, in file order.
    EXPECT_EQ(friendsShown(screen), people);
    // The totals come to 55 and 24. The three contest flowers would make the sent header read 27
    // if they were mixed in.
    qint64 received = 0, given = 0;
    for (const auto& p : kPeople) {
        received += p.received;
        given += p.sent;
    }
    EXPECT_EQ(flowertest::headerText(screen), QStringLiteral("收到%1朵鲜花").arg(received)) << "only the user's own flowers";
    // Row r can be compared with kPeople[r] because the check above showed the rows in fixture
    // order.
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        FlowerViewCell* c = cell(screen, r);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->contentLabel()->text(), QStringLiteral("TA送您鲜花：%1").arg(kPeople[r].received));
        EXPECT_FALSE(c->sendBackButton()->isHidden());
        EXPECT_FALSE(c->nameLabel()->text().isEmpty());
    }

    chooseSort(screen, QStringLiteral("按数量排序"));
    EXPECT_EQ(screen->sortType(), FlowerViewController::kByCount);
    const QStringList byCount = friendsShown(screen);
    // Just the top two are compared by place: 12 and 9 are unique counts, while 3, 2 and 1 each
    // occur twice and their order depends on the friends' ids.
    ASSERT_EQ(byCount.size(), 12);
    EXPECT_EQ(byCount.first(), people.at(5)) << "twelve flowers";
    EXPECT_EQ(byCount.at(1), people.at(2)) << "nine flowers";

    tapSegment(screen, 1);
    // The sort goes back to time with the tap itself, so it is checked without waiting for the
    // sent list.
    EXPECT_EQ(screen->sortType(), FlowerViewController::kByTime);
    int sentRows = 0;
    for (const auto& p : kPeople)
        sentRows += p.sent > 0;
    // The table goes from 12 rows to 8, so the row count tells when the sent list has replaced the
    // received one.
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == sentRows; }, 15000)) << rows(screen);
    EXPECT_EQ(flowertest::headerText(screen), QStringLiteral("送出%1朵鲜花").arg(given)) << "the contest flowers are not the user's sent flowers";
    FlowerViewCell* first = cell(screen, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->flower()->friendId(), people.at(0)) << "sent a day ago, the newest";
    EXPECT_EQ(first->contentLabel()->text(), QStringLiteral("我送TA鲜花：2"));
    for (int r = 0; r < sentRows; ++r)
        EXPECT_TRUE(cell(screen, r)->sendBackButton()->isHidden()) << r;

    tapSegment(screen, 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == 12; }, 15000));
    // Had the count order survived the two switches, people.at(5) would be first here.
    EXPECT_EQ(friendsShown(screen), people) << "time order again";
}

// With one flower per friend and two per day, the first send uses up friend 0 (1 of 1) but not the
// day (1 of 2). The second brings the day to 2 of 2, which disables even friends who got none.
// Both limits are set before signIn so that the client works with them.
TEST_F(FlowerHistory, SendBackIsEnabledByTheFriendsLimitAndTheDaysTotal)
{
    setConfig("flowerCountOneUser", 1);
    setConfig("flowerCountPerDay", 2);
    ASSERT_TRUE(signIn());
    ASSERT_EQ(seedFlowers().size(), 12);
    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == 12; }, 15000));
    // Reads the button state of the whole table, top to bottom, scrolling through it; the table is
    // left at its last row.
    auto enabled = [&] {
        QList<bool> on;
        for (int r = 0; r < rows(screen); ++r)
            on.append(cell(screen, r)->sendBackButton()->isEnabled());
        return on;
    };
    EXPECT_FALSE(enabled().contains(false));

    uitest::tapFound([&] { return cell(screen, 0)->sendBackButton(); });
    // The button changes once the service has answered the send, so the state is polled, with the
    // cell looked up anew each time.
    ASSERT_TRUE(oltest::waitUntil([&] { return !cell(screen, 0)->sendBackButton()->isEnabled(); }, 15000));
    QList<bool> on = enabled();
    EXPECT_EQ(on.count(false), 1) << "only the friend who got one today";

    uitest::tapFound([&] { return cell(screen, 1)->sendBackButton(); });
    ASSERT_TRUE(oltest::waitUntil([&] { return !cell(screen, 1)->sendBackButton()->isEnabled(); }, 15000));
    EXPECT_EQ(enabled().count(true), 0) << "the day's total reached";
}

// Client and service disagree on purpose: the client still allows three per friend while the
// service allows one. The second tap therefore passes the client's check and is turned down by the
// service.
TEST_F(FlowerHistory, ASendTheServiceRefusesToastsItsTextAndTheTableReloads)
{
    setConfig("flowerCountOneUser", 3);
    setConfig("flowerCountPerDay", 10);
    ASSERT_TRUE(signIn());
    ASSERT_EQ(seedFlowers().size(), 12);
    // The service lowers its limit below what the client read at login.
    setConfig("flowerCountOneUser", 1);
    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == 12; }, 15000));
    // Keeps the flower rather than its cell, so the counter can still be read after the table
    // reloads. The wait below depends on the screen updating this same object.
    const OLFlowerPtr flower = cell(screen, 0)->flower();
    uitest::tapFound([&] { return cell(screen, 0)->sendBackButton(); });
    ASSERT_TRUE(oltest::waitUntil([&] { return flower->todaySendToFriendCount() == 1; }, 15000));
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(UIToastView::toastsIn(screen->view()).isEmpty()) << "a flower sent toasts nothing";
    ASSERT_TRUE(cell(screen, 0)->sendBackButton()->isEnabled()) << "one of three today by the client's limit";

    uitest::tapFound([&] { return cell(screen, 0)->sendBackButton(); });
    auto toastTexts = [&] {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(screen->view()))
            texts.append(t->text());
        return texts;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return !toastTexts().isEmpty(); }, 15000)) << "the refusal is shown";
    // Comparing the whole list also shows that the refusal produced a single toast.
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("同一个人一天只能发送一朵花哦！")});
    EXPECT_EQ(flower->todaySendToFriendCount(), 1) << "nothing more was counted";
    EXPECT_EQ(rows(screen), 12);
}

// Nothing is seeded, so both lists come back empty for the new user.
TEST_F(FlowerHistory, EmptyListsShowTheirTipsWhoseButtonsOpenTheContactListAndDiscovery)
{
    ASSERT_TRUE(signIn());
    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return !screen->viewTip()->isHidden(); }, 15000));
    window->layoutTreeIfNeeded();
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(screen->tableView(), 0), 0);
    EXPECT_EQ(qobject_cast<UILabel*>(screen->viewTip()->viewWithTag(10))->text(), QStringLiteral("您还没有鲜花哦，快请好友给你送花吧"));
    uitest::tapTitled(screen->view(), QStringLiteral("邀请好友"));
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(qobject_cast<ContactListViewController*>(stack()->topViewController())) << "the contact list";
    stack()->popToViewController(screen, false);
    window->layoutTreeIfNeeded();

    tapSegment(screen, 1);
    // The tip is already visible from the received list, so its hidden flag says nothing about the
    // switch; the wait is for the sent list's own text.
    ASSERT_TRUE(oltest::waitUntil([&] {
        auto* l = qobject_cast<UILabel*>(screen->viewTip()->viewWithTag(10));
        return l && l->text() == QStringLiteral("您心仪的TA在这里哦，快给TA送花吧");
    }, 15000));
    window->layoutTreeIfNeeded();
    uitest::tapTitled(screen->view(), QStringLiteral("快去看看"));
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(qobject_cast<DiscoverViewController*>(stack()->topViewController())) << "discovery";
}

} // namespace
