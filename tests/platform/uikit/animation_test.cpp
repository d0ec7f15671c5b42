// Block animations on the layer's clock: frame, alpha and transform move step by step while the fake clock
// advances, end (and complete) when it passes their duration, repeat and reverse, stop when a view is given a new
// value, and a chain of animations started from completions runs on the clock instead of recursing.
#include "uikit_fixture.h"

namespace {

// Animations that really step (the fixture's immediate completion off), on the fake clock.
class SteppedAnimation : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        UIView::setAnimationsCompleteImmediately(false);
        root.addSubview(view);
    }
    void TearDown() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIKitTest::TearDown();
    }
    UIView root{CGRect(0, 0, 400, 400)};
    UIView* view = new UIView(CGRect(100, 100, 40, 20));
};

TEST_F(SteppedAnimation, EndsAndCompletesWhenTheClockPassesItsDuration)
{
    int completions = 0;
    bool finished = false;
    UIView::animateWithDuration(0.3, 0, UIViewAnimationOptionCurveLinear, [&] {
        view->setFrame(CGRect(200, 100, 40, 20));
        view->setAlpha(0);
    }, [&](bool f) { ++completions; finished = f; });
    EXPECT_EQ(view->frame(), CGRect(200, 100, 40, 20)) << "the model takes its new value at once";
    EXPECT_EQ(view->presentationFrame(), CGRect(100, 100, 40, 20)) << "what shows has not moved yet";
    EXPECT_EQ(completions, 0) << "the completion never runs inside the call";

    UIClock::advance(150);
    EXPECT_NEAR(view->presentationFrame().x(), 150, 6) << "half way (linear)";
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 0.06);
    EXPECT_EQ(view->QWidget::x(), qRound(view->presentationFrame().x())) << "the widget shows it";
    UIClock::advance(149);
    EXPECT_EQ(completions, 0) << "one millisecond before its end";
    UIClock::advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->presentationFrame(), CGRect(200, 100, 40, 20));
    EXPECT_EQ(view->presentationAlpha(), 0);
    UIClock::advance(1000);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(UIClock::pendingCount(), 0) << "nothing is left stepping";
}

TEST_F(SteppedAnimation, TheDelayKeepsTheFormerStateUntilItHasPassed)
{
    bool done = false;
    UIView::animateWithDuration(0.2, 0.5, UIViewAnimationOptionCurveLinear,
                                [&] { view->setFrame(CGRect(100, 300, 40, 20)); }, [&](bool) { done = true; });
    UIClock::advance(500);
    EXPECT_EQ(view->presentationFrame().y(), 100);
    UIClock::advance(100);
    EXPECT_NEAR(view->presentationFrame().y(), 200, 12);
    UIClock::advance(100);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->presentationFrame().y(), 300);
}

// A transform moves and scales the view's rectangle on screen about its centre; frame and centre stay as set.
TEST_F(SteppedAnimation, TransformsScaleAndMoveAboutTheCentre)
{
    const struct {
        const char* name;
        CGAffineTransform t;
        QRect onScreen;
    } cases[] = {
        {"identity", CGAffineTransformIdentity, QRect(100, 100, 40, 20)},
        {"translation", CGAffineTransformMakeTranslation(-30, 15), QRect(70, 115, 40, 20)},
        {"scale", CGAffineTransformMakeScale(2, 0.5), QRect(80, 105, 80, 10)},
        {"translation then scale", CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 2), 5, 0),
         QRect(90, 90, 80, 40)},
        {"scaled translation", CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 4), 1.5, 1.5),
         QRect(100, 99, 60, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setTransform(c.t);
        EXPECT_EQ(view->transform(), c.t);
        EXPECT_EQ(view->frame(), CGRect(100, 100, 40, 20));
        EXPECT_EQ(view->geometry(), c.onScreen);
    }
    EXPECT_EQ(CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3), CGAffineTransformMakeTranslation(5, 6)),
              (CGAffineTransform{2, 3, 5, 6}));
    EXPECT_EQ(CGPointApplyAffineTransform(CGPoint(1, 1), CGAffineTransformScale(CGAffineTransformMakeTranslation(5, 6), 2, 3)),
              CGPoint(7, 9)) << "the scale applies first";

    // Animated: the transform interpolates, and a frame change in the same block moves together with it.
    view->setTransform(CGAffineTransformIdentity);
    bool done = false;
    UIView::animateWithDuration(0.2, 0, UIViewAnimationOptionCurveLinear,
                                [&] { view->setTransform(CGAffineTransformMakeScale(3, 3)); }, [&](bool) { done = true; });
    EXPECT_EQ(view->geometry(), QRect(100, 100, 40, 20));
    UIClock::advance(100);
    EXPECT_NEAR(view->presentationTransform().a, 2, 0.1);
    EXPECT_NEAR(view->geometry().width(), 80, 4);
    UIClock::advance(100);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->geometry(), QRect(60, 80, 120, 60));
}

