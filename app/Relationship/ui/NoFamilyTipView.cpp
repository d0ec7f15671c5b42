/*
 * Stacks a picture, two texts and three buttons in a single column. The constructor sets texts,
 * colours and fonts once; layoutSubviews computes the height of the whole column, centres it and
 * then moves a running y down from part to part.
 */
#include "NoFamilyTipView.h"

#include "Relationship/RelationshipListStyle.h"

using namespace RelationshipStyle;

NoFamilyTipView::NoFamilyTipView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(tipBackground());
    m_picture = new UIImageView(UIImage::imageNamed(QStringLiteral("nofamily_tip")));
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_title = new UILabel;
    m_title->setText(QStringLiteral("你还没有亲友"));
    m_title->setTextColor(tipTitle());
    m_title->setFont(tipTitleFont());
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_text = new UILabel;
    m_text->setText(QStringLiteral("添加亲友或绑定电视，和家人分享照片、视频聊天"));
    m_text->setTextColor(tipText());
    m_text->setFont(tipTextFont());
    m_text->setTextAlignment(NSTextAlignmentCenter);
    // Zero lifts the line limit so that the sentence can wrap; the height it gets in layout stays
    // fixed all the same.
    m_text->setNumberOfLines(0);
    m_btnAdd = new UIButton;
    m_btnAdd->setTitle(QStringLiteral("添加亲友"), UIControlStateNormal);
    m_btnAdd->setTitleColor(tipAddTitle(), UIControlStateNormal);
    m_btnAdd->setBackgroundColor(tipAddBackground());
    m_btnAdd->titleLabel()->setFont(tipButtonFont());
    m_btnAdd->layer()->setCornerRadius(kTipAddCornerRadius);
    m_btnAdd->layer()->setMasksToBounds(true);
    m_btnBindTV = new UIButton;
    m_btnBindTV->setTitle(QStringLiteral("绑定电视"), UIControlStateNormal);
    m_btnBindTV->setTitleColor(tipBindTitle(), UIControlStateNormal);
    m_btnBindTV->titleLabel()->setFont(tipButtonFont());
    m_btnBack = new UIButton;
    m_btnBack->setTitle(QStringLiteral("返回"), UIControlStateNormal);
    m_btnBack->setTitleColor(tipText(), UIControlStateNormal);
    m_btnBack->titleLabel()->setFont(tipTextFont());
    for (UIView* v : QList<UIView*>{m_picture, m_title, m_text, m_btnAdd, m_btnBindTV, m_btnBack})
        addSubview(v);
}

void NoFamilyTipView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat gap = kListMargin;
    const CGFloat textHeight = kTipTextHeight;
    // Has to match the steps of y below. The title is given a button's height, and the three gaps
    // counted with the buttons are the one above the first button and the two between them.
    const CGFloat block = kTipPictureSide + gap + kTipButtonHeight + textHeight + 3 * (kTipButtonHeight + gap);
    // A block of 400 in a height of 600 starts at 100. In a height lower than the block the half
    // difference is negative, so the column starts one gap from the top and runs out at the
    // bottom.
    CGFloat y = qMax<CGFloat>(gap, (b.height() - block) / 2);
    m_picture->setFrame(CGRect((b.width() - kTipPictureSide) / 2, y, kTipPictureSide, kTipPictureSide));
    y += kTipPictureSide + gap;
    m_title->setFrame(CGRect(gap, y, b.width() - 2 * gap, kTipButtonHeight));
    y += kTipButtonHeight;
    m_text->setFrame(CGRect(2 * gap, y, b.width() - 4 * gap, textHeight));
    y += textHeight + gap;
    const CGFloat x = (b.width() - kTipButtonWidth) / 2;
    // The order of this list is the order on the screen, from top to bottom.
    for (UIButton* button : {m_btnAdd, m_btnBindTV, m_btnBack}) {
        button->setFrame(CGRect(x, y, kTipButtonWidth, kTipButtonHeight));
        y += kTipButtonHeight + gap;
    }
}
