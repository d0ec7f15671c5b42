#pragma once
// One list of the quiz rankings screen: the personal ranking of all players (0), the group ranking (1), the
// contribution ranking of this group's members (2) or this group's answered questions (3), with the user's own
// standing in the header. The list shows the quiz cache at once and asks for a fresh first page; pulling down
// refreshes, pulling up loads more. One request per list runs at a time: a pull while one runs waits for it
// (running both at once could add a page twice or skip one). A tapped record opens its detail page.
#include "Common/BaseViewController.h"

#include <QPointer>

class OLAsyncResult;
class QesRankPersonCell;

class QuesionRankTController : public BaseDragTableVC {
    Q_OBJECT
public:
    enum RankType { RankPerson = 0, RankGroup = 1, RankDevote = 2, RankRecord = 3 };
    static constexpr CGFloat kHeaderHeight = 70;

    QuesionRankTController() = default;

    void viewDidLoad() override;

    int rankType() const { return m_rankType; }
    void setRankType(int type) { m_rankType = type; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& id) { m_groupId = id; }
    void setParentVC(UIViewController* parent) { m_parentVC = parent; }

    void asyncRequestDataRefresh() override { request(false); }
    void asyncRequestDataMore() override { request(true); }
    bool isRequesting() const { return m_requesting; }
    void RefreshData();

    UIView* viewHead() const { return m_viewHead; }
    UILabel* lbtitle1() const { return m_lbtitle1; }
    UILabel* lbname() const { return m_lbname; }
    UILabel* lbRank() const { return m_lbRank; }
    UILabel* lbScore() const { return m_lbScore; }

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void request(bool more);
    void cbGetCallback(const OLAsyncResult& r);
    void fillHeader();

    int m_rankType = RankPerson;
    QString m_groupId;
    QPointer<UIViewController> m_parentVC;
    bool m_requesting = false;
    UIView* m_viewHead = nullptr;
    UIImageView* m_imgHeadperson = nullptr;
    UILabel* m_lbtitle1 = nullptr;
    UILabel* m_lbname = nullptr;
    UILabel* m_lbtitle2 = nullptr;
    UILabel* m_lbRank = nullptr;
    UILabel* m_lbtitle3 = nullptr;
    UILabel* m_lbScore = nullptr;
};

// The rankings screen of a group (scene "QuesionRankTab" of the storyboard "GroupView"): four tabs over four
// pages side by side, the bar under the current tab following the pages as they scroll.
class QuesionRankTabController : public BaseUIViewController, public UIScrollViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId)
public:
    static constexpr CGFloat kTabHeight = 40;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& id) { m_groupId = id; }

    void btnShowTab(UIButton* button);
    void selectIndex(int index);
    void scrollViewDidScroll(UIScrollView* sv) override;

    UIButton* tab(int index) const { return index >= 0 && index < 4 ? m_tabs[index] : nullptr; }
    QuesionRankTController* list(int index) const { return index >= 0 && index < 4 ? m_lists[index] : nullptr; }
    UIScrollView* scrollView() const { return m_scrollView; }
    UIView* viewIndicator() const { return m_viewIndicator; }

private:
    QString m_groupId;
    UIScrollView* m_scrollView = nullptr;
    UIView* m_viewIndicator = nullptr;
    UIButton* m_tabs[4] = {};
    QuesionRankTController* m_lists[4] = {};
};
