#pragma once
// The relation list: one user's relatives (the logged-in user's own, or another user's once fetched) in lettered
// sections with an index, the own television first under " ". Only confirmed relatives (relation type 1) and
// televisions (4) are listed; another user's list has no television section. A row opens the relative's profile
// (a television row opens nothing); the title is "%@的亲友录" with the user's display name, else "我的亲友录". For
// the logged-in user the screen covers itself with the no-family tip while they have neither a confirmed relative
// nor a television, and drops it when one arrives.
#include "Common/BaseViewController.h"
#include "Contact/ContactGroup.h"
#include "FRCellSelectDelegate.h"
#include "NoFamilyTipViewController.h"

#include <QPointer>
#include <functional>

class OLAsyncResult;
class OLNotification;

class RelationshipListViewController : public BaseUIViewController,
                                       public FRCellSelectDelegate,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("RelationshipCell");

    RelationshipListViewController();
    ~RelationshipListViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    NoFamilyTipViewController* noFamilyTipVC() const { return m_noFamilyTipVC; }
    bool showNoFamilyTip() const { return m_showNoFamilyTip; }
    void setShowNoFamilyTip(bool shown) { m_showNoFamilyTip = shown; }
    bool showAddFamilyView() const { return m_showAddFamilyView; }
    void setShowAddFamilyView(bool shown) { m_showAddFamilyView = shown; }
    bool showFamilyDetail() const { return m_showFamilyDetail; }
    void setShowFamilyDetail(bool shown) { m_showFamilyDetail = shown; }
    // Told about a chosen relative (not owned; the creator clears it before it goes).
    FRCellSelectDelegate* delegate() const { return m_delegate; }
    void setDelegate(FRCellSelectDelegate* delegate) { m_delegate = delegate; }
    QString userID() const { return m_userID; }
    void setUserID(const QString& id) { m_userID = id; }
    QString userDisplayName() const { return m_userDisplayName; }
    void setUserDisplayName(const QString& name) { m_userDisplayName = name; }
    // A title of the opener's in place of "…的亲友录" (a picker: "选择我的亲友").
    void setFixedTitle(const QString& title) { m_fixedTitle = title; }
    // Kept for the creator; the screen never calls it.
    std::function<void(const OLBuddyPtr&)> selectBlock() const { return m_selectBlock; }
    void setSelectBlock(std::function<void(const OLBuddyPtr&)> block) { m_selectBlock = std::move(block); }

    const ContactGroupList& tableList() const { return m_tableList; }
    OLBuddyPtr selectedBuddy() const { return m_selectedBuddy; }
    UITableView* tableView() const { return m_tableView; }
    UIButton* btnAddFamily() const { return m_btnAddFamily; }

    // Whether the listed user is the logged-in account.
    bool isSelf() const;
    // Reloads the list, fetches another user's relatives, sets the title and shows or drops the tip.
    void refreshData();
    void updateBuddyList();
    // BUDDIES sorted by order name in the contact list's lettered groups; for the own list (IS_SELF) the
    // televisions are taken out first and lead under " ".
    static ContactGroupList sortBuddyList(const QList<OLBuddyPtr>& buddies, bool isSelf);
    void checkShowNoFamilyTip();
    bool checkBindTV() const;
    bool checkConfirmedBuddy() const;
    // Whether the logged-in user's list holds USER_ID as a confirmed relative or a television.
    bool isMyBuddy(const QString& userId) const;

    void btnBackPressed();
    void btnAddFamilyPressed();

    void onSelectBuddy(const OLBuddyPtr& buddy) override;

    NSInteger numberOfSectionsInTableView(UITableView*) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;
    QStringList sectionIndexTitlesForTableView(UITableView*) override;
    NSInteger tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger index) override;
    NSIndexPath tableViewWillSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void buddyListUpdate(const OLNotification&);
    void blackListChanged(const OLNotification&);
    void cbAsyncGetContact(const OLAsyncResult&);
    void removeTip();
    QList<OLBuddyPtr> ownBuddies() const;

    QPointer<NoFamilyTipViewController> m_noFamilyTipVC;
    bool m_showNoFamilyTip = false;
    bool m_showAddFamilyView = true;
    bool m_showFamilyDetail = true;
    FRCellSelectDelegate* m_delegate = nullptr;
    QString m_userID;
    QString m_userDisplayName;
    QString m_fixedTitle;
    std::function<void(const OLBuddyPtr&)> m_selectBlock;
    ContactGroupList m_tableList;
    ContactGroupList m_buddyListGroup;
    OLBuddyPtr m_selectedBuddy;
    UITableView* m_tableView = nullptr;
    UIButton* m_btnAddFamily = nullptr;
};
