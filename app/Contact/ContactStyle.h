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
// The entry bar: 100 high under the search bar; its buttons at y 2 reach down to the bar's bottom edge (no lower:
// the bar holds them whole), the first at x 20 and 105 wide, the second centred, the third 95 from the right edge,
// both 75 wide. Each draws its picture and title in its first 75 points: the picture centred over the lowest 20
// points left free, the title from 75 points down.
inline constexpr CGFloat kEntryBarHeight = 100;
inline constexpr CGFloat kEntryButtonTop = 2;
inline constexpr CGFloat kEntryButtonHeight = kEntryBarHeight - kEntryButtonTop;
inline constexpr CGFloat kEntryButtonWidth = 75;
inline constexpr CGFloat kEntryFirstLeft = 20;
inline constexpr CGFloat kEntryFirstWidth = 105;
inline constexpr CGFloat kEntryLastRightInset = 95;
inline constexpr CGFloat kEntryImageBottomInset = 20;
inline constexpr CGFloat kEntryTitleTop = 75;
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
inline constexpr CGFloat kAccountGenderGap = 10;
inline constexpr CGFloat kAccountNameTop = 18, kAccountGenderTop = 23;           // with a signature
inline constexpr CGFloat kAccountNameTopAlone = 25, kAccountGenderTopAlone = 30; // without one
// The gender mark stands beside the name, 5 points below the name's top: it ends where the name's line ends, so
// the signature or the id under the name stays clear of it.
inline constexpr CGFloat kAccountGenderSide = kAccountNameHeight - (kAccountGenderTop - kAccountNameTop);
static_assert(kAccountGenderTopAlone - kAccountNameTopAlone == kAccountGenderTop - kAccountNameTop);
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
// A person's profile page: the header (the sliding picture wall behind a round portrait in a ring, the signature,
// the online state, the praise and the flower button), rows of 44 points, the button rows of 66.
inline constexpr CGFloat kProfileHeaderHeight = 230;
inline constexpr CGFloat kProfileHeaderHeightShort = 200; // screens of 480 points or less
inline constexpr CGFloat kProfileShortScreen = 480;
inline constexpr CGFloat kProfileShortLift = 30;          // the wall moves up on short screens
inline constexpr CGFloat kProfileRowHeight = 44;
inline constexpr CGFloat kProfileButtonRowHeight = 66;
inline constexpr CGFloat kProfileFooterHeight = 10;
inline constexpr CGFloat kProfileWallOverscan = 50;       // the wall pans this far up and left
inline constexpr CGFloat kProfilePortraitSide = 86;
inline constexpr CGFloat kProfilePortraitTop = 24;
inline constexpr CGFloat kProfileRingGrow = 8;
inline constexpr CGFloat kProfileLineHeight = 20;
inline constexpr CGFloat kProfileOnlineIconSide = 12;
inline constexpr CGFloat kProfileCornerSide = 36;         // the praise image and the flower button
inline constexpr CGFloat kProfileCornerWidth = 64;
inline constexpr CGFloat kProfileBadgeWidth = 28, kProfileBadgeHeight = 18;
inline constexpr CGFloat kProfileTipWidth = 200;
inline constexpr CGFloat kProfileButtonHeight = 44;
inline UIFont profileSignFont() { return OLType::font(OLType::kFootnote); }
inline UIFont profileOnlineFont() { return OLType::font(OLType::kCaption); }
inline UIFont profileBadgeFont() { return OLType::bold(OLType::kCaption); }
inline UIFont profileFlowerFont() { return OLType::bold(OLType::kFootnote); }
inline UIFont profileTipFont() { return OLType::font(OLType::kFootnote); }
inline UIFont profileButtonFont() { return OLType::font(OLType::kBody); }
inline UIColor profileOnHeader() { return UIColor::whiteColor(); }
inline UIColor profileHeaderShade() { return UIColor::colorWithWhite(0, 0.35); }
inline UIColor profileRing() { return UIColor::colorWithWhite(1, 0.6); }
inline UIColor profileBadgeBackground() { return OLPalette::accentWarm(); }
inline UIColor profileTipTitle() { return OLPalette::accentWarm(); }
inline UIColor profileButtonTitle() { return UIColor::whiteColor(); }
inline UIColor profileButtonPressedTitle() { return OLPalette::formGrey(); }
inline UIColor profileChatTitle() { return UIColor::blackColor(); }
inline UIColor profileChatBorder() { return OLPalette::formGrey(); }
inline constexpr CGFloat kProfileChatCorner = 5;
inline constexpr CGFloat kProfileBadgeCorner = 6;

