// A list pulled up past its end whose content grows under the finger (the banner's row takes its height once its
// picture has loaded) is no longer past its end: the pull-up control goes back to "上拉加载更多" at the new end at
// once, and lifting the finger loads nothing.
#include "Common/BaseViewController.h"
#include "ol_test_wait.h"
#include "pull_driving.h"
#include "uikit/UIWindow.h"

#include <QScroller>
#include <gtest/gtest.h>

namespace {

class BannerTable : public BaseDragTableVC {
public:
    CGFloat bannerHeight = 0; // the first row's, none until its picture has loaded
    QStringList calls;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 20; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tv, const NSIndexPath& ip) override
    {
        UITableViewCell* cell = tv->dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = new UITableViewCell(UITableViewCellStyleDefault, "row");
        cell->textLabel()->setText(QString::number(ip.row()));
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& ip) override { return ip.row() == 0 ? bannerHeight : 44; }
    void asyncRequestDataMore() override { calls << QStringLiteral("more"); }
    void asyncRequestDataRefresh() override { calls << QStringLiteral("refresh"); }
};

} // namespace

TEST(PullControls, ContentGrownUnderAPullUpLeavesItUnpulledAndTheReleaseLoadsNothing)
{
    UIWindow window;
    auto* vc = new BannerTable;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    UITableView* table = vc->tableView();
    table->reloadData();
    OLRefreshView* footer = vc->refreshFooter();
    ASSERT_TRUE(footer);
    ASSERT_GT(table->maximumContentOffset().y(), 0) << "the rows are longer than the window";

    uitest::pullUp(table, footer, [&] {
        vc->bannerHeight = 300;
        table->reloadData();
        EXPECT_EQ(footer->statusLabel()->text().toStdString(), "上拉加载更多") << "the grown content is not past its end";
        EXPECT_EQ(footer->frame().y(), table->maximumContentOffset().y() + table->frame().height()) << "at the new end";
    });
    EXPECT_TRUE(oltest::waitUntil([table] { return QScroller::scroller(table)->state() == QScroller::Inactive; }, 10000));
    EXPECT_EQ(vc->calls, QStringList{});
    EXPECT_EQ(footer->state(), OLRefreshView::Normal);
    EXPECT_EQ(footer->statusLabel()->text().toStdString(), "上拉加载更多");
}
