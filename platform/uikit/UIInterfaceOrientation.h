#pragma once
// Interface orientation: how the application's screens stand relative to the device. A desktop window does not turn
// by itself and has no orientation sensor, so the device's orientation is told to the layer by whoever knows it (a
// sensor where there is one, tests); the interface follows a turn of the device only when the window's top screen
// lets it (UIAutorotating, asked before each turn). The window's drawing does not turn: screens read the interface
// orientation for what they turn themselves (a camera's recording, for instance).
#include "UIGeometry.h"

class UIViewController;
class UIWindow;

enum UIInterfaceOrientation {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};

enum UIInterfaceOrientationMask : unsigned {
    UIInterfaceOrientationMaskPortrait = 1u << UIInterfaceOrientationPortrait,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1u << UIInterfaceOrientationPortraitUpsideDown,
    UIInterfaceOrientationMaskLandscapeRight = 1u << UIInterfaceOrientationLandscapeRight,
    UIInterfaceOrientationMaskLandscapeLeft = 1u << UIInterfaceOrientationLandscapeLeft,
    UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown |
                                    UIInterfaceOrientationMaskLandscapeRight | UIInterfaceOrientationMaskLandscapeLeft,
};

// A screen that turns with the device. Screens that do not implement it stay upright (portrait).
class UIAutorotating {
public:
    virtual ~UIAutorotating() = default;
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }
    // Before the interface takes ORIENTATION.
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation, NSTimeInterval) {}
};

class UIInterfaceRotation {
public:
    static constexpr NSTimeInterval kDuration = 0.3;
    // The interface orientation now (the status bar's); portrait until a turn is let through.
    static UIInterfaceOrientation interfaceOrientation();
    static UIInterfaceOrientation deviceOrientation();
    // The device now stands at ORIENTATION: the top screen of WINDOW (the key window when null) is asked, and the
    // interface turns when it lets it. Answers whether the interface turned.
    static bool deviceDidRotate(UIInterfaceOrientation orientation, UIWindow* window = nullptr);
    // The screen the window shows on top (through presented screens, navigation stacks and tabs).
    static UIViewController* topViewController(UIWindow* window);
    // Tests: back to portrait.
    static void reset();
};
