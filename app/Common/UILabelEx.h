#pragma once
// Three label variants: UILabelEx places its text at the top (0), where the label puts it (1), at the bottom (2)
// or in the middle (any other value); CInsetsLabel draws 15 points in from the left and the right;
// WaitingLabel is a plain label that notes each drawing.
#include "uikit/UIKit.h"

class UILabelEx : public UILabel {
    Q_OBJECT
public:
    // initWithFrame: starts at alignment 1; a label made by a storyboard starts at 0 (setVerticalAlignment(0)).
    explicit UILabelEx(const CGRect& frame = CGRectZero) : UILabel(frame) {}
    NSInteger verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(NSInteger a);
    CGRect textRectForBounds(const CGRect& bounds, NSInteger lines) const override;
    void drawTextInRect(const CGRect& rect) override;
    void drawRect(const CGRect& rect) override;

private:
    NSInteger m_verticalAlignment = 1;
};

class CInsetsLabel : public UILabel {
    Q_OBJECT
public:
    CInsetsLabel(const CGRect& frame, const UIEdgeInsets& insets) : UILabel(frame), m_insets(insets) {}
    explicit CInsetsLabel(const UIEdgeInsets& insets) : m_insets(insets) {}
    UIEdgeInsets insets() const { return m_insets; }
    void setInsets(const UIEdgeInsets& i) { m_insets = i; }
    // The text always sits 15 points in from either side, whatever the insets hold.
    void drawTextInRect(const CGRect& rect) override;

private:
    UIEdgeInsets m_insets;
};

class WaitingLabel : public UILabel {
    Q_OBJECT
public:
    using UILabel::UILabel;
    void awakeFromNib() {}
    void animationFunc() { setNeedsDisplay(); }
    bool animate() const { return m_animate; }
    void setAnimate(bool a) { m_animate = a; }
    CGPoint startPoint() const { return m_startPoint; }
    void drawRect(const CGRect& rect) override;

private:
    CGPoint m_startPoint;
    bool m_started = false;
    bool m_animate = false;
};
