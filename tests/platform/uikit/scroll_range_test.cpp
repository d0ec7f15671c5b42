// Content that grows under a finger holding it past its end (a row takes its height once its picture has loaded):
// the drag goes on over the new content at the finger's speed, and the release comes to rest within the new range
// instead of springing back to the end the content had when the finger went down.
#include "uikit_fixture.h"

#include <QScroller>

TEST_F(UIKitTest, AScrollViewGrownUnderTheFingerScrollsOnOverItsNewContent)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* view = new UIScrollView(CGRect(0, 0, 320, 480));
    view->setContentSize(CGSize(320, 1000));
    window.addSubview(view);
    view->setContentOffset(view->maximumContentOffset());
    const CGFloat oldEnd = view->maximumContentOffset().y();

    QScroller* scroller = QScroller::scroller(view);
    QPointF at(160, 240);
    qint64 t = 1000;
    scroller->handleInput(QScroller::InputPress, at, t);
    // The finger moves up by DY points in small steps; the scroller moves the content on its own clock.
    const auto moveUp = [&](qreal dy) {
        for (int i = 0; i < 10; ++i) {
            at.ry() -= dy / 10;
            t += 16;
            scroller->handleInput(QScroller::InputMove, at, t);
        }
    };
    moveUp(200);
    ASSERT_TRUE(oltest::waitUntil([&] { return view->contentOffset().y() > oldEnd + 60; }, 5000)) << "pulled past its end";

    view->setContentSize(CGSize(320, 1400));
    ASSERT_LT(view->contentOffset().y() + 200, view->maximumContentOffset().y()) << "the finger's next stretches stay within the new content";
    for (const qreal stretch : {100.0, 40.0, 40.0, 20.0}) {
        const CGFloat before = view->contentOffset().y();
        moveUp(stretch);
        ASSERT_TRUE(oltest::waitUntil([&] { return view->contentOffset().y() != before; }, 5000));
        EXPECT_NEAR(view->contentOffset().y() - before, stretch, 1) << "the content follows the finger from " << before;
    }

    const CGFloat released = view->contentOffset().y();
    scroller->handleInput(QScroller::InputRelease, at, t + 16);
    ASSERT_TRUE(oltest::waitUntil([scroller] { return scroller->state() == QScroller::Inactive; }, 10000));
    EXPECT_GE(view->contentOffset().y(), released - 1) << "no spring back to the old end " << oldEnd;
    EXPECT_LE(view->contentOffset().y(), view->maximumContentOffset().y());
}
