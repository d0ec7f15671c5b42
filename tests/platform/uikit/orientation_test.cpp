// Interface orientation: the interface follows a turn of the device only when the window's top screen lets it;
// screens that say nothing stay upright.
#include "uikit/UIInterfaceOrientation.h"
#include "uikit_fixture.h"

namespace {

class TurningScreen : public UIViewController, public UIAutorotating {
public:
    bool shouldAutorotate() const override { return allowed; }
    unsigned supportedInterfaceOrientations() const override { return mask; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, NSTimeInterval) override { turns << o; }
    bool allowed = true;
    unsigned mask = UIInterfaceOrientationMaskAll;
    QList<UIInterfaceOrientation> turns;
};

class OrientationTest : public UIKitTest {
protected:
    void TearDown() override
    {
        UIInterfaceRotation::reset();
        UIKitTest::TearDown();
    }
};

TEST_F(OrientationTest, TheInterfaceTurnsOnlyWhereTheTopScreenLetsIt)
{
    UIWindow window;
    auto* plain = new UIViewController;
    auto* nav = new UINavigationController(plain);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();

    // A screen that says nothing stays upright.
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeLeft, &window));
    EXPECT_EQ(UIInterfaceRotation::interfaceOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(UIInterfaceRotation::deviceOrientation(), UIInterfaceOrientationLandscapeLeft);

    // The top of the stack is asked, and a screen presented over it before that.
    auto* turning = new TurningScreen;
    nav->pushViewController(turning, false);
    EXPECT_EQ(UIInterfaceRotation::topViewController(&window), turning);
    turning->allowed = false;
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeLeft, &window));
    turning->allowed = true;
    turning->mask = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscapeRight;
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeLeft, &window));
    EXPECT_TRUE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeRight, &window));
    EXPECT_EQ(UIInterfaceRotation::interfaceOrientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(turning->turns, QList<UIInterfaceOrientation>{UIInterfaceOrientationLandscapeRight});
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeRight, &window)); // no change
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientation(7), &window));

    auto* over = new UIViewController;
    nav->presentViewController(over, false);
    EXPECT_EQ(UIInterfaceRotation::topViewController(&window), over);
    EXPECT_TRUE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationPortrait, &window));
    EXPECT_EQ(turning->turns.size(), 1); // not asked: it is not on top
    nav->dismissViewControllerAnimated(false);
    window.setRootViewController(nullptr);
}

} // namespace
