#pragma once
// Sizes, colours and fonts of the entry and login screens (welcome pages, login screen, picture code, pop-up).
#include "uikit/UIKit.h"

namespace LoginStyle {

// The orange of the service's buttons and the login pop-up's card border (242/185/123).
inline UIColor accent() { return UIColor::colorWithRed(1.0, 163 / 255.0, 76 / 255.0, 1); }
inline UIColor popBorder() { return UIColor::colorWithRed(242 / 255.0, 185 / 255.0, 123 / 255.0, 1); }
// The grey of the login form's frame, separator and labels (151/151/151).
inline UIColor formGrey() { return UIColor::colorWithRed(151 / 255.0, 151 / 255.0, 151 / 255.0, 1); }
inline UIColor screenBackground() { return UIColor::colorWithWhite(0.96, 1); }
// The background of each welcome page while its picture is not in the resources.
inline UIColor welcomePage(int index)
{
    static const UIColor pages[] = {UIColor::colorWithRed(1.0, 0.72, 0.45, 1), UIColor::colorWithRed(0.98, 0.6, 0.4, 1),
                                    UIColor::colorWithRed(0.55, 0.78, 0.62, 1), UIColor::colorWithRed(0.45, 0.66, 0.86, 1)};
    return pages[qBound(0, index, 3)];
}

constexpr int kWelcomePages = 4;
constexpr CGFloat kMaskHeight = 120;        // the entry view's bottom panel
constexpr CGFloat kEntryButtonHeight = 44;
constexpr CGFloat kEntryMargin = 20;
constexpr CGFloat kSmallScreenHeight = 480; // screens this high or lower use the short background

constexpr CGFloat kFieldHeight = 44;
constexpr CGFloat kFormMargin = 15;
constexpr CGFloat kPictureCodeFieldHeight = 45;
constexpr int kAccountLength = 11;          // a mobile number
constexpr int kPictureCodeLength = 4;

constexpr CGFloat kPopWidth = 280;
constexpr CGFloat kPopHeight = 230;
constexpr CGFloat kPopCornerRadius = 6;
constexpr CGFloat kPopBorderWidth = 0.8;

// Sets a button's normal and highlighted pictures; while a picture is not in the resources the button shows
// TITLE on a coloured background instead, so that the screen stays usable and readable.
inline void setButtonLook(UIButton* button, const QString& normal, const QString& highlighted, const QString& title,
                          const UIColor& fill = accent())
{
    const UIImage n = UIImage::imageNamed(normal);
    if (!n.isNull()) {
        button->setImage(n, UIControlStateNormal);
        button->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
        return;
    }
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setBackgroundColor(fill);
    button->layer()->setCornerRadius(5);
}

// UIImage(Stretch): the picture stretched from its centre.
inline UIImage stretchedFromCentre(const QString& name)
{
    const UIImage image = UIImage::imageNamed(name);
    if (image.isNull())
        return image;
    return image.stretchableImageWithLeftCapWidth(NSInteger(image.size().width() / 2), NSInteger(image.size().height() / 2));
}

} // namespace LoginStyle
