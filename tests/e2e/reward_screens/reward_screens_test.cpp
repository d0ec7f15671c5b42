// The reward screens between real peers through devserver: A is this process with the screens on an offscreen
// window, B an olcore child. Flowers: B sends A a flower; the history lists B first with "TA送您鲜花：1" under the
// summed header; A sends one back from B's row and B receives the flower event; the sent list then shows B with
// "我送TA鲜花：1" and no button (the scene is pushed by the test: no screen of the application leads to it yet).
// Points: B enters A's invite code and A's history, reached from the home screen, shows the invitation naming B,
// whose row opens B's page; A enters B's code in the code entry, which says "邀请成功，对方已获得10个积分" and
// leaves, and B's total grows. Gifts: a gift B sends A appears in A's received list with picture, title and
// content, a gift A sent in the sent tab; a catalogue update while the catalogue is open reloads its grid.
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"
#include "flower/flower_pages.h"

#include "member_points/member_points_pages.h"

#include "BabyShow/Flower/FlowerViewCell.h"
#include "BabyShow/Flower/FlowerViewController.h"
#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftViewController.h"
#include "BabyShow/Gift/MyGiftViewController.h"
#include "BabyShow/MemberPoints/MemberPointsInputInviteCodeViewController.h"
#include "BabyShow/MemberPoints/MemberPointsListViewController.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"
#include "Contact/BuddyAccountController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "async_answer.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

constexpr const char* kSalt = "reward screens salt";

// Builds an 11-digit number: 139 plus eight digits derived from a counter seeded once from the
// clock. A counter that steps to 1234568 gives 1234568 * 13 = 16049384, so 13916049384. Since 13
// shares no factor with 100000000, calls within one run don't repeat a number until the counter
// has gone through 100000000 values.
QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    // The increment happens before the product, and the modulo keeps at most eight digits: 9000000
    // * 13 = 117000000 becomes 17000000. Shorter results are filled with leading zeros, so the
    // length stays at eight.
    return QStringLiteral("139%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

// A signed in with a fresh mobile number on its own data root.
struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal(kSalt, "ol-reward-screens", freshMobile(), QStringLiteral("secret12")) {}
    // Empty when no account is held. The tests call it after SetUp has asserted that the local
    // side is ready, and put the id into B's commands as the receiver.
    static QString userId()
    {
        const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
        return account ? account->userId() : QString();
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// Gives each test a new window over the login reached through local(). Screens are pushed straight
// from their storyboards, so these tests don't depend on a way there from the home screen.
class RewardScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, yet TearDown still runs, so
        // close() is also reached when open() was not.
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        screens.open(new UIViewController, CGRect(0, 0, 375, 667));
    }
    void TearDown() override { screens.close(); }
    // Pushes without animation and lays the window out at once, so the caller gets a screen that
    // is already on the stack. Null when the storyboard's object is of another class; callers
    // assert on it.
    FlowerViewController* openHistory()
    {
        auto* screen = qobject_cast<FlowerViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QStringLiteral("FlowerView")));
        if (!screen)
            return nullptr;
        screens.nav->pushViewController(screen, false);
        screens.window->layoutTreeIfNeeded();
        return screen;
    }
    // Lays out first so that the row reflects the table's latest data, then looks the cell up
    // anew. Callers fetch it again after a list change instead of keeping the old pointer, as a
    // reload may give the row another cell.
    FlowerViewCell* cell(FlowerViewController* s, int row)
    {
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<FlowerViewCell*>(s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }

    oltest::ScreensWindow screens;
};

TEST_F(RewardScreensE2E, BSendsAFlowerAListsBFirstAndSendsOneBackThatBReceives)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    // B's answer line is awaited before the history opens, so the flower is already with the
    // service when the screen asks for its list.
    b.command("flower send " + Local::userId().toStdString());
    ASSERT_FALSE(b.waitLine("flower send \\d+ \\d+").empty()) << b.out();

    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) >= 1; }, 20000));
    FlowerViewCell* row = cell(screen, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->flower()->friendId(), b.number()) << "B's flower is the newest";
    EXPECT_EQ(row->contentLabel()->text(), QStringLiteral("TA送您鲜花：1"));
    // The expected number comes from the screen's own received count, so this checks that header
    // and count agree without fixing how many flowers A has.
    EXPECT_EQ(flowertest::headerText(screen), QStringLiteral("收到%1朵鲜花").arg(screen->getFlowerCount(FlowerViewController::kReceived)));
    ASSERT_TRUE(row->sendBackButton()->isEnabled());

    // Length of B's output before the tap. The wait below searches only past it, so an earlier
    // line with the same words can't satisfy it.
    const std::size_t mark = b.out().size();
    uitest::tapFound([&] { return cell(screen, 0)->sendBackButton(); });
    EXPECT_FALSE(b.waitLine("flower received", 30000, mark).empty()) << b.out().substr(mark);

    const CGRect bounds = screen->recordSegment()->bounds();
    // Taps at three quarters of the width and half the height, which is the middle of the
    // right-hand one of two equal segments: a control 200 by 30 is hit at (150, 15).
    uitest::tap(screen->recordSegment(), QPoint(int(bounds.width() * 3 / 4), int(bounds.height() / 2)));
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 1; }, 20000));
    FlowerViewCell* sent = cell(screen, 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->flower()->friendId(), b.number());
    EXPECT_EQ(sent->contentLabel()->text(), QStringLiteral("我送TA鲜花：1"));
    EXPECT_TRUE(sent->sendBackButton()->isHidden());
}

