/*
 * Keeps a stack of view controllers, shows the top one under a bar and slides between screens on
 * push and pop. A push or pop first edits m_stack, then goes through transition, which reports
 * appearance, tells the delegate, swaps the views and has refreshBar rebuild the bar from the top
 * two navigation items. The bar's back button and the edge drag both lead back to
 * popViewControllerAnimated. Until the view is loaded a push just records the controller and runs
 * its callbacks; loadView later builds the screen from the stack.
 */
#include "UINavigationController.h"

#include "UIButton.h"
#include "UIWindow.h"

#include <QPainter>

// --------------------------------------------------------------------------------------------------------
// UINavigationBar

UINavigationBarAppearance* UINavigationBar::appearance()
{
    static UINavigationBarAppearance look;
    return &look;
}

// The bar takes its own copy of the shared look, so a later change to appearance() reaches new
// bars but not this one.
UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame), m_look(*appearance()) {}

void UINavigationBar::setBarTintColor(const UIColor& c)
{
    m_look.barTintColor = c;
    update();
}

void UINavigationBar::setTintColor(const UIColor& c)
{
    m_look.tintColor = c;
    // The tint is baked into the buttons by makeButton, so a repaint is not enough and the items
    // are built again. The bar and background setters only repaint, because drawRect reads their
    // values each time.
    showItems(m_top, m_back, m_backAction);
}

void UINavigationBar::setTitleTextAttributes(const QVariantMap& a)
{
    m_look.titleTextAttributes = a;
    showItems(m_top, m_back, m_backAction);
}

void UINavigationBar::setBackgroundImage(const UIImage& image)
{
    m_look.backgroundImage = image;
    update();
}

// Custom views and title views belong to their items and are only taken off the bar; views in
// m_owned were made here and are destroyed as well. The ownership test needs m_owned intact, so
// that list is cleared after the loops over the others.
void UINavigationBar::clearItemViews()
{
    for (const auto& v : std::as_const(m_left))
        if (v && !m_owned.contains(v.data()))
            v->removeFromSuperview();
    for (const auto& v : std::as_const(m_right))
        if (v && !m_owned.contains(v.data()))
            v->removeFromSuperview();
    if (m_titleView && !m_owned.contains(m_titleView.data()))
        m_titleView->removeFromSuperview();
    for (UIView* v : std::as_const(m_owned)) {
        v->removeFromSuperview();
        // A tap on the back button pops, and the pop rebuilds the bar while that button is still
        // handling the tap. Deferred deletion keeps it alive until the handler has returned.
        v->deleteLater();
    }
    m_owned.clear();
    m_left.clear();
    m_right.clear();
    m_titleView = nullptr;
    m_backButton = nullptr;
}

UIButton* UINavigationBar::makeButton(UIBarButtonItem* item)
{
    auto* b = new UIButton;
    // An item's own tint wins over the bar's.
    const UIColor tint = item->tintColor().isValid() ? item->tintColor() : m_look.tintColor;
    b->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    b->setTitleColor(tint, UIControlStateNormal);
    b->setTitleColor(tint.colorWithAlphaComponent(0.35), UIControlStateDisabled);
    if (!item->image().isNull())
        b->setImage(item->image(), UIControlStateNormal);
    else
        b->setTitle(item->title(), UIControlStateNormal);
    b->setEnabled(item->isEnabled());
    const CGSize s = b->sizeThatFits(CGSizeZero);
    // Ten points of padding, with a floor of 30 so short titles stay easy to hit: a fitted width
    // of 12 gives 22 and becomes 30, while 40 gives 50.
    b->setFrame(CGRect(0, 0, qMax<CGFloat>(s.width() + 10, 30), kBarHeight));
    // The button can outlive its item, so the tap handler holds the item weakly and does nothing
    // once it is gone.
    QPointer<UIBarButtonItem> it(item);
    b->addTarget(item, [it](UIControl*) {
        if (it)
            it->trigger();
    }, UIControlEventTouchUpInside);
    m_owned.append(b);
    return b;
}

