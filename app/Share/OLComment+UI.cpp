/*
 * Turns comment and praise records into what the cells show: plain texts, name links, styled
 * strings, frames, heights and ready labels. The work mostly runs in one chain, in which a text
 * builder feeds a styled string, the string is measured into a rect, and the rect gives the row
 * height. Costly results stay in a cache struct attached to the record, so the functions take
 * const records and still write through to that cache. Widths derive from the current screen
 * width, and link positions are character offsets into the built text, so a change of wording must
 * be matched in the link functions.
 */
#include "Share/OLComment+UI.h"

#include "Common/NSString+UI.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLFeedLinks.h"
#include "Share/OLFeedTime.h"
#include "Share/OLLayoutCacheOf.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"

#include <algorithm>

namespace {

constexpr int kRoleAnonymous = 7;
// Compared with a comment's type(): the anonymous thread then shows the taken-down notice in place
// of the content, in its own colour.
constexpr int kCommentReported = 9;
constexpr int kStatusTakenDown = 4;

// What is kept for one comment. An empty optional means not computed yet, and a contentMaxWidth of
// 0 means no width was set.
struct CommentLayoutCache : OLLayoutCache {
    int contentMaxWidth = 0;
    std::optional<CGRect> detailRect, anonyRect, listRect;
    std::optional<NSAttributedString> detailText, anonyText, listText;
    // The list height and the screen width it was measured at (a comment's text never changes).
    std::optional<std::pair<int, int>> listHeight;
    // The labels of the comment list cell's four looks, laid out once.
    QPointer<DTAttributedLabel> listLabel, detailLabel;
    QPointer<UILabel> anonymLabel, anonymDetailLabel;

    // QPointer only observes its object, so dropping the struct would not delete the labels. Each
    // one is handed to OLReleaseKeptView here instead.
    ~CommentLayoutCache() override
    {
        OLReleaseKeptView(listLabel);
        OLReleaseKeptView(detailLabel);
        OLReleaseKeptView(anonymLabel);
        OLReleaseKeptView(anonymDetailLabel);
    }
};

struct PraiseLayoutCache : OLLayoutCache {
    std::optional<NSAttributedString> text;
    // No list has -1 entries, so this start value differs from every real count, 0 included.
    qsizetype builtForUsers = -1;
    QPointer<DTAttributedLabel> label;

    ~PraiseLayoutCache() override { OLReleaseKeptView(label); }
};

// The slot of a comment record must always be read as CommentLayoutCache, and that of a praise
// record as PraiseLayoutCache. The reference is writable although the record is const.
CommentLayoutCache& cache(const OLComment& c) { return OLLayoutCacheOf<CommentLayoutCache>(c.layoutCache()); }

CGFloat W() { return OLShareLayout::screenWidth(); }

bool answersSomebody(const OLComment& c) { return !c.toUserId().isEmpty(); }

// A comment without its share counts as not written by the author, so callers need no null check
// of their own.
bool byShareAuthor(const OLComment& c)
{
    const OLSharePtr share = c.share();
    return share && c.userId() == share->userId();
}

int measured(const QString& text, CGFloat width) { return NSStringOLShare::heightWithShareContent(text, int(width)); }

} // namespace

// Comment texts and heights.

QString OLCommentUI::commentContent(const OLComment& c)
{
    // The arg() call with several strings fills all places in one pass. A "%2" typed inside a name
    // or comment therefore stays as typed, which chained arg() calls would not guarantee.
    if (answersSomebody(c))
        return QStringLiteral("%1回复%2：%3").arg(c.name(), c.toName(), c.content());
    return QStringLiteral("%1：%2").arg(c.name(), c.content());
}

QString OLCommentUI::detailCommentContent(const OLComment& c)
{
    if (answersSomebody(c))
        return QStringLiteral("回复%1:%2").arg(c.toName(), c.content());
    return c.content();
}

