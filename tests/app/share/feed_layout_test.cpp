// The feed rows' layouts over a fake text measure (FakeShareMeasure: 15 per character, 20 per line), so that
// each edge, height and text is checked against plain arithmetic: the share row, the announcement and forward
// rows, the comment and praise rows, the older list's heights, and the ages.
#include "Common/NSString+UI.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedMarkup.h"
#include "Share/OLFeedTime.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"

#include "fake_measure.h"

#include <QColor>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A fixed clock makes the ages and day names repeatable. Noon leaves twelve hours to midnight, so
// that ages counted in hours and days counted by the calendar can be told apart.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

class FeedLayout : public ::testing::Test {
protected:
    // Declared before the scope, which is given its address: members are built in this order and
    // destroyed in reverse, so the measure outlives the scope that points to it.
    FakeShareMeasure measure;
    OLShareLayoutScope scope{&measure, 320, kNow};
};

// The author's id 1001 matters to the comment tests, where a comment by user 1001 counts as the
// author's own. Role 7 gives the anonymous layout, type 19 an announcement and types 40 and 41 a
// forward.
OLSharePtr makeShare(int role, int type, const QString& content = {})
{
    auto s = std::make_shared<OLShare>();
    s->setRole(role);
    s->setType(type);
    s->setShareId(QStringLiteral("77"));
    s->setUserId(QStringLiteral("1001"));
    s->setContent(content);
    return s;
}

OLPraisePusherPtr pusher(const QString& id, const QString& name, const QString& alias = {})
{
    auto p = std::make_shared<OLPraisePusher>();
    p->setUserId(id);
    p->setName(name);
    p->setAlias(alias);
    return p;
}

// The total follows the list's size here. A test that changes the list later leaves the total
// behind.
OLPraisePtr praiseOf(QList<OLPraisePusherPtr> users)
{
    auto p = std::make_shared<OLPraise>();
    p->setPusherList(users);
    p->setTotal(int(users.size()));
    return p;
}

// The share may be null, for a comment that belongs to none. An empty toUserId makes a comment
// that answers nobody, and then the name to answer is left out of its text.
OLCommentPtr makeComment(const OLSharePtr& share, const QString& userId, const QString& name, const QString& content,
                         const QString& toUserId = {}, const QString& toName = {})
{
    auto c = std::make_shared<OLComment>();
    c->setShare(share);
    c->setUserId(userId);
    c->setName(name);
    c->setContent(content);
    c->setToUserId(toUserId);
    c->setToName(toName);
    return c;
}

// The layouts read how many pictures there are. The addresses differ from each other but nothing
// is loaded from them here.
QStringList pictures(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("http://127.0.0.1/p%1.jpg").arg(i);
    return list;
}

// The links of a rich text: each position where a link starts, with its target.
QList<std::pair<qsizetype, QString>> linksOf(const NSAttributedString& text)
{
    QList<std::pair<qsizetype, QString>> links;
    QString previous;
    for (qsizetype i = 0; i < text.length(); ++i) {
        const QString href = text.attributesAtIndex(i).value(NSLinkAttributeName).toString();
        // A link starts where the target is set and differs from the one before. Two links side by
        // side with the same target therefore count as one, while plain text between them makes
        // the second count again.
        if (!href.isEmpty() && href != previous)
            links.append({i, href});
        // Plain characters are remembered as an empty target, which is what ends a link.
        previous = href;
    }
    return links;
}

} // namespace

