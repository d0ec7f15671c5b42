/*
 * Turns the container's and screen's sizes into places for the graph's items. The constructor
 * fixes the radius, the axis distance and the centre's offset, and the const methods derive their
 * records from these. For a neighbour, referenceAngle gives the starting direction,
 * getItemGeoWithIndex steps round the circle from it, and the line methods build on that position,
 * so a line and its portrait agree when given the same arguments. Screen y grows downwards while
 * angles take y as pointing up.
 */
#include "GeometryHelper.h"

#include "uikit/UIScreen.h"

#include <cmath>

GeometryHelper::GeometryHelper(const CGSize& containerSize)
    : GeometryHelper(containerSize, UIScreen::mainScreen()->bounds().size())
{
}

GeometryHelper::GeometryHelper(const CGSize& containerSize, const CGSize& screenSize)
    : m_containerSize(containerSize)
{
    // A short screen (480 points or less) keeps the ring smaller and the axis lower.
    const bool tall = screenSize.height() > 480;
    m_axisBottomDistance = tall ? 114 : 99;
    // Leaves room for half a neighbour and a margin at the side: a screen of 320 x 568 gives 160 -
    // 22 - 5 = 133, one of 320 x 480 gives 108.
    m_radius = screenSize.width() / 2 - kNeighborRim - (tall ? 5 : 30);
    // Needs the axis distance set above. It is negative, -39.5 or -32, and so lifts the centre
    // portrait above the container's middle.
    m_mainCenterOffset = (35 - m_axisBottomDistance) / 2;
}

GeometryInfo GeometryHelper::getStageGeometry() const
{
    GeometryInfo g;
    g.size = m_containerSize;
    g.anchroPos = CGPoint(m_containerSize.width() / 2, m_containerSize.height() / 2);
    return g;
}

GeometryInfo GeometryHelper::getBackgroundItemGeometry() const { return getStageGeometry(); }

GeometryInfo GeometryHelper::getMainItemGeometry() const
{
    GeometryInfo g;
    g.size = CGSize(kMainItemSide, kMainItemSide);
    g.anchroPos = CGPoint(m_containerSize.width() / 2, m_containerSize.height() / 2 + m_mainCenterOffset);
    return g;
}

GeometryInfo GeometryHelper::getAxisGeometry() const
{
    GeometryInfo g;
    g.size = CGSize(kAxisWidth, kAxisHeight);
    g.anchroPos = CGPoint(m_containerSize.width() / 2, m_containerSize.height() - m_axisBottomDistance);
    return g;
}

double GeometryHelper::referenceAngle(const CGPoint& center, const CGPoint& reference)
{
    const double dx = reference.x() - center.x();
    const double dy = reference.y() - center.y();
    // Less than a whole point sideways counts as straight above or below.
    if (std::trunc(dx) == 0)
        return reference.y() < center.y() ? M_PI / 2 : 3 * M_PI / 2;
    // Here dx is at least one whole point, so the division is sound. The signs then pick the
    // quadrant: 10 right and 10 down gives 7/4 pi, 10 left and 10 down gives -3/4 pi. The result
    // may be negative, which sine and cosine accept.
    const double a = std::atan(std::fabs(dy / dx));
    if (dy > 0)
        return dx > 0 ? 2 * M_PI - a : a - M_PI;
    return dx > 0 ? a : M_PI - a;
}

GeometryInfo GeometryHelper::getItemGeoWithIndex(NSUInteger index, NSUInteger count, const CGPoint& center) const
{
    return getItemGeoWithIndex(index, count, center, defaultReference(center));
}

GeometryInfo GeometryHelper::getItemGeoWithIndex(NSUInteger index, NSUInteger count, const CGPoint& center,
                                                 const CGPoint& reference) const
{
    // A count of 0 is taken as 10 to avoid dividing by zero.
    const float step = float(2 * M_PI / double(count == 0 ? 10 : count));
    // Subtracting turns clockwise. With four neighbours starting straight up, index 1 has angle 0
    // and stands to the right; an index past the count goes round again.
    const float theta = float(referenceAngle(center, reference)) - float(index) * step;
    GeometryInfo g;
    g.size = CGSize(kNeighborItemSide, kNeighborItemSide);
    g.anchroPos = CGPoint(center.x() + m_radius * std::cos(double(theta)), center.y() - m_radius * std::sin(double(theta)));
    g.descBottom = calculateDescPosWithCenterPoint(center, g.anchroPos);
    return g;
}

LineInfo GeometryHelper::getMainItemToNeighborItemLineInfo(NSUInteger index, NSUInteger count,
                                                           const CGPoint& center) const
{
    return getMainItemToNeighborItemLineInfo(index, count, center, defaultReference(center));
}

LineInfo GeometryHelper::getMainItemToNeighborItemLineInfo(NSUInteger index, NSUInteger count, const CGPoint& center,
                                                           const CGPoint& reference) const
{
    const CGPoint a = getItemGeoWithIndex(index, count, center, reference).anchroPos;
    const double dx = a.x() - center.x();
    const double dy = a.y() - center.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    // A neighbour on the centre (a circle of radius 0) has no direction: the line collapses onto the centre.
    const CGPoint u = length > 0 ? CGPoint(dx / length, dy / length) : CGPointZero;
    LineInfo line;
    // The margin keeps an upright or level line from getting a box without width or height: 0
    // across and 133 up gives 4 x 137.
    line.size = CGSize(std::trunc(std::fabs(dx)) + kLineBoxMargin, std::trunc(std::fabs(dy)) + kLineBoxMargin);
    line.anchroPos = (center + a) / 2;
    // Each end is pulled in by its portrait's radius, so with a circle of 133 the line runs from
    // 32 to 111 out from the centre.
    line.ptStart = center + kMainRim * u;
    line.ptEnd = a - kNeighborRim * u;
    return line;
}

bool GeometryHelper::calculateDescPosWithCenterPoint(const CGPoint& center, const CGPoint& point) const
{
    // The radius times the sine of 45 degrees, about 94 for 133. On the circle the test below
    // picks the top quarter; nearer in it is a plain height limit, so a point 50 straight above
    // the centre still has its label below.
    const float d = float(double(m_radius) * 0.7071067811865475);
    const bool above = point.y() <= center.y() - d && center.x() - d <= point.x() && point.x() <= center.x() + d;
    return !above;
}

bool GeometryHelper::isDescOnBottomWithRefPoint(const CGPoint& point) const
{
    return calculateDescPosWithCenterPoint(getMainItemGeometry().anchroPos, point);
}
