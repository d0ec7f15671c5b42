// Delayed calls, timers, notifications and the view basics they rest on.
#include "uikit_fixture.h"

#include "uikit/UIClockLateness.h"

namespace {

// The calls are scheduled out of order, so the log shows that due time decides, not the order of
// the requests.
TEST_F(UIKitTest, DelayedCallsRunInOrderAndNeverReachADestroyedTarget)
{
    QStringList log;
    auto* alive = new QObject;
    auto* doomed = new QObject;
    performSelectorAfterDelay(alive, [&] { log.append("late"); }, 2.0);
    performSelectorAfterDelay(alive, [&] { log.append("early"); }, 1.0);
    performSelectorAfterDelay(doomed, [&] { log.append("doomed"); }, 0.5);
    // Its call was due first, at 500 ms, so the empty log at 999 ms shows that it was dropped with
    // its target.
    delete doomed;
    UIClock::advance(999);
    EXPECT_TRUE(log.isEmpty());
    // Reaches 2000 ms exactly. Both calls fall due within this one advance and must still run one
    // after the other.
    UIClock::advance(1001);
    EXPECT_EQ(log, (QStringList{"early", "late"}));

    performSelectorAfterDelay(alive, [&] { log.append("cancelled"); }, 1.0);
    cancelPreviousPerformRequestsWithTarget(alive);
    UIClock::advance(5000);
    EXPECT_EQ(log.size(), 2);
    delete alive;
}

TEST_F(UIKitTest, LateCallsRunLateAndSeeTheLaterTime)
{
    QObject owner;
    QList<qint64> ran;
    UIClockSetFakeLateness(30);
    // Times are measured from here, as the fake clock need not stand at zero.
    const qint64 start = UIClock::nowMs();
    UIClock::schedule(&owner, 1000, [&] { ran << UIClock::nowMs() - start; });
    // Due at 1000 and 30 late, the call may run at 1030 and not a millisecond sooner. Inside it
    // the clock must read 1030, not the time it was due.
    UIClock::advance(1029);
    EXPECT_TRUE(ran.isEmpty());
    UIClock::advance(1);
    EXPECT_EQ(ran, QList<qint64>{1030});
    // Setting the fake clock again also clears the lateness; otherwise the next call would not
    // have run after 100 ms.
    UIClock::setFake(true); // back on time
    UIClock::schedule(&owner, 100, [&] { ran << 100; });
    UIClock::advance(100);
    EXPECT_EQ(ran.size(), 2);
}

// Ten seconds would allow ten ticks. Invalidating the timer from inside its third must stop the
// rest, even within the same advance.
TEST_F(UIKitTest, RepeatingTimerFiresUntilInvalidated)
{
    QObject owner;
    int ticks = 0;
    NSTimer* t = NSTimer::scheduledTimerWithTimeInterval(1.0, &owner, [&](NSTimer* timer) {
        if (++ticks == 3)
            timer->invalidate();
    }, true);
    UIClock::advance(10000);
    EXPECT_EQ(ticks, 3);
    // The timer is read after its invalidation, so invalidating must not free it at once.
    EXPECT_FALSE(t->isValid());
}

TEST_F(UIKitTest, NotificationsReachLiveObserversOnly)
{
    auto* center = NSNotificationCenter::defaultCenter();
    int hits = 0;
    auto* a = new QObject;
    QObject b;
    center->addObserver(a, "ol.test.note", [&](const NSNotification&) { ++hits; });
    center->addObserver(&b, "ol.test.note", [&](const NSNotification& n) { hits += n.userInfo.value("n").toInt(); });
    delete a;
    center->postNotificationName("ol.test.note", {}, {{"n", 10}});
    // The live observer adds 10 and the destroyed one would add 1, so 11 would mean a dead
    // observer was called.
    EXPECT_EQ(hits, 10);
    center->removeObserver(&b, "ol.test.note");
    center->postNotificationName("ol.test.note");
    EXPECT_EQ(hits, 10);
}

TEST_F(UIKitTest, GeometryTagsAndSubviewOrder)
{
    UIView root(CGRect(0, 0, 200, 200));
    auto* a = new UIView(CGRect(10, 20, 30, 40));
    auto* b = new UIView(CGRect(0, 0, 10, 10));
    a->setTag(5);
    b->setTag(7);
    root.addSubview(a);
    root.addSubview(b);
    a->addSubview(new UIView);
    // Only direct children are listed, from back to front, so the view inside a does not appear.
    EXPECT_EQ(root.subviews(), (QList<UIView*>{a, b}));
    root.bringSubviewToFront(a);
    EXPECT_EQ(root.subviews(), (QList<UIView*>{b, a}));
    // Inserting a view that is already a child moves it and does not list it twice.
    root.insertSubviewBelowSubview(a, b);
    EXPECT_EQ(root.subviews(), (QList<UIView*>{a, b}));
    EXPECT_EQ(root.viewWithTag(7), b);
    EXPECT_EQ(root.viewWithTag(99), nullptr);
    a->setCenter(CGPoint(100, 100));
    // The centre moves and the size stays: 100 - 30 / 2 = 85 and 100 - 40 / 2 = 80.
    EXPECT_EQ(a->frame(), CGRect(85, 80, 30, 40));
    EXPECT_EQ(a->convertPointToView(CGPoint(1, 1), &root), CGPoint(86, 81));
    EXPECT_EQ(root.convertPointToView(CGPoint(86, 81), a), CGPoint(1, 1));

    auto* flex = new UIView(CGRect(10, 10, 180, 20));
    flex->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root.addSubview(flex);
    root.setFrame(CGRect(0, 0, 300, 200));
    // The parent grew by 100 and the width takes all of it, 180 to 280, with both side margins
    // still 10.
    EXPECT_EQ(flex->frame(), CGRect(10, 10, 280, 20));

    bool done = false;
    UIView::animateWithDuration(0.3, [&] { b->setAlpha(0.5); }, [&](bool finished) { done = finished; });
    EXPECT_TRUE(done);
    EXPECT_EQ(b->alpha(), 0.5);
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(root.subviews().size(), 2);
    // Once removed, b has no parent to delete it, so the test must.
    delete b;
}

// A rounded view that clips to its bounds is masked to its size on screen, also when an animation grows it: a
// mask made for the size at the animation's start would cut the view (and its touches) to that sliver.
TEST_F(UIKitTest, ARoundedMaskFollowsAnAnimatedSize)
{
    UIView root(CGRect(0, 0, 200, 100));
    auto* button = new UIView(CGRect(10, 10, 1, 40));
    button->layer()->setCornerRadius(3);
    button->layer()->setMasksToBounds(true);
    root.addSubview(button);
    // The animation has to step for real here, as the mask is at risk only when the size changes
    // after the start.
    UIView::setAnimationsCompleteImmediately(false);
    bool done = false;
    UIView::animateWithDuration(0.05, [&] { button->setFrame(CGRect(10, 10, 160, 40)); }, [&](bool) { done = true; });
    UIClock::advance(50); // animations run on the layer's clock
    ASSERT_TRUE(done);
    UIView::setAnimationsCompleteImmediately(true);
    EXPECT_EQ(button->QWidget::width(), 160);
    EXPECT_GE(button->mask().boundingRect().width(), 159) << "the mask covers the grown view";
    // The point is in the button's own coordinates, the centre of 160 by 40. A mask left one point
    // wide would not contain it.
    EXPECT_TRUE(button->mask().contains(QPoint(80, 20))) << "its middle takes touches";
}

} // namespace
