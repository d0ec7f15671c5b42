#include "BaseViewController.h"

#include "Base/OLMainThread.h"
#include "Common/OLStyle.h"
#include "uikit/UIImage+ImageEffects.h"
#include "uikit/UIImageView.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace {
constexpr const char* kBuddyKey = "buddy";
constexpr const char* kSideBarKey = "leftSideBar";
} // namespace

OLBuddyPtr buddy(const UIViewController* vc) { return vc ? vc->associatedObject(kBuddyKey).value<OLBuddyPtr>() : nullptr; }

void setBuddy(UIViewController* vc, const OLBuddyPtr& b)
{
    if (vc)
        vc->setAssociatedObject(kBuddyKey, b ? QVariant::fromValue(b) : QVariant());
}

bool invokeCallback(const UIViewController* vc) { return vc && vc->invokeCallback(); }

void setInvokeCallback(UIViewController* vc, bool invoke)
{
    if (vc)
        vc->setInvokeCallback(invoke);
}

void initBackButton(UIViewController* vc)
{
    UINavigationController* nav = vc ? vc->navigationController() : nullptr;
    if (!nav || nav->viewControllers().size() < 2)
        return;
    // The one back-button look: the bar's tint, so that it reads on the light bar the application sets at launch.
    UIButton* button = OLStyleBackButton();
    QPointer<UIViewController> screen(vc);
    button->addTarget(vc, [screen](UIControl*) {
        if (screen && screen->navigationController())
            screen->navigationController()->popViewControllerAnimated(true);
    }, UIControlEventTouchUpInside);
    vc->navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(button));
}

void OLInstallBarItemSpacing()
{
    UINavigationItem::setSideItemSetter([](UINavigationItem* item, UIBarButtonItem* bar, bool left) {
        QList<UIBarButtonItem*> items;
        if (bar && bar->customView() && UIDevice::currentDevice()->systemVersion().toDouble() >= 7.0) {
            auto* space = new UIBarButtonItem(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
            space->setWidth(-12);
            items = {space, bar};
        } else if (bar) {
            items = {bar};
        }
        if (left)
            item->setLeftBarButtonItems(items);
        else
            item->setRightBarButtonItems(items);
    });
}

namespace {
// Storyboard items pass through the application-wide item setter once the screen has loaded.
void reapplyBarItems(UIViewController* vc)
{
    UINavigationItem* item = vc->navigationItem();
    const auto left = item->leftBarButtonItems();
    const auto right = item->rightBarButtonItems();
    if (left.size() == 1)
        item->setLeftBarButtonItem(left.first());
    if (right.size() == 1)
        item->setRightBarButtonItem(right.first());
    if (UINavigationController* nav = vc->navigationController())
        nav->navigationBar()->setTranslucent(true);
}
} // namespace

void BaseUIViewController::viewDidLoad() { reapplyBarItems(this); }

void BaseUIViewController::initNavigationTitle()
{
    auto* label = new UILabel(CGRect(0, 0, 100, 44));
    // The bar is light (its tint is set at launch), so the title is in the primary text colour.
    label->setTextColor(OLPalette::textPrimary());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(OLType::font(OLType::kTitle));
    label->setBackgroundColor(OLPalette::clear());
    navigationItem()->setTitleView(label);
}

void BaseUIViewController::setTitle(const QString& title)
{
    if (auto* label = qobject_cast<UILabel*>(navigationItem()->titleView())) {
        label->setText(title);
        return;
    }
    UIViewController::setTitle(title);
}

void BaseTableViewController::viewDidLoad() { reapplyBarItems(this); }

// --- pull to refresh

OLRefreshView::OLRefreshView(bool header) : UIView(CGRect(0, 0, 320, 60)), m_header(header)
{
    m_status = new UILabel(CGRect(0, 10, 320, 20));
    m_status->setTextAlignment(NSTextAlignmentCenter);
    m_status->setFont(OLCommonStyle::refreshStatusFont());
    m_status->setTextColor(OLPalette::textSecondary());
    m_status->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_time = new UILabel(CGRect(0, 32, 320, 18));
    m_time->setTextAlignment(NSTextAlignmentCenter);
    m_time->setFont(OLCommonStyle::refreshTimeFont());
    m_time->setTextColor(OLPalette::textPlaceholder());
    m_time->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(m_status);
    addSubview(m_time);
}

void OLRefreshView::setState(State s) { m_state = s; }

void OLRefreshView::endRefreshing() { m_state = Normal; }

namespace {
// A list tells its scroller of a new content range (rows that grew or went, a new inset) with a prepare event while
// a finger holds it or it still moves. The pull controls look again then, as they do on a scroll: content that grew
// under a pull is no longer pulled past its end, and the pull-up control moves to the new end.
class PullRangeWatch : public QObject {
public:
    PullRangeWatch(OLPullControls* controls, QObject* owner) : QObject(owner), m_controls(controls) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::ScrollPrepare)
            if (auto* list = qobject_cast<UIScrollView*>(watched))
                m_controls->scrolled(list);
        return false;
    }

private:
    OLPullControls* m_controls;
};
} // namespace