QString OLCommentUI::anonymCommentContent(const OLComment& c)
{
    const bool author = byShareAuthor(c);
    if (answersSomebody(c)) {
        // The author's reply always names a floor, with "0" standing in when none is known:
        // "[楼主]回复0楼：…". Other writers drop the number in that case and get "回复：…".
        if (author)
            return QStringLiteral("[楼主]回复%1楼：%2").arg(c.toRows().isEmpty() ? QStringLiteral("0") : c.toRows(), c.content());
        if (!c.toRows().isEmpty())
            return QStringLiteral("回复%1楼：%2").arg(c.toRows(), c.content());
        return QStringLiteral("回复：%1").arg(c.content());
    }
    return author ? QStringLiteral("[楼主]：%1").arg(c.content()) : c.content();
}

int OLCommentUI::contentMaxWidth(const OLComment& c)
{
    const int set = cache(c).contentMaxWidth;
    return set != 0 ? set : int(W() - 104);
}

// Call this before the first label is asked for. The label builders read the width only while
// building, so a label already kept retains its old size. Setting 0 goes back to the default
// width.
void OLCommentUI::setContentMaxWidth(const OLComment& c, int width) { cache(c).contentMaxWidth = width; }

QList<OLFeedNameLink> OLCommentUI::contentLinks(const OLComment& c)
{
    QList<OLFeedNameLink> links{{NSMakeRange(0, c.name().size()), OLFeedMarkup::userHref(c.userId())}};
    // The 2 skips the characters of "回复" in commentContent(). In "Ann回复Bob：hi" the first link
    // covers 0 to 2, and the second starts at 3 + 2 = 5 with length 3.
    if (answersSomebody(c))
        links.append({NSMakeRange(c.name().size() + 2, c.toName().size()), OLFeedMarkup::userHref(c.toUserId())});
    return links;
}

QList<OLFeedNameLink> OLCommentUI::detailContentLinks(const OLComment& c)
{
    if (!answersSomebody(c))
        return {};
    // detailCommentContent() starts with "回复", so the answered name begins at 2. Without an
    // answered user the text holds no name and there is nothing to link.
    return {{NSMakeRange(2, c.toName().size()), OLFeedMarkup::userHref(c.toUserId())}};
}

int OLCommentUI::contentHeight(const OLComment& c)
{
    const int width = int(W());
    // A reference into the cache, so the assignment below is what stores the height. A changed
    // screen width fails the comparison and measures again.
    std::optional<std::pair<int, int>>& kept = cache(c).listHeight;
    if (!kept || kept->first != width) {
        const QString text = commentContent(c);
        // Texts under 15 characters, names included, get one fixed height without measuring. On a
        // screen 375 wide a longer text is measured at 281, and a result of 40 gives 43.
        kept = std::pair(width, text.size() < 15 ? 25 : measured(text, width - 94) + 3);
    }
    return kept->second;
}

int OLCommentUI::portraitContentHeight(const OLComment& c)
{
    if (commentContent(c).size() < 15)
        return 65;
    // 65 is the least height of the row: a text measured at 20 gives 50 and is raised to 65, while
    // one of 48 gives 78.
    return std::max(65, measured(detailCommentContent(c), W() - 125) + 30);
}

int OLCommentUI::anonymContentHeight(const OLComment& c)
{
    const QString text = anonymCommentContent(c);
    return text.size() < 15 ? 34 : std::max(34, measured(text, W() - 70) + 9);
}

int OLCommentUI::anonymDetailContentHeight(const OLComment& c)
{
    // Same text as the list look, but in a narrower column and with a lower limit for the
    // shortcut. A text of 12 characters takes 34 unmeasured in the list and is measured here.
    const QString text = anonymCommentContent(c);
    return text.size() < 10 ? 34 : std::max(34, measured(text, W() - 150) + 9);
}