// The report page's rows.
inline constexpr CGFloat kReportRowHeight = 44;
inline UIFont reportRowFont() { return OLType::font(OLType::kBody); }

// Adding people: the number search's field bar, the address book's rows and section headers, the add cell's button
// and label, the empty address book's note.
inline constexpr CGFloat kAddSearchBarHeight = 44;
inline constexpr CGFloat kAddSearchIconSide = 28;
inline constexpr CGFloat kAddRowHeight = 75;
inline constexpr CGFloat kAddSectionHeaderHeight = 30;
inline constexpr CGFloat kAddButtonWidth = 60;
inline constexpr CGFloat kAddButtonHeight = 30;
inline constexpr CGFloat kAddNoteTop = 100;
inline constexpr CGFloat kAddNoteHeight = 60;
inline UIFont addButtonFont() { return OLType::font(OLType::kFootnote); }
inline UIColor addButtonTitle() { return OLPalette::onAccent(); }
inline UIColor addedText() { return OLPalette::textPlaceholder(); }
inline UIFont addNoteFont() { return OLType::font(OLType::kBody); }
inline UIColor addNoteColor() { return OLPalette::textPlaceholder(); }

// The relation screens: the question over the kinds of answer, the role groups (a title over a white strip of
// role buttons that scrolls sideways), the typed relation's field, the confirmation pop-up's panel, the remark field.
inline constexpr CGFloat kRelRowHeight = 50;
inline constexpr CGFloat kRelDescHeight = 44;
inline constexpr CGFloat kRelGroupPitch = 100;
inline constexpr CGFloat kRelGroupTop = 20;
inline constexpr CGFloat kRelGroupTitleHeight = 21;
inline constexpr CGFloat kRelGroupTitleWidth = 100;
inline constexpr CGFloat kRelStripTop = 30;
inline constexpr CGFloat kRelStripHeight = 60;
inline constexpr CGFloat kRelRolePitch = 70;
inline constexpr CGFloat kRelRoleWidth = 60;
inline constexpr CGFloat kRelRoleHeight = 34;
inline constexpr CGFloat kRelRoleTop = 13;
inline constexpr CGFloat kRelButtonHeight = 44;
inline constexpr CGFloat kRelInputHeight = 43;
inline constexpr int kRelInputMaxLength = 5;
inline constexpr CGFloat kRelPopWidth = 280;
inline constexpr CGFloat kRelPopHeight = 220;
inline constexpr CGFloat kRelPopCorner = 6;
inline constexpr CGFloat kRelPopBorder = 0.8;
inline constexpr CGFloat kMemoFieldHeight = 45;
inline constexpr int kMemoMaxLength = 10;
inline UIFont relDescFont() { return OLType::font(OLType::kBody); }
inline UIFont relGroupTitleFont() { return OLType::font(15); }
inline UIFont relRoleFont() { return OLType::font(14); }
inline UIColor relRoleTitle() { return OLPalette::textSecondary(); }
inline UIColor relRoleSelectedTitle() { return UIColor::whiteColor(); }
inline UIColor relStripBackground() { return UIColor::whiteColor(); }
inline UIColor relStripBorder() { return UIColor::colorWithRed(0.925, 0.918, 0.906, 1); }
inline UIColor relScreenBackground() { return OLPalette::groupedBackground(); }
inline UIColor relPopBorder() { return UIColor::colorWithRed(0.949, 0.725, 0.482, 1); }
inline UIColor relPopBackground() { return OLPalette::background(); }
inline UIColor relPopDimming() { return OLPalette::dimming(); }
inline UIColor relButtonTitle() { return OLPalette::textPrimary(); }
inline UIColor relAccentTitle() { return OLPalette::onAccent(); }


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

// The add-contact screen's rows.
namespace ContactAdd {
inline constexpr CGFloat kRowHeight = 60;
inline UIFont rowFont() { return OLType::font(OLType::kField); }
} // namespace ContactAdd

// A contact's details.
namespace ContactDetail {
inline UIFont rowFont() { return OLType::font(OLType::kBody); }
inline UIColor valueColor() { return OLPalette::textSecondary(); }
} // namespace ContactDetail

// The contact selection list.
namespace SelectList {
inline constexpr CGFloat kRowHeight = 72;
inline constexpr CGFloat kHeaderHeight = 26;
} // namespace SelectList

