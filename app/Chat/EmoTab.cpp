/*
 * A tab button that selects itself when tapped and then tells its delegate; setSelected alone only
 * updates state and background, so code can switch tabs without a callback.
 */
#include "EmoTab.h"


EmoTab::EmoTab(const QString& icon, const QString& filePath, bool isSysEmo) : m_icon(icon), m_filePath(filePath), m_isSys(isSysEmo)
{
    setImage(UIImage::imageNamed(icon), UIControlStateNormal);
    setBackgroundColor(UIColor::whiteColor());
    layer()->setBorderColor(UIColor::colorWithWhite(230.0 / 255, 1));
    layer()->setBorderWidth(0.5);
    addTarget(this, &EmoTab::emoTabClicked, UIControlEventTouchUpInside);
}

void EmoTab::emoTabClicked()
{
    // Repeated taps neither deselect the tab nor notify again.
    if (isSelected())
        return;
    setSelected(true);
    if (m_delegate)
        m_delegate->emoTabClicked(this);
}

void EmoTab::setSelected(bool s)
{
    UIButton::setSelected(s);
    setBackgroundColor(s ? UIColor::colorWithWhite(230.0 / 255, 1) : UIColor::whiteColor());
}