// Rebuilds the bar from scratch: old views go first, then left items or a back button, right items
// and the title are added, and a layout pass places them. A null top leaves the bar empty. The
// back action comes by value, so the setters can pass m_backAction itself and still have it stored
// again intact.
void UINavigationBar::showItems(UINavigationItem* top, UINavigationItem* back, std::function<void()> backAction)
{
    clearItemViews();
    m_top = top;
    m_back = back;
    m_backAction = std::move(backAction);
    if (!top) {
        update();
        return;
    }
    auto place = [this](const QList<UIBarButtonItem*>& items, QList<QPointer<UIView>>& out) {
        for (UIBarButtonItem* item : items) {
            if (item->isSystemItem() && (item->systemItem() == UIBarButtonSystemItemFixedSpace ||
                                         item->systemItem() == UIBarButtonSystemItemFlexibleSpace)) {
                // Fixed and flexible spaces alike become an empty view of the item's width, which
                // layoutSubviews steps over like any other item; a negative width pulls the next
                // item towards the edge.
                auto* spacer = new UIView(CGRect(0, 0, item->width(), kBarHeight));
                spacer->setUserInteractionEnabled(false);
                m_owned.append(spacer);
                out.append(spacer);
                addSubview(spacer);
                continue;
            }
            UIView* v = item->customView() ? item->customView() : makeButton(item);
            out.append(v);
            addSubview(v);
        }
    };
    // Left items of the top controller replace the back button altogether.
    if (!top->leftBarButtonItems().isEmpty()) {
        place(top->leftBarButtonItems(), m_left);
    } else if (back && !top->hidesBackButton()) {
        QString t = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        // Long or missing titles fall back to the general word: six characters are still shown,
        // seven are not.
        if (t.isEmpty() || t.size() > 6)
            t = QStringLiteral("返回");
        // This item only carries the title and tint into makeButton and dies at the end of the
        // block. The handler makeButton attached then finds a null pointer, so the real action is
        // added to the button separately.
        UIBarButtonItem tmp(QStringLiteral("‹ ") + t, UIBarButtonItemStylePlain, nullptr, nullptr);
        m_backButton = makeButton(&tmp);
        m_backButton->addTarget(this, [this](UIControl*) {
            if (m_backAction)
                m_backAction();
        }, UIControlEventTouchUpInside);
        m_left.append(m_backButton);
        addSubview(m_backButton);
    }
    place(top->rightBarButtonItems(), m_right);
    if (top->titleView()) {
        m_titleView = top->titleView();
        addSubview(m_titleView);
    } else {
        auto* l = new UILabel;
        l->setText(top->title());
        l->setTextAlignment(NSTextAlignmentCenter);
        const QVariantMap& a = m_look.titleTextAttributes;
        l->setFont(a.contains(NSFontAttributeName) ? UIFont(a.value(NSFontAttributeName).value<QFont>()) : UIFont::boldSystemFontOfSize(17));
        l->setTextColor(a.contains(NSForegroundColorAttributeName) ? UIColor(a.value(NSForegroundColorAttributeName).value<QColor>())
                                                                   : UIColor::blackColor());
        // Being in m_owned is also how layoutSubviews tells this label, which it stretches, from a
        // custom title view, which keeps its size.
        m_owned.append(l);
        m_titleView = l;
        addSubview(l);
    }
    layoutSubviews();
    update();
}

QList<UIView*> UINavigationBar::itemViews() const
{
    QList<UIView*> out;
    for (const auto& v : m_left)
        if (v)
            out.append(v.data());
    for (const auto& v : m_right)
        if (v)
            out.append(v.data());
    return out;
}

UIButton* UINavigationBar::backActionButton() const
{
    // The bar's own button is looked for first because its title starts with an arrow and may be
    // the previous screen's, so the title match below would miss it.
    if (m_backButton)
        return m_backButton;
    for (const auto& v : m_left)
        if (auto* b = qobject_cast<UIButton*>(v.data()); b && b->currentTitle() == QStringLiteral("返回"))
            return b;
    return nullptr;
}

