#pragma once
// The card of a fished bottle, which only draws: over the dimmed sea page, a white card with the thrower's
// portrait, the place, the bottle's text (several lines) and the date, and the buttons "聊天" (chat with the
// thrower) and "关闭". The sea page fills it and connects the buttons.
#include "uikit/UIKit.h"

class BottleCardView : public UIView {
    Q_OBJECT
public:
    explicit BottleCardView(const CGRect& frame);

    UIView* card() const { return m_card; }
    UIImageView* headImageView() const { return m_head; }
    UILabel* cityLabel() const { return m_city; }
    UILabel* contentLabel() const { return m_content; }
    UILabel* timeLable() const { return m_time; }
    UIButton* chatButton() const { return m_chat; }
    UIButton* closeButton() const { return m_close; }
    void layoutSubviews() override;

private:
    UIView* m_card;
    UIImageView* m_head;
    UILabel* m_city;
    UILabel* m_content;
    UILabel* m_time;
    UIButton* m_chat;
    UIButton* m_close;
};
