// The feed row cells drawn offscreen over the real text measure: what each cell draws is as high as the layout
// measured it, at 320 and 375; and the cells' rules and taps (delete button, action-bar titles, pictures, floors,
// the comment order, the announcement's command table).
#include "Share/AnnouncementShareCell.h"
#include "Share/CommentListCell.h"
#include "Share/FamilyCommentCell.h"
#include "Share/ForwardShareCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareCell.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedCommand.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareListCell.h"
#include "Share/SortCommentCell.h"

#include "Share/ShareStyle.h"

#include "ui_driving.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The role picks the look and the rules a cell applies; the tests here use 0 for a family share, 4
// for a baby-show entry, 7 for an anonymous one, 9 for the message board and 20 for a hot-mom
// share. The default author "1001" is also the id that tests give the viewer when the share should
// be his own.
OLSharePtr makeShare(int role, int type, const QString& content = {}, const QString& userId = QStringLiteral("1001"))
{
    auto s = std::make_shared<OLShare>();
    s->setRole(role);
    s->setType(type);
    s->setShareId(QStringLiteral("77"));
    s->setUserId(userId);
    s->setName(QStringLiteral("妈妈"));
    s->setContent(content);
    return s;
}

// An empty toUserId makes a plain comment, and then the addressee's name stays empty too;
// otherwise the comment is a reply to 爷爷. The share may be null, which CommentListLooks uses for a
// comment whose share is gone. Rows holds the floor number as text, so "3" is what an anonymous
// look turns into "3F".
OLCommentPtr makeComment(const OLSharePtr& share, const QString& userId, const QString& content, const QString& toUserId = {})
{
    auto c = std::make_shared<OLComment>();
    c->setShare(share);
    c->setUserId(userId);
    c->setName(QStringLiteral("小明"));
    c->setContent(content);
    c->setToUserId(toUserId);
    c->setToName(toUserId.isEmpty() ? QString() : QStringLiteral("爷爷"));
    c->setRows(QStringLiteral("3"));
    return c;
}

// The height a rich-text view's text takes as laid out at its own width, its top inset included.
CGFloat drawnHeight(const DTAttributedLabel* label)
{
    if (label->attributedString().isEmpty())
        return 0; // nothing drawn
    // An empty QTextDocument still has one block with a line's height, so without the return above
    // an empty text would count as one line. The document size is fractional and is rounded up to
    // compare with the whole heights of the layout.
    const QTextDocument& doc = label->document();
    return std::ceil(doc.documentLayout()->documentSize().height() + label->edgeInsets().top + label->edgeInsets().bottom);
}

// Texts people write: words of several lengths, emoticons, web links, phone numbers, line breaks.
QStringList peoplesTexts(int count)
{
    // The lone space and the lone line feed are pieces of their own, so some texts start or end
    // with a break or consist of blanks. The piece with markup checks that typed tags are measured
    // and drawn alike.
    const QStringList pieces = {QStringLiteral("今天带宝宝去公园玩了一下午"), QStringLiteral(":/微笑"), QStringLiteral(":/快哭了"),
                                QStringLiteral("http://127.0.0.1:8080/photo?id=12"), QStringLiteral("13812345678"),
                                QStringLiteral("Hello family, see you soon!"), QStringLiteral(" "), QStringLiteral("\n"),
                                QStringLiteral("&<b>不是粗体</b>"), QStringLiteral("https://127.0.0.1/a/b/c/d/e/f/g/h/i"),
                                QStringLiteral("好"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十")};
    // The fixed seed gives the same texts on every run, so a failing text can be reproduced. Each
    // text joins 1 to 12 pieces, since bounded(12) yields 0 to 11; it is therefore never empty.
    QRandomGenerator random(51);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString t;
        const int n = 1 + int(random.bounded(12));
        for (int k = 0; k < n; ++k)
            t += pieces.at(int(random.bounded(pieces.size())));
        texts << t;
    }
    return texts;
}

// Gives each test a key window and the real text measure at width 320. Cells enter the window
// through show; a test that needs another width or a fixed clock opens its own OLShareLayoutScope,
// which applies until the end of its block.
class FeedCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // CELL shown in the window at width W, as high as the list would make it.
    template <class Cell>
    Cell* show(Cell* cell, CGFloat w, CGFloat h)
    {
        // The window takes the cell's width and at least 100 of height, so a row 60 high still
        // gets a window of 100. Cells shown earlier stay in the window, which then has the size
        // asked for last.
        window->setFrame(CGRect(0, 0, w, std::max<CGFloat>(h, 100)));
        cell->setFrame(CGRect(0, 0, w, h));
        window->addSubview(cell);
        return cell;
    }

    std::unique_ptr<UIWindow> window;
    OLShareLayoutScope width{nullptr, 320}; // the real measure, the window's width
};

