#pragma once
// ShowShareViewController (scene "babyShow" of "Share"): the page of the two photo contests, baby show (role 4)
// and hot mom (role 20), over the share list table. Two modes, fixed when the view loads:
//   album  ("shareUserID" set): that entrant's entries of the contest "shareRole" that are shown (status 1), in the
//          order of the contest manager's one-user channel; a "share" handed too stays in sight as the last row
//          when the channel lacks it. Title "相册". The entrant's own album offers a new contest photo (the
//          new-share panel with its photo button only), posted in the page's contest.
//   detail (a "share" without a user): that entry with its comments; title "宝宝秀详情" or "辣妈秀详情".
// Votes ("拉票" invites votes for the entry), comments, deleting, reports and the comment order go to the contest
// manager; a vote or a comment reload shows the waiting overlay, hidden again when its answer comes or at once
// when it cannot be sent. A report shows "已举报" only when the service took it, a failed delete its error.
#include "Base/OLError.h"
#include "Common/ShareTextViewParam.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Share/NewShareListViewController.h"
#include "Share/ShareButtonView.h"
#include "uikit/UIKit.h"

class OLAsyncResult;
class OLNotification;

class ShowShareViewController : public UIViewController,
                                public ShareListViewControllerDelegate,
                                public ShareTextViewDelegate,
                                public ShareButtonViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kCommentPageSize = 500;

    ShowShareViewController();
    ~ShowShareViewController() override;

    // Set before the view loads (the navigation hands them as the properties "share", "shareUserID", "shareRole").
    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& s) { m_share = s; }
    const QString& shareUserID() const { return m_shareUserID; }
    void setShareUserID(const QString& v) { m_shareUserID = v; }
    int shareRole() const { return m_shareRole; }
    void setShareRole(int v) { m_shareRole = v; }
    const OLChannelPara& channelPara() const { return m_channelPara; }
    NewShareListViewController* shareListController() const { return m_list; }
    // The new-share panel of the own album (hidden on every other page).
    ShareButtonView* shareButtonView() const { return m_shareButtons; }

    // The shares the table shows in the current mode.
    QList<OLSharePtr> getShareList() const;
    void refreshShareList();

    // ShareListViewControllerDelegate
    void requestShareList() override;
    void requestMoreShareList() override;
    void transmitShare(const OLSharePtr& share, const UIImage& thumbnail) override;
    bool answersDeleteShare() const override { return true; }
    void deleteShare(const OLSharePtr& share) override;
    bool answersPraiseShare() const override { return true; }
    void praiseShare(const OLSharePtr& share) override;
    bool commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content) override;
    bool prepareCommentShare(const OLSharePtr& share, const OLCommentPtr& replay) override;
    void deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment) override;
    void reportShare(const OLSharePtr& share, const OLCommentPtr& comment) override;
    bool showSharePictures(const OLSharePtr& share, int index) override;
    void sortShareCommentlist(const OLSharePtr& share) override;

    // ShareButtonViewDelegate: the photo button of the own album.
    void doNewPhoto() override;
    // ShareTextViewDelegate
    void publish(int kind, const ShareTextDataObject* data) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    bool isAlbum() const { return !m_shareUserID.isEmpty(); }
    bool isOwnAlbum() const;
    // Runs DOING once the user is logged in, asking with TITLE first when not.
    void afterLogin(const QString& title, std::function<void()> doing);
    void onShareUpdate(const OLNotification& n);
    void onShareCommonNew(const OLNotification& n);
    void onRealTimeCommentUpdate(const OLNotification& n);
    void cbListed(const OLAsyncResult& r);
    void cbShareInfo(const OLAsyncResult& r);
    void cbVoted(const OLAsyncResult& r);
    void cbPraiseTakenBack(const OLAsyncResult& r);
    void cbCommented(const OLAsyncResult& r);
    void cbDeleted(const OLAsyncResult& r);
    void cbReported(const OLAsyncResult& r);
    void cbCommentsReloaded(const OLAsyncResult& r);
    void cbPosted(const OLAsyncResult& r);
    void cbForwarded(const OLAsyncResult& r);
    void handleAsyncError(const OLError& error);
    void hideWaiting();

    OLSharePtr m_share;
    QString m_shareUserID;
    int m_shareRole = 4;
    OLChannelPara m_channelPara = OLChannelPara::initWithBaby(1);
    NewShareListViewController* m_list = nullptr;
    ShareButtonView* m_shareButtons = nullptr;
};
