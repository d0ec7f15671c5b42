// The road from the home screen to the message board, tapped through the window against devserver: the portrait
// opens the side bar, whose "留言板" row opens the user's own board (page "P1010我的留言板").
#include "relationship_fixture.h"
#include "ui_driving.h"

#include "Common/BaseViewController.h"
#include "Main/FYMainViewController.h"
#include "Setting/SetTvmAccountVController.h"
#include "Share/MessageBoardViewController.h"
#include "Utils/OLAnalytics.h"

#include <QFile>

namespace {

class BoardRoads : public reltest::RelationshipFixture {
protected:
    static bool analyticsHas(const QString& name)
    {
        QFile f(OLAnalyticsLogPath());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(name.toUtf8());
    }
    // The row of the side menu tagged TAG.
    static NSIndexPath menuRow(SetTvmAccountVController* menu, NSInteger tag)
    {
        UITableView* t = menu->tableView();
        for (NSInteger s = 0; s < menu->numberOfSectionsInTableView(t); ++s)
            for (NSInteger r = 0; r < menu->tableViewNumberOfRowsInSection(t, s); ++r)
                if (UITableViewCell* c = menu->staticCellAt(NSIndexPath(s, r)); c && c->tag() == tag)
                    return NSIndexPath(s, r);
        ADD_FAILURE() << "no row tagged " << tag;
        return NSIndexPath(0, 0);
    }
};

} // namespace

TEST_F(BoardRoads, TheSideBarsRowOpensTheOwnBoard)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);

    // Home, the portrait, the side bar's "留言板" row: the own board.
    uitest::tap(home->viewSettingBk(), QPoint(20, 20));
    OLSideBarController* bar = leftSideBar(home->navigationController());
    ASSERT_TRUE(bar && bar->isOpen());
    auto* menu = qobject_cast<SetTvmAccountVController*>(bar->childViewControllers().value(0));
    ASSERT_TRUE(menu);
    uitest::tapRow(menu->tableView(), menuRow(menu, SetTvmAccountVController::kMessageBoard));
    auto* own = waitForPushed<MessageBoardViewController>();
    ASSERT_TRUE(own) << "the side bar's row opens the own board";
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(own->shareUserID(), ownId());
    EXPECT_EQ(own->title(), QStringLiteral("留言板"));
    EXPECT_TRUE(own->shareListController()->allowDeleteShare()) << "the owner deletes any message";
    EXPECT_TRUE(oltest::waitUntil([] { return analyticsHas(QStringLiteral("P1010我的留言板")); }, 5000));
    window->layoutTreeIfNeeded();
    EXPECT_EQ(own->view()->subviews().last(), own->viewShareTip) << "nobody has written there yet";

    // The leave-message sheet offers both kinds; "返回" leaves the board as it was.
    uitest::tap(own->btnLeave);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    EXPECT_EQ(UIActionSheet::visibleSheets().last()->shownButtonTitles(),
              (QStringList{QStringLiteral("视频留言"), QStringLiteral("文字留言"), QStringLiteral("返回")}));
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("返回"));
    EXPECT_EQ(stack()->topViewController(), own);
}
