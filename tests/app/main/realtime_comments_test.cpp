// The new-comments list on the signed-in home screen's stack against devserver, tapped through the window, for
// the family feed and the baby show's contests (each feed's own manager): the unread entries newest first with
// "more" below them; a tap marks every new comment of that share read (the share's request fails here: nothing
// opens, the marks stand); "more" shows all of them and goes; a swipe deletes one, "清空" clears the feed's list.
#include "main_fixture.h"

#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "Share/CommentListCell.h"
#include "Share/RealtimeCommentViewController.h"

#include "qstring_print.h"

namespace {

OLRealTimeCommentPtr newComment(const char* commentId, const char* shareId, qint64 at, int category, bool read = false)
{
    auto e = std::make_shared<OLRealTimeComment>();
    e->commentId = QString::fromLatin1(commentId);
    e->shareId = QString::fromLatin1(shareId);
    e->shareCategory = category;
    e->commentCreateAt = at;
    e->commentIsRead = read;
    e->commentContent = QStringLiteral("好看");
    e->commentUserName = QStringLiteral("妈妈");
    return e;
}

class RealtimeCommentsTest : public maintest::MainScreenFixture {
protected:
    RealtimeCommentViewController* opened(FYMainViewController* home, int category)
    {
        delegate->showShareRealtimeComment(home, category);
        auto* page = waitForPushed<RealtimeCommentViewController>();
        oltest::drainEvents(); // the feeds' announcements of the comments just added refresh the page first
        return page;
    }
    static QStringList rows(RealtimeCommentViewController* page)
    {
        // What the table shows, once it has taken the list's last change.
        const QList<OLRealTimeCommentPtr> list = page->getRealtimeCommentList();
        if (page->tableView()->numberOfRowsInSection(0) != list.size())
            return {QStringLiteral("(reloading)")};
        QStringList ids;
        for (const OLRealTimeCommentPtr& c : list)
            ids << c->commentId;
        return ids;
    }
    static bool waitRows(RealtimeCommentViewController* page, const QStringList& ids)
    {
        return oltest::waitUntil([&] { return rows(page) == ids; }, 60000);
    }
};

TEST_F(RealtimeCommentsTest, FamilyUnreadFirstATapReadsTheWholeShareMoreShowsAllDeleteAndClear)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    ASSERT_TRUE(shares);
    for (const auto& c : {newComment("c1", "s1", 1000, 0), newComment("c2", "s1", 2000, 0), newComment("c3", "s1", 3000, 0),
                          newComment("c4", "s2", 4000, 0), newComment("c0", "s2", 500, 0, true)})
        shares->addRealTimeComment(c);
    RealtimeCommentViewController* page = opened(home, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows(page), (QStringList{"c4", "c3", "c2", "c1"})) << "the unread ones, newest first";
    EXPECT_EQ(page->tableView()->tableFooterView(), page->viewMoreComment());
    auto* row = qobject_cast<RealtimeCommentCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "realtimeCommentCell");

    // One of the three on s1: all three become read; s2's stays.
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(1, 0));
    EXPECT_TRUE(waitRows(page, {"c4"})) << rows(page).join(',').toStdString();
    EXPECT_EQ(shares->countUnreadRealTimeComment(), 1);

    uitest::tap(page->btnMore());
    EXPECT_TRUE(page->showsAll());
    EXPECT_EQ(rows(page), (QStringList{"c4", "c3", "c2", "c1", "c0"})) << "all of them, newest first";
    EXPECT_NE(page->tableView()->tableFooterView(), page->viewMoreComment()) << "the footer goes";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the table lets its former footer go

    uitest::swipeToDelete(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    EXPECT_TRUE(waitRows(page, {"c3", "c2", "c1", "c0"})) << rows(page).join(',').toStdString();
    uitest::tap(page->btnClear());
    EXPECT_TRUE(waitRows(page, {}));
    EXPECT_TRUE(shares->getRealTimeCommentList().isEmpty());
}

TEST_F(RealtimeCommentsTest, TheContestCategoryReadsMarksDeletesAndClearsTheBabyShowsList)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    ASSERT_TRUE(contests);
    for (const auto& c : {newComment("b1", "e1", 1000, 4), newComment("b2", "e1", 2000, 4), newComment("b3", "e2", 3000, 4)})
        contests->addReadTimeComment(c);
    RealtimeCommentViewController* page = opened(home, 4);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows(page), (QStringList{"b3", "b2", "b1"})) << "the contest comments are listed";

    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(2, 0));
    EXPECT_TRUE(waitRows(page, {"b3"})) << rows(page).join(',').toStdString();
    EXPECT_EQ(contests->countUnreadRealTimeComment(), 1) << "the entry's comments are read in the contests' list";

    uitest::swipeToDelete(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    EXPECT_TRUE(waitRows(page, {}));
    EXPECT_EQ(contests->getRealTimeCommentList().size(), 2);
    uitest::tap(page->btnClear());
    EXPECT_TRUE(contests->getRealTimeCommentList().isEmpty()) << "the contests' list can be cleared";
}

TEST_F(RealtimeCommentsTest, AnotherCategoryListsNothing)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    OLFactory::GetInstance()->shareManager()->addRealTimeComment(newComment("c1", "s1", 1000, 0));
    RealtimeCommentViewController* page = opened(home, 3);
    ASSERT_TRUE(page);
    EXPECT_EQ(rows(page), QStringList());
    uitest::tap(page->btnClear());
    EXPECT_EQ(OLFactory::GetInstance()->shareManager()->getRealTimeCommentList().size(), 1) << "clearing touches no feed";
}

TEST(RealtimeCommentMessages, ByTheServicesCode)
{
    EXPECT_EQ(RealtimeCommentViewController::shareErrorMessage(79000002, "x"), "此内容被多人举报，相关的内容无法进行查看");
    EXPECT_EQ(RealtimeCommentViewController::shareErrorMessage(79000001, "x"), "此内容已经被删除,，相关的内容无法进行查看");
    EXPECT_EQ(RealtimeCommentViewController::shareErrorMessage(500, "网络无法连接"), "网络无法连接");
}

} // namespace
