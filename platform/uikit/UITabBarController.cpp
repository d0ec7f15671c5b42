/*
 * Shows one of several child controllers above a bar of buttons and keeps the two in step. A tap
 * asks the delegate, then changes the selected index, which brackets the view swap in show with
 * the appearance calls of the old and new child. Loading the view and replacing the children both
 * rebuild the buttons and then call show, so children and selection can be set before or after the
 * view loads. The selected index is a position in viewControllers().
 */
#include "UITabBarController.h"

#include "UIButton.h"
#include "UIWindow.h"

#include <QPainter>

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) {}

void UITabBar::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0, 0, frame().width(), frame().height());
    if (!m_background.isNull())
        m_background.drawInRect(p, r);
    else
        p->fillRect(r, m_barTint);
    if (!m_indicator.isNull() && !m_selectedFrame.isEmpty())
        m_indicator.drawInRect(p, m_selectedFrame);
    p->setPen(QPen(UIColor::colorWithWhite(0.7, 1), 0.5));
    // A 0.5 pen centred on 0.25 covers 0 to 0.5, so the hairline lies wholly inside the top edge.
    p->drawLine(QPointF(0, 0.25), QPointF(r.width(), 0.25));
}

UITabBarController::UITabBarController(QObject* parent) : UIViewController(parent) {}

QList<UIViewController*> UITabBarController::viewControllers() const
{
    QList<UIViewController*> out;
    // Entries that read as null are skipped, so a position in the result can be lower than the one
    // in m_controllers.
    for (const auto& c : m_controllers)
        if (c)
            out.append(c.data());
    return out;
}

UIViewController* UITabBarController::selectedViewController() const
{
    const auto list = viewControllers();
    return m_selected < NSUInteger(list.size()) ? list[int(m_selected)] : nullptr;
}

QList<UIViewController*> UITabBarController::appearanceChildren() const
{
    UIViewController* s = selectedViewController();
    return s ? QList<UIViewController*>{s} : QList<UIViewController*>{};
}

UITabBar* UITabBarController::tabBar()
{
    // Created on demand, so the bar can be styled before the view loads; loadView then places this
    // same bar.
    if (!m_tabBar)
        m_tabBar = new UITabBar(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), UITabBar::kHeight));
    return m_tabBar;
}

void UITabBarController::loadView()
{
    const CGRect b = UIScreen::mainScreen()->bounds();
    auto* v = new UIView(b);
    v->setBackgroundColor(UIColor::whiteColor());
    m_container = new UIView(CGRect(0, 0, b.width(), b.height() - UITabBar::kHeight));
    m_container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(m_container);
    tabBar()->setFrame(CGRect(0, b.height() - UITabBar::kHeight, b.width(), UITabBar::kHeight));
    // The flexible top margin keeps the bar at the bottom with its height unchanged, while the
    // container takes up any growth.
    m_tabBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    v->addSubview(m_tabBar);
    setView(v);
    // Buttons come before show, which marks the selected one and copies its frame to the bar.
    rebuildButtons();
    show(m_selected);
}

void UITabBarController::setViewControllers(const QList<UIViewController*>& controllers, bool)
{
    UIViewController* old = selectedViewController();
    for (UIViewController* c : viewControllers()) {
        if (controllers.contains(c))
            continue;
        // A visible child that is being dropped gets its full disappearance pair while it still
        // has its view in place and its parent.
        if (c == old && isAppearingOrAppeared()) {
            c->beginAppearanceTransition(false, false);
            c->endAppearanceTransition();
        }
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
        c->removeFromParentViewController();
        UIKitReleaseLater(c);
    }
    m_controllers.clear();
    for (UIViewController* c : controllers) {
        addChildViewController(c);
        m_controllers.append(c);
        // A controller kept from the old list passes here again; the unique connection stops one
        // item change from rebuilding the buttons twice.
        connect(c->tabBarItem(), &UITabBarItem::changed, this, &UITabBarController::rebuildButtons, Qt::UniqueConnection);
        c->didMoveToParentViewController(this);
    }
    // The selection is kept by position and clamped: index 3 with two new controllers becomes 1.
    m_selected = controllers.isEmpty() ? 0 : qMin<NSUInteger>(m_selected, NSUInteger(controllers.size() - 1));
    if (isViewLoaded()) {
        rebuildButtons();
        show(m_selected);
    }
}

