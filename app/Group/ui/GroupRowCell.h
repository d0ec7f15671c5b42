#pragma once
// The row of a group list, which only draws: the group's round picture, its name sized to the text with the
// icons after it (gender limit, full group), the description under it, and a state icon at the right that takes
// no touches. The screen fills the texts and pictures and places the icons after the name (placeAfterName).
#include "uikit/UIKit.h"

class GroupRowCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit GroupRowCell(const QString& reuseIdentifier);

    UIImageView* headImageView() const { return m_head; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* descLabel() const { return m_desc; }
    UIImageView* genderImage() const { return m_gender; }
    UIImageView* fullImage() const { return m_full; }
    UIButton* btnCheck() const { return m_check; }

    // The name label showing NAME, sized to it in its font within the widest a name may be (0 x 0 for an empty name), and the
    // view moved to OFFSET points after the name's right edge plus 10, keeping its height.
    void sizeNameTo(const QString& name);
    void placeAfterName(UIView* icon, CGFloat offset);
    void layoutSubviews() override;

private:
    UIImageView* m_head;
    UILabel* m_name;
    UILabel* m_desc;
    UIImageView* m_gender;
    UIImageView* m_full;
    UIButton* m_check;
};
