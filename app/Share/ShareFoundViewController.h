#pragma once
// The share container's found page, scene "ShareFound" of "Share": a short fixed menu, one static row per entry,
// each row's tag naming what it opens: 100 the hot-mom contest, 101 the baby show, 102 the baby show's season
// results (a web page; hidden), 110 the family feed. A hidden row collapses to 0.01 points.
#include "Common/BaseViewController.h"

class ShareFoundViewController : public BaseTableViewController {
    Q_OBJECT
public:
    static constexpr NSInteger kTagHotMom = 100, kTagBabyShow = 101, kTagSeasonResults = 102, kTagFamilyShare = 110;

    ShareFoundViewController();
    void viewDidLoad() override;

    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
};