// Counts every time LABEL's laid-out text is filled again (its text laid out once more) into COUNT.
void countRefills(const DTAttributedLabel* label, int* count)
{
    (void)label->document(); // laid out as shown
    // The document is asked for first so that its initial fill is not counted. The connection
    // lasts as long as the document, so the counter behind the pointer must live as long as the
    // text can still change.
    QObject::connect(&label->document(), &QTextDocument::contentsChange, [count](int, int, int) { ++*count; });
}

// User ids start at 100 in each call: two names get 100 and 101, and a second call begins at 100
// again. Lists joined from two calls can therefore hold the same id twice. The total is set to the
// number of names.
OLPraisePtr praiseBy(const QStringList& names)
{
    auto praise = std::make_shared<OLPraise>();
    QList<OLPraisePusherPtr> users;
    for (const QString& name : names) {
        auto u = std::make_shared<OLPraisePusher>();
        u->setUserId(QString::number(100 + users.size()));
        u->setName(name);
        users << u;
    }
    praise->setPusherList(users);
    praise->setTotal(int(users.size()));
    return praise;
}

// Keeps what the cells report, in order, so a test can check both that a callback came and what it
// carried.
struct Recorder : NewShareCellDelegate {
    QList<int> pictures;
    QList<OLSharePtr> deleted;
    int sorts = 0;
    QStringList praised;
    void shareListCellShowPictures(NewShareCell*, int index) override { pictures << index; }
    void shareListCellDeleteShare(NewShareCell*, const OLSharePtr& s) override { deleted << s; }
    void shareListCellSortShare(NewShareCell*) override { ++sorts; }
    void shareListCellParise(NewShareCell*, const QString& id) override { praised << id; }
    bool answersDeleteShare() const override { return true; }
};

} // namespace

TEST_F(FeedCells, DrawnHeightsEqualMeasuredOnes)
{
    const QStringList texts = peoplesTexts(200);
    for (CGFloat w : {320.0, 375.0}) {
        // Replaces the fixture's 320 for this pass, so that rowHeight and the cells work with the
        // same width w; it ends with the pass, before the next width is set.
        OLShareLayoutScope scope(nullptr, w);
        auto* shareCell = show(new NewShareCell, w, 100);
        auto* listCell = show(new FamilyCommentCell, w, 100);
        auto* detailCell = show(new FamilyCommentDetailCell, w, 100);
        auto* anonymCell = show(new AnonymCommentCell, w, 100);
        int checked = 0;
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            for (int role : {0, 7}) {
                auto s = makeShare(role, 2, text);
                // The row gets its measured height before the share is set, as the list would do
                // it. One cell serves all the texts and both roles, so this also shows that
                // nothing of the previous share's height is left over.
                shareCell->setFrame(CGRect(0, 0, w, OLShareNewUI::rowHeight(*s, false)));
                shareCell->setShare(s);
                // The text's view holds the measured text: its drawn text ends 15 above the view's end.
                const CGFloat measured = OLShareNewUI::NewMsgContentHeight(*s);
                EXPECT_EQ(drawnHeight(shareCell->lblContent), measured > 0 ? measured - 15 : 0) << w << " role " << role;
                EXPECT_EQ(shareCell->lblContent->frame().height(), OLShareNewUI::NewMsgContentHeight(*s));
            }
            // One comment goes through both family cells, which show it in different looks; the
            // reply to user "6" makes the addressee part of what is measured.
            auto family = makeShare(0, 1);
            auto c = makeComment(family, "5", text, QStringLiteral("6"));
            listCell->setComment(c);
            EXPECT_EQ(drawnHeight(listCell->lblComment), listCell->lblComment->frame().height()) << w;
            detailCell->setComment(c);
            EXPECT_EQ(drawnHeight(detailCell->lblComment), detailCell->lblComment->frame().height()) << w;
            auto a = makeComment(makeShare(7, 1), "5", text);
            anonymCell->setComment(a);
            // The anonymous label is 6 higher than its text, so a text drawn 40 high sits in a
            // label of 46.
            EXPECT_EQ(drawnHeight(anonymCell->lblComment), anonymCell->lblComment->frame().height() - 6) << w;
            ++checked;
        }
        // Proves that the loop went through all the texts; with an empty list the comparisons
        // above would pass without checking anything.
        EXPECT_EQ(checked, 200);
    }
}