void UITabBarController::rebuildButtons()
{
    // An item can change before the bar exists; loadView builds the buttons later.
    if (!m_tabBar)
        return;
    for (UIButton* b : std::as_const(m_buttons)) {
        b->removeFromSuperview();
        // Deletion is deferred because a rebuild can start inside a button's own tap handler, for
        // instance when the delegate replaces the controllers.
        b->deleteLater();
    }
    m_buttons.clear();
    const auto list = viewControllers();
    if (list.isEmpty())
        return;
    const CGFloat w = m_tabBar->frame().width() / list.size();
    for (int i = 0; i < list.size(); ++i) {
        UITabBarItem* item = list[i]->tabBarItem();
        auto* b = new UIButton(CGRect(i * w, 0, w, UITabBar::kHeight));
        b->titleLabel()->setFont(UIFont::systemFontOfSize(10));
        b->setTitle(item->title(), UIControlStateNormal);
        b->setTitleColor(UIColor::colorWithWhite(0.57, 1), UIControlStateNormal);
        b->setTitleColor(m_tabBar->tintColor(), UIControlStateSelected);
        if (!item->image().isNull())
            b->setImage(item->image(), UIControlStateNormal);
        if (!item->selectedImage().isNull())
            b->setImage(item->selectedImage(), UIControlStateSelected);
        b->setSelected(NSUInteger(i) == m_selected);
        // The captured index stays right because a new controller list replaces every button.
        b->addTarget(this, [this, i](UIControl*) { tapped(NSUInteger(i)); }, UIControlEventTouchUpInside);
        m_tabBar->addSubview(b);
        m_buttons.append(b);
    }
}

void UITabBarController::tapped(NSUInteger index)
{
    const auto list = viewControllers();
    if (index >= NSUInteger(list.size()))
        return;
    // Tapping the tab already selected also asks and tells the delegate, but setSelectedIndex then
    // sends no appearance calls.
    UITabBarControllerDelegate* d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(this, list[int(index)]))
        return;
    setSelectedIndex(index);
    // The delegate is fetched again because the selection change can run code that replaces or
    // clears it.
    if (UITabBarControllerDelegate* dd = delegate())
        dd->tabBarControllerDidSelectViewController(this, list[int(index)]);
}

void UITabBarController::setSelectedViewController(UIViewController* vc)
{
    const int i = int(viewControllers().indexOf(vc));
    if (i >= 0)
        setSelectedIndex(NSUInteger(i));
}

void UITabBarController::setSelectedIndex(NSUInteger index)
{
    const auto list = viewControllers();
    if (index >= NSUInteger(list.size()))
        return;
    // Read before m_selected changes, since selectedViewController() is derived from it.
    UIViewController* old = selectedViewController();
    UIViewController* neu = list[int(index)];
    m_selected = index;
    if (!isViewLoaded())
        return;
    // Sampled once, so the begin calls before show and the end calls after it stay paired even if
    // a callback changes the state.
    const bool appeared = isAppearingOrAppeared();
    if (old != neu && appeared) {
        if (old)
            old->beginAppearanceTransition(false, false);
        neu->beginAppearanceTransition(true, false);
    }
    show(index);
    if (old != neu && appeared) {
        if (old)
            old->endAppearanceTransition();
        neu->endAppearanceTransition();
    }
}

void UITabBarController::show(NSUInteger index)
{
    const auto list = viewControllers();
    for (int i = 0; i < list.size(); ++i) {
        // Calling view() would load it, so a hidden child's view is not created until its tab is
        // first shown.
        if (!list[i]->isViewLoaded() && NSUInteger(i) != index)
            continue;
        UIView* v = list[i]->view();
        if (NSUInteger(i) == index) {
            if (v->superview() != m_container)
                m_container->addSubview(v);
            v->setFrame(m_container->bounds());
            v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            v->setSuppressed(false);
        } else {
            // A view shown earlier stays in the container and is only suppressed, so returning to
            // its tab reuses it.
            v->setSuppressed(true);
        }
    }
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(NSUInteger(i) == index);
    // The button is a subview of the bar, so its frame is already in the coordinates drawRect uses
    // for the indicator. With no buttons the rectangle is empty and the indicator is not drawn.
    m_tabBar->m_selectedFrame = index < NSUInteger(m_buttons.size()) ? m_buttons[int(index)]->frame() : CGRect();
    m_tabBar->update();
}
