#pragma once
// The contact screens' sizes, colours and fonts (drawn from the application's look).
#include "Common/OLStyle.h"

namespace ContactStyle {
inline constexpr CGFloat kGreetingRowHeight = 70;
inline constexpr CGFloat kPortraitSide = 48;
inline constexpr CGFloat kMargin = 12;
inline constexpr CGFloat kTextLeft = kMargin * 2 + kPortraitSide;
inline constexpr CGFloat kAgreeWidth = 60;
inline constexpr CGFloat kAgreeHeight = 30;
inline constexpr CGFloat kHeadingHeight = 44;
inline UIFont nameFont() { return OLType::bold(16); }
inline UIFont contentFont() { return OLType::font(14); }
inline UIFont headingFont() { return OLType::font(15); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor contentColor() { return OLPalette::textPlaceholder(); }
// A greeting not read yet stands out on a light yellow row.
inline UIColor unreadRowColor() { return UIColor::colorWithRed(1.0, 0.96, 0.87, 1); }
inline UIColor readRowColor() { return UIColor::whiteColor(); }

// The contact list: rows of the shared contact cell, lettered section headers, the search bar, the entry bar of
// three pictured buttons under it and the network tip over the search bar.
inline constexpr CGFloat kContactRowHeight = 75;
inline constexpr CGFloat kSectionHeaderHeight = 30;
inline constexpr CGFloat kSearchBarHeight = 44;
inline constexpr CGFloat kSearchBarRightInset = 20; // the section index keeps the right edge
inline constexpr CGFloat kCancelWidth = 50;
inline constexpr CGFloat kEntryBarHeight = 100;
inline constexpr CGFloat kEntryButtonHeight = 95;
inline constexpr CGFloat kEntryButtonWidth = 90;
inline constexpr CGFloat kEntryImageSide = 60;
inline constexpr CGFloat kNetTipHeight = 44;
inline UIFont entryTitleFont() { return OLType::font(OLType::kCaption); }
inline UIColor entryTitleColor() { return UIColor::colorWithWhite(0, 0.5); }
inline UIFont searchFont() { return OLType::font(OLType::kBody); }
inline UIColor searchBarBackground() { return OLPalette::groupedBackground(); }
inline UIColor searchFieldBackground() { return OLPalette::background(); }
inline UIColor cancelColor() { return OLPalette::accent(); }
// The tip that the network is lost: dark text on light yellow.
inline UIFont netTipFont() { return OLType::font(OLType::kFootnote); }
inline UIColor netTipBackground() { return UIColor::colorWithRed(1.0, 1.0, 0.8, 1); }
inline UIColor netTipText() { return OLPalette::textPrimary(); }

// A person's account page: the header row (round portrait, name with the gender sign, id, signature), the rows of
// 45 points and the thin one, and the action buttons under the table.
inline constexpr CGFloat kAccountHeaderHeight = 75;
inline constexpr CGFloat kAccountRowHeight = 45;
inline constexpr CGFloat kAccountThinRowHeight = 1;
inline constexpr CGFloat kAccountPortraitSide = 55;
inline constexpr CGFloat kAccountNameLeft = kMargin * 2 + kAccountPortraitSide;
inline constexpr CGFloat kAccountNameMaxWidth = 1000;
inline constexpr CGFloat kAccountNameHeight = 18;
inline constexpr CGFloat kAccountSignHeight = 16, kAccountIdHeight = 14; // the lines under the name
inline constexpr CGFloat kAccountGenderSide = 16;
inline constexpr CGFloat kAccountGenderGap = 10;
inline constexpr CGFloat kAccountNameTop = 18, kAccountGenderTop = 23;           // with a signature
inline constexpr CGFloat kAccountNameTopAlone = 25, kAccountGenderTopAlone = 30; // without one
inline constexpr CGFloat kAccountLongSignLift = 4;                               // a signature of 16 or more characters
inline constexpr int kAccountLongSignLength = 16;
inline constexpr CGFloat kAccountButtonHeight = 44;
inline constexpr CGFloat kAccountButtonGap = 10;
inline constexpr CGFloat kAccountButtonsTop = 20;
inline constexpr CGFloat kAccountMessageCap = 15;
inline UIFont accountNameFont() { return OLType::bold(OLType::kBody); }
inline UIFont accountDetailFont() { return OLType::font(OLType::kFootnote); }
inline UIFont accountIdFont() { return OLType::font(OLType::kCaption); }
inline UIFont accountRowFont() { return OLType::font(OLType::kBody); }
inline UIColor accountDetailColor() { return OLPalette::textSecondary(); }
inline UIColor accountPortraitBorder() { return UIColor::lightGrayColor(); }
inline UIColor accountButtonTitle() { return OLPalette::textPrimary(); }
inline UIColor accountAddTitle() { return UIColor::whiteColor(); }
// The info page: the first section's header and the others'.
inline constexpr CGFloat kInfoFirstHeaderHeight = 15;
inline constexpr CGFloat kInfoHeaderHeight = 20;
inline constexpr CGFloat kInfoPortraitSide = 34;

// The search page: the search bar, the round portrait with the turning ring over it, the name, the tip, the add
// button, and under them the sideways strip of recommended relatives with its "换一批" button.
namespace Search {
inline constexpr CGFloat kBarHeight = 44;
inline constexpr CGFloat kPortraitTop = 64;
inline constexpr CGFloat kPortraitSide = 80;
inline constexpr CGFloat kRingSide = 100;
inline constexpr CGFloat kNameHeight = 22;
inline constexpr CGFloat kTipHeight = 40;
inline constexpr CGFloat kButtonWidth = 160;
inline constexpr CGFloat kButtonHeight = 36;
inline constexpr CGFloat kGap = 8;
inline constexpr CGFloat kStripHeight = 180;
inline constexpr CGFloat kStripTitleHeight = 60; // the strip's own view sits this far below its container's top
inline constexpr CGFloat kStripItemWidth = 80;
inline constexpr CGFloat kStripItemHeight = 110;
inline constexpr CGFloat kStripPortraitSide = 56;
inline constexpr CGFloat kStripButtonHeight = 24;
inline UIFont nameFont() { return OLType::bold(OLType::kBody); }
inline UIFont tipFont() { return OLType::font(OLType::kFootnote); }
inline UIFont buttonFont() { return OLType::font(OLType::kBody); }
inline UIFont stripTitleFont() { return OLType::font(OLType::kFootnote); }
inline UIFont stripNameFont() { return OLType::font(OLType::kCaption); }
inline UIColor tipColor() { return OLPalette::textSecondary(); }
inline UIColor portraitBorder() { return UIColor::lightGrayColor(); }
inline UIColor buttonTitle() { return UIColor::whiteColor(); }
inline UIColor stripBackground() { return OLPalette::groupedBackground(); }
// The strip's know button: orange text, white when pressed, light grey when the person is already a contact.
inline UIColor knowTitle() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIColor knowTitlePressed() { return UIColor::whiteColor(); }
inline UIColor knowTitleDisabled() { return UIColor::lightGrayColor(); }
} // namespace Search

// People nearby: rows of 70 points (round portrait, mask name, sign, the chat button), the area header and the
// prompt shown while there is nobody and no own area.
namespace LocalPeople {
inline constexpr CGFloat kRowHeight = 70;
inline constexpr CGFloat kAreaTop = -17;
inline constexpr CGFloat kAreaHeight = 67;
inline constexpr CGFloat kChatWidth = 60;
inline constexpr CGFloat kChatHeight = 30;
inline constexpr CGFloat kButtonCap = 12;
inline constexpr CGFloat kPromptTop = 80;
inline UIColor areaBackground() { return UIColor::whiteColor(); }
inline UIColor nameColor() { return UIColor::colorWithRed(43 / 255.0, 49 / 255.0, 54 / 255.0, 1); }
inline UIColor promptColor() { return OLPalette::textSecondary(); }
inline UIColor chatTitle() { return OLPalette::accent(); }
inline UIFont promptFont() { return OLType::font(OLType::kBody); }
} // namespace LocalPeople

// The reminder entry page and the date picker: rows of 44 points for the name and the value, the two wheels and
// the confirm button.
namespace Reminder {
inline constexpr CGFloat kRowHeight = 44;
inline constexpr CGFloat kWheelHeight = 180;
inline constexpr CGFloat kValueWidth = 180;
inline constexpr CGFloat kButtonHeight = 44;
inline constexpr qreal kCutFraction = 0.2; // the top of the entry picture left out on short screens
inline UIFont rowFont() { return OLType::font(OLType::kBody); }
inline UIColor valueColor() { return OLPalette::textSecondary(); }
inline UIColor rowBackground() { return UIColor::whiteColor(); }
} // namespace Reminder
} // namespace ContactStyle
