#pragma once
// The application's look in one place: the palette by role, the type scale, the spacing, and the button, field and
// back-button families every screen builds from. Feature styles (Login/LoginStyle.h, Login/RegisterCommon.h) take
// their values from here only; no screen writes a colour of its own.
//
// Colours the screens' own designs name (the bar tint, the form grey, the pop-up border, the tab strip's orange,
// the link colour) keep those values. Filled buttons carry white text, so their fill is the accent shade that
// gives white text at least 4.5:1 (AA for body text); the lighter bar tint is for text and icons on the bar.
#include "uikit/UIKit.h"

namespace OLPalette {

// Fill of primary buttons and the colour of links and checked marks: white text on it reads at 5.1:1, and it reads
// at 4.6:1 or more as text on the white and grouped backgrounds.
inline UIColor accent() { return UIColor::fromRgb(184, 78, 0); }
inline UIColor accentPressed() { return UIColor::fromRgb(150, 62, 0); }
// A disabled primary button: a pale accent, plainly unlike the enabled fill.
inline UIColor accentDisabled() { return UIColor::fromRgb(236, 190, 150); }
// The navigation bar's tint set at launch: bar item titles and icons, outlines and selection marks.
inline UIColor barTint() { return UIColor::fromRgb(255, 163, 76); }
// The warmer orange of a white button's pressed title.
inline UIColor accentWarm() { return UIColor::fromRgb(254, 120, 49); }
// The orange of the tab strip's frame and selected tab, and the border of portraits.
inline UIColor tabStrip() { return UIColor::fromRgb(249, 157, 58); }
inline UIColor portraitBorder() { return UIColor::fromRgb(248, 148, 41); }
// The login pop-up's card border.
inline UIColor popBorder() { return UIColor::fromRgb(242, 185, 123); }
// Text and icons on the accent.
inline UIColor onAccent() { return UIColor::fromRgb(255, 255, 255); }

inline UIColor textPrimary() { return UIColor::fromRgb(34, 34, 34); }
inline UIColor textSecondary() { return UIColor::fromRgb(80, 80, 80); }
inline UIColor textPlaceholder() { return UIColor::fromRgb(153, 153, 153); }
// The grey of form frames, their separators and their labels.
inline UIColor formGrey() { return UIColor::fromRgb(151, 151, 151); }
inline UIColor separator() { return UIColor::fromRgb(221, 221, 221); }
inline UIColor link() { return UIColor::fromRgb(112, 126, 161); }
inline UIColor destructive() { return UIColor::fromRgb(214, 48, 49); }

inline UIColor background() { return UIColor::fromRgb(255, 255, 255); }
inline UIColor groupedBackground() { return UIColor::fromRgb(245, 245, 245); }
// The lottery screens' warm paper.
inline UIColor warmBackground() { return UIColor::fromRgb(255, 244, 232); }
inline UIColor barBackground() { return UIColor::fromRgb(250, 250, 250); }
inline UIColor barTitle() { return UIColor::fromRgb(0, 0, 0); }
// Behind the home root's side bar.
inline UIColor sideBarBackground() { return UIColor::fromRgb(0, 0, 0); }
// The side menu's row icons and titles at rest (11.8:1 on the side bar); pressed, icons take the bar tint and titles
// white. The icons' drawings carry these values (scripts/make-menu-icons.py).
inline UIColor sideMenuIcon() { return UIColor::fromRgb(217, 217, 217); }
inline UIColor sideMenuTitle() { return sideMenuIcon(); }
inline UIColor sideMenuTitlePressed() { return UIColor::fromRgb(255, 255, 255); }
inline UIColor pressedBackground() { return UIColor::fromRgb(235, 235, 235); }
// The dark of the waiting overlay and toasts, and the dimming behind pop-ups and the button menu.
inline UIColor overlay() { return UIColor::fromRgbF(0, 0, 0, 0.8); }
inline UIColor dimming() { return UIColor::fromRgbF(0, 0, 0, 0.5); }
inline UIColor clear() { return UIColor::clearColor(); }
// The message box's entries: the name of a system entry, of an entry read and of one not read yet.
inline UIColor messageBoxSystem() { return UIColor::colorWithRed(0.6, 0.69, 0.73, 1); }
inline UIColor messageBoxRead() { return UIColor::colorWithRed(0.59, 0.58, 0.58, 1); }
inline UIColor messageBoxUnread() { return UIColor::colorWithRed(0.3, 0.3, 0.31, 1); }

} // namespace OLPalette

