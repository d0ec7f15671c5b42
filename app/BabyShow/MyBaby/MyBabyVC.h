#pragma once
// The user's own contest entries: a two-column grid with the upload tile first and one cell per entry of the own
// channel of the contest (MyBabyVC: the opener's channel, by default the own baby-show entries; MyHotMomVC: always
// the own hot-mom entries). It shows the cached channel at once, reloads it from the service, follows the
// contest manager's list events, reloads the first page when pulled down and appends the next when pulled up past
// its end, publishes a new entry through the composer (no login prompt: the user has one to be here) and deletes an
// entry after the sheet "删除" / "取消".
#include "BabyShow/MyBaby/MyBabyCellView.h"
#include "Common/BaseViewController.h"
#include "Common/ShareTextViewParam.h"
#include "Manager/Model/OLChannel.h"
#include "uikit/UIKit.h"

#include <memory>
#include <optional>

class OLAsyncResult;
class OLNotification;
class OLError;

class MyBabyVC : public UIViewController,
                 public UICollectionViewDataSource,
                 public UICollectionViewDelegate,
                 public BabyPublishDelegate,
                 public BabyDeleteDelegate,
                 public ShareTextViewDelegate,
                 public UIActionSheetDelegate {
    Q_OBJECT
public:
    MyBabyVC();
    ~MyBabyVC() override;
    // The entries a page asks for.
    static constexpr int kPageCount = 200;

    // The channel listed; set by the opener before the view loads (a hot-mom channel from the hot-mom tab), or
    // named by the properties "showRole" and "userId".
    const std::optional<OLChannelPara>& channelPara() const { return m_channel; }
    void setChannelPara(const OLChannelPara& para) { m_channel = para; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    UICollectionView* collectionView() const { return m_collection; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    // The composer's hint of this screen's contest.
    virtual QString composerHint() const;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void requestShareList();
    void requestMoreShareList();
    void requestListCallback(const OLAsyncResult& result);
    void refreshShareList();
    void onShareUserUpdate(const OLNotification& notification);

    void publishPhoto() override;
    void publish(int kind, const ShareTextDataObject* data) override;
    void onBabyDelete(const OLSharePtr& share) override;
    void cbAsyncDeleteShare(const OLAsyncResult& result);
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;

protected:
    // Settles the channel when the view loads (the own baby-show entries unless the opener gave one).
    virtual void settleChannel();
    // Attaches the screen to the manager's events.
    virtual void registEvent();
    QString ownUserId() const;
    std::optional<OLChannelPara> m_channel;

private:
    void handleAsyncError(const OLError& error);
    CGSize itemSize();

    QList<OLSharePtr> m_shareList;
    UICollectionView* m_collection = nullptr;
    std::unique_ptr<OLPullControls> m_pull;
    OLSharePtr m_deleting;
};

// The own hot-mom entries (role 20, channel 1), whatever channel was set before its view loads. Its cells' taps
// and canvass work as in the contest lists.
class MyHotMomVC : public MyBabyVC {
    Q_OBJECT
public:
    MyHotMomVC();
    QString composerHint() const override;

protected:
    void settleChannel() override;
    void registEvent() override;
};
