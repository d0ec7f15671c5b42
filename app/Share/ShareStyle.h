#pragma once
// The look of the feed rows: the share, comment, praise, announcement and forward rows of every feed list.
#include "Common/OLStyle.h"

namespace ShareStyle {

// Texts of a share and of its comments are set in the body size.
inline UIFont shareFont() { return OLType::font(OLType::kBody); }
inline UIFont commentFont() { return OLType::font(OLType::kBody); }
inline UIFont nameFont() { return OLType::bold(OLType::kBody); }
inline UIFont timeFont() { return OLType::font(OLType::kCaption); }
inline UIFont barFont() { return OLType::font(OLType::kFootnote); }
inline UIFont floorFont() { return OLType::font(OLType::kCaption); }

inline UIColor shareText() { return UIColor::fromRgb(103, 103, 103); }
// The text of a share the service took down, and of comments under it.
inline UIColor takenDownText() { return UIColor::fromRgb(195, 195, 195); }
inline UIColor commentText() { return UIColor::colorWithRed(0.2, 0.2, 0.2, 1); }
// A comment removed after reports.
inline UIColor reportedCommentText() { return UIColor::fromRgb(255, 143, 20); }
inline UIColor praiseName() { return UIColor::colorWithRed(0.34, 0.41, 0.58, 1); }
inline UIColor nameText() { return UIColor::colorWithRed(0.34, 0.41, 0.58, 1); }
inline UIColor timeText() { return OLPalette::textPlaceholder(); }
inline UIColor announcementText() { return UIColor::whiteColor(); }
inline UIColor announcementBackground() { return UIColor::fromRgb(253, 167, 74); }
inline UIColor announcementRowBackground() { return UIColor::fromRgb(255, 249, 243); }
inline UIColor gotoTitle() { return UIColor::fromRgb(253, 167, 74); }
inline UIColor gotoBackground() { return UIColor::whiteColor(); }
// The floor number over its mark.
inline UIColor floorNumber() { return UIColor::whiteColor(); }
inline UIColor detailBackground() { return UIColor::fromRgb(247, 247, 245); }
inline UIColor rowBackground() { return OLPalette::background(); }
inline UIColor separatorColor() { return OLPalette::separator(); }
inline UIColor forwardBox() { return OLPalette::groupedBackground(); }
inline UIColor selectedComment() { return OLPalette::pressedBackground(); }
// Floor names of the anonymous thread: the share's author, anybody else, any name under a taken-down share.
inline UIColor floorAuthor() { return UIColor::colorWithRed(1.0, 0.76, 0.51, 1); }
inline UIColor floorOther() { return UIColor::fromRgb(219, 218, 218); }
inline UIColor floorTakenDown() { return UIColor::fromRgb(212, 205, 197); }

// The line a taken-down share or comment shows in place of its text.
inline QString takenDownNotice() { return QStringLiteral("该内容因被多名用户举报，已删除"); }

// The order switch of the detail page's comments.
inline CGRect sortImageFrame() { return CGRectMake(15, 8, 90, 24); }

// The contest rank line under an entry's pictures.
inline constexpr CGFloat kRankLineHeight = 15;
inline UIFont rankFont() { return OLType::font(OLType::kCaption); }
inline UIColor rankOnRibbon() { return UIColor::whiteColor(); }

// Rows the lists size without a layout.
inline constexpr CGFloat kUnknownShareHeight = 60;
inline constexpr CGFloat kSortRowHeight = 40;
// Every comment and praise label is limited to this height.
inline constexpr CGFloat kLabelMaxHeight = 300;
// A rich-text view draws its text 3 below its top.
inline constexpr CGFloat kRichTextTopInset = 3;

// The family feed: the bar at its foot with the publish button, and the tip of an empty feed.
inline constexpr CGFloat kPublishBarHeight = 60;
inline CGRect publishButtonFrame(CGFloat width) { return CGRectMake(40, 10, width - 80, 40); }
inline UIEdgeInsets publishButtonCaps() { return UIEdgeInsetsMake(12, 12, 12, 12); }
inline UIFont publishFont() { return OLType::font(OLType::kBody); }
inline UIColor publishTitle() { return OLPalette::accent(); }
inline UIColor publishBarBackground() { return OLPalette::background(); }
inline UIFont emptyTipFont() { return OLType::font(OLType::kBody); }
inline UIColor emptyTipText() { return OLPalette::textSecondary(); }
inline constexpr CGFloat kEmptyTipTop = 60;
inline constexpr CGFloat kEmptyTipPicture = 120;
inline constexpr CGFloat kEmptyTipArrow = 40;
inline constexpr CGFloat kEmptyTipMargin = 20;
inline constexpr CGFloat kEmptyTipGap = 10;
inline constexpr CGFloat kEmptyTipLabelHeight = 44;
// The second picture of the tip ends this far above the tip's bottom.
inline constexpr CGFloat kEmptyTipBottomGap = 20;
// How long the vote's toast stays.
inline constexpr double kVoteToastSeconds = 1.5;
// The header above a feed's list: the banner row and the unread bar under it.
inline constexpr int kBannerRowHeight = 115;
inline constexpr int kUnreadBarHeight = 48;
inline CGRect unreadLabelFrame(CGFloat width) { return CGRectMake((width - 150) / 2, 9, 150, 30); }
inline UIFont unreadFont() { return OLType::font(OLType::kFootnote); }
inline UIColor unreadText() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIColor unreadBorder() { return UIColor::colorWithRed(0.97, 0.58, 0.16, 1); }
inline UIColor unreadLabelBackground() { return UIColor::whiteColor(); }
inline UIColor unreadBarBackground() { return OLPalette::groupedBackground(); }
inline constexpr CGFloat kUnreadCornerRadius = 6;
inline constexpr CGFloat kUnreadBorderWidth = 0.5;
inline UIColor bannerPageDot() { return UIColor::colorWithRed(1, 1, 1, 0.5); }
inline UIColor bannerCurrentPageDot() { return UIColor::whiteColor(); }
inline CGRect bannerPageControlFrame(CGFloat width) { return CGRectMake(0, kBannerRowHeight - 20, width, 20); }

// The anonymous feed: its two buttons at the foot, the strip over the comment bar (alias and check buttons) and
// the toasts of its actions.
inline UIColor checkSelected() { return UIColor::fromRgb(255, 142, 21); }
inline UIColor checkUnselected() { return UIColor::fromRgb(211, 207, 201); }
inline UIFont checkFont() { return OLType::font(OLType::kFootnote); }
inline constexpr CGFloat kInputTopHeight = 36;
inline constexpr CGFloat kAliasWidthWithAlias = 130;
inline constexpr CGFloat kAliasWidthWithout = 90;
inline constexpr CGFloat kAliasButtonWithAlias = 90;
inline constexpr CGFloat kAliasButtonWithout = 80;
inline constexpr CGFloat kAliasEditWidth = 28;
inline constexpr CGFloat kAliasEdgeGap = 8;
inline constexpr CGFloat kCheckButtonWidth = 86;
inline UIEdgeInsets aliasButtonCaps() { return UIEdgeInsetsMake(30, 30, 30, 30); }
inline CGRect mineButtonFrame(CGFloat width) { return CGRectMake(15, 10, (width - 45) / 2, 40); }
inline CGRect anonymPublishFrame(CGFloat width) { return CGRectMake(30 + (width - 45) / 2, 10, (width - 45) / 2, 40); }
inline constexpr double kAnonymToastSeconds = 1.5;
inline constexpr double kForwardRefusedToastSeconds = 0.5;

// The anonymous feed's pages: the segmented top bar over the three pages.
inline UIColor segmentAccent() { return UIColor::colorWithRed(0.97647, 0.61569, 0.22745, 1.0); }
inline UIColor segmentPlain() { return UIColor::whiteColor(); }
inline UIFont segmentFont() { return OLType::font(OLType::kFootnote); }
inline constexpr CGFloat kSegmentBarHeight = 44;
inline constexpr CGFloat kSegmentInset = 40;
inline constexpr CGFloat kSegmentTop = 8;
inline constexpr CGFloat kSegmentHeight = 28;
inline constexpr CGFloat kSegmentMarkerHeight = 2;
inline constexpr CGFloat kSegmentBorder = 0.5;
inline constexpr CGFloat kSegmentCorner = 3.0;
inline constexpr double kSegmentMarkerSeconds = 0.3;
inline constexpr double kTopBarSeconds = 0.5;

} // namespace ShareStyle

