#pragma once
// The member points history reached as a person reaches it: the home screen's side bar opened with a tap on its
// corner, then the side menu's points row tapped.
#include "ui_driving.h"

#include "Main/FYMainViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SetTvmAccountVController.h"

namespace pointstest {

// Taps the side menu's points row over HOME; the caller waits for the history to be pushed.
inline void tapPointsRow(OrvaleFaceAppDelegate* delegate, FYMainViewController* home)
{
    uitest::tap(home->viewSettingBk(), QPoint(20, 20));
    auto* bar = qobject_cast<OLSideBarController*>(delegate->leftSideBar());
    ASSERT_TRUE(bar && bar->isOpen());
    auto* menu = qobject_cast<SetTvmAccountVController*>(bar->childViewControllers().value(0));
    ASSERT_TRUE(menu);
    UITableView* t = menu->tableView();
    for (NSInteger s = 0; s < menu->numberOfSectionsInTableView(t); ++s)
        for (NSInteger r = 0; r < menu->tableViewNumberOfRowsInSection(t, s); ++r)
            if (UITableViewCell* c = menu->staticCellAt(NSIndexPath(s, r)); c && c->tag() == SetTvmAccountVController::kMemberPoints)
                return uitest::tapRow(t, NSIndexPath(s, r));
    ADD_FAILURE() << "no points row in the side menu";
}

} // namespace pointstest
