#pragma once
// The view of the timeline's comment input bar: a rounded text view and a send button in one row. A touch that
// reaches the bar itself (not its text view or its button) is reported, so that the bar's owner can put the
// keyboard away.
#include "uikit/UIKit.h"

#include <functional>

class DynamicInputBarView : public UIView {
    Q_OBJECT
public:
    explicit DynamicInputBarView(const CGRect& frame = CGRectZero);

    void setTouchHandler(std::function<void()> handler) { m_onTouch = std::move(handler); }
    void layoutSubviews() override;

    UITextView* textView = nullptr;
    UIButton* btnSend = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTouch;
};
