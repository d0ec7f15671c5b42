/*
 * Adds no data to QColor, so colours pass freely between the two types. The named colours are
 * built by colorWithWhite or colorWithRed, and the latter clamps each component, so 1.2 becomes 1
 * before Qt sees it. UIColorFromRGB takes packed integers instead.
 */
#pragma once
// UIColor: a QColor with UIKit's constructors (components on the scale 0 to 1).
#include <QColor>

class UIColor : public QColor {
public:
    UIColor() : QColor() {}
    UIColor(const QColor& c) : QColor(c) {} // NOLINT: colours convert freely both ways
    UIColor(Qt::GlobalColor c) : QColor(c) {} // NOLINT
    static UIColor colorWithRed(qreal r, qreal g, qreal b, qreal a)
    {
        return QColor::fromRgbF(clamp(r), clamp(g), clamp(b), clamp(a));
    }
    static UIColor colorWithWhite(qreal w, qreal a) { return colorWithRed(w, w, w, a); }
    static UIColor whiteColor() { return colorWithWhite(1, 1); }
    static UIColor blackColor() { return colorWithWhite(0, 1); }
    static UIColor clearColor() { return colorWithWhite(0, 0); }
    static UIColor grayColor() { return colorWithWhite(0.5, 1); }
    static UIColor lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
    static UIColor darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
    static UIColor redColor() { return colorWithRed(1, 0, 0, 1); }
    static UIColor greenColor() { return colorWithRed(0, 1, 0, 1); }
    static UIColor blueColor() { return colorWithRed(0, 0, 1, 1); }
    static UIColor orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
    static UIColor yellowColor() { return colorWithRed(1, 1, 0, 1); }
    static UIColor purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
    UIColor colorWithAlphaComponent(qreal a) const
    {
        QColor c(*this);
        c.setAlphaF(clamp(a));
        return c;
    }
    // A default-constructed QColor is invalid yet reports full alpha, so validity is tested as
    // well as alpha.
    bool isClear() const { return !isValid() || alpha() == 0; }

private:
    static qreal clamp(qreal v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
};

// Takes 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the low 24 are masked off
// and the result is opaque.
inline UIColor UIColorFromRGB(unsigned rgb)
{
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}