// --- The share container: its tab bar over the paged area.
namespace ShareStyle {
inline constexpr CGFloat kTabBarHeight = 40;
inline constexpr CGFloat kTabIndicatorHeight = 2;
// The badge dot's left edge lies this far left of its tab's right edge.
inline constexpr CGFloat kTabDotInset = 5;
inline constexpr CGFloat kTabDotSize = 8;
// How far a pan to the right on the anonymous page goes before it opens the side bar.
inline constexpr CGFloat kSideBarPanDistance = 60;
inline UIFont tabFont() { return OLType::font(OLType::kField); }
// The area part of the middle tab's title.
inline UIFont tabAreaFont() { return OLType::font(10); }
inline UIColor tabTitle() { return UIColor::fromRgb(160, 160, 160); }
inline UIColor tabTitleSelected() { return UIColor::fromRgb(248, 148, 41); }
// "本地" of the selected middle tab.
inline UIColor tabLocalSelected() { return UIColor::orangeColor(); }
inline UIColor tabIndicator() { return UIColor::fromRgb(248, 148, 41); }
inline UIColor tabBarBackground() { return OLPalette::background(); }
inline UIColor tabBarSeparator() { return OLPalette::separator(); }
inline UIColor pageBackground() { return OLPalette::groupedBackground(); }
// The message tab's count sits on the tab's top right corner, moved by this much.
inline CGPoint messageBadgeOffset() { return CGPointMake(-2, 7); }
inline CGPoint messageBadgeClearedOffset() { return CGPointMake(-1, 1); }
} // namespace ShareStyle