// The greeting writer: a framed text box under the top edge, its length note below it.
namespace SayHelloText {
inline constexpr int kMaxLength = 25;
inline constexpr CGFloat kTextHeight = 100;
inline constexpr CGFloat kCornerRadius = 6;
inline constexpr CGFloat kNoteHeight = 20;
inline UIFont textFont() { return OLType::font(OLType::kField); }
inline UIFont noteFont() { return OLType::font(OLType::kCaption); }
inline UIColor borderColor() { return UIColor::colorWithRed(0.5, 0.5, 0.5, 1); }
inline UIColor noteColor() { return OLPalette::textSecondary(); }
} // namespace SayHelloText

// The address book's relatives: rows of 60 under lettered headers of 30, a round portrait, the name, and on the
// right the add button or the note that the number is a relative's already.
namespace PhoneBookRelatives {
inline constexpr CGFloat kRowHeight = 60;
inline constexpr CGFloat kHeaderHeight = 30;
inline constexpr CGFloat kPortraitSide = 40;
inline constexpr CGFloat kAddWidth = 60;
inline constexpr CGFloat kAddHeight = 30;
inline UIFont nameFont() { return OLType::font(OLType::kField); }
inline UIFont addFont() { return OLType::font(OLType::kFootnote); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor relativeNameColor() { return UIColor::colorWithRed(0.59, 0.58, 0.58, 1); }
inline UIColor addTitle() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIColor addTitlePressed() { return UIColor::whiteColor(); }
inline UIColor portraitBorder() { return UIColor::lightGrayColor(); }
inline UIColor indexColor() { return UIColor::colorWithRed(0.2, 0.2, 0.2, 1); }
} // namespace PhoneBookRelatives

// The may-know page: the strip's box (its heading over the strip) above the box of the page's rows.
namespace MayKnownPage {
inline constexpr CGFloat kStripBoxHeight = 190;
inline constexpr CGFloat kStripTop = 60;      // the heading's height inside the strip's box
inline constexpr CGFloat kTableTop = 15;
inline constexpr CGFloat kTableBottom = 20;
inline constexpr CGFloat kRowHeight = 60;
inline constexpr CGFloat kEmptyImageSide = 48;
inline UIFont headingFont() { return OLType::font(OLType::kBody); }
inline UIFont rowFont() { return OLType::font(OLType::kField); }
inline UIFont emptyFont() { return OLType::font(OLType::kFootnote); }
inline UIColor headingColor() { return OLPalette::textSecondary(); }
inline UIColor emptyColor() { return OLPalette::textSecondary(); }
inline UIColor boxBackground() { return UIColor::whiteColor(); }
} // namespace MayKnownPage

// The address book split against the relatives: plain rows of names under count headers.
namespace RelativeMerge {
inline constexpr CGFloat kRowHeight = 50;
inline UIFont nameFont() { return OLType::font(OLType::kField); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
} // namespace RelativeMerge

// The add-relatives screen: rows of 55 under headers of 27 (a grey band, its title 12 from the left).
namespace AddRelatives {
inline constexpr CGFloat kRowHeight = 55;
inline constexpr CGFloat kHeaderHeight = 27;
inline constexpr CGFloat kHeaderLeft = 12;
inline constexpr CGFloat kPortraitSide = 40;
inline constexpr CGFloat kButtonWidth = 60;
inline constexpr CGFloat kButtonHeight = 30;
inline constexpr CGFloat kActionsHeight = 60;
inline constexpr CGFloat kSearchMargin = 10; // around the search bar
inline constexpr CGFloat kHelpHeight = 222;   // the television screen's help header
inline constexpr CGFloat kHelpRowGap = 15;    // above its one help row
inline UIFont headerFont() { return OLType::font(OLType::kFootnote); }
inline UIFont nameFont() { return OLType::font(OLType::kField); }
inline UIFont buttonFont() { return OLType::font(OLType::kFootnote); }
inline UIColor headerBackground() { return UIColor::colorWithWhite(0.965, 1); }
inline UIColor headerText() { return UIColor::colorWithRed(0.278, 0.275, 0.290, 1); }
inline UIColor addedText() { return OLPalette::textSecondary(); }
inline UIColor buttonTitle() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIColor portraitBorder() { return UIColor::lightGrayColor(); }
} // namespace AddRelatives

// The note of the address-book screens when the book lists nobody (refused, or no number in it).
namespace AddressBookNote {
inline constexpr CGFloat kPadding = 20;
inline UIFont font() { return OLType::font(OLType::kFootnote); }
inline UIColor color() { return OLPalette::textSecondary(); }
} // namespace AddressBookNote
} // namespace ContactStyle
