/*
 * Keeps at most one video child attached to the screen: renew releases the old one before it makes
 * the next. startWithOwnVideo uses the child untested, so renew must come first.
 */
#include "CallVideoStage.h"

void CallVideoStage::release()
{
    if (!m_child)
        return;
    m_child->stopCaptureAndPresent();
    // Asking for view() would load a view that was never needed, just to remove it.
    if (m_child->isViewLoaded())
        m_child->view()->removeFromSuperview();
    m_child->removeFromParentViewController();
    m_child->deleteLater();
    // Cleared at once, as deletion comes later; a second release then finds nothing to do.
    m_child = nullptr;
}

PresentViewController* CallVideoStage::renew()
{
    release();
    m_child = new PresentViewController;
    m_screen->addChildViewController(m_child);
    UIView* view = m_screen->view();
    view->addSubview(m_child->view());
    view->sendSubviewToBack(m_child->view());
    m_child->view()->setFrame(CGRect(0, 0, view->bounds().width(), view->bounds().height()));
    // Lets the video follow later changes of the screen's size.
    m_child->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return m_child;
}

void CallVideoStage::startWithOwnVideo(VideoAnimationDelegate* delegate)
{
    m_child->startCaptureAndPresent(m_screen->view()->bounds(), delegate);
    m_child->showLocalVideo(true);
}
