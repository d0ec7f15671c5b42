/*
 * Keeps two process-wide orientations, the device's and the interface's, and decides when the
 * second follows the first. Each accepted device report is recorded, then the top screen found by
 * walking the controller tree may refuse the turn.
 */
#include "UIInterfaceOrientation.h"

#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITabBarController.h"
#include "UIViewController.h"
#include "UIWindow.h"

namespace {
UIInterfaceOrientation g_interface = UIInterfaceOrientationPortrait;
UIInterfaceOrientation g_device = UIInterfaceOrientationPortrait;
} // namespace

UIInterfaceOrientation UIInterfaceRotation::interfaceOrientation() { return g_interface; }

UIInterfaceOrientation UIInterfaceRotation::deviceOrientation() { return g_device; }

UIViewController* UIInterfaceRotation::topViewController(UIWindow* window)
{
    UIViewController* vc = window ? window->rootViewController() : nullptr;
    for (;;) {
        if (!vc)
            return nullptr;
        // A presented screen hides its presenter, so it comes before stacks and tabs. An empty
        // container is itself the answer.
        if (UIViewController* presented = vc->presentedViewController())
            vc = presented;
        else if (auto* nav = qobject_cast<UINavigationController*>(vc); nav && nav->topViewController())
            vc = nav->topViewController();
        else if (auto* tabs = qobject_cast<UITabBarController*>(vc); tabs && tabs->selectedViewController())
            vc = tabs->selectedViewController();
        else
            return vc;
    }
}

bool UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientation orientation, UIWindow* window)
{
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft)
        return false;
    // Stored before the screen is asked, so a refusal leaves the two orientations different and a
    // repeated report asks again.
    g_device = orientation;
    if (orientation == g_interface)
        return false;
    if (!window)
        window = UIApplication::sharedApplication()->keyWindow();
    UIViewController* top = topViewController(window);
    auto* screen = dynamic_cast<UIAutorotating*>(top);
    // Orientation 3 tests bit 8; the portrait mask is 2, so a screen without UIAutorotating
    // refuses it.
    const unsigned supported = screen ? screen->supportedInterfaceOrientations() : UIInterfaceOrientationMaskPortrait;
    if (!(supported & (1u << orientation)) || (screen && !screen->shouldAutorotate()))
        return false;
    if (screen)
        screen->willRotateToInterfaceOrientation(orientation, kDuration);
    // Set after the notice, so the screen still reads the old orientation while handling it.
    g_interface = orientation;
    return true;
}

void UIInterfaceRotation::reset()
{
    g_interface = UIInterfaceOrientationPortrait;
    g_device = UIInterfaceOrientationPortrait;
}
