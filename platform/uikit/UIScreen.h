#pragma once
// UIScreen: a phone-sized screen in points, 375 by 667 by default.
#include "UIGeometry.h"

class UIScreen {
public:
    static UIScreen* mainScreen();
    CGRect bounds() const { return CGRect(CGPointZero, m_size); }
    void setSize(const CGSize& s) { m_size = s; }
    // Pixels per point (Qt's device pixel ratio; QT_SCALE_FACTOR scales the whole window).
    qreal scale() const;

private:
    CGSize m_size{375, 667};
};
