/*
 * Pure functions from sizes and drag distances to frames, centres, angles and ratios, with no
 * state between calls. The functions by index give the resting places, and those by percent give
 * the places between them, so a card can glide from one depth to the next without a jump. Widths
 * and sizes below 1 are caught before they are used as divisors.
 */
#include "VoteStackGeometry.h"

#include "BabyShow/Vote/VoteStyle.h"

#include <algorithm>
#include <cmath>

namespace VoteStackGeometry {

namespace {
bool sized(const CGSize& s) { return s.width() >= 1 && s.height() >= 1; }
} // namespace

CGRect boundsForIndex(const CGSize& container, int index) { return boundsForPercent(container, 1 - 0.1 * index); }

CGPoint centerForIndex(const CGSize& container, int index)
{
    const CGFloat w = container.width(), h = container.height(), s = 1 - 0.1 * index;
    // For a height of 300 at depth 1 the centre is 150 + 15 + 5 = 170; half of the 270 high card
    // reaches 305, 5 points below the container.
    return CGPoint(w / 2, h / 2 + (h - h * s) / 2 + 5 * index);
}

CGRect boundsForPercent(const CGSize& container, CGFloat percent)
{
    return CGRect(0, 0, container.width() * percent, container.height() * percent);
}

CGPoint centerForPercent(const CGSize& container, CGFloat percent)
{
    const CGFloat w = container.width(), h = container.height();
    // Gives 0 at scale 1, 5 at 0.9 and 10 at 0.8, the same offsets as 5 * index, so both centre
    // functions agree at each depth.
    const CGFloat d = (percent - 0.8) / (0.8 - 1.0) * 10 + 10;
    return CGPoint(w / 2, h / 2 + (1 - percent) * h / 2 + d);
}

CGFloat percentForDepth(int index, CGFloat ratio) { return 1 - 0.1 * index + 0.1 * ratio; }

double turnForDrag(CGFloat dx, CGFloat viewWidth)
{
    if (viewWidth < 1)
        return 0;
    const double angle = std::abs(dx) * VoteStyle::kTurnPerTwoThirds / (2 * viewWidth / 3);
    return dx < 0 ? -angle : angle;
}

CGFloat growthForDrag(CGFloat dx, CGFloat containerWidth)
{
    // At a width of 300, a drag of 50 gives 0.5 and one of 100 or more gives 1, in either
    // direction.
    return containerWidth < 1 ? 1 : std::min<CGFloat>(std::abs(3 * dx / containerWidth), 1);
}

CGFloat badgeForDrag(CGFloat dx, CGFloat containerWidth)
{
    return containerWidth < 1 ? 1 : std::min<CGFloat>(std::abs(4 * dx / containerWidth), 1);
}

CGPoint throwEnd(const CGPoint& from, const CGPoint& to, const CGPoint& centre, const CGSize& card, const CGSize& view,
                 int moveDir)
{
    const CGFloat cx = centre.x(), cy = centre.y(), h = card.height();
    if (std::abs(to.y() - from.y()) < 0.5) {
        // Level: straight out sideways, far enough that no turn leaves a corner on screen.
        const CGFloat dx = to.x() - from.x();
        const bool right = std::abs(dx) < 0.5 ? moveDir == 1 : dx > 0;
        // Half the sum of the sides exceeds half the diagonal: for 260 by 321 it is 291.5 with the
        // extra point, against about 206.5.
        const CGFloat clear = (card.width() + card.height()) / 2 + 1;
        return CGPoint(right ? view.width() + clear : -clear, cy);
    }
    // Sideways movement per point upwards. The level case has returned already, so the divisor
    // can't be zero.
    const float k = float(to.x() - from.x()) / float(from.y() - to.y());
    if (to.y() > from.y()) {
        const CGFloat y = view.height() + h / 2;
        return CGPoint(cx - k * (y - cy), y);
    }
    return CGPoint(cx + k * (cy + h / 2), -h / 2);
}

CGPoint sidewaysEnd(bool left, const CGPoint& centre, const CGSize& card, CGFloat viewWidth)
{
    return CGPoint(left ? -card.width() / 2 - 1 : viewWidth + card.width() / 2 + 1, centre.y());
}

CGRect aspectFillToSquare(const CGSize& image, const CGSize& area)
{
    const CGFloat w = image.width(), h = image.height(), W = area.width(), H = area.height();
    if (!sized(image) || !sized(area))
        return CGRect(0, 0, std::max<CGFloat>(0, W), std::max<CGFloat>(0, H));
    if (w / h > W / H) {
        const CGFloat width = w * H / h;
        // A 400 by 200 image in a 200 by 200 area becomes 400 wide and starts at about -66.7,
        // leaving about 133.3 cut on the right.
        return CGRect(-(width - W) / 3, 0, width, H);
    }
    const CGFloat height = h * W / w;
    return CGRect(0, -(height - W) / 3, W, height);
}

} // namespace VoteStackGeometry
