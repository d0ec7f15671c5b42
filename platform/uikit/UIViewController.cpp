/*
 * Runs the life of a screen's controller: it loads the view on first use, passes appearance
 * changes down to child controllers, presents and dismisses modally and performs segues. Bar
 * button and navigation items hold what a bar shows for it, and their changes travel upwards as
 * changed() signals. Containment (m_parent, m_children) and presentation (m_presenting,
 * m_presented) are separate chains, though both also set the QObject parent, which owns the
 * controller. Appearance changes come in pairs, a begin and later an end. Dismissed controllers go
 * through UIKitReleaseLater(), so one can be dismissed from its own code.
 */
#include "UIViewController.h"

#include "UIControl.h"
#include "UINavigationController.h"
#include "UITabBarController.h"
#include "UIWindow.h"

#include <QPointer>
#include <QTimer>

namespace {
// Deletes its object with itself unless the object has been given a parent meanwhile. It goes away on the next
// pass of the event loop (a zero timer, which processEvents() runs too) or with the deferred deletions
// (deleteLater), whichever comes first: whatever flushes deferred deletions (the loop's end, a test tearing
// screens down with sendPostedEvents(nullptr, QEvent::DeferredDelete)) releases the object as well. A zero timer
// alone fires only in a running loop, and the screens released before it would be kept.
class PendingRelease : public QObject {
public:
    explicit PendingRelease(QObject* obj) : m_obj(obj) {}
    ~PendingRelease() override
    {
        // The parent is checked here, at the moment of deletion, so an object adopted after
        // UIKitReleaseLater() was called survives. The QPointer is null if something else deleted
        // the object first, so two pending releases of one object delete it once.
        if (m_obj && !m_obj->parent())
            delete m_obj.data();
    }

private:
    QPointer<QObject> m_obj;
};
} // namespace

void UIKitReleaseLater(QObject* obj)
{
    if (!obj)
        return;
    auto* release = new PendingRelease(obj);
    // Destroying the releaser cancels the timer and drops its deferred deletion.
    QTimer::singleShot(0, release, [release] { delete release; });
    release->deleteLater();
}

// --------------------------------------------------------------------------------------------------------
// UIBarButtonItem

UIBarButtonItem::UIBarButtonItem(UIView* customView) : m_customView(customView) {}

// The style argument is ignored. m_guarded remembers that a target was given, because a QPointer
// that has gone null looks the same as one that was never set; trigger() needs the difference.
UIBarButtonItem::UIBarButtonItem(const QString& title, UIBarButtonItemStyle, QObject* target, Action action)
    : m_title(title), m_target(target), m_guarded(target != nullptr), m_action(std::move(action))
{
}

UIBarButtonItem::UIBarButtonItem(const UIImage& image, UIBarButtonItemStyle, QObject* target, Action action)
    : m_image(image), m_target(target), m_guarded(target != nullptr), m_action(std::move(action))
{
}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, QObject* target, Action action)
    : m_isSystem(true), m_systemItem(systemItem), m_target(target), m_guarded(target != nullptr), m_action(std::move(action))
{
    switch (systemItem) {
    case UIBarButtonSystemItemDone: m_title = QStringLiteral("完成"); break;
    case UIBarButtonSystemItemCancel: m_title = QStringLiteral("取消"); break;
    case UIBarButtonSystemItemEdit: m_title = QStringLiteral("编辑"); break;
    case UIBarButtonSystemItemSave: m_title = QStringLiteral("存储"); break;
    case UIBarButtonSystemItemAdd: m_title = QStringLiteral("+"); break;
    // Other system items get no title here; m_systemItem still tells which one it is.
    default: break;
    }
}

UIBarButtonItem::~UIBarButtonItem()
{
    // A custom view that no bar shows belongs to its item.
    if (m_customView && !m_customView->superview())
        delete m_customView.data();
}

// Like the setters below, this emits changed() even when the value stays the same. Once a
// navigation item has adopted this item, the signal is passed on as the navigation item's own
// changed().
void UIBarButtonItem::setTitle(const QString& t)
{
    m_title = t;
    emit changed();
}
void UIBarButtonItem::setImage(const UIImage& i)
{
    m_image = i;
    emit changed();
}
void UIBarButtonItem::setWidth(CGFloat w)
{
    m_width = w;
    emit changed();
}
void UIBarButtonItem::setEnabled(bool e)
{
    m_enabled = e;
    emit changed();
}
void UIBarButtonItem::setTintColor(const UIColor& c)
{
    m_tint = c;
    emit changed();
}