TEST_F(FeedLayout, ShareRowEdges)
{
    // 231 is the text column at 320: 320 less 74 at the left and 15 at the right. Two gaps of 5
    // leave 221 for three pictures, about 73.67 each.
    const CGFloat s320 = (231.0 - 10) / 3; // a grid picture's side at 320
    // Each case starts from a family share of type 1 and changes it through fill. The expected
    // numbers belong together: contentY plus the heights of content, pictures, bar and praise line
    // gives rowHeight.
    struct Case {
        const char* name;
        CGFloat width;
        std::function<void(OLShare&)> fill;
        CGFloat left, contentY, contentHeight, pictureHeight, barHeight, praiseHeight, rowHeight;
    };
    // The base row is a name of 35 below y 26, so the content starts at 61, and a bar of 30 ends
    // it at 91. The notice of a taken-down share moves the content by 35 to 96. A grid of pictures
    // adds 15 below itself and 5 between its rows, hence 2 sides + 20 for four pictures. The
    // picture of 640 x 480 grows with the screen: 160 + 15 at a width of 320, 187.5 + 15 at 375.
    const Case cases[] = {
        {"family, nothing", 320, [](OLShare&) {}, 74, 61, 0, 0, 30, 0, 91},
        {"family, nothing, 375", 375, [](OLShare&) {}, 74, 61, 0, 0, 30, 0, 91},
        {"anonymous picture share, nothing", 320, [](OLShare& s) { s.setRole(7); s.setType(2); }, 15, 26, 0, 0, 30, 0, 56},
        // An anonymous text share is never shorter than four lines (4 x 20 + 15).
        {"anonymous text, one line", 320, [](OLShare& s) { s.setRole(7); s.setContent(QStringLiteral("嗨")); }, 15, 26, 95, 0, 30, 0, 151},
        {"taken down", 320, [](OLShare& s) { s.setStatus(4); }, 74, 96, 0, 0, 30, 0, 126},
        // One line of text: 20 + the view's inset 3 + 15.
        {"one line of text", 320, [](OLShare& s) { s.setContent(QStringLiteral("你好")); }, 74, 61, 38, 0, 30, 0, 129},
        // 16 characters at 231 (15 a line): two lines.
        {"two lines of text", 320, [](OLShare& s) { s.setContent(QString(16, u'字')); }, 74, 61, 58, 0, 30, 0, 149},
        {"one picture, no size", 320, [](OLShare& s) { s.setPictures(pictures(1)); s.setHorizontalPixel(0); s.setVerticalPixel(300); }, 74, 61, 0, 165, 30, 0, 256},
        {"one picture of known size", 320, [](OLShare& s) { s.setPictures(pictures(1)); s.setHorizontalPixel(640); s.setVerticalPixel(480); }, 74, 61, 0, 175, 30, 0, 266},
        {"one picture of known size, 375", 375, [](OLShare& s) { s.setPictures(pictures(1)); s.setHorizontalPixel(640); s.setVerticalPixel(480); }, 74, 61, 0, 202.5, 30, 0, 293.5},
        {"three pictures: one row", 320, [](OLShare& s) { s.setPictures(pictures(3)); }, 74, 61, 0, s320 + 15, 30, 0, 91 + s320 + 15},
        {"four pictures: two rows", 320, [](OLShare& s) { s.setPictures(pictures(4)); }, 74, 61, 0, 2 * s320 + 20, 30, 0, 91 + 2 * s320 + 20},
        // One praising user: a 45 bar and the praise line (one line at C - 40, plus 16).
        {"family, praised", 320, [](OLShare& s) { s.setPraise(praiseOf({pusher("5", "阿")})); }, 74, 61, 0, 0, 45, 36, 142},
        {"family, a loaded comment", 320, [](OLShare& s) { s.commentList() = {std::make_shared<OLComment>()}; }, 74, 61, 0, 0, 45, 0, 106},
        {"anonymous, praised and commented", 320,
         [](OLShare& s) { s.setRole(7); s.setType(2); s.setPraise(praiseOf({pusher("5", "阿")})); s.commentList() = {std::make_shared<OLComment>()}; },
         15, 26, 0, 0, 30, 0, 56},
        // Only the family list shows the praise line.
        {"baby show, praised", 320, [](OLShare& s) { s.setRole(4); s.setPraise(praiseOf({pusher("5", "阿")})); }, 74, 61, 0, 0, 45, 0, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the share exists, because a share keeps heights it has once worked out. A new
        // share for each case keeps one width from leaking into the next.
        scope.setScreenWidth(c.width);
        auto s = makeShare(0, 1);
        c.fill(*s);
        // The column runs from the left edge to 15 before the right one: 231 for a family share at
        // 320, 290 for an anonymous one.
        const CGFloat width = c.width - c.left - 15;
        EXPECT_EQ(OLShareNewUI::NewSeparateRect(*s), CGRectMake(2, 10, c.width - 4, 1));
        EXPECT_EQ(OLShareNewUI::NewContentLeft(*s), c.left);
        EXPECT_EQ(OLShareNewUI::NewContentWidth(*s), width);
        // Role 7 drops the portrait and flattens the name to a height of 0. The name's top stays
        // at 26, and the content moves up to it.
        const bool anonymous = s->role() == 7;
        EXPECT_EQ(OLShareNewUI::NewPortraitRect(*s), anonymous ? CGRectZero : CGRectMake(15, 26, 44, 44));
        EXPECT_EQ(OLShareNewUI::NewNameRect(*s), CGRectMake(c.left, 26, width - 60, anonymous ? 0 : 35));
        EXPECT_EQ(OLShareNewUI::NewReportDeleteRect(*s).height(), s->status() == 4 ? 35 : 0);
        EXPECT_EQ(OLShareNewUI::NewContentRect(*s), CGRectMake(c.left, c.contentY, width, c.contentHeight));
        const CGRect pictures = OLShareNewUI::NewPictureRect(*s);
        // The sides of grid pictures are thirds and not exact in binary, so these sums are
        // compared with a tolerance of a few units in the last place.
        EXPECT_DOUBLE_EQ(pictures.height(), c.pictureHeight);
        // The baby information and the bar start at the same y, so in these cases the information
        // takes no height of its own.
        EXPECT_DOUBLE_EQ(OLShareNewUI::NewBabyInfoRect(*s).y(), CGRectGetMaxY(pictures));
        const CGRect bar = OLShareNewUI::NewExtendRect(*s);
        EXPECT_DOUBLE_EQ(bar.y(), CGRectGetMaxY(pictures));
        EXPECT_EQ(bar.height(), c.barHeight);
        EXPECT_EQ(OLShareNewUI::NewPraiseListRect(*s).height(), c.praiseHeight);
        EXPECT_DOUBLE_EQ(OLShareNewUI::NewContentHeight(*s), c.rowHeight);
        // The general entry must lead a share of an ordinary type to the same height as the direct
        // call, or rows would overlap or leave gaps.
        EXPECT_DOUBLE_EQ(OLShareNewUI::rowHeight(*s, false), c.rowHeight);
    }
}

TEST_F(FeedLayout, TakenDownShareTextIsLightGrey)
{
    // The text must not be empty, since the colour is read from its first character.
    for (int status : {0, 4}) {
        auto s = makeShare(0, 1, QStringLiteral("你好"));
        s->setStatus(status);
        const QColor colour = OLShareNewUI::NewContentAttributedString(*s).attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>();
        EXPECT_EQ(colour, QColor(status == 4 ? ShareStyle::takenDownText() : ShareStyle::shareText())) << status;
    }
}

TEST_F(FeedLayout, PraiseLineGrowsAtOnceWhileTheBarWaitsForClear)
{
    auto s = makeShare(0, 1);
    // This first call also stores the bar's height of 30 in the share, which the next steps rely
    // on.
    EXPECT_EQ(OLShareNewUI::NewContentHeight(*s), 91);
    s->setPraise(praiseOf({pusher("5", "阿")}));
    EXPECT_EQ(OLShareNewUI::NewExtendRect(*s).height(), 30); // cached until cleared
    // The praise line is worked out anew and hangs below the bar as stored: 61 + 30 = 91, with one
    // line of 20 plus 16. The row is then 91 + 36 = 127, a mixture of old bar and new praise.
    EXPECT_EQ(OLShareNewUI::NewPraiseListRect(*s), CGRectMake(74, 91, 231, 36));
    // On the share's own page the line spans the full screen width, at the same height and y as in
    // the list.
    EXPECT_EQ(OLShareNewUI::NewDetailPraiseListRect(*s), CGRectMake(0, 91, 320, 36));
    EXPECT_EQ(OLShareNewUI::NewContentHeight(*s), 127);
    // Code that changes a share's praise has to clear it to get the taller bar. Afterwards the row
    // is 61 + 45 + 36 = 142.
    OLShareNewUI::clearUIContent(*s);
    EXPECT_EQ(OLShareNewUI::NewExtendRect(*s).height(), 45);
    EXPECT_EQ(OLShareNewUI::NewContentHeight(*s), 142);
    EXPECT_EQ(OLShareNewUI::NewDetailContentHeight(*s), 142);
}

TEST_F(FeedLayout, ShortTexts)
{
    auto s = makeShare(0, 1);
    EXPECT_EQ(OLShareNewUI::NewGetAlias(*s), "");
    s->setAlias(QStringLiteral("小雨"));
    // An alias alone is not shown; the share must also have chosen to use it.
    EXPECT_EQ(OLShareNewUI::NewGetAlias(*s), "");
    s->setBUseAliasName(true);
    EXPECT_EQ(OLShareNewUI::NewGetAlias(*s), "来自:小雨");
    EXPECT_EQ(OLShareNewUI::NewPraiseContent(*s), "");
    // The second user has both a name and an alias, and the alias wins in the line.
    s->setPraise(praiseOf({pusher("1", "甲"), pusher("2", "乙", "阿乙"), pusher("3", "丙")}));
    EXPECT_EQ(OLShareNewUI::NewPraiseContent(*s), "甲, 阿乙, 丙");

    OLShare author;
    // The name is looked up as alias, then name, then signature. The test fills them from the
    // weakest to the strongest, so each step must replace the one before.
    EXPECT_EQ(OLShareExt::displayName(author), "");
    author.setSignature(QStringLiteral("签名"));
    EXPECT_EQ(OLShareExt::displayName(author), "签名");
    author.setName(QStringLiteral("名字"));
    EXPECT_EQ(OLShareExt::displayName(author), "名字");
    author.setAlias(QStringLiteral("别名"));
    EXPECT_EQ(OLShareExt::displayName(author), "别名");
}

TEST_F(FeedLayout, AgesLadder)
{
    struct Case {
        qint64 age;
        const char* text;
    };
    // The ages stand on both sides of the limits: 60 seconds, an hour, a day, two days, a week and
    // 28 days (2419200 seconds). Within a step the count is rounded down, so 3599 seconds are 59
    // minutes. A negative age, a post from a clock running ahead, reads as just now.
    const Case cases[] = {
        {-30, "刚刚"},      {59, "刚刚"},         {60, "1分钟前"},  {3599, "59分钟前"},    {3600, "1小时前"},
        {86399, "23小时前"}, {86400, "昨天"},      {172799, "昨天"}, {172800, "2天前"},      {604799, "6天前"},
        {604800, "1周前"},   {2419199, "3周前"},   {2419200, "一个月前"}, {40 * 86400, "一个月前"},
    };
    for (const Case& c : cases) {
        // Ages are in seconds while a record's time is in milliseconds.
        const qint64 createAt = (kNow.toSecsSinceEpoch() - c.age) * 1000;
        EXPECT_EQ(OLFeedTime::relativeText(createAt, kNow), QString::fromUtf8(c.text)) << c.age;
    }
    // Beyond four weeks the calendar months count: across a month's end, across years.
    struct Calendar {
        QDateTime post, now;
        const char* text;
    };
    // Half past midnight on the first of a month puts the month's end just behind. The post of 3
    // May, 23:00 is 28 days and an hour and a half old, just past the limit where weeks end.
    const QDateTime june1(QDate(2026, 6, 1), QTime(0, 30));
    // Months are the difference of the calendar months: 30 April to 1 June is 6 - 4 = 2. Years are
    // full blocks of twelve months and not the difference of the year numbers: 23 months before
    // June 2026 is July 2024, yet that gives 23 / 12 = 1 year.
    const Calendar calendar[] = {
        {QDateTime(QDate(2026, 5, 3), QTime(23, 0)), june1, "一个月前"},   // 29 days, one month
        {QDateTime(QDate(2026, 4, 30), QTime(12, 0)), june1, "2个月前"},  // 32 days, two calendar months
        {kNow.addMonths(-2), kNow, "2个月前"},
        {kNow.addMonths(-11), kNow, "11个月前"},
        {kNow.addMonths(-12), kNow, "1年前"},
        {kNow.addMonths(-23), kNow, "1年前"},
        {kNow.addMonths(-25), kNow, "2年前"},
        {kNow.addYears(-3), kNow, "3年前"},
    };
    for (const Calendar& c : calendar)
        EXPECT_EQ(OLFeedTime::relativeText(c.post.toMSecsSinceEpoch(), c.now), QString::fromUtf8(c.text)) << c.post.toString().toStdString();

    // A record without a time has no age.
    EXPECT_EQ(OLFeedTime::relativeText(INT64_MIN, kNow), "");
    EXPECT_EQ(OLFeedTime::realtimeText(INT64_MIN, kNow), "");

    // The new-comments list: days from the first, then the date.
    EXPECT_EQ(OLFeedTime::realtimeText((kNow.toSecsSinceEpoch() - 86400) * 1000, kNow), "1天前");
    // 604799 seconds are one short of seven days and round down to 6. From the other examples on,
    // the date takes over.
    EXPECT_EQ(OLFeedTime::realtimeText((kNow.toSecsSinceEpoch() - 604799) * 1000, kNow), "6天前");
    // Within the current year the month and day have two digits but the hour has no leading zero,
    // and the time is shown. For an earlier year the year is shown and the time left out.
    EXPECT_EQ(OLFeedTime::realtimeText(QDateTime(QDate(2026, 3, 5), QTime(9, 7)).toMSecsSinceEpoch(), kNow), "03-05 9:07");
    EXPECT_EQ(OLFeedTime::realtimeText(QDateTime(QDate(2025, 12, 31), QTime(9, 7)).toMSecsSinceEpoch(), kNow), "2025-12-31");

    // The records read "now" from the layout's clock.
    auto s = makeShare(0, 1);
    s->setCreateAt((kNow.toSecsSinceEpoch() - 61) * 1000);
    EXPECT_EQ(OLShareNewUI::NewGetTime(*s), "1分钟前");
    // The age is not stored in the share: 61 seconds plus 3600 give 3661, and the same share now
    // reads one hour.
    scope.setNow(kNow.addSecs(3600));
    EXPECT_EQ(OLShareNewUI::NewGetTime(*s), "1小时前");
}

TEST_F(FeedLayout, AnnouncementRow)
{
    auto s = makeShare(7, 19);
    // An empty announcement rather than none: the title, text and picture are all missing, so the
    // button moves up to the title's place at 21.
    s->setAnnouncement(std::make_shared<OLAnnouncement>());
    // Nothing but the button: 21 + 32 + 10.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementTitleRect(*s), CGRectMake(15, 21, 290, 0));
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGotoRect(*s), CGRectMake(15, 21, 80, 32));
    EXPECT_EQ(OLShareAnnouncement::NewAnnounceContentHeight(*s), 63);
    EXPECT_EQ(OLShareNewUI::rowHeight(*s, false), 63);

    auto full = makeShare(7, 19);
    auto a = std::make_shared<OLAnnouncement>();
    a->setTitle(QStringLiteral("公告"));
    a->setContent(QStringLiteral("欢迎{city}和{city}"));
    a->setPicUrl(QStringLiteral("http://127.0.0.1/a.jpg"));
    a->setGotoTitle(QStringLiteral("去看看"));
    full->setAnnouncement(a);
    // Without a city the placeholder becomes the words for the whole country. Only its first
    // occurrence is replaced; the second stays as written. Title and text are joined by a carriage
    // return and a line feed.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGetContent(*full), "公告\r\n欢迎全国各地和{city}");
    // The blank inside the city's name must survive into the text and into the attributed string.
    OLShareLayout::setCityName(QStringLiteral("上海 浦东"));
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGetContent(*full), "公告\r\n欢迎上海 浦东和{city}");
    EXPECT_TRUE(OLShareAnnouncement::NewAnnouncementContentAttributedString(*full).string().contains(QStringLiteral("欢迎上海 浦东和{city}")));
    // The name is set through a static call and not through the scope object, so it is taken back
    // here. The rectangles below are measured with the default words: 16 characters of 15 need 240
    // of the 290 available, which keeps them on one line.
    OLShareLayout::setCityName({});
    // Title 30; the rich text (one line: its line break is white space) 20 + inset 3 + 10; picture 120 and 10
    // below it; the button; 10.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementContentRect(*full), CGRectMake(15, 51, 290, 33));
    // The picture follows the text directly: 51 + 33 = 84.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementPictureRect(*full), CGRectMake(15, 84, 290, 120));
    // The picture ends at 204. This label starts 5 below it and the button 10 below it.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementFromRect(*full), CGRectMake(15, 209, 100, 18));
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGotoRect(*full), CGRectMake(15, 214, 80, 32));
    // Starts 10 to the right of the button, 15 + 80 + 10 = 105, and shares its y and height.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementExtendRect(*full), CGRectMake(105, 214, 185, 32));
    // The button's bottom, 214 + 32 = 246, plus 10.
    EXPECT_EQ(OLShareAnnouncement::NewAnnounceContentHeight(*full), 256);
    // The background starts at 11 and reaches the row's end: 256 - 11 = 245.
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementBackgroundRect(*full), CGRectMake(0, 11, 320, 245));

    // A caption of five lines widens the button: 100 + 40.
    auto wide = makeShare(7, 19);
    auto w = std::make_shared<OLAnnouncement>();
    w->setGotoTitle(QStringLiteral("一\n二\n三\n四\n五"));
    wide->setAnnouncement(w);
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGotoRect(*wide).width(), 140);

    // Only an entry of type 19 has texts.
    auto other = makeShare(7, 1);
    // The announcement is the filled one from above, so the type alone makes the texts empty.
    other->setAnnouncement(a);
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGetTitle(*other), "");
    EXPECT_EQ(OLShareAnnouncement::NewAnnouncementGetContent(*other), "");
}

