#pragma once
// The people the user may know ("MayKnownRelatives" of "MayKnownRelatives", showMayKnownRelatives): the strip of
// recommended relatives (RecommendedRelativesCollectionViewController) in the top box, under the heading "你可能认识
// 的人", and the page's rows below it, whose first row "手机通讯录" opens the address book's relatives. With nobody to
// recommend the box says so and asks the service; a non-empty answer brings the strip. A portrait opens the
// person's page; "认识" adds the person and opens the page once the service took it, its refusal said.
#include "Common/BaseViewController.h"
#include "Contact/RecommendedRelativesCollectionViewController.h"

class OLError;
class OLMayknowManager;

class MayKnownRelativesViewController : public BaseUIViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate,
                                        public RecommendedRelativesViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagStrip = 1, kTagEmptyImage = 11, kTagEmptyText = 12;

    MayKnownRelativesViewController() = default;
    // The manager the page and its strip read (the registry's unless set before the view loads).
    void setMayknowManager(OLMayknowManager* m) { m_manager = m; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    UIView* viewRecommendedRelatives() const { return m_stripBox; }
    UITableView* tableView() const { return m_table; }
    RecommendedRelativesCollectionViewController* controllerRecomendedRelatives() const { return m_strip; }

    void initUIRecommendedRelativesCollection();
    // Shows PEOPLE in the strip as if the service had named them (screenshots).
    void showPeople(const QList<OLMayknowPtr>& people);
    void doShowUserInfo(const OLBuddyPtr& buddy) override;
    void doAddUser(const OLBuddyPtr& buddy) override;

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 1; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    OLMayknowManager* manager() const;
    // The strip (a new one) or, when not SHOWN, the box's words that nobody is known.
    void showStrip(bool shown);
    void handleAsyncError(const OLError& error);

    OLMayknowManager* m_manager = nullptr;
    UIView* m_stripBox = nullptr;
    UITableView* m_table = nullptr;
    RecommendedRelativesCollectionViewController* m_strip = nullptr;
};
