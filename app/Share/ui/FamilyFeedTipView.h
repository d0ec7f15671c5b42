#pragma once
// The tip an empty family feed shows (under the feed's banner): its picture centred near the top, rising on a
// short tip so the line under it stays clear of the arrow that points at the publish button below, 20 points
// above the tip's bottom; laid out again whenever the tip's size changes.
#include "Share/ShareStyle.h"
#include "uikit/UIKit.h"

class FamilyFeedTipView : public UIView {
    Q_OBJECT
public:
    explicit FamilyFeedTipView(const CGRect& frame);
    UIImageView* picture = nullptr;
    UILabel* label = nullptr;
    UIImageView* arrow = nullptr;

protected:
    void layoutSubviews() override;
};