// Only the author deletes a share; on the message board the board's owner deletes any entry too.
TEST_F(FeedCells, DeleteButtonForTheAuthorOrTheBoardsOwner)
{
    struct Case {
        const char* name;
        int role;
        const char* author;
        bool allowDelete;
        bool shown;
    };
    // The board owner's right counts for role 9 alone: the last case has allowDelete set too, yet
    // another person's anonymous share shows no button.
    const Case cases[] = {
        {"family, another's", 0, "2002", false, false}, {"family, own", 0, "1001", false, true},
        {"board, another's", 9, "2002", false, false},  {"board, another's, board owner", 9, "2002", true, true},
        {"board, own", 9, "1001", false, true},         {"anonymous, own", 7, "1001", false, true},
        {"anonymous, another's", 7, "2002", true, false},
    };
    auto* cell = show(new NewShareCell, 320, 200);
    for (const Case& c : cases) {
        // The viewer and his right are set before the share, because the button is checked right
        // after setShare with no further update.
        cell->setOwnUserId(QStringLiteral("1001"));
        cell->setAllowDeleteShare(c.allowDelete);
        cell->setShare(makeShare(c.role, 1, QStringLiteral("你好"), QString::fromLatin1(c.author)));
        EXPECT_EQ(!cell->btnDelete->isHidden(), c.shown) << c.name;
    }
    // Nobody logged in: no delete button on any share.
    cell->setOwnUserId({});
    // The viewer's id and the author's id are both empty here and would compare equal; an empty
    // viewer id must not count as the author.
    cell->setShare(makeShare(0, 1, QStringLiteral("你好"), QString()));
    EXPECT_TRUE(cell->btnDelete->isHidden());
}

// A baby-show entry's rank line: a place from the rankings on its ribbon, then the votes; an entry from a list
// that gives no place (the newest, its detail) shows the votes alone, never the absent value as a place.
TEST_F(FeedCells, ContestRankRibbonOnlyWithAPlace)
{
    struct Case {
        const char* name;
        int rank;
        const char* shown; // the ribbon's text, none when hidden
    };
    // INT32_MIN is the value of a rank that was not given. The ranked case comes first and the
    // cells are reused, so the later cases also show that a ribbon from the previous share is
    // hidden again and the line moves back to x 0.
    const Case cases[] = {{"ranked third", 3, "第3名"}, {"no place given", INT32_MIN, nullptr}, {"place 0", 0, nullptr}};
    auto* feedCell = show(new NewShareCell, 320, 400);
    auto* olderCell = show(new ShareListCell, 320, 400);
    for (const Case& c : cases) {
        auto s = makeShare(4, 2, QStringLiteral("学会翻身了"));
        s->setRank(c.rank);
        s->setUpCount(88);
        feedCell->setShare(s);
        olderCell->setShare(s);
        // Names the matching views of the two cell classes, so one set of checks covers both the
        // newer and the older row.
        struct Line {
            UIView* ribbon;
            UILabel* place;
            UILabel* tip1;
            UILabel* votes;
        };
        for (const Line& l : {Line{feedCell->imgBabyRank, feedCell->lblBabyRank, feedCell->lblBabyRankTip1, feedCell->lblBabyRankTip2},
                              Line{olderCell->imageviewRank, olderCell->lblRank, olderCell->lblRankTip1, olderCell->lblRankTip2}}) {
            EXPECT_EQ(!l.place->isHidden(), c.shown != nullptr) << c.name;
            EXPECT_EQ(!l.ribbon->isHidden(), c.shown != nullptr) << c.name;
            if (c.shown) {
                EXPECT_EQ(l.place->text(), QString::fromUtf8(c.shown)) << c.name;
                EXPECT_EQ(l.tip1->frame().x(), CGRectGetMaxX(l.ribbon->frame()) + 8) << c.name;
            } else {
                EXPECT_EQ(l.tip1->frame().x(), 0) << c.name << ": the votes start the line";
            }
            EXPECT_EQ(l.votes->text(), QStringLiteral("88")) << c.name;
        }
    }
}

TEST_F(FeedCells, DeleteAsksThenTellsTheDelegate)
{
    Recorder recorder;
    auto s = makeShare(0, 1, QStringLiteral("你好"));
    auto* cell = show(new NewShareCell, 320, OLShareNewUI::rowHeight(*s, false));
    cell->setDelegate(&recorder);
    cell->setOwnUserId(QStringLiteral("1001"));
    cell->setShare(s);
    uitest::tap(cell->btnDelete);
    // Stops the test when no sheet is open, since first() on an empty list is invalid. After the
    // cancel below, the same check with size 1 also shows that the first sheet is gone.
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("取消"));
    EXPECT_TRUE(recorder.deleted.isEmpty());
    uitest::tap(cell->btnDelete);
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("删除"));
    ASSERT_EQ(recorder.deleted.size(), 1);
    // The delegate gets the same share object the cell was given, which is what a list needs to
    // find the row to remove.
    EXPECT_EQ(recorder.deleted.first(), s);
}