// --- The message box page.
namespace ShareStyle {
inline constexpr CGFloat kMessageBoxBarHeight = 36;
inline constexpr CGFloat kMessageBoxMenuWidth = 50;
inline constexpr CGFloat kMessageBoxTipHeight = 20;
inline UIColor messageBoxBarBackground() { return OLPalette::groupedBackground(); }
inline CGRect messageBoxTipImageFrame() { return CGRectMake(100, 80, 120, 120); }
inline UIFont messageBoxTipFont() { return OLType::font(OLType::kFootnote); }
inline UIColor messageBoxTipText() { return OLPalette::textPlaceholder(); }
} // namespace ShareStyle

// --- The found page.
namespace ShareStyle {
inline constexpr CGFloat kFoundRowHeight = 60;
// A hidden entry collapses, though not to 0.
inline constexpr CGFloat kFoundHiddenRowHeight = 0.01;
inline UIFont foundEntryFont() { return OLType::font(OLType::kField); }
inline UIColor foundEntryText() { return OLPalette::textPrimary(); }
} // namespace ShareStyle

// --- The new-comments list.
namespace ShareStyle {
// A row of the list: the name, the comment and the commented share's picture or text beside them.
inline constexpr CGFloat kRealtimeCommentRowHeight = 80;
inline constexpr CGFloat kMoreCommentHeight = 42;
inline constexpr CGFloat kClearButtonWidth = 50;
inline UIFont moreCommentFont() { return OLType::font(OLType::kFootnote); }
inline UIColor moreCommentTitle() { return OLPalette::link(); }
// The bar's "清空", as the back button's title.
inline UIColor clearTitle() { return OLPalette::barTint(); }
} // namespace ShareStyle

// --- The filter panels of the anonymous feed.
namespace ShareStyle {
inline constexpr CGFloat kFilterCorner = 3.0;
inline constexpr CGFloat kFilterPanelMargin = 20;
inline constexpr CGFloat kFilterRowHeight = 36;
inline constexpr CGFloat kFilterCaptionHeight = 30;
inline constexpr CGFloat kFilterButtonHeight = 40;
inline UIColor filterChoiceSelected() { return UIColor::blackColor(); }
inline UIColor filterChoiceOther() { return UIColor::colorWithRed(0.51373, 0.51373, 0.51373, 1.0); }
inline UIColor filterChoiceHighlight() { return UIColor::whiteColor(); }
inline UIColor filterRowBackground() { return UIColor::fromRgb(235, 235, 235); }
inline UIColor filterPanelBackground() { return OLPalette::background(); }
inline UIColor filterCaption() { return OLPalette::textSecondary(); }
inline UIColor filterCancelBackground() { return OLPalette::groupedBackground(); }
inline UIColor filterCancelTitle() { return OLPalette::textSecondary(); }
inline UIColor filterConfirmBackground() { return OLPalette::barTint(); }
inline UIColor filterConfirmTitle() { return OLPalette::onAccent(); }
inline UIFont filterChoiceFont() { return OLType::font(OLType::kFootnote); }
inline UIFont filterCaptionFont() { return OLType::font(OLType::kFootnote); }
inline UIFont filterButtonFont() { return OLType::font(OLType::kBody); }
} // namespace ShareStyle

