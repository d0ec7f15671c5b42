// The baby-show contest reached as a person reaches it, through the window against devserver over the contest
// fixture: 动态 on the home screen, the found tab, its "宝宝秀" row, to the four grids; the ranking tab shows the
// places (medals, then "第4名"), most votes first, and the baby-show banner sits above the first row.
#include "main_fixture.h"
#include "ui_driving.h"

#include "BabyShow/Contest/BabyShowVC.h"
#include "BabyShow/Contest/ContestStyle.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Share/ShareFoundViewController.h"
#include "Share/ShareViewController.h"

#include <QJsonArray>

namespace {

class ContestLists : public maintest::MainScreenFixture {
protected:
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    QJsonObject seedContest()
    {
        const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/fixtures/contest"), QJsonObject{{"userId", myId()}});
        h.server()->postJson(QStringLiteral("/test/banners"), QJsonObject{{"headpic", seeded.value("headpic")}});
        return seeded;
    }
    // 动态, the found tab, the "宝宝秀" row: the contest screen pushed on the home stack.
    BabyShowVC* babyShowFromHome(FYMainViewController* home)
    {
        auto* share = qobject_cast<ShareViewController*>(home->shareListController());
        EXPECT_TRUE(share);
        if (!share)
            return nullptr;
        uitest::tap(home->btnBuddyList());
        uitest::tap(home->btnShare());
        uitest::tap(share->btnBabyShow());
        auto* found = qobject_cast<ShareFoundViewController*>(share->shareFoundController());
        EXPECT_TRUE(found);
        if (!found)
            return nullptr;
        UITableViewCell* row = nullptr;
        for (NSInteger r = 0; r < found->tableView()->numberOfRowsInSection(0); ++r)
            if (UITableViewCell* cell = found->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0));
                cell && cell->tag() == ShareFoundViewController::kTagBabyShow)
                row = cell;
        EXPECT_TRUE(row);
        if (!row)
            return nullptr;
        EXPECT_EQ(row->textLabel()->text(), "宝宝秀");
        uitest::tap(row);
        auto* show = waitForPushed<BabyShowVC>();
        EXPECT_TRUE(show) << (stack() && stack()->topViewController() ? stack()->topViewController()->metaObject()->className() : "no stack");
        return show;
    }
    PresentationCellView* cellAt(PhotoListVC* list, int row)
    {
        const NSIndexPath index = NSIndexPath::indexPathForItem(row, 0);
        list->collectionView()->scrollToItemAtIndexPath(index, UICollectionViewScrollPositionCenteredVertically, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<PresentationCellView*>(list->collectionView()->cellForItemAtIndexPath(index));
    }
};

TEST_F(ContestLists, TheRankingGridIsReachedFromTheHomeAndShowsPlacesAndTheBanner)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QJsonObject seeded = seedContest();
    ASSERT_GT(seeded.value("added").toInt(), 0);
    BabyShowVC* show = babyShowFromHome(home);
    ASSERT_TRUE(show) << "the row opens the baby-show grids";
    PhotoListVC* newest = show->photoListVCNew();
    ASSERT_TRUE(newest);
    ASSERT_TRUE(oltest::waitUntil([&] { return newest->shareList().size() >= 24; }, 20000));
    EXPECT_EQ(show->buttonList().at(0)->titleColorForState(UIControlStateNormal), ContestStyle::tabSelectedTitle()) << "the newest tab is selected";

    uitest::tap(show->buttonList().at(3));
    EXPECT_EQ(show->selectTabIndex(), 3);
    PhotoListVC* ranking = show->photoListVCCurrent();
    EXPECT_EQ(show->scrollView()->contentOffset().x(), ranking->view()->frame().x());
    ASSERT_TRUE(oltest::waitUntil([&] { return ranking->shareList().size() >= 24; }, 20000));
    const auto votes = [](const OLSharePtr& s) { return s->praise() ? s->praise()->total() : 0; };
    ASSERT_TRUE(oltest::waitUntil([&] { return votes(ranking->shareList().first()) > 0; }, 20000)) << "the counts arrive";
    for (int i = 1; i < ranking->shareList().size(); ++i)
        EXPECT_GE(votes(ranking->shareList().at(i - 1)), votes(ranking->shareList().at(i))) << i;
    PresentationCellView* first = cellAt(ranking, 0);
    PresentationCellView* fourth = cellAt(ranking, 3);
    ASSERT_TRUE(first && fourth);
    EXPECT_FALSE(first->imgViewRank()->isHidden());
    EXPECT_TRUE(first->lblRank()->isHidden());
    EXPECT_EQ(fourth->lblRank()->text(), "第4名");
    EXPECT_FALSE(fourth->lblRank()->isHidden());
    EXPECT_EQ(fourth->btnVote()->titleForState(UIControlStateNormal), QString::number(votes(ranking->shareList().at(3))));
    // The banner: above the first row, once its picture has loaded.
    ASSERT_TRUE(ranking->adView());
    EXPECT_TRUE(oltest::waitUntil([&] { return ranking->adView()->frame().height() > 0; }, 20000));
    window->layoutTreeIfNeeded();
    EXPECT_GE(ranking->collectionView()->layoutFrameForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)).y(),
              ranking->adView()->frame().y() + ranking->adView()->frame().height());
}

} // namespace