TEST_F(FeedLayout, ForwardRow)
{
    // Both forward types must give the same row.
    for (int type : {40, 41}) {
        auto s = makeShare(0, type, QStringLiteral("转发"));
        auto inner = makeShare(20, 2, QStringLiteral("原文"));
        s->setForwardShare(inner);
        // The forwarding share is taken down and the forwarded one is not. That tells apart which
        // of the two decides the colour below, and it adds no notice to this row's height.
        s->setStatus(4);
        // The forwarder's own words start at 21: one line of 20 plus the inset of 3. The forwarded
        // block of 85 follows at 44 and ends at 129, and 10 further down the bar of 30 ends the
        // row at 169.
        EXPECT_EQ(OLShareForward::NewShareForwardCommentRect(*s), CGRectMake(74, 21, 231, 23));
        EXPECT_EQ(OLShareForward::NewShareForwardContentRect(*s), CGRectMake(74, 44, 231, 85));
        EXPECT_EQ(OLShareForward::NewShareForwardExtendRect(*s), CGRectMake(74, 139, 231, 30));
        EXPECT_EQ(OLShareNewUI::rowHeight(*s, true), 169);
        const NSAttributedString text = OLShareForward::forwardContentAttributeString(*s);
        EXPECT_EQ(text.string(), "原文");
        // Coloured by the forwarding share's status.
        EXPECT_EQ(text.attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(), QColor(ShareStyle::takenDownText()));
    }
    // Neither words nor a forwarded share: the line of words takes no height, but the block keeps
    // its 85, so the row is 146.
    auto silent = makeShare(7, 40);
    EXPECT_EQ(OLShareForward::NewShareForwardHeight(*silent), 21 + 85 + 10 + 30);

    // A type the list does not know still gets a row of 60, and so does a deleted share of a known
    // type.
    auto unknown = makeShare(0, -1);
    EXPECT_EQ(OLShareNewUI::rowHeight(*unknown, false), 60);
    auto gone = makeShare(0, 1);
    gone->setDeleted(true);
    EXPECT_EQ(OLShareNewUI::rowHeight(*gone, true), 60);
}

