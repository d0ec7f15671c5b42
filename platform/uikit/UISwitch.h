#pragma once
// UISwitch: an on/off control that flips on a tap and reports a value change.
#include "UIControl.h"

class UISwitch : public UIControl {
    Q_OBJECT
public:
    explicit UISwitch(const CGRect& frame = CGRectZero);
    bool isOn() const { return m_on; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    UIColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const UIColor& c) { m_onTint = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_on = false;
    UIColor m_onTint = UIColor::colorWithRed(0.3, 0.85, 0.39, 1);
};
