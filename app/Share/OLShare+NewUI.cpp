/*
 * Computes the heights, rectangles and texts of a feed row from an OLShare record, for the newer
 * layout, announcements, forwards and the older list. Rectangles are stacked: one starts at the
 * bottom of the one above, so asking for a lower one or for a row height first computes those it
 * stands on. Parts a record lacks get height zero, which keeps the stack unbroken. Many results
 * are kept in a ShareLayoutCache on the record, and clearUIContent empties only some of them. The
 * older list adds up integer heights instead and shares the cache and a few helpers.
 */
#include "Share/OLShare+NewUI.h"

#include "Common/NSString+UI.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedLinks.h"
#include "Share/OLFeedMarkup.h"
#include "Share/OLFeedTime.h"
#include "Share/OLLayoutCacheOf.h"
#include "Share/ShareStyle.h"

#include <QDate>
#include <cmath>

namespace {

constexpr int kRoleFamily = 0;
constexpr int kRoleBabyShow = 4;
constexpr int kRoleAnonymous = 7;
constexpr int kTypeText = 1;
constexpr int kTypePictures = 2;
constexpr int kTypeVideo = 3;
constexpr int kTypeAnnouncement = 19;
constexpr int kStatusTakenDown = 4;

bool isForward(const OLShare& s) { return s.type() == 40 || s.type() == 41; }

// The layout values kept with one record. An empty optional means "not computed yet", so a
// computed zero height is kept like any other value. A new field needs a decision whether
// clearUIContent must empty it.
struct ShareLayoutCache : OLLayoutCache {
    // Emptied by clearUIContent.
    std::optional<CGRect> portrait, name, reportDelete, content, picture, extend, praiseList, detailPraiseList;
    // Holds the text colour too, which depends on the status, so it has to be emptied when the
    // status changes.
    std::optional<NSAttributedString> contentText;
    // Kept for the record's life.
    std::optional<CGFloat> msgContentHeight;
    // Zero is a valid kept value here: the announcement has neither title nor content.
    std::optional<CGFloat> announcementMsgHeight;
    std::optional<CGRect> announcementTitle, announcementContent, announcementPicture, announcementFrom,
        announcementGoto, announcementExtend, announcementBackground;
    std::optional<NSAttributedString> announcementTitleText, announcementContentText;
    std::optional<CGRect> forwardComment, forwardContent, forwardExtend;
    std::optional<NSAttributedString> forwardText;
    // 0 means that no count has been set; currentCommentListCount then shows at most 10.
    int commentListCount = 0;
    std::optional<QString> dayFormat;
    // The older layout's text height and the width it was measured at (a posted text never changes).
    std::optional<std::pair<int, int>> olderTextHeight;
    // The older list's text label, laid out once.
    QPointer<DTAttributedLabel> textLabel;

    // The label is a view that may sit in a cell when the record goes, so it needs an explicit
    // release; the QPointer alone would not delete it.
    ~ShareLayoutCache() override { OLReleaseKeptView(textLabel); }
};

// Makes the cache on first use, so even a const record gets one through its slot. The reference
// must not be held beyond the record or a reset of the slot.
ShareLayoutCache& cache(const OLShare& s) { return OLLayoutCacheOf<ShareLayoutCache>(s.layoutCache()); }

CGFloat W() { return OLShareLayout::screenWidth(); }
CGFloat bottom(const CGRect& r) { return CGRectGetMaxY(r); }

UIColor shareTextColor(const OLShare& s)
{
    return s.status() == kStatusTakenDown ? ShareStyle::takenDownText() : ShareStyle::shareText();
}

NSAttributedString richText(const QString& text, const UIColor& color)
{
    return OLFeedMarkup::personText(text, ShareStyle::shareFont(), color);
}

// A record without a praise object counts as having no praising users.
int praisingUsers(const OLShare& s) { return s.praise() ? int(s.praise()->pusherList().size()) : 0; }

// The 15 is the gap below the pictures. It is added only when there are pictures, so a text post
// has no empty strip there.
CGFloat picturesHeight(const OLShare& s)
{
    const qsizetype n = s.pictures().size();
    if (n == 0)
        return 0;
    if (n == 1)
        return OLShareNewUI::NewSinglePictureSize(s).height() + 15;
    return OLShareNewUI::NewMultiPictureHeight(s) + 15;
}

// Adds 16 of padding even to an empty text, so the callers ask for it only when praisingUsers is
// above 0.
CGFloat praiseLineHeight(const OLShare& s, CGFloat width)
{
    return NSStringOLShare::heightWithShareContent(OLShareNewUI::NewPraiseContent(s), int(width)) + 16;
}

// Null for any other type, even if the record carries an announcement, and null for an
// announcement record without its data. The callers have to test the result.
const OLAnnouncement* announcementOf(const OLShare& s)
{
    return s.type() == kTypeAnnouncement ? s.announcement().get() : nullptr;
}

} // namespace

