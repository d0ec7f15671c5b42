#pragma once
// The look of the group screens (the group tab and its lists, creation, details and members) and of the group
// quiz (the question, its result, sharing, answers and rankings), drawn from the application's look.
#include "Common/OLStyle.h"

namespace GroupStyle {

// Groups: the tab and its lists, the creation check and form, details and members.

// The quiz: questions, results, sharing, answers and rankings.
// The question screen: its rows' heights (the title row is taller without a picture) and the options' looks.
constexpr CGFloat kQuizUnsupportedRowHeight = 100;
constexpr CGFloat kQuizTitleRowHeight = 70;
constexpr CGFloat kQuizTitleRowHeightNoPicture = 220;
constexpr CGFloat kQuizPictureRowHeight = 150;
constexpr CGFloat kQuizOptionRowHeight = 60;
inline UIFont quizTitleFont() { return OLType::font(OLType::kHeadline); }
inline UIFont quizOptionFont() { return OLType::font(OLType::kButton); }
inline UIColor quizText() { return OLPalette::textPrimary(); }
inline UIColor quizOption() { return OLPalette::background(); }
inline UIColor quizOptionBorder() { return OLPalette::separator(); }
// A pressed option and the right option of an answered question.
inline UIColor quizRight() { return UIColor::fromRgb(76, 175, 80); }
// The phrase pieces' and boxes' characters.
inline UIColor quizPhraseText() { return UIColor::colorWithRed(122 / 255.0, 122 / 255.0, 122 / 255.0, 1); }
inline UIFont quizPhraseFont() { return OLType::font(OLType::kHeadline); }
constexpr CGFloat kQuizSubmitWidth = 200;
constexpr CGFloat kQuizSubmitHeight = 40;
// The result over the question.
inline UIColor quizResultBackground() { return OLPalette::warmBackground(); }
inline UIFont quizResultFont() { return OLType::bold(OLType::kHeadline); }
inline UIFont quizResultInfoFont() { return OLType::font(OLType::kBody); }
constexpr CGFloat kQuizResultTop = 40;
constexpr CGFloat kQuizResultPicture = 120;
constexpr CGFloat kQuizResultLine = 28;
constexpr CGFloat kQuizNextWidth = 240;
constexpr CGFloat kQuizSmallButtonHeight = 34;
// The rows of the rankings, records and answers.
inline UIFont rankIndexFont() { return OLType::bold(OLType::kBody); }
inline UIFont rankNameFont() { return OLType::font(OLType::kBody); }
inline UIFont rankScoreFont() { return OLType::bold(OLType::kBody); }
inline UIFont rankContentFont() { return OLType::font(OLType::kCaption); }
inline UIColor rankText() { return OLPalette::textPrimary(); }
inline UIColor rankScore() { return OLPalette::accent(); }
// "分" after the points, and the names of a record's players.
inline UIColor rankScoreUnit() { return UIColor::colorWithRed(175 / 255.0, 175 / 255.0, 175 / 255.0, 1); }
inline UIFont rankScoreUnitFont() { return OLType::font(10); }
inline UIColor rankRecordNames() { return UIColor::colorWithRed(87 / 255.0, 107 / 255.0, 149 / 255.0, 1); }
inline UIColor rankAnswerWrong() { return OLPalette::destructive(); }
constexpr CGFloat kRankPortrait = 44;
constexpr CGFloat kRankIndexWidth = 36;
constexpr CGFloat kRankMedal = 28;
constexpr CGFloat kRankGenderIcon = 14;
constexpr CGFloat kRankScoreWidth = 90;

} // namespace GroupStyle
