/*
 * Declares a square spinner whose start and stop calls control a private chain of ticks, with the
 * phase as the link between ticking and drawing.
 */
#pragma once
// UIActivityIndicatorView: the spinning indicator, turned by the layer's clock.
#include "UIControl.h"

// The large style is 37 points square and the other two 20; gray differs from white only in
// colour.
enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge,
    UIActivityIndicatorViewStyleWhite,
    UIActivityIndicatorViewStyleGray,
};

class UIActivityIndicatorView : public UIView {
    Q_OBJECT
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    // Read when stopAnimating() runs; setting it does not show or hide the view by itself.
    void setHidesWhenStopped(bool h) { m_hidesWhenStopped = h; }
    UIColor color() const { return m_color; }
    void setColor(const UIColor& c) { m_color = c; update(); }
    void drawRect(const CGRect& rect) override;

private:
    void tick();
    UIActivityIndicatorViewStyle m_style;
    UIColor m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    // Runs from 0 to 11 and wraps.
    int m_phase = 0;
    // Clock id of the booked tick, needed to cancel it; zero after a stop.
    quint64 m_timer = 0;
};
