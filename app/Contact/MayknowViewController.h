#pragma once
// The people the user may know, pushed by the contact list's entry bar (scene "MayknowView" of "Contact"): the
// may-know manager's cached list at once, replaced by the service's list when a non-empty one arrives (a failed
// or empty answer keeps the rows). A row shows the portrait, the name and how many people the person shares with
// the user; a tap opens the person's page (the person's detail is fetched).
#include "Common/BaseViewController.h"
#include "Manager/Model/OLMayknow.h"

#include <functional>

class OLAsyncResult;
class OLMayknowManager;

// One may-know row: portrait (corner radius 6, a tap opens the person), name and "n个可能认识的人".
class MayknowCell : public UITableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("MayknowViewCell");
    MayknowCell();
    OLMayknowPtr mayknow() const { return m_mayknow; }
    void setMayknow(const OLMayknowPtr& mayknow);
    UIImageView* headImageView() const { return m_head; }
    UIButton* headButton() const { return m_headButton; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* commcountLabel() const { return m_count; }
    void headImageTapped();
    void layoutSubviews() override;

private:
    OLMayknowPtr m_mayknow;
    UIImageView* m_head;
    UIButton* m_headButton;
    UILabel* m_name;
    UILabel* m_count;
};

class MayknowViewController : public BaseTableViewController {
    Q_OBJECT
public:
    MayknowViewController();
    ~MayknowViewController() override;
    void setMayknowManager(OLMayknowManager* m) { m_manager = m; }
    // Rows handed by the screenshots in place of the manager's (nothing is fetched then).
    void setMayknowSource(std::function<QList<OLMayknowPtr>()> source) { m_source = std::move(source); }
    const QList<OLMayknowPtr>& tableList() const { return m_list; }

    void viewDidLoad() override;
    void requestMayknowList();
    void asyncGetMayknowListCallback(const OLAsyncResult& result);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    OLMayknowManager* manager() const;
    OLMayknowManager* m_manager = nullptr;
    std::function<QList<OLMayknowPtr>()> m_source;
    QList<OLMayknowPtr> m_list;
};
