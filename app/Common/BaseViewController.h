#pragma once
// What every screen shares at its edges: the buddy and callback switch of every controller and its back button
// (UIViewController(BaseViewController)), the base screens, the pull-to-refresh table, the side bar of the home
// root (UIViewController(SideBar)), the gesture-filtering navigation controller, tab-bar hiding, the bar-item
// spacing of UINavigationItem(Orvale) and block operations (NSObject(PerformBlock)).
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

#include <QPointer>
#include <functional>
#include <memory>

// --- UIViewController(BaseViewController)
OLBuddyPtr buddy(const UIViewController* vc);
void setBuddy(UIViewController* vc, const OLBuddyPtr& buddy);
bool invokeCallback(const UIViewController* vc);
void setInvokeCallback(UIViewController* vc, bool invoke);
// A back button "返回" on screens that are not the root of their stack; a tap pops one level, animated.
void initBackButton(UIViewController* vc);

// --- UINavigationItem(Orvale): custom-view bar items get a -12 point fixed space before them (system 7 and later).
void OLInstallBarItemSpacing();

class BaseUIViewController : public UIViewController {
    Q_OBJECT
public:
    using UIViewController::UIViewController;
    void viewDidLoad() override;
    // A white, centred label of size 20 as the title view.
    void initNavigationTitle();
    void setTitle(const QString& title) override;
};

class BaseTableViewController : public UITableViewController {
    Q_OBJECT
public:
    explicit BaseTableViewController(UITableViewStyle style = UITableViewStylePlain) : UITableViewController(style) {}
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
};

// The pull-down (header) and pull-up (footer) refresh controls of a list (a table or a grid).
class OLRefreshView : public UIView {
    Q_OBJECT
public:
    enum State { Pulling = 1, Normal = 2, Refreshing = 3 };
    explicit OLRefreshView(bool header);
    bool isHeader() const { return m_header; }
    State state() const { return m_state; }
    void setState(State s);
    UILabel* statusLabel() const { return m_status; }
    UILabel* lastUpdateTimeLabel() const { return m_time; }
    void endRefreshing();

private:
    bool m_header;
    State m_state = Normal;
    UILabel* m_status;
    UILabel* m_time;
};

// The two pull controls of a scrolled list (a table's rows or a grid's cells): the pull-down control above the
// content and the pull-up control below it, with their texts for each state ("下拉可以刷新", "松开立即刷新", "正在刷新";
// "上拉加载更多", "松开立即加载", "正在加载"). The list's screen hands over its scroll and drag reports; a control pulled
// past 60 points and let go starts refreshing and BEGIN is told which one. done() ends both.
class OLPullControls {
public:
    OLPullControls(UIScrollView* list, std::function<void(OLRefreshView*)> begin);
    // REFRESH when the pull-down control starts, MORE when the pull-up one does.
    OLPullControls(UIScrollView* list, std::function<void()> refresh, std::function<void()> more);
    ~OLPullControls();
    OLPullControls(const OLPullControls&) = delete;
    OLPullControls& operator=(const OLPullControls&) = delete;
    OLRefreshView* header() const { return m_header; }
    OLRefreshView* footer() const { return m_footer; }
    void scrolled(UIScrollView* sv);
    void endDragging();
    void done();
    // Takes the pull-down control away for good; the pull-up control keeps working.
    void removeHeader();
    static void showState(OLRefreshView* control, int state);

private:
    void place();
    QPointer<UIScrollView> m_list;
    // The controls live in the list's view, which may go before the screen does.
    QPointer<OLRefreshView> m_header;
    QPointer<OLRefreshView> m_footer;
    std::function<void(OLRefreshView*)> m_begin;
};

class BaseDragTableVC : public UITableViewController {
    Q_OBJECT
public:
    explicit BaseDragTableVC(UITableViewStyle style = UITableViewStylePlain) : UITableViewController(style) {}
    ~BaseDragTableVC() override;
    void viewDidLoad() override;
    virtual void asyncRequestDataRefresh() {}
    virtual void asyncRequestDataMore() {}
    void refreshDone();
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

private:
    std::unique_ptr<OLPullControls> m_pull;
};

// The side bar: a full-view layer over its host holding the menu controller, opened and closed by showHideSidebar.
// Its panel is frosted glass: as it opens, the host's view under it is photographed once, blurred and darkened, and
// the panel shows the part of that picture that lies under it (the backdrop moves against the panel as it slides,
// so the picture stays where the screen was and sliding costs no new blur).
class OLSideBarController : public UIViewController {
    Q_OBJECT
public:
    // How strong the frost is: the blur's radius in points and the dark laid over it (the bar's black background at
    // this opacity, so the menu's light texts keep their contrast).
    static constexpr CGFloat kBlurRadius = 12;
    static constexpr qreal kTintAlpha = 0.6;
    // The panel's share of the host's width.
    static constexpr CGFloat kPanelShare = 0.8;

    explicit OLSideBarController(UIViewController* menu);
    void loadView() override;
    void viewWillLayoutSubviews() override;
    void showHideSidebar();
    bool isOpen() const { return m_open; }
    UIView* contentView() const { return m_content; }
    // The blurred picture of the screen under the bar, inside the panel; empty until the bar first opens.
    UIImageView* backdropView() const { return m_backdrop; }

private:
    void apply(bool animated);
    void takeBackdrop();
    UIViewController* m_menu;
    UIView* m_content = nullptr;
    UIImageView* m_backdrop = nullptr;
    UIView* m_dim = nullptr;
    bool m_open = false;
};

// --- UIViewController(SideBar)
void addLeftSideBar(UIViewController* host, UIViewController* menu);
void enableLeftSideBar(UIViewController* host);
void disableLeftSideBar(UIViewController* host);
OLSideBarController* leftSideBar(const UIViewController* host);

class SideNavigationController : public UINavigationController, public UIGestureRecognizerDelegate {
    Q_OBJECT
public:
    explicit SideNavigationController(UIViewController* root = nullptr);
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, const CGPoint&) override { return true; }
    // No back-swipe while the allow list or the bound-television list is on top.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer*) override;
};

// --- UITabBarController(HideTabBar)
bool isTabBarHidden(UITabBarController* tbc);
void setTabBarHidden(UITabBarController* tbc, bool hidden, bool animated = false);

// --- NSObject(PerformBlock): the block runs later unless TARGET has gone by then.
void performBlock(QObject* target, OLBlock block, NSTimeInterval delay);
void performBlockInBackground(OLBlock block);
void performBlockOnMainThread(OLBlock block, bool waitUntilDone);
void fireBlock(const OLBlock& block);

// Whether VC is the screen named CLASS_NAME (its class, or the placeholder standing for that scene).
bool OLIsScreen(const UIViewController* vc, const char* className, const QString& sceneIdentifier);
