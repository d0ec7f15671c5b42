#pragma once
// The flowers history: the flowers the user received (segment 0) and sent (segment 1), one row per friend, under a
// header summing them ("收到%d朵鲜花" / "送出%d朵鲜花"). The received list is fetched each time the screen appears,
// the sent one when the user switches to it; both are the user's own lists as this screen fetched them (a contest
// entry's flowers, which the flower manager also fetches, never show here). "按数量排序" of the sort sheet orders
// by count, "按时间排序" by time; a switch of list restores time order. A received row's button sends a flower
// back while the friend got fewer than "flowerCountOneUser" from the user today and the user sent fewer than
// "flowerCountPerDay"; a refused send toasts the service's text and the table reloads. Empty lists show a tip
// whose button opens the contact list (received) or discovery (sent).
#include "Common/BaseViewController.h"
#include "Manager/Model/OLFlower.h"

#include <QDateTime>

class OLAsyncResult;
class OLNotification;
class FlowerViewCell;

class FlowerViewController : public BaseTableViewController, public UIActionSheetDelegate {
    Q_OBJECT
public:
    enum ListType { kSent = 1, kReceived = 2 };
    enum SortType { kByTime = 0, kByCount = 1 };
    static constexpr NSTimeInterval kRefusalToastSeconds = 1.5;

    FlowerViewController();
    ~FlowerViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    UISegmentedControl* recordSegment() const { return m_recordSegment; }
    UIView* viewTip() const { return m_viewTip; }
    UIButton* btnMore() const { return m_btnMore; }
    int sortType() const { return m_sortType; }

    // The list of TYPE in the current order; empty for any other type.
    QList<OLFlowerPtr> getFlowerList(int type) const;
    // The flowers of TYPE's list in all.
    qint64 getFlowerCount(int type) const;
    QList<OLFlowerPtr> currentList() const;
    // Shows RECEIVED and SENT as if fetched (the screenshots' sample lists), with the tip of an empty one.
    void showLists(const QList<OLFlowerPtr>& received, const QList<OLFlowerPtr>& sent);

    // LIST ordered by SORT: larger lastUpdateAt (kByTime) or totalCount (kByCount) first, ties by friendId; any
    // other sort keeps the service's order.
    static QList<OLFlowerPtr> sortFlowerList(QList<OLFlowerPtr> list, int sort);
    // Whether a flower can go back to the friend of FLOWER: both daily limits, compared as signed numbers.
    static bool canSendBack(const OLFlower& flower, qint64 todaySendTotal, qint64 flowerCountOneUser, qint64 flowerCountPerDay);
    // The row's time: hours and minutes when AT (milliseconds) falls on NOW's day, else "yy-MM-dd".
    static QString timeText(qint64 at, const QDateTime& now);

    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    UIView* tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    void btnMoreClicked();
    void btnFlowerTipDoItClicked();
    void btnSendbackFlowerClicked(FlowerViewCell* cell);
    void recordSegmentValueChanged();

private:
    void requestRecvFlowerList();
    void requestSendFlowerList();
    void asyncGetReceivedFlowerListCallback(const OLAsyncResult& result);
    void asyncGetSendFlowerListCallback(const OLAsyncResult& result);
    void onFlowerReceived(const OLNotification& notification);
    void showNoFlowerTip();
    void refreshTableView();
    void fillCell(FlowerViewCell* cell, const OLFlowerPtr& flower);

    QList<OLFlowerPtr> m_recvFlowerList;
    QList<OLFlowerPtr> m_sendFlowerList;
    int m_sortType = kByTime;
    UISegmentedControl* m_recordSegment = nullptr;
    UIView* m_viewTip = nullptr;
    UILabel* m_tipLabel = nullptr;
    UIButton* m_tipButton = nullptr;
    UIButton* m_btnMore = nullptr;
};
