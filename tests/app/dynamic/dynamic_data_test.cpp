// The timeline's posts built from family shares: the nodes of text and video shares and their comments, the
// source text by category, a video share without pictures, and the post cell's height and stacking.
#include "Dynamic/DynamicData.h"
#include "Dynamic/ui/WeiboCell.h"
#include "Dynamic/ui/WeiboContentView.h"

#include <gtest/gtest.h>

namespace {

// Builds a comment whose alias is derived from its name, so 王芳 gets the alias 王芳妈, which lets a
// test tell the two items apart. Without a reply target, toUser and toName stay null strings. No
// alias is set for the person replied to.
OLCommentPtr comment(const QString& id, const QString& user, const QString& name, const QString& toUser = QString(),
                     const QString& toName = QString())
{
    auto c = std::make_shared<OLComment>();
    c->setCommentId(id);
    c->setUserId(user);
    c->setName(name);
    c->setAlias(name + QStringLiteral("妈"));
    c->setToUserId(toUser);
    c->setToName(toName);
    c->setContent(QStringLiteral("说得好"));
    return c;
}

// The ids, author and text are fixed, and the tests below compare against these literals (s1, o1,
// 王芳). Only type, category, pictures, comments and likes vary. With likes at 0 no praise object is
// set at all, so such a share has a missing praise rather than one with a total of zero.
OLSharePtr share(int type, int category, const QStringList& pictures, const QList<OLCommentPtr>& comments, int likes = 0)
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(QStringLiteral("s1"));
    s->setObjectId(QStringLiteral("o1"));
    s->setUserId(QStringLiteral("u1"));
    s->setName(QStringLiteral("王芳"));
    s->setPortrait(QStringLiteral("http://127.0.0.1/p/u1.jpg"));
    s->setType(type);
    s->setCategory(category);
    s->setContent(QStringLiteral("今天带孩子去公园"));
    s->setPictures(pictures);
    s->setCommentList(comments);
    if (likes) {
        auto p = std::make_shared<OLPraise>();
        p->setTotal(likes);
        s->setPraise(p);
    }
    return s;
}

// Flattens the post's top-level nodes to their types, so one list comparison checks count and
// order together. Children, such as the single comments, are not included.
QStringList kinds(const WeiboData& post)
{
    QStringList out;
    for (const ContentDataPtr& n : post.contents)
        out << n->type;
    return out;
}

// Does the same for a node's items: the names come out in stored order, so a missing, extra or
// swapped item fails the comparison.
QStringList names(const ObjDataList& items)
{
    QStringList out;
    for (const ObjDataPtr& i : items)
        out << i->type;
    return out;
}

// One share and what it should become: type to comments feed the share, kinds is the expected
// order of top-level nodes, and from is the expected source text of the user node.
struct TreeCase {
    const char* name;
    int type;
    int category;
    QStringList pictures;
    int comments;
    QStringList kinds;
    QString from;
};

class DynamicDataTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DynamicDataTree, NodesInOrder)
{
    const TreeCase& c = GetParam();
    QList<OLCommentPtr> list;
    // Commenters are numbered from u2 because u1 is the share's author; two comments give u2 李0
    // and u3 李1.
    for (int i = 0; i < c.comments; ++i)
        list << comment(QString::number(i), QStringLiteral("u%1").arg(i + 2), QStringLiteral("李%1").arg(i));
    auto post = std::make_shared<DynamicData>();
    post->setData(share(c.type, c.category, c.pictures, list, 7));
    EXPECT_EQ(post->weiboId, QStringLiteral("s1"));
    EXPECT_EQ(kinds(*post), c.kinds);
    for (const ContentDataPtr& n : post->contents) {
        EXPECT_EQ(n->contentId, QStringLiteral("o1")) << n->type.toStdString();
        // The link to the post is weak and must be locked before comparing, so the post has to be
        // held by a shared pointer while its nodes are checked.
        EXPECT_EQ(n->parent.lock(), post) << n->type.toStdString();
    }
    const ContentDataPtr& user = post->contents.at(0);
    EXPECT_EQ(names(user->datas), (QStringList{"username", "protrait", "time", "from"}));
    EXPECT_EQ(ContentData::getObjDataValue(user->datas, "username"), QStringLiteral("王芳"));
    EXPECT_EQ(ContentData::getObjData(user->datas, "protrait")->mime, QStringLiteral("url"));
    EXPECT_EQ(ContentData::getObjDataValue(user->datas, "from"), c.from);
    // QString compares null and empty as equal, so the comparison above would also accept a
    // missing value. This check insists on a present one, which matters for the video case that
    // expects "".
    EXPECT_FALSE(ContentData::getObjDataValue(user->datas, "from").isNull());
    const ContentDataPtr& text = post->contents.at(1);
    EXPECT_EQ(ContentData::getObjDataValue(text->datas, "text"), QStringLiteral("今天带孩子去公园"));
    ASSERT_TRUE(post->contentLable());
    // The height is stored as text and cut to a whole number, so the label's frame height is cut
    // the same way before comparing.
    EXPECT_EQ(ContentData::getObjDataValue(text->params, "text-height"), QString::number(int(post->contentLable()->frame().height())));
    EXPECT_GT(ContentData::getObjDataValue(text->params, "text-height").toInt(), 0);

    const ContentDataPtr& comments = post->contents.last();
    ASSERT_EQ(comments->children.size(), c.comments);
    if (c.comments) {
        EXPECT_EQ(ContentData::getObjDataValue(comments->params, "show-all-comments"), QStringLiteral("no"));
        EXPECT_EQ(ContentData::getObjDataValue(comments->params, "like-count"), QStringLiteral("7"));
    } else {
        // Every case passes seven likes, so without comments the node has no parameters even
        // though the share has praise.
        EXPECT_TRUE(comments->params.isEmpty());
    }
}

// Only the share of type 3 gains a video node; the type 2 share has a picture but keeps the three
// nodes of a text share. The comment node closes the list even with no comments. The case names
// become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shares, DynamicDataTree,
    ::testing::Values(
        TreeCase{"TextWithTwoComments", 1, 2, {}, 2, {"userinfo", "text", "comment"}, QStringLiteral("来自用户")},
        TreeCase{"TextWithoutComments", 1, 2, {}, 0, {"userinfo", "text", "comment"}, QStringLiteral("来自用户")},
        TreeCase{"PicturesOfCategory3", 2, 3, {"http://127.0.0.1/p/a.jpg"}, 1, {"userinfo", "text", "comment"}, QStringLiteral("来自微视")},
        TreeCase{"VideoOfCategory1", 3, 1, {"http://127.0.0.1/p/f.jpg", "http://127.0.0.1/p/g.jpg"}, 1,
                 {"userinfo", "text", "video", "comment"}, QStringLiteral("")}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(DynamicData, ACommentNodeHoldsTheCommentsItemsInOrder)
{
    auto post = std::make_shared<DynamicData>();
    post->setData(share(1, 2, {}, {comment("c1", "u2", "李雷"), comment("c2", "u1", "王芳", "u2", "李雷")}));
    const QList<ContentDataPtr>& rows = post->contents.last()->children;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->type, QStringLiteral("comment"));
    // Unlike the top-level nodes, which carry the share's object id o1, a single comment's node
    // has no content id.
    EXPECT_TRUE(rows[0]->contentId.isNull());
    EXPECT_EQ(names(rows[1]->datas), (QStringList{"id", "userid", "username", "useralias", "touserid", "tousername", "touseralias", "content"}));
    EXPECT_EQ(ContentData::getObjDataValue(rows[1]->datas, "id"), QStringLiteral("c2"));
    EXPECT_EQ(ContentData::getObjDataValue(rows[1]->datas, "useralias"), QStringLiteral("王芳妈"));
    EXPECT_EQ(ContentData::getObjDataValue(rows[1]->datas, "tousername"), QStringLiteral("李雷"));
    EXPECT_TRUE(ContentData::getObjData(rows[0]->datas, "touserid")) << "present even when empty";
}