namespace {
NSAttributedString commentLabelText(const QString& text, const QList<OLFeedNameLink>& links)
{
    return OLFeedMarkup::linkedText(text, links, ShareStyle::commentFont(), ShareStyle::commentText());
}

// The family looks' label of TEXT with LINKS, as wide as the comment's text width and as high as the text.
DTAttributedLabel* familyLabel(QPointer<DTAttributedLabel>& kept, const OLComment& c, const QString& text,
                               const QList<OLFeedNameLink>& links)
{
    // KEPT is the cache's own slot, so assigning to it stores the label with the record. It is
    // null before the first call and again once the label has been deleted, and both cases build a
    // new one.
    if (!kept) {
        const int width = OLCommentUI::contentMaxWidth(c);
        kept = OLFeedKeptRichLabel();
        kept->setAttributedString(commentLabelText(text, links));
        kept->setFrame(CGRectMake(0, 0, width, NSStringOLShare::sizeWithFont(text, ShareStyle::commentFont(), width).height()));
    }
    return kept.data();
}

// The anonymous looks' plain label, sized to fit the comment's text width and at most 300 high.
UILabel* anonymLabel(QPointer<UILabel>& kept, const OLComment& c)
{
    if (!kept) {
        kept = new UILabel;
        kept->setNumberOfLines(0);
        kept->setFont(ShareStyle::commentFont());
        kept->setTextColor(ShareStyle::commentText());
        kept->setText(OLCommentUI::anonymCommentContent(c));
        // Font, text and line count must be set before this call, since they decide the size it
        // returns. The frame takes the fitted width, which may be less than the allowed one, and a
        // height cut at the limit: 340 becomes 300.
        const CGSize fits = kept->sizeThatFits(CGSizeMake(OLCommentUI::contentMaxWidth(c), ShareStyle::kLabelMaxHeight));
        kept->setFrame(CGRectMake(0, 0, fits.width(), std::min(fits.height(), ShareStyle::kLabelMaxHeight)));
    }
    return kept.data();
}
} // namespace

DTAttributedLabel* OLCommentUI::contentLable(const OLComment& c)
{
    return familyLabel(cache(c).listLabel, c, commentContent(c), contentLinks(c));
}

DTAttributedLabel* OLCommentUI::detailContentLable(const OLComment& c)
{
    return familyLabel(cache(c).detailLabel, c, detailCommentContent(c), detailContentLinks(c));
}

// Both anonymous looks show the same text but have a slot each, because a label can sit in only
// one superview at a time.
UILabel* OLCommentUI::anonymContentLable(const OLComment& c) { return anonymLabel(cache(c).anonymLabel, c); }
UILabel* OLCommentUI::anonymDetailContentLable(const OLComment& c) { return anonymLabel(cache(c).anonymDetailLabel, c); }

// Detail row.

CGRect OLCommentNewDetail::NewDetailMessageIconRect(const OLComment&) { return CGRectMake(10, 10, 16, 16); }
CGRect OLCommentNewDetail::NewDetailPortraitRect(const OLComment&) { return CGRectMake(36, 10, 36, 36); }
// Starts 10 to the right of the portrait, which ends at 72, and stops at W - 125, well before the
// time at W - 63.
CGRect OLCommentNewDetail::NewDetailCommentNameRect(const OLComment&) { return CGRectMake(82, 10, W() - 207, 23); }
CGRect OLCommentNewDetail::NewDetailTimeRect(const OLComment&) { return CGRectMake(W() - 63, 10, 60, 23); }

CGRect OLCommentNewDetail::NewDetailCommentContentRect(const OLComment& c)
{
    // The content hangs below the name, so its top is 10 + 23 = 33. The text is measured 3
    // narrower than the frame it gets, as in the family list row.
    return OLCached(cache(c).detailRect, [&] {
        const CGRect name = NewDetailCommentNameRect(c);
        return CGRectMake(82, CGRectGetMaxY(name), W() - 207,
                          NSStringOLShare::attributedHeight(NewDetailCommentAttributeString(c), W() - 210));
    });
}

CGFloat OLCommentNewDetail::NewDetailCommentContentHeight(const OLComment& c)
{
    // The bottom edge rather than the text height, so the name line above is included: a text 40
    // high gives 73.
    return CGRectGetMaxY(NewDetailCommentContentRect(c));
}

QString OLCommentNewDetail::NewDetailCommentContent(const OLComment& c) { return OLCommentUI::detailCommentContent(c); }

