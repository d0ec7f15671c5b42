/*
 * Makes the cards of the passing notices: both makers take a rounded card from card() and put the
 * text on it with line(). The returned view has no parent and sits at the origin, so the caller
 * has to add, place and remove it.
 */
#include "CallNotice.h"

#include "Talk/TalkStyle.h"

namespace CallNotice {
namespace {

UIView* card(const CGSize& size)
{
    auto* notice = new UIView(CGRect(CGPointZero, size));
    notice->setBackgroundColor(TalkStyle::tipCard());
    notice->layer()->setCornerRadius(8);
    return notice;
}

UILabel* line(UIView* notice, const CGRect& frame, const QString& text)
{
    UILabel* label = TalkStyle::makeLabel(notice, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    label->setFrame(frame);
    label->setText(text);
    return label;
}

} // namespace

UIView* makeWithIcon(const QString& icon, const QString& text)
{
    UIView* notice = card(CGSize(140, 90));
    auto* image = new UIImageView(CGRect(53, 12, TalkStyle::kTipImageSize, TalkStyle::kTipImageSize));
    image->setImage(UIImage::imageNamed(icon));
    notice->addSubview(image);
    line(notice, CGRect(0, 54, 140, 24), text);
    return notice;
}

UIView* makeText(const QString& text, const CGSize& size)
{
    UIView* notice = card(size);
    // The card takes no touches itself, so controls beneath it stay usable while it shows.
    notice->setUserInteractionEnabled(false);
    line(notice, CGRect(CGPointZero, size), text);
    return notice;
}

} // namespace CallNotice
