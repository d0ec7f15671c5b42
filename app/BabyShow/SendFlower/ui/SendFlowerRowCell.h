#pragma once
// A row of the contest flower lists, which only draws: the round portrait (light-grey hairline border), the name
// with the chat button 10 points after it, the time under the name, the flower icon and the count ("+N") at the
// right. The screen fills them.
#include "uikit/UIKit.h"

class SendFlowerRowCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit SendFlowerRowCell(const QString& reuseIdentifier);

    UIImageView* headImageView() const { return m_head; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* contentLabel() const { return m_content; }
    UIImageView* iconView() const { return m_icon; }
    UILabel* countLabel() const { return m_count; }
    UIButton* chatButton() const { return m_chat; }
    void layoutSubviews() override;

private:
    UIImageView* m_head;
    UILabel* m_name;
    UILabel* m_content;
    UIImageView* m_icon;
    UILabel* m_count;
    UIButton* m_chat;
};