NSAttributedString OLCommentNewDetail::NewDetailCommentAttributeString(const OLComment& c)
{
    // Each run carries its own link, so no offsets are needed. The separator here is ": " with a
    // space, unlike the plain detail text, so offsets from detailContentLinks() do not fit this
    // string.
    return OLCached(cache(c).detailText, [&] {
        const QList<NSStringUIRun> runs =
            answersSomebody(c) ? QList<NSStringUIRun>{{QStringLiteral("回复"), {}},
                                                      {c.toName(), OLFeedMarkup::userHref(c.toUserId())},
                                                      {QStringLiteral(": ") + c.content(), {}}}
                               : QList<NSStringUIRun>{{c.content(), {}}};
        return OLFeedMarkup::lineText(runs, ShareStyle::commentFont());
    });
}

// Not cached, because the wording depends on the current time as well as on the record.
QString OLCommentNewDetail::NewGetTime(const OLComment& c) { return OLFeedTime::relativeText(c.createAt(), OLShareLayout::now()); }

// Anonymous thread.

QString OLCommentNewAnony::NewAnonyCommentContent(const OLComment& c)
{
    // Tested first, so a reported comment shows neither its content nor whom it answers.
    if (c.type() == kCommentReported)
        return ShareStyle::takenDownNotice();
    if (!answersSomebody(c))
        return c.content();
    if (!c.toRows().isEmpty())
        return QStringLiteral("回复%1F：%2").arg(c.toRows(), c.content());
    return QStringLiteral("回复：%1").arg(c.content());
}

NSAttributedString OLCommentNewAnony::NewAnonyContentAttributeString(const OLComment& c)
{
    return OLCached(cache(c).anonyText, [&] {
        const OLSharePtr share = c.share();
        // The share's state outranks the comment's own type. It changes only the colour, while the
        // wording is chosen by NewAnonyCommentContent().
        const UIColor color = share && share->status() == kStatusTakenDown ? ShareStyle::takenDownText()
                              : c.type() == kCommentReported              ? ShareStyle::reportedCommentText()
                                                                          : ShareStyle::shareText();
        return OLFeedMarkup::personText(NewAnonyCommentContent(c), ShareStyle::shareFont(), color);
    });
}

CGRect OLCommentNewAnony::NewAnonyCommentRect(const OLComment& c)
{
    return OLCached(cache(c).anonyRect, [&] {
        // Measured as drawn (emoticons are pictures, links are anchors): the cell shows it without insets.
        const CGFloat h = NSStringOLShare::attributedHeight(NewAnonyContentAttributeString(c), W() - 30, UIEdgeInsetsZero);
        // The floor and time labels end at 6 + 18 = 24, so a top of 30 leaves a gap of 6 below
        // them.
        return CGRectMake(15, 30, W() - 30, h + 6);
    });
}

// A text measured at 40 has a frame of 46 starting at 30, so it ends at 76 and the row is 82 high.
CGFloat OLCommentNewAnony::NewAnonyContentHeight(const OLComment& c) { return CGRectGetMaxY(NewAnonyCommentRect(c)) + 6; }
CGRect OLCommentNewAnony::NewAnonyFloorRect(const OLComment&) { return CGRectMake(15, 6, 200, 18); }
CGRect OLCommentNewAnony::NewAnonyTimeRect(const OLComment&) { return CGRectMake(W() - 75, 6, 60, 18); }

QString OLCommentNewAnony::NewGetFloorName(const OLComment& c)
{
    if (byShareAuthor(c))
        return QStringLiteral("楼主");
    // A stored alias counts only while its flag is on; otherwise the floor number is shown, such
    // as "3F".
    if (!c.aliasName().isEmpty() && c.bUseAliasName())
        return c.aliasName();
    return QStringLiteral("%1F").arg(c.rows());
}

QString OLCommentNewAnony::NewGetTime(const OLComment& c) { return OLFeedTime::relativeText(c.createAt(), OLShareLayout::now()); }

// Family list row.

QString OLCommentNewUI::NewListCommentContent(const OLComment& c) { return OLCommentUI::commentContent(c); }