// Empties the stacked rectangles together, because each was derived from the bottoms of those
// above: clearing only reportDelete would leave the content rectangle at its old place. The
// measured text height stays, so the next layout moves the parts without measuring the words
// again. The announcement and forward values are not touched.
void OLShareNewUI::clearUIContent(const OLShare& s)
{
    ShareLayoutCache& c = cache(s);
    c.portrait.reset();
    c.name.reset();
    c.reportDelete.reset();
    c.content.reset();
    c.picture.reset();
    c.extend.reset();
    c.praiseList.reset();
    c.detailPraiseList.reset();
    c.contentText.reset();
}

// 74 is the portrait's left edge 15, its width 44 and a gap of 15. An anonymous row has no
// portrait and starts at 15.
CGFloat OLShareNewUI::NewContentLeft(const OLShare& s) { return s.role() == kRoleAnonymous ? 15 : 74; }
// Leaves 15 free on the right. On a screen 320 wide this gives 231, or 290 for an anonymous row.
CGFloat OLShareNewUI::NewContentWidth(const OLShare& s) { return W() - NewContentLeft(s) - 15; }
CGRect OLShareNewUI::NewSeparateRect(const OLShare&) { return CGRectMake(2, 10, W() - 4, 1); }

CGRect OLShareNewUI::NewPortraitRect(const OLShare& s)
{
    if (s.role() == kRoleAnonymous)
        return CGRectZero;
    // The separator ends at 11, so the portrait starts at 26, level with the name.
    return OLCached(cache(s).portrait, [&] { return CGRectMake(15, bottom(NewSeparateRect(s)) + 15, 44, 44); });
}

CGRect OLShareNewUI::NewNameRect(const OLShare& s)
{
    return OLCached(cache(s).name, [&] {
        // An anonymous row keeps this rectangle with height 0, since the report line below takes
        // its position from it. The 60 keeps the right end of the line free of the name.
        return CGRectMake(NewContentLeft(s), bottom(NewSeparateRect(s)) + 15, NewContentWidth(s) - 60,
                          s.role() == kRoleAnonymous ? 0 : 35);
    });
}

CGRect OLShareNewUI::NewReportDeleteRect(const OLShare& s)
{
    return OLCached(cache(s).reportDelete, [&] {
        // Takes up 35 only for a taken-down share. For any other status it has no height, and the
        // content follows directly under the name.
        return CGRectMake(NewContentLeft(s), bottom(NewNameRect(s)), NewContentWidth(s),
                          s.status() == kStatusTakenDown ? 35 : 0);
    });
}

CGRect OLShareNewUI::NewContentRect(const OLShare& s)
{
    return OLCached(cache(s).content, [&] {
        CGFloat h = NewMsgContentHeight(s);
        // A short anonymous text post is given the height of four lines; a longer one keeps its
        // own height. Posts with pictures or video are not stretched.
        if (s.role() == kRoleAnonymous && s.type() == kTypeText)
            h = std::max(h, fourLineHeight());
        return CGRectMake(NewContentLeft(s), bottom(NewReportDeleteRect(s)), NewContentWidth(s), h);
    });
}

CGRect OLShareNewUI::NewPictureRect(const OLShare& s)
{
    return OLCached(cache(s).picture, [&] {
        return CGRectMake(NewContentLeft(s), bottom(NewContentRect(s)), NewContentWidth(s), picturesHeight(s));
    });
}

