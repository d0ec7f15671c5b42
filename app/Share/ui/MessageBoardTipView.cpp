/*
 * Shows a picture with text under it for an empty message board. The constructor sets looks, and
 * layoutSubviews derives both frames from the current bounds, the label's from the picture's
 * bottom edge, so the picture has to be placed first.
 */
#include "Share/ui/MessageBoardTipView.h"

#include "Share/ShareStyle.h"

#include <algorithm>

MessageBoardTipView::MessageBoardTipView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(ShareStyle::rowBackground());
    const CGFloat size = ShareStyle::kBoardTipPicture;
    picture = new UIImageView(CGRectMake(0, ShareStyle::kBoardTipTop, size, size));
    picture->setImage(UIImage::imageNamed(QStringLiteral("share_board_empty")));
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    label = new UILabel;
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(2);
    label->setFont(ShareStyle::boardTipFont());
    label->setTextColor(ShareStyle::boardTipText());
    label->setText(QStringLiteral("留言板还空着\n写几句话，或者录一段视频留给他吧"));
    addSubview(picture);
    addSubview(label);
}

void MessageBoardTipView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat size = ShareStyle::kBoardTipPicture;
    const CGFloat content = size + ShareStyle::kBoardTipGap + ShareStyle::kBoardTipLabelHeight;
    // On a short window the picture rises, so the lines stay in sight.
    const CGFloat top = std::clamp((b.height() - content) / 2, CGFloat(0), ShareStyle::kBoardTipTop);
    picture->setFrame(CGRectMake(b.width() / 2 - size / 2, top, size, size));
    label->setFrame(CGRectMake(ShareStyle::kBoardTipMargin, CGRectGetMaxY(picture->frame()) + ShareStyle::kBoardTipGap,
                               b.width() - 2 * ShareStyle::kBoardTipMargin, ShareStyle::kBoardTipLabelHeight));
}