QString UINavigationBar::shownTitle() const
{
    // A custom title view that is itself a label reports its own text, which may differ from the
    // item's title.
    if (auto* l = qobject_cast<UILabel*>(m_titleView.data()))
        return l->text();
    return m_top ? m_top->title() : QString();
}

// Left items run rightwards from 8 points in, right items run leftwards from 8 points in, so the
// first right item is the outermost. The title is placed last because a generated label needs the
// space both sides have used.
void UINavigationBar::layoutSubviews()
{
    const CGFloat w = frame().width();
    const CGFloat y0 = kStatusBarHeight;
    CGFloat x = 8;
    for (const auto& v : std::as_const(m_left)) {
        if (!v)
            continue;
        // A negative spacer moves the items to the edge, never past it: a button stays inside the bar whole.
        const CGSize s = v->frame().size();
        // Only items with a positive width are clamped, so a spacer may carry x below zero: after
        // one of -16, x is 8 - 16 = -8 and the next button starts at 0.
        if (s.width() > 0)
            x = qMax<CGFloat>(x, 0);
        v->setFrame(CGRect(x, y0 + (kBarHeight - s.height()) / 2, s.width(), s.height()));
        x += s.width();
    }
    CGFloat r = w - 8;
    for (const auto& v : std::as_const(m_right)) {
        if (!v)
            continue;
        const CGSize s = v->frame().size();
        r -= s.width();
        // The same rule mirrored: a spacer of -16 moves r to w + 8, a 30 wide button then gets w -
        // 22, and the clamp brings it back to w - 30, flush with the edge.
        if (s.width() > 0)
            r = qMin<CGFloat>(r, w - s.width());
        v->setFrame(CGRect(r, y0 + (kBarHeight - s.height()) / 2, s.width(), s.height()));
    }
    if (m_titleView) {
        if (m_owned.contains(m_titleView.data())) {
            // The wider side is reserved on both sides, so the label stays centred on the bar.
            // With w at 320, one 50 wide left button and nothing on the right, x is 58, side is 62
            // and the label is 196 wide.
            const CGFloat side = qMax(x, w - r) + 4;
            m_titleView->setFrame(CGRect(side, y0, qMax<CGFloat>(0, w - 2 * side), kBarHeight));
        } else {
            const CGSize s = m_titleView->frame().size();
            m_titleView->setFrame(CGRect((w - s.width()) / 2, y0 + (kBarHeight - s.height()) / 2, s.width(), s.height()));
        }
    }
}

void UINavigationBar::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0, 0, frame().width(), frame().height());
    if (!m_look.backgroundImage.isNull())
        m_look.backgroundImage.drawInRect(p, r);
    else
        p->fillRect(r, m_look.barTintColor);
    p->setPen(QPen(UIColor::colorWithWhite(0.7, 1), 0.5));
    // Half the pen's width above the bottom edge, so the 0.5 line lies wholly inside the bar: at
    // height 64 it covers 63.5 to 64.
    p->drawLine(QPointF(0, r.height() - 0.25), QPointF(r.width(), r.height() - 0.25));
}

// --------------------------------------------------------------------------------------------------------
// UINavigationController

class UINavigationContainerView : public UIView {
public:
    explicit UINavigationContainerView(UINavigationController* nav) : UIView(UIScreen::mainScreen()->bounds()), m_nav(nav) {}
    void layoutSubviews() override
    {
        if (m_nav)
            m_nav->layoutNavigation();
    }

private:
    QPointer<UINavigationController> m_nav;
};

UINavigationController::UINavigationController(UIViewController* rootViewController)
{
    if (rootViewController)
        pushViewController(rootViewController, false);
}

UINavigationController::~UINavigationController() = default;

QList<UIViewController*> UINavigationController::viewControllers() const
{
    QList<UIViewController*> out;
    // Destroyed controllers are skipped, so this list can be shorter than m_stack; the pop methods
    // count on it rather than on m_stack itself.
    for (const auto& c : m_stack)
        if (c)
            out.append(c.data());
    return out;
}

