/*
 * Lays out a title button with a picture above it and forwards a tap on the button to a
 * replaceable block.
 */
#include "FloatingBar.h"

#include "Main/MainStyle.h"

FloatingBar::FloatingBar(const CGRect& frame, const QString& title, const QString& indicatorImage)
    : UIView(frame), m_title(title), m_indicatorImage(indicatorImage)
{
    setBackgroundColor(MainStyle::barBackground());
    layer()->setBorderWidth(OLSpacing::kHairline);
    layer()->setBorderColor(MainStyle::barBorder());
    createSubControls();
}

void FloatingBar::createSubControls()
{
    const CGFloat w = frame().width();
    const CGFloat h = frame().height();
    m_btnTip = new UIButton(CGRect(0, 0, w, h));
    m_btnTip->titleLabel()->setFont(OLType::font(MainStyle::kBarTitleSize));
    m_btnTip->setTitle(m_title, UIControlStateNormal);
    m_btnTip->setTitleColor(MainStyle::barTitle(), UIControlStateNormal);
    m_btnTip->addTarget(this, &FloatingBar::buttonPressed, UIControlEventTouchUpInside);
    // A square inset 2 from top and bottom, ending 6 before the right edge: a 320 by 30 bar gives
    // x 288 and side 26.
    m_imgViewIndicator = new UIImageView(CGRect(w - h - 2, 2, h - 4, h - 4));
    if (!m_indicatorImage.isEmpty())
        m_imgViewIndicator->setImage(UIImage::imageNamed(m_indicatorImage));
    m_imgViewIndicator->setContentMode(UIViewContentModeCenter);
    addSubview(m_btnTip);
    addSubview(m_imgViewIndicator);
}

void FloatingBar::buttonPressed()
{
    // The block is empty until an owner sets it, and calling an empty std::function would throw.
    if (m_pressedBlock)
        m_pressedBlock();
}
