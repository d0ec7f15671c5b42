#pragma once
// Measuring rich text of the HTML route: one shared label (made on first use) sized to fit a whole string.
#include "uikit/DTAttributedLabel.h"

class NSAttributedStringUI {
public:
    // Its height is not limited by its bounds; its insets are 3 at the top.
    static DTAttributedLabel* GlobalDTLabel();
    static CGFloat DTLabelHeightWithWidth(const NSAttributedString& text, CGFloat width,
                                          const UIEdgeInsets& edge = UIEdgeInsetsMake(3, 0, 0, 0));
    static CGSize DTLabelSizeWithWidth(const NSAttributedString& text, CGFloat width);
};
