#pragma once
// The row of a drift bottle, which only draws: the thrower's portrait (corner 6, clipped, a light-grey hairline
// border), the place above the text and the date at the right. The screen fills the labels and the picture.
#include "uikit/UIKit.h"

class BottleRowCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit BottleRowCell(const QString& reuseIdentifier);

    UIImageView* headImageView() const { return m_head; }
    UILabel* cityLabel() const { return m_city; }
    UILabel* contentLabel() const { return m_content; }
    UILabel* timeLable() const { return m_time; }
    void layoutSubviews() override;

private:
    UIImageView* m_head;
    UILabel* m_city;
    UILabel* m_content;
    UILabel* m_time;
};