// Runs the action unless the item is disabled, has no action, or had a target that has since been
// destroyed. An item created with a null target is not guarded, so its action still runs.
void UIBarButtonItem::trigger()
{
    if (!m_enabled || !m_action || (m_guarded && m_target.isNull()))
        return;
    m_action(this);
}

// --------------------------------------------------------------------------------------------------------
// UINavigationItem

namespace {
// One hook shared by all navigation items. As a function-local static it is built on first use, so
// it can be set during start-up whatever the order of static initialisation.
UINavigationItem::SideItemSetter& sideItemSetter()
{
    static UINavigationItem::SideItemSetter setter;
    return setter;
}
} // namespace

void UINavigationItem::setSideItemSetter(SideItemSetter setter) { sideItemSetter() = std::move(setter); }

void UINavigationItem::setTitle(const QString& t)
{
    m_title = t;
    emit changed();
}

// Replaces the title view. The old one is deleted only when it has no superview; one still in a
// view tree is left there. Setting the same view again deletes nothing but still emits changed().
void UINavigationItem::setTitleView(UIView* v)
{
    if (m_titleView && m_titleView != v && !m_titleView->superview())
        delete m_titleView.data();
    m_titleView = v;
    emit changed();
}

// Makes this navigation item the owner of the items and forwards their changed() signals. Nulls
// are skipped, and so are items already parented here, which were connected when they were first
// adopted.
void UINavigationItem::adopt(const QList<UIBarButtonItem*>& items)
{
    for (UIBarButtonItem* i : items) {
        if (i && i->parent() != this) {
            i->setParent(this);
            connect(i, &UIBarButtonItem::changed, this, &UINavigationItem::changed, Qt::UniqueConnection);
        }
    }
}

// With a hook installed, the hook does all the work and nothing is stored here; its last argument
// is true for the left side and false for the right. Without one, the item becomes a list of one,
// or an empty list for null.
void UINavigationItem::setLeftBarButtonItem(UIBarButtonItem* item)
{
    if (sideItemSetter()) {
        sideItemSetter()(this, item, true);
        return;
    }
    setLeftBarButtonItems(item ? QList<UIBarButtonItem*>{item} : QList<UIBarButtonItem*>{});
}

// Bypasses the hook, so a hook can store the item through this overload without being called
// again. The flag has no effect.
void UINavigationItem::setLeftBarButtonItem(UIBarButtonItem* item, bool) { setLeftBarButtonItems(item ? QList<UIBarButtonItem*>{item} : QList<UIBarButtonItem*>{}); }

void UINavigationItem::setRightBarButtonItem(UIBarButtonItem* item)
{
    if (sideItemSetter()) {
        sideItemSetter()(this, item, false);
        return;
    }
    setRightBarButtonItems(item ? QList<UIBarButtonItem*>{item} : QList<UIBarButtonItem*>{});
}

void UINavigationItem::setRightBarButtonItem(UIBarButtonItem* item, bool) { setRightBarButtonItems(item ? QList<UIBarButtonItem*>{item} : QList<UIBarButtonItem*>{}); }

// Replaces the whole left side; nulls are dropped from the stored list. Items that were replaced
// keep this object as their parent, so they are not deleted here.
void UINavigationItem::setLeftBarButtonItems(const QList<UIBarButtonItem*>& items)
{
    adopt(items);
    m_left = items;
    m_left.removeAll(nullptr);
    emit changed();
}

void UINavigationItem::setRightBarButtonItems(const QList<UIBarButtonItem*>& items)
{
    adopt(items);
    m_right = items;
    m_right.removeAll(nullptr);
    emit changed();
}

// Null clears the back item; adopt() skips it.
void UINavigationItem::setBackBarButtonItem(UIBarButtonItem* item)
{
    adopt({item});
    m_back = item;
    emit changed();
}

void UINavigationItem::setHidesBackButton(bool h)
{
    m_hidesBack = h;
    emit changed();
}

// --------------------------------------------------------------------------------------------------------
// UIViewController

UIViewController::UIViewController(QObject* parent) : QObject(parent) {}

// Leaves the parent's child list first. The view is then cut loose before it is deleted: with
// m_view and its owning controller cleared, nothing run by the view's destruction can reach this
// half-destroyed controller through them.
UIViewController::~UIViewController()
{
    if (m_parent)
        m_parent->m_children.removeAll(this);
    if (m_view) {
        UIView* v = m_view.data();
        m_view = nullptr;
        v->setOwningController(nullptr);
        delete v;
    }
}

