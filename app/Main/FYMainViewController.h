#pragma once
// The home screen: the root of the home storyboard's navigation controller, built for a logged-out user as well.
// Two pages share one container (the family panel and the share list, each child created once); the portrait
// opens the side bar and a transparent hot area at the window's top right opens the relationship list, both
// behind the login prompt. It presents the call screen for outgoing and incoming calls (OLCallPresenter).
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/BaseViewController.h"

class OLCallPresenter;
class OLComment;
class OLError;
class OLNotification;
struct NSNotification;

// Whether the share page's new-content tip is hidden: it shows while there are unread comments, and for a
// logged-in user whose family feed is still empty.
bool OLShareTipHidden(OLLoginStatus loginStatus, int familyShareCount, int familyUnread, int anonymUnread);

// The feed a comment notice names: "匿名圈" for the anonymous feed (role 7), "亲友圈" for every other one.
QString OLCommentFeedName(int shareRole);

class FYMainViewController : public BaseUIViewController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagPasswordAlert = 213;

    FYMainViewController();
    ~FYMainViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Operations of the navigation interface.
    virtual void makeCall(const QString& callee, bool withVideo);
    void doMakeCall(const QString& callee, bool withVideo);
    virtual void showSharePage(int page);
    virtual void showFamilySharePage();
    void showAnonymSharePage();
    void showShareList();
    void showFamilyArrange();
    bool hasNewFamilyShare() const { return m_hasNewFamilyShare; }
    void setHasNewFamilyShare(bool v) { m_hasNewFamilyShare = v; }
    // The anonymous flag: a new anonymous post not yet looked at, or unread comment notices of the anonymous feed.
    // Setting it sets (or, when the page asks for its list, clears) the new post's part too.
    bool hasNewAnonymShare() const { return m_hasNewAnonymShare; }
    void setHasNewAnonymShare(bool v) { m_hasNewAnonymShare = m_newAnonymPost = v; }

    // Actions.
    void btnShareClicked();
    void btnBuddyListClicked();
    void btnSettingClicked();
    void btnFamilyListClicked();
    void btnMessageClicked();

    // What tests and screenshots read.
    int currentPage() const { return m_currentPage; }
    UIView* containerView() const { return m_containerView; }
    UIButton* btnShare() const { return m_btnShare; }
    UIButton* btnBuddyList() const { return m_btnBuddyList; }
    UIImageView* imageViewShareTip() const { return m_imageViewShareTip; }
    UIImageView* imgViewPortrait() const { return m_imgViewPortrait; }
    UIView* viewSettingBk() const { return m_viewSettingBk; }
    UIButton* messageButton() const { return m_messageButton; }
    UIViewController* shareListController() const { return m_shareListController; }
    UIViewController* familyArrangeVC() const { return m_familyArrangeVC; }
    OLCallPresenter* callPresenter() const { return m_calls; }
    UIViewController* talkVC() const;
    void showShareNewBadge();
    // The start-up prompts, run once per login when the home screen appears signed in: the address-book step
    // left unfinished, otherwise the reminder that launched the application.
    void tryShowCmtOrPrivicy();
    void tryShowPrivicy();

    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

private:
    void clearContainer();
    void stylePageButtons(UIButton* current, UIButton* other);
    void onLoginStatusChanged(const OLNotification& n);
    void onCallStatusChange(const OLNotification& n);
    void onShareEvent(const OLNotification& n);
    void onUnReadCountChanged(const OLNotification& n);
    void doCommentLocalNotificaiton(const OLComment& comment);
    void runStartPromptsOnce();
    void onMessageInfoNew(const OLNotification& n);
    void eventMessageReceived(const OLNotification& n);
    void viewSettingTapped();
    bool AsyncLoginWexin();
    void WeiXinLoginSuccessed(const NSNotification& n);
    void handleLoginError(const OLError* error);

    int m_currentPage = -1;
    bool m_hasNewFamilyShare = false;
    bool m_hasNewAnonymShare = false;
    bool m_newAnonymPost = false; // someone else's anonymous post came and the anonymous page has not asked since
    bool m_startPromptsRun = false; // for the current login
    OLCallPresenter* m_calls = nullptr;
    QPointer<UIButton> m_messageButton; // lives on the key window while the screen is visible
    QPointer<UIViewController> m_shareListController;
    QPointer<UIViewController> m_familyArrangeVC;
    UIView* m_containerView = nullptr;
    UIButton* m_btnShare = nullptr;
    UIButton* m_btnBuddyList = nullptr;
    UIImageView* m_imageViewShareTip = nullptr;
    UIImageView* m_imgViewPortrait = nullptr;
    UIView* m_viewSettingBk = nullptr;
};
