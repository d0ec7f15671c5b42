#pragma once
// The layouts of a share row, computed from the share record before any cell exists; the cells draw exactly
// these rectangles and texts, so a row is as high as its cell. W is OLShareLayout::screenWidth() at each call,
// texts are measured with NSStringOLShare, "now" is OLShareLayout::now().
//
// OLShareNewUI: the row of the feed lists and the detail page (NewShareCell). Rectangles stand one below the
// other from the separator down: portrait and name line, the taken-down notice, the text, the pictures, the
// contest line, the action bar and the praise line. Cached rectangles freeze what is below them until
// clearUIContent empties them; the text height, the announcement's and the forward's values are kept for the
// record's life (a posted text never changes).
// OLShareAnnouncement: an announcement entry of the anonymous feed (type 19, AnnouncementShareCell).
// OLShareForward: a share forwarding another (types 40 and 41, ForwardShareCell).
// OLShareExt: the author's display name.
// OLShareUI: the row heights, picture sizes, shown comment count and day text of the older list and its detail.
#include "Manager/Model/OLShare.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"

#include <QString>

class OLShareNewUI {
public:
    static void clearUIContent(const OLShare& s);

    static CGFloat NewContentLeft(const OLShare& s);
    static CGFloat NewContentWidth(const OLShare& s);
    static CGRect NewSeparateRect(const OLShare& s);
    static CGRect NewPortraitRect(const OLShare& s);
    static CGRect NewNameRect(const OLShare& s);
    static CGRect NewReportDeleteRect(const OLShare& s);
    static CGRect NewContentRect(const OLShare& s);
    static CGRect NewPictureRect(const OLShare& s);
    static CGRect NewBabyInfoRect(const OLShare& s);
    static CGRect NewExtendRect(const OLShare& s);
    static CGRect NewPraiseListRect(const OLShare& s);
    static CGRect NewDetailPraiseListRect(const OLShare& s);
    // The "更多评论" footer under the praise line in a list: 30 high for a share of any role but anonymous with 11
    // or more comments, else 0 high. A share's own page lists every comment and has none.
    static CGRect NewMoreCommentRect(const OLShare& s);

    static CGFloat NewMsgContentHeight(const OLShare& s);
    static CGFloat NewContentHeight(const OLShare& s);
    static CGFloat NewDetailContentHeight(const OLShare& s);
    // Four lines of the share font at 320, plus 15: an anonymous text share is never shorter.
    static CGFloat fourLineHeight();
    static CGFloat NewMultiPictureHeight(const OLShare& s);
    static CGFloat NewMultiPictureSingleHeight(const OLShare& s);
    static CGSize NewSinglePictureSize(const OLShare& s);

    static QString NewGetTime(const OLShare& s);
    static QString NewGetAlias(const OLShare& s);
    static QString NewPraiseContent(const OLShare& s);
    static NSAttributedString NewContentAttributedString(const OLShare& s);

    // The height a list gives the row of S: 60 for an unknown or deleted share, the forward, announcement,
    // detail or list height otherwise.
    static CGFloat rowHeight(const OLShare& s, bool detail);
};

class OLShareAnnouncement {
public:
    static CGFloat NewAnnouncementContentLeft(const OLShare& s);
    static CGFloat NewAnnouncementContentWidth(const OLShare& s);
    static CGFloat NewAnnouncementContentMsgHeight(const OLShare& s);
    static CGFloat NewAnnounceContentHeight(const OLShare& s);
    static CGFloat NewAnnounceDetailContentHeight(const OLShare& s);
    static CGRect NewAnnouncementSeparateRect(const OLShare& s);
    static CGRect NewAnnouncementTitleRect(const OLShare& s);
    static CGRect NewAnnouncementContentRect(const OLShare& s);
    static CGRect NewAnnouncementPictureRect(const OLShare& s);
    static CGRect NewAnnouncementFromRect(const OLShare& s);
    static CGRect NewAnnouncementGotoRect(const OLShare& s);
    static CGRect NewAnnouncementExtendRect(const OLShare& s);
    static CGRect NewAnnouncementBackgroundRect(const OLShare& s);
    static QString NewAnnouncementGetTitle(const OLShare& s);
    // The title and the text; the text's first "{city}" names the reader's city (OLShareLayout::cityName()).
    static QString NewAnnouncementGetContent(const OLShare& s);
    static QString NewAnnouncementGetGotoTitle(const OLShare& s);
    static NSAttributedString NewAnnouncementTitleAttributedString(const OLShare& s);
    // Built anew on every call, so a city found later shows.
    static NSAttributedString NewAnnouncementContentAttributedString(const OLShare& s);
};

class OLShareForward {
public:
    static CGRect NewShareForwardCommentRect(const OLShare& s);
    static CGRect NewShareForwardContentRect(const OLShare& s);
    static CGRect NewShareForwardExtendRect(const OLShare& s);
    static CGFloat NewShareForwardHeight(const OLShare& s);
    static NSAttributedString forwardContentAttributeString(const OLShare& s);
};

class OLShareExt {
public:
    // The first non-empty of the alias, the name and the signature.
    static QString displayName(const OLShare& s);
};

class OLShareUI {
public:
    static int contentMaxWidth(const OLShare& s);
    // "#topic#text" for an anonymous share with a topic, else the text.
    static QString getMsgContent(const OLShare& s);
    // The share's text label, built on the first request (the share's rich text within contentMaxWidth, as high
    // as textHeight and the room emoticons draw into) and kept with the record: the cells move it into their
    // views, laid out once. Built again when it went with a cell.
    static DTAttributedLabel* contentLable(const OLShare& s);
    static int heightFixed(const OLShare& s);
    // The height of getMsgContent at contentMaxWidth, 0 without a text; kept with the record for that width.
    static int textHeight(const OLShare& s);
    static CGSize singlePictureSize(const OLShare& s);
    static int multiPictureContentWidth(const OLShare& s) { return contentMaxWidth(s); }
    static int multiPictureSingleHeight(const OLShare& s);
    // 0 for a share without pictures.
    static int multiPictureHeight(const OLShare& s);
    static int currentCommentListCount(const OLShare& s);
    static void setCurrentCommentListCount(const OLShare& s, int count);
    // Fifty more comments at a time up to all of them; from all back to ten.
    static void showMoreCommentList(const OLShare& s);
    static int commentListHeight(const OLShare& s);
    static int anonymCommentListHeight(const OLShare& s);
    static int detailCommentListHeight(const OLShare& s);
    static int anonymDetailCommentListHeight(const OLShare& s);
    static int contentHeight(const OLShare& s);
    static int contentDetailHeight(const OLShare& s);
    static int anonymContentHeight(const OLShare& s);
    static int anonymDetailContentHeight(const OLShare& s);
    // "今天", "昨天" or the day and the month's numeral ("5三月"), kept once built.
    static QString dayFormat(const OLShare& s);
};