NSAttributedString OLCommentNewUI::NewListCommentAttributeString(const OLComment& c)
{
    // Without an answered user the colon belongs to the name's run and so to its link. In a reply
    // both names are linked alone, and "回复" and ": " are plain text.
    return OLCached(cache(c).listText, [&] {
        const QString href = OLFeedMarkup::userHref(c.userId());
        const QList<NSStringUIRun> runs =
            answersSomebody(c) ? QList<NSStringUIRun>{{c.name(), href},
                                                      {QStringLiteral("回复"), {}},
                                                      {c.toName(), OLFeedMarkup::userHref(c.toUserId())},
                                                      {QStringLiteral(": ") + c.content(), {}}}
                               : QList<NSStringUIRun>{{c.name() + QLatin1Char(':'), href}, {QLatin1Char(' ') + c.content(), {}}};
        return OLFeedMarkup::lineText(runs, ShareStyle::commentFont());
    });
}

CGRect OLCommentNewUI::NewListCommentContentRect(const OLComment& c)
{
    return OLCached(cache(c).listRect, [&] {
        const OLSharePtr share = c.share();
        OLShare fallback; // a comment without its share takes the family look
        // Both the share pointer and the fallback live until the lambda ends, so the reference
        // stays valid whichever is picked.
        const OLShare& s = share ? *share : fallback;
        const CGFloat width = OLShareNewUI::NewContentWidth(s);
        return CGRectMake(OLShareNewUI::NewContentLeft(s), 0, width,
                          NSStringOLShare::attributedHeight(NewListCommentAttributeString(c), width - 3));
    });
}

// The rect starts at 0, so its height alone is the row height, unlike in the detail row.
CGFloat OLCommentNewUI::NewListCommentContentHeight(const OLComment& c) { return NewListCommentContentRect(c).height(); }
QString OLCommentNewUI::NewGetTime(const OLComment& c) { return OLFeedTime::relativeText(c.createAt(), OLShareLayout::now()); }

// Praise line.

namespace {
QList<std::pair<QString, QString>> pushers(const OLPraise& p)
{
    QList<std::pair<QString, QString>> list;
    // Null entries are skipped, so the result can be shorter than pusherList(). The praise text
    // and its links are both made from this list, which keeps their offsets in step.
    for (const OLPraisePusherPtr& u : p.pusherList())
        if (u)
            list.append({u->userId(), u->alias().isEmpty() ? u->name() : u->alias()});
    return list;
}
} // namespace

QString OLPraiseUI::praiseContent(const OLPraise& p)
{
    QString text = QLatin1String("");
    OLFeedMarkup::joinedNameLinks(pushers(p), &text);
    return text;
}

QList<OLFeedNameLink> OLPraiseUI::praiseLinks(const OLPraise& p) { return OLFeedMarkup::joinedNameLinks(pushers(p), nullptr); }

NSAttributedString OLPraiseUI::praiseAttributedString(const OLPraise& p, const UIColor& color)
{
    PraiseLayoutCache& c = OLLayoutCacheOf<PraiseLayoutCache>(p.layoutCache());
    // The count compared is that of the raw list, null entries included, and the same figure is
    // stored below. A text built for 3 users is built again when the list has 4.
    if (!c.text || c.builtForUsers != p.pusherList().size()) {
        QString text;
        // Text and links come out of one call, so the link ranges fit exactly this text.
        const QList<OLFeedNameLink> links = OLFeedMarkup::joinedNameLinks(pushers(p), &text);
        c.text = OLFeedMarkup::linkedText(text, links, ShareStyle::shareFont(), color);
        c.builtForUsers = p.pusherList().size();
    }
    return *c.text;
}

DTAttributedLabel* OLPraiseUI::contentLable(const OLPraise& p, const UIColor& color)
{
    // Tested before the cache is touched, so an emptied list gives null even if a label was built
    // earlier.
    if (p.pusherList().isEmpty())
        return nullptr;
    PraiseLayoutCache& c = OLLayoutCacheOf<PraiseLayoutCache>(p.layoutCache());
    if (!c.label)
        c.label = OLFeedKeptRichLabel();
    // The same text again leaves the label's layout alone; a new count of users gives it the new line.
    c.label->setAttributedString(praiseAttributedString(p, color));
    return c.label.data();
}

int OLPraiseUI::contentHeight(const OLPraise& p)
{
    // No praise takes no room at all, without the padding of 10. Otherwise a line measured at 36
    // gives 46.
    if (p.pusherList().isEmpty())
        return 0;
    return measured(praiseContent(p), W() - 114) + 10;
}
