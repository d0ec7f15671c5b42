#pragma once
// The discover page: the people the service recommends (the discover manager's list) as a table of rows or a grid
// of portraits, a filter panel dropping from the top (view mode, gender, area; applied only by its OK button,
// pending choices dropped when it closes), pull-to-refresh on both lists and a network tip while offline. A tap
// opens the person's profile; a grid tap first masks the item, and the mask stays with it.
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "uikit/UICollectionView.h"

class OLAsyncResult;
class OLNotification;
class OLDiscoverManagerDelegate;

// A row of the table (reuse identifier "cell"): round portrait, the name sized to its text with the gender icon
// 10 points after it and the age 13 points after the icon's left edge, and the signature under them.
class DiscoverListCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr CGFloat kIconGap = 10, kAgeAfterIcon = 13;
    explicit DiscoverListCell(const QString& reuseIdentifier);
    void setBuddy(const OLBuddyPtr& buddy);
    UIImageView* portrait() const { return m_portrait; }
    UILabel* nameLabel() const { return m_name; }
    UIImageView* genderImage() const { return m_genderImage; }
    UILabel* ageLabel() const { return m_age; }
    UILabel* descLabel() const { return m_desc; }
    void layoutSubviews() override;

private:
    UIImageView* m_portrait;
    UILabel* m_name;
    UIImageView* m_genderImage;
    UILabel* m_age;
    UILabel* m_desc;
};

// The placeholder portrait and the gender icon of a recommended person: a man's for gender 1, a woman's otherwise.
QString OLDiscoverPlaceholderName(int gender);
QString OLDiscoverGenderIconName(int gender);

// An item of the grid (reuse identifier "imgCell"): the portrait with the name, the gender icon and the age along
// its foot, and a mask over it for the item last tapped.
class DiscoverImgsCell : public UICollectionViewCell {
    Q_OBJECT
public:
    DiscoverImgsCell();
    void setBuddy(const OLBuddyPtr& buddy);
    OLBuddyPtr buddy() const { return m_buddy; }
    UILabel* nameLabel() const { return m_name; }
    UIImageView* genderImage() const { return m_genderImage; }
    UILabel* ageLabel() const { return m_age; }
    void showMask();
    void hideMask();
    bool isMasked() const { return !m_mask->isHidden(); }
    UIImageView* portrait() const { return m_portrait; }
    void layoutSubviews() override;

private:
    OLBuddyPtr m_buddy;
    UIImageView* m_portrait;
    UILabel* m_name;
    UIImageView* m_genderImage;
    UILabel* m_age;
    UIView* m_mask;
};

class DiscoverViewController : public BaseUIViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public UICollectionViewDataSource,
                               public UICollectionViewDelegate {
    Q_OBJECT
    // Set by the screen that pushes the list (the contact list's entry bar), by name.
    Q_PROPERTY(bool isFromContactView READ isFromContactView WRITE setIsFromContactView)
public:
    static constexpr int kPageSize = 36;
    static constexpr int kSort = 1;

    DiscoverViewController();
    ~DiscoverViewController() override;

    // The registry's discover manager unless another is set (before the view loads).
    void setDiscoverManager(OLDiscoverManagerDelegate* manager) { m_manager = manager; }
    OLDiscoverManagerDelegate* discoverManager() const;

    bool isFromContactView() const { return m_fromContactView; }
    void setIsFromContactView(bool v) { m_fromContactView = v; }

    void loadView() override;
    void viewDidLoad() override;

    // Actions.
    void filterBtnPoped();
    void onFilterChanged(UIButton* sender);
    void filterBtnOkClicked();
    void randomCallBtnClicked();
    void onLoginStatusChanged(const OLNotification& notification);

    // Table.
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 68; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    // Grid.
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView,
                                                               const NSIndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    // Both lists: pulling the header down past its height and letting go refreshes.
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;

    void asyncRefreshList();
    void asyncRefreshListCallback(const OLAsyncResult& result);

    // State, for the screenshots and tests.
    const QList<OLBuddyPtr>& discoverlist() const { return m_list; }
    int displayState() const { return m_displayState; }
    int genderState() const { return m_genState; }
    int pendingGenderState() const { return m_uiGenState; }
    bool isReloading() const { return m_reloading; }
    int reloadingCount() const { return m_reloadingCount; }
    NSIndexPath selectedImage() const { return m_imgSelect; }
    UITableView* tableView() const { return m_tableView; }
    UICollectionView* imgsView() const { return m_imgsView; }
    UIView* filterView() const { return m_filterView; }
    UIView* maskView() const { return m_maskView; }
    UIButton* btnFilterItem() const { return m_btnFilterItem; }
    UIButton* btnDisplayList() const { return m_btnDisplayList; }
    UIButton* btnDisplayImgs() const { return m_btnDisplayImgs; }
    UIButton* btnGenAll() const { return m_btnGenAll; }
    UIButton* btnGenFemale() const { return m_btnGenFemale; }
    UIButton* btnGenMale() const { return m_btnGenMale; }
    UIButton* btnAddrAll() const { return m_btnAddrAll; }
    UIButton* btnAddrCity() const { return m_btnAddrCity; }
    UIButton* btnOk() const { return m_btnOk; }
    UILabel* lbNetTip() const { return m_lbNetTip; }
    OLRefreshView* refreshHeaderView() const { return m_refreshHeader; }
    OLRefreshView* refreshHeaderImage() const { return m_refreshHeaderImage; }
    bool isFilterShown() const { return m_filterView && m_filterView->frame().y() >= 0; }

private:
    void filterTitleAdjust();
    void filterResetButton();
    void filterViewPopShow();
    void filterViewPopHide();
    void filerShowList();
    void filerShowImgs();
    void highlightbutton(const QList<UIButton*>& buttons);
    void netTipRepare();
    void netTipCheck(OLLoginStatus status);
    void netTipShow(bool show);
    void repareHeaderAndFooter();
    void endLoading();
    void pushProfile(const OLBuddyPtr& buddy);
    UIButton* makeChoice(const QString& title, const CGRect& frame);

    OLDiscoverManagerDelegate* m_manager = nullptr;
    QList<OLBuddyPtr> m_list;
    bool m_fromContactView = false;
    int m_displayState = 0, m_uiDisplayState = 0;
    int m_genState = -1, m_uiGenState = -1;
    int m_addrState = 0, m_uiAddrState = 0;
    int m_queryStart = 0;
    bool m_reloading = false;
    int m_reloadingCount = 0;
    NSIndexPath m_imgSelect;
    UIImage m_upIcon, m_downIcon, m_filterIcon;
    OLRefreshView* m_refreshHeader = nullptr;
    OLRefreshView* m_refreshHeaderImage = nullptr;
    UITableView* m_tableView = nullptr;
    UICollectionView* m_imgsView = nullptr;
    UIView* m_filterView = nullptr;
    UIView* m_maskView = nullptr;
    UIButton* m_btnFilterItem = nullptr;
    UIButton *m_btnDisplayList = nullptr, *m_btnDisplayImgs = nullptr;
    UIButton *m_btnGenAll = nullptr, *m_btnGenFemale = nullptr, *m_btnGenMale = nullptr;
    UIButton *m_btnAddrAll = nullptr, *m_btnAddrCity = nullptr;
    UIButton* m_btnOk = nullptr;
    UILabel* m_lbNetTip = nullptr;
};
