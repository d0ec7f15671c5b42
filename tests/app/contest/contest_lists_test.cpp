// The baby-show contest reached as a person reaches it, through the window against devserver over the contest
// fixture: 动态 on the home screen, the found tab, its "宝宝秀" row, to the four grids; the ranking tab shows the
// places (medals, then "第4名"), most votes first, and the baby-show banner sits above the first row. A contest
// without entries says so in its grid, and a pull down brings in the entries the service took since; a pull up past
// the newest grid's end brings its next page.
#include "contest_home.h"
#include "pull_driving.h"

#include "BabyShow/Contest/ContestStyle.h"

#include <QJsonArray>

namespace {

class ContestLists : public contesttest::ContestHomeFixture {
protected:
    // COUNT approved baby-show entries of the user, named "<PREFIX> 1" (the oldest) and on.
    void seedEntries(int count, const QString& prefix)
    {
        QJsonArray entries;
        for (int i = 1; i <= count; ++i)
            entries.append(QJsonObject{{"userId", myId()}, {"role", 4}, {"content", QStringLiteral("%1 %2").arg(prefix).arg(i)}, {"status", 1}});
        const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/contests/seed"), QJsonObject{{"entries", entries}});
        ASSERT_EQ(seeded.value("ids").toArray().size(), count);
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

TEST_F(ContestLists, AnEmptyContestSaysSoUntilAPullDownBringsTheEntriesIn)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    BabyShowVC* show = babyShowFromHome(home);
    ASSERT_TRUE(show);
    PhotoListVC* newest = show->photoListVCNew();
    ASSERT_TRUE(newest && newest->emptyTip() && newest->refreshHeader());
    // Nothing on the service: once it has answered, the tip stands in the grid where the entries would be.
    ASSERT_TRUE(oltest::waitUntil([&] { return !newest->emptyTip()->isHidden(); }, 20000));
    window->layoutTreeIfNeeded();
    UILabel* line = newest->emptyTip()->label();
    EXPECT_EQ(line->text(), ContestEmptyTipView::textForRole(4));
    EXPECT_TRUE(window->bounds().contains(line->convertRectToView(line->bounds(), window))) << "the tip's lines are in the window";
    EXPECT_EQ(newest->refreshHeader()->statusLabel()->text(), "下拉可以刷新");

    // Entries the service took meanwhile show once the grid is pulled down, and the tip goes.
    ASSERT_GT(seedContest().value("added").toInt(), 0);
    oltest::drainEvents();
    EXPECT_TRUE(newest->shareList().isEmpty()) << "nothing asks the service on its own";
    uitest::pull(newest->collectionView(), 200, newest->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return newest->shareList().size() >= 24; }, 20000)) << newest->shareList().size();
    EXPECT_TRUE(newest->emptyTip()->isHidden());
    EXPECT_TRUE(oltest::waitUntil([&] { return newest->refreshHeader()->state() == OLRefreshView::Normal; }));
    EXPECT_EQ(newest->refreshHeader()->statusLabel()->text(), "下拉可以刷新") << "the answer ends the refreshing";
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(cellAt(newest, 0)) << "the first entry has its cell";
}

TEST_F(ContestLists, TheNewestGridTakesItsNextPageOnlyWhenPulledUpPastItsEnd)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const int total = PhotoListVC::kPageCount + 3;
    seedEntries(total, QStringLiteral("参赛"));
    BabyShowVC* show = babyShowFromHome(home);
    ASSERT_TRUE(show);
    PhotoListVC* newest = show->photoListVCNew();
    ASSERT_TRUE(newest && newest->refreshFooter());
    ASSERT_EQ(newest->firstPageCount(), PhotoListVC::kPageCount);
    ASSERT_TRUE(oltest::waitUntil([&] { return newest->shareList().size() == PhotoListVC::kPageCount; }, 20000))
        << newest->shareList().size();
    EXPECT_EQ(newest->shareList().first()->content(), QStringLiteral("参赛 %1").arg(total)) << "newest first";
    EXPECT_EQ(newest->refreshFooter()->statusLabel()->text(), "上拉加载更多");

    // The other tabs' grids have had their first pages too.
    for (PhotoListVC* page : {show->photoListVCHot(), show->photoListVCRandom(), show->photoListVCCurrent()})
        ASSERT_TRUE(page && oltest::waitUntil([page] { return !page->shareList().isEmpty(); }, 20000));

    // Scrolled to its last row, not pulled past it: the grid asks for nothing. The service refuses the next list
    // it is asked for, which is the pull's unless reaching the end asked first; the refused pull keeps the page.
    h.server()->postJson(QStringLiteral("/test/feed/refuse"), QJsonObject{{"endpoint", "contest_list"}, {"code", "ERROR_00500"}});
    UICollectionView* grid = newest->collectionView();
    // The banner's row takes its height once its picture has loaded, and moves the grid's end down by it: a pull
    // held while that happens is no longer past the end. The pulls start from the grid as it stays.
    ASSERT_TRUE(newest->adView());
    ASSERT_TRUE(oltest::waitUntil([&] { return newest->adView()->frame().height() > 0; }, 20000));
    window->layoutTreeIfNeeded();
    uitest::scrollToEndThenPullUp(grid, newest->refreshFooter());
    EXPECT_EQ(newest->shareList().size(), PhotoListVC::kPageCount) << "reaching the end asked for the next page";

    // Pulled up past its end again: the older entries join the list after the first page, and the grid shows them.
    uitest::pullUp(grid, newest->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return newest->shareList().size() == total; }, 20000)) << newest->shareList().size();
    EXPECT_EQ(newest->shareList().at(PhotoListVC::kPageCount - 1)->content(), QStringLiteral("参赛 4"));
    EXPECT_EQ(newest->shareList().last()->content(), QStringLiteral("参赛 1"));
    EXPECT_EQ(grid->numberOfItemsInSection(0), total);
    EXPECT_TRUE(oltest::waitUntil([&] { return newest->refreshFooter()->state() == OLRefreshView::Normal; }));
    EXPECT_EQ(newest->refreshFooter()->statusLabel()->text(), "上拉加载更多") << "the answer ends the loading";
    EXPECT_TRUE(cellAt(newest, total - 1)) << "the last entry has its cell";
}

} // namespace
