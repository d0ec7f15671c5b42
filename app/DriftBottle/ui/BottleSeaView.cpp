/*
 * Draws the sea page's controls over a picture that fills the view. The constructor creates the
 * three picture buttons from a small table, then the talk button and the tip, both hidden at
 * first; layoutSubviews places them all from the bounds, whether hidden or not. Showing, hiding
 * and reacting to touches are left to the owner, which reaches the controls through the accessors
 * and can tell the buttons apart by their tags.
 */
#include "BottleSeaView.h"

#include "DriftBottle/DriftBottleStyle.h"

using namespace DriftBottleStyle;

BottleSeaView::BottleSeaView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(pageBackground());
    m_sea = new UIImageView(UIImage::imageNamed(QStringLiteral("bottle_sea")));
    m_sea->setContentMode(UIViewContentModeScaleAspectFill);
    m_sea->setClipsToBounds(true);
    // Added first, so that the controls added later are drawn above the picture.
    addSubview(m_sea);
    const struct {
        const char* title;
        const char* picture;
    } entries[] = {{"捞一个", "bottle_fetch"}, {"扔一个", "bottle_throw"}, {"我的瓶子", "bottle_mine"}};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new UIButton;
        // The tag is the index plus 1. The table's order must therefore match the Tag values and
        // the fixed indexes in fetchButton, throwButton and mineButton.
        m_buttons[i]->setTag(TagFetch + i);
        m_pictures[i] = new UIImageView(UIImage::imageNamed(QString::fromUtf8(entries[i].picture)));
        // Picture and title lie on top of the button and let touches through, so that a tap on
        // them still reaches it.
        m_pictures[i]->setUserInteractionEnabled(false);
        m_titles[i] = new UILabel;
        m_titles[i]->setText(QString::fromUtf8(entries[i].title));
        m_titles[i]->setFont(buttonTitleFont());
        m_titles[i]->setTextColor(buttonTitleColor());
        m_titles[i]->setTextAlignment(NSTextAlignmentCenter);
        m_titles[i]->setUserInteractionEnabled(false);
        m_buttons[i]->addSubview(m_pictures[i]);
        m_buttons[i]->addSubview(m_titles[i]);
        addSubview(m_buttons[i]);
    }
    m_talk = new UIButton;
    m_talk->setTag(TagTalk);
    m_talk->setTitle(QStringLiteral("按住 说话"), UIControlStateNormal);
    m_talk->setTitleColor(talkTitleColor(), UIControlStateNormal);
    m_talk->titleLabel()->setFont(talkFont());
    m_talk->setBackgroundColor(talkBackground());
    m_talk->layer()->setCornerRadius(OLSpacing::kCorner);
    m_talk->setHidden(true);
    addSubview(m_talk);
    m_tip = new UILabel;
    m_tip->setFont(tipFont());
    m_tip->setTextColor(tipTextColor());
    m_tip->setTextAlignment(NSTextAlignmentCenter);
    m_tip->layer()->setCornerRadius(OLSpacing::kCorner);
    // Clips the background the page gives the tip to the rounded corners.
    m_tip->setClipsToBounds(true);
    m_tip->setHidden(true);
    addSubview(m_tip);
}

void BottleSeaView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    m_sea->setFrame(b);
    // Each button is centred in a third of the width. At 360 a third is 120, the inset (120 - 64)
    // / 2 is 28, and the buttons start at 28, 148 and 268.
    const CGFloat step = b.width() / 3;
    const CGFloat top = b.height() - kButtonsBottom - kButtonSize;
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setFrame(CGRect(step * i + (step - kButtonSize) / 2, top, kButtonSize, kButtonSize));
        m_pictures[i]->setFrame(CGRect((kButtonSize - kButtonPicture) / 2, 0, kButtonPicture, kButtonPicture));
        // The title starts at 44 + 2 = 46 and is 18 high, so it ends at the button's lower edge,
        // 64. It reaches a gap beyond the button on both sides to leave room for longer titles.
        m_titles[i]->setFrame(CGRect(-kGap, kButtonPicture + 2, kButtonSize + 2 * kGap, kButtonSize - kButtonPicture - 2));
    }
    // Shares its lower edge with the three buttons, since it stands in the same strip of the page.
    m_talk->setFrame(CGRect(kMargin, b.height() - kButtonsBottom - kTalkHeight, b.width() - 2 * kMargin, kTalkHeight));
    m_tip->setFrame(CGRect((b.width() - kTipWidth) / 2, (b.height() - kTipHeight) / 2, kTipWidth, kTipHeight));
}
