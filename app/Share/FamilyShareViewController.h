#pragma once
// FamilyShareViewController (scene "familyshare" of "Share"): the family feed, the shares of the user's relatives
// (family channel 0) with their comments in the share list table, a banner over the rows and a publish button at
// the foot; or, with a share set before it loads, that one family share on its own page (the table's detail mode,
// the comment bar always open, no banner and no button). The feed opens on the cached channel and asks the
// service when pulled down, when a new share is announced and, on a share's own page, at once.
//
// Publishing goes through the share composer ("ShareTextView"): pictures and videos are posted, optionally to the
// anonymous feed too, and a forward (the composer opened on a share) is posted with the user's words; a text alone
// is refused with an alert. Votes on a family share forwarding a contest entry
// go to the entry in its own role.
#include "Common/OLShareServices.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Share/HeadADView.h"
#include "Share/NewShareListViewController.h"
#include "uikit/UIKit.h"

class OLAsyncResult;
class OLNotification;

class FamilyShareViewController : public UIViewController, public ShareListViewControllerDelegate, public ShareTextViewDelegate,
                                  public SizeChangedDelegate {
    Q_OBJECT
public:
    FamilyShareViewController();
    ~FamilyShareViewController() override;

    // The share of a share's own page; set before the view loads.
    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& s) { m_share = s; }
    NewShareListViewController* shareListController() const { return m_list; }

    void refreshShareList();
    void btnPublishNewShareClicked();

    UIView* viewContainer = nullptr;
    UIView* viewShareTip = nullptr;
    UIImageView* imageviewShareTip = nullptr;
    UIImageView* imageviewShareTip2 = nullptr;
    UILabel* lblShareTip = nullptr;
    UIView* viewBottom = nullptr;
    UIButton* btnPublishNewShare = nullptr;

    // ShareListViewControllerDelegate
    void requestShareList() override;
    void requestMoreShareList() override;
    int getRealtimeCommentCount() override;
    void clickRealtimeTip() override;
    void transmitShare(const OLSharePtr& share, const UIImage& thumbnail) override;
    bool answersDeleteShare() const override { return true; }
    void deleteShare(const OLSharePtr& share) override;
    bool answersPraiseShare() const override { return true; }
    void praiseShare(const OLSharePtr& share) override;
    bool commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content) override;
    void deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment) override;
    void voteShare(const OLSharePtr& share) override;

    // ShareTextViewDelegate
    void publish(int kind, const ShareTextDataObject* data) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void onShareUpdate(const OLNotification& n);
    void onShareCommonNew(const OLNotification& n);
    void onRealTimeCommentUpdate(const OLNotification& n);
    void cbRefreshed(const OLAsyncResult& r);
    void cbShareInfo(const OLAsyncResult& r);
    void cbChanged(const OLAsyncResult& r);
    void cbVoted(const OLAsyncResult& r);
    void cbForwarded(const OLAsyncResult& r);
    void alertError(const OLAsyncResult& r);
    void openComposer(const OLSharePtr& forwarded);
    // The banner's rows came or went: the table lays out under it, and the empty feed's tip stands below it.
    void OnSizeChanged(UIView* header, const CGRect& rect) override;
    void layoutShareTip();

    OLSharePtr m_share;
    NewShareListViewController* m_list = nullptr;
    OLChannelPara m_channelPara = OLChannelPara::initWithFamily(0);
};

// The header over a feed's rows for the feed of ROLE (its banners and unread bar), sized through DELEGATE.
HeadADView* OLMakeShareBanner(int role, SizeChangedDelegate* delegate);
// The bar across the foot of ROOT (ShareStyle::kPublishBarHeight high, kept at the bottom) with one wide button
// titled TITLE in the publish look; answers the button, and the bar through BAR_OUT when given.
UIButton* OLMakeFeedFootButton(UIView* root, const QString& title, UIView** barOut = nullptr);
