#pragma once
// The row of a flowers history, which only draws: the friend's round portrait (tag 1, a light-grey hairline
// border), the name (tag 2) with the gender icon (tag 6) and age (tag 7) after it, the count text (tag 3), the
// time at the right (tag 4) and under it the send-back button (tag 5). The screen fills them.
#include "uikit/UIKit.h"

class FlowerRowCell : public UITableViewCell {
    Q_OBJECT
public:
    enum Tag : NSInteger { kTagPortrait = 1, kTagName, kTagContent, kTagTime, kTagSendBack, kTagGender, kTagAge };

    explicit FlowerRowCell(const QString& reuseIdentifier);

    UIImageView* portraitView() const { return m_portrait; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* contentLabel() const { return m_content; }
    UILabel* timeLabel() const { return m_time; }
    UIButton* sendBackButton() const { return m_sendBack; }
    UIImageView* genderView() const { return m_gender; }
    UILabel* ageLabel() const { return m_age; }
    // The button's look follows its being enabled.
    void setSendBackEnabled(bool enabled);
    void layoutSubviews() override;

private:
    UIImageView* m_portrait;
    UILabel* m_name;
    UILabel* m_content;
    UILabel* m_time;
    UIButton* m_sendBack;
    UIImageView* m_gender;
    UILabel* m_age;
};
