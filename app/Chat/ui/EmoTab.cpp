/*
 * Sets up a bordered icon button whose background follows its selected state. A press on a
 * selected tab is ignored, so the delegate hears only of changes.
 */
#include "EmoTab.h"

#include "Chat/ChatStyle.h"

EmoTab::EmoTab(const QString& icon, const QString& filePath, bool isSysEmo) : m_icon(icon), m_filePath(filePath), m_isSys(isSysEmo)
{
    setImage(UIImage::imageNamed(icon), UIControlStateNormal);
    setBackgroundColor(UIColor::whiteColor());
    layer()->setBorderColor(ChatStyle::emotionBorder());
    layer()->setBorderWidth(0.5);
    addTarget(this, &EmoTab::emoTabClicked, UIControlEventTouchUpInside);
}

void EmoTab::emoTabClicked()
{
    if (isSelected())
        return;
    // Selected before the call, so the delegate already sees the new state.
    setSelected(true);
    if (m_delegate)
        m_delegate->emoTabClicked(this);
}

void EmoTab::setSelected(bool s)
{
    UIButton::setSelected(s);
    setBackgroundColor(s ? ChatStyle::emotionTabSelected() : UIColor::whiteColor());
}
