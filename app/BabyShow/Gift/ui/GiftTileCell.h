#pragma once
// A tile of the gift catalogue, which only draws: the gift's picture (tag 1) over its title (tag 2).
#include "uikit/UIKit.h"

class GiftTileCell : public UICollectionViewCell {
    Q_OBJECT
public:
    enum Tag : NSInteger { kTagPicture = 1, kTagTitle };
    GiftTileCell();
    UIImageView* imageviewGift() const { return m_picture; }
    UILabel* labelGiftName() const { return m_title; }
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_title;
};