TEST_F(FeedCells, ActionBarTitles)
{
    auto* cell = show(new NewShareCell, 320, 200);
    auto anonymous = makeShare(7, 1, QStringLiteral("你好"));
    cell->setShare(anonymous);
    // Without any comments or visits the buttons show their words; from one count on they show
    // numbers, as the next block checks with 3 and 12.
    EXPECT_EQ(cell->btnComment->currentTitle(), "评论");
    EXPECT_EQ(cell->btnReadCount->currentTitle(), "阅读");
    EXPECT_TRUE(cell->btnPraise->isHidden());
    anonymous->setCommentCount(3);
    anonymous->setVisits(12);
    // The share was changed in place, and the cell is given it again so that it reads the new
    // counts.
    cell->setShare(anonymous);
    EXPECT_EQ(cell->btnComment->currentTitle(), "3");
    EXPECT_EQ(cell->btnReadCount->currentTitle(), "12人已读");
    // The read count must end before the button group begins; the half point allows for rounding
    // of the text's width.
    EXPECT_LE(cell->btnReadCount->frame().right(), cell->btnGroup->frame().x() + 0.5);

    auto hotMom = makeShare(20, 2);
    // A negative count is shown as 0, so -3 gives " 0 (查看)".
    hotMom->setFlowerCount(-3);
    cell->setShare(hotMom);
    EXPECT_EQ(cell->btnFlower->currentTitle(), " 0 (查看)");
    EXPECT_EQ(cell->btnPraise->currentTitle(), " 0");
    EXPECT_FALSE(cell->btnShare->isHidden());
    EXPECT_FALSE(cell->btnFlower->isHidden());
    EXPECT_TRUE(cell->btnReadCount->isHidden());

    // The cell has just shown a flower and a praise button for the hot-mom share, so this also
    // checks that both are hidden on reuse.
    auto board = makeShare(9, 1);
    cell->setShare(board);
    EXPECT_TRUE(cell->btnPraise->isHidden());
    EXPECT_TRUE(cell->btnFlower->isHidden());
}

TEST_F(FeedCells, PictureGridAndTaps)
{
    Recorder recorder;
    auto s = makeShare(0, 2);
    QStringList pictures;
    for (int i = 0; i < 7; ++i)
        pictures << QStringLiteral("http://127.0.0.1:1/p%1.jpg").arg(i);
    s->setPictures(pictures);
    auto* cell = show(new NewShareCell, 320, OLShareNewUI::rowHeight(*s, false));
    cell->setDelegate(&recorder);
    cell->setShare(s);
    const QList<UIView*> views = cell->viewImageContainer->subviews();
    ASSERT_EQ(views.size(), 7);
    // The grid has three columns and a step of one side plus 5. Picture 2 is the third of the
    // first row, at x 2 * (d + 5); picture 6 starts the third row, at y 2 * (d + 5). With a side
    // of 60 both offsets are 130.
    const int d = int(OLShareNewUI::NewMultiPictureSingleHeight(*s));
    EXPECT_EQ(views.at(6)->frame(), CGRectMake(0, 2 * (d + 5), d, d));
    EXPECT_EQ(views.at(2)->frame(), CGRectMake(2 * (d + 5), 0, d, d));
    uitest::tap(views.at(2));
    EXPECT_EQ(recorder.pictures, QList<int>{2});

    // The same cell given a share without pictures keeps an empty container.
    cell->setShare(makeShare(0, 1, QStringLiteral("只有字")));
    // Views given to deleteLater remain subviews until the deferred delete is handled, so the
    // pending deletes are run before the container is checked for being empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cell->viewImageContainer->subviews().isEmpty());
    EXPECT_EQ(cell->viewImageContainer->frame().height(), 0);
}

TEST_F(FeedCells, PraiseTapTellsTheAuthor)
{
    Recorder recorder;
    auto s = makeShare(0, 1, QStringLiteral("你好"));
    auto* cell = show(new NewShareCell, 320, OLShareNewUI::rowHeight(*s, false));
    cell->setDelegate(&recorder);
    cell->setShare(s);
    uitest::tap(cell->btnPraise);
    // The id passed on is the author's user id "1001", not the share's id "77".
    EXPECT_EQ(recorder.praised, QStringList{QStringLiteral("1001")});
}