// Repeat with autoreverse, as a wiggle or a pulsing ring: there and back for ever, stepped by the clock, until a
// new value of the view stops it, which its completion learns as "not finished".
TEST_F(SteppedAnimation, RepeatWithAutoreverseGoesThereAndBackUntilStopped)
{
    const struct {
        const char* name;
        std::function<void(UIView*)> stop;
    } stops[] = {
        {"a new value of its own", [](UIView* v) { v->setTransform(CGAffineTransformIdentity); }},
        {"removeAllAnimations", [](UIView* v) { v->removeAllAnimations(); }},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        int completions = 0;
        bool finished = true;
        UIView::animateWithDuration(0.1, 0,
                                    UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse |
                                        UIViewAnimationOptionCurveLinear,
                                    [&] { view->setTransform(CGAffineTransformMakeTranslation(10, 0)); },
                                    [&](bool f) { ++completions; finished = f; });
        // Out in 0.1 s, back in the next, and again (sampled every 0.05 s, steps are 16 ms apart).
        const double expected[] = {5, 10, 5, 0, 5, 10, 5, 0};
        for (double x : expected) {
            UIClock::advance(50);
            EXPECT_NEAR(view->presentationTransform().tx, x, 1.7);
        }
        EXPECT_EQ(completions, 0);
        s.stop(view);
        UIClock::advance(100);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(finished);
        EXPECT_EQ(UIClock::pendingCount(), 0);
        EXPECT_EQ(view->presentationTransform().tx, view->transform().tx) << "shows the value set";
    }
    // Autoreverse alone: there and back once, then the value set shows.
    bool done = false;
    UIView::animateWithDuration(0.1, 0, UIViewAnimationOptionAutoreverse | UIViewAnimationOptionCurveLinear,
                                [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    UIClock::advance(150);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 0.1) << "on the way back";
    EXPECT_FALSE(done);
    UIClock::advance(50);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->presentationAlpha(), 0);
}

TEST_F(SteppedAnimation, ARepeatingAnimationEndsWithItsView)
{
    bool finished = true;
    int completions = 0;
    UIView::animateWithDuration(0.1, 0, UIViewAnimationOptionRepeat, [&] { view->setAlpha(0.2); },
                                [&](bool f) { ++completions; finished = f; });
    UIClock::advance(250);
    delete view;
    view = nullptr;
    UIClock::advance(100);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(UIClock::pendingCount(), 0);
}

// A slideshow that starts its next move from the completion of the last: each move runs on the clock, so a
// thousand of them leave no stack behind, and each one is where the clock says.
TEST_F(SteppedAnimation, AChainOfAnimationsFromCompletionsIsSteppedNotRecursive)
{
    int moves = 0;
    std::function<void()> next = [&] {
        UIView::animateWithDuration(0.25, 0.1, UIViewAnimationOptionCurveLinear,
                                    [&] { view->setFrame(view->frame().translated(1, 0)); }, [&](bool finished) {
                                        if (!finished)
                                            return;
                                        ++moves;
                                        next();
                                    });
    };
    next();
    EXPECT_EQ(moves, 0);
    UIClock::advance(350 * 1000);
    EXPECT_EQ(moves, 1000);
    EXPECT_EQ(view->presentationFrame().x(), 1100);
    UIClock::advance(100 + 125);
    EXPECT_GT(view->presentationFrame().x(), 1100.3) << "the next move about half way";
    EXPECT_LT(view->presentationFrame().x(), 1100.7);
    view->removeAllAnimations();
    EXPECT_EQ(view->presentationFrame().x(), 1101);
}

// With animations completing at once (screen tests), an endless animation shows its end state and never
// completes, so a repeating one cannot loop inside the call.
TEST_F(UIKitTest, ImmediateModeShowsTheEndAndNeverCompletesARepeatingAnimation)
{
    UIView view(CGRect(0, 0, 10, 10));
    int completions = 0;
    UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
                                [&] { view.setTransform(CGAffineTransformMakeScale(1.2, 1.2)); },
                                [&](bool) { ++completions; });
    EXPECT_EQ(view.presentationTransform(), CGAffineTransformMakeScale(1.2, 1.2));
    EXPECT_EQ(completions, 0);
    UIView::animateWithDuration(0.5, [&] { view.setAlpha(0.5); }, [&](bool) { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(UIClock::pendingCount(), 0);
}

} // namespace
