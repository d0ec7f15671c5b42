// The timeline's content tree and views: item lookups, the builders' nodes, the heights of the comment block and of
// picture rows (the laid-out pictures end where the height says), the comment rows' one-line text, and the
// block's taps through the window reaching the page as actions.
#include "Dynamic/ui/WeiboCommentContentView.h"
#include "Dynamic/ui/WeiboContentView.h"
#include "Dynamic/WeiboTextLabel.h"
#include "Common/QHAttributedLabel.h"

#include "ol_test_wait.h"
#include "screen_host.h"

#include <gtest/gtest.h>

namespace {

// One call the page received: the action's name and the items sent with it.
struct Action {
    QString name;
    ObjDataList params;
};

// Stands in for the timeline page and keeps the calls in arrival order. The items are shared
// pointers, so a test can check that an item is the comment's own object and not just an equal
// one.
struct RecordingPage : WeiboDelegate {
    void doWeibo(const QString& action, const ObjDataList& params) override { got.append({action, params}); }
    QList<Action> got;
};

// Every text is derived from the index: 1 gives id 1, userid u1, username name1 and content text1.
// A null alias item differs from a missing one, because writing a value by name changes an
// existing item but adds none. A name in toName turns the comment into an answer.
ContentDataPtr commentNode(int i, bool withAlias = true, const QString& toName = QString())
{
    auto c = std::make_shared<ContentData>();
    c->type = WeiboName::kComment;
    c->datas = {ContentData::item("id", QString::number(i)), ContentData::item("userid", QStringLiteral("u%1").arg(i)),
                ContentData::item("username", QStringLiteral("name%1").arg(i))};
    if (withAlias)
        c->datas.append(ContentData::item("useralias", QString()));
    c->datas.append({ContentData::item("touserid", toName.isEmpty() ? QString() : QStringLiteral("t")),
                     ContentData::item("tousername", toName), ContentData::item("touseralias", QString()),
                     ContentData::item("content", QStringLiteral("text%1").arg(i))});
    return c;
}

// A post of one comment block with N comments and the given "show-all-comments" setting (null: none).
WeiboDataPtr postWithComments(int n, const QString& showAll)
{
    // The ids differ on purpose: object-9 belongs to the block and share-9 to the post, so the
    // action tests can tell which of the two a button sent.
    auto post = std::make_shared<WeiboData>();
    post->weiboId = QStringLiteral("share-9");
    QList<ContentDataPtr> comments;
    for (int i = 0; i < n; ++i)
        comments.append(commentNode(i));
    ContentDataPtr block = WeiboView::newDataComment(comments);
    block->contentId = QStringLiteral("object-9");
    // An empty block gets neither setting nor like count, so showAll has no effect when n is 0 and
    // the like button shows its title without a number.
    if (n > 0) {
        if (!showAll.isNull())
            block->params.append(ContentData::item(WeiboName::kShowAllComments, showAll));
        block->params.append(ContentData::item(WeiboName::kLikeCount, QStringLiteral("5")));
    }
    // Appending also sets the node's link to its post. That link is weak, so the caller must hold
    // the returned post for as long as the block may need it.
    post->appendContent(block);
    return post;
}

TEST(WeiboContent, LookupsFindTheFirstItemOfANameAndWriteOnlyThere)
{
    EXPECT_EQ(ContentData::getObjData({}, "text"), nullptr);
    EXPECT_TRUE(ContentData::getObjDataValue({}, "text").isNull());
    ContentData::setObjDataValue({}, "text", "x"); // tolerated

    // Three traps in one list: the first match, a name differing only in case, and a later
    // duplicate that must be neither returned nor changed.
    const ObjDataList items{ContentData::item("text", "first"), ContentData::item("Text", "case"), ContentData::item("text", "second")};
    EXPECT_EQ(ContentData::getObjData(items, "text"), items[0]);
    EXPECT_EQ(ContentData::getObjDataValue(items, "Text"), "case");
    EXPECT_TRUE(ContentData::getObjDataValue(items, "none").isNull());
    // The list is const but its items are shared pointers, so the write shows through items[0],
    // while the duplicate in items[2] keeps its value.
    ContentData::setObjDataValue(items, "text", "changed");
    EXPECT_EQ(items[0]->data, "changed");
    EXPECT_EQ(items[2]->data, "second");
    // Writing to an absent name does nothing: no item is added and the size stays 3.
    ContentData::setObjDataValue(items, "none", "x");
    EXPECT_EQ(items.size(), 3);
}

TEST(WeiboContent, BuildersMakeTheNodesOfTextVideoAndComments)
{
    // The items field lists the expected item names in order. The comparison is exact, so an
    // extra, missing or moved item fails.
    struct Case {
        const char* name;
        ContentDataPtr node;
        QString type;
        QStringList items;
    };
    const QList<ContentDataPtr> two{commentNode(0), commentNode(1)};
    const Case cases[] = {
        {"user", WeiboView::newDataUser("奶奶", "portrait", "昨天", "来自用户"), "userinfo", {"user", "content", "time", "from"}},
        {"text", WeiboView::newDataText("院子里的花开了"), "text", {"text"}},
        {"image", WeiboView::newDataImage("http://127.0.0.1/a.jpg", "url"), "image", {"image"}},
        {"comment list", WeiboView::newDataComment(two), "comment", {}},
        {"one comment", WeiboView::newDataCommentContent("好看", "爷爷"), "comment", {"user", "content"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.node);
        EXPECT_EQ(c.node->type, c.type);
        QStringList names;
        for (const ObjDataPtr& item : c.node->datas)
            names << item->type;
        EXPECT_EQ(names, c.items);
        // A builder fills only type, items and children. Id, settings and parent stay unset until
        // the caller supplies them or appends the node to a post.
        EXPECT_TRUE(c.node->contentId.isNull());
        EXPECT_TRUE(c.node->params.isEmpty());
        EXPECT_TRUE(c.node->parent.expired());
    }
    EXPECT_EQ(WeiboView::newDataText("院子里的花开了")->datas[0]->data, "院子里的花开了");
    EXPECT_EQ(WeiboView::newDataImage("http://127.0.0.1/a.jpg", "url")->datas[0]->mime, "url");
    // This compares pointers, so the block must hold the given nodes themselves and not copies.
    EXPECT_EQ(WeiboView::newDataComment(two)->children, two);
    EXPECT_EQ(WeiboView::newDataVideo("clip.mp4"), nullptr) << "no video node from fixed content";

    // A post owns its nodes in order and each node points back at it.
    auto post = std::make_shared<WeiboData>();
    post->appendContent(WeiboView::newDataText("a"));
    post->appendContent(WeiboView::newDataComment({}));
    ASSERT_EQ(post->contents.size(), 2);
    // The parent is a weak pointer and has to be locked. A strong one would form a cycle with the
    // post's list, and neither would be freed.
    EXPECT_EQ(post->contents[1]->parent.lock(), post);
    EXPECT_EQ(post->contents[0]->type, "text");
}

TEST(WeiboContent, HeightsOfTheNodeKinds)
{
    // A text node is not measured here: its height is read from a setting stored as a string, so
    // whoever builds the post must add that setting or the text takes no room.
    auto text = WeiboView::newDataText("a");
    EXPECT_EQ(WeiboContentView::heightOfNode(300, text), 0) << "no text-height setting";
    text->params.append(ContentData::item(WeiboName::kTextHeight, "37"));
    EXPECT_EQ(WeiboContentView::heightOfNode(300, text), 37);
    EXPECT_EQ(WeiboContentView::heightOfNode(300, WeiboView::newDataUser("a", "", "", "")), 50);
    auto video = std::make_shared<ContentData>();
    video->type = WeiboName::kVideo;
    EXPECT_EQ(WeiboContentView::heightOfNode(300, video), 150);
    auto link = std::make_shared<ContentData>();
    link->type = WeiboName::kLink;
    EXPECT_EQ(WeiboContentView::heightOfNode(300, link), 0);
    // A single picture is 120 high where the width allows it, and shrinks to 100 when the view is
    // only 100 wide.
    EXPECT_EQ(WeiboContentView::heightOfNode(300, WeiboView::newDataImage("http://127.0.0.1/a.jpg", "url")), 120);
    EXPECT_EQ(WeiboContentView::heightOfNode(100, WeiboView::newDataImage("http://127.0.0.1/a.jpg", "url")), 100);
}

TEST(WeiboUserInfo, TheAuthorLineShowsItsItemsAndTheLaterOfTwoNames)
{
    OLTestScreenHost shown;
    auto node = std::make_shared<ContentData>();
    node->type = WeiboName::kUserInfo;
    // The username appears twice. The view shows the later one, unlike the item lookup, which
    // returns the first match.
    node->datas = {ContentData::item("username", "外婆"), ContentData::item("time", "昨天"), ContentData::item("from", "来自用户"),
                   ContentData::item("protrait", "http://127.0.0.1:9/p.jpg"), ContentData::item("username", "奶奶")};
    auto* v = new WeiboUserInfoContentView;
    // The pass with false comes first so that the view knows its node and can report a height. The
    // pass with true, after the frame is set, fills the labels.
    v->setContent(node, false);
    v->setFrame(CGRectMake(2, 0, 300, v->getViewHeight()));
    shown.host->view()->addSubview(v);
    v->setContent(node, true);
    EXPECT_EQ(v->frame().height(), 50);
    EXPECT_EQ(v->lbDisplayName->text(), "奶奶");
    EXPECT_EQ(v->lbTime->text(), "昨天");
    EXPECT_EQ(v->lbFrom->text(), "来自用户");
    // In a view 300 wide this line takes the right half, starting at 150.
    EXPECT_EQ(v->lbFrom->frame(), CGRectMake(150, 20, 150, 20));
}

TEST(WeiboText, APostTextFillsItsLabelAsWordsNeverAsTags)
{
    OLTestScreenHost shown;
    auto* label = new QHAttributedLabel(CGRectMake(7, 9, 0, 0));
    shown.host->view()->addSubview(label);
    // The label can hold pictures, so a post containing an image tag could make it load a local
    // file. The tag has to come out as literal characters, with no image in the label.
    WeiboTextLabel::updateTextContentLabel(label, WeiboView::newDataText("看<img src='/etc/hosts' width='90' height='90'>花"));
    EXPECT_TRUE(label->images().isEmpty()) << "a post's words load no file";
    EXPECT_TRUE(label->attributedText().string().contains("<img")) << label->attributedText().string().toStdString();
    // The label starts at zero size at (7, 9). The update works out a size, at most 200 wide, and
    // must leave the position alone.
    EXPECT_EQ(label->frame().topLeft(), CGPoint(7, 9)) << "the origin kept";
    EXPECT_GT(label->frame().height(), 0);
    EXPECT_LE(label->frame().width(), 200);
    WeiboTextLabel::updateTextContentLabel(label, nullptr); // tolerated
    WeiboTextLabel::updateTextContentLabel(nullptr, WeiboView::newDataText("a"));
}

// Shows a comment block in a real window and records what it tells the page.
class WeiboComments : public ::testing::Test {
protected:
    // Lays out the comment block of POST in the window as the post cell does, at 300 points.
    WeiboCommentContentView* show(const WeiboDataPtr& post)
    {
        // The order matters: the node is set first, then the width, because the height is asked of
        // the view before its final frame is set. Only when the view is in the window does the
        // second pass fill it, and the layout then places its parts.
        auto* view = new WeiboCommentContentView;
        view->setDelegate(&page);
        const ContentDataPtr node = post->contents.first();
        view->setContent(node, false);
        view->setFrame(CGRectMake(2, 0, 300, 0));
        view->setFrame(CGRectMake(2, 0, 300, view->getViewHeight()));
        shown.host->view()->addSubview(view);
        view->setContent(node, true);
        shown.window->layoutTreeIfNeeded();
        return view;
    }
    // The table creates its cells during layout, so it is laid out before they are counted.
    static int visibleRows(WeiboCommentContentView* v)
    {
        v->tableviewComment->layoutTreeIfNeeded();
        return int(v->tableviewComment->visibleCells().size());
    }

    // A screen 320 wide leaves room for the block, which is 300 wide and starts at 2.
    OLTestScreenHost shown{CGSize(320, 568)};
    RecordingPage page;
};

TEST_F(WeiboComments, HeightsRowsAndButtonsByCountAndSetting)
{
    // The rows field is the number the list should hold. The two flags say whether the expand or
    // the collapse button shows.
    struct Case {
        const char* name;
        int comments;
        QString showAll;
        int height;
        int rows;
        bool expand;
        bool collapse;
    };
    // The heights follow one sum: 74 for the fixed parts, 32 for each shown row, and 50 when an
    // expand or collapse button shows. Seven cut to six gives 74 + 192 + 50 = 316, and all seven
    // give 74 + 224 + 50 = 348. With seven comments and a setting that is not exactly yes or no,
    // no row shows and 74 + 50 = 124 remains.
    const Case cases[] = {
        {"none", 0, "no", 74, 0, false, false},
        {"six", 6, "no", 266, 6, false, false},
        {"seven cut", 7, "no", 316, 6, true, false},
        {"seven expanded", 7, "yes", 348, 7, false, true},
        {"seven without the setting", 7, QString(), 124, 0, true, false},
        {"seven, setting in capitals", 7, "YES", 124, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeiboDataPtr post = postWithComments(c.comments, c.showAll);
        EXPECT_EQ(WeiboCommentContentView::getViewHeight(300, post->contents.first()), c.height);
        EXPECT_EQ(WeiboContentView::heightOfNode(999, post->contents.first()), c.height) << "the width plays no part";
        WeiboCommentContentView* v = show(post);
        EXPECT_EQ(v->getViewHeight(), c.height);
        EXPECT_EQ(v->tableviewComment->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(v->viewComment->isHidden(), c.comments == 0);
        // With no comments the list's container is hidden, so there are no cells to count.
        if (c.comments > 0) {
            EXPECT_EQ(visibleRows(v), c.rows) << "every shown row fits the list";
        }
        EXPECT_EQ(!v->btnCommentExpand->isHidden(), c.expand);
        EXPECT_EQ(!v->btnCommentCollaps->isHidden(), c.collapse);
        EXPECT_EQ(v->btnLike->currentTitle(), c.comments ? QStringLiteral("赞：5") : QStringLiteral("赞"));
        // Nothing of the block reaches past its bottom.
        EXPECT_LE(v->viewComment->frame().bottom(), v->frame().height());
        // Takes this block out of the window so that the next case starts without it.
        delete v;
    }
}

TEST_F(WeiboComments, ExpandAndCollapseChangeTheSettingThenTellThePage)
{
    const WeiboDataPtr post = postWithComments(7, "no");
    WeiboCommentContentView* v = show(post);
    // The tap first writes the setting into the node and then calls the page. A page that rebuilds
    // the post inside the call therefore already reads the new value.
    uitest::tap(v->btnCommentExpand);
    ASSERT_EQ(page.got.size(), 1);
    EXPECT_EQ(page.got[0].name, "show-all-comments");
    // The action carries no items: the new state lives in the node's settings, which is where the
    // height is read from too.
    EXPECT_TRUE(page.got[0].params.isEmpty());
    EXPECT_TRUE(v->getIsShowAllComments());
    EXPECT_EQ(WeiboCommentContentView::getViewHeight(300, post->contents.first()), 348);

    // The page answers by rebuilding the post: the new block shows all seven and the collapse button.
    delete v;
    // The same post is shown again. Its node kept the setting, so the new view starts expanded
    // without being told.
    v = show(post);
    EXPECT_EQ(visibleRows(v), 7);
    uitest::tap(v->btnCommentCollaps);
    ASSERT_EQ(page.got.size(), 2);
    EXPECT_EQ(ContentData::getObjDataValue(post->contents.first()->params, WeiboName::kShowAllComments), "no");
    // Collapsing hides one of the seven rows, so the block loses 32 points: 348 becomes 316.
    EXPECT_EQ(WeiboCommentContentView::getViewHeight(300, post->contents.first()), 316);
}

TEST_F(WeiboComments, ButtonsAndRowsSendTheirActions)
{
    const WeiboDataPtr post = postWithComments(3, "no");
    // Removes the alias item altogether, rather than leaving it null, from the comment whose row
    // is tapped below. The tap must still send its action.
    post->contents.first()->children[1]->datas.removeIf([](const ObjDataPtr& i) { return i->type == "useralias"; });
    WeiboCommentContentView* v = show(post);

    uitest::tap(v->btnComment);
    uitest::tap(v->btnLike);
    uitest::tap(v->btnReply);
    v->tableviewComment->layoutTreeIfNeeded();
    // The second index is the row, so this taps the second comment, whose user is u1.
    uitest::tapRow(v->tableviewComment, NSIndexPath(0, 1));
    ASSERT_EQ(page.got.size(), 4);
    struct Want {
        QString name;
        QStringList items;
        QStringList values;
    };
    // The comment button and a row tap send the same action name. What tells them apart is the
    // items: a row adds the user being answered. Reply names the post, while the others name the
    // block's object.
    const Want want[] = {
        {"comment", {"objectid"}, {"object-9"}},
        {"like", {"objectid"}, {"object-9"}},
        {"reply", {"weiboid"}, {"share-9"}},
        {"comment", {"objectid", "userid", "username"}, {"object-9", "u1", "name1"}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.got[i].name, want[i].name);
        QStringList names, values;
        for (const ObjDataPtr& item : page.got[i].params)
            names << item->type, values << item->data;
        EXPECT_EQ(names, want[i].items);
        EXPECT_EQ(values, want[i].values);
    }
    // The row's items are the comment's own.
    EXPECT_EQ(page.got[3].params[1], ContentData::getObjData(post->contents.first()->children[1]->datas, "userid"));
}

TEST_F(WeiboComments, ARowReadsAsOnePlainLine)
{
    struct Case {
        const char* name;
        ContentDataPtr node;
        QString line;
    };
    auto alias = commentNode(2, true, "奶奶");
    // This write works only because the builder put an alias item in. The alias then replaces
    // name2 in the line.
    ContentData::setObjDataValue(alias->datas, "useralias", "小宝");
    auto markup = commentNode(3);
    // Holds a tag and a line break. The tag must stay as typed, and the break must become a space,
    // or the row would not be one line.
    ContentData::setObjDataValue(markup->datas, "content", "<img src='/etc/x.png'>好\n看");
    // An answer puts the answered name between the author and the colon. Without an alias the
    // username is used, as in the first two cases.
    const Case cases[] = {
        {"a comment", commentNode(1), "name1：text1"},
        {"an answer", commentNode(1, true, "奶奶"), "name1回复奶奶：text1"},
        {"the alias first", alias, "小宝回复奶奶：text2"},
        {"markup and line breaks stay plain", markup, "name3：<img src='/etc/x.png'>好 看"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WeiboCommentCell::commentLine(c.node), c.line);
    }

    // On screen: the row shows that line in one line across the list.
    auto post = postWithComments(1, "no");
    // Replaces the only comment before the view is built, so the row is filled from the answer.
    post->contents.first()->children[0] = commentNode(1, true, "奶奶");
    WeiboCommentContentView* v = show(post);
    v->tableviewComment->layoutTreeIfNeeded();
    auto* row = qobject_cast<WeiboCommentCell*>(v->tableviewComment->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->lbCommentContent->text(), "name1回复奶奶：text1");
    EXPECT_EQ(row->lbCommentContent->numberOfLines(), 1);
    EXPECT_GT(row->lbCommentContent->frame().width(), 0);
    // The block's height counts 32 for each row, so a change of the row height must be matched
    // there, or rows would be cut off.
    EXPECT_EQ(row->frame().height(), 32);
}

TEST(WeiboPictures, PicturesStandInRowsOfFourAndEndWhereTheHeightSays)
{
    OLTestScreenHost shown;
    // The widths cover a narrow view and two wide ones. One to nine pictures cover one, two and
    // three rows, with both full and partly filled last rows: 4 fill one row, 5 start a second and
    // 9 start a third.
    for (int width : {100, 300, 316}) {
        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE(QStringLiteral("%1 pictures at %2").arg(n).arg(width).toStdString());
            auto node = std::make_shared<ContentData>();
            node->type = WeiboName::kImage;
            for (int i = 0; i < n; ++i)
                node->datas.append(ContentData::item("image", QStringLiteral("http://127.0.0.1:9/%1.jpg").arg(i), "url"));
            auto* v = new WeiboImageContentView;
            // As with the other content views, the node and width must be set before the height is
            // asked for, and the pictures are placed in the later pass with true.
            v->setContent(node, false);
            v->setFrame(CGRectMake(0, 0, width, 0));
            const int height = v->getViewHeight();
            // The view and the static function must agree, since a height worked out without a
            // view has to match what is then laid out.
            EXPECT_EQ(height, WeiboContentView::heightOfNode(width, node));
            v->setFrame(CGRectMake(0, 0, width, height));
            shown.host->view()->addSubview(v);
            v->setContent(node, true);
            ASSERT_EQ(v->imageViews.size(), n);
            CGFloat bottom = 0;
            for (int i = 0; i < n; ++i) {
                const CGRect f = v->imageViews[i]->frame();
                // The first four pictures sit at the top edge and each later one lies below it:
                // index 3 has y 0, index 4 does not.
                EXPECT_EQ(f.y() > 0, i >= 4) << "picture " << i;
                EXPECT_LE(f.right(), width) << "picture " << i;
                // Checks each picture against those before it, so every pair is compared once.
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE(f.intersects(v->imageViews[j]->frame())) << i << " over " << j;
                bottom = std::max(bottom, f.bottom());
            }
            // The lowest edge must equal the height exactly: a smaller height would cut the last
            // row, and a larger one would leave a gap under it.
            EXPECT_EQ(bottom, height) << "the last row ends at the view's bottom";
            delete v;
        }
    }
}

} // namespace