TEST_F(FeedLayout, CommentTexts)
{
    auto family = makeShare(0, 1);
    auto anonymous = makeShare(7, 1);
    struct Case {
        const char* name;
        OLCommentPtr comment;
        const char* list;
        const char* detail;
        const char* anonym;
    };
    // Builds a comment to user 200 with the floor it answers. The floor is a text, and empty means
    // that it is not known.
    auto answering = [&](const OLSharePtr& s, const QString& by, const QString& rows) {
        auto c = makeComment(s, by, QStringLiteral("甲"), QStringLiteral("好"), QStringLiteral("200"), QStringLiteral("乙"));
        c->setToRows(rows);
        return c;
    };
    // The anonymous form marks the author, user 1001, and names floors instead of people. With no
    // floor the author's answer says floor 0, while another user's answer leaves the floor out.
    // The list form has a full-width colon and the detail form a plain one.
    const Case cases[] = {
        {"family, answering nobody", makeComment(family, "100", "甲", "好"), "甲：好", "好", "好"},
        {"family, answering", makeComment(family, "100", "甲", "好", "200", "乙"), "甲回复乙：好", "回复乙:好", "回复：好"},
        {"author answers, no floor", answering(anonymous, "1001", {}), "甲回复乙：好", "回复乙:好", "[楼主]回复0楼：好"},
        {"author answers floor 3", answering(anonymous, "1001", "3"), "甲回复乙：好", "回复乙:好", "[楼主]回复3楼：好"},
        {"another answers floor 3", answering(anonymous, "100", "3"), "甲回复乙：好", "回复乙:好", "回复3楼：好"},
        {"another answers, no floor", answering(anonymous, "100", {}), "甲回复乙：好", "回复乙:好", "回复：好"},
        {"author, answering nobody", makeComment(anonymous, "1001", "甲", "好"), "甲：好", "好", "[楼主]：好"},
    };
    // The older and the newer classes must agree on the list and detail texts, so each expected
    // text is checked against both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OLCommentUI::commentContent(*c.comment), QString::fromUtf8(c.list));
        EXPECT_EQ(OLCommentNewUI::NewListCommentContent(*c.comment), QString::fromUtf8(c.list));
        EXPECT_EQ(OLCommentUI::detailCommentContent(*c.comment), QString::fromUtf8(c.detail));
        EXPECT_EQ(OLCommentNewDetail::NewDetailCommentContent(*c.comment), QString::fromUtf8(c.detail));
        EXPECT_EQ(OLCommentUI::anonymCommentContent(*c.comment), QString::fromUtf8(c.anonym));
    }
    // The list form links the commenter's name, and the answered name after "回复".
    const QList<OLFeedNameLink> one = OLCommentUI::contentLinks(*cases[0].comment);
    // Stops the test when the list is empty, since the next line reads its first element.
    ASSERT_EQ(one.size(), 1);
    // A range is a start and a length in characters. The target is "1:" followed by the user's id.
    EXPECT_EQ(one[0], (OLFeedNameLink{NSMakeRange(0, 1), QStringLiteral("1:100")}));
    // In 甲回复乙 the answered name stands at index 3, after one character of name and two of 回复. The
    // detail form leaves the commenter out, so there it stands at 2.
    EXPECT_EQ(OLCommentUI::contentLinks(*cases[1].comment),
              (QList<OLFeedNameLink>{{NSMakeRange(0, 1), "1:100"}, {NSMakeRange(3, 1), "1:200"}}));
    EXPECT_EQ(OLCommentUI::detailContentLinks(*cases[1].comment), (QList<OLFeedNameLink>{{NSMakeRange(2, 1), "1:200"}}));
    // A detail text that answers nobody holds no name, so there is nothing to link.
    EXPECT_TRUE(OLCommentUI::detailContentLinks(*cases[0].comment).isEmpty());
}

