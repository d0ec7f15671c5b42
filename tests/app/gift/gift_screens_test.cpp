// The gift screens offscreen through the window against devserver, the catalogue opened as the initial scene of
// "Gift" over the home screen. The grid shows the service's catalogue; a tapped gift opens the overlay with its
// picture once the animation ends, and the overlay's send button hands the send screen the last tapped gift. My
// gifts lists the fixture's received gifts with picture, title and content, its sent tab the sent ones, and a row's
// detail overlay shows that row until the mask is tapped. The category grid keeps categories in first-appearance
// order.
#include "main_fixture.h"
#include "ui_driving.h"

#include "BabyShow/Gift/GiftCollectionView.h"
#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"
#include "BabyShow/Gift/GiftViewController.h"
#include "BabyShow/Gift/MyGiftViewController.h"
#include "BabyShow/Gift/SendGiftViewController.h"
#include "Contact/ContactSelectListViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGiftManager.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

// Exercises the grid on its own, without a window or service. The grid is handed to its own data
// source methods, and the expected sections and items are worked out from the input.
TEST(GiftCategoryGrid, SectionsFollowTheCategoriesFirstAppearance)
{
    const auto gift = [](int id, const char* category) {
        auto g = std::make_shared<OLGift>();
        g->setGiftId(id);
        g->setCategoryDescription(QString::fromUtf8(category));
        return g;
    };
    // The second case repeats a category late: gift 5 joins gift 2 in section "祝福" and opens no
    // new section. The third has the same four categories in another order, which a fixed category
    // order would fail. The last has no gifts and so no sections.
    const struct {
        std::vector<std::pair<int, const char*>> gifts;
        QStringList sections;
    } cases[] = {
        {{{1, "A"}, {2, "B"}, {3, "A"}}, {"A", "B"}},
        {{{1, "节日"}, {2, "祝福"}, {3, "心意"}, {4, "美食"}, {5, "祝福"}}, {"节日", "祝福", "心意", "美食"}},
        {{{1, "美食"}, {2, "心意"}, {3, "祝福"}, {4, "节日"}}, {"美食", "心意", "祝福", "节日"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        QList<OLGiftPtr> gifts;
        for (const auto& [id, category] : c.gifts)
            gifts.append(gift(id, category));
        // A new grid for each case, so no groups carry over from the previous one.
        GiftCollectionView grid(CGRect(0, 0, 320, 480));
        grid.setGifts(gifts);
        EXPECT_EQ(grid.groupList(), c.sections);
        // Has to stop the test on a mismatch, because the loop below asks the grid for sections by
        // index.
        ASSERT_EQ(grid.numberOfSectionsInCollectionView(&grid), c.sections.size());
        for (int s = 0; s < c.sections.size(); ++s) {
            QList<int> ids;
            for (const OLGiftPtr& g : grid.giftsOfGroup(c.sections[s]))
                ids.append(g->giftId());
            // Filters the input in its given order: in the first case "A" expects 1 and 3, "B"
            // expects 2.
            QList<int> expected;
            for (const auto& [id, category] : c.gifts)
                if (QString::fromUtf8(category) == c.sections[s])
                    expected.append(id);
            EXPECT_EQ(ids, expected) << "a section keeps its gifts' order";
            EXPECT_EQ(grid.collectionViewNumberOfItemsInSection(&grid, s), expected.size());
            // Each category between its 20-point band above and its 60-point band below, across the grid.
            const CGRect header = grid.layoutFrameForSupplementaryElementOfKind(UICollectionElementKindSectionHeader, s);
            const CGRect footer = grid.layoutFrameForSupplementaryElementOfKind(UICollectionElementKindSectionFooter, s);
            EXPECT_EQ(header.size(), CGSize(320, 20));
            EXPECT_EQ(footer.size(), CGSize(320, 60));
            // The comparisons are strict, so a band may not even touch the tiles. The index of the
            // last item is valid because a section exists only where at least one gift named its
            // category.
            EXPECT_LT(header.bottom(), grid.layoutFrameForItemAtIndexPath(NSIndexPath(s, 0)).top());
            EXPECT_GT(footer.top(), grid.layoutFrameForItemAtIndexPath(NSIndexPath(s, expected.size() - 1)).bottom());
        }
    }
}

// Helpers for the catalogue and the user's own gifts over the home screen fixture. Those that use
// the user's id or push a screen are called after signIn.
class GiftScreens : public maintest::MainScreenFixture {
protected:
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    static OLGiftManager* gifts() { return OLFactory::GetInstance()->giftManager(); }
    // Gives the signed-in user the received and sent gifts that the second test spells out. It
    // runs before the gift list is opened, so that the list's fetch finds them.
    void seedRewards() { h.server()->postJson(QStringLiteral("/test/fixtures/rewards"), QJsonObject{{"userId", myId()}}); }
    // Pushes the catalogue without animation and lays it out at once, so that the grid can be read
    // straight away. It returns null when the scene is of another class or there is no stack, and
    // the tests assert on that.
    GiftViewController* openCatalogue()
    {
        auto* screen = qobject_cast<GiftViewController*>(delegate->giftStory()->instantiateInitialViewController());
        EXPECT_TRUE(screen) << "the initial scene of the gift storyboard is the catalogue";
        if (!screen || !stack())
            return nullptr;
        stack()->pushViewController(screen, false);
        window->layoutTreeIfNeeded();
        return screen;
    }
    // Brings an item into view by setting the offset and answers its cell, or null if the grid has
    // none there. The offset stays changed afterwards, so a tile is looked up again for each use.
    GiftCollectionViewCell* tile(GiftViewController* s, int item)
    {
        UICollectionView* grid = s->controllerGift()->collectionviewGift();
        // The item's row at the top, the content kept inside its bounds.
        const CGRect frame = grid->layoutFrameForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0));
        // The largest offset that still fills the grid: content 900 high in a frame of 400 gives
        // 500. Content of 300 would give -100, which is raised to 0, since std::clamp needs its
        // upper bound not to be below its lower one.
        const CGFloat bottom = std::max<CGFloat>(0, grid->contentSize().height() - grid->frame().height());
        // One spacing is subtracted so that the gap above the row stays visible. For the first
        // rows and the last ones the clamp wins, and the tile then sits elsewhere than at the top.
        grid->setContentOffset(CGPoint(0, std::clamp<CGFloat>(frame.top() - GiftStyle::kTileSpacing, 0, bottom)));
        window->layoutTreeIfNeeded();
        return qobject_cast<GiftCollectionViewCell*>(grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }
    // Tells whether there is an image at all, not which one; the tests compare titles to know
    // whose picture it should be.
    static bool pictureShown(UIImageView* v) { return !v->image().isNull(); }
};

// Goes from the grid to the overlay, the send screen and the contact list. Two gifts are tapped in
// turn so that a selection left over from the first would be noticed on the send screen.
TEST_F(GiftScreens, ATappedGiftOpensTheOverlayAndTheSendScreenGetsTheLastTappedGift)
{
    ASSERT_TRUE(signIn());
    // The grid's count is compared below without waiting, so the catalogue has to be there before
    // the screen opens.
    ASSERT_TRUE(oltest::waitUntil([] { return !gifts()->giftList().isEmpty(); }, 15000)) << "the catalogue fetched at login";
    GiftViewController* screen = openCatalogue();
    ASSERT_TRUE(screen);
    UICollectionView* grid = screen->controllerGift()->collectionviewGift();
    ASSERT_EQ(grid->numberOfItemsInSection(0), gifts()->giftList().size());
    EXPECT_TRUE(screen->viewGiftDetail()->isHidden());
    for (int i = 0; i < grid->numberOfItemsInSection(0); ++i) {
        GiftCollectionViewCell* t = tile(screen, i);
        ASSERT_TRUE(t) << i;
        EXPECT_EQ(t->labelGiftName()->text(), gifts()->giftList().at(i)->title());
    }

    // Item 0 is closed again after its check, while item 2 stays open because the button tapped
    // after the loop belongs to the overlay.
    for (const int item : {0, 2}) {
        SCOPED_TRACE(item);
        uitest::tapFound([&] { return tile(screen, item); });
        const OLGiftPtr tapped = gifts()->giftList().at(item);
        // Compares pointers: the screen holds the manager's own gift object, not an equal copy.
        // The selection and the overlay are there right after the tap; the picture follows later
        // and is waited for.
        EXPECT_EQ(screen->selectGift(), tapped);
        EXPECT_FALSE(screen->viewGiftDetail()->isHidden());
        ASSERT_TRUE(oltest::waitUntil([&] { return pictureShown(screen->imageviewGiftDetail()); }, 15000)) << "the picture once the animation ends";
        if (item == 0) {
            uitest::tap(screen->btnGiftDetailClose());
            EXPECT_TRUE(screen->viewGiftDetail()->isHidden());
        }
    }
    uitest::tap(screen->btnGiftDetailNext());
    auto* send = waitForPushed<SendGiftViewController>();
    ASSERT_TRUE(send) << "sendGiftSegue";
    // Gift 2 has to arrive here, not gift 0, whose overlay was opened and closed earlier.
    EXPECT_EQ(send->gift(), gifts()->giftList().at(2)) << "the last tapped gift";
    window->layoutTreeIfNeeded();
    EXPECT_EQ(send->labelGiftTitle()->text(), gifts()->giftList().at(2)->title());
    EXPECT_TRUE(screen->viewGiftDetail()->isHidden()) << "a segue closes the overlay";

    uitest::tap(send->btnSelectBuddy());
    EXPECT_TRUE(waitForPushed<ContactSelectListViewController>()) << "the contact selection list";
}

// Checks the received tab, then one row's detail overlay, then the sent tab and the way back. The
// two fixture lists differ in length and text, so a tab showing the wrong list cannot pass.
TEST_F(GiftScreens, MyGiftsListsTheReceivedAndTheSentGiftsEachInItsTab)
{
    ASSERT_TRUE(signIn());
    seedRewards();
    GiftViewController* screen = openCatalogue();
    ASSERT_TRUE(screen);
    uitest::tap(screen->btnMyGift());
    auto* mine = waitForPushed<MyGiftViewController>();
    ASSERT_TRUE(mine);
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(mine->btnRecv()->isSelected());
    // Reads the current tab as a person would by scrolling through it, one "title|content" string
    // per row. A row without a cell is left out, so a half-built table yields a shorter list and
    // does not match.
    const auto titles = [&] {
        QStringList out;
        for (int r = 0; r < mine->tableviewGift()->numberOfRowsInSection(0); ++r) {
            mine->tableviewGift()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0), UITableViewScrollPositionMiddle, false);
            window->layoutTreeIfNeeded();
            if (auto* c = qobject_cast<MyGiftViewCell*>(mine->tableviewGift()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0))))
                out.append(c->lbTitle()->text() + "|" + c->lbDescrption()->text());
        }
        return out;
    };
    const QStringList received = {"妈妈送你的康乃馨|天冷了，多穿点衣服", "生日快乐|祝你生日快乐，天天开心", "新年好|新的一年身体健康",
                                  "送你一杯茶|工作别太累，喝杯茶歇一歇", "小熊陪你|想你的时候抱抱它"};
    // The whole list is read again on each poll, since rows appear once the service has answered.
    // On a timeout the last reading is printed.
    ASSERT_TRUE(oltest::waitUntil([&] { return titles() == received; }, 15000)) << titles().join(",").toStdString();

    // A row's detail button: that row's picture, title and content over the mask, which a tap closes.
    auto* second = qobject_cast<MyGiftViewCell*>(mine->tableviewGift()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(second);
    uitest::tap(second->btnDetail());
    // The overlay, its mask and the texts are checked straight after the tap, while the picture
    // may come later and gets its own wait.
    EXPECT_FALSE(mine->viewDetail()->isHidden());
    EXPECT_FALSE(mine->viewMask()->isHidden());
    EXPECT_EQ(mine->detailTitle()->text(), QStringLiteral("生日快乐"));
    EXPECT_EQ(mine->detailContent()->text(), QStringLiteral("祝你生日快乐，天天开心"));
    ASSERT_TRUE(oltest::waitUntil([&] { return pictureShown(mine->detailPicture()); }, 15000));
    // One tap near the mask's top left corner has to hide both the overlay and the mask; a mask
    // left behind would cover the tabs used next.
    uitest::tap(mine->viewMask(), QPoint(10, 10));
    EXPECT_TRUE(mine->viewDetail()->isHidden());
    EXPECT_TRUE(mine->viewMask()->isHidden());

    // This button is the sent tab and sends nothing. The selection moves with the tap, before the
    // sent gifts have arrived.
    uitest::tap(mine->btnSend());
    EXPECT_TRUE(mine->btnSend()->isSelected());
    EXPECT_FALSE(mine->btnRecv()->isSelected());
    const QStringList sent = {"给妈妈的气球|妈妈辛苦了", "中秋快乐|月圆人团圆", "一起喝咖啡|周末回家看你"};
    ASSERT_TRUE(oltest::waitUntil([&] { return titles() == sent; }, 15000)) << "the sent tab shows the sent gifts: "
                                                                            << titles().join(",").toStdString();
    // Going back has to bring the five received gifts again in their first order, with none of the
    // three sent ones among them.
    uitest::tap(mine->btnRecv());
    ASSERT_TRUE(oltest::waitUntil([&] { return titles() == received; }, 15000)) << titles().join(",").toStdString();
}

} // namespace
