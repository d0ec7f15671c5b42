#pragma once
// PhotoListVC ("PhotoListVC" of "ChildrenPresentation"): the two-column grid of the contest entries of one channel
// of the baby-share manager (baby show role 4, hot mom role 20). It shows the manager's cached list at once,
// reloads the first page (200 entries; 400 for the baby-show ranking), follows the manager's count updates (a vote
// given in a cell shows in every list of the channel), and shows the contest's head banner above baby-show lists
// (as the grid's top inset, the banner scrolling with the entries). Pulled down it reloads the first page; pulled up
// past its end it appends the next page (or, with moreToRefresh, reloads the first). A channel with no entries once
// the service has answered shows the contest's empty tip. A tap on an entry opens its page, the invite button the
// canvass sheet. Its openers set the channel and the switches before its view loads.
#include "BabyShow/Contest/PresentationCellView.h"
#include "BabyShow/Contest/ui/ContestEmptyTipView.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLChannel.h"
#include "Share/HeadADView.h"

#include <QPointer>
#include <memory>

class OLNotification;

class PhotoListVC : public UIViewController,
                    public UICollectionViewDataSource,
                    public UICollectionViewDelegate,
                    public PresentationCellDelegate,
                    public SizeChangedDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("PresentationCell");
    // The entries a page asks for; the baby-show ranking's first page asks for kRankingPageCount.
    static constexpr int kPageCount = 200;
    static constexpr int kRankingPageCount = 400;
    PhotoListVC();
    ~PhotoListVC() override;

    const OLChannelPara& channelPara() const { return m_channel; }
    void setChannelPara(const OLChannelPara& p) { m_channel = p; }
    UIViewController* parentVC() const { return m_parentVC; }
    void setParentVC(UIViewController* vc) { m_parentVC = vc; }
    void setShowRank(bool s) { m_showRank = s; }
    bool showRank() const { return m_showRank; }
    void setMoreToRefresh(bool m) { m_moreToRefresh = m; }
    bool moreToRefresh() const { return m_moreToRefresh; }
    void setEnablePraise(bool e) { m_enablePraise = e; }
    void setEnableSendFlower(bool e) { m_enableSendFlower = e; }
    void setListTitle(const QString& t) { m_title = t; }

    UICollectionView* collectionView() const { return m_collection; }
    HeadADView* adView() const { return m_adView; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    CGSize itemSize() const { return m_itemSize; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    // The tip of an empty channel, in the grid under the banner; hidden while the channel has entries or no answer
    // has come yet.
    ContestEmptyTipView* emptyTip() const { return m_emptyTip; }
    // The first page count of this channel: 400 for the baby-show ranking, else 200.
    int firstPageCount() const;

    void refreshData() { requestShareList(); }
    void refreshHeaderView();
    void requestShareList();
    void requestMoreShareList();
    void refreshShareList();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override { return m_shareList.size(); }
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;
    void onTapBaby(const OLSharePtr& share) override;
    void onShareBaby(const OLSharePtr& share) override;
    void OnSizeChanged(UIView* header, const CGRect& rect) override;

    // Told of every scroll of the grid (the children screen moves its banner with it).
    std::function<void(UICollectionView*)> onScroll;

private:
    void requestListCallback(const OLAsyncResult& result);
    void onShareCommonUpdate(const OLNotification& notification);
    void layoutGrid();
    void refreshDone();
    void updateEmptyTip();

    OLChannelPara m_channel = OLChannelPara::initWithBaby(0);
    QPointer<UIViewController> m_parentVC;
    bool m_showRank = false;
    bool m_moreToRefresh = false;
    bool m_enablePraise = true;
    bool m_enableSendFlower = true;
    QString m_title;
    QList<OLSharePtr> m_shareList;
    HeadADView* m_adView = nullptr;
    UICollectionView* m_collection = nullptr;
    CGSize m_itemSize;
    UIEdgeInsets m_openerInset;
    std::unique_ptr<OLPullControls> m_pull;
    ContestEmptyTipView* m_emptyTip = nullptr;
    bool m_answered = false;
};
