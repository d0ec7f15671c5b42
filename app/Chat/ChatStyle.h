#pragma once
// Sizes, colours and fonts of the chat screens (the chat and group screens, their rows, the input bar, the emoticon
// keyboard, the recording overlay and the message box), drawn from the application's look.
#include "Common/OLStyle.h"

namespace ChatStyle {

// The chat's warm paper behind the rows, and its dark brown text (tips, titles, the hold-to-talk button).
inline UIColor screenBackground() { return UIColor::fromRgb(246, 241, 236); }
inline UIColor warmText() { return UIColor::fromRgb(78, 65, 56); }
// The grey of notes: the anonymous-chat tip's text and the group's notice.
inline UIColor noteText() { return UIColor::fromRgb(99, 99, 99); }
// The orange frame of portraits and of the hold-to-talk button.
inline UIColor portraitBorder() { return UIColor::fromRgb(238, 156, 50); }

// The bar over the chat screen's rows, and the group screen's input bar.
inline constexpr CGFloat kChatTopBarHeight = 40;
inline constexpr CGFloat kGroupInputBarHeight = 48;
// The group screen's quiz header.
inline constexpr CGFloat kQuizHeaderHeight = 108;
// A group row's layout: the portrait, its margin, the time bar over a row and a member's name line.
inline constexpr CGFloat kRowPortrait = 34;
inline constexpr CGFloat kRowPortraitMargin = 14;
inline constexpr CGFloat kRowTimeBar = 62;
inline constexpr CGFloat kRowMemberLine = 16;

// Input bar: its background, the frame of its text field, and the text typed.
inline UIColor inputBarBackground() { return UIColor::fromRgb(246, 244, 242); }
inline UIColor inputFieldBorder() { return UIColor::colorWithWhite(210.0 / 255, 1); }
inline UIFont inputFont() { return OLType::font(16); }
inline UIColor speakButtonTitle() { return warmText(); }
inline UIColor speakButtonBorder() { return portraitBorder(); }

// Emoticon keyboard: the key area, the page dots and the tab bar under them.
inline constexpr CGFloat kEmotionKeyAreaHeight = 150;
inline constexpr CGFloat kEmotionPageControlHeight = 20;
inline constexpr CGFloat kEmotionBarHeight = 40;
// Emoticon keyboard: its paper, the frame of its tabs (and a selected tab's fill), the page dots and the send button.
inline UIColor emotionBackground() { return UIColor::colorWithWhite(0.96, 1); }
inline UIColor emotionBorder() { return UIColor::colorWithWhite(230.0 / 255, 1); }
inline UIColor emotionTabSelected() { return emotionBorder(); }
inline UIColor pageIndicator() { return UIColor::colorWithWhite(0.8, 1); }
inline UIColor pageIndicatorCurrent() { return UIColor::colorWithWhite(0.5, 1); }
inline UIColor emotionSendFill() { return UIColorFromRGB(0xFFA34C); }
// A sticker's name under its picture.
inline UIFont stickerNameFont() { return OLType::font(12); }
inline UIFont surpriseNameFont() { return OLType::font(12); }

// The anonymous-chat tip: dimming, title, text and its confirm button.
inline UIColor tipDimming() { return UIColor::colorWithWhite(0, 0.4); }
inline UIFont tipTitleFont() { return OLType::bold(17); }
inline UIFont tipTextFont() { return OLType::font(14); }
inline UIColor tipConfirmFill() { return UIColor::fromRgb(254, 154, 63); }

// The recording overlay: its dark card, the level bars' track, the seconds left and the tip.
inline UIColor recordCard() { return UIColor::colorWithWhite(0, 0.6); }
inline UIColor recordLevelTrack() { return UIColor::colorWithWhite(1, 0.2); }
inline UIFont recordSecondsFont() { return OLType::bold(60); }
inline UIFont recordTipFont() { return OLType::font(14); }

// Rows of the chat screen (ChatMessageCells): the time line, the texts, the voice length and the cards.
inline UIFont rowTimeFont() { return OLType::font(12); }
inline UIFont surpriseTextFont() { return OLType::font(15); }
inline UIFont bubbleTextFont() { return OLType::font(16); }
inline UIFont voiceLengthFont() { return OLType::font(17); }
inline UIFont detailLinkFont() { return OLType::font(14); }
inline UIFont cardTimeFont() { return OLType::font(12); }
inline UIFont cardTitleFont() { return OLType::font(15); }
inline UIFont cardContentFont() { return OLType::font(13); }
inline UIColor cardContentText() { return UIColor::colorWithRed(0.59, 0.58, 0.58, 1); }
inline UIColor cardBorder() { return UIColor::colorWithRed(0.875, 0.871, 0.866, 1); }
inline UIColor addFriendBubble() { return UIColor::colorWithRed(0.91, 0.91, 0.91, 1); }
inline UIColor addFriendText() { return UIColor::colorWithRed(0.34, 0.34, 0.34, 1); }

// Rows of the group screen (MsgCells): the time bar and tips, member names, voice rows, history, operations and
// shared links.
inline UIColor timeBarFill() { return UIColor::fromRgb(214, 206, 198); }
inline constexpr qreal kTimeBarTextSize = 14;
inline UIFont timeBarFont() { return OLType::font(kTimeBarTextSize); }
inline UIFont memberNameFont() { return OLType::font(12); }
inline UIColor memberName() { return UIColor::fromRgb(92, 81, 73); }
inline UIFont tipRowFont() { return OLType::font(14); }
inline UIFont voiceDurationFont() { return OLType::font(14); }
inline UIColor unreadDot() { return UIColor::fromRgb(230, 60, 40); }
inline UIFont historyTipFont() { return OLType::font(14); }
inline UIColor operationBorder() { return UIColor::fromRgbF(0.875, 0.871, 0.866); }
inline UIFont operationTitleFont() { return OLType::font(15); }
inline UIColor operationTitle() { return UIColor::fromRgb(51, 51, 51); }
inline UIFont operationTimeFont() { return OLType::font(12); }
inline UIColor operationTime() { return OLPalette::textPlaceholder(); }
inline UIFont operationContentFont() { return OLType::font(13); }
inline UIColor operationContent() { return UIColor::fromRgb(102, 102, 102); }
inline UIFont operationReadAllFont() { return OLType::font(13); }
inline UIFont shareTitleFont() { return OLType::font(14); }
inline UIColor shareSeparator() { return UIColor::fromRgb(220, 214, 208); }
inline UIFont shareDetailFont() { return OLType::font(12); }
// A share's content text in the group row, whose height is counted in whole lines of it.
inline UIFont shareContentFont() { return OLType::font(13); }
// The typed text of a bubble (its markup gets this font).
inline UIFont bubbleMarkupFont() { return OLType::font(16); }

// Group screen: the quiz bar at the top, its information and the answer button.
inline UIColor quizBarBackground() { return UIColor::fromRgb(255, 250, 244); }
inline UIColor quizAccent() { return UIColor::fromRgb(254, 162, 63); }
inline UIFont quizInfoFont() { return OLType::font(12); }
inline UIFont quizAnswerFont() { return OLType::font(13); }
inline UIFont groupNoticeFont() { return OLType::font(13); }

// The message box's rows: names, times and the accept button (the colours of entries are the application's).
inline UIColor acceptTitle() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIFont entryNameFont() { return OLType::font(16); }
inline UIFont entryTimeFont() { return OLType::font(12); }
inline UIFont entryAcceptFont() { return OLType::font(14); }
inline UIColor entryTime() { return OLPalette::messageBoxRead(); }
inline UIColor entryAccept() { return OLPalette::messageBoxRead(); }

} // namespace ChatStyle
