#include "UIWindow.h"

#include "UIApplication.h"

#include <QCoreApplication>

UIWindow::UIWindow(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(UIColor::blackColor());
    setAttribute(Qt::WA_NoSystemBackground, false);
    setFixedSize(frame.size().toSize());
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
    setFixedSize(frame.size().toSize());
    UIView::setFrame(frame);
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
