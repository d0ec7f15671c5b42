/*
 * Every size is kept in whole pixels: the factories go through systemFontOfSize, which rounds and
 * stays at 1 or above, so 13.5 becomes 14 and 0 becomes 1.
 */
#pragma once
// UIFont: a QFont sized in points (one point is one device-independent pixel).
#include <QFont>
#include <QFontMetricsF>

class UIFont : public QFont {
public:
    UIFont() { setPixelSize(17); }
    UIFont(const QFont& f) : QFont(f) {} // NOLINT
    static UIFont systemFontOfSize(qreal size)
    {
        UIFont f;
        f.setPixelSize(qMax(1, qRound(size)));
        return f;
    }
    static UIFont boldSystemFontOfSize(qreal size)
    {
        UIFont f = systemFontOfSize(size);
        f.setBold(true);
        return f;
    }
    static UIFont fontWithName(const QString& family, qreal size)
    {
        UIFont f = systemFontOfSize(size);
        f.setFamily(family);
        return f;
    }
    // Hides QFont::pointSize, so a call through a QFont reference reads the other value.
    qreal pointSize() const { return pixelSize(); }
    qreal lineHeight() const { return QFontMetricsF(*this).height(); }
};
