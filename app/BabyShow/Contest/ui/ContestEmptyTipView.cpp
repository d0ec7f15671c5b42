/*
 * Builds the tip from a picture and a label, picks the label's wording once from the role in the
 * constructor, and computes both frames from the current bounds at each layout pass.
 */
#include "ContestEmptyTipView.h"

#include "BabyShow/Contest/ContestStyle.h"

#include <algorithm>

using namespace ContestStyle;

ContestEmptyTipView::ContestEmptyTipView(int role, const CGRect& frame) : UIView(frame)
{
    setUserInteractionEnabled(false);
    m_picture = new UIImageView(UIImage::imageNamed(QStringLiteral("contest_grid_empty")));
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_label = new UILabel;
    m_label->setTextAlignment(NSTextAlignmentCenter);
    // Both texts hold a line break, so the label needs room for two lines.
    m_label->setNumberOfLines(2);
    m_label->setFont(emptyTipFont());
    m_label->setTextColor(emptyTipText());
    m_label->setText(textForRole(role));
    addSubview(m_picture);
    addSubview(m_label);
}

QString ContestEmptyTipView::textForRole(int role)
{
    return role == 20 ? QStringLiteral("还没有辣妈参赛\n发一张你的美照，来参加辣妈秀吧")
                      : QStringLiteral("还没有宝宝参赛\n发一张宝宝的照片，来参加宝宝秀吧");
}

void ContestEmptyTipView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat side = kEmptyTipPicture;
    // The picture, gap and label are centred as one block: spare height is halved, capped at
    // kEmptyTipTop on a tall grid and held at 0 when the block is taller than the view.
    const CGFloat content = side + kEmptyTipGap + kEmptyTipLabelHeight;
    // On a short grid the picture rises, so the lines stay in sight.
    const CGFloat top = std::clamp((b.height() - content) / 2, CGFloat(0), kEmptyTipTop);
    m_picture->setFrame(CGRect((b.width() - side) / 2, top, side, side));
    m_label->setFrame(CGRect(kEmptyTipMargin, m_picture->frame().bottom() + kEmptyTipGap, std::max<CGFloat>(0, b.width() - 2 * kEmptyTipMargin),
                             kEmptyTipLabelHeight));
}