// Member points through the home screen: the home screen's stack in place of the test's own.
class RewardPointsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        home = screens.openHome(CGRect(0, 0, 375, 667));
        ASSERT_TRUE(home);
    }
    void TearDown() override { screens.close(); }
    // Waits for a page of class T on top of the stack. The wait's result is dropped on purpose:
    // after a time-out the final cast gives null, and callers assert on that or compare it with
    // the page they expect.
    template <class T>
    T* waitForTop()
    {
        oltest::waitUntil([this] { return qobject_cast<T*>(screens.nav->topViewController()) != nullptr; }, 20000);
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<T*>(screens.nav->topViewController());
    }
    MemberPointsViewCell* cell(MemberPointsListViewController* s, int row)
    {
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<MemberPointsViewCell*>(s->tableview()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }

    oltest::ScreensWindow screens;
    FYMainViewController* home = nullptr;
};

TEST_F(RewardPointsE2E, InviteCodesBothWaysShowInTheHistoryAndRaiseTheInvitersTotal)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
    const oltest::Answer mine = oltest::call([&](const OLAsyncCallback& cb) { points->asyncRequestInviteCode(cb); });
    ASSERT_TRUE(mine.ok());
    // B redeems the code before A opens the history, so the credit is there for the list's first
    // load.
    b.command("points submit " + mine.value<QString>().toStdString());
    ASSERT_TRUE(b.waitOut("points submit ok")) << b.out();

    pointstest::tapPointsRow(screens.delegate, home);
    auto* list = waitForTop<MemberPointsListViewController>();
    ASSERT_TRUE(list) << "the side menu's points row";
    // The row count is tested first, so no cell is asked for while the table is empty. Type 1 is
    // the invitation's credit; waiting for it on top also rides out a list that has not caught up
    // yet.
    ASSERT_TRUE(oltest::waitUntil([&] { return list->tableview()->numberOfRowsInSection(0) >= 1 && cell(list, 0)->memberPoint()->type() == 1; }, 20000));
    MemberPointsViewCell* invitation = cell(list, 0);
    EXPECT_EQ(invitation->memberPoint()->inviteUserId(), b.number());
    EXPECT_EQ(invitation->labelContent()->text(), QStringLiteral("邀请亲友加入，+50积分"));
    EXPECT_EQ(invitation->labelTime()->text(), QStringLiteral("刚刚"));
    EXPECT_FALSE(invitation->imageviewPortrait()->isHidden());
    uitest::tapFound([&] { return cell(list, 0); });
    auto* page = waitForTop<BuddyAccountController>();
    ASSERT_TRUE(page) << "B's page";
    EXPECT_EQ(page->userId(), b.number());
    uitest::tapBack(page);
    // Compares pointers: going back must uncover the same list object, which the steps below go on
    // using.
    ASSERT_EQ(waitForTop<MemberPointsListViewController>(), list);

    // A enters B's code: the panel of A's first day opens the entry.
    const std::size_t mark = b.out().size();
    // Both answers below are searched from one mark; that works because their patterns start with
    // different words. The total has to be read before the code is submitted, as it is the base
    // for the final comparison.
    b.command("points code");
    const std::vector<std::string> code = b.waitLine("points code ([A-Z0-9]{4})", 20000, mark);
    // waitLine gives the whole match followed by the groups, so one group makes two entries and
    // code[1] is the bare code.
    ASSERT_EQ(code.size(), 2u) << b.out().substr(mark);
    b.command("points list");
    const std::vector<std::string> before = b.waitLine("points list (-?\\d+)", 20000, mark);
    ASSERT_EQ(before.size(), 2u) << b.out().substr(mark);
    ASSERT_FALSE(list->viewInputInviteCode()->isHidden());
    uitest::tap(list->btnInputInviteCode());
    auto* entry = waitForTop<MemberPointsInputInviteCodeViewController>();
    ASSERT_TRUE(entry);
    // One character goes into each of the four fields, in lower case although B printed capitals:
    // A7K2 is typed as a, 7, k, 2. The submission succeeding shows that case doesn't matter to the
    // user.
    for (int i = 0; i < 4; ++i)
        uitest::type(entry->textfieldCode(i), QString::fromStdString(code[1].substr(std::size_t(i), 1)).toLower());
    ASSERT_TRUE(entry->btnSubmit()->isEnabled());
    uitest::tap(entry->btnSubmit());
    // The toast has to be read while the entry is still on top, since the page leaves by itself
    // shortly after.
    ASSERT_TRUE(oltest::waitUntil([&] { return !UIToastView::toastsIn(entry->view()).isEmpty(); }, 20000));
    EXPECT_EQ(UIToastView::toastsIn(entry->view()).first()->text(), QStringLiteral("邀请成功，对方已获得10个积分"));
    EXPECT_EQ(screens.nav->topViewController(), entry) << "still shown with its toast";
    EXPECT_EQ(waitForTop<MemberPointsListViewController>(), list) << "the entry leaves after its delay";

    // A new mark is needed: from the old one, the total printed before the submission would match
    // again and show no rise.
    const std::size_t after = b.out().size();
    b.command("points list");
    const std::vector<std::string> total = b.waitLine("points list (-?\\d+)", 20000, after);
    ASSERT_EQ(total.size(), 2u) << b.out().substr(after);
    // Checked as a difference, so points B already had don't matter: 20 before must read 70 now.
    EXPECT_EQ(std::stoll(total[1]), std::stoll(before[1]) + 50) << "the inviter is credited";
}

