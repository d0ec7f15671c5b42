#pragma once
// The recommended friends (the first screen of "RecommendedFriend", presented in a navigation controller with the
// list it is given): rows of 68 points, each the round portrait, the name sized to its text, the person's Weibo
// name and the greeting button; a tap opens the person's page, "返回" dismisses the list.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"

class RecommendedFriendCell : public UITableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("cell");
    RecommendedFriendCell();
    OLBuddyPtr buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& buddy);
    // The screen whose navigation controller the greeting page is pushed on (held weakly).
    void setNavigationVC(UIViewController* vc) { m_navigationVC = vc; }
    UIImageView* headImageView() const { return m_head; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* descLabel() const { return m_desc; }
    UIButton* btnSayHello() const { return m_sayHello; }
    void btnSayHelloPressed();
    void layoutSubviews() override;

private:
    OLBuddyPtr m_buddy;
    QPointer<UIViewController> m_navigationVC;
    UIImageView* m_head;
    UILabel* m_name;
    UILabel* m_desc;
    UIButton* m_sayHello;
};

class RecommendFriendViewController : public BaseUIViewController, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
    // The tab screen hands the list over by this name.
    Q_PROPERTY(QList<OLBuddyPtr> buddyList READ buddyList WRITE setBuddyList)
public:
    static constexpr CGFloat kRowHeight = 68;
    RecommendFriendViewController() = default;
    UITableView* tableView() const { return m_table; }
    const QList<OLBuddyPtr>& buddyList() const { return m_list; }
    void setBuddyList(const QList<OLBuddyPtr>& list);

    void viewDidLoad() override;
    void btnReturnPressed();
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return kRowHeight; }

private:
    UITableView* m_table = nullptr;
    QList<OLBuddyPtr> m_list;
};
