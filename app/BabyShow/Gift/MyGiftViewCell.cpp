/*
 * Binds one user gift at a time to a reusable row and keeps it, so that a tap on the detail button
 * can hand that same gift to the delegate.
 */
#include "MyGiftViewCell.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"

MyGiftViewCell::MyGiftViewCell(const QString& reuseIdentifier) : MyGiftRowCell(reuseIdentifier)
{
    lbTitle()->setText(QString());
    btnDetail()->addTarget(this, &MyGiftViewCell::btnDetailClicked, UIControlEventTouchUpInside);
}

void MyGiftViewCell::setUserGift(const OLUserGiftPtr& userGift)
{
    m_userGift = userGift;
    if (!userGift)
        return;
    // A user gift without a catalogue gift gives an empty address next to the default picture.
    OLShowGiftPicture(imageviewGift(), userGift->gift() ? userGift->gift()->picUrl() : QString(),
                      UIImage::imageNamed(QStringLiteral("contacthead_male_default")));
    lbTitle()->setText(userGift->title());
    lbDescrption()->setText(userGift->content());
}

void MyGiftViewCell::btnDetailClicked()
{
    if (m_delegate)
        m_delegate->MyGiftCellDetail(m_userGift);
}
