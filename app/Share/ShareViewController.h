#pragma once
// The share container, scene "shareList" of the "Share" board: a top bar of four tabs (anonymous feed, the local
// groups under the area title, the message box, the found page) over a paged area holding the share world's
// pages, each made on its first showing and kept (SharePages.h makes them). The anonymous tab carries a dot for
// new anonymous content, the message tab the number of unread message-box entries, which also goes on the
// application's icon. The home screen embeds it and opens pages through showSharePage and friends; a pan to the
// right on the anonymous page opens the home screen's side bar.
#include "Common/BaseViewController.h"
#include "Manager/OLMessageInfo.h"

class OLNotification;

// The middle tab's area name: the short name of the account's area code when it has one, else the located
// city; a name of 4 characters or more keeps its first 3 followed by "…".
QString OLShareAreaName(const QString& areaShortName, const QString& locatedCity);
// The middle tab's title: "本地" alone without a name, else "本地(NAME)" with the name part small and grey and
// "本地" grey, or the selected orange when SELECTED.
NSAttributedString OLShareAreaTitle(const QString& areaName, bool selected);
// The message tab's number: chat entries (625 group, 655 person) count their unread messages, any other entry 1
// while unread; only the types the box keeps count.
int OLMessageBoxUnreadCount(const OLMessageInfoArray& entries);

class ShareViewController : public BaseUIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    // Page codes (`category`).
    static constexpr int kAnonym = 7, kFamily = 0, kGroups = 101, kGroupsMine = 1011, kMessageBox = 100,
                         kFound = 102, kBabyShow = 4;

    ShareViewController();
    ~ShareViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int category() const { return m_category; }
    // Set before the view loads: the page to open on (the home screen sets 7).
    Q_INVOKABLE void setCategory(int category) { m_category = category; }

    // Shows the page of CATEGORY (made when needed), then selects its tab.
    Q_INVOKABLE void showSharePage(int category);
    Q_INVOKABLE void showFamilySharePage() { showSharePage(kFamily); }
    Q_INVOKABLE void showAnonymSharePage() { showSharePage(kAnonym); }

    // Tab actions: the middle tab opens the groups, the right one the found page.
    void btnAnonymClicked() { showSharePage(kAnonym); }
    void btnFamilyClicked() { showSharePage(kGroups); }
    void btnMessageClicked() { showSharePage(kMessageBox); }
    void btnBabyShowClicked() { showSharePage(kFound); }

    // Selects the current page's tab and moves the indicator under it (0.3 s when animated).
    void initTopView(bool animated);
    // Slides the top bar out (HIDE) or back in (0.5 s when animated); a request while this screen's own slide
    // runs, or for the state the bar is in, does nothing.
    void hideTopView(bool hide, bool animated);
    bool isTopViewAnimating() const { return m_topViewAnimating; }

    void showShareNewBadge();
    void showMessageBoxUnReadBadge();

    void scrollViewDidScroll(UIScrollView* scrollView) override;
    // A pan the anonymous page did not use, by the finger's TRAVEL: far enough to the right, while that page is
    // shown, it opens the home screen's side bar.
    void anonymPagePanned(const CGPoint& travel);

    // What tests and screenshots read.
    UIView* viewTop() const { return m_viewTop; }
    UIView* viewTopic() const { return m_viewTopic; }
    UIScrollView* scrollViewContainer() const { return m_scrollViewContainer; }
    UIButton* btnAnoym() const { return m_btnAnoym; }
    UIButton* btnFamily() const { return m_btnFamily; }
    UIButton* btnMessage() const { return m_btnMessage; }
    UIButton* btnBabyShow() const { return m_btnBabyShow; }
    UILabel* familyTitleLabel() const { return m_familyTitle; }
    UIImageView* imageviewAnonyNew() const { return m_imageviewAnonyNew; }
    UIImageView* imageviewFamilyNew() const { return m_imageviewFamilyNew; }
    UIViewController* anonymFilterController() const { return m_anonymFilterController; }
    UIViewController* familyController() const { return m_familyController; }
    UIViewController* groupController() const { return m_groupController; }
    UIViewController* messageController() const { return m_messageController; }
    UIViewController* shareFoundController() const { return m_shareFoundController; }
    UIViewController* babyShowVC() const { return m_babyShowVC; }
    // The page in front at the current offset.
    UIViewController* currentPage() const;

private:
    void onShareUpdate(const OLNotification& n);
    void onLoginStatusChanged(const OLNotification& n);
    void onMessageInfoUpdate(const OLNotification& n);
    void onLocationChanged(const OLNotification& n);
    void updateAreaTitle();
    // Makes the page once (MAKE), adds it at slot SLOT, brings it to the front and scrolls to its slot.
    UIViewController* showPage(QPointer<UIViewController>& page, UIViewController* (*make)(), int slot, bool underTopBar);
    void layoutPages();

    int m_category = kAnonym;
    bool m_topViewAnimating = false; // this screen's own top-bar slide
    UIView* m_viewTop = nullptr;
    UIView* m_viewContainer = nullptr;
    UIScrollView* m_scrollViewContainer = nullptr;
    UIButton* m_btnAnoym = nullptr;
    UIButton* m_btnFamily = nullptr;
    UIButton* m_btnMessage = nullptr;
    UIButton* m_btnBabyShow = nullptr;
    UILabel* m_familyTitle = nullptr;
    UIView* m_viewTopic = nullptr;
    UIImageView* m_imageviewAnonyNew = nullptr;
    UIImageView* m_imageviewFamilyNew = nullptr;
    QPointer<UIViewController> m_anonymFilterController;
    QPointer<UIViewController> m_familyController;
    QPointer<UIViewController> m_groupController;
    QPointer<UIViewController> m_messageController;
    QPointer<UIViewController> m_shareFoundController;
    QPointer<UIViewController> m_babyShowVC;
    QString m_areaName;
};
