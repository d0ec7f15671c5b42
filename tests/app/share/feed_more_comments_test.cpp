// The share cell's "更多评论" footer in the share list table, tapped through the window: which shares carry it, the
// share's own page it opens (category by role), and the row it brings back once every comment is shown.
#include "feed_table_support.h"
#include "clone_paths.h"

#include "Share/NewShareCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"

#include "ol_test_wait.h"

using namespace feedtable;

namespace {

class FeedMoreComments : public TableFixture {
protected:
    void SetUp() override
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); // the arrows are compared
        TableFixture::SetUp();
    }
    NewShareCell* shareCell(int row) const
    {
        return qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, row)));
    }
    // The footer of the share cell in ROW, when a person can see it.
    UIButton* footerOf(int row) const
    {
        NewShareCell* cell = shareCell(row);
        if (!cell)
            return nullptr;
        QPoint at;
        return uitest::touchPoint(cell->btnMoreComment, &at) ? cell->btnMoreComment : nullptr;
    }
};

// Whether BUTTON shows the picture NAME (the expand and collapse arrows differ in their pixels).
bool shows(UIButton* button, const char* name)
{
    const QImage want = UIImage::imageNamed(QString::fromLatin1(name)).pixmap().toImage();
    return !want.isNull() && button->currentImage().pixmap().toImage() == want;
}

} // namespace

TEST_F(FeedMoreComments, FooterOnListSharesWithElevenCommentsOpensTheSharesPage)
{
    struct Case {
        int role;
        int comments;
        bool footer;
        int category; // of the page the footer opens
    };
    const Case cases[] = {
        {0, 11, true, 0},   // family
        {0, 10, false, 0},  // ten fit in the list
        {9, 11, true, 7},   // message board
        {20, 12, true, 7},  // hot mom
        {7, 11, false, 0},  // anonymous: the list shows no comments
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << ", " << c.comments << " comments");
        const OLSharePtr s = share(c.role, c.comments);
        show({s});
        navigation.routes.clear();
        const CGFloat plain = CGRectGetMaxY(OLShareNewUI::NewPraiseListRect(*s));
        EXPECT_EQ(OLShareNewUI::rowHeight(*s, false), plain + (c.footer ? ShareStyle::kCellMoreCommentHeight : 0))
            << "the row makes room for the footer, and only for it";
        UIButton* footer = footerOf(0);
        ASSERT_EQ(footer != nullptr, c.footer);
        if (!footer)
            continue;
        EXPECT_EQ(footer->currentTitle(), QStringLiteral("更多评论"));
        EXPECT_TRUE(shows(footer, "share_icon_more_comment_expand"));
        uitest::tap(footer);
        EXPECT_EQ(navigation.routes, QStringList{QStringLiteral("share  %1 %2").arg(s->shareId()).arg(c.category)});
    }
}

TEST_F(FeedMoreComments, ASharesOwnPageHasNoFooter)
{
    open([](NewShareListViewController* t) { t->setShowShareDetail(true); });
    const OLSharePtr s = share(0, 11);
    show({s});
    NewShareCell* cell = shareCell(0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->btnMoreComment->isHidden());
}

TEST_F(FeedMoreComments, FooterWithEveryCommentShownBringsTheSharesRowBack)
{
    QList<OLSharePtr> shares;
    for (int i = 0; i < 8; ++i)
        shares << share(0, 0);
    const OLSharePtr shown = share(0, 11);
    OLShareUI::setCurrentCommentListCount(*shown, 11); // its page revealed all of them
    shares << shown;
    show(shares);
    ASSERT_EQ(rowTypes(), QString(9, QLatin1Char('0')) + QString(11, QLatin1Char('1')));
    UITableView* tv = table->tablView;
    ASSERT_GT(CGRectGetMaxY(tv->rectForRowAtIndexPath(NSIndexPath(0, 8))), tv->bounds().height())
        << "the row lies below the first screen";
    // A finger brings the share's row to the top of the table.
    tv->scrollToRowAtIndexPath(NSIndexPath(0, 8), UITableViewScrollPositionTop, false);
    window->layoutTreeIfNeeded();
    ASSERT_LT(CGRectGetMaxY(tv->rectForRowAtIndexPath(NSIndexPath(0, 8))), tv->contentOffset().y() + tv->bounds().height());
    UIButton* footer = footerOf(8);
    ASSERT_TRUE(footer);
    EXPECT_TRUE(shows(footer, "share_icon_more_comment_collapse"));

    uitest::tapFound([this] { return footerOf(8); });
    EXPECT_TRUE(navigation.routes.isEmpty()) << "nothing more to open";
    const auto rowEnd = [tv] { return CGRectGetMaxY(tv->rectForRowAtIndexPath(NSIndexPath(0, 8))); };
    const auto tableEnd = [tv] { return tv->contentOffset().y() + tv->bounds().height(); };
    EXPECT_TRUE(oltest::waitUntil([&] { return tableEnd() == rowEnd(); }, 5000))
        << "the share's row ends at the table's bottom; the table ends at " << tableEnd() << ", the row at " << rowEnd();
}
