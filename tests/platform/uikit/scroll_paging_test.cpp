// A sideways swipe of a touch pad over a paging scroll view turns one page as a finger's drag does: the delegate
// hears the drag begin and end and the animation's end; at an edge the content is pulled past it first (so the
// delegate can tell the user tried to go on), then comes back.
#include "uikit_fixture.h"

#include <QApplication>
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
