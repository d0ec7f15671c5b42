// A view's transform turns as well as scales and moves: the arithmetic of points and covered rectangles, a turned
// view (with its subviews) drawn turned about its centre while it keeps taking touches in its unturned rectangle,
// a turn that animates on the clock, bounds set apart from the transform; and gesture recognisers reading the
// time of each touch from the layer's clock.
#include "uikit_fixture.h"

#include <QTest>
#include <numbers>

namespace {

constexpr CGFloat kQuarter = std::numbers::pi / 2;

TEST(ViewTransformArithmetic, PointsAndCoveredRectanglesUnderATurn)
{
    const struct {
        const char* name;
        CGAffineTransform t;
        CGPoint point;        // maps to
        CGPoint mapped;
        CGRect rect;          // of frame (0, 0, 100, 20) centred at (50, 10): what is covered
    } cases[] = {
        {"identity", CGAffineTransformIdentity, CGPoint(3, 4), CGPoint(3, 4), CGRect(0, 0, 100, 20)},
        {"quarter turn clockwise", CGAffineTransformMakeRotation(kQuarter), CGPoint(10, 0), CGPoint(0, 10),
         CGRect(40, -40, 20, 100)},
        {"half turn", CGAffineTransformMakeRotation(2 * kQuarter), CGPoint(10, 5), CGPoint(-10, -5), CGRect(0, 0, 100, 20)},
        {"scale then turn", CGAffineTransformRotate(CGAffineTransformMakeScale(0.5, 0.5), kQuarter), CGPoint(10, 0),
         CGPoint(0, 5), CGRect(45, -15, 10, 50)},
        {"turn then move", CGAffineTransformConcat(CGAffineTransformMakeRotation(kQuarter), CGAffineTransformMakeTranslation(7, 0)),
         CGPoint(10, 0), CGPoint(7, 10), CGRect(47, -40, 20, 100)},
        {"move then turn: the move turns too",
         CGAffineTransformConcat(CGAffineTransformMakeTranslation(10, 0), CGAffineTransformMakeRotation(kQuarter)),
         CGPoint(0, 0), CGPoint(0, 10), CGRect(40, -30, 20, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CGPoint m = CGPointApplyAffineTransform(c.point, c.t);
        EXPECT_NEAR(m.x(), c.mapped.x(), 1e-9);
        EXPECT_NEAR(m.y(), c.mapped.y(), 1e-9);
        const CGRect r = CGRectApplyTransformAboutCenter(CGRect(0, 0, 100, 20), c.t);
        EXPECT_NEAR(r.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.rect.height(), 1e-9);
    }
    // A tenth of a turn's worth of degrees both ways: the angle is kept with its sign.
    EXPECT_DOUBLE_EQ(CGAffineTransformRotate(CGAffineTransformMakeRotation(0.2), -0.5).angle, 0.2 - 0.5);
    EXPECT_EQ(CGAffineTransformInterpolate(CGAffineTransformIdentity, CGAffineTransformMakeRotation(1), 0.25).angle, 0.25);
}

class TurnedView : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        root.setBackgroundColor(UIColor::whiteColor());
        card->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
        end->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
        card->addSubview(end);
        root.addSubview(card);
        root.show();
    }
    QRgb shownAt(int x, int y)
    {
        const QImage shown = root.grab().toImage();
        const qreal dpr = shown.devicePixelRatio();
        return shown.pixel(int(x * dpr), int(y * dpr));
    }
    UIView root{CGRect(0, 0, 200, 200)};
    UIView* card = new UIView(CGRect(50, 90, 100, 20)); // centre (100, 100)
    UIView* end = new UIView(CGRect(0, 0, 10, 20));     // the card's left end
};

TEST_F(TurnedView, IsDrawnTurnedAboutItsCentreWithItsSubviewsAndTakesTouchesUnturned)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    ASSERT_EQ(shownAt(60, 100), red) << "upright at first";
    ASSERT_EQ(shownAt(55, 100), blue);

    card->setTransform(CGAffineTransformMakeRotation(kQuarter));
    EXPECT_EQ(shownAt(100, 75), red) << "above the unturned rectangle: the card stands upright now";
    EXPECT_EQ(shownAt(70, 100), white) << "where it lay before, left of its centre";
    EXPECT_EQ(shownAt(100, 55), blue) << "a clockwise quarter turn takes the left end to the top";
    EXPECT_EQ(card->frame(), CGRect(50, 90, 100, 20)) << "frame and centre stay as set";
    EXPECT_EQ(card->QWidget::geometry(), QRect(50, 90, 100, 20)) << "touches are taken in the unturned rectangle";

    // Bounds set apart from the transform: a smaller card about the same centre, still turned.
    card->setBounds(CGRect(0, 0, 60, 10));
    EXPECT_EQ(card->center(), CGPoint(100, 100));
    EXPECT_EQ(card->transform().angle, kQuarter);
    EXPECT_EQ(shownAt(100, 85), red);
    EXPECT_EQ(shownAt(100, 75), blue) << "the left end, 20 to 30 points from the centre, is at the top";
    EXPECT_EQ(shownAt(100, 65), white) << "30 points from the centre the shorter card ends";

    // Fading keeps the turn; the identity draws it upright and plain again.
    card->setAlpha(0.5);
    EXPECT_NE(shownAt(100, 85), white);
    EXPECT_NE(shownAt(100, 85), red) << "half transparent";
    card->setAlpha(1);
    card->setTransform(CGAffineTransformIdentity);
    EXPECT_EQ(shownAt(80, 100), red);
    EXPECT_EQ(shownAt(100, 80), white);
    EXPECT_EQ(card->graphicsEffect(), nullptr) << "an upright, opaque view draws itself";
}

TEST_F(TurnedView, ATurnAnimatesOnTheClock)
{
    UIView::setAnimationsCompleteImmediately(false);
    bool done = false;
    UIView::animateWithDuration(0.3, 0, UIViewAnimationOptionCurveLinear,
                                [&] { card->setTransform(CGAffineTransformMakeRotation(-0.3)); }, [&](bool) { done = true; });
    UIClock::advance(150);
    EXPECT_NEAR(card->presentationTransform().angle, -0.15, 0.02) << "half way (linear)";
    UIClock::advance(150);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(card->presentationTransform().angle, -0.3);
    UIView::setAnimationsCompleteImmediately(true);
}

// Records the layer's time of each touch as the recogniser base hands it over.
class TimedRecognizer : public UIGestureRecognizer {
public:
    TimedRecognizer() : UIGestureRecognizer(nullptr, Action()) {}
    QList<qint64> times;

protected:
    void pressed(const CGPoint&) override { times.append(touchTimeMs()); }
    void moved(const CGPoint&) override { times.append(touchTimeMs()); }
    void released(const CGPoint&) override { times.append(touchTimeMs()); }
};

TEST_F(UIKitTest, RecognisersReadEachTouchTimeFromTheLayersClock)
{
    UIView view(CGRect(0, 0, 100, 100));
    auto* recognizer = new TimedRecognizer;
    view.addGestureRecognizer(recognizer);
    view.show();
    const qint64 start = UIClock::nowMs();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    UIClock::advance(40);
    QTest::mouseMove(&view, QPoint(30, 10));
    UIClock::advance(960);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(recognizer->times, (QList<qint64>{start, start + 40, start + 1000}))
        << "the fake clock's times, not the event's own time stamps";
}

} // namespace