TEST_F(FeedLayout, CommentHeights)
{
    auto family = makeShare(0, 1);
    // "甲：" and 12 characters make 14: the shortcut; one more is measured (one line at 226: 20 + 3).
    auto shortOne = makeComment(family, "1", "甲", QString(12, u'字'));
    auto measuredOne = makeComment(family, "1", "甲", QString(13, u'字'));
    // The shortcut gives a fixed 25 without measuring, so the shorter text is 2 higher than the
    // measured one, which fills its single line with 15 characters.
    EXPECT_EQ(OLCommentUI::contentHeight(*shortOne), 25);
    EXPECT_EQ(OLCommentUI::contentHeight(*measuredOne), 23);
    EXPECT_EQ(OLCommentUI::portraitContentHeight(*shortOne), 65);
    // 195 / 15 gives 13 characters a line, and 60 / 13 rounds up to 5 lines: 130 in all. The short
    // text above gets 65.
    EXPECT_EQ(OLCommentUI::portraitContentHeight(*makeComment(family, "1", "甲", QString(60, u'字'))), 5 * 20 + 30); // 60 at 195: 5 lines
    // Not the measured height: one line would give 20 + 9 = 29, so short texts get the fixed 34.
    EXPECT_EQ(OLCommentUI::anonymContentHeight(*makeComment(family, "1", "甲", QString(14, u'字'))), 34);
    EXPECT_EQ(OLCommentUI::anonymContentHeight(*makeComment(family, "1", "甲", QString(60, u'字'))), 20 * 4 + 9); // 250 wide: 16 a line
    EXPECT_EQ(OLCommentUI::anonymDetailContentHeight(*makeComment(family, "1", "甲", QString(9, u'字'))), 34);
    // The column is narrower than in the list, so the same 60 characters take six lines instead of
    // four: 129 against 89.
    EXPECT_EQ(OLCommentUI::anonymDetailContentHeight(*makeComment(family, "1", "甲", QString(60, u'字'))), 20 * 6 + 9); // 170: 11 a line

    EXPECT_EQ(OLCommentUI::contentMaxWidth(*shortOne), 216);
    // The width is kept on the comment. Setting 0 takes it away again and brings back the default
    // of 216.
    OLCommentUI::setContentMaxWidth(*shortOne, 100);
    EXPECT_EQ(OLCommentUI::contentMaxWidth(*shortOne), 100);
    OLCommentUI::setContentMaxWidth(*shortOne, 0);
    EXPECT_EQ(OLCommentUI::contentMaxWidth(*shortOne), 216);

    // The detail row: the text under the name, measured at W - 210.
    auto detail = makeComment(family, "1", "甲", QString(8, u'字'), "2", "乙");
    EXPECT_EQ(OLCommentNewDetail::NewDetailPortraitRect(*detail), CGRectMake(36, 10, 36, 36));
    // The name starts 10 to the right of the portrait: 36 + 36 + 10 = 82. Its 113 are the measured
    // 110 plus the inset of 3.
    EXPECT_EQ(OLCommentNewDetail::NewDetailCommentNameRect(*detail), CGRectMake(82, 10, 113, 23));
    EXPECT_EQ(OLCommentNewDetail::NewDetailTimeRect(*detail), CGRectMake(257, 10, 60, 23));
    // The text as shown is "回复乙: " and eight characters, 13 in all. At 110 a line holds 7, so two
    // lines give 40 + 3, starting at 33 under the name.
    EXPECT_EQ(OLCommentNewDetail::NewDetailCommentContentRect(*detail), CGRectMake(82, 33, 113, 43)); // 13 characters at 110: 2 lines
    // The text's bottom is the row's height: 33 + 43.
    EXPECT_EQ(OLCommentNewDetail::NewDetailCommentContentHeight(*detail), 76);

    // The anonymous thread: floor, time and text rectangles.
    auto anonymous = makeShare(7, 1);
    auto a = makeComment(anonymous, "5", "", QStringLiteral("好"));
    EXPECT_EQ(OLCommentNewAnony::NewAnonyFloorRect(*a), CGRectMake(15, 6, 200, 18));
    // The time ends at 305, which leaves the margin of 15 that the text also keeps on the right.
    EXPECT_EQ(OLCommentNewAnony::NewAnonyTimeRect(*a), CGRectMake(245, 6, 60, 18));
    EXPECT_EQ(OLCommentNewAnony::NewAnonyCommentRect(*a), CGRectMake(15, 30, 290, 26));
    // The text ends at 30 + 26 = 56, and 6 more close the row at 62.
    EXPECT_EQ(OLCommentNewAnony::NewAnonyContentHeight(*a), 20 + 42);

    // The family list row stands at the share's text column.
    auto listed = makeComment(family, "1", "甲", QStringLiteral("好"));
    // The y is 0 and the height is the measured 20 + 3, so the row has no space above its text.
    EXPECT_EQ(OLCommentNewUI::NewListCommentContentRect(*listed), CGRectMake(74, 0, 231, 23));
    // A comment without a share must not be read through a null pointer; it falls back to the
    // family column at 74.
    auto orphan = makeComment(nullptr, "1", "甲", QStringLiteral("好"));
    EXPECT_EQ(OLCommentNewUI::NewListCommentContentRect(*orphan).x(), 74);
}

TEST_F(FeedLayout, AnonymousThreadTextsAndFloors)
{
    auto anonymous = makeShare(7, 1);
    auto reply = makeComment(anonymous, "5", "", QStringLiteral("好"), QStringLiteral("6"));
    reply->setToRows(QStringLiteral("3"));
    // The newer thread writes the floor as "3F", where the older anonymous form has "3楼".
    EXPECT_EQ(OLCommentNewAnony::NewAnonyCommentContent(*reply), "回复3F：好");
    reply->setToRows({});
    EXPECT_EQ(OLCommentNewAnony::NewAnonyCommentContent(*makeComment(anonymous, "5", "", "好", "6")), "回复：好");
    auto reported = makeComment(anonymous, "5", "", QStringLiteral("坏话"));
    // A comment of type 9 keeps its content in the record, but the fixed notice is shown in its
    // place and in a colour of its own.
    reported->setType(9);
    EXPECT_EQ(OLCommentNewAnony::NewAnonyCommentContent(*reported), ShareStyle::takenDownNotice());
    EXPECT_EQ(OLCommentNewAnony::NewAnonyContentAttributeString(*reported).attributesAtIndex(0).value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(ShareStyle::reportedCommentText()));

    auto author = makeComment(anonymous, "1001", "", QStringLiteral("好"));
    author->setAliasName(QStringLiteral("小雨"));
    author->setBUseAliasName(true);
    // Being the share's author goes before the alias, even though the alias is switched on here.
    EXPECT_EQ(OLCommentNewAnony::NewGetFloorName(*author), "楼主");
    auto other = makeComment(anonymous, "5", "", QStringLiteral("好"));
    other->setRows(QStringLiteral("12"));
    other->setAliasName(QStringLiteral("小风"));
    // The alias is set but not switched on, so the floor is shown. The next step switches it on,
    // and the alias replaces the floor.
    EXPECT_EQ(OLCommentNewAnony::NewGetFloorName(*other), "12F");
    other->setBUseAliasName(true);
    EXPECT_EQ(OLCommentNewAnony::NewGetFloorName(*other), "小风");
}