UIViewController* UINavigationController::topViewController() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

UIViewController* UINavigationController::visibleViewController() const
{
    if (presentedViewController())
        return presentedViewController();
    return topViewController();
}

QList<UIViewController*> UINavigationController::appearanceChildren() const
{
    UIViewController* top = topViewController();
    return top ? QList<UIViewController*>{top} : QList<UIViewController*>{};
}

// Order matters here. The content goes in before the bar so the bar lies on top, and setView comes
// before the gesture, which is attached only to a loaded view. Controllers pushed earlier have had
// no view placed and no bar filled, so the top view is added and refreshBar is called at the end.
void UINavigationController::loadView()
{
    auto* v = new UINavigationContainerView(this);
    v->setBackgroundColor(UIColor::whiteColor());
    m_content = new UIView(v->bounds());
    m_content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(m_content);
    // Makes the bar if no one has asked for it yet; a bar styled before loading is the same one
    // that is shown.
    navigationBar();
    v->addSubview(m_bar);
    setView(v);
    if (UIViewController* top = topViewController())
        m_content->addSubview(top->view());
    interactivePopGestureRecognizer();
    layoutNavigation();
    refreshBar();
}

UINavigationBar* UINavigationController::navigationBar()
{
    if (!m_bar)
        m_bar = new UINavigationBar(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(),
                                           UINavigationBar::kStatusBarHeight + UINavigationBar::kBarHeight));
    return m_bar;
}

UIGestureRecognizer* UINavigationController::interactivePopGestureRecognizer()
{
    if (!m_popGesture) {
        // A drag from the left edge to the right pops the top controller.
        m_popGesture = new UIPanGestureRecognizer(this, [this](UIGestureRecognizer* g) {
            auto* pan = static_cast<UIPanGestureRecognizer*>(g);
            if (g->state() == UIGestureRecognizerStateEnded && m_stack.size() > 1) {
                const CGPoint t = pan->translationInView(view());
                // Location less translation gives the point where the drag began. On a 320 wide
                // view a release at 140 after moving 120 began at 20, inside the 30 point edge,
                // and 120 is more than a third of the width, so it pops.
                const CGPoint at = pan->locationInView(view()) - t;
                if (at.x() < 30 && t.x() > view()->frame().width() / 3)
                    popViewControllerAnimated(true);
            }
        });
        if (isViewLoaded())
            view()->addGestureRecognizer(m_popGesture);
    }
    return m_popGesture;
}

CGRect UINavigationController::contentFrame() const
{
    if (!m_content)
        return UIScreen::mainScreen()->bounds();
    const CGRect b = m_content->bounds();
    // The inset counts even with the bar hidden. For a 64 high bar, an inset of 30 and content 568
    // high, the screen starts at 94 and is 474 high.
    const CGFloat top = (m_barHidden ? 0 : m_bar ? m_bar->frame().height() : 64) + m_contentTopInset;
    return CGRect(0, top, b.width(), qMax<CGFloat>(0, b.height() - top));
}

void UINavigationController::setContentTopInset(CGFloat inset)
{
    // Adding 1 keeps the relative comparison meaningful when either inset is zero.
    if (qFuzzyCompare(inset + 1, m_contentTopInset + 1))
        return;
    m_contentTopInset = inset;
    if (isViewLoaded())
        layoutNavigation();
}

void UINavigationController::layoutNavigation()
{
    if (!m_content)
        return;
    const CGRect b = view()->bounds();
    m_content->setFrame(b);
    m_bar->setFrame(CGRect(0, 0, b.width(), m_bar->frame().height()));
    m_bar->setHidden(m_barHidden);
    // Only the top view is fitted here; a covered one gets its frame from transition when it comes
    // back.
    if (UIViewController* top = topViewController())
        if (top->isViewLoaded() && top->view()->superview() == m_content)
            top->view()->setFrame(contentFrame());
}

