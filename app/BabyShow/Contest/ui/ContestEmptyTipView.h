#pragma once
// The tip a contest grid shows while its channel has no entry: the empty-album picture centred near the top and two
// lines under it, the first saying the contest has no entry yet, the second inviting the user to publish one (the
// baby show's or the hot-mom contest's wording). Laid out again whenever its size changes; it takes no touches, so
// the grid under it can still be pulled.
#include "uikit/UIKit.h"

class ContestEmptyTipView : public UIView {
    Q_OBJECT
public:
    // ROLE: 20 the hot-mom contest, anything else the baby show.
    explicit ContestEmptyTipView(int role, const CGRect& frame = CGRectZero);
    static QString textForRole(int role);
    UIImageView* picture() const { return m_picture; }
    UILabel* label() const { return m_label; }

protected:
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_label;
};