CGRect OLShareNewUI::NewBabyInfoRect(const OLShare& s)
{
    // Has no height at present, but NewExtendRect is stacked on it, so a height given here would
    // push down everything below.
    return CGRectMake(NewContentLeft(s), bottom(NewPictureRect(s)), NewContentWidth(s), 0);
}

CGRect OLShareNewUI::NewExtendRect(const OLShare& s)
{
    return OLCached(cache(s).extend, [&] {
        // The bar is 45 high when praises or comments follow it and 30 otherwise; an anonymous row
        // has 30 in both cases. The result is kept, so a first praise or comment changes it only
        // after clearUIContent.
        const bool busy = praisingUsers(s) > 0 || !s.commentList().isEmpty();
        const CGFloat h = s.role() == kRoleAnonymous ? 30 : (busy ? 45 : 30);
        return CGRectMake(NewContentLeft(s), bottom(NewBabyInfoRect(s)), NewContentWidth(s), h);
    });
}

// Only kRoleFamily rows have a praise line in the list. For the others the height is 0 and
// NewMoreCommentRect moves up to the extend bar. The text is measured 40 narrower than the
// rectangle.
CGRect OLShareNewUI::NewPraiseListRect(const OLShare& s)
{
    // Recomputed on every call: a praise that arrives shows at once.
    const CGFloat h = s.role() == kRoleFamily && praisingUsers(s) > 0 ? praiseLineHeight(s, NewContentWidth(s) - 40) : 0;
    const CGRect r = CGRectMake(NewContentLeft(s), bottom(NewExtendRect(s)), NewContentWidth(s), h);
    cache(s).praiseList = r;
    return r;
}

// In contrast to the list, the detail screen gives a praise line to every role but the anonymous
// one, and runs it across the whole screen width.
CGRect OLShareNewUI::NewDetailPraiseListRect(const OLShare& s)
{
    const CGFloat h = s.role() != kRoleAnonymous && praisingUsers(s) > 0 ? praiseLineHeight(s, W() - 40) : 0;
    const CGRect r = CGRectMake(0, bottom(NewExtendRect(s)), W(), h);
    cache(s).detailPraiseList = r;
    return r;
}

CGFloat OLShareNewUI::NewMsgContentHeight(const OLShare& s)
{
    // An empty text returns 0 without the gap of 15, so the pictures of a post without words move
    // up. The attributed text is measured, not the plain string.
    return OLCached(cache(s).msgContentHeight, [&]() -> CGFloat {
        if (OLShareUI::getMsgContent(s).isEmpty())
            return 0;
        return NSStringOLShare::attributedHeight(NewContentAttributedString(s), NewContentWidth(s)) + 15;
    });
}

CGRect OLShareNewUI::NewMoreCommentRect(const OLShare& s)
{
    // The last part of a list row: NewContentHeight is its bottom, so it is needed even when the
    // comments stay below the threshold and its height is 0. It is computed on each call, because
    // the praise line above may have grown.
    const bool footer = s.role() != kRoleAnonymous && s.commentList().size() >= ShareStyle::kCellMoreCommentThreshold;
    return CGRectMake(NewContentLeft(s), bottom(NewPraiseListRect(s)), NewContentWidth(s),
                      footer ? ShareStyle::kCellMoreCommentHeight : 0);
}

CGFloat OLShareNewUI::NewContentHeight(const OLShare& s) { return bottom(NewMoreCommentRect(s)); }
CGFloat OLShareNewUI::NewDetailContentHeight(const OLShare& s) { return bottom(NewDetailPraiseListRect(s)); }

CGFloat OLShareNewUI::fourLineHeight()
{
    // Once per measure: the process keeps one value (tests that swap the measure get theirs).
    static const OLShareTextMeasure* measuredWith = nullptr;
    // Kept together with measuredWith: the address of the current measure tells whether the height
    // still belongs to it. The width 320 is fixed, as four short lines do not depend on the
    // screen.
    static CGFloat height = 0;
    if (measuredWith != &OLShareLayout::measure()) {
        measuredWith = &OLShareLayout::measure();
        height = NSStringOLShare::heightWithShareContent(QStringLiteral("四\r\n行\r\n高\r\n度"), 320) + 15;
    }
    return height;
}