// --- The share composer: the text area and its counter, the strip under it (add buttons, the clip's or the
// forwarded share's thumbnail), the picture grid, the toggles at its foot and the bar over the keyboard.
namespace ShareStyle {
inline constexpr CGFloat kComposeTextHeight = 120;
inline constexpr CGFloat kComposeTextInset = 10;
inline constexpr CGFloat kComposeCounterHeight = 20;
inline constexpr CGFloat kComposeCounterWidth = 60;
inline constexpr CGFloat kComposeStripText = 110; // the strip in text mode, holding the add buttons
inline constexpr CGFloat kComposeStripMedia = 10;
inline constexpr CGFloat kComposeGridLeft = 15;
inline constexpr CGFloat kComposeGridGap = 5;
// The side of a grid tile (and of the clip's thumbnail) in a strip of WIDTH: three tiles to a row.
inline CGFloat composeTileSide(CGFloat width) { return (width - 40) / 3; }
inline constexpr CGFloat kComposeAddTitleTop = 35;
inline UIFont composeAddFont() { return OLType::font(OLType::kCaption); }
inline UIFont composeTextFont() { return OLType::font(OLType::kField); }
inline UIFont composeCounterFont() { return OLType::font(OLType::kCaption); }
// The hint, the counter and the add tile's title.
inline UIColor composeGrey() { return UIColor::fromRgb(204, 204, 204); }
inline UIColor composeText() { return OLPalette::textPrimary(); }
inline UIColor composeBackground() { return OLPalette::groupedBackground(); }
inline UIColor composeAreaBackground() { return OLPalette::background(); }
inline UIEdgeInsets composeAddCaps() { return UIEdgeInsetsMake(10, 10, 10, 10); }
inline constexpr CGFloat kComposeBarHeight = 40;
inline UIColor composeBarBorder() { return UIColor::fromRgb(210, 210, 210); }
inline constexpr CGFloat kComposeBarBorderWidth = 0.5;
inline UIColor composeBarBackground() { return OLPalette::barBackground(); }
inline constexpr CGFloat kComposeBarButton = 36;
inline constexpr CGFloat kComposeCheckIcon = 18;
inline constexpr CGFloat kComposeCheckWidth = 104;
inline UIFont composeCheckFont() { return OLType::font(OLType::kFootnote); }
inline UIColor composeCheckTitle() { return OLPalette::textSecondary(); }
inline constexpr CGFloat kComposeEmotionHeight = 216;
inline constexpr double kComposeEmotionSeconds = 0.2;
inline constexpr CGFloat kComposeToggleHeight = 32;
inline constexpr CGFloat kComposeToggleWidth = 90;
inline UIFont composeToggleFont() { return OLType::font(OLType::kFootnote); }
// The forwarded share's words beside its thumbnail.
inline UIFont composeForwardFont() { return OLType::font(OLType::kBody); }
// The topic panel.
inline CGSize composeTopicSize() { return CGSizeMake(260, 120); }
inline constexpr CGFloat kComposeTopicTop = 40;
inline constexpr CGFloat kComposeTopicCorner = 4;
inline constexpr CGFloat kComposeTopicBorderWidth = 1;
inline UIColor composeTopicBorder() { return UIColor::colorWithRed(1.0, 0.929, 0.851, 1); }
inline constexpr double kComposeToastSeconds = 1.5;
inline UIFont composeSendFont() { return OLType::font(OLType::kBody); }
inline UIColor composeSendTitle() { return OLPalette::accent(); }
} // namespace ShareStyle

// --- The alias popup.
namespace ShareStyle {
inline UIColor aliasPopBackdrop() { return OLPalette::dimming(); }
inline UIColor aliasPopForm() { return OLPalette::background(); }
inline UIColor aliasPopBorder() { return UIColor::fromRgb(162, 162, 162); }
inline constexpr CGFloat kAliasPopBorderWidth = 0.8;
inline CGSize aliasPopFormSize() { return CGSizeMake(260, 150); }
inline constexpr CGFloat kAliasPopFormTop = 120;
inline UIFont aliasPopTitleFont() { return OLType::font(OLType::kField); }
inline UIFont aliasPopFieldFont() { return OLType::font(OLType::kField); }
inline UIFont aliasPopButtonFont() { return OLType::font(OLType::kBody); }
inline UIColor aliasPopTitle() { return OLPalette::textPrimary(); }
inline UIColor aliasPopButton() { return OLPalette::accent(); }
} // namespace ShareStyle

