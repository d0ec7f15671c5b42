#pragma once
// The look of the group screens (the group tab and its lists, creation, details and members) and of the group
// quiz (the question, its result, sharing, answers and rankings), drawn from the application's look.
#include "Common/OLStyle.h"

namespace GroupStyle {

// Groups: the tab and its lists, the creation check and form, details and members.

// The tab: three page buttons in a framed strip, the pages under it, the create button under the group pages.
inline constexpr CGFloat kTabBarHeight = 44;        // the strip of page buttons
inline constexpr CGFloat kTabButtonsInset = 8;      // the strip's frame inside the bar
inline constexpr CGFloat kTabFrameCorner = 2;
inline constexpr CGFloat kTabFrameBorder = OLSpacing::kHairline;
inline constexpr CGFloat kCreateRoom = 40;          // the group pages leave this much for the create button
inline constexpr CGFloat kCreateButtonHeight = 32;
inline constexpr CGFloat kButtonCap = 12;           // caps of the orange line buttons' pictures
inline UIColor tabStrip() { return OLPalette::tabStrip(); }
inline UIColor tabBackground() { return OLPalette::background(); }
inline UIColor tabSelectedTitle() { return OLPalette::onAccent(); }
inline UIFont tabFont() { return OLType::font(OLType::kFootnote); }
inline UIColor createTitle() { return OLPalette::accentWarm(); }
inline UIFont createFont() { return OLType::font(OLType::kBody); }

// A group row: picture, name with its icons, description.
inline constexpr CGFloat kRowHeight = 65;
inline constexpr CGFloat kRowPicture = 45;
inline constexpr CGFloat kRowIcon = 16;
inline constexpr CGFloat kIconGap = 10;             // from the name to the first icon
inline constexpr CGFloat kNameMaxWidth = 320;
inline constexpr CGFloat kNameMaxHeight = 2000;
inline constexpr CGFloat kStateIconWidth = 44;      // the state icon at the row's right
inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline UIColor rowName() { return OLCommonStyle::contactName(); }
inline UIFont rowNameFont() { return OLType::font(OLType::kField); }
inline UIColor rowDescription() { return OLPalette::textPlaceholder(); }
inline UIFont rowDescriptionFont() { return OLType::font(OLType::kFootnote); }

// The lists' notices: no own group yet, no area and no recommended group.
inline constexpr CGFloat kListHeaderAreaHeight = 66;
inline constexpr CGFloat kListHeaderNoAreaHeight = 500;
inline constexpr CGFloat kListHeaderEmptyInset = 200;  // the empty own list's notice: the screen's height less this
inline constexpr CGFloat kMineEmptyHeight = 258;       // MyGroup's notices
inline constexpr CGFloat kMineNoAreaHeight = 158;
inline constexpr CGFloat kNoticeTop = 40;
inline constexpr CGFloat kNoticeButtonWidth = 140;
inline UIColor noticeText() { return OLPalette::textPlaceholder(); }
inline UIFont noticeFont() { return OLType::font(OLType::kBody); }
inline UIColor listBackground() { return OLPalette::background(); }

// The creation check and the member-points pages: the explanation with its numbers in orange, the invite button.
inline constexpr CGFloat kPageTop = 30;
inline constexpr CGFloat kTextHeight = 66;
inline constexpr CGFloat kPageButtonHeight = 40;
inline constexpr CGFloat kPanelWidth = 270;
inline constexpr CGFloat kPanelHeight = 180;
inline constexpr CGFloat kPanelCorner = OLSpacing::kCardCorner;
inline UIColor pointsHighlight() { return UIColor::orangeColor(); }
inline UIColor pageText() { return OLPalette::textPrimary(); }
inline UIFont pageFont() { return OLType::font(OLType::kField); }
inline UIColor pageBackground() { return OLPalette::groupedBackground(); }
inline UIColor panelBackground() { return OLPalette::background(); }
inline UIColor panelDimming() { return OLPalette::dimming(); }
inline UIColor panelCancelTitle() { return OLPalette::textSecondary(); }
// The pop-up of what keeps a group from being sent.
inline constexpr CGFloat kPopCorner = 6;
inline constexpr CGFloat kPopBorder = 0.8;
inline constexpr CGFloat kPopLineHeight = 24;
inline UIColor popBorder() { return OLPalette::popBorder(); }

// The creation form and the details: a picture row, value rows, the points texts and buttons under them.
inline constexpr CGFloat kFormPictureRow = 70;
inline constexpr CGFloat kFormPicture = 54;
inline constexpr CGFloat kFormPictureRight = 33;
inline constexpr CGFloat kFormRow = 44;
inline constexpr CGFloat kFormFooterHeight = 120;
inline UIColor formPictureBorder() { return OLPalette::separator(); }
inline constexpr CGFloat kBarButtonWidth = 40; // the details' "更多" in the bar
inline constexpr CGFloat kBarButtonHeight = 30;

// The member list: portrait, name and gender mark, the agree button or the status at the right.
inline constexpr CGFloat kMemberRowHeight = 66;
inline constexpr CGFloat kMemberPortrait = 46;
inline constexpr CGFloat kNameRowHeight = 22;
inline constexpr CGFloat kMemberStatusRight = 35;
inline constexpr CGFloat kAgreeWidth = 56;
inline constexpr CGFloat kAgreeHeight = 28;
inline constexpr CGFloat kStatusWidth = 64;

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
