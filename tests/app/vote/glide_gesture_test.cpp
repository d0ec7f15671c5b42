// The throw classification of a vote card as tables: the start after more than 5.0 points sideways, a tap within
// 5.0 points and under 1.0 s, a glide judged on the points of its last 0.1 s (at least three) all within 20.0
// points of its line; each at and around its edge, and straight, slow, bent and vertical drags.
#include "BabyShow/Vote/GlideGestureRecognizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a scripted gesture, a plain aggregate so that a row can list its touches in braces.
// Position and time are ignored for 'c', since touchesCancelled takes neither.
struct Touch {
    char kind; // 'd' down, 'm' move, 'u' up, 'c' cancelled by the system
    CGFloat x, y;
    // Passed in by the row instead of read from a clock, so an edge such as 100 against 101 ms is
    // exact and no test has to wait.
    qint64 ms;
};

// The states a sequence reports (every state but Possible), in order.
std::vector<UIGestureRecognizerState> play(GlideGesture& g, const std::vector<Touch>& touches)
{
    std::vector<UIGestureRecognizerState> reports;
    for (const Touch& t : touches) {
        // A move that stays within the threshold answers Possible and leaves no trace in the list,
        // which is why the row with a move of exactly 5.0 points expects a single E and no B.
        UIGestureRecognizerState s = UIGestureRecognizerStatePossible;
        switch (t.kind) {
        case 'd': s = g.touchesBegan(CGPoint(t.x, t.y), t.ms); break;
        case 'm': s = g.touchesMoved(CGPoint(t.x, t.y), t.ms); break;
        case 'u': s = g.touchesEnded(CGPoint(t.x, t.y), t.ms); break;
        // Any letter other than d, m or u lands here, so a mistyped kind plays as a cancel instead
        // of failing.
        default: s = g.touchesCancelled(); break;
        }
        if (s != UIGestureRecognizerStatePossible)
            reports.push_back(s);
    }
    return reports;
}

// Short names keep the rows readable. In the tables B is the move that starts the drag, C each
// later move, E a release judged a tap or a glide, X a release that is neither, and F a cancel by
// the system.
constexpr auto B = UIGestureRecognizerStateBegan;
constexpr auto C = UIGestureRecognizerStateChanged;
constexpr auto E = UIGestureRecognizerStateEnded;
constexpr auto X = UIGestureRecognizerStateCancelled;
constexpr auto F = UIGestureRecognizerStateFailed;