// Loads the view on first use, so calling this just to look at the view has side effects;
// isViewLoaded() is the test that doesn't load. While loadView() runs, m_loading stops a nested
// call from starting a second load, and that call returns null until setView() has been called.
UIView* UIViewController::view()
{
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        if (!m_view)
            setView(new UIView(UIScreen::mainScreen()->bounds()));
        // Cleared before viewDidLoad(), which can therefore use view() normally. By then a view
        // exists, if need be the plain screen-sized one made above.
        m_loading = false;
        viewDidLoad();
    }
    return m_view.data();
}

void UIViewController::loadView()
{
    auto* v = new UIView(UIScreen::mainScreen()->bounds());
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
}

// Swaps the root view and moves the owning-controller link with it. An old view without a
// superview is deleted later rather than at once, so it may be replaced from its own event
// handler; one still in a superview is left alone.
void UIViewController::setView(UIView* view)
{
    if (m_view == view)
        return;
    if (m_view) {
        m_view->setOwningController(nullptr);
        if (!m_view->superview())
            m_view->deleteLater();
    }
    m_view = view;
    if (view)
        view->setOwningController(this);
}

void UIViewController::setTitle(const QString& title)
{
    m_title = title;
    navigationItem()->setTitle(title);
    // The tab bar item isn't created just for this. If it is made later, tabBarItem() copies the
    // title from m_title.
    if (m_tabBarItem)
        m_tabBarItem->setTitle(title);
}

UINavigationItem* UIViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new UINavigationItem(this);
    return m_navigationItem;
}

UITabBarItem* UIViewController::tabBarItem()
{
    if (!m_tabBarItem) {
        m_tabBarItem = new UITabBarItem(this);
        m_tabBarItem->setTitle(m_title);
    }
    return m_tabBarItem;
}

// Finds the nearest enclosing navigation controller. The search starts at the parent, so a
// navigation controller doesn't find itself, and it follows containment only, so it doesn't pass
// from a presented controller to its presenter.
UINavigationController* UIViewController::navigationController() const
{
    for (UIViewController* p = m_parent.data(); p; p = p->m_parent.data())
        if (auto* nav = qobject_cast<UINavigationController*>(p))
            return nav;
    return nullptr;
}

UITabBarController* UIViewController::tabBarController() const
{
    for (UIViewController* p = m_parent.data(); p; p = p->m_parent.data())
        if (auto* tab = qobject_cast<UITabBarController*>(p))
            return tab;
    return nullptr;
}

// Returns a copy without entries whose controller is gone, so the caller can add or remove
// children while going through it.
QList<UIViewController*> UIViewController::childViewControllers() const
{
    QList<UIViewController*> out;
    for (const auto& c : m_children)
        if (c)
            out.append(c.data());
    return out;
}

// Takes ownership of the child, first removing it from any previous parent. Adding a child twice
// does nothing. The child hears willMoveToParentViewController() before the links change;
// didMoveToParentViewController() is left to the caller, once the child's view is in place, as the
// embed segue does.
void UIViewController::addChildViewController(UIViewController* child)
{
    if (!UIKIT_SOFT_ASSERT(child && child != this))
        return;
    if (child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.append(child);
    child->m_parent = this;
    child->setParent(this);
}

// Afterwards the controller has no QObject parent, so the caller must keep it, give it a new
// parent or release it. The callback comes last, when the links are already cleared.
void UIViewController::removeFromParentViewController()
{
    if (!m_parent)
        return;
    m_parent->m_children.removeAll(this);
    m_parent = nullptr;
    setParent(nullptr);
    didMoveToParentViewController(nullptr);
}

// Children that appear and disappear together with this controller: those whose loaded view lies
// inside its view. A child whose view is kept out of the tree, such as a page not being shown,
// gets no callbacks, and no child's view is loaded by asking.
QList<UIViewController*> UIViewController::appearanceChildren() const
{
    QList<UIViewController*> out;
    if (!m_view)
        return out;
    for (UIViewController* c : childViewControllers())
        if (c->isViewLoaded() && c->m_view->isDescendantOfView(m_view.data()))
            out.append(c);
    return out;
}

// First half of an appearance change. A begin in the direction already under way or finished is
// ignored, but a transition can be reversed midway: begin(true), begin(false), end gives
// viewWillAppear, viewWillDisappear, viewDidDisappear, with no viewDidAppear.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    m_appearanceAnimated = animated;
    QPointer<UIViewController> self(this);
    if (isAppearing) {
        if (m_appearance == Appearing || m_appearance == Appeared)
            return;
        m_appearance = Appearing;
        // Loads the view now, so viewDidLoad() comes before viewWillAppear().
        view();
        viewWillAppear(animated);
    } else {
        if (m_appearance == Disappearing || m_appearance == Disappeared)
            return;
        m_appearance = Disappearing;
        viewWillDisappear(animated);
    }
    // The callback may have deleted this controller, in which case no member may be touched. The
    // children are collected after it, so one added in viewWillAppear() is included.
    if (!self)
        return;
    for (UIViewController* c : appearanceChildren())
        c->beginAppearanceTransition(isAppearing, animated);
}

