#pragma once
// Sizes, colours and times of the video message recorder, the player and the segmented progress bar (points),
// drawn from the application's look.
#include "Common/OLStyle.h"

namespace VideoRecordStyle {

// Recorder.
inline constexpr double kMaxSeconds = 12.0;
inline constexpr double kMinSeconds = 2.0;
inline constexpr double kTimerStep = 0.1;
inline constexpr CGFloat kTrackHeight5 = 5;
inline constexpr CGFloat kTitleWidth = 100;
inline constexpr CGFloat kTitleHeight = 44;
inline constexpr CGFloat kProgressWidth = 280;
inline constexpr CGFloat kProgressHeight = 4;
inline constexpr CGFloat kProgressGap = 18;
inline constexpr CGFloat kUseButtonWidth = 48;
inline constexpr CGFloat kUseButtonHeight = 29;
inline constexpr CGFloat kRecordButton = 60;
inline constexpr CGFloat kRecordButtonGap = 6; // above and below the record button
// Below the preview: the time track, then the record button with its gaps.
inline constexpr CGFloat kButtonStripHeight = kTrackHeight5 + kRecordButtonGap + kRecordButton + kRecordButtonGap;
inline constexpr CGFloat kCameraButton = 44; // the lens switch and the torch button, side by side
inline constexpr CGFloat kCameraButtonGap = 10;
inline constexpr CGFloat kFocusRect = 90;
inline constexpr double kFocusRectGrowScale = 1.5; // the rectangle shrinks from this scale when it appears
inline constexpr double kFocusRectShrinkSeconds = 0.2;
inline constexpr double kFocusRectBlinkSeconds = 0.5;
inline constexpr double kFocusRectFadeAfter = 0.7;
inline constexpr double kFocusRectFadeSeconds = 0.3;
inline constexpr double kTipSeconds = 2.0;
inline UIColor recordTrackColour() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
// The title on the light navigation bar, and the short-recording tip.
inline UIColor titleColour() { return UIColor::colorWithWhite(0.2, 1); }
inline UIFont tipFont() { return OLType::font(14); }
inline UIColor tipBackground() { return UIColor::colorWithWhite(0, 0.7); }

// Player.
inline constexpr CGFloat kPlayerInset = 10;
inline constexpr CGFloat kRingSize = 70;
// The ring's track, the dividers between its seconds, and the line of the playing progress.
inline UIColor ringTrackColour() { return QColor(255, 255, 255, 70); }
inline UIColor ringDividerColour() { return QColor(0, 0, 0, 120); }
inline UIColor lineProgressBackground() { return UIColor::colorWithWhite(0.35, 1); }

// Segmented progress bar.
inline constexpr CGFloat kBarHeight = 7;
inline constexpr CGFloat kTrackTop = 2;
inline constexpr CGFloat kTrackHeight = 3;
inline constexpr CGFloat kTipWidth = 16;
inline constexpr CGFloat kTipHeight = 22;
inline UIColor barBackground() { return QColor(11, 11, 11); }
inline UIColor trackColour() { return QColor(38, 38, 38); }
inline UIColor segmentColour(int style) { return style == 1 ? QColor(224, 66, 39) : QColor(248, 148, 41); }

// Clip capture screen (the segmented recorder of the composer).
inline constexpr CGFloat kCapturePreviewTop = 25;
inline constexpr CGFloat kCaptureRecordGap = 40; // between the progress bar and the record button
inline constexpr CGFloat kCaptureTopButton = 35;
inline constexpr CGFloat kCaptureTopButtonTop = 5;
inline constexpr CGFloat kCaptureSwitchFromRight = 100;
inline constexpr CGFloat kCaptureFlashFromRight = 45;
inline constexpr CGFloat kCaptureBackLeft = 5;
inline constexpr CGFloat kCaptureTipWidth = 100;
inline constexpr CGFloat kCaptureTipHeight = 20;
inline constexpr CGFloat kCaptureTipGap = 5; // above the progress bar
inline constexpr double kCaptureTipFadeSeconds = 1.0;
inline constexpr CGFloat kCaptureHudWidth = 120;
inline constexpr CGFloat kCaptureHudHeight = 90;
inline constexpr CGFloat kCaptureHudCorner = 8;
inline constexpr CGFloat kCaptureHudLabelHeight = 20;
inline constexpr CGFloat kDeleteButton = 50;
inline constexpr CGFloat kCaptureDeleteGap = 30; // between the delete button and the record button on its right
inline UIColor captureBackground() { return UIColor::colorWithRed(16 / 255.0, 16 / 255.0, 16 / 255.0, 1); }
inline UIColor captureTipBackground() { return UIColor::colorWithRed(248 / 255.0, 148 / 255.0, 41 / 255.0, 1); }
inline UIColor captureTipColour() { return UIColor::whiteColor(); }
inline UIFont captureTipFont() { return OLType::font(13); }
inline UIColor captureHudBackground() { return UIColor::colorWithWhite(0, 0.75); }
inline UIFont captureHudFont() { return OLType::font(OLType::kFootnote); }

} // namespace VideoRecordStyle
