#pragma once
// The bar of three entries under the contact list's search bar: "可能认识的人" (people the user may know),
// "推荐的人" (recommended people) and "漂流瓶" (drift bottles), each a picture above its title (font 12, black at
// half alpha), sized as ContactStyle gives. The list connects the buttons; the bar only draws them.
#include "uikit/UIKit.h"

class ContactEntryBar : public UIView {
    Q_OBJECT
public:
    explicit ContactEntryBar(const CGRect& frame);

    UIButton* btnMayKnown() const { return m_buttons[0]; }
    UIButton* btnRecommend() const { return m_buttons[1]; }
    UIButton* btnDriftBottle() const { return m_buttons[2]; }
    // The picture over a button's title (0 may-know, 1 recommended, 2 drift bottles).
    UIImageView* picture(int index) const { return m_pictures[index]; }
    void layoutSubviews() override;

private:
    void placeButtons();
    UIButton* m_buttons[3];
    UIImageView* m_pictures[3];
};