// Three square pictures in a row with two gaps of 5: a width of 231 gives (231 - 10) / 3, about
// 73.7.
CGFloat OLShareNewUI::NewMultiPictureSingleHeight(const OLShare& s) { return (NewContentWidth(s) - 10) / 3; }

CGFloat OLShareNewUI::NewMultiPictureHeight(const OLShare& s)
{
    const qsizetype n = s.pictures().size();
    if (n == 0)
        return 0;
    // Rounds up to full rows of three: 4 pictures give (4 + 2) / 3 = 2 rows, and so one gap of 5
    // between them.
    const qsizetype rows = (n + 2) / 3;
    return rows * NewMultiPictureSingleHeight(s) + (rows - 1) * 5;
}

CGSize OLShareNewUI::NewSinglePictureSize(const OLShare& s)
{
    // The pixel sizes only tell whether the size is known, and the result is a square either way.
    // The picture's proportions play no part here, unlike in OLShareUI::singlePictureSize.
    if (s.horizontalPixel() >= 1 && s.verticalPixel() >= 1)
        return CGSizeMake(W() / 2, W() / 2);
    return CGSizeMake(150, 150);
}

QString OLShareNewUI::NewGetTime(const OLShare& s) { return OLFeedTime::relativeText(s.createAt(), OLShareLayout::now()); }

QString OLShareNewUI::NewGetAlias(const OLShare& s)
{
    // An alias shows only when the record also asks for it; otherwise the text is empty.
    return !s.alias().isEmpty() && s.bUseAliasName() ? QStringLiteral("来自:%1").arg(s.alias()) : QString(QLatin1String(""));
}

QString OLShareNewUI::NewPraiseContent(const OLShare& s)
{
    return s.praise() ? OLPraiseUI::praiseContent(*s.praise()) : QString(QLatin1String(""));
}

NSAttributedString OLShareNewUI::NewContentAttributedString(const OLShare& s)
{
    // Shared by the newer rows, the forward row's comment and the older list's label, so they all
    // draw the same text and colour.
    return OLCached(cache(s).contentText, [&] { return richText(s.content(), shareTextColor(s)); });
}

CGFloat OLShareNewUI::rowHeight(const OLShare& s, bool detail)
{
    // Comes first, because a deleted forward or announcement must also shrink to the placeholder
    // height. Forwards and announcements then have one height for list and detail, so DETAIL
    // matters only for the remaining types.
    if (s.type() == -1 || s.deleted())
        return ShareStyle::kUnknownShareHeight;
    if (isForward(s))
        return OLShareForward::NewShareForwardHeight(s);
    if (s.type() == kTypeAnnouncement)
        return OLShareAnnouncement::NewAnnounceContentHeight(s);
    return detail ? NewDetailContentHeight(s) : NewContentHeight(s);
}

// Announcement entry.

CGFloat OLShareAnnouncement::NewAnnouncementContentLeft(const OLShare&) { return 15; }
CGFloat OLShareAnnouncement::NewAnnouncementContentWidth(const OLShare&) { return W() - 30; }

QString OLShareAnnouncement::NewAnnouncementGetTitle(const OLShare& s)
{
    const OLAnnouncement* a = announcementOf(s);
    return a ? a->title() : QString(QLatin1String(""));
}

QString OLShareAnnouncement::NewAnnouncementGetGotoTitle(const OLShare& s)
{
    const OLAnnouncement* a = announcementOf(s);
    return a ? a->gotoTitle() : QString(QLatin1String(""));
}

QString OLShareAnnouncement::NewAnnouncementGetContent(const OLShare& s)
{
    const OLAnnouncement* a = announcementOf(s);
    // With either part present the text is built from both, so an announcement without a body
    // still gives its title and a line break.
    if (!a || (a->title().isEmpty() && a->content().isEmpty()))
        return QLatin1String("");
    QString content = a->content();
    const QString mark = QStringLiteral("{city}");
    // Replaces only the first "{city}". When no city is known, a text meaning "all over the
    // country" stands in, so the mark itself does not show.
    if (const qsizetype at = content.indexOf(mark); at >= 0) {
        const QString city = OLShareLayout::cityName();
        content.replace(at, mark.size(), city.isEmpty() ? QStringLiteral("全国各地") : city);
    }
    // Both values go in through one arg() call, so a "%2" inside the title is not taken for a
    // place to fill.
    return QStringLiteral("%1\r\n%2").arg(a->title(), content);
}