TEST(DynamicData, AVideoShareTakesItsFirstPictureOrAnEmptyPreview)
{
    auto post = std::make_shared<DynamicData>();
    post->setData(share(3, 2, {"http://127.0.0.1/p/f.jpg", "http://127.0.0.1/p/g.jpg"}, {}));
    const ContentDataPtr video = post->contents.at(2);
    ASSERT_EQ(video->type, QStringLiteral("video"));
    EXPECT_EQ(names(video->datas), QStringList{"preview"});
    EXPECT_EQ(ContentData::getObjDataValue(video->datas, "preview"), QStringLiteral("http://127.0.0.1/p/f.jpg"));
    EXPECT_EQ(video->datas.first()->mime, QStringLiteral("url"));

    // The same post is filled a second time, so the four kinds expected next also show that
    // setData replaces the old nodes instead of appending to them.
    post->setData(share(3, 2, {}, {}));
    ASSERT_EQ(kinds(*post), (QStringList{"userinfo", "text", "video", "comment"}));
    const QString preview = ContentData::getObjDataValue(post->contents.at(2)->datas, "preview");
    EXPECT_TRUE(preview.isEmpty());
    EXPECT_FALSE(preview.isNull()) << "an empty preview, not a missing one";
}

TEST(DynamicData, WithoutAShareThereAreNoNodes)
{
    auto post = std::make_shared<DynamicData>();
    post->setData(nullptr);
    EXPECT_TRUE(post->contents.isEmpty());
    EXPECT_FALSE(post->newUserInfo());
    // Even a valid comment yields no node while the post has no share.
    EXPECT_FALSE(post->newComment(comment("c1", "u2", "李雷")));
}

TEST(WeiboCell, HeightsAndStacking)
{
    auto empty = std::make_shared<WeiboData>();
    EXPECT_EQ(WeiboCell::getHeight(empty, 320), 10);

    auto post = std::make_shared<DynamicData>();
    post->setData(share(3, 2, {}, {comment("c1", "u2", "李雷")}));
    // The 10 is the cell's margin of 5 above and 5 below, the same height the empty post gets.
    // Nodes are measured at 310, the 320 row less 5 on each side.
    int sum = 10;
    for (const ContentDataPtr& n : post->contents)
        sum += WeiboContentView::heightOfNode(310, n);
    EXPECT_EQ(WeiboCell::getHeight(post, 320), sum);

    WeiboCell cell(QStringLiteral("weiboCell"));
    cell.setFrame(CGRectMake(0, 0, 320, sum));
    cell.setData(post);
    // One view for each top-level node: userinfo, text, video and comment.
    ASSERT_EQ(cell.contentViews.size(), 4);
    EXPECT_EQ(cell.viewContent->frame(), CGRectMake(5, 5, 310, sum - 10));
    int top = 0;
    for (WeiboContentView* v : cell.contentViews) {
        // Each view is inset by 2 on both sides of the 310 wide content, leaving 306, and starts
        // where the one before it ended.
        EXPECT_EQ(v->frame(), CGRectMake(2, top, 306, v->frame().height())) << v->getType().toStdString();
        top += int(v->frame().height());
    }
    EXPECT_EQ(cell.contentViews.at(1)->frame().top(), cell.contentViews.at(0)->frame().height());
    EXPECT_EQ(top + 10, sum) << "the row is as high as its views";

    // Reused in a wider table, the cell lays its views out at its new width.
    cell.setFrame(CGRectMake(0, 0, 414, sum));
    cell.setData(post);
    EXPECT_EQ(cell.viewContent->frame(), CGRectMake(5, 5, 404, sum - 10));
    // 414 less the 5 margins gives 404 for the content, and less the 2 insets gives 400 for each
    // view.
    for (WeiboContentView* v : cell.contentViews)
        EXPECT_EQ(v->frame().width(), 400) << v->getType().toStdString();
}

} // namespace
