#pragma once
// A two-column grid of one hot-mom contest channel (by default role 20, channel 0, the newest; 2 the ranking, titled
// "排行榜"; 5 the favourites): the cached entries at once, then the first page of 40 from the service, again when
// pulled down, and the next 40 when pulled up past its end; a failed request keeps the cached entries and shows the
// error's text. A channel without entries, once the service has answered, shows the contest's empty tip. Each cell shows the entry's photo, its author and its vote and
// flower counts as the manager keeps them; a tap on the photo opens the entry and "拉票" canvasses for it. No screen
// opens it: it is a scene for tests and screenshots ("HotMyFavoriteVC" of "HotMomShow").
#include "BabyShow/Contest/ui/ContestEmptyTipView.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "uikit/UIKit.h"

#include <memory>

class OLAsyncResult;

class HotMyFavoriteCell : public UICollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("HotMomInfoCell");
    HotMyFavoriteCell();
    void setShare(const OLSharePtr& share);
    const OLSharePtr& share() const { return m_share; }
    UIImageView* imgViewPhoto() const { return m_photo; }
    UILabel* lblName() const { return m_name; }
    UILabel* lblCounts() const { return m_counts; }
    UIButton* btnShare() const { return m_canvass; }
    void layoutSubviews() override;

signals:
    void tapped(const OLSharePtr& share);
    void canvassed(const OLSharePtr& share);

private:
    OLSharePtr m_share;
    UIView* m_container;
    UIImageView* m_photo;
    UILabel* m_name;
    UILabel* m_counts;
    UIButton* m_canvass;
};

class HotMyFavoriteVC : public UIViewController, public UICollectionViewDataSource, public UICollectionViewDelegate {
    Q_OBJECT
    Q_PROPERTY(int role READ role WRITE setRole)
    Q_PROPERTY(int channel READ channel WRITE setChannel)
public:
    HotMyFavoriteVC();
    static constexpr int kPageCount = 40;

    int role() const { return m_role; }
    void setRole(int role) { m_role = role; }
    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    UICollectionView* collectionView() const { return m_collection; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    ContestEmptyTipView* emptyTip() const { return m_emptyTip; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void refreshData();
    void asyncRefreshData();
    void asyncGetPeopleMore(int count);
    void onTapBaby(const OLSharePtr& share);
    void onShareBaby(const OLSharePtr& share);

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;

private:
    OLChannelPara para() const { return OLChannelPara::initWith(m_role, m_channel); }
    void answered(const OLAsyncResult& result);
    int m_role = 20;
    int m_channel = 0;
    void updateEmptyTip();
    void layoutEmptyTip();
    QList<OLSharePtr> m_shareList;
    UICollectionView* m_collection = nullptr;
    std::unique_ptr<OLPullControls> m_pull;
    ContestEmptyTipView* m_emptyTip = nullptr;
    bool m_answered = false;
};
