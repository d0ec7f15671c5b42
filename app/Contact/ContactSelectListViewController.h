#pragma once
// Picking one contact ("ContactSelectList" of "Contact", opened by showContactSelectList): the buddy manager's
// contacts, without the service accounts, in the contact list's lettered sections with its index. A tap makes that
// row's person the choice (dropping any earlier one); "完成" hands the choice (one person or none) to the delegate
// and leaves the page open. The sections are built once, when the page loads.
#include "Common/BaseViewController.h"
#include "ContactGroup.h"

class ContactSelectListViewController;

class ContactSelectListViewDelegate {
public:
    virtual ~ContactSelectListViewDelegate() = default;
    virtual void contactSelectViewDoneSelectBuddy(UITableView* table, const QList<OLBuddyPtr>& chosen) = 0;
};

class ContactSelectListViewController : public BaseTableViewController {
    Q_OBJECT
public:
    ContactSelectListViewController();
    void viewDidLoad() override;

    void setDelegate(ContactSelectListViewDelegate* d) { m_delegate = d; }
    const QList<OLBuddyPtr>& selectBuddyList() const { return m_selectBuddyList; }
    const ContactGroupList& tableList() const { return m_tableList; }
    static ContactGroupList sortContactList(const QList<OLBuddyPtr>& buddies);
    void btnDoneClicked();

    NSInteger numberOfSectionsInTableView(UITableView*) override { return m_tableList.size(); }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;
    QStringList sectionIndexTitlesForTableView(UITableView*) override { return ContactGroupIndexTitles(m_tableList); }
    NSInteger tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    ContactSelectListViewDelegate* m_delegate = nullptr;
    QList<OLBuddyPtr> m_selectBuddyList;
    ContactGroupList m_tableList;
};
