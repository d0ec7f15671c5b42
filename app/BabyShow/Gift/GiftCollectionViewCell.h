#pragma once
// A tile of the catalogue grid (reuse identifier "giftCollectionViewCell") over the drawn tile: it holds its gift
// and shows the gift's picture and title.
#include "BabyShow/Gift/ui/GiftTileCell.h"
#include "Manager/Model/OLGift.h"

class GiftCollectionViewCell : public GiftTileCell {
    Q_OBJECT
public:
    GiftCollectionViewCell() = default;
    const OLGiftPtr& gift() const { return m_gift; }
    void setGift(const OLGiftPtr& gift);

private:
    OLGiftPtr m_gift;
};

// Loads the picture at URL (none when empty) into VIEW, with PLACEHOLDER while it loads.
void OLShowGiftPicture(UIImageView* view, const QString& url, const UIImage& placeholder = UIImage());