// Both gifts are sent before the page opens, one in each direction, so each tab has exactly one
// row and a mix-up of the two directions would show in title and user id.
TEST_F(RewardScreensE2E, AGiftBSendsAppearsInAsReceivedListAndAsOwnInTheSentTab)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    b.command("gift send " + Local::userId().toStdString() + " 5 想你了 周末一起吃饭");
    ASSERT_TRUE(b.waitOut("gift send ok")) << b.out();
    OLGiftManager* gifts = OLFactory::GetInstance()->giftManager();
    const oltest::Answer given = oltest::call([&](const OLAsyncCallback& cb) {
        gifts->asyncSendGift({b.number()}, 3, QStringLiteral("一个红气球"), QStringLiteral("天天开心"), cb);
    });
    ASSERT_TRUE(given.ok());

    auto* mine = qobject_cast<MyGiftViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Gift"))->instantiateViewControllerWithIdentifier(QStringLiteral("MyGiftView")));
    ASSERT_TRUE(mine);
    screens.nav->pushViewController(mine, false);
    screens.window->layoutTreeIfNeeded();
    // Fetches the cell anew on each call, after a layout, because switching tabs changes what row
    // 0 shows. Null when there is no such row.
    const auto row = [&](int r) {
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<MyGiftViewCell*>(mine->tableviewGift()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return mine->tableviewGift()->numberOfRowsInSection(0) == 1; }, 20000));
    ASSERT_TRUE(row(0));
    EXPECT_EQ(row(0)->lbTitle()->text(), QStringLiteral("想你了"));
    EXPECT_EQ(row(0)->lbDescrption()->text(), QStringLiteral("周末一起吃饭"));
    EXPECT_EQ(row(0)->userGift()->fromUserId(), b.number());
    // Neither a missing image nor a vector one counts, so the wait ends only once a raster picture
    // has been set on the cell.
    ASSERT_TRUE(oltest::waitUntil([&] { return !row(0)->imageviewGift()->image().isNull() && !row(0)->imageviewGift()->image().isVector(); }, 20000))
        << "the gift's picture, as a raster picture from the service";

    uitest::tap(mine->btnSend());
    // Waits for the title and not for the row count: both tabs hold one row, so a count of 1 would
    // already be true of the received list. The null test covers a moment without a row during the
    // switch.
    ASSERT_TRUE(oltest::waitUntil([&] { return row(0) && row(0)->lbTitle()->text() == QStringLiteral("一个红气球"); }, 20000));
    EXPECT_EQ(mine->tableviewGift()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(row(0)->userGift()->toUserId(), b.number());
}

TEST_F(RewardScreensE2E, ACatalogueUpdateWhileTheCatalogueIsOpenReloadsItsGrid)
{
    OLGiftManager* gifts = OLFactory::GetInstance()->giftManager();
    // The full catalogue must be in before the screen opens; otherwise the first fetch could
    // arrive later and be mistaken for the update under test.
    ASSERT_TRUE(oltest::waitUntil([&] { return gifts->giftList().size() == 20; }, 20000)) << "fetched at login";
    auto* screen = qobject_cast<GiftViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("Gift"))->instantiateInitialViewController());
    ASSERT_TRUE(screen);
    screens.nav->pushViewController(screen, false);
    screens.window->layoutTreeIfNeeded();
    // The same grid pointer is read before and after the update, so the open screen itself has to
    // go from 20 items to 4.
    UICollectionView* grid = screen->controllerGift()->collectionviewGift();
    EXPECT_EQ(grid->numberOfItemsInSection(0), 20);
    // Asking for four gifts replaces the manager's list of 20 by a shorter one, a change the
    // grid's item count makes visible.
    ASSERT_TRUE(oltest::call([&](const OLAsyncCallback& cb) { gifts->asyncGetGiftList(4, cb); }).ok());
    ASSERT_TRUE(oltest::waitUntil([&] { return grid->numberOfItemsInSection(0) == 4; }, 20000)) << grid->numberOfItemsInSection(0);
    // Laid out again so that the first cell is taken from the reloaded grid, then compared with
    // the manager's current first gift.
    screens.window->layoutTreeIfNeeded();
    auto* first = qobject_cast<GiftCollectionViewCell*>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->labelGiftName()->text(), gifts->giftList().first()->title());
}

} // namespace