TEST_F(FeedLayout, PraiseLinksAndTheirRebuild)
{
    auto praise = praiseOf({pusher("1", "a"), pusher("2", "b"), pusher("3", "c")});
    EXPECT_EQ(OLPraiseUI::praiseContent(*praise), "a, b, c");
    const NSAttributedString line = OLPraiseUI::praiseAttributedString(*praise, ShareStyle::praiseName());
    // Names of one character and separators of two put the links at 0, 3 and 6. The separators
    // carry no link.
    EXPECT_EQ(linksOf(line), (QList<std::pair<qsizetype, QString>>{{0, "1:1"}, {3, "1:2"}, {6, "1:3"}}));
    EXPECT_EQ(OLPraiseUI::contentHeight(*praise), 30);
    // Nobody praising means no line at all, so the height is 0 and not that of an empty line.
    EXPECT_EQ(OLPraiseUI::contentHeight(OLPraise()), 0);
    // The list is changed in place, without a clear call and without raising the total. The next
    // call must notice the fourth name by itself and not return a text kept from before.
    praise->pusherList().append(pusher("4", "dd"));
    const NSAttributedString rebuilt = OLPraiseUI::praiseAttributedString(*praise, ShareStyle::praiseName());
    EXPECT_EQ(rebuilt.string(), "a, b, c, dd");
    EXPECT_EQ(linksOf(rebuilt).size(), 4);
}

// A user link is made only for an id of digits; names and texts show as written, never as markup.
TEST_F(FeedLayout, UserLinksOnlyForIdsOfDigits)
{
    struct Case {
        const char* id;
        const char* name;
        bool linked;
    };
    // The first case has a good id and a name that looks like markup. The ids after it would close
    // the attribute's quotes and add markup of their own if they were put into a link; the last
    // ones are empty or have a letter after the digits.
    const Case cases[] = {
        {"12", "<b>&amp;", true},
        {"1\" onclick=\"x", "甲", false},
        {"1'><a href='3:http://127.0.0.1/'>", "甲", false},
        {"", "甲", false},
        {"12a", "甲", false},
    };
    auto family = makeShare(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString name = QString::fromUtf8(c.name);
        const QString href = c.linked ? QStringLiteral("1:%1").arg(c.id) : QString();

        auto plain = makeComment(family, c.id, name, QStringLiteral("<i>hi</i>"));
        const NSAttributedString list = OLCommentNewUI::NewListCommentAttributeString(*plain);
        // The tags of the content and the entity of the name come out as the same characters.
        // Nothing is read as markup and nothing is lost when the link is left out.
        EXPECT_EQ(list.string(), name + ": <i>hi</i>");
        using Links = QList<std::pair<qsizetype, QString>>;
        EXPECT_EQ(linksOf(list), (c.linked ? Links{{0, href}} : Links{}));

        if (*c.id) { // an empty id answers nobody
            auto answer = makeComment(family, "7", QStringLiteral("丙"), QStringLiteral("好"), c.id, name);
            const NSAttributedString detail = OLCommentNewDetail::NewDetailCommentAttributeString(*answer);
            EXPECT_EQ(detail.string(), "回复" + name + ": 好");
            // The link starts at 2, behind the two characters of 回复.
            EXPECT_EQ(linksOf(detail), (c.linked ? Links{{2, href}} : Links{}));
            const NSAttributedString both = OLCommentNewUI::NewListCommentAttributeString(*answer);
            EXPECT_EQ(both.string(), "丙回复" + name + ": 好");
            // The answering user 7 has a good id and is linked in every case, so one link remains
            // when the answered user gets none.
            EXPECT_EQ(linksOf(both).size(), c.linked ? 2 : 1);
        }

        // The praise line builds its links itself, so the rule for ids is checked there too.
        auto praise = praiseOf({pusher(c.id, name)});
        EXPECT_EQ(OLPraiseUI::praiseAttributedString(*praise, ShareStyle::praiseName()).string(), name);
        EXPECT_EQ(linksOf(OLPraiseUI::praiseAttributedString(*praise, ShareStyle::praiseName())).size(), c.linked ? 1 : 0);
    }
}

TEST_F(FeedLayout, OlderListHeights)
{
    struct Fixed {
        int role, type;
        int expected;
    };
    // The share has neither text nor pictures, so these are the fixed parts of the older row for
    // the family, anonymous and baby show roles. The other heights in this test start from 109.
    for (const Fixed& f : {Fixed{0, 1, 109}, Fixed{7, 1, 79}, Fixed{4, 1, 134}})
        EXPECT_EQ(OLShareUI::heightFixed(*makeShare(f.role, f.type)), f.expected) << f.role;

    struct Single {
        int w, h;
        CGSize size;
    };
    // The longer side is brought down to 150 and the other follows: 300 x 100 is halved, and 100 x
    // 400 gives 37.5, cut to 37. Smaller pictures are not enlarged. A missing size, whether 0 or
    // INT32_MIN, gives a square of 150.
    const Single singles[] = {{300, 100, CGSizeMake(150, 50)}, {100, 400, CGSizeMake(37, 150)}, {120, 80, CGSizeMake(120, 80)},
                              {100, 100, CGSizeMake(100, 100)}, {INT32_MIN, INT32_MIN, CGSizeMake(150, 150)}, {0, 0, CGSizeMake(150, 150)}};
    for (const Single& c : singles) {
        auto s = makeShare(0, 2);
        s->setHorizontalPixel(c.w);
        s->setVerticalPixel(c.h);
        EXPECT_EQ(OLShareUI::singlePictureSize(*s), c.size) << c.w << "x" << c.h;
    }
    auto one = makeShare(0, 2, QStringLiteral("看"));
    one->setPictures(pictures(1));
    one->setHorizontalPixel(300);
    one->setVerticalPixel(100);
    // The fixed part, 10, the picture's scaled height of 50 and one line of text.
    EXPECT_EQ(OLShareUI::heightFixed(*one), 109 + 10 + 50 + 20);

    auto grid = makeShare(0, 2);
    EXPECT_EQ(OLShareUI::contentMaxWidth(*grid), 236);
    // Three pictures and two gaps of 5 share the width: (236 - 10) / 3 = 75.33, cut to 75.
    EXPECT_EQ(OLShareUI::multiPictureSingleHeight(*grid), 75);
    EXPECT_EQ(OLShareUI::multiPictureHeight(*grid), 0); // no pictures, no grid
    // Rows are filled by three: two pictures make one row, four make 2 x 75 + 5 = 155 and nine
    // make 3 x 75 + 10 = 235.
    for (auto [n, height] : {std::pair{2, 75}, {4, 155}, {9, 235}}) {
        grid->setPictures(pictures(n));
        EXPECT_EQ(OLShareUI::multiPictureHeight(*grid), height) << n;
    }
    // Nine pictures are still set from the loop's last round. There is no text, so neither a line
    // nor the 10 of the cases with text is added.
    EXPECT_EQ(OLShareUI::heightFixed(*grid), 109 + 235);

    // A video with two lines of text (16 characters at 236).
    auto video = makeShare(0, 3, QString(16, u'字'));
    // 236 holds 15 characters, so the sixteenth starts a second line: 40 for the text next to 225
    // for the video.
    EXPECT_EQ(OLShareUI::heightFixed(*video), 109 + 10 + 225 + 40);
    auto topic = makeShare(7, 1, QStringLiteral("好"));
    // The topic is put between two # signs in front of the content.
    topic->setSpec(QStringLiteral("话题"));
    EXPECT_EQ(OLShareUI::getMsgContent(*topic), "#话题#好");
}

