#pragma once
// The tip an empty message board shows: its picture centred near the top, one or two lines under it; laid out
// again whenever the tip's size changes.
#include "uikit/UIKit.h"

class MessageBoardTipView : public UIView {
    Q_OBJECT
public:
    explicit MessageBoardTipView(const CGRect& frame);
    UIImageView* picture = nullptr;
    UILabel* label = nullptr;

protected:
    void layoutSubviews() override;
};