NSAttributedString OLShareAnnouncement::NewAnnouncementTitleAttributedString(const OLShare& s)
{
    return OLCached(cache(s).announcementTitleText,
                    [&] { return richText(NewAnnouncementGetTitle(s), ShareStyle::announcementText()); });
}

NSAttributedString OLShareAnnouncement::NewAnnouncementContentAttributedString(const OLShare& s)
{
    NSAttributedString text = richText(NewAnnouncementGetContent(s), ShareStyle::announcementText());
    cache(s).announcementContentText = text;
    return text;
}

CGFloat OLShareAnnouncement::NewAnnouncementContentMsgHeight(const OLShare& s)
{
    // Kept for the record's life, so the city name in use at the first layout decides the height.
    // An empty text gives 0 without the gap of 10.
    return OLCached(cache(s).announcementMsgHeight, [&]() -> CGFloat {
        if (NewAnnouncementGetContent(s).isEmpty())
            return 0;
        return NSStringOLShare::attributedHeight(NewAnnouncementContentAttributedString(s), NewAnnouncementContentWidth(s)) + 10;
    });
}

CGRect OLShareAnnouncement::NewAnnouncementSeparateRect(const OLShare& s) { return OLShareNewUI::NewSeparateRect(s); }

CGRect OLShareAnnouncement::NewAnnouncementTitleRect(const OLShare& s)
{
    return OLCached(cache(s).announcementTitle, [&] {
        // The separator ends at 11, so the title stands from 21 to 51. Without a title the height
        // is 0 and the content starts at 21.
        return CGRectMake(15, bottom(NewAnnouncementSeparateRect(s)) + 10, NewAnnouncementContentWidth(s),
                          NewAnnouncementGetTitle(s).isEmpty() ? 0 : 30);
    });
}

CGRect OLShareAnnouncement::NewAnnouncementContentRect(const OLShare& s)
{
    return OLCached(cache(s).announcementContent, [&] {
        return CGRectMake(15, bottom(NewAnnouncementTitleRect(s)), NewAnnouncementContentWidth(s),
                          NewAnnouncementContentMsgHeight(s));
    });
}

// Asked for both the picture's height and the gap below it, so the two appear and disappear
// together.
static bool hasAnnouncementPicture(const OLShare& s)
{
    const OLAnnouncement* a = announcementOf(s);
    return a && !a->picUrl().isEmpty();
}

CGRect OLShareAnnouncement::NewAnnouncementPictureRect(const OLShare& s)
{
    return OLCached(cache(s).announcementPicture, [&] {
        return CGRectMake(15, bottom(NewAnnouncementContentRect(s)), NewAnnouncementContentWidth(s),
                          hasAnnouncementPicture(s) ? 120 : 0);
    });
}

CGRect OLShareAnnouncement::NewAnnouncementGotoRect(const OLShare& s)
{
    return OLCached(cache(s).announcementGoto, [&] {
        // The button stands 10 below a picture; without one it follows the text directly, whose
        // height already includes a gap.
        const CGFloat y = bottom(NewAnnouncementPictureRect(s)) + (hasAnnouncementPicture(s) ? 10 : 0);
        const int captionHeight =
            NSStringOLShare::heightWithShareContent(NewAnnouncementGetGotoTitle(s), int(NewAnnouncementContentWidth(s)));
        return CGRectMake(15, y, std::max<CGFloat>(80, captionHeight + 40), 32);
    });
}

CGRect OLShareAnnouncement::NewAnnouncementExtendRect(const OLShare& s)
{
    return OLCached(cache(s).announcementExtend, [&] {
        const CGRect button = NewAnnouncementGotoRect(s);
        const CGFloat x = CGRectGetMaxX(button) + 10;
        // Sits beside the button, not below it, and therefore shares its top and height.
        return CGRectMake(x, button.y(), NewAnnouncementContentWidth(s) - x, 32);
    });
}