TEST_F(FeedLayout, OlderListComments)
{
    auto s = makeShare(0, 1);
    EXPECT_EQ(OLShareUI::commentListHeight(*s), 0);
    EXPECT_EQ(OLShareUI::contentHeight(*s), 109);
    // "甲：好" is short enough for the fixed height of 25, which keeps the sums below simple.
    for (int i = 0; i < 11; ++i)
        s->commentList().append(makeComment(s, "1", "甲", QStringLiteral("好"))); // 25 each
    // The list starts with at most ten comments, so the eleventh is loaded but not shown.
    EXPECT_EQ(OLShareUI::currentCommentListCount(*s), 10);
    // Ten rows of 25 are counted, not eleven.
    EXPECT_EQ(OLShareUI::commentListHeight(*s), 250 + 30 + 12);
    // The detail page shows all loaded comments, each at the height with a portrait, 65.
    EXPECT_EQ(OLShareUI::detailCommentListHeight(*s), 11 * 65);
    s->setPraise(praiseOf({pusher("1", "a")}));
    // The comments' 292 and the praise line's 30 are added to the fixed part, with 15 more. The
    // detail height has the same form with 715 for the comments.
    EXPECT_EQ(OLShareUI::contentHeight(*s), 109 + 292 + 30 + 15);
    EXPECT_EQ(OLShareUI::contentDetailHeight(*s), 109 + 715 + 30 + 15);

    auto anonymous = makeShare(7, 1);
    for (int i = 0; i < 2; ++i)
        anonymous->commentList().append(makeComment(anonymous, "5", "", QStringLiteral("好")));
    EXPECT_EQ(OLShareUI::anonymCommentListHeight(*anonymous), 2 * 34 + 12);
    // In the anonymous list the comments do not add to the row, which keeps its 79. The detail
    // page adds their 80 and 15.
    EXPECT_EQ(OLShareUI::anonymContentHeight(*anonymous), 79);
    EXPECT_EQ(OLShareUI::anonymDetailContentHeight(*anonymous), 79 + 80 + 15);

    auto many = makeShare(0, 1);
    for (int i = 0; i < 75; ++i)
        many->commentList().append(makeComment(many, "1", "甲", QStringLiteral("好")));
    // Each call shows 50 more: 10, then 60, then 110 cut to the 75 there are. A further call with
    // everything shown folds the list back to 10.
    int shown[4];
    shown[0] = OLShareUI::currentCommentListCount(*many);
    for (int i = 1; i < 4; ++i) {
        OLShareUI::showMoreCommentList(*many);
        shown[i] = OLShareUI::currentCommentListCount(*many);
    }
    EXPECT_EQ((std::vector<int>(shown, shown + 4)), (std::vector<int>{10, 60, 75, 10}));
}

TEST_F(FeedLayout, DayTextKeptOnceBuilt)
{
    struct Case {
        QDateTime post;
        const char* text;
    };
    // Days go by the calendar and not by hours: midnight of 14 June is 36 hours before noon of the
    // 15th and still yesterday, while one minute earlier is the 13th and gets its date, day before
    // month.
    const Case cases[] = {
        {QDateTime(QDate(2026, 6, 15), QTime(0, 0)), "今天"},
        {QDateTime(QDate(2026, 6, 14), QTime(0, 0)), "昨天"},
        {QDateTime(QDate(2026, 6, 13), QTime(23, 59)), "13六月"},
        {QDateTime(QDate(2026, 3, 5), QTime(8, 0)), "5三月"},
    };
    // A new share for each post, because the text is kept in the share once it is built.
    for (const Case& c : cases) {
        auto s = makeShare(0, 1);
        s->setCreateAt(c.post.toMSecsSinceEpoch());
        EXPECT_EQ(OLShareUI::dayFormat(*s), QString::fromUtf8(c.text)) << c.post.toString().toStdString();
    }
    auto s = makeShare(0, 1);
    s->setCreateAt(kNow.toMSecsSinceEpoch());
    EXPECT_EQ(OLShareUI::dayFormat(*s), "今天");
    // Three days later the same share still says today. The kept text does not follow the clock,
    // unlike the age in the newer row.
    scope.setNow(kNow.addDays(3));
    EXPECT_EQ(OLShareUI::dayFormat(*s), "今天");
}

