// The share cell's "更多评论" footer in the share list table, tapped through the window: which shares carry it, the
// share's own page it opens (category by role).
#include "feed_table_support.h"

#include "Share/NewShareCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"

using namespace feedtable;

namespace {

class FeedMoreComments : public TableFixture {
protected:
    void SetUp() override
    {
        UIImage::addResourceFolder(QStringLiteral(OL_SOURCE_DIR "/resources/images")); // the arrows are compared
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