TEST_F(FeedCells, FloorsAndAddFriend)
{
    struct Floor {
        const char* rows;
        int icon;
    };
    // The six icons repeat: floor 7 takes icon 1 again, 12 takes 6 and 13 takes 1, which is (floor
    // - 1) % 6 + 1. Zero, a negative floor and an empty text all take icon 6.
    for (const Floor& f : {Floor{"1", 1}, Floor{"5", 5}, Floor{"6", 6}, Floor{"7", 1}, Floor{"12", 6}, Floor{"13", 1},
                           Floor{"0", 6}, Floor{"-1", 6}, Floor{"", 6}})
        EXPECT_EQ(AnonymCommentCell::floorIconName(QString::fromLatin1(f.rows)), QStringLiteral("share_icon_floor_%1").arg(f.icon))
            << f.rows;

    auto* cell = show(new AnonymCommentCell, 320, 80);
    auto share = makeShare(7, 1, QStringLiteral("话题"), QStringLiteral("1001"));
    struct Case {
        const char* viewer;
        const char* writer;
        bool contact;
        bool shown;
    };
    // The share's author is "1001" and the comment's writer "5". Both see the button when the
    // writer left a contact, a third viewer "9" does not, and without a contact even the writer
    // sees none.
    const Case cases[] = {{"5", "5", true, true}, {"1001", "5", true, true}, {"9", "5", true, false}, {"5", "5", false, false}};
    for (const Case& c : cases) {
        auto comment = makeComment(share, QString::fromLatin1(c.writer), QStringLiteral("加我"));
        comment->setBContact(c.contact);
        cell->setOwnUserId(QString::fromLatin1(c.viewer));
        cell->setComment(comment);
        EXPECT_EQ(!cell->btnAddFriend->isHidden(), c.shown) << c.viewer << " " << c.contact;
    }
    // Under a taken-down share every floor name has one colour, the author's included.
    share->setStatus(4);
    cell->setComment(makeComment(share, "1001", QStringLiteral("好")));
    // The colour is copied, because the same cell shows the next comment before the two are
    // compared.
    const QColor author = QColor(cell->lblFloor->textColor());
    cell->setComment(makeComment(share, "5", QStringLiteral("好")));
    EXPECT_EQ(QColor(cell->lblFloor->textColor()), author);
}

TEST_F(FeedCells, MessageIconOnTheFirstCommentOnly)
{
    auto share = makeShare(0, 1);
    auto first = makeComment(share, "5", QStringLiteral("一"));
    auto second = makeComment(share, "6", QStringLiteral("二"));
    share->setCommentList({first, second});
    auto* cell = show(new FamilyCommentDetailCell, 320, 80);
    cell->setComment(first);
    EXPECT_FALSE(cell->imgMessage->isHidden());
    cell->setComment(second);
    EXPECT_TRUE(cell->imgMessage->isHidden());
    // The order is reversed while the comment stays the same: the icon follows the place in the
    // share's comment list, so the former first comment loses it.
    share->setCommentList({second, first});
    cell->setComment(first);
    EXPECT_TRUE(cell->imgMessage->isHidden());

    // The author of a hot-mom share may talk with other commenters, not with himself; a family share has no talk.
    auto contest = makeShare(20, 2, {}, QStringLiteral("1001"));
    // The viewer is now the author of the contest share, which makes the writer of the comment the
    // only difference between the next two checks.
    cell->setOwnUserId(QStringLiteral("1001"));
    cell->setComment(makeComment(contest, "5", QStringLiteral("好看")));
    EXPECT_FALSE(cell->btnTalk->isHidden());
    cell->setComment(makeComment(contest, "1001", QStringLiteral("谢谢")));
    EXPECT_TRUE(cell->btnTalk->isHidden());
    cell->setComment(makeComment(makeShare(0, 1, {}, QStringLiteral("1001")), "5", QStringLiteral("好")));
    EXPECT_TRUE(cell->btnTalk->isHidden());
}

TEST_F(FeedCells, SortSwitchFlipsAndTells)
{
    Recorder recorder;
    auto share = makeShare(0, 1);
    auto* cell = show(new SortCommentCell, 320, ShareStyle::kSortRowHeight);
    cell->setDelegate(&recorder);
    cell->setShare(share);
    // The starting order is read rather than assumed, so the test holds whichever way a new share
    // sorts. A tap changes the share itself, and two taps bring it back while the delegate hears
    // of both.
    const bool first = share->desc();
    uitest::tap(cell->btnSort);
    EXPECT_NE(share->desc(), first);
    uitest::tap(cell->btnSort);
    EXPECT_EQ(share->desc(), first);
    EXPECT_EQ(recorder.sorts, 2);
}