// Runs after stack changes and whenever a stacked navigation item reports a change. It reads the
// stack afresh, so a signal from a covered item just rebuilds the same bar.
void UINavigationController::refreshBar()
{
    if (!m_bar)
        return;
    const auto stack = viewControllers();
    UIViewController* top = stack.isEmpty() ? nullptr : stack.last();
    UIViewController* below = stack.size() > 1 ? stack[stack.size() - 2] : nullptr;
    m_bar->showItems(top ? top->navigationItem() : nullptr, below ? below->navigationItem() : nullptr,
                     [this] { popViewControllerAnimated(true); });
}

void UINavigationController::setNavigationBarHidden(bool hidden) { setNavigationBarHidden(hidden, false); }

// The change takes effect at once; the animation flag is ignored.
void UINavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    if (isViewLoaded())
        layoutNavigation();
}

// Moves the screen from one controller to another once m_stack already holds the new state, as
// refreshBar reads it. The order is: begin calls, will-show, views and bar, slide, then finish
// with the end calls, the caller's step and did-show. Without animation finish runs before this
// returns.
void UINavigationController::transition(UIViewController* from, UIViewController* to, bool forward, bool animated,
                                        std::function<void()> after)
{
    // Read once and captured by finish, so each begin call gets its matching end call even if the
    // navigation controller's own state changes during the slide.
    const bool appeared = isAppearingOrAppeared();
    if (to && isViewLoaded())
        to->view(); // the incoming view loads before anyone hears of the transition, as in UIKit
    if (appeared) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    if (UINavigationControllerDelegate* d = delegate(); d && to)
        d->navigationControllerWillShowViewController(this, to, animated);
    // The slide ends later, when any of these may already be destroyed, so finish checks each
    // before use.
    QPointer<UIViewController> f(from), t(to);
    QPointer<UINavigationController> self(this);
    auto finish = [self, f, t, appeared, animated, after] {
        if (f && f->isViewLoaded() && f != t) {
            // The covered view stays in the content but is suppressed, and its frame is put back
            // because the slide left it off its place.
            f->view()->setSuppressed(true);
            if (self)
                f->view()->setFrame(self->contentFrame());
        }
        if (appeared) {
            if (f)
                f->endAppearanceTransition();
            if (t)
                t->endAppearanceTransition();
        }
        // Runs after the end calls, so a popped controller has heard that it disappeared before it
        // is released.
        if (after)
            after();
        if (self && t)
            if (UINavigationControllerDelegate* d = self->delegate())
                d->navigationControllerDidShowViewController(self, t, animated);
    };
    if (!isViewLoaded()) {
        finish();
        return;
    }
    const CGRect cf = contentFrame();
    if (to) {
        UIView* tv = to->view();
        if (tv->superview() != m_content)
            m_content->addSubview(tv);
        else
            m_content->bringSubviewToFront(tv);
        // Undoes the suppression left from when this view was covered.
        tv->setSuppressed(false);
        tv->setFrame(cf);
    }
    refreshBar();
    if (!animated || !from || !to) {
        finish();
        return;
    }
    UIView* fv = from->view();
    UIView* tv = to->view();
    const CGFloat w = cf.width();
    if (forward) {
        // The new view enters from a full width to the right while the old one shifts left by a
        // third: at 320 wide, from 320 to 0 and from 0 to about -107.
        tv->setFrame(cf.translated(w, 0));
        UIView::animateWithDuration(0.3, [=] {
            tv->setFrame(cf);
            fv->setFrame(cf.translated(-w / 3, 0));
        }, [finish](bool) { finish(); });
    } else {
        // The incoming view was just placed in front, but on a pop the outgoing one must slide
        // away above it.
        m_content->bringSubviewToFront(fv);
        tv->setFrame(cf.translated(-w / 3, 0));
        UIView::animateWithDuration(0.3, [=] {
            tv->setFrame(cf);
            fv->setFrame(cf.translated(w, 0));
        }, [finish](bool) { finish(); });
    }
}

