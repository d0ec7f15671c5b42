// The children screen's activity banner as a table of content-offset moves: it slides up once a grid moves towards
// its end at an offset of 0 or more, stays while a pull beyond the top grows, and comes back only after a drag back
// longer than the rules picture is high. The drag being tracked belongs to one screen: a drag back begun on one
// screen neither starts nor continues on another. A grid resting under the banner (its content inset) is not taken
// as pulled; pulled further down it refreshes.
#include "BabyShow/Contest/ChildrenPresentationVC.h"
#include "BabyShow/Contest/ContestScenes.h"
#include "BabyShow/Contest/ContestStyle.h"
#include "pull_driving.h"

#include <gtest/gtest.h>

namespace {

struct Move {
    CGFloat from, to;
};

class ChildrenBanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterContestScenes();
        window.setRootViewController(new UINavigationController(new UIViewController));
        window.makeKeyAndVisible();
    }
    void TearDown() override { window.setRootViewController(nullptr); }
    ChildrenPresentationVC* open()
    {
        auto* screen = new ChildrenPresentationVC;
        screen->setParent(&window);
        screen->view()->setFrame(window.bounds());
        window.layoutTreeIfNeeded();
        return screen;
    }
    static void play(ChildrenPresentationVC* s, std::initializer_list<Move> moves)
    {
        for (const Move& m : moves)
            s->contentOffsetChanged(m.from, m.to);
    }
    static CGFloat bannerY(ChildrenPresentationVC* s) { return s->viewActivity()->frame().y(); }

    UIWindow window{CGRect(0, 0, 375, 667)};
};

TEST_F(ChildrenBanner, SlidesUpTowardsTheEndAndBackAfterALongDragBack)
{
    const CGFloat slid = -ContestStyle::kActivityRuleHeight, top = -(ContestStyle::kActivityRuleHeight + ContestStyle::kChildrenTabHeight);
    const struct {
        const char* name;
        std::initializer_list<Move> moves;
        CGFloat y;
    } cases[] = {
        {"at rest", {}, 0},
        {"towards the end below 0", {{top, -20}}, 0},
        {"reaching 0", {{top, -20}, {-20, 0}}, slid},
        {"into the content", {{top, 200}}, slid},
        {"a short drag back", {{top, 300}, {300, 250}, {250, 200}}, slid},
        {"a drag back as long as the picture", {{top, 300}, {300, 250}, {250, 250 - ContestStyle::kActivityRuleHeight}}, slid},
        {"a longer drag back", {{top, 300}, {300, 250}, {250, 130}}, 0},
        {"a drag back broken by a move on", {{top, 300}, {300, 250}, {250, 200}, {200, 210}, {210, 150}}, slid},
        {"a pull beyond the top growing back", {{top, 300}, {300, 250}, {250, -150}, {-150, -100}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildrenPresentationVC* s = open();
        play(s, c.moves);
        EXPECT_EQ(bannerY(s), c.y);
        delete s;
    }
}

TEST_F(ChildrenBanner, ADragBackOnOneScreenDoesNotCarryToAnother)
{
    ChildrenPresentationVC* a = open();
    ChildrenPresentationVC* b = open();
    play(b, {{-150, 400}}); // B's banner slid up
    ASSERT_EQ(bannerY(b), -ContestStyle::kActivityRuleHeight);
    play(a, {{500, 450}}); // A starts tracking a drag back at 450
    EXPECT_TRUE(a->isTrackingDragBack());
    EXPECT_FALSE(b->isTrackingDragBack());
    // B's own drag back, shorter than the picture: counted from where B's drag began, not from A's.
    play(b, {{400, 300}, {300, 340 - ContestStyle::kActivityRuleHeight}});
    EXPECT_EQ(bannerY(b), -ContestStyle::kActivityRuleHeight);
    delete a;
    delete b;
}

} // namespace

TEST_F(ChildrenBanner, AGridRestingUnderTheBannerIsPulledOnlyPastIt)
{
    ChildrenPresentationVC* s = open();
    PhotoListVC* list = s->newVC();
    ASSERT_TRUE(list && list->refreshHeader());
    UICollectionView* grid = list->collectionView();
    ASSERT_GT(grid->contentInset().top, 60) << "the banner lies over more than a pull's length";
    grid->setContentOffset(CGPoint(0, grid->minimumContentOffset().y() - 1));
    grid->setContentOffset(grid->minimumContentOffset());
    EXPECT_EQ(list->refreshHeader()->state(), OLRefreshView::Normal) << "at rest under the banner";
    EXPECT_EQ(list->refreshHeader()->statusLabel()->text(), "下拉可以刷新");
    uitest::pull(grid, 200, list->refreshHeader());
    EXPECT_TRUE(oltest::waitUntil([&] { return list->refreshHeader()->state() == OLRefreshView::Refreshing; }, 5000));
    EXPECT_EQ(list->refreshHeader()->statusLabel()->text(), "正在刷新");
    delete s;
}
