#pragma once
// Sizes, colours and fonts of the call screens (the call screen, its video child, random calls, the dial pad).
#include "Common/OLStyle.h"

namespace TalkStyle {

// The call bar along the foot of the call screen and its four 80-point buttons.
inline constexpr CGFloat kCallBarHeight = 60;
inline constexpr CGFloat kCallBarButtonWidth = 80;
// The own picture over the call bar: 72 points, 11 from the right and 11 above the bar.
inline constexpr CGFloat kLocalPortraitSize = 72;
inline constexpr CGFloat kLocalPortraitInset = 11;
// The short side of the own video when connected, and its margins (11 from the right, 11 above the bar).
inline constexpr CGFloat kLocalVideoShortSide = 80;
// The remote portrait group, centred.
inline constexpr CGFloat kPortraitGroupWidth = 320;
inline constexpr CGFloat kPortraitGroupHeight = 101;
// The talk-time group at the top left.
inline CGRect talkTimeFrame() { return CGRect(15, 35, 73, 24); }
inline constexpr CGFloat kTopInfoHeight = 60;
inline constexpr CGFloat kRowHeight = 60;
// The bottom information label: 10 in from the sides, 150 above the foot, 70 high.
inline constexpr CGFloat kBottomInfoInset = 10;
inline constexpr CGFloat kBottomInfoFromFoot = 150;
inline constexpr CGFloat kBottomInfoHeight = 70;
inline constexpr CGFloat kTipImageSize = 34;

// The seconds the animation of the controls lasts, and after which they go away over a video.
inline constexpr double kControlAnimationSeconds = 0.25;
inline constexpr double kControlsAutoHideSeconds = 5.0;

// Random calls: the round portrait (and the matching pictures over it), the peer card and the bottom bar.
inline constexpr CGFloat kRandomPortraitSize = 220;
inline constexpr CGFloat kRandomPortraitTop = 100;
inline constexpr CGFloat kRandomInfoHeight = 70;
inline constexpr CGFloat kRandomCallBarHeight = 130;

inline UIColor screenBackground() { return UIColor::blackColor(); }
inline UIColor barBackground() { return UIColor::colorWithRed(0.1, 0.1, 0.1, 0.85); }
inline UIColor barSelected() { return UIColor::colorWithRed(0.3, 0.3, 0.3, 0.9); }
inline UIColor infoText() { return UIColor::whiteColor(); }
inline UIColor infoSecondary() { return UIColor::fromRgb(220, 220, 220); }
inline UIColor bottomInfoBackground() { return UIColor::colorWithRed(0, 0, 0, 0.6); }
inline UIColor accept() { return UIColor::fromRgb(46, 170, 80); }
inline UIColor reject() { return UIColor::fromRgb(214, 48, 49); }
// The countdown a random call's hang-up button fills with while it connects: a deeper shade of the same red.
inline UIColor rejectCountdown() { return UIColor::fromRgb(150, 26, 28); }
inline UIColor randomBackground() { return UIColor::fromRgb(38, 44, 58); }
inline UIColor neutralButton() { return UIColor::fromRgb(90, 90, 90); }
// The call screen's text buttons: rounded fills, paler when pressed and when disabled.
inline constexpr CGFloat kTextButtonCorner = 6;
inline constexpr CGFloat kTextButtonPressedAlpha = 0.6;
inline constexpr CGFloat kTextButtonDisabledAlpha = 0.4;
// The shade behind the peer's information along the top and behind the talk time.
inline UIColor topInfoShade() { return UIColor::colorWithRed(0, 0, 0, 0.35); }
inline UIColor talkTimeShade() { return UIColor::colorWithRed(0, 0, 0, 0.5); }
// The dark card of a passing tip (the call screen's and the random call's).
inline UIColor tipCard() { return UIColor::colorWithRed(0, 0, 0, 0.75); }

// Call history: the grey of its texts, the empty list's note, section titles and rows.
inline UIColor historyText() { return UIColor::fromRgb(111, 111, 111); }
inline UIFont historyEmptyFont() { return OLType::font(16); }
inline UIFont historySectionFont() { return OLType::font(12); }
inline UIFont historyNameFont() { return OLType::font(16); }
inline UIFont historyContentFont() { return OLType::font(13); }
inline UIFont historyCountFont() { return OLType::font(14); }

// The dial pad: its keys' height and the top of each row of keys, the call button's width, the note over the keys and
// the number typed.
inline constexpr CGFloat kDialKeyHeight = 50;
inline constexpr CGFloat kDialKeyRowY[] = {64.5, 115, 165, 215};
inline constexpr CGFloat kDialButtonWidth = 163;
inline UIFont dialNoteFont() { return OLType::font(22); }
inline UIFont dialNumberFont() { return OLType::font(36); }

inline UIFont nameFont() { return OLType::bold(20); }
inline UIFont infoFont() { return OLType::font(14); }
inline UIFont timeFont() { return OLType::bold(15); }
inline UIFont buttonFont() { return OLType::font(16); }
inline UIFont smallFont() { return OLType::font(12); }
inline UIFont bigTimeFont() { return OLType::bold(22); }

// A label of the call screens on a clear background, added to PARENT.
inline UILabel* makeLabel(UIView* parent, const UIFont& font, const UIColor& color, NSTextAlignment align)
{
    auto* l = new UILabel;
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(align);
    l->setBackgroundColor(UIColor::clearColor());
    parent->addSubview(l);
    return l;
}

} // namespace TalkStyle
