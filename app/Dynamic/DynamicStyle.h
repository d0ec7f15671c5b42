#pragma once
// The look of the older timeline's screens: the video posting screen (its text box, the counter, the thumbnail,
// the upload progress and the two pass-on toggles), drawn from the application's look.
#include "Common/OLStyle.h"

namespace DynamicStyle {

// --- The posting screen.
inline constexpr int kTextLimit = 25;
inline constexpr CGFloat kTextCorner = 6;
inline constexpr CGFloat kTextBorderWidth = 1;
inline UIColor textBorder() { return UIColor::colorWithWhite(0.5, 1); }
inline UIColor background() { return OLPalette::groupedBackground(); }
inline UIFont textFont() { return OLType::font(OLType::kBody); }
inline UIFont counterFont() { return OLType::font(OLType::kCaption); }
inline UIColor counterText() { return OLPalette::textPlaceholder(); }
inline UIFont percentFont() { return OLType::font(OLType::kFootnote); }
inline UIColor percentColour() { return OLPalette::accent(); }
inline UIFont toggleFont() { return OLType::font(OLType::kFootnote); }
inline UIColor toggleOff() { return OLPalette::textPlaceholder(); }
inline UIColor toggleOn() { return OLPalette::accent(); }
inline UIFont sendFont() { return OLType::font(OLType::kBody); }
inline UIColor sendTitle() { return OLPalette::accent(); }
inline UIColor sendDisabledTitle() { return OLPalette::textPlaceholder(); }
inline constexpr CGFloat kMargin = 10;
inline constexpr CGFloat kTextHeight = 100;
inline constexpr CGFloat kCounterHeight = 20;
inline constexpr CGFloat kThumbSide = 80;
inline constexpr CGFloat kPercentHeight = 20;
inline constexpr CGFloat kToggleWidth = 90;
inline constexpr CGFloat kToggleHeight = 30;
inline constexpr CGFloat kSendWidth = 50;
inline constexpr CGFloat kSendHeight = 30;
// The thumbnail handed to the outside services: JPEG at this quality, lower again once it reaches the limit.
inline constexpr double kThumbQuality = 0.5;
inline constexpr double kThumbLowQuality = 0.3;
inline constexpr int kThumbBytesLimit = 32768;
// Weibo's answer, then WeChat moments this much later.
inline constexpr int kWeChatAfterWeiboMs = 500;

} // namespace DynamicStyle
