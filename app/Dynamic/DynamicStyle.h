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

// --- The timeline's content views: the author line, the video preview, the picture rows and the comment block.
// The comment block's action buttons keep their own strong colours: red, yellow and green squares.
inline UIFont userInfoFont() { return OLType::font(OLType::kFootnote); }
inline UIColor userInfoSecondary() { return UIColor::lightGrayColor(); }
inline constexpr CGFloat kPortraitSide = 40;
inline constexpr CGFloat kUserInfoHeight = 50;
inline constexpr CGFloat kUserInfoLineHeight = 20;
inline constexpr CGFloat kUserInfoGap = 5;
inline constexpr CGFloat kTimeWidth = 100;
inline constexpr CGFloat kVideoHeight = 150;
inline constexpr CGFloat kVideoLeft = 5;
inline UIColor playTitle() { return UIColor::blueColor(); }
inline UIColor pressedTitle() { return UIColor::blackColor(); }
// Pictures: at most four to a row, no side above 120; the rows stand this far apart, and so do the pictures.
inline constexpr int kPicturesPerRow = 4;
inline constexpr int kPictureMaxSide = 120;
inline constexpr int kImageGap = 2;
// The comment block: 5 above the buttons, 64 of buttons, 5 below the list; rows of 32; beyond six comments the
// list is cut to six and a 50-point expand or collapse button follows it.
inline constexpr int kCommentMargin = 5;
inline constexpr int kCommentButtonSide = 64;
inline constexpr int kCommentRowHeight = 32;
inline constexpr int kCommentsShownCut = 6;
inline constexpr int kCommentToggleSide = 50;
inline constexpr int kCommentListInset = 2;
inline UIColor commentButtonBackground() { return UIColor::redColor(); }
inline UIColor likeButtonBackground() { return UIColor::yellowColor(); }
inline UIColor forwardButtonBackground() { return UIColor::greenColor(); }
inline UIColor commentButtonTitle() { return UIColor::whiteColor(); }
inline UIColor likeButtonTitle() { return UIColor::blueColor(); }
inline UIColor forwardButtonTitle() { return UIColor::whiteColor(); }
inline UIColor expandBackground() { return UIColor::greenColor(); }
inline UIColor collapseBackground() { return UIColor::yellowColor(); }
inline UIColor toggleTitle() { return UIColor::blueColor(); }
inline UIColor togglePressedTitle() { return UIColor::lightGrayColor(); }
inline UIFont toggleTitleFont() { return OLType::font(OLType::kFootnote); }
// A comment row: "name：content" in one line.
inline UIFont commentRowFont() { return OLType::font(OLType::kFootnote); }
inline UIColor commentRowText() { return OLPalette::textPrimary(); }
inline constexpr CGFloat kCommentRowPadding = 4;
// The text node's label: 16 points, measured within 200 points.
inline UIFont postTextFont() { return OLType::font(OLType::kField); }
inline constexpr CGFloat kPostTextMeasureWidth = 200;

// --- The timeline's comment input bar (its text view has the posting screen's corner, border and font).
inline constexpr CGFloat kInputBarHeight = 48;
inline constexpr CGFloat kInputBarGap = 7;
inline constexpr int kKeyboardHeight = 216;
inline constexpr double kInputMoveSeconds = 0.2;
inline constexpr int kInputMoveCurve = 7;
inline UIColor inputBarBackground() { return OLPalette::barBackground(); }

// --- The timeline: the bar's button that records a new video post.
inline UIColor newDynamicTitle() { return OLPalette::accent(); }
inline constexpr CGFloat kNewDynamicWidth = 60;

} // namespace DynamicStyle
