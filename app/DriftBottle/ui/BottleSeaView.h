#pragma once
// The sea page's view, which only draws: the sea picture across the page, the three buttons along its bottom,
// each a picture over its title ("捞一个" tagged 1, "扔一个" tagged 2, "我的瓶子" tagged 3), the press-to-talk button
// "按住 说话" of the voice mode (tagged 4, hidden until the page enters voice mode) and the recording tip in the
// middle (hidden). The page connects the buttons and fills the tip.
#include "uikit/UIKit.h"

class BottleSeaView : public UIView {
    Q_OBJECT
public:
    enum Tag { TagFetch = 1, TagThrow = 2, TagMine = 3, TagTalk = 4 };
    explicit BottleSeaView(const CGRect& frame);

    UIButton* fetchButton() const { return m_buttons[0]; }
    UIButton* throwButton() const { return m_buttons[1]; }
    UIButton* mineButton() const { return m_buttons[2]; }
    UIButton* talkButton() const { return m_talk; }
    UILabel* tipLabel() const { return m_tip; }
    void layoutSubviews() override;

private:
    UIImageView* m_sea;
    UIButton* m_buttons[3];
    UIImageView* m_pictures[3];
    UILabel* m_titles[3];
    UIButton* m_talk;
    UILabel* m_tip;
};
