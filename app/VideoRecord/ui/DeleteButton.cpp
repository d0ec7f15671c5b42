/*
 * Maps a style number to the button's enabled state and images: the constructor loads the pictures
 * for both control states, and setButtonStyle later swaps the normal one.
 */
#include "DeleteButton.h"

#include "VideoRecord/VideoRecordStyle.h"

DeleteButton* DeleteButton::getInstance()
{
    return new DeleteButton(CGRect(0, 0, VideoRecordStyle::kDeleteButton, VideoRecordStyle::kDeleteButton));
}

DeleteButton::DeleteButton(const CGRect& frame) : UIButton(frame)
{
    setImage(UIImage::imageNamed(QStringLiteral("record_delete_normal")), UIControlStateNormal);
    setImage(UIImage::imageNamed(QStringLiteral("record_delete_disable")), UIControlStateDisabled);
}

void DeleteButton::setButtonStyle(int style)
{
    m_style = style;
    switch (style) {
    case StyleSure:
        setEnabled(true);
        setImage(UIImage::imageNamed(QStringLiteral("record_deletesure_normal")), UIControlStateNormal);
        break;
    case StyleNormal:
        setEnabled(true);
        setImage(UIImage::imageNamed(QStringLiteral("record_delete_normal")), UIControlStateNormal);
        break;
    // The disabled picture set in the constructor shows by itself once the button is disabled, so
    // no image is loaded here.
    case StyleDisable:
        setEnabled(false);
        break;
    default:
        break;
    }
}
