#pragma once
// A view that hands its layout to a block: a screen whose parts depend on the view's size makes its root one of
// these and lays its parts out in the block, each time the view is resized or asked to lay out.
#include "UIView.h"

#include <functional>

class UILayoutView : public UIView {
public:
    explicit UILayoutView(std::function<void()> layout) : m_layout(std::move(layout)) {}
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};