void UINavigationController::pushViewController(UIViewController* vc, bool animated)
{
    if (!UIKIT_SOFT_ASSERT(vc && vc != this && !viewControllers().contains(vc)))
        return;
    // Taken before the append, after which the top would be the new controller itself.
    UIViewController* from = topViewController();
    addChildViewController(vc);
    m_stack.append(vc);
    // A controller can be pushed again after leaving the stack; the unique connection keeps one
    // change from refreshing the bar twice.
    connect(vc->navigationItem(), &UINavigationItem::changed, this, &UINavigationController::refreshBar, Qt::UniqueConnection);
    QPointer<UIViewController> pushed(vc);
    QPointer<UINavigationController> self(this);
    transition(from, vc, true, animated, [self, pushed] {
        if (self && pushed)
            pushed->didMoveToParentViewController(self);
    });
}

namespace {
// Controllers that left the stack lose their view and parent and go away.
void releaseControllers(const QList<QPointer<UIViewController>>& gone)
{
    for (const auto& c : gone) {
        if (!c)
            continue;
        // Asking for view() would load it, so one that was never shown is left unloaded.
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
        c->removeFromParentViewController();
        UIKitReleaseLater(c.data());
    }
}
} // namespace

UIViewController* UINavigationController::popViewControllerAnimated(bool animated)
{
    const auto stack = viewControllers();
    // The root is never popped.
    if (stack.size() < 2)
        return nullptr;
    const auto popped = popToViewController(stack[stack.size() - 2], animated);
    return popped.isEmpty() ? nullptr : popped.first();
}

// Pops everything above the given controller and returns it, lowest first; a controller that is
// unknown or already on top gives an empty list. With four stacked and a pop to the second, i is 1
// and the third and fourth go.
QList<UIViewController*> UINavigationController::popToViewController(UIViewController* vc, bool animated)
{
    const auto stack = viewControllers();
    const int i = int(stack.indexOf(vc));
    if (i < 0 || i == stack.size() - 1)
        return {};
    const QList<UIViewController*> popped = stack.mid(i + 1);
    UIViewController* top = stack.last();
    QList<QPointer<UIViewController>> gone;
    for (UIViewController* c : popped) {
        m_stack.removeAll(c);
        c->willMoveToParentViewController(nullptr);
        // Views in between leave at once; the top one stays for the slide and is removed by
        // releaseControllers when the transition finishes.
        if (c != top && c->isViewLoaded())
            c->view()->removeFromSuperview();
        gone.append(c);
    }
    transition(top, vc, false, animated, [gone] { releaseControllers(gone); });
    return popped;
}

QList<UIViewController*> UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    const auto stack = viewControllers();
    if (stack.isEmpty())
        return {};
    return popToViewController(stack.first(), animated);
}

// Replaces the whole stack: controllers in both lists stay, those missing from the new list are
// released, and null entries are skipped.
void UINavigationController::setViewControllers(const QList<UIViewController*>& controllers, bool animated)
{
    const auto old = viewControllers();
    UIViewController* from = old.isEmpty() ? nullptr : old.last();
    UIViewController* to = controllers.isEmpty() ? nullptr : controllers.last();
    QList<QPointer<UIViewController>> gone;
    for (UIViewController* c : old) {
        if (controllers.contains(c))
            continue;
        c->willMoveToParentViewController(nullptr);
        if (c != from && c->isViewLoaded())
            c->view()->removeFromSuperview();
        gone.append(c);
    }
    m_stack.clear();
    for (UIViewController* c : controllers) {
        if (!c)
            continue;
        addChildViewController(c);
        m_stack.append(c);
        connect(c->navigationItem(), &UINavigationItem::changed, this, &UINavigationController::refreshBar, Qt::UniqueConnection);
        // Only the last controller's view may show, so the loaded views beneath it are suppressed.
        if (c != to && c->isViewLoaded())
            c->view()->setSuppressed(true);
    }
    // With the same controller on top there is nothing to slide, but the one below may differ and
    // with it the back button.
    if (from == to) {
        refreshBar();
    } else {
        transition(from, to, true, animated, nullptr);
    }
    releaseControllers(gone);
}
