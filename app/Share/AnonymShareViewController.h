#pragma once
// AnonymShareViewController (scene "anonymshare" of "Share"): the anonymous feed (role 7) over the share list
// table. One class, three modes fixed before the view loads: the feed of one channel (`para`: newest, hot or the
// hourly list, everyone or women only); one user's own list ("shareUserID", newest first, shares with unread new
// comments in front); or one share on its own page ("share", the comment bar open with its alias strip).
//
// Everything that writes (posting, commenting, praise, deleting, the long-press menu, report and block) asks for
// a login first with the anonymous feed's prompt. Comments go out under the user's alias when chosen, may allow
// contact and may be forwarded into the feed at once. A report shows "已举报" only when the service took it, else
// the service's text. The composer's forward kind is not sent here: it is logged and the user is told.
#include "Common/OLShareServices.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Share/NewShareListViewController.h"
#include "uikit/UIKit.h"

#include <QPointer>

class OLAsyncResult;
class OLNotification;

class AnonymShareViewController : public UIViewController,
                                  public ShareListViewControllerDelegate,
                                  public ShareTextViewDelegate,
                                  public UIActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kCommentPageSize = 500;

    AnonymShareViewController();
    ~AnonymShareViewController() override;

    // Set before the view loads (the navigation hands them as the properties "share" and "shareUserID").
    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& s) { m_share = s; }
    const QString& shareUserID() const { return m_shareUserID; }
    void setShareUserID(const QString& v) { m_shareUserID = v; }
    OLChannelPara& para() { return m_para; }
    NewShareListViewController* shareListController() const { return m_list; }

    void refreshShareList();
    // Reloads the page's channel from the service.
    void requestShareListData() { requestShareList(); }
    // The shares the table shows in the current mode.
    QList<OLSharePtr> getShareList() const;

    UIView* viewContainer = nullptr;
    UIView* viewShareTip = nullptr;
    UILabel* lblShareTip = nullptr;
    UIView* viewBottom = nullptr;
    UIButton* btnMine = nullptr;
    UIButton* btnPublishNewShare = nullptr;
    // The strip over the comment bar: the alias button (and its edit button) and the two check buttons.
    UIView* viewInputTop = nullptr;
    UIView* viewAlias = nullptr;
    UIButton* btnUseAlias = nullptr;
    UIButton* btnEditAlias = nullptr;
    UIButton* btnShareForward = nullptr;
    UIButton* btnAllowAddFriend = nullptr;

    void btnPublishNewShareClicked();
    void btnMineClicked();
    void btnUseAliasClicked();
    void btnEditAliasClicked();
    void btnShareForwardClicked() { checkButtonClicked(btnShareForward); }
    void btnAllowAddFriendClicked() { checkButtonClicked(btnAllowAddFriend); }
    void reportCurrentShare();
    // The filter: a women-only and order panel (scene "SelectFilterAllVC" of "SelectFilter") for a woman's account,
    // a sheet of the three orders for anyone else.
    void btnFilterPressed();
    // What the panel chose (condition 0 everyone, 1 women only; order 0 hourly, 1 newest, 2 hot; -1 keeps either):
    // the page's channel follows and reloads. The panel calls it on its "filterTarget".
    Q_INVOKABLE void filterChosen(int condition, int order);

    // ShareListViewControllerDelegate
    void requestShareList() override;
    void requestMoreShareList() override;
    int getRealtimeCommentCount() override;
    void clickRealtimeTip() override;
    void showChatInputBar(bool shown) override;
    void transmitShare(const OLSharePtr& share, const UIImage& thumbnail) override;
    bool answersDeleteShare() const override { return true; }
    void deleteShare(const OLSharePtr& share) override;
    bool answersPraiseShare() const override { return true; }
    void praiseShare(const OLSharePtr& share) override;
    bool commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content) override;
    bool prepareCommentShare(const OLSharePtr& share, const OLCommentPtr& replay) override;
    void deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment) override;
    void reportShare(const OLSharePtr& share, const OLCommentPtr& comment) override;
    void blockShare(const OLSharePtr& share, const OLCommentPtr& comment) override;
    bool prepareShowShareLongPressedSheet(const OLSharePtr& share, const OLCommentPtr& comment) override;
    void showShareDetail(const OLSharePtr& share) override;
    void sortShareCommentlist(const OLSharePtr& share) override;

    // ShareTextViewDelegate
    void publish(int kind, const ShareTextDataObject* data) override;

    // UIActionSheetDelegate: the report sheet of a share's page and the block confirmations.
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    // Asks the service for the page's list (its share and comments on a share's own page).
    void reloadShareList();
    enum class Mode { Feed, OwnList, SingleShare };
    Mode mode() const;
    QList<OLSharePtr> getShareUserList() const;
    void requestShareInfo(bool simpleRefresh);
    void showShareTip();
    void updateUIAliasView();
    void checkButtonClicked(UIButton* button);
    void styleCheckButton(UIButton* button);
    // Runs DOING once the user is logged in (asking first when not).
    void afterLogin(std::function<void()> doing, const QString& title = QString());
    void sendReport(const OLSharePtr& share, const OLCommentPtr& comment, int type);
    void cbRefresh(const OLAsyncResult& r);
    void cbChanged(const OLAsyncResult& r);
    void cbReported(const OLAsyncResult& r);
    void alertError(const OLAsyncResult& r);
    void onRefreshEvent(const OLNotification& n);

    OLSharePtr m_share;
    QString m_shareUserID;
    OLChannelPara m_para = OLChannelPara::initWithAnony(0, -1);
    NewShareListViewController* m_list = nullptr;
    // What the open sheet is about.
    UIActionSheet* m_reportSheet = nullptr;
    UIActionSheet* m_blockSheet = nullptr;
    UIActionSheet* m_filterSheet = nullptr;
    QPointer<UIViewController> m_filterAllVC;
    OLSharePtr m_sheetShare;
    OLCommentPtr m_sheetComment;
};
