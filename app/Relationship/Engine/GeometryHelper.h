#pragma once
// The relationship graph's layout: where the stage, the centre portrait, the level axis, the map background, the
// neighbours on their circle and the lines to them go, and on which side a neighbour's name label sits. Sizes are
// fixed (64-point centre, 44-point neighbours, a 280 x 6 axis, lines from rim to rim); the circle's radius and the
// axis distance follow the screen's size, read once at creation. Every operation returns a fresh record and no
// input gives an undefined number.
#include "uikit/UIGeometry.h"

struct GeometryInfo {
    bool descBottom = true;
    CGSize size;
    CGPoint anchroPos; // the centre at which the item is placed
};

struct LineInfo : GeometryInfo {
    CGPoint ptStart; // on the rim of the centre item
    CGPoint ptEnd;   // on the rim of the neighbour
};

class GeometryHelper {
public:
    static constexpr CGFloat kMainItemSide = 64;
    static constexpr CGFloat kNeighborItemSide = 44;
    static constexpr CGFloat kAxisWidth = 280;
    static constexpr CGFloat kAxisHeight = 6;
    static constexpr CGFloat kLineBoxMargin = 4;
    static constexpr CGFloat kMainRim = 32;
    static constexpr CGFloat kNeighborRim = 22;

    // Takes the screen's size from UIScreen::mainScreen().
    explicit GeometryHelper(const CGSize& containerSize);
    GeometryHelper(const CGSize& containerSize, const CGSize& screenSize);

    CGSize containerSize() const { return m_containerSize; }
    CGFloat radius() const { return m_radius; }
    CGFloat axisBottomDistance() const { return m_axisBottomDistance; }
    CGFloat mainCenterOffset() const { return m_mainCenterOffset; }

    GeometryInfo getStageGeometry() const;
    GeometryInfo getBackgroundItemGeometry() const;
    GeometryInfo getMainItemGeometry() const;
    GeometryInfo getAxisGeometry() const;
    // Neighbour INDEX of COUNT around CENTER, neighbour 0 in the direction of REFERENCE (default: straight above),
    // the following ones clockwise on screen.
    GeometryInfo getItemGeoWithIndex(NSUInteger index, NSUInteger count, const CGPoint& center) const;
    GeometryInfo getItemGeoWithIndex(NSUInteger index, NSUInteger count, const CGPoint& center,
                                     const CGPoint& reference) const;
    LineInfo getMainItemToNeighborItemLineInfo(NSUInteger index, NSUInteger count, const CGPoint& center) const;
    LineInfo getMainItemToNeighborItemLineInfo(NSUInteger index, NSUInteger count, const CGPoint& center,
                                               const CGPoint& reference) const;
    // NO (label above) for a point within 45 degrees of straight up from CENTER; YES (below) otherwise.
    bool calculateDescPosWithCenterPoint(const CGPoint& center, const CGPoint& point) const;
    bool isDescOnBottomWithRefPoint(const CGPoint& point) const;

    // The angle of REFERENCE seen from CENTER, counter-clockwise from the positive x axis with y pointing up.
    static double referenceAngle(const CGPoint& center, const CGPoint& reference);

private:
    CGPoint defaultReference(const CGPoint& center) const { return CGPoint(center.x(), center.y() - m_radius); }

    CGSize m_containerSize;
    CGFloat m_radius = 0;
    CGFloat m_axisBottomDistance = 0;
    CGFloat m_mainCenterOffset = 0;
};