CGRect OLShareAnnouncement::NewAnnouncementFromRect(const OLShare& s)
{
    return OLCached(cache(s).announcementFrom,
                    [&] { return CGRectMake(15, bottom(NewAnnouncementPictureRect(s)) + 5, 100, 18); });
}

// The lowest part is the button, so the row ends 10 below it. The background rectangle and the
// detail height are both derived from this value.
CGFloat OLShareAnnouncement::NewAnnounceContentHeight(const OLShare& s) { return bottom(NewAnnouncementGotoRect(s)) + 10; }
CGFloat OLShareAnnouncement::NewAnnounceDetailContentHeight(const OLShare& s) { return NewAnnounceContentHeight(s); }

CGRect OLShareAnnouncement::NewAnnouncementBackgroundRect(const OLShare& s)
{
    return OLCached(cache(s).announcementBackground, [&] {
        // Starts under the separator and reaches the end of the row, so the separator itself stays
        // outside the background.
        const CGFloat top = bottom(NewAnnouncementSeparateRect(s));
        return CGRectMake(0, top, W(), NewAnnounceContentHeight(s) - top);
    });
}

// Forward row.

CGRect OLShareForward::NewShareForwardCommentRect(const OLShare& s)
{
    return OLCached(cache(s).forwardComment, [&] {
        const CGFloat c = OLShareNewUI::NewContentWidth(s);
        // The forwarding user's own words. Without any, the height is 0 and the forwarded content
        // moves up to 21.
        const CGFloat h = s.content().isEmpty() ? 0 : NSStringOLShare::attributedHeight(OLShareNewUI::NewContentAttributedString(s), c);
        return CGRectMake(OLShareNewUI::NewContentLeft(s), bottom(OLShareNewUI::NewSeparateRect(s)) + 10, c, h);
    });
}

CGRect OLShareForward::NewShareForwardContentRect(const OLShare& s)
{
    return OLCached(cache(s).forwardContent, [&] {
        return CGRectMake(OLShareNewUI::NewContentLeft(s), bottom(NewShareForwardCommentRect(s)),
                          OLShareNewUI::NewContentWidth(s), 85);
    });
}

CGRect OLShareForward::NewShareForwardExtendRect(const OLShare& s)
{
    return OLCached(cache(s).forwardExtend, [&] {
        return CGRectMake(OLShareNewUI::NewContentLeft(s), bottom(NewShareForwardContentRect(s)) + 10,
                          OLShareNewUI::NewContentWidth(s), 30);
    });
}

// A forward without a comment is 146 high: the content box runs from 21 to 106, and the bar, 10
// below it, from 116 to 146.
CGFloat OLShareForward::NewShareForwardHeight(const OLShare& s) { return bottom(NewShareForwardExtendRect(s)); }

NSAttributedString OLShareForward::forwardContentAttributeString(const OLShare& s)
{
    return OLCached(cache(s).forwardText, [&] {
        // The text comes from the forwarded record but the colour from this one's status. When the
        // forwarded record is absent, the text is empty.
        return richText(s.forwardShare() ? s.forwardShare()->content() : QString(), shareTextColor(s));
    });
}

QString OLShareExt::displayName(const OLShare& s)
{
    // The order is the priority: alias, then name, then signature. The loop takes addresses to
    // avoid copying the strings, which requires these getters to return references.
    for (const QString* v : {&s.alias(), &s.name(), &s.signature()})
        if (!v->isEmpty())
            return *v;
    return QLatin1String("");
}

// The older list's layout.

int OLShareUI::contentMaxWidth(const OLShare& s) { return int(W() - (s.role() == kRoleAnonymous ? 30 : 84)); }

QString OLShareUI::getMsgContent(const OLShare& s)
{
    // Only anonymous posts get their topic in front, as "#topic#text". A single arg() call keeps a
    // "%2" inside the topic from being replaced.
    if (s.role() == kRoleAnonymous && !s.spec().isEmpty())
        return QStringLiteral("#%1#%2").arg(s.spec(), s.content());
    return s.content();
}