TEST(GlideGesture, ClassifiesThrowsTapsAndDragsAtTheirEdges)
{
    const struct {
        const char* name;
        std::vector<Touch> touches;
        // Must hold at least one state, because the direction check below reads its first element.
        std::vector<UIGestureRecognizerState> reports;
        // Tells the two meanings of E apart: true for a tap, false for a glide.
        bool tapped;
        // 1 is right and 0 is left, taken from the move that starts the drag. A finger going from
        // 100 to 90 and then on to 230 therefore still counts as left.
        int moveDir;
        // The line runs from the move that started the drag, not from the touch-down, to the
        // release: down at (100, 100) and first moved to (110, 101), it begins at (110, 101). Rows
        // that are no glide leave both points empty.
        CGPoint lineBegin, lineEnd; // checked for a glide
    } cases[] = {
        {"straight quick throw to the right",
         {{'d', 100, 100, 0}, {'m', 110, 101, 50}, {'m', 150, 105, 100}, {'m', 200, 110, 150}, {'m', 250, 115, 180},
          {'u', 260, 116, 200}},
         {B, C, C, C, E}, false, 1, CGPoint(110, 101), CGPoint(260, 116)},
        {"straight quick throw to the left, upwards",
         {{'d', 200, 300, 0}, {'m', 190, 290, 20}, {'m', 150, 250, 40}, {'m', 100, 200, 60}, {'u', 50, 150, 80}},
         {B, C, C, E}, false, 0, CGPoint(190, 290), CGPoint(50, 150)},
        {"a move of exactly 5.0 points sideways starts nothing",
         {{'d', 100, 100, 0}, {'m', 105, 100, 100}, {'u', 105, 101, 200}}, {E}, true, 0, {}, {}},
        {"a move of 5.01 points starts the drag, and released there it is no tap",
         {{'d', 100, 100, 0}, {'m', 105.01, 100, 100}, {'u', 105.01, 101, 200}}, {B, X}, false, 1, {}, {}},
        {"the window of exactly 0.1 s holds three points",
         {{'d', 0, 0, 0}, {'m', 10, 1, 100}, {'m', 60, 3, 160}, {'m', 100, 4, 200}, {'u', 150, 5, 260}},
         {B, C, C, E}, false, 1, CGPoint(10, 1), CGPoint(150, 5)},
        {"0.101 s leaves two: slowed down before the release",
         {{'d', 0, 0, 0}, {'m', 10, 1, 100}, {'m', 60, 3, 159}, {'m', 100, 4, 200}, {'u', 150, 5, 260}},
         {B, C, C, X}, false, 1, {}, {}},
        {"a finger that rests before it lifts is no glide",
         {{'d', 0, 0, 0}, {'m', 20, 1, 20}, {'m', 80, 2, 40}, {'m', 150, 3, 60}, {'u', 150, 3, 400}},
         {B, C, C, X}, false, 1, {}, {}},
        {"a recent point exactly 20.0 points off the line passes",
         {{'d', 0, 0, 0}, {'m', 10, 5, 10}, {'m', 60, 25, 30}, {'m', 90, 6, 40}, {'u', 110, 5, 50}},
         {B, C, C, E}, false, 1, CGPoint(10, 5), CGPoint(110, 5)},
        {"bent: 20.5 points off the line",
         {{'d', 0, 0, 0}, {'m', 10, 5, 10}, {'m', 60, 25.5, 30}, {'m', 90, 6, 40}, {'u', 110, 5, 50}},
         {B, C, C, X}, false, 1, {}, {}},
        {"an early bend outside the window does not count",
         {{'d', 0, 0, 0}, {'m', 10, 5, 10}, {'m', 60, 80, 30}, {'m', 200, 10, 300}, {'m', 260, 8, 350}, {'u', 310, 6, 390}},
         {B, C, C, C, E}, false, 1, CGPoint(10, 5), CGPoint(310, 6)},
        {"a release level with the touch-down is never a glide",
         {{'d', 0, 50, 0}, {'m', 10, 50, 10}, {'m', 60, 50, 20}, {'m', 110, 50, 30}, {'u', 160, 50, 40}},
         {B, C, C, X}, false, 1, {}, {}},
        {"vertical only: never begins, and far from the touch-down it is cancelled",
         {{'d', 100, 100, 0}, {'m', 102, 140, 50}, {'m', 103, 180, 100}, {'u', 103, 200, 150}}, {X}, false, 0, {}, {}},
        {"vertical within 5.0 points under 1 s is a tap",
         {{'d', 100, 100, 0}, {'m', 100, 104, 50}, {'u', 101, 105, 999}}, {E}, true, 0, {}, {}},
        {"a release at exactly 1.0 s is no tap", {{'d', 100, 100, 0}, {'u', 100, 100, 1000}}, {X}, false, 0, {}, {}},
        {"5.1 points down is no tap", {{'d', 100, 100, 0}, {'u', 100, 105.1, 100}}, {X}, false, 0, {}, {}},
        {"the direction is decided once, though the finger turns back",
         {{'d', 100, 100, 0}, {'m', 90, 100, 20}, {'m', 130, 102, 40}, {'m', 180, 104, 60}, {'u', 230, 106, 80}},
         {B, C, C, E}, false, 0, CGPoint(90, 100), CGPoint(230, 106)},
        {"a drag that comes back within 5 points under 1 s ends as a tap",
         {{'d', 100, 100, 0}, {'m', 130, 101, 100}, {'m', 103, 102, 400}, {'u', 102, 103, 900}},
         {B, C, E}, true, 1, {}, {}},
        {"cancelled by the system", {{'d', 100, 100, 0}, {'m', 130, 101, 100}, {'c', 0, 0, 0}}, {B, F}, false, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recognizer for each row, since the tap flag and the direction outlive a sequence.
        GlideGesture g;
        // Has to run before the checks below, which read what the sequence left in g.
        EXPECT_EQ(play(g, c.touches), c.reports);
        EXPECT_EQ(g.tapped(), c.tapped);
        // Leaves out rows whose only report is the E of a tap: no drag began there, so the
        // direction means nothing.
        if (c.reports.size() > 1 || c.reports[0] != E || !c.tapped) {
            EXPECT_EQ(g.moveDir(), c.moveDir);
        }
        // An empty CGPoint is (0, 0), so a row is checked once either end differs from the origin.
        if (!c.lineBegin.isNull() || !c.lineEnd.isNull()) {
            EXPECT_EQ(g.ptLineBegin(), c.lineBegin);
            EXPECT_EQ(g.ptLineEnd(), c.lineEnd);
        }
    }
}

TEST(GlideGesture, EachSequenceStartsAfreshButACancelledOneKeepsTheLastTapFlag)
{
    // One recognizer plays three sequences in a row here, so their order matters: a tap sets the
    // flag, a cancelled release must leave it alone, and a throw must clear it.
    GlideGesture g;
    play(g, {{'d', 10, 10, 0}, {'u', 11, 11, 100}});
    ASSERT_TRUE(g.tapped());
    // Released 50 points below the touch-down without a move in between: too far for a tap, and no
    // drag ever began.
    EXPECT_EQ(play(g, {{'d', 10, 10, 1000}, {'u', 10, 60, 1100}}), std::vector{X});
    EXPECT_TRUE(g.tapped()) << "a cancelled sequence leaves the flag";
    // The list of the cancelled drag is gone: a new throw is judged on its own points only.
    EXPECT_EQ(play(g, {{'d', 0, 0, 2000}, {'m', 10, 1, 2010}, {'m', 50, 2, 2020}, {'u', 90, 3, 2030}}),
              (std::vector{B, C, E}));
    EXPECT_FALSE(g.tapped());
    // The first move of this throw, so no point of the two earlier sequences has slipped into the
    // line.
    EXPECT_EQ(g.ptLineBegin(), CGPoint(10, 1));
}

TEST(GlideGesture, DistanceToASegment)
{
    // The nearest point is held to the segment's ends: from (-3, 4) it is the start (0, 0), which
    // gives 5, where the endless line would give 4. From (0, 10) to the slanted segment it is (5,
    // 5), which gives the root of 50. With both ends equal the result is the plain distance to
    // that point, 10 for (6, 8).
    const struct {
        const char* name;
        CGPoint p, a, b;
        float distance;
    } cases[] = {
        {"before the start", CGPoint(-3, 4), CGPoint(0, 0), CGPoint(10, 0), 5},
        {"beyond the end", CGPoint(13, -4), CGPoint(0, 0), CGPoint(10, 0), 5},
        {"over the middle", CGPoint(4, 7), CGPoint(0, 0), CGPoint(10, 0), 7},
        {"on a slanted segment", CGPoint(0, 10), CGPoint(0, 0), CGPoint(10, 10), 7.0710678f},
        {"a segment of no length", CGPoint(6, 8), CGPoint(0, 0), CGPoint(0, 0), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares within a few units of float precision, as the slanted distance has no exact
        // float value.
        EXPECT_FLOAT_EQ(GlideGesture::pointToSegDistance(c.p, c.a, c.b), c.distance);
    }
}

} // namespace
