#pragma once
// The contact list: the user's relatives and friends in lettered sections ("A".."Z", then "#" for names that start
// with no Latin letter before any lettered one) with an index, the search bar, under it the entry bar to people
// the user may know, recommended people and drift bottles, and the tip that the network is lost over the search
// bar; the navigation bar holds "随机通话" (a random call) and "添加". Rows are the shared contact cell; a tap opens
// the person's page. Every change of the buddy list, of a buddy's details or of the black list rebuilds the whole
// list; during a search the shown results stay until the text changes. The customer-service account is never
// listed.
#include "Common/BaseViewController.h"
#include "ContactGroup.h"
#include "ui/ContactSearchBar.h"

#include <array>
#include <functional>
#include <vector>

class ContactEntryBar;
class OLNotification;
enum class OLLoginStatus : int;

class ContactListViewController : public BaseTableViewController, public ContactSearchBarDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("ContactCell");

    ContactListViewController();
    ~ContactListViewController() override;

    // Where the people come from: the registry's buddy manager's list unless a test or a benchmark hands another.
    void setBuddySource(std::function<QList<OLBuddyPtr>()> source) { m_source = std::move(source); }

    void viewDidLoad() override;

    // BUDDIES sorted by order name and cut into lettered groups (see the top of this file), without the people
    // IS_SERVICE names (the service's own accounts, OLBuddy::isService, unless another rule is handed).
    static ContactGroupList sortBuddyList(const QList<OLBuddyPtr>& buddies,
                                          const std::function<bool(const OLBuddy&)>& isService = {});
    // Whether BUDDY matches SEARCH: the lower-cased text occurs in the lower-cased alias or name, in either pinyin
    // as stored, in the mobile number or in the user id.
    static bool contactSearchStr(const OLBuddy& buddy, const QString& search);

    void updateBuddyList();
    // Shows the people of the whole list that match TEXT, in their groups; an empty text shows the whole list.
    void filter(const QString& text);

    const ContactGroupList& tableList() const { return m_tableList; }
    const ContactGroupList& buddyList() const { return m_buddyList; }
    bool isSearch() const { return m_isSearch; }
    OLBuddyPtr selectedBuddy() const { return m_selectedBuddy; }
    ContactSearchBar* searchBar() const { return m_searchBar; }
    UILabel* lbNetTip() const { return m_lbNetTip; }
    ContactEntryBar* viewTop() const { return m_viewTop; }

    void NetTipCheck(OLLoginStatus status);
    void NetTipShow(bool shown);

    void btnMayKnownClicked();
    void btnRecommendClicked();
    void btnBottleClicked();
    // The bar's "添加": the add-contact screen ("ContactAdd").
    void btnAddClicked();
    // The bar's "随机通话": a random call through the navigation interface (the tab screen starts it).
    void randomCallBtnClicked();

    void searchBarTextDidChange(ContactSearchBar* bar, const QString& text) override;
    void searchBarSearchButtonClicked(ContactSearchBar* bar) override;
    void searchBarCancelButtonClicked(ContactSearchBar* bar) override;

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
    void scrollViewDidScroll(UIScrollView* scrollView) override;

private:
    // A person's group and the six fields a search looks in (as the match compares them), made by the first search
    // after a rebuild.
    struct SearchEntry {
        int group;
        OLBuddyPtr buddy;
        std::array<QString, 6> fields;
    };
    void onBuddyEvent(const OLNotification&);
    void onLoginStatusChanged(const OLNotification& n);
    void NetTipRepare();
    void initViewTop();
    void initAddButton();
    void initRandomCallButton();
    void layoutHeader();
    void showTable(ContactGroupList list);
    UIViewController* sceneOf(const QString& board, const QString& identifier) const;

    std::function<QList<OLBuddyPtr>()> m_source;
    ContactGroupList m_tableList;
    ContactGroupList m_buddyList;
    std::vector<SearchEntry> m_searchEntries;
    bool m_searchReady = false;
    bool m_isSearch = false;
    OLBuddyPtr m_selectedBuddy;
    UIView* m_header = nullptr;
    ContactSearchBar* m_searchBar = nullptr;
    ContactEntryBar* m_viewTop = nullptr;
    UILabel* m_lbNetTip = nullptr;
};
