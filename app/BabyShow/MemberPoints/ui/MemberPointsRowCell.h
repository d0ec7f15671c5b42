#pragma once
// The row of the member points history, which only draws: the round portrait of an invited relative (tag 1,
// hidden for other entries; the text then starts at the margin), the entry's text (tag 2) and its age at the right
// (tag 3). The screen's cell fills them.
#include "uikit/UIKit.h"

class MemberPointsRowCell : public UITableViewCell {
    Q_OBJECT
public:
    enum Tag : NSInteger { kTagPortrait = 1, kTagContent, kTagTime };

    explicit MemberPointsRowCell(const QString& reuseIdentifier);

    UIImageView* imageviewPortrait() const { return m_portrait; }
    UILabel* labelContent() const { return m_content; }
    UILabel* labelTime() const { return m_time; }
    void layoutSubviews() override;

private:
    UIImageView* m_portrait;
    UILabel* m_content;
    UILabel* m_time;
};