// Second half: completes whichever direction is under way, then does the same for the children.
// Without a begin it returns early and leaves the children alone, so an extra end is harmless.
void UIViewController::endAppearanceTransition()
{
    QPointer<UIViewController> self(this);
    if (m_appearance == Appearing) {
        m_appearance = Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Disappearing) {
        m_appearance = Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    if (!self)
        return;
    for (UIViewController* c : appearanceChildren())
        c->endAppearanceTransition();
}

// The key is copied and compared by its text, not by its address, so equal strings in different
// places name the same entry. An invalid QVariant removes the entry.
void UIViewController::setAssociatedObject(const char* key, const QVariant& value)
{
    if (value.isValid())
        m_associated.insert(QByteArray(key), value);
    else
        m_associated.remove(QByteArray(key));
}

namespace {
constexpr char kInvokeCallbackProperty[] = "invokeCallback";
} // namespace

// Kept as a dynamic property that counts as true until it is set.
bool UIViewController::invokeCallback() const
{
    const QVariant v = property(kInvokeCallbackProperty);
    return !v.isValid() || v.toBool();
}

void UIViewController::setInvokeCallback(bool invoke) { setProperty(kInvokeCallbackProperty, invoke); }

void UIViewController::setStoryboard(const UIStoryboardPtr& sb, const QString& sceneIdentifier)
{
    m_storyboard = sb;
    m_sceneIdentifier = sceneIdentifier;
}

// --- modal presentation

void UIViewController::presentViewController(UIViewController* vc, bool animated, std::function<void()> completion)
{
    if (!UIKIT_SOFT_ASSERT(vc && vc != this))
        return;
    // The presenter is found in two steps: up to the outermost container, then to the last
    // controller presented from there. If a page inside a tab bar controller presents while that
    // controller already shows A, the new one goes on top of A.
    UIViewController* presenter = this;
    while (presenter->m_parent)
        presenter = presenter->m_parent.data();
    while (presenter->m_presented)
        presenter = presenter->m_presented.data();
    presenter->m_presented = vc;
    vc->m_presenting = presenter;
    vc->setParent(presenter);
    UIWindow* window = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
    UIView* v = vc->view();
    const CGRect full = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    // Fixed here and reused in finish, so each begin gets its matching end even if the window's
    // visibility changes in between. In a window that isn't visible, no appearance callbacks are
    // sent.
    const bool onScreen = window && window->isVisibleWindow();
    if (window)
        window->addSubview(v);
    if (onScreen) {
        vc->beginAppearanceTransition(true, animated);
        presenter->beginAppearanceTransition(false, animated);
    }
    // Either controller may be gone by the time an animation ends, so finish holds them weakly.
    QPointer<UIViewController> p(presenter), self(vc);
    auto finish = [p, self, onScreen, completion] {
        // The presenter is hidden only now, since it must stay visible while the new view slides
        // over it. Suppressing leaves the view's own hidden flag as it was.
        if (p && p->isViewLoaded() && self)
            p->view()->setSuppressed(true);
        if (onScreen) {
            if (p)
                p->endAppearanceTransition();
            if (self)
                self->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    if (animated) {
        // Set outside the animation block, so it is the starting point: in a 375 by 667 window the
        // view starts at y = 667, just below the edge, and slides to y = 0.
        v->setFrame(CGRect(0, full.height(), full.width(), full.height()));
        UIView::animateWithDuration(0.3, [v, full] { v->setFrame(full); }, [finish](bool) { finish(); });
    } else {
        v->setFrame(full);
        finish();
    }
}

// Dismisses what this controller presents or, if it presents nothing, the controller itself. If A
// presents B and B presents C, then A takes away B and C, while B and C each take away just C.
void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    UIViewController* presenter = m_presented ? this : m_presenting.data();
    // Also covers a second dismissal while the first is still sliding out: m_presenting is still
    // set, but the presenter's m_presented is already null, so only the completion runs.
    if (!presenter || !presenter->m_presented) {
        if (completion)
            completion();
        return;
    }
    // Everything above the presenter goes; only the topmost is seen leaving.
    QList<UIViewController*> chain;
    for (UIViewController* c = presenter->m_presented.data(); c; c = c->m_presented.data())
        chain.append(c);
    UIViewController* top = chain.last();
    UIWindow* window = top->isViewLoaded() ? top->view()->window() : nullptr;
    const bool onScreen = window && window->isVisibleWindow();
    // Shown again before the slide, so that it can be seen behind the leaving view.
    if (presenter->isViewLoaded())
        presenter->view()->setSuppressed(false);
    if (onScreen) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    // Cleared before the animation, so the presenter counts as free to present again at once.
    presenter->m_presented = nullptr;
    QPointer<UIViewController> p(presenter);
    QList<QPointer<UIViewController>> gone;
    for (UIViewController* c : chain)
        gone.append(c);
    auto finish = [p, gone, onScreen, completion] {
        for (const auto& c : gone) {
            if (!c)
                continue;
            // Only the topmost was told that it is disappearing; controllers below it in the chain
            // were covered earlier.
            if (onScreen && c == gone.last())
                c->endAppearanceTransition();
            c->m_presenting = nullptr;
            c->m_presented = nullptr;
            if (c->isViewLoaded())
                c->view()->removeFromSuperview();
            // Without a parent the controller is deleted on a later pass of the event loop,
            // because this may be running inside its own code. If the completion below gives it a
            // parent again, for example by presenting it anew, it survives.
            c->setParent(nullptr);
            UIKitReleaseLater(c.data());
        }
        if (onScreen && p)
            p->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated && top->isViewLoaded()) {
        UIView* v = top->view();
        const CGRect f = v->frame();
        // Moves the view down by its own height: from y = 0 with height 667 to y = 667.
        UIView::animateWithDuration(0.3, [v, f] { v->setFrame(CGRect(f.x(), f.y() + f.height(), f.width(), f.height())); },
                                    [finish](bool) { finish(); });
    } else {
        finish();
    }
}

// --- segues

void UIViewController::registerSegue(const QString& identifier, UIStoryboardSegueKind kind, DestinationFactory destination)
{
    m_segues.insert(identifier, {kind, std::move(destination)});
}

// Performs the segue when the control is tapped. shouldPerformSegueWithIdentifier() is asked here
// and not in performSegueWithIdentifier(), so a segue started from code can't be refused that way.
void UIViewController::connectSegue(const QString& identifier, UIControl* control)
{
    if (!control)
        return;
    control->addTarget(this, [this, identifier](UIControl* sender) {
        if (shouldPerformSegueWithIdentifier(identifier, sender))
            performSegueWithIdentifier(identifier, sender);
    }, UIControlEventTouchUpInside);
}

void UIViewController::performSegueWithIdentifier(const QString& identifier, QObject* sender)
{
    auto it = m_segues.find(identifier);
    if (!UIKIT_SOFT_ASSERT(it != m_segues.end() && it->factory))
        return;
    UIViewController* dest = it->factory();
    if (!UIKIT_SOFT_ASSERT(dest))
        return;
    // The segue object lives on the stack, so prepareForSegue() must not keep its address. It runs
    // before the destination's view is asked for here, so values set on the destination there are
    // in place when viewDidLoad() runs, unless the view was loaded earlier.
    UIStoryboardSegue segue(identifier, this, dest);
    prepareForSegue(&segue, sender);
    switch (it->kind) {
    case UIStoryboardSeguePush:
        if (UINavigationController* nav = navigationController()) {
            nav->pushViewController(dest, true);
            return;
        }
        // A push outside any navigation controller becomes a modal presentation.
        [[fallthrough]];
    case UIStoryboardSegueModal: presentViewController(dest, true); break;
    case UIStoryboardSegueEmbed:
        // The order matters: the child is linked first, then its view is loaded and added, and
        // only then is it told that the move is complete.
        addChildViewController(dest);
        view()->addSubview(dest->view());
        dest->didMoveToParentViewController(this);
        break;
    }
}