OLPullControls::OLPullControls(UIScrollView* list, std::function<void(OLRefreshView*)> begin)
    : m_list(list), m_header(new OLRefreshView(true)), m_footer(new OLRefreshView(false)), m_begin(std::move(begin))
{
    list->addSubview(m_header);
    list->addSubview(m_footer);
    showState(m_header, OLRefreshView::Normal);
    showState(m_footer, OLRefreshView::Normal);
    place();
    // The watch goes with the pull-up control, which these controls delete when they go (and the list when it does).
    list->installEventFilter(new PullRangeWatch(this, m_footer));
}

OLPullControls::OLPullControls(UIScrollView* list, std::function<void()> refresh, std::function<void()> more)
    : OLPullControls(list, [refresh = std::move(refresh), more = std::move(more)](OLRefreshView* control) {
          const auto& start = control->isHeader() ? refresh : more;
          if (start)
              start();
      })
{
}

OLPullControls::~OLPullControls()
{
    for (OLRefreshView* c : {m_header.data(), m_footer.data()})
        if (c) {
            c->removeFromSuperview();
            delete c;
        }
}

void OLPullControls::place()
{
    UIScrollView* t = m_list;
    if (!t)
        return;
    const CGFloat w = t->frame().width();
    if (m_header)
        m_header->setFrame(CGRect(0, -60, w, 60));
    // Just below what the list shows when scrolled to its end (its bottom inset included).
    if (m_footer)
        m_footer->setFrame(CGRect(0, t->maximumContentOffset().y() + t->frame().height(), w, 60));
}

void OLPullControls::showState(OLRefreshView* control, int state)
{
    const bool h = control->isHeader();
    switch (state) {
    case OLRefreshView::Pulling: control->statusLabel()->setText(h ? QStringLiteral("松开立即刷新") : QStringLiteral("松开立即加载")); break;
    case OLRefreshView::Normal: control->statusLabel()->setText(h ? QStringLiteral("下拉可以刷新") : QStringLiteral("上拉加载更多")); break;
    case OLRefreshView::Refreshing: control->statusLabel()->setText(h ? QStringLiteral("正在刷新") : QStringLiteral("正在加载")); break;
    default: return;
    }
    control->setState(OLRefreshView::State(state));
}

void OLPullControls::removeHeader()
{
    if (!m_header)
        return;
    m_header->removeFromSuperview();
    delete m_header.data();
}

void OLPullControls::scrolled(UIScrollView* sv)
{
    if (!m_header && !m_footer)
        return;
    place();
    // Measured from where the list rests at either end, so a list with insets (a banner laid over its top) is not
    // taken as pulled.
    const CGFloat y = sv->contentOffset().y();
    const CGFloat above = sv->minimumContentOffset().y() - y;
    const CGFloat beyond = y - sv->maximumContentOffset().y();
    for (OLRefreshView* c : {m_header.data(), m_footer.data()}) {
        if (!c || c->state() == OLRefreshView::Refreshing)
            continue;
        const bool far = c == m_header ? above > 60 : beyond > 60;
        const int want = far ? OLRefreshView::Pulling : OLRefreshView::Normal;
        if (c->state() != want)
            showState(c, want);
    }
}

void OLPullControls::endDragging()
{
    for (OLRefreshView* c : {m_header.data(), m_footer.data()}) {
        if (c && c->state() == OLRefreshView::Pulling) {
            showState(c, OLRefreshView::Refreshing);
            if (m_begin)
                m_begin(c);
        }
    }
}