// --- The new-share button panel: its dimming layers over the screen and the navigation bar.
namespace ShareStyle {
inline UIColor shareButtonMask() { return UIColor::colorWithRed(0.33, 0.33, 0.33, 0.6); }
inline UIColor shareButtonBarMask() { return UIColor::colorWithRed(0.5, 0.5, 0.5, 0.5); }
inline constexpr CGFloat kShareButtonBarMask = 64;
} // namespace ShareStyle

// --- The share cell's "更多评论" footer: a share with this many comments gets it in a list.
namespace ShareStyle {
inline constexpr int kCellMoreCommentThreshold = 11;
inline constexpr CGFloat kCellMoreCommentHeight = 30;
inline UIFont cellMoreCommentFont() { return OLType::font(OLType::kFootnote); }
inline UIColor cellMoreCommentTitle() { return UIColor::colorWithRed(0.8, 0.8, 0.8, 1); }
inline UIEdgeInsets cellMoreCommentImageInsets() { return UIEdgeInsetsMake(0, -10, 0, 0); }
} // namespace ShareStyle

// --- The players: a movie in a square under the back button, and a share's first picture on black.
namespace ShareStyle {
inline UIColor moviePlayerBackground() { return UIColor::colorWithRed(16 / 255.0, 16 / 255.0, 16 / 255.0, 1); }
inline constexpr CGFloat kMoviePlayerBackSide = 44;
inline UIColor sharePlayBackground() { return UIColor::blackColor(); }
// A picture share is shown at most this long on its longer side.
inline constexpr CGFloat kSharePlayMaxSide = 300;
// The scene's picture frame, kept for other shares: the square of the view's width, centred.
inline CGRect sharePlayPictureFrame(CGSize view) { return CGRectMake(0, (view.height() - view.width()) / 2, view.width(), view.width()); }
inline constexpr CGFloat kSharePlayButtonSide = 64;
inline constexpr double kMoviePlayButtonFadeSeconds = 0.3;
// --- The older share list and its cell (ShareListViewController, ShareListCell). The cell's parts stand where the
// older layout (OLShareUI) counts them: the text 35 below the top with the author line (20 without), the bar 30
// below the text or picture, 39 high with the author line and 24 without, so the row ends where its height says.
inline constexpr CGFloat kOlderLeft = 15;
inline constexpr CGFloat kOlderLeftWithUser = 69;
inline CGRect olderPortraitFrame() { return CGRectMake(15, 10, 44, 44); }
inline constexpr CGFloat kOlderVideoSide = 225;
inline constexpr CGFloat kOlderRankHeight = 20;
inline constexpr CGFloat kOlderBarHeight = 39;
inline constexpr CGFloat kOlderAnonymBarHeight = 24;
inline constexpr CGFloat kOlderBarButtonWidth = 50;
inline constexpr CGFloat kOlderMoreCommentHeight = 30;
inline UIColor olderCommentBackground() { return UIColor::colorWithRed(0.97, 0.96, 0.95, 1); }
inline UIColor olderMoreCommentTitle() { return UIColor::colorWithWhite(0.8, 1); }
// The header: the new-comments tip (48 high, the unread look above) and the banner (96 high) over it.
inline constexpr CGFloat kOlderTipHeight = 48;
inline constexpr CGFloat kOlderBannerHeight = 96;
inline constexpr NSInteger kOlderTipLabelTag = 2;
// Links in comment texts.
inline UIColor olderLink() { return UIColor::colorWithRed(0.341, 0.419, 0.584, 1); }
// The empty-list tip: its picture centred over its text.
inline constexpr CGFloat kOlderEmptyTipTop = 80;
inline constexpr CGFloat kOlderEmptyTipPicture = 120;
inline constexpr CGFloat kOlderEmptyTipTextHeight = 44;
inline constexpr double kOlderLongPressSeconds = 0.6;
inline constexpr int kOlderMaxTextCount = 140;
inline constexpr double kOlderReloadAgainSeconds = 0.1;
inline constexpr double kOlderScrollSeconds = 0.2;
} // namespace ShareStyle
