// The home root's side bar is frosted glass: opened over a host whose view shows a black square on white, its panel
// shows that square blurred and darkened where the square lies, and the picture stays over the screen while the
// panel slides (it moves against the panel).
#include "Common/BaseViewController.h"
#include "ol_test_wait.h"
#include "uikit/UIImageView.h"
#include "uikit/UIWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class SideBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(false);
        window = new UIWindow;
        host = new UIViewController;
        host->view()->setBackgroundColor(UIColor::whiteColor());
        auto* square = new UIView(CGRect(40, 100, 80, 80));
        square->setBackgroundColor(UIColor::blackColor());
        host->view()->addSubview(square);
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        addLeftSideBar(host, new UIViewController);
        bar = leftSideBar(host);
    }
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The grey level on screen at a point of the host's view.
    int greyOnScreen(qreal x, qreal y)
    {
        const QImage shot = host->view()->grab().toImage();
        const qreal s = host->view()->devicePixelRatioF();
        return qGray(shot.pixel(int(x * s), int(y * s)));
    }
    bool settled() const { return bar->contentView()->presentationFrame() == bar->contentView()->frame(); }
    UIWindow* window = nullptr;
    UIViewController* host = nullptr;
    OLSideBarController* bar = nullptr;
};

TEST_F(SideBarTest, ThePanelShowsTheScreenUnderItBlurredAndTheBlurGoesWithThePanel)
{
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->backdropView()->image().isNull()) << "nothing is photographed before the bar opens";
    const int squareBefore = greyOnScreen(80, 140);
    const int whiteBefore = greyOnScreen(200, 400);
    ASSERT_EQ(squareBefore, 0);
    ASSERT_EQ(whiteBefore, 255);

    bar->showHideSidebar();
    const CGRect hostBounds = host->view()->bounds();
    const UIImage backdrop = bar->backdropView()->image();
    ASSERT_FALSE(backdrop.isNull());
    EXPECT_NEAR(backdrop.size().width(), hostBounds.width(), 1);
    EXPECT_NEAR(backdrop.size().height(), hostBounds.height(), hostBounds.height() / 100) << "shrunk before blurring";
    EXPECT_EQ(bar->backdropView()->frame().size(), hostBounds.size()) << "shown over the whole screen";
    // While the panel slides in, the picture stays over the part of the screen it shows (checked at every frame
    // this thread sees; a loaded machine may show none between the ends, the closed frames below hold it too).
    const CGFloat w = bar->contentView()->frame().width();
    ASSERT_TRUE(oltest::waitUntil([&] {
        const CGFloat x = bar->contentView()->presentationFrame().x();
        EXPECT_NEAR(bar->backdropView()->presentationFrame().x(), -x, 1);
        return settled();
    }, 10000));
    ASSERT_TRUE(bar->isOpen());
    EXPECT_EQ(bar->contentView()->frame().x(), 0);
    EXPECT_EQ(bar->backdropView()->frame().x(), 0);

    // Open, the panel shows the host's picture frosted: the white darkened by the bar's black, the square still
    // there but with soft edges, and nothing of the old sharp edge.
    const int white = greyOnScreen(200, 400);
    const int square = greyOnScreen(80, 140);
    const int outsideEdge = greyOnScreen(36, 140);
    const int insideEdge = greyOnScreen(44, 140);
    EXPECT_NEAR(white, int(255 * (1 - OLSideBarController::kTintAlpha)), 6);
    EXPECT_LT(square, 20);
    EXPECT_GT(insideEdge, square) << "blurred into the square";
    EXPECT_LT(outsideEdge, white - 10) << "blurred out of the square";
    EXPECT_GT(outsideEdge, insideEdge);
    // Right of the panel the screen is only dimmed, not blurred: the square's picture lies only under the panel.
    EXPECT_GT(greyOnScreen(w + 20, 400), 0);

    // Closed, the panel and its picture part again: the picture waits where it lies under the screen.
    bar->showHideSidebar();
    ASSERT_TRUE(oltest::waitUntil([&] { return settled() && bar->view()->isHidden(); }, 10000));
    EXPECT_EQ(bar->contentView()->frame().x(), -w);
    EXPECT_EQ(bar->backdropView()->frame().x(), w);
    EXPECT_EQ(greyOnScreen(80, 140), 0) << "the host shows sharp again";

    // The screen changed while the bar was closed: the next opening photographs it again.
    host->view()->setBackgroundColor(UIColor::blackColor());
    bar->showHideSidebar();
    ASSERT_TRUE(oltest::waitUntil([&] { return settled(); }, 10000));
    EXPECT_LT(greyOnScreen(200, 400), 10);

    // The picture goes with the bar when its host leaves the screen.
    disableLeftSideBar(host);
    EXPECT_EQ(bar->view()->superview(), nullptr);
    EXPECT_EQ(greyOnScreen(200, 400), 0);
}

} // namespace
