// A sideways swipe of a touch pad over a paging scroll view turns one page as a finger's drag does: the delegate
// hears the drag begin and end and the animation's end; at an edge the content is pulled past it first (so the
// delegate can tell the user tried to go on), then comes back. A drag of the strip is no tap of the view under
// the finger.
#include "uikit_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace {

struct Recorder : UIScrollViewDelegate {
    QStringList calls;
    void scrollViewWillBeginDragging(UIScrollView*) override { calls << QStringLiteral("begin"); }
    void scrollViewDidEndDragging(UIScrollView* s, bool) override { calls << QStringLiteral("end %1").arg(s->contentOffset().x()); }
    void scrollViewDidEndScrollingAnimation(UIScrollView* s) override { calls << QStringLiteral("rest %1").arg(s->contentOffset().x()); }
};

void swipe(UIScrollView* strip, int dx)
{
    const QPointF at(160, 100);
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(dx, 0), QPoint(dx > 0 ? 120 : -120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
}

} // namespace

class ScrollPaging : public UIKitTest {};

TEST_F(ScrollPaging, SwipeTurnsOnePageAndAtTheEdgePullsPastIt)
{
    UIWindow window(CGRect(0, 0, 320, 200));
    auto* strip = new UIScrollView(CGRect(0, 0, 320, 200));
    strip->setPagingEnabled(true);
    strip->setContentSize(CGSize(960, 200));
    Recorder r;
    strip->setDelegate(&r);
    window.addSubview(strip);
    const struct {
        int dx;
        QStringList calls;
    } cases[] = {
        {-40, {"begin", "end 0", "rest 320"}},      // a short swipe still turns a page
        {-500, {"begin", "end 320", "rest 640"}},   // a long one turns one
        {-320, {"begin", "end 720", "rest 640"}},   // at the end: pulled past it, back to the last page
        {320, {"begin", "end 640", "rest 320"}},
        {320, {"begin", "end 320", "rest 0"}},
        {320, {"begin", "end -80", "rest 0"}},      // at the start
    };
    for (const auto& c : cases) {
        r.calls.clear();
        swipe(strip, c.dx);
        EXPECT_EQ(r.calls, c.calls) << c.dx;
    }
    strip->setPagingEnabled(false); // without paging the wheel moves by its distance
    r.calls.clear();
    swipe(strip, -50);
    EXPECT_EQ(strip->contentOffset().x(), 50);
    EXPECT_TRUE(r.calls.isEmpty());
}

// A finger that goes down on a view inside a paging strip and comes up away from it taps nothing: whether its
// moves reached the view or the strip took them, or none came between. Lifted where it went down, it taps.
TEST_F(ScrollPaging, AFingerLiftedAwayFromWhereItWentDownIsNoTap)
{
    UIWindow window(CGRect(0, 0, 320, 200));
    auto* strip = new UIScrollView(CGRect(0, 0, 320, 200));
    strip->setPagingEnabled(true);
    strip->setContentSize(CGSize(640, 200));
    int taps = 0;
    auto* page = new UIView(CGRect(0, 0, 320, 200));
    page->setUserInteractionEnabled(true);
    page->addGestureRecognizer(new UITapGestureRecognizer(nullptr, [&taps](UIGestureRecognizer*) { ++taps; }));
    strip->addSubview(page);
    strip->addSubview(new UIView(CGRect(320, 0, 320, 200)));
    window.addSubview(strip);
    window.makeKeyAndVisible();
    ASSERT_TRUE(oltest::waitUntil([&] { return window.isActiveWindow(); }, 5000));

    const struct {
        const char* finger;
        int moves;   // moves of STEP on the way
        QPoint step;
        QPoint lift; // where it comes up
        int taps;
    } cases[] = {
        {"dragged a few points at a time", 50, QPoint(-4, 0), QPoint(40, 100), 0},
        {"lifted away, no move seen between", 0, {}, QPoint(100, 100), 0},
        {"lifted just beside where it went down", 0, {}, QPoint(236, 103), 1},
        {"lifted where it went down", 0, {}, QPoint(240, 100), 1},
    };
    for (const auto& c : cases) {
        taps = 0;
        strip->setContentOffset(CGPointZero);
        QPoint at(240, 100);
        QTest::mousePress(page, Qt::LeftButton, {}, at);
        for (int i = 0; i < c.moves; ++i)
            QTest::mouseMove(page, at += c.step);
        QTest::mouseRelease(page, Qt::LeftButton, {}, c.lift);
        ASSERT_TRUE(oltest::waitUntil([&] { return !strip->isDragging() && !strip->isDecelerating(); }, 10000));
        EXPECT_EQ(taps, c.taps) << c.finger;
    }
}