DTAttributedLabel* OLShareUI::contentLable(const OLShare& s)
{
    QPointer<DTAttributedLabel>& kept = cache(s).textLabel;
    // The pointer is null on first use and also after a cell has been destroyed with the label
    // inside; either way a new label is made here. A label that still exists is returned as it is,
    // without setting its text or frame again.
    if (!kept) {
        // The layout measures the words as plain text; emoticons draw a little taller, into the gap below (the
        // parts below stand where the measured height puts them).
        kept = OLFeedKeptRichLabel();
        kept->setAttributedString(OLShareNewUI::NewContentAttributedString(s));
        kept->setFrame(CGRectMake(0, 0, contentMaxWidth(s), textHeight(s) + ShareStyle::kOlderTextSlack));
    }
    return kept.data();
}

int OLShareUI::heightFixed(const OLShare& s)
{
    // The base heights are 79 for an anonymous row and 109 for the others. A video post of role
    // kRoleFamily with words comes to 109 + 10 + 225 = 344, plus the height of its text.
    int h = s.role() == kRoleAnonymous ? 79 : 109;
    if (s.role() == kRoleBabyShow)
        h += 25;
    if (s.type() == kTypePictures) {
        // The gap of 10 separates words from the media, so a post without words does not get it.
        if (!s.content().isEmpty())
            h += 10;
        h += s.pictures().size() < 2 ? int(singlePictureSize(s).height()) : multiPictureHeight(s);
    } else if (s.type() == kTypeVideo) {
        if (!s.content().isEmpty())
            h += 10;
        h += 225;
    }
    return h + textHeight(s);
}

int OLShareUI::textHeight(const OLShare& s)
{
    const int width = contentMaxWidth(s);
    std::optional<std::pair<int, int>>& kept = cache(s).olderTextHeight;
    // Measures again only when the width has changed. The width is stored with the height so that
    // a different screen width does not get the old result.
    if (!kept || kept->first != width) {
        const QString text = getMsgContent(s);
        kept = std::pair(width, text.isEmpty() ? 0 : NSStringOLShare::heightWithShareContent(text, width));
    }
    return kept->second;
}

CGSize OLShareUI::singlePictureSize(const OLShare& s)
{
    CGFloat w = s.horizontalPixel();
    CGFloat h = s.verticalPixel();
    // Without both sizes there is no ratio to compute. Leaving early also keeps the division below
    // from having a zero divisor.
    if (h < 1 || w < 1)
        return CGSizeMake(150, 150);
    const CGFloat r = w / h;
    // A wide picture is limited by its width first: 600 x 300 has r = 2 and becomes 150 x 75.
    // Smaller ones are not enlarged.
    if (r > 1) {
        w = std::min<CGFloat>(w, 150);
        h = std::trunc(w / r);
    }
    // Tall and square pictures are limited by height: 300 x 600 has r = 0.5 and becomes 75 x 150.
    if (h >= 151) {
        w = std::trunc(r * 150);
        h = 150;
    }
    // A very wide strip ends up here: 2000 x 10 would be 150 wide and 0 high, so it gets the
    // default square.
    if (h < 1)
        return CGSizeMake(150, 150);
    return CGSizeMake(w, h);
}

int OLShareUI::multiPictureSingleHeight(const OLShare& s) { return (multiPictureContentWidth(s) - 10) / 3; }

int OLShareUI::multiPictureHeight(const OLShare& s)
{
    const int n = int(s.pictures().size());
    if (n == 0)
        return 0;
    const int rows = (n + 2) / 3;
    return rows * multiPictureSingleHeight(s) + (rows - 1) * 5;
}

int OLShareUI::currentCommentListCount(const OLShare& s)
{
    const int total = int(s.commentList().size());
    const int set = cache(s).commentListCount;
    // The minimum covers a list that has become shorter since the count was set, so the result
    // never exceeds the number of comments.
    return set != 0 ? std::min(set, total) : std::min(total, 10);
}

void OLShareUI::setCurrentCommentListCount(const OLShare& s, int count) { cache(s).commentListCount = count; }

