#pragma once
// People nearby (scene "LocalPeople" of "GroupView"): the people-nearby manager's list, 40 at a time, pull down to
// refresh and pull up for 40 more, each row the person's mask (anonymous name, sign, picture) with a chat button.
// A row or its button opens a chat; the picture opens the person's page. Above the list the area header shows the
// area the list is for. With nobody to show and no own area the header grows to hold the prompt to choose an
// area. A login, a logout, a profile change and a new location fix each fetch the first page again.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"

#include <functional>

class OLAsyncResult;
class OLLocalPeopleManager;
class OLNotification;
class commentHeadView;

class LocalPeopleCell : public UITableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("LocalPeopleCell");
    LocalPeopleCell();
    OLBuddyPtr buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& buddy);
    UIImageView* headImageView() const { return m_head; }
    UIButton* headButton() const { return m_headButton; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* contentLabel() const { return m_content; }
    UIButton* chatButton() const { return m_chat; }
    void headImageTapped();
    void chatClick();
    void layoutSubviews() override;

private:
    OLBuddyPtr m_buddy;
    UIImageView* m_head;
    UIButton* m_headButton;
    UILabel* m_name;
    UILabel* m_content;
    UIButton* m_chat;
};

class LocalPeopleViewController : public BaseDragTableVC {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;
    static constexpr CGFloat kHeaderHeight = 50;
    static constexpr CGFloat kEmptyHeaderHeight = 500;

    LocalPeopleViewController();
    ~LocalPeopleViewController() override;
    // The manager shown (the registry's unless a test hands another).
    void setLocalPeopleManager(OLLocalPeopleManager* m) { m_manager = m; }
    // People and own area handed by the screenshots in place of the manager's and the account's (nothing is
    // fetched then).
    struct Sources {
        std::function<QList<OLBuddyPtr>()> people;
        std::function<QString()> ownArea;
    };
    void setSources(Sources sources) { m_sources = std::move(sources); }

    const QList<OLBuddyPtr>& localpeolelist() const { return m_list; }
    UIView* tableHeadV() const { return m_head; }
    UIView* commentHeadV() const { return m_prompt; }
    commentHeadView* addrview() const { return m_addr; }
    bool isEmptyState() const { return m_empty; }

    void viewDidLoad() override;
    void asyncRequestDataRefresh() override { asyncRefreshData(); }
    void asyncRequestDataMore() override { asyncGetPeopleMore(kPageSize); }
    void asyncRefreshData();
    void asyncGetPeopleMore(int count);
    void cbGetPeople(const OLAsyncResult& result);
    void refreshData();
    void onLocationChanged(const OLNotification&);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    OLLocalPeopleManager* manager() const;
    OLLocalPeopleManager* m_manager = nullptr;
    Sources m_sources;
    QList<OLBuddyPtr> m_list;
    UIView* m_head = nullptr;
    UIView* m_prompt = nullptr;
    commentHeadView* m_addr = nullptr;
    bool m_empty = false;
};
