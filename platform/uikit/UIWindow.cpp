#include "UIWindow.h"

#include "UIApplication.h"
#include "UIButton.h"
#include "UINavigationController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>

UIWindow::UIWindow(const CGRect& frame) : UIView(frame)
{
    // The window paints every pixel itself: its opaque black wherever no opaque subview covers it, so Qt is not
    // asked to fill its background under the screens first.
    setBackgroundColor(UIColor::blackColor());
    setMinimumSize(kMinimumSize.toSize());
    resize(frame.size().toSize());
    setWindowTitle(QCoreApplication::applicationName());
}

UIWindow::~UIWindow()
{
    if (m_root) {
        UIViewController* root = m_root.data();
        m_root = nullptr;
        delete root;
    }
}

void UIWindow::setFrame(const CGRect& frame)
{
    resize(frame.size().toSize());
    UIView::setFrame(frame);
}

void UIWindow::resizeEvent(QResizeEvent* e)
{
    UIView::resizeEvent(e);
    const CGSize now(width(), height());
    if (now == frame().size())
        return; // the size the window was given
    const CGRect old = bounds();
    QList<UIView*> filling;
    for (UIView* v : subviews())
        if (v->frame() == old)
            filling.append(v);
    UIView::setFrame(CGRect(x(), y(), now.width(), now.height()));
    if (isKeyWindow())
        UIScreen::mainScreen()->setSize(now);
    for (UIView* v : filling)
        v->setFrame(bounds());
    layoutTreeIfNeeded();
}

void UIWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
        return UIView::keyPressEvent(e);
    // The back button a person sees: on a shown bar, topmost at its centre (a screen presented over another
    // covers the bars below it).
    for (UINavigationBar* bar : findChildren<UINavigationBar*>()) {
        UIButton* back = bar->isVisible() ? bar->backActionButton() : nullptr;
        if (!back || !back->isVisible() || !back->isEnabled())
            continue;
        const QPoint centre = back->mapTo(this, back->rect().center());
        QWidget* hit = childAt(centre);
        if (rect().contains(centre) && (hit == back || back->isAncestorOf(hit))) {
            back->sendActionsForControlEvents(UIControlEventTouchUpInside);
            e->accept();
            return;
        }
    }
    UIView::keyPressEvent(e);
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow() == this; }

void UIWindow::makeKeyAndVisible()
{
    UIApplication::sharedApplication()->setKeyWindow(this);
    // The key window is the desktop's active window: it takes the keyboard and the clicks.
    activateWindow();
    if (m_visible)
        return;
    m_visible = true;
    setHidden(false);
    show();
    activateWindow();
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
    layoutTreeIfNeeded();
}

void UIWindow::setRootViewController(UIViewController* vc)
{
    UIViewController* old = m_root.data();
    if (old == vc)
        return;
    if (vc)
        vc->view();
    if (old && m_visible)
        old->beginAppearanceTransition(false, false);
    m_root = vc;
    if (vc) {
        vc->setParent(this);
        UIView* v = vc->view();
        insertSubviewAtIndex(v, 0);
        v->setFrame(bounds());
        v->setSuppressed(false);
        if (m_visible)
            vc->beginAppearanceTransition(true, false);
    }
    if (old) {
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (m_visible)
            old->endAppearanceTransition();
        old->setParent(nullptr);
        UIKitReleaseLater(old);
    }
    if (vc && m_visible)
        vc->endAppearanceTransition();
}

void UIWindow::closeEvent(QCloseEvent* e)
{
    UIApplication::sharedApplication()->terminate();
    UIView::closeEvent(e);
}
