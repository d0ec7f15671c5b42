#pragma once
// A row of my gifts, which only draws: the gift's picture (tag 1), the title (tag 2) over the description (tag 3),
// and the detail button at the right (tag 4).
#include "uikit/UIKit.h"

class MyGiftRowCell : public UITableViewCell {
    Q_OBJECT
public:
    enum Tag : NSInteger { kTagPicture = 1, kTagTitle, kTagDescription, kTagDetail };
    explicit MyGiftRowCell(const QString& reuseIdentifier);
    UIImageView* imageviewGift() const { return m_picture; }
    UILabel* lbTitle() const { return m_title; }
    UILabel* lbDescrption() const { return m_description; }
    UIButton* btnDetail() const { return m_detail; }
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_title;
    UILabel* m_description;
    UIButton* m_detail;
};