void OLShareUI::showMoreCommentList(const OLShare& s)
{
    const int shown = currentCommentListCount(s);
    const int total = int(s.commentList().size());
    // Each call adds 50 until all are shown, and the next one folds the list back to 10. With 70
    // comments the counts run 10, 60, 70, 10.
    if (shown < total)
        setCurrentCommentListCount(s, shown + 50 >= total ? total : shown + 50);
    else
        setCurrentCommentListCount(s, 10);
}

namespace {

// Adds up HEIGHT over the first COUNT comments. The second condition stops at the end of the list
// if COUNT is larger. The entries are dereferenced, so none may be null.
template <class F>
int sumOfShown(const OLShare& s, int count, F height)
{
    int sum = 0;
    for (int i = 0; i < count && i < s.commentList().size(); ++i)
        sum += height(*s.commentList().at(i));
    return sum;
}

int listPart(const OLShare& s, int sum)
{
    // More than 10 comments add a line of 30, whether the list is folded or fully shown. The
    // padding of 12 comes last and only to a list with some height, so an empty one stays at 0.
    if (s.commentList().size() > 10)
        sum += 30;
    return sum >= 1 ? sum + 12 : sum;
}

int praiseHeight(const OLShare& s) { return s.praise() ? OLPraiseUI::contentHeight(*s.praise()) : 0; }

} // namespace

int OLShareUI::commentListHeight(const OLShare& s)
{
    return listPart(s, sumOfShown(s, currentCommentListCount(s), OLCommentUI::contentHeight));
}

int OLShareUI::anonymCommentListHeight(const OLShare& s)
{
    return listPart(s, sumOfShown(s, currentCommentListCount(s), OLCommentUI::anonymContentHeight));
}

int OLShareUI::detailCommentListHeight(const OLShare& s)
{
    // The detail screen shows all comments regardless of the current count, so there is neither
    // the extra line of 30 nor the padding of 12.
    return sumOfShown(s, int(s.commentList().size()), OLCommentUI::portraitContentHeight);
}

int OLShareUI::anonymDetailCommentListHeight(const OLShare& s)
{
    const int sum = sumOfShown(s, int(s.commentList().size()), OLCommentUI::anonymDetailContentHeight);
    // Unlike detailCommentListHeight, the anonymous version adds the padding of 12 when it has
    // comments.
    return sum >= 1 ? sum + 12 : sum;
}

int OLShareUI::contentHeight(const OLShare& s)
{
    const int comments = commentListHeight(s);
    // The gap of 15 belongs to the comment part and disappears with it.
    return heightFixed(s) + comments + praiseHeight(s) + (comments >= 1 ? 15 : 0);
}

int OLShareUI::contentDetailHeight(const OLShare& s)
{
    const int comments = detailCommentListHeight(s);
    return heightFixed(s) + comments + praiseHeight(s) + (comments >= 1 ? 15 : 0);
}

// The anonymous list row shows neither comments nor praises, so its fixed part is its whole
// height.
int OLShareUI::anonymContentHeight(const OLShare& s) { return heightFixed(s); }

int OLShareUI::anonymDetailContentHeight(const OLShare& s)
{
    const int comments = anonymDetailCommentListHeight(s);
    return heightFixed(s) + comments + (comments >= 1 ? 15 : 0);
}

QString OLShareUI::dayFormat(const OLShare& s)
{
    return OLCached(cache(s).dayFormat, [&] {
        static const char* const kMonths[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
        const QDateTime now = OLShareLayout::now().toLocalTime();
        const QDateTime midnight(now.date(), QTime(0, 0));
        const qint64 t = s.createAt() / 1000;
        const qint64 m = midnight.toSecsSinceEpoch();
        // Compares with today's local midnight, so a post time in the future also counts as today.
        if (t >= m)
            return QStringLiteral("今天");
        // At most 86400 seconds before midnight is yesterday, the limit included.
        if (m - t <= 86400)
            return QStringLiteral("昨天");
        const QDate d = QDateTime::fromSecsSinceEpoch(t).toLocalTime().date();
        // The day is in figures and the month in characters, as in "5三月". The table starts with
        // January while month() starts at 1, hence the minus 1.
        return QStringLiteral("%1%2月").arg(d.day()).arg(QString::fromUtf8(kMonths[d.month() - 1]));
    });
}