void OLPullControls::done()
{
    // Ends a refresh or a load under way. A control pulled past its end keeps its state: the finger still holds the
    // rows, and a list that changed meanwhile (comments fetched after a page, a notice) must not cancel the pull.
    for (OLRefreshView* c : {m_header.data(), m_footer.data()}) {
        if (!c || c->state() == OLRefreshView::Pulling)
            continue;
        c->endRefreshing();
        showState(c, OLRefreshView::Normal);
        c->lastUpdateTimeLabel()->setText(QString());
    }
}

BaseDragTableVC::~BaseDragTableVC() = default;

void BaseDragTableVC::viewDidLoad()
{
    m_pull = std::make_unique<OLPullControls>(tableView(), [this](OLRefreshView* c) {
        if (c == m_pull->header())
            asyncRequestDataRefresh();
        else
            asyncRequestDataMore();
    });
}

void BaseDragTableVC::refreshDone()
{
    if (m_pull)
        m_pull->done();
}

void BaseDragTableVC::scrollViewDidScroll(UIScrollView* sv)
{
    if (m_pull)
        m_pull->scrolled(sv);
}

void BaseDragTableVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

// --- side bar

namespace {
// The bar's full-view layer: it follows its host's size and lays the panel out again at each new size.
class SideBarLayer : public UIView {
public:
    SideBarLayer(const CGRect& frame, UIViewController* bar) : UIView(frame), m_bar(bar) {}
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        if (m_bar)
            m_bar->viewWillLayoutSubviews();
    }

private:
    QPointer<UIViewController> m_bar;
};
} // namespace

OLSideBarController::OLSideBarController(UIViewController* menu) : m_menu(menu) {}

void OLSideBarController::loadView()
{
    auto* v = new SideBarLayer(UIScreen::mainScreen()->bounds(), this);
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_dim = new UIView(v->bounds());
    m_dim->setBackgroundColor(OLPalette::dimming());
    m_dim->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_dim->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { showHideSidebar(); }));
    v->addSubview(m_dim);
    m_content = new UIView(CGRect(0, 0, v->frame().width() * kPanelShare, v->frame().height()));
    m_content->setBackgroundColor(OLPalette::sideBarBackground());
    m_content->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_content->setClipsToBounds(true);
    v->addSubview(m_content);
    m_backdrop = new UIImageView(v->bounds());
    m_backdrop->setContentMode(UIViewContentModeScaleToFill);
    m_content->addSubview(m_backdrop);
    setView(v);
    if (m_menu) {
        UIView* mv = m_menu->view();
        mv->setFrame(CGRect(0, 0, m_content->frame().width(), m_content->frame().height()));
        mv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // The frost shows through the menu's page; its rows keep their own backgrounds.
        mv->setBackgroundColor(OLPalette::clear());
        m_content->addSubview(mv);
        addChildViewController(m_menu);
        m_menu->didMoveToParentViewController(this);
    }
    apply(false);
}

void OLSideBarController::viewWillLayoutSubviews()
{
    // A new size of the host (the window resized): the panel keeps its share of the width, where it stands.
    if (m_content)
        apply(false);
}

void OLSideBarController::apply(bool animated)
{
    UIView* v = view();
    if (m_open)
        v->setHidden(false);
    const CGFloat w = v->bounds().width() * kPanelShare;
    auto place = [this, v, w] {
        const CGFloat x = m_open ? 0 : -w;
        m_content->setFrame(CGRect(x, 0, w, v->bounds().height()));
        // The backdrop stays over the part of the screen it shows: it moves against the panel.
        m_backdrop->setFrame(CGRect(-x, 0, m_backdrop->frame().width(), m_backdrop->frame().height()));
        m_dim->setAlpha(m_open ? 1 : 0);
    };
    auto done = [this](bool) {
        if (!m_open)
            view()->setHidden(true);
    };
    if (animated)
        UIView::animateWithDuration(0.25, place, done);
    else {
        place();
        done(true);
    }
}

void OLSideBarController::takeBackdrop()
{
    // The bar is hidden while closed, so the host's picture holds only what lies under it.
    UIView* host = view()->superview();
    if (!host || !view()->isHidden())
        return;
    host->layoutTreeIfNeeded();
    const UIImage shot(host->grab(), host->devicePixelRatioF());
    m_backdrop->setImage(UIImageApplyBlur(shot, kBlurRadius, OLPalette::sideBarBackground().colorWithAlphaComponent(kTintAlpha)));
    const CGRect under = view()->convertRectFromView(host->bounds(), host);
    m_backdrop->setFrame(CGRect(m_backdrop->frame().x(), under.y(), host->bounds().width(), host->bounds().height()));
}