namespace OLType {
constexpr CGFloat kCaption = 12;   // badges, small notes
constexpr CGFloat kFootnote = 14;  // links, secondary buttons, check-box labels
constexpr CGFloat kBody = 15;      // body text, bar items, the back button
constexpr CGFloat kField = 16;     // text in fields
constexpr CGFloat kButton = 17;    // primary buttons
constexpr CGFloat kHeadline = 18;  // captions of the welcome pages, page buttons
constexpr CGFloat kTitle = 20;     // navigation titles
constexpr CGFloat kDisplay = 28;   // the application's name
constexpr int kApplicationPixels = 17; // the application's default font, in pixels
inline UIFont font(CGFloat size) { return UIFont::systemFontOfSize(size); }
inline UIFont bold(CGFloat size) { return UIFont::boldSystemFontOfSize(size); }
} // namespace OLType

namespace OLSpacing {
constexpr CGFloat kHairline = 0.5;
constexpr CGFloat kSmall = 8;
constexpr CGFloat kMargin = 15;     // screen side margins
constexpr CGFloat kLarge = 20;
constexpr CGFloat kFieldPadding = 10; // text inside a field's frame, from its left edge
constexpr CGFloat kCorner = 5;        // buttons and fields
constexpr CGFloat kCardCorner = 8;
constexpr CGFloat kControlHeight = 44;
} // namespace OLSpacing

// The shared pieces of app/Common: the pull-to-refresh header, contact rows, the area header, the waiting overlay,
// chat labels and the message box's entries.
namespace OLCommonStyle {
inline UIFont refreshStatusFont() { return OLType::font(OLType::kFootnote); }
inline UIFont refreshTimeFont() { return OLType::font(OLType::kCaption); }
inline UIColor contactName() { return UIColor::fromRgb(43, 49, 54); }
inline UIFont areaDescriptionFont() { return OLType::font(13); }
inline UIFont areaNameFont() { return OLType::font(16); }
inline UIFont areaButtonFont() { return OLType::font(14); }
inline UIFont hudFont() { return OLType::bold(16); }
// The overlay as a tip: its box around the text, kept this far inside the overlay, and its fade.
inline constexpr CGFloat kHudTipHeight = 50;
inline constexpr CGFloat kHudTipPadding = 20;
inline constexpr CGFloat kHudTipMargin = 20;
inline constexpr double kHudFadeSeconds = 0.3;
// Chat text (emoticons as pictures) when the caller names no font, and a pressed link in it.
inline UIFont chatTextFont() { return OLType::font(OLType::kBody); }
inline UIColor highlightedLink() { return UIColor::colorWithWhite(0.4, 0.3); }
inline UIFont messageBoxContentFont() { return OLType::font(14); }
// Markup: the size of its text, and the named colours that have no UIColor of their own.
constexpr CGFloat kMarkupFontSize = 48;
inline UIColor markupCyan() { return UIColor::colorWithRed(0, 1, 1, 1); }
inline UIColor markupMagenta() { return UIColor::colorWithRed(1, 0, 1, 1); }
inline UIColor markupPurple() { return UIColor::colorWithRed(0.5, 0, 0.5, 1); }
inline UIColor markupBrown() { return UIColor::colorWithRed(0.6, 0.4, 0.2, 1); }
} // namespace OLCommonStyle

// A resizable picture of a rounded rectangle (FILL, optional 1-point BORDER), for button and field backgrounds.
UIImage OLStyleRoundedFill(const UIColor& fill, CGFloat radius = OLSpacing::kCorner, const UIColor& border = UIColor());

// The button family: backgrounds for the normal, pressed and disabled states, each plainly different.
// Primary: white bold title on the accent. Secondary: primary text on white with a grey frame.
// Outline: a title in the bar tint on white with a frame of the same colour.
void OLStylePrimaryButton(UIButton* button);
void OLStyleSecondaryButton(UIButton* button);
void OLStyleOutlineButton(UIButton* button);
// A text button (links such as "忘记密码?").
void OLStyleLinkButton(UIButton* button, CGFloat size = OLType::kFootnote);

// The field look: a white rounded frame with a 1-point border; the text sits OLSpacing::kFieldPadding in.
void OLStyleFieldFrame(UIView* frame);
// A field's font and text colour, for fields that sit inside a frame that keeps the padding.
void OLStyleTextField(UITextField* field);
// A field that is its own frame: the frame look, and its text kept OLSpacing::kFieldPadding from the left edge.
void OLStyleBoxedTextField(UITextField* field);

// The one back button: "返回" in the body size and the bar tint, the way the bar's own items look.
UIButton* OLStyleBackButton();
