#pragma once
// "手动添加": finds a person by mobile number or user id. The user's own number and people already in the contact
// list are refused with a note; anyone else is asked of the service, and the person found opens on their page
// (from which the relation is asked for). The service's "no such user" reads "该用户不存在"; any other failure
// shows its own text. The screen adds nobody itself: its result list stays empty.
#include "Common/BaseViewController.h"
#include "Contact/ui/ContactSearchBar.h"
#include "Manager/Model/OLBuddy.h"

class OLAsyncResult;
class OLError;

class AddMobileContactController : public BaseUIViewController, public UITableViewDataSource, public UITableViewDelegate,
                                   public ContactSearchBarDelegate {
    Q_OBJECT
public:
    AddMobileContactController() = default;

    void viewDidLoad() override;

    // Searches for the search bar's text (the search button and the keyboard's search key alike).
    void searchMobile();
    void search(const QString& text);

    void searchBarTextDidChange(ContactSearchBar*, const QString&) override {}
    void searchBarSearchButtonClicked(ContactSearchBar* bar) override;
    void searchBarCancelButtonClicked(ContactSearchBar* bar) override;

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_resultBuddies.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    ContactSearchBar* searchBar() const { return m_searchBar; }
    UIButton* searchButton() const { return m_searchButton; }
    UITableView* tableView() const { return m_tableView; }
    const QList<OLBuddyPtr>& resultBuddies() const { return m_resultBuddies; }

    // The alert text of a failed lookup: the service's "no such user" (ERROR_00001) reads "该用户不存在", any other
    // failure its own description.
    static QString queryFailureText(const OLError& error);

private:
    void queryBuddyCallback(const OLAsyncResult& result);
    void refuse(const QString& message);

    ContactSearchBar* m_searchBar = nullptr;
    UIButton* m_searchButton = nullptr;
    UIView* m_viewTop = nullptr;
    UITableView* m_tableView = nullptr;
    QList<OLBuddyPtr> m_resultBuddies;
};
