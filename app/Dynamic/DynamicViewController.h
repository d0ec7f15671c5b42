#pragma once
// DynamicViewController: the older timeline of the family feed. It shows the cached list of the family's channel 0
// (every relative's shares) as posts (DynamicData) in post cells, rebuilt from the cache each time it comes on
// screen and after every successful refresh, load-more, comment, like and change event. Pulling down refreshes 20
// (a refresh that leaves fewer than 20 shares takes the pull-down control away for the page's life), pulling up
// loads 10 more. A post's comment button, or a tap on one of its comments ("回复%@："), opens the input bar; the like
// button praises the post with its author taken from the row's share (a refusal shows its error); the play button
// opens the player; the forward button opens the posting screen over the share's video; the bar's right button
// records a new video and opens the posting screen over it. It is the initial screen of the "Dynamic" storyboard,
// in a navigation controller, presented by MainViewController::showDynamic; its back button dismisses it.
#include "Common/BaseViewController.h"
#include "Dynamic/DynamicData.h"
#include "Dynamic/DynamicInputViewController.h"
#include "Manager/Model/OLChannel.h"

#include <memory>

class OLAsyncResult;
class OLNotification;
class WeiboView;

class DynamicViewController : public BaseUIViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public WeiboDelegate,
                              public DynamicInputViewDelegate {
    Q_OBJECT
public:
    explicit DynamicViewController(QObject* parent = nullptr);
    ~DynamicViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void initData();
    void loadCommonShareDataFrom(const QList<OLSharePtr>& shares);
    DynamicDataPtr getDataByShareObjectId(const QString& objectId) const;
    void refreshCommonShareList(int count);
    void loadMoreCommonShareList(int count);
    void refreshDone();
    void showTextView(const QString& videoFileName);
    void btnBackClicked();
    void btnNewDynamicClicked();

    void asyncCallbackGetShareListCommonRefresh(const OLAsyncResult& result);
    void asyncCallbackGetShareListCommonMore(const OLAsyncResult& result);
    void asyncCallbackAddComment(const OLAsyncResult& result);
    void asyncCallbackPraiseShare(const OLAsyncResult& result);
    void onShareCommonUpdate(const OLNotification& n);

    // WeiboDelegate
    void updateWeibo(UITableViewCell* cell, WeiboContentView* view) override;
    void doWeibo(const QString& action, const ObjDataList& params) override;
    // DynamicInputViewDelegate
    void sendMessage(const QString& text, const ObjDataList& params) override;

    // Table
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_datas.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView*) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    const QList<DynamicDataPtr>& datas() const { return m_datas; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    DynamicInputViewController* inputViewController() const { return m_input; }

    WeiboView* weiboView = nullptr;
    UIView* inputContainer = nullptr;
    UIButton* btnNewDynamic = nullptr;

private:
    void dropRefreshHeader();
    // The posting screen over a recorded file (new post) or a video share (forward).
    void pushTextView(const QString& videoFileName, const OLSharePtr& share);
    void showError(const OLAsyncResult& result);

    QList<DynamicDataPtr> m_datas;
    DynamicInputViewController* m_input = nullptr;
    std::unique_ptr<OLPullControls> m_pull;
    OLChannelPara m_channelpara;
};
