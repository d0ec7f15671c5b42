// The comment bar under the share list table, tapped and typed through the window: it opens for a share or an
// answer with its placeholder, scrolls the answered comment just above itself, covers the rows with a mask that
// closes it, and hands a typed text to the screen.
#include "feed_table_support.h"

using namespace feedtable;

namespace {

class FeedInlineComment : public TableFixture {
protected:
    // Without an input controller this gives an empty text, so a comparison fails plainly instead
    // of reading through a null pointer.
    QString placeholder() const { return table->inputController() ? table->inputController()->placeHolderLabel->text() : QString(); }
    // A share's page keeps its bar visible while nothing is being answered, so a visible bar does
    // not mean an open one: the mask must hang in a view as well.
    bool barOpen() const { return !table->viewSearch->isHidden() && table->btnMask() && table->btnMask()->superview(); }
    // The input controller is read unchecked, so the bar must have been opened before. The Return
    // key sends what was typed.
    void typeAndSend(const QString& text)
    {
        uitest::type(table->inputController()->textView, text);
        uitest::press(Qt::Key_Return);
    }
};

} // namespace

TEST_F(FeedInlineComment, CommentButtonOpensTheBarAndTheMaskClosesIt)
{
    const OLSharePtr s = share(0, 3);
    show({s});
    EXPECT_TRUE(table->viewSearch->isHidden()) << "closed until a comment starts";
    auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(cell);
    uitest::tap(cell->btnComment);
    ASSERT_TRUE(barOpen());
    EXPECT_EQ(placeholder(), "评论");
    EXPECT_EQ(table->selectedShare(), s);
    // The whole list is compared, so a repeated report or a call of another kind fails here too.
    EXPECT_EQ(listDelegate.calls, QStringList{"bar on"});
    EXPECT_EQ(table->btnMask()->frame().height(), table->viewSearch->frame().y()) << "the mask covers what is above the bar";

    uitest::tap(table->btnMask());
    EXPECT_FALSE(barOpen());
    EXPECT_TRUE(table->viewSearch->isHidden());
    EXPECT_FALSE(listDelegate.calls.contains(QStringLiteral("comment"))) << "closing sends nothing";

    // Answering a comment after the bar was closed opens it again.
    uitest::tapRow(table->tablView, rowOf(s->commentList().at(1)));
    EXPECT_TRUE(barOpen());
    EXPECT_EQ(placeholder(), "回复B");
}

TEST_F(FeedInlineComment, AnsweringTheLastCommentScrollsItAboveTheBarAndSends)
{
    QList<OLSharePtr> shares;
    for (int i = 0; i < 6; ++i)
        shares << share(0, 3);
    show(shares);
    const OLCommentPtr answered = shares.last()->commentList().last();
    const NSIndexPath row = rowOf(answered);
    // Puts the row at the table's bottom edge without animation, so that it can be tapped at once
    // and stands where the bar will rise.
    table->tablView->scrollToRowAtIndexPath(row, UITableViewScrollPositionBottom, false);
    uitest::tapRow(table->tablView, row);
    ASSERT_TRUE(barOpen());
    EXPECT_EQ(placeholder(), "回复B");
    EXPECT_EQ(table->selectedComment(), answered);
    // The answered comment's bottom stands at the bar's top.
    const CGRect r = table->tablView->rectForRowAtIndexPath(row);
    // A row's rectangle counts from the top of the content. Taking off the scroll offset and
    // adding the table's own top puts it on the bar's scale: a row ending at 900, scrolled by 500
    // in a table at 60, ends at 460.
    const CGFloat bottomOnScreen = CGRectGetMaxY(r) - table->tablView->contentOffset().y() + table->tablView->frame().y();
    EXPECT_NEAR(bottomOnScreen, table->viewSearch->frame().y(), 1);

    typeAndSend(QStringLiteral("  "));
    EXPECT_TRUE(barOpen()) << "a blank text is not sent";
    typeAndSend(QStringLiteral("谢谢"));
    // The filter drops the "bar on" entries. One entry left over shows that the blank text sent
    // nothing and that its blanks did not end up in the text sent later.
    EXPECT_EQ(listDelegate.calls.filter(QStringLiteral("comment")),
              QStringList{QStringLiteral("comment %1 %2 谢谢").arg(shares.last()->shareId(), answered->commentId())});
    EXPECT_FALSE(barOpen());
    EXPECT_EQ(table->selectedComment(), nullptr);
    EXPECT_EQ(placeholder(), "评论");
    EXPECT_EQ(table->selectedShare(), shares.last()) << "the share stays selected";
}

TEST_F(FeedInlineComment, AnsweringAHighCommentDoesNotScroll)
{
    const OLSharePtr s = share(0, 2);
    show({s});
    uitest::tapRow(table->tablView, rowOf(s->commentList().first()));
    ASSERT_TRUE(barOpen());
    EXPECT_EQ(table->tablView->contentOffset().y(), 0);
}

TEST_F(FeedInlineComment, FloorPlaceholderOnAnAnonymousSharesPage)
{
    const OLSharePtr s = share(7, 12);
    open([&](NewShareListViewController* t) {
        t->setShowShareDetail(true);
        t->setBShowInputBar(true);
        t->setShareList({s});
    });
    EXPECT_FALSE(table->viewSearch->isHidden()) << "a share's page keeps its bar open";
    EXPECT_EQ(table->selectedShare(), s);
    const OLCommentPtr twelfth = s->commentList().last();
    const NSIndexPath row = rowOf(twelfth);
    table->tablView->scrollToRowAtIndexPath(row, UITableViewScrollPositionBottom, false);
    uitest::tapRow(table->tablView, row);
    // On a share of role 7 the answered comment is named by its floor, here the twelfth, where a
    // family share names the writer.
    EXPECT_EQ(placeholder(), "回复12楼");
    uitest::tap(table->btnMask());
    EXPECT_FALSE(table->viewSearch->isHidden()) << "closing keeps the bar of a share's page";
    EXPECT_EQ(placeholder(), "评论");
}

TEST_F(FeedInlineComment, ScreenMayKeepTheBarClosedAndAnAnonymousShareOpensItsPage)
{
    const OLSharePtr family = share(0, 1);
    const OLSharePtr anonymous = share(7);
    show({family, anonymous});
    listDelegate.prepareComment = false;
    // Row 0 is the family share, row 1 its comment and row 2 the anonymous share.
    uitest::tapRow(table->tablView, NSIndexPath(0, 1));
    EXPECT_FALSE(barOpen());
    EXPECT_EQ(table->selectedComment(), family->commentList().first()) << "chosen, though the bar stays closed";

    // With comments allowed again, the bar that stays closed below is due to the anonymous share
    // and not to the screen's refusal.
    listDelegate.prepareComment = true;
    auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 2)));
    ASSERT_TRUE(cell);
    uitest::tap(cell->btnComment);
    EXPECT_FALSE(barOpen());
    // The full list is compared, so the tap on the family comment must not have opened a page
    // either.
    EXPECT_EQ(navigation.routes, QStringList{"share  " + anonymous->shareId() + " 7"});
}