// The service's command text only picks an entry of the fixed table: it never names an operation of its own.
TEST(FeedCommands, OnlyTheTableAndWebAddresses)
{
    // Adding or removing a command changes this number, so the table cannot grow without this test
    // being touched.
    EXPECT_EQ(OLFeedCommand::namedActions().size(), 23);
    struct Case {
        const char* json;
        OLFeedCommand::Kind kind;
        OLFeedCommand::Operation operation;
    };
    const Case cases[] = {
        {R"({"action":"showMemberPoints:"})", OLFeedCommand::Navigation, &OrvaleUIDelegate::showMemberPoints},
        {R"({"version":1,"action":"showHotMomPage:"})", OLFeedCommand::Navigation, &OrvaleUIDelegate::showHotMomPage},
        {R"({"version":2,"action":"showMemberPoints:"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"startRandomCall"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"showMainStory"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"thirdPartyLogout"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"showMemberPoints"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"http://127.0.0.1/a","title":"活动"})", OLFeedCommand::WebPage, nullptr},
        {R"({"action":"https://127.0.0.1/a"})", OLFeedCommand::WebPage, nullptr},
        {R"({"action":"httpfoo"})", OLFeedCommand::Nothing, nullptr},
        {R"({"action":"http:///nohost"})", OLFeedCommand::Nothing, nullptr},
        {R"({"version":3,"action":"http://127.0.0.1/a"})", OLFeedCommand::Nothing, nullptr},
        {"not json", OLFeedCommand::Nothing, nullptr},
        {"", OLFeedCommand::Nothing, nullptr},
    };
    for (const Case& c : cases) {
        const OLFeedCommand::Resolved r = OLFeedCommand::resolve(QString::fromUtf8(c.json));
        EXPECT_EQ(r.kind, c.kind) << c.json;
        EXPECT_TRUE(r.operation == c.operation) << c.json;
    }
    const OLFeedCommand::Resolved page = OLFeedCommand::resolve(QStringLiteral(R"({"action":"http://127.0.0.1/a","title":"活动"})"));
    EXPECT_EQ(page.url, "http://127.0.0.1/a");
    EXPECT_EQ(page.title, "活动");
    // Resolving has no effect of its own; run does the work, and with null for both other
    // arguments it returns false for a web page.
    EXPECT_FALSE(OLFeedCommand::run(page, nullptr, nullptr));
}

TEST_F(FeedCells, CommentListLooks)
{
    auto family = makeShare(0, 1);
    auto anonymous = makeShare(7, 1);
    // One cell goes through all the looks in this test although its identifier says anonymous: the
    // comment's share and the detail flag decide the look.
    auto* cell = show(new CommentListCell(QStringLiteral("anonymCommentCell")), 320, 60);

    // Anonymous: the floor icon and "12F", never a portrait or a name.
    auto floor12 = makeComment(anonymous, "5", QStringLiteral("好"));
    floor12->setRows(QStringLiteral("12"));
    cell->setIndexIconFloor(4);
    cell->setComment(floor12);
    EXPECT_TRUE(cell->btnName->isHidden());
    EXPECT_FALSE(cell->lblFloor->isHidden());
    EXPECT_EQ(cell->lblFloor->text(), "12F");
    EXPECT_EQ(cell->imgPortrait->frame(), CGRectMake(8, 4, 24, 24));
    EXPECT_EQ(OLCommentUI::contentMaxWidth(*floor12), 250);
    cell->setShowShareDetail(true);
    cell->setComment(floor12);
    // The width is asked of the comment alone, so it depends on the look the comment was last
    // displayed in. Showing it in the detail look takes it from 250 to 170, and a caller measuring
    // text has to do so after that.
    EXPECT_EQ(OLCommentUI::contentMaxWidth(*floor12), 170);
    EXPECT_FALSE(cell->lblTime->isHidden());

    // A comment whose share is gone takes the family look; the list look holds nothing but the text.
    cell->setShowShareDetail(false);
    auto orphan = makeComment(nullptr, "5", QStringLiteral("你好"));
    cell->setComment(orphan);
    EXPECT_TRUE(cell->imgPortrait->isHidden());
    EXPECT_TRUE(cell->lblFloor->isHidden());
    EXPECT_EQ(cell->viewContent->subviews(), QList<UIView*>{cell->lblText});
    // In the list look the name is part of the text, followed by a full-width colon. In the detail
    // look at the end of this test the name moves to the button and the text starts with the
    // addressee and a plain colon.
    EXPECT_EQ(cell->lblText->attributedString().string(), "小明：你好");
    EXPECT_EQ(CommentListCell::heightOf(*orphan, false), 25);

    cell->setShowShareDetail(true);
    cell->setComment(makeComment(family, "5", QStringLiteral("你好"), QStringLiteral("6")));
    EXPECT_FALSE(cell->imgPortrait->isHidden());
    EXPECT_EQ(cell->btnName->currentTitle(), "小明");
    EXPECT_EQ(cell->lblText->attributedString().string(), "回复爷爷:你好");
}

TEST_F(FeedCells, RealtimeRows)
{
    // Fixes the clock at noon of one day, so the relative times below do not depend on when the
    // test runs.
    OLShareLayoutScope clock(nullptr, 0, QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    auto* cell = show(new RealtimeCommentCell, 320, 80);
    auto entry = std::make_shared<OLRealTimeComment>();
    entry->shareCategory = 7;
    entry->shareType = 1;
    entry->shareSpec = QStringLiteral("育儿");
    entry->shareContent = QStringLiteral("晚上不睡");
    entry->commentContent = QStringLiteral("试试讲故事");
    entry->commentRows = QStringLiteral("3");
    entry->commentUserAliasName = QStringLiteral("小雨");
    // The time is in milliseconds: now less 86400 seconds, times 1000, is exactly one day ago and
    // reads "1天前".
    entry->commentCreateAt = (OLShareLayout::now().toSecsSinceEpoch() - 86400) * 1000;
    cell->setRealtimeComment(entry);
    EXPECT_EQ(cell->lblFloor->text(), "3F"); // an alias without the flag is not shown
    EXPECT_EQ(cell->lblTime->text(), "1天前");
    EXPECT_TRUE(cell->lblName->isHidden());
    ASSERT_NE(cell->lbContentTopic, nullptr);
    EXPECT_EQ(cell->lbContentTopic->attributedString().string(), "#育儿#晚上不睡");
    entry->commentUserUseAliasName = true;
    cell->setRealtimeComment(entry);
    EXPECT_EQ(cell->lblFloor->text(), "小雨");

    // The same cell switches from the anonymous look to the one with a name, so the floor text
    // must give way to it.
    auto family = std::make_shared<OLRealTimeComment>();
    family->shareCategory = 2;
    // Forty wide characters exceed the room for a name, which is cut at 200; the time then starts
    // 5 after it instead of being pushed out of the row.
    family->commentUserName = QString(40, u'长');
    family->commentCreateAt = OLShareLayout::now().toMSecsSinceEpoch();
    cell->setRealtimeComment(family);
    EXPECT_FALSE(cell->lblName->isHidden());
    EXPECT_EQ(cell->lblName->frame().width(), 200);
    EXPECT_EQ(cell->lblTime->frame().x(), CGRectGetMaxX(cell->lblName->frame()) + 5);
    EXPECT_EQ(cell->lblTime->text(), "刚刚");
}

// A comment row shows the comment's own label for its look: another cell, or the same cell after another comment,
// moves that label in without laying its text out again; a cell that goes takes its label along and the comment
// builds a new one.
TEST_F(FeedCells, CommentRowsMoveTheCommentsOwnLabels)
{
    struct Look {
        const char* identifier;
        int role;
        bool detail;
    };
    const Look looks[] = {{"commentCell", 0, false},
                          {"commentDetail", 0, true},
                          {"anonymCommentCell", 7, false},
                          {"anonymCommentDetailCell", 7, true}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.identifier);
        auto share = makeShare(look.role, 1);
        auto c = makeComment(share, "5", QStringLiteral("今天的饭菜真好吃，下次还来:/微笑 http://127.0.0.1/a 13812345678"),
                             QStringLiteral("6"));
        auto other = makeComment(share, "7", QStringLiteral("好"));
        CommentListCell* cells[2];
        for (CommentListCell*& cell : cells) {
            cell = show(new CommentListCell(QString::fromLatin1(look.identifier)), 320, 90);
            cell->setShowShareDetail(look.detail);
        }
        cells[0]->setComment(c);
        // Anonymous comments use a plain label, the others a DTAttributedLabel. Refills can be
        // counted for the latter alone, since the count hangs on its text document.
        const bool rich = look.role != 7;
        // A QPointer turns null when its object is deleted, which lets the test see the label go
        // without touching freed memory.
        QPointer<UIView> label = rich ? static_cast<UIView*>(cells[0]->lblText) : cells[0]->lblAnonymText;
        ASSERT_TRUE(label);
        EXPECT_EQ(rich, !cells[0]->lblAnonymText);
        EXPECT_EQ(cells[0]->viewContent->subviews(), QList<UIView*>{label});
        int refills = 0;
        if (rich)
            countRefills(cells[0]->lblText, &refills);
        const CGRect frame = label->frame();

        cells[1]->setComment(c);
        EXPECT_EQ(cells[1]->viewContent->subviews(), QList<UIView*>{label});
        EXPECT_TRUE(cells[0]->viewContent->subviews().isEmpty()) << "moved, not copied";
        // Another comment fills the first cell, so that going back to the first one has to fetch
        // its label from the second cell.
        cells[0]->setComment(other);
        EXPECT_NE(cells[0]->viewContent->subviews(), QList<UIView*>{label});
        cells[0]->setComment(c);
        EXPECT_EQ(cells[0]->viewContent->subviews(), QList<UIView*>{label});
        EXPECT_EQ(label->frame(), frame);
        if (rich) {
            // Drawing forces any layout that was put off until painting; without it a pending
            // refill would go unnoticed.
            window->grab(); // drawn again
            EXPECT_EQ(refills, 0) << "laid out once";
        }

        // The first cell holds the label at this point, so deleting the cell deletes the label as
        // well. The comment must then not hand out the old pointer, and the second cell gets a
        // newly built label with the same frame.
        delete cells[0];
        EXPECT_TRUE(label.isNull()) << "gone with the cell that showed it";
        cells[1]->setComment(c);
        ASSERT_EQ(cells[1]->viewContent->subviews().size(), 1);
        EXPECT_EQ(cells[1]->viewContent->subviews().first()->frame(), frame) << "built again the same";
        delete cells[1];
    }
}

// The older list's row shows the share's own text label and the praise record's label: a second display moves them
// in as they are; a new count of praising users gives the praise label its new line; a praise record replaced
// while its label shows takes the label out of the row.
TEST_F(FeedCells, OlderRowsMoveTheSharesAndThePraisesOwnLabels)
{
    auto s = makeShare(0, 1, QStringLiteral("院子里的月季开了:/微笑 今年开得特别好，大家有空来家里坐坐"));
    s->setPraise(praiseBy({QStringLiteral("甲"), QStringLiteral("乙")}));
    ShareListCell* cells[2] = {show(new ShareListCell, 320, 400), show(new ShareListCell, 320, 400)};
    cells[0]->setShare(s);
    // Both are tracked by QPointer, because the praise label is expected to vanish later in this
    // test.
    QPointer<DTAttributedLabel> text = cells[0]->lblContent, praise = cells[0]->lblPraise;
    ASSERT_TRUE(text && praise);
    EXPECT_EQ(cells[0]->viewContent->subviews(), QList<UIView*>{text});
    EXPECT_EQ(praise->attributedString().string(), "甲, 乙");
    int textRefills = 0, praiseRefills = 0;
    countRefills(text, &textRefills);
    countRefills(praise, &praiseRefills);

    cells[1]->setShare(s);
    EXPECT_EQ(cells[1]->lblContent, text);
    EXPECT_EQ(cells[1]->lblPraise, praise);
    EXPECT_TRUE(cells[0]->viewContent->subviews().isEmpty());
    cells[0]->setShare(s);
    window->grab();
    EXPECT_EQ(textRefills, 0);
    EXPECT_EQ(praiseRefills, 0);

    // The list is a copy that is extended and set back on the same praise record. The record
    // stays, so its label stays too and gets its new line at the next setShare.
    QList<OLPraisePusherPtr> more = s->praise()->pusherList();
    more << praiseBy({QStringLiteral("丙")})->pusherList();
    s->praise()->setPusherList(more);
    cells[0]->setShare(s);
    EXPECT_EQ(cells[0]->lblPraise, praise) << "the same label with the new line";
    EXPECT_EQ(praise->attributedString().string(), "甲, 乙, 丙");
    window->grab();
    EXPECT_GT(praiseRefills, 0);

    // Replacing the record destroys the old one together with its label, before any cell is told.
    // The cell's own pointer has to become null by itself, and the next setShare builds a label
    // for the new record.
    s->setPraise(praiseBy({QStringLiteral("丁")}));
    EXPECT_TRUE(praise.isNull()) << "gone with its record";
    EXPECT_TRUE(cells[0]->lblPraise.isNull());
    cells[0]->setShare(s);
    ASSERT_TRUE(cells[0]->lblPraise);
    EXPECT_EQ(cells[0]->lblPraise->attributedString().string(), "丁");
}

// A feed row shown again (a reload) keeps its text laid out; after clearUIContent the row's text is built anew.
TEST_F(FeedCells, FeedRowKeepsItsLaidOutTextUntilItsRecordIsCleared)
{
    auto s = makeShare(0, 1, QStringLiteral("周末带孙女去植物园，她第一次看到这么多郁金香:/微笑"));
    auto* cell = show(new NewShareCell, 320, OLShareNewUI::rowHeight(*s, false));
    cell->setShare(s);
    int refills = 0;
    // Counted on the cell's own label: the same document must stay as it is on the second setShare
    // and be filled again after the clear.
    countRefills(cell->lblContent, &refills);
    cell->setShare(s);
    window->grab();
    EXPECT_EQ(refills, 0);
    OLShareNewUI::clearUIContent(*s);
    cell->setShare(s);
    window->grab();
    EXPECT_GT(refills, 0) << "the cleared text built and laid out again";
    // Clearing drops the measured height along with the text, so the two are compared once more,
    // with the 15 below the text taken off.
    EXPECT_EQ(drawnHeight(cell->lblContent), OLShareNewUI::NewMsgContentHeight(*s) - 15);
}