void OLSideBarController::showHideSidebar()
{
    view();
    m_open = !m_open;
    if (m_open)
        takeBackdrop();
    apply(true);
}

void addLeftSideBar(UIViewController* host, UIViewController* menu)
{
    if (!host || leftSideBar(host))
        return;
    // The host's pan recognizer exists but is never attached: the side bar opens through showHideSidebar.
    auto* pan = new UIPanGestureRecognizer(host, [](UIGestureRecognizer*) {});
    pan->setEnabled(true);
    auto* bar = new OLSideBarController(menu);
    bar->setParent(host);
    bar->view()->setFrame(host->view()->bounds());
    host->view()->addSubview(bar->view());
    host->setAssociatedObject(kSideBarKey, QVariant::fromValue(static_cast<QObject*>(bar)));
    host->setAssociatedObject("leftSideBarPan", QVariant::fromValue(static_cast<QObject*>(pan)));
}

OLSideBarController* leftSideBar(const UIViewController* host)
{
    return host ? qobject_cast<OLSideBarController*>(host->associatedObject(kSideBarKey).value<QObject*>()) : nullptr;
}

void enableLeftSideBar(UIViewController* host)
{
    OLSideBarController* bar = leftSideBar(host);
    if (!bar || bar->view()->superview())
        return;
    if (auto* pan = qobject_cast<UIGestureRecognizer*>(host->associatedObject("leftSideBarPan").value<QObject*>()))
        pan->setEnabled(true);
    host->view()->addSubview(bar->view());
}

void disableLeftSideBar(UIViewController* host)
{
    OLSideBarController* bar = leftSideBar(host);
    if (!bar)
        return;
    if (auto* pan = qobject_cast<UIGestureRecognizer*>(host->associatedObject("leftSideBarPan").value<QObject*>()))
        pan->setEnabled(false);
    bar->view()->removeFromSuperview();
}

// --- navigation controller with a gesture filter

SideNavigationController::SideNavigationController(UIViewController* root) : UINavigationController(root)
{
    interactivePopGestureRecognizer()->setDelegate(this);
}

bool SideNavigationController::gestureRecognizerShouldBegin(UIGestureRecognizer*)
{
    UIViewController* top = topViewController();
    return !(OLIsScreen(top, "SetTvmAllowVController", "AllowLIst") || OLIsScreen(top, "SetTvmBindListController", "BindList"));
}

bool OLIsScreen(const UIViewController* vc, const char* className, const QString& sceneIdentifier)
{
    if (!vc)
        return false;
    if (vc->inherits(className))
        return true;
    auto* p = qobject_cast<const UIPlaceholderViewController*>(vc);
    return p && p->identifier() == sceneIdentifier;
}

// --- tab bar hiding

bool isTabBarHidden(UITabBarController* tbc)
{
    return tbc->tabBar()->frame().y() >= tbc->view()->frame().height();
}

void setTabBarHidden(UITabBarController* tbc, bool hidden, bool)
{
    if (isTabBarHidden(tbc) == hidden)
        return;
    const auto subs = tbc->view()->subviews();
    if (subs.isEmpty()) {
        qWarning("could not get the container view!");
        return;
    }
    UIView* container = subs.first();
    UITabBar* bar = tbc->tabBar();
    const CGFloat h = tbc->view()->frame().height();
    const CGFloat t = bar->frame().height();
    const CGRect barFrame(bar->frame().x(), hidden ? h : h - t, bar->frame().width(), t);
    const CGRect containerFrame(container->frame().x(), container->frame().y(), container->frame().width(), hidden ? h : h - t);
    UIView::animateWithDuration(0.3, [=] {
        bar->setFrame(barFrame);
        container->setFrame(containerFrame);
    });
}

// --- blocks

void performBlock(QObject* target, OLBlock block, NSTimeInterval delay)
{
    if (block)
        performSelectorAfterDelay(target, [block] { fireBlock(block); }, delay);
}

void performBlockInBackground(OLBlock block)
{
    if (block)
        QThreadPool::globalInstance()->start([block] { fireBlock(block); });
}

void performBlockOnMainThread(OLBlock block, bool waitUntilDone)
{
    if (!block)
        return;
    QObject* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        fireBlock(block);
        return;
    }
    QMetaObject::invokeMethod(app, [block] { fireBlock(block); }, waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void fireBlock(const OLBlock& block)
{
    if (block)
        block();
}
