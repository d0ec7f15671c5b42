/*
 * Puts a gift's picture and title into a tile; a null gift is only stored, as it has nothing to
 * show.
 */
#include "GiftCollectionViewCell.h"

#include "uikit/UIWebImage.h"

#include <QUrl>

void OLShowGiftPicture(UIImageView* view, const QString& url, const UIImage& placeholder)
{
    loadImageWithURL(view, QUrl(url), placeholder, 0, nullptr, nullptr);
}

void GiftCollectionViewCell::setGift(const OLGiftPtr& gift)
{
    m_gift = gift;
    if (!gift)
        return;
    OLShowGiftPicture(imageviewGift(), gift->picUrl());
    labelGiftName()->setText(gift->title());
}