// The comment lines' texts are the markup route's texts, whether or not they are built through the markup: the
// same characters with the same attributes at every index (names linked only for ids of digits, entities, blanks,
// emoticon codes, line feeds).
namespace {

::testing::AssertionResult sameText(const NSAttributedString& a, const NSAttributedString& b)
{
    // Compared first, so that both texts have the same length and the loop can use one index for
    // both.
    if (a.string() != b.string())
        return ::testing::AssertionFailure() << a.string().toStdString() << " / " << b.string().toStdString();
    for (qsizetype i = 0; i < a.length(); ++i)
        if (a.attributesAtIndex(i) != b.attributesAtIndex(i))
            return ::testing::AssertionFailure() << "attributes differ at " << i;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(FeedLayout, CommentTextsAreTheMarkupRoutesTexts)
{
    struct Case {
        const char* userId;
        const char* name;
        const char* toUserId;
        const char* toName;
        const char* content;
    };
    // Ids of letters, or with one in front, must give plain names. Names such as "%1 %2" would
    // show a text put together by filling placeholders one after another. The literal with the
    // control character is split in two because a hex escape would take the following b as one
    // more digit.
    const Case cases[] = {
        {"5", "小明", "", "", "今天的饭菜真好吃"},
        {"5", "小明", "6", "爷爷", "好的，明天见 see you"},
        {"abc", "Tom & \"Jerry\"", "", "", "a < b > c & 'd'"},
        {"5", "<b>粗</b>", "x6", "奶奶", "http://127.0.0.1/a 13812345678"},
        {"5", "小明", "6", "爷爷", "笑:/微笑了"},
        {"5", "小明", "", "", "看 http://127.0.0.1:8080/album/12 和 a:/b 和 :/_x 和 :/"},
        {"5", "小明", "", "", "two  blanks"},
        {"5", "小明", "", "", " leading"},
        {"5", "小明", "", "", "trailing "},
        {"5", "小明", "6", "爷爷", "line\nfeed"},
        {"5", "", "6", "", ""},
        {"5", "%1 %2", "6", "%3", "%1%2%3"},
        // Emoticons: in the text, in a name (inside its link), next to blanks, links and entities, cut short.
        {"5", "小明", "", "", "好:/微笑 :/快哭了:/微笑"},
        {"5", "小明:/微笑", "6", "爷爷 :/快哭了", ":/微笑 好的  :/快哭了 "},
        {"5", "小明", "", "", ":/微笑abc :/微笑了不起 :/nothere :/"},
        {"5", "a &amp; :/", "", "", "微笑 &lt;:/微笑&gt; \"x\""},
        {"x5", "小明:/", "6", "爷爷", "快哭了"},
        {"5", "小明:/", "x6", "爷爷", "快哭了 :/微笑"},
        // Blanks at a name's edges take the look of what follows them.
        {"5", "小明 ", "6", " 爷爷 ", "好的"},
        {"5", " 小明", "", "", "\t 好的 \n\n 明天\u3000见 \u00a0"},
        // What the markup's round trip may change: a control character.
        {"5", "小明", "", "", "a\x01" "b :/微笑"},
    };
    // The argument false goes with markup that is already escaped. The test of the share texts
    // passes true with the raw text instead.
    const auto viaMarkup = [](const QString& markup) {
        return NSStringUI::DTEmtionsAttributeString(markup, false, NSStringUI::kDefaultCheckTypes, ShareStyle::commentFont());
    };
    // A user's name in the markup: an anchor for an id of digits only.
    const auto link = [](const char* id, const QString& name) {
        const QString e = NSStringUI::xmlSimpleEscape(name);
        const QString digits = QString::fromUtf8(id);
        // The check for an empty id is needed: all_of is true for no characters, and an empty id
        // would get a link to nobody.
        const bool linked = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar ch) { return ch.isDigit(); });
        // The form of arg with two values fills both places in one pass, so a "%1" inside a name
        // is not taken for a place to fill.
        return linked ? QStringLiteral("<a href=\"1:%1\">%2</a>").arg(digits, e) : e;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.content);
        const QString name = QString::fromUtf8(k.name), toName = QString::fromUtf8(k.toName);
        const QString content = NSStringUI::xmlSimpleEscape(QString::fromUtf8(k.content));
        auto c = makeComment(makeShare(0, 1), k.userId, name, QString::fromUtf8(k.content), k.toUserId, toName);
        // An empty C string starts with its closing zero, so this is true when there is somebody
        // to answer.
        const bool answers = *k.toUserId != 0;
        // Without an answer the colon belongs to the link and the blank behind it does not. With
        // an answer both stand outside, after the second name.
        const QString list = answers ? link(k.userId, name) + QStringLiteral("回复") + link(k.toUserId, toName) + QStringLiteral(": ") + content
                                     : link(k.userId, name + QLatin1Char(':')) + QLatin1Char(' ') + content;
        EXPECT_TRUE(sameText(OLCommentNewUI::NewListCommentAttributeString(*c), viaMarkup(list)));
        // A detail text that answers nobody is the content alone, since the commenter's name has
        // its own place in that row.
        const QString detail = answers ? QStringLiteral("回复") + link(k.toUserId, toName) + QStringLiteral(": ") + content : content;
        EXPECT_TRUE(sameText(OLCommentNewDetail::NewDetailCommentAttributeString(*c), viaMarkup(detail)));
    }
}

TEST_F(FeedLayout, PersonTextsAreTheMarkupRoutesTexts)
{
    // A share's or an anonymous comment's text, built without the markup where that gives the same: characters,
    // attributes and pictures at every index as the escaped markup route, in each look it is shown in.
    struct Case {
        // Tells whether the direct builder takes the text. If it does not, personText must still
        // give the markup route's result.
        QString text;
        bool direct;
    };
    // The direct builder declines three texts: half of a surrogate pair, a control character and
    // the object replacement character, which rich text uses to mark the place of an embedded
    // picture.
    const std::vector<Case> cases = {
        {QStringLiteral("周末带孙女去植物园，她第一次看到这么多郁金香:/微笑"), true},
        {QStringLiteral("宝宝会走路了！:/快哭了 太激动了 :/微笑:/微笑"), true},
        {QStringLiteral("照片在这里 http://127.0.0.1:8080/album/12 大家看看"), true},
        {QStringLiteral("有事打我电话 13812345678:/微笑"), true},
        {QStringLiteral(":/微笑http://127.0.0.1/a?x=1&y=\"2\" :/微笑 http://127.0.0.1/:/微笑"), true},
        {QStringLiteral("  a  b\n\nc\t :/微笑  :/快哭了\u3000x\u00a0 "), true},
        {QStringLiteral(":/微笑abc :/微笑了不起 :/nothere :/ :/_ :/"), true},
        {QStringLiteral("<b>不是标签</b> &amp; &#x41; &nbsp; 'q'"), true},
        {QString(), true},
        {QStringLiteral("a") + QChar(0xd800) + QStringLiteral(" :/微笑"), false},
        {QStringLiteral("a\x01" "b :/微笑"), false},
        {QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b"), false},
    };
    const UIFont font = ShareStyle::shareFont();
    // The colour is an argument of both routes, so a route that dropped it would differ in at
    // least one of the two looks.
    for (const UIColor& color : {ShareStyle::shareText(), ShareStyle::takenDownText()}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.text.toStdString());
            EXPECT_TRUE(sameText(OLFeedMarkup::personText(k.text, font, color),
                                 NSStringUI::DTEmtionsAttributeString(k.text, true, NSStringUI::kDefaultCheckTypes, font, color)));
            // An empty optional means that the builder declined. Checking it keeps the comparison
            // above from passing merely because personText went through the markup for everything.
            EXPECT_EQ(NSStringUI::directAttributeString(NSStringUI::detectedLinkRuns(k.text), font, color).has_value(), k.direct);
        }
    }
    // Linked runs with emoticons (a name in a comment line), next to a plain run and to each other.
    const QList<NSStringUIRun> names = {{QStringLiteral("小明 :/微笑"), QStringLiteral("1:5")},
                                        {QStringLiteral(" 回复"), {}},
                                        {QStringLiteral(":/微笑 爷爷"), QStringLiteral("1:6")},
                                        {QStringLiteral(" 奶奶"), QStringLiteral("1:7")}};
    // Must hold before the next statement, which reads the optional's value without a check.
    ASSERT_TRUE(NSStringUI::directAttributeString(names, ShareStyle::commentFont()).has_value());
    EXPECT_TRUE(sameText(*NSStringUI::directAttributeString(names, ShareStyle::commentFont()),
                         NSStringUI::DTEmtionsAttributeString(NSStringUI::runsMarkup(names), false, NSStringUI::kDefaultCheckTypes,
                                                              ShareStyle::commentFont())));
    // In a font so small that an emoticon gets a line of its own, only texts without pictures are built directly.
    const UIFont small = UIFont::systemFontOfSize(8);
    // The same small font gives both outcomes: the text with a web address is built directly, and
    // the one with an emoticon is declined. personText must match the markup route for both.
    for (const auto& [text, direct] : {std::pair{QStringLiteral("好的 http://127.0.0.1/"), true}, std::pair{QStringLiteral("好:/微笑的"), false}}) {
        EXPECT_EQ(NSStringUI::directAttributeString(NSStringUI::detectedLinkRuns(text), small, ShareStyle::shareText()).has_value(), direct);
        EXPECT_TRUE(sameText(OLFeedMarkup::personText(text, small, ShareStyle::shareText()),
                             NSStringUI::DTEmtionsAttributeString(text, true, NSStringUI::kDefaultCheckTypes, small, ShareStyle::shareText())));
    }
}
