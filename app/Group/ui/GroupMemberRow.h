#pragma once
// The row of a group's member list, which only draws: the round portrait (a light-grey hairline border), the
// name sized to its text with the gender mark 10 points after it, the agree button "同意" and the status text at
// the right. The screen fills them and says which of the last two shows.
#include "uikit/UIKit.h"

class GroupMemberRow : public UITableViewCell {
    Q_OBJECT
public:
    explicit GroupMemberRow(const QString& reuseIdentifier);

    UIImageView* headImageView() const { return m_head; }
    UIImageView* genderImage() const { return m_gender; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* descLabel() const { return m_desc; }
    UIButton* btnCheck() const { return m_check; }
    UILabel* lbAgree() const { return m_agree; }
    // The name shown and sized (its width plus 5), the gender mark moved after it.
    void showName(const QString& name);
    void layoutSubviews() override;

private:
    UIImageView* m_head;
    UIImageView* m_gender;
    UILabel* m_name;
    UILabel* m_desc;
    UIButton* m_check;
    UILabel* m_agree;
};
