#pragma once
// The family action panel of the home screen: four pages that scroll sideways, each with a tip and an action
// button whose texts follow the state (a confirmed relative, a bound television), and six function buttons
// (share, talk, reminder; anonymity, add family, bind TV). Every action that needs an account asks for a login
// first. The panel posts the composer's pictures and videos to the family feed and, once a post is done, shows
// the home screen's family feed page. The visitor flag shows while logged out; the add-family red dot while
// logged in without a relative (televisions do not count). Each panel places its pages once, on its first
// appearance.
#include "Common/BaseViewController.h"
#include "Common/OLShareServices.h"

class FamilyArrangeView;
class OLAsyncResult;
class OLNotification;

class FamilyArrangeViewController : public BaseUIViewController,
                                    public UIScrollViewDelegate,
                                    public UIActionSheetDelegate,
                                    public ShareTextViewDelegate {
    Q_OBJECT
public:
    enum FunctionTag { TagShare = 0, TagTalk, TagRemind, TagAnonymity, TagAddFamily, TagBindTV };

    ~FamilyArrangeViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    FamilyArrangeView* panelView() const { return m_panel; }
    int scrollPageIndex() const { return m_scrollPageIndex; }

    // The page texts for scrollPageIndex (configPage), the red dot, the page pictures.
    void configPage();
    void updateAddFamilyReddot();
    void loadImages();
    void doImageAction();
    void showRelationList();
    void showShareActionSheet();

    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) override;
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;
    // The composer's post: kind 2 every chosen picture in one family post, kind 3 the video; nothing else.
    void publish(int kind, const ShareTextDataObject* data) override;

private:
    void layoutForScreen();
    void functionDown(UIButton* button);
    void functionUp(UIButton* button, bool inside);
    void runFunction(int tag);
    void startPost(const QString& mode);
    void showRemindList();
    void cbPublished(const OLAsyncResult& result);
    void onLoginStatusChanged(const OLNotification& n);
    void OnEventBuddyLsChanged(const OLNotification& n);
    bool hasConfirmedBuddy() const;
    bool hasBoundTV() const;
    bool loggedIn() const;
    // Runs BLOCK once the user is logged in (at once when they are), the prompt over CALLER.
    void tryLogin(UIViewController* caller, const QString& title, const QString& icon, std::function<void()> block);

    FamilyArrangeView* m_panel = nullptr;
    int m_scrollPageIndex = 0;
    bool m_pagesPlaced = false;
};
