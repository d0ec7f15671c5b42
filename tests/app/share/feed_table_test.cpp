// The share list table on a window: the rows built from the shares (per role, detail mode, the table's shared
// comment counter and its paging), the cells and their separator line, taps on rows, the long-press menus by
// author, and where a link of a row may lead.
#include "feed_table_support.h"
#include "pull_driving.h"

#include "Common/BaseViewController.h"
#include "Share/FamilyCommentCell.h"
#include "Share/OLFeedLinks.h"
#include "Share/ShareStyle.h"
#include "uikit/UIClock.h"

#include <QDesktopServices>
#include <QScroller>

#include "ol_test_wait.h"

using namespace feedtable;

namespace {

// An empty subclass: the suite gets its own name while the setup and the helpers stay in the
// support header.
class FeedTable : public TableFixture {};

// Records the addresses handed to the desktop for a scheme.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers the slot by its name for the whole process: from here QDesktopServices::openUrl()
    // on this scheme calls open() instead of starting a desktop program, so a test can dial
    // without any call being placed.
    explicit UrlRecorder(const QString& scheme) : m_scheme(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }
    // Hands the scheme back to the desktop, also when a failed ASSERT leaves the test early, so
    // the recorder acts just for the test that made it.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QStringList opened;
public slots:
    // Qt finds this by name at run time, so it must stay a slot taking one QUrl, and renaming it
    // means changing the string in the constructor too. This is why the class has Q_OBJECT and the
    // .moc include ends the file.
    void open(const QUrl& url) { opened << url.toString(); }

private:
    QString m_scheme;
};

} // namespace

// The rows are read from shareCommentList() right after setShareList(); no window is needed to
// build them.
TEST_F(FeedTable, RowsFollowTheRoleTheModeAndTheSharedCounter)
{
    struct Case {
        const char* name;
        bool detail;
        QList<OLSharePtr> shares;
        // One digit per row from the top: 0 is a share, 2 the order row between a share and its
        // comments, 1 a comment.
        QString types;
    };
    // In the baby-show case the first share reads 0, 2 and five 1s, the second 0, 2 and seventy
    // 1s: the counter that the first share lowers to 5 must not cut the second one short.
    const Case cases[] = {
        {"family share with 3 comments: no order row", false, {share(0, 3)}, "0111"},
        {"anonymous share in the feed: no comments", false, {share(7, 3)}, "0"},
        {"anonymous share on its page", true, {share(7, 3)}, "02111"},
        {"two baby-show shares: 5 lowers the counter, then all 70", false, {share(4, 5), share(4, 70)}, "021111102" + QString(70, '1')},
        {"unknown share: no comments", false, {share(0, 2, kOther, -1)}, "0"},
        {"empty list", false, {}, ""},
    };
    for (const Case& c : cases) {
        // The comment counter belongs to the controller, so each case takes a new one; a reused
        // controller would carry the count left by the case before.
        auto* fresh = new NewShareListViewController;
        fresh->setShowShareDetail(c.detail);
        fresh->setShareList(c.shares);
        QString types;
        for (const OFShareItem& item : fresh->shareCommentList())
            types += QString::number(item.type);
        // EXPECT rather than ASSERT: a failed case goes on to the delete below and to the other
        // cases.
        EXPECT_EQ(types, c.types) << c.name;
        delete fresh;
    }
}

// The deleted and the unknown share keep one row each, so a share's place in the list does not
// shift, but both use the placeholder cell. The family share after them gives rows 2 and 3, which
// shows that ordinary cells still follow.
TEST_F(FeedTable, PlaceholderRowsAndTheirHeights)
{
    const OLSharePtr gone = share(0);
    gone->setDeleted(true);
    const OLSharePtr unknown = share(0, 0, kOther, -1);
    const OLSharePtr family = share(0, 1);
    show({gone, unknown, family});
    ASSERT_EQ(rowTypes(), "0001");
    auto labelOf = [this](int row) {
        UITableViewCell* cell = table->tablView->cellForRowAtIndexPath(NSIndexPath(0, row));
        EXPECT_EQ(cell ? cell->reuseIdentifier() : QString(), "UnknownShareCell") << row;
        auto* label = cell ? qobject_cast<UILabel*>(cell->contentView()->viewWithTag(9)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(labelOf(0), "此动态已经被删除!");
    EXPECT_EQ(labelOf(1), "");
    // Both placeholders have the one fixed height, with or without a text.
    for (int row : {0, 1})
        EXPECT_EQ(table->tablView->rectForRowAtIndexPath(NSIndexPath(0, row)).height(), ShareStyle::kUnknownShareHeight);
    EXPECT_EQ(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 2))->reuseIdentifier(), "NewShareCell");
    EXPECT_EQ(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 3))->reuseIdentifier(), "FamilyCommentCell");

    // Tapping the deleted share's row does nothing.
    uitest::tapRow(table->tablView, NSIndexPath(0, 0));
    EXPECT_TRUE(navigation.routes.isEmpty());
    EXPECT_TRUE(listDelegate.calls.isEmpty());
}

// The share has 120 comments and the page shows them in steps of 50: first 50, then 100, then 120,
// because the last step has only 20 left to add.
TEST_F(FeedTable, DetailPageRevealsFiftyMoreCommentsNearItsEnd)
{
    const OLSharePtr s = share(4, 120);
    // The page appears with its share, as a screen shows it.
    open([&](NewShareListViewController* t) {
        // The mode is set before the list, since the rows depend on it: outside the detail mode a
        // baby-show share lists its comments without these steps, as the case with 70 comments
        // above shows.
        t->setShowShareDetail(true);
        t->setShareList({s});
    });
    UITableView* t = table->tablView;
    // The 2 taken off are the share's own row and the order row, so 52 rows count as 50 comments.
    auto comments = [this] { return table->shareCommentList().size() - 2; };
    ASSERT_EQ(comments(), 50);
    t->setContentOffset(CGPoint(0, 100));
    EXPECT_EQ(comments(), 50) << "far from the end nothing more shows";
    for (int expected : {100, 120}) {
        // Content height less frame height is the lowest resting offset. It is worked out anew in
        // each round, because the comments revealed by the round before have made the content
        // longer.
        t->setContentOffset(CGPoint(0, t->contentSize().height() - t->frame().height()));
        EXPECT_EQ(comments(), expected);
    }
    // One more scroll to the end, with nothing left to reveal: the count must stay at 120 and not
    // run past the comments the share has.
    t->setContentOffset(CGPoint(0, t->contentSize().height() - t->frame().height()));
    EXPECT_EQ(comments(), 120) << "all are shown";
}

TEST_F(FeedTable, SeparatorAboveAShare)
{
    const OLSharePtr announcement = share(7, 0, kOther, 19);
    announcement->setAnnouncement(std::make_shared<OLAnnouncement>());
    // Two taken-down shares are needed: one goes under a plain share, where the line is hidden,
    // and both together show that between two of the same kind the line returns.
    const OLSharePtr takenDown = share(0);
    takenDown->setStatus(4);
    const OLSharePtr takenDown2 = share(0);
    takenDown2->setStatus(4);
    struct Case {
        const char* name;
        QList<OLSharePtr> shares;
        // The line belongs to the lower of two neighbours, so each case puts the share in question
        // last and only that row is checked.
        bool shown; // on the last row
    };
    const Case cases[] = {
        {"first row", {share(0)}, false},
        {"under a share", {share(0), share(0)}, true},
        {"under comments", {share(0, 1), share(0)}, true},
        {"under an announcement", {announcement, share(0)}, false},
        {"taken down under a plain share", {share(0), takenDown}, false},
        {"both taken down", {takenDown, takenDown2}, true},
    };
    for (const Case& c : cases) {
        show(c.shares);
        const NSIndexPath last(0, table->shareCommentList().size() - 1);
        // The last row is brought on screen first, because a table view hands out cells just for
        // rows it shows; under a tall share the cell could otherwise be null.
        table->tablView->scrollToRowAtIndexPath(last, UITableViewScrollPositionBottom, false);
        auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(last));
        ASSERT_TRUE(cell) << c.name;
        EXPECT_EQ(!cell->viewSeprator->isHidden(), c.shown) << c.name;
    }
}

TEST_F(FeedTable, TapsOnShareAndCommentRows)
{
    const OLSharePtr family = share(0, 2);
    // Makes row 1 one's own comment, the one whose tap offers the deletion at the end of the test.
    family->commentList()[0]->setUserId(kOwn);
    const OLSharePtr anonymous = share(7);
    const OLSharePtr takenDown = share(0, 1);
    takenDown->setStatus(4);
    const OLSharePtr reported = share(0, 1);
    reported->commentList()[0]->setType(9);
    show({family, anonymous, takenDown, reported});
    // Rows by index: 0 the family share with comments 1 and 2, 3 the anonymous share without
    // comments, 4 the taken-down share with comment 5, 6 the last share with its reported comment
    // 7. The taps below rely on these numbers.
    ASSERT_EQ(rowTypes(), "01100101");

    uitest::tapRow(table->tablView, NSIndexPath(0, 0));
    EXPECT_TRUE(navigation.routes.isEmpty()) << "a family share's row opens nothing";

    uitest::tapRow(table->tablView, NSIndexPath(0, 3));
    // The route carries an empty field between the two spaces, then the share's id and its role,
    // 7. The delegate is asked as well, which the next step uses.
    EXPECT_EQ(navigation.routes, QStringList{"share  " + anonymous->shareId() + " 7"});
    EXPECT_EQ(listDelegate.calls, QStringList{"detail " + anonymous->shareId()});
    navigation.routes.clear();
    listDelegate.calls.clear();
    // The delegate now refuses. The calls are not cleared after this tap, so the check for an
    // empty list further down also proves that a refused tap records nothing.
    listDelegate.prepareDetail = false;
    uitest::tapRow(table->tablView, NSIndexPath(0, 3));
    EXPECT_TRUE(navigation.routes.isEmpty()) << "the screen may stop it";

    // Comments of a taken-down share and reported comments take no tap.
    uitest::tapRow(table->tablView, NSIndexPath(0, 5));
    uitest::tapRow(table->tablView, NSIndexPath(0, 7));
    EXPECT_TRUE(listDelegate.calls.isEmpty());
    EXPECT_TRUE(uitest::alertMessages().isEmpty());

    // One's own comment offers its deletion.
    uitest::tapRow(table->tablView, NSIndexPath(0, 1));
    auto* sheet = qobject_cast<UIActionSheet*>(topSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shownButtonTitles(), (QStringList{"删除", "取消"}));
    uitest::tapSheetButton(sheet, QStringLiteral("删除"));
    // A comment's deletion is recorded with two ids, the share's and the comment's; a share's own
    // deletion has just the first.
    EXPECT_EQ(listDelegate.calls, QStringList{"delete " + family->shareId() + " " + family->commentList()[0]->commentId()});
}

TEST_F(FeedTable, LongPressMenusByAuthor)
{
    // With the fake clock time moves only through advance(), so the limit of a long press can be
    // tested to the millisecond and without waiting.
    UIClock::setFake(true);
    const OLSharePtr mine = share(0, 2, kOwn);
    // The second comment becomes one's own while the first stays someone else's, so one share
    // covers both menus for comments.
    mine->commentList()[1]->setUserId(kOwn);
    const OLSharePtr theirs = share(0, 1, kOther);
    // A reported comment takes no tap, yet a long press on it must still open a menu; row 4 checks
    // this.
    theirs->commentList()[0]->setType(9);
    const OLSharePtr takenDown = share(0, 0, kOther);
    takenDown->setStatus(4);
    // The menu is installed when the view appears.
    open([](NewShareListViewController* t) { t->setAllowReport(true); });
    show({mine, theirs, takenDown});
    // Rows by index: 0 my share with comments 1 and 2, 3 someone's share with comment 4, 5 the
    // taken-down share.
    ASSERT_EQ(rowTypes(), "011010");
    const QString c0 = mine->commentList()[0]->commentId();
    struct Case {
        const char* name;
        int row;
        QStringList buttons;
        // Written as the action, the share's id and the comment's id, with "-" for the last when
        // the press was on the share itself.
        QString first; // what the first button sends
    };
    const Case cases[] = {
        {"someone's comment on my share", 1, {"举报", "不让他参与评论", "删除Ta的评论", "取消"}, "report " + mine->shareId() + " " + c0},
        {"my comment on my share", 2, {"举报", "取消"}, "report " + mine->shareId() + " " + mine->commentList()[1]->commentId()},
        {"my share", 0, {"举报", "取消"}, "report " + mine->shareId() + " -"},
        {"someone's share", 3, {"举报", "不看他发的内容", "取消"}, "report " + theirs->shareId() + " -"},
        {"a reported comment on someone's share", 4, {"举报", "不看他发的内容", "取消"},
         "report " + theirs->shareId() + " " + theirs->commentList()[0]->commentId()},
    };
    for (const Case& c : cases) {
        listDelegate.calls.clear();
        UITableViewCell* cell = table->tablView->cellForRowAtIndexPath(NSIndexPath(0, c.row));
        ASSERT_TRUE(cell) << c.name;
        {
            // The braces end the touch before the sheet is used, so the finger is lifted by the
            // time a button is tapped.
            uitest::Touch hold(cell);
            // 599 ms must open nothing and the next one, making 600, must open the menu: together
            // they fix the limit from both sides.
            UIClock::advance(599);
            EXPECT_EQ(topSheet(), nullptr) << c.name << ": a shorter press is no long press";
            UIClock::advance(1);
        }
        auto* sheet = qobject_cast<UIActionSheet*>(topSheet());
        ASSERT_TRUE(sheet) << c.name;
        EXPECT_EQ(sheet->shownButtonTitles(), c.buttons) << c.name;
        uitest::tapSheetButtonAtIndex(sheet, 0);
        EXPECT_EQ(listDelegate.calls, QStringList{c.first}) << c.name;
    }
    // The other actions of someone's comment on my share.
    for (const auto& [title, sent] : {std::pair{"不让他参与评论", "block"}, std::pair{"删除Ta的评论", "delete"}}) {
        // Each round presses row 1 again, because a chosen button closes the sheet.
        listDelegate.calls.clear();
        {
            uitest::Touch hold(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 1)));
            UIClock::advance(600);
        }
        auto* sheet = qobject_cast<UIActionSheet*>(topSheet());
        ASSERT_TRUE(sheet);
        uitest::tapSheetButton(sheet, QString::fromUtf8(title));
        EXPECT_EQ(listDelegate.calls, QStringList{QString::fromUtf8(sent) + " " + mine->shareId() + " " + c0});
        EXPECT_FALSE(table->tablView->indexPathForSelectedRow().isValid()) << "the pressed row is no longer selected";
    }
    // A taken-down share has no menu.
    {
        uitest::Touch hold(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 5)));
        UIClock::advance(600);
    }
    EXPECT_EQ(topSheet(), nullptr);
    UIClock::setFake(false);
}

TEST_F(FeedTable, CellsGetTheDeleteRightAndPraiseAsksForALogin)
{
    // Set before the list is shown, so that the cell already has the right when it is read below.
    table->setAllowDeleteShare(true);
    const OLSharePtr board = share(9, 0, kOther);
    show({board});
    auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->allowDeleteShare());
    // The share was written by kOther, so the button is visible through the table's right and not
    // through authorship.
    EXPECT_FALSE(cell->btnDelete->isHidden()) << "the board's owner deletes any entry";
    uitest::tap(cell->btnDelete);
    auto* sheet = qobject_cast<UIActionSheet*>(topSheet());
    ASSERT_TRUE(sheet);
    uitest::tapSheetButton(sheet, QStringLiteral("删除"));
    EXPECT_EQ(listDelegate.calls, QStringList{"delete " + board->shareId()});

    const OLSharePtr family = share(0);
    show({family});
    // The cell is looked up again after the new list; the earlier pointer belongs to the board's
    // row and may no longer stand for row 0.
    cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(cell);
    listDelegate.calls.clear();
    uitest::tap(cell->btnPraise);
    // One tap does both: it leads to the login with its message and still reports the praise to
    // the delegate.
    EXPECT_EQ(navigation.routes, QStringList{"login 登录后就可以投票了啦~"});
    EXPECT_EQ(listDelegate.calls, QStringList{"praise " + family->shareId()});
}

TEST_F(FeedTable, PullControlsRefreshAndAskForMore)
{
    // A list longer than the screen, so that the rows can be pulled past either end.
    QList<OLSharePtr> shares;
    for (int i = 0; i < 6; ++i)
        shares << share(4, 5);
    show(shares);
    // Each share has five comments, so the shared counter has come down to 5; the end of the test
    // builds on this value.
    EXPECT_EQ(table->currentCommentsCount(), 5u);
    ASSERT_TRUE(table->refreshHeader() && table->refreshFooter());
    EXPECT_EQ(table->refreshHeader()->statusLabel()->text(), "下拉可以刷新");
    EXPECT_EQ(table->refreshFooter()->statusLabel()->text(), "上拉加载更多");
    uitest::pull(table->tablView, 200, table->refreshHeader());
    // The delegate is called some time after the finger lifts, so the test waits for the call, at
    // most five seconds, instead of checking at once.
    ASSERT_TRUE(oltest::waitUntil([&] { return listDelegate.calls.contains("refresh"); }, 5000));
    EXPECT_EQ(table->refreshHeader()->statusLabel()->text(), "正在刷新");
    // Setting the very same list is enough to end the refreshing: its arrival counts, not a change
    // in its contents.
    table->setShareList(table->shareList());
    EXPECT_EQ(table->refreshHeader()->statusLabel()->text(), "下拉可以刷新") << "a new list ends the refreshing";

    listDelegate.calls.clear();
    UITableView* t = table->tablView;
    // The rows are still springing back after the pull; an offset set during that movement would
    // be overwritten by it.
    ASSERT_TRUE(oltest::waitUntil([t] { return QScroller::scroller(t)->state() == QScroller::Inactive; }, 5000)) << "the rows are back";
    t->setContentOffset(CGPoint(0, t->contentSize().height() - t->frame().height()));
    uitest::pull(t, -200, table->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return listDelegate.calls.contains("more"); }, 5000));
    EXPECT_EQ(table->refreshFooter()->statusLabel()->text(), "正在加载");
    // Asking for more raises the counter at once, 5 + 50 = 55, before any answer arrives.
    EXPECT_EQ(table->currentCommentsCount(), 55u) << "grown by 50 though no share came";
}

// The list changes while a finger holds it past an end (comments fetched after a page, a notice): the pull stands,
// and lifting the finger still refreshes or loads.
TEST_F(FeedTable, AListChangedDuringAPullKeepsThePull)
{
    QList<OLSharePtr> shares;
    for (int i = 0; i < 6; ++i)
        shares << share(4, 5);
    show(shares);
    UITableView* t = table->tablView;
    // Passed to pull(), which runs it while the finger still holds the list. It sets the same
    // shares, the step that ends a refresh in the test above, so it is the change most likely to
    // break a pull.
    const auto listChanges = [this] { table->setShareList(table->shareList()); };
    uitest::pull(t, 200, table->refreshHeader(), listChanges);
    EXPECT_TRUE(oltest::waitUntil([&] { return listDelegate.calls.contains("refresh"); }, 5000)) << "the pull-down refreshes";
    // Ends the refreshing that the first half began, so the pull at the other end starts from an
    // idle list.
    table->setShareList(table->shareList());

    listDelegate.calls.clear();
    ASSERT_TRUE(oltest::waitUntil([t] { return QScroller::scroller(t)->state() == QScroller::Inactive; }, 5000));
    t->setContentOffset(CGPoint(0, t->contentSize().height() - t->frame().height()));
    uitest::pull(t, -200, table->refreshFooter(), listChanges);
    EXPECT_TRUE(oltest::waitUntil([&] { return listDelegate.calls.contains("more"); }, 5000)) << "the pull-up loads more";
}

// A link's value comes from outside: only a number is dialled and only a web address opens.
TEST_F(FeedTable, LinksOpenOnlyPhoneNumbersAndWebAddresses)
{
    // Stands in for the desktop's dialler until the test ends, so the numbers arrive here.
    UrlRecorder tel(QStringLiteral("tel"));
    struct Case {
        const char* href;
        QStringList dialled;
        QStringList routes;
    };
    // The digit before the first colon chooses the action: 1 opens a user's shares, 2 dials, 3
    // opens a web page. The long number has 21 characters, one over the limit, and a "tel:"
    // address under 3 must not slip through to the dialler.
    const Case cases[] = {
        {"2:13800138000", {"tel:13800138000"}, {}},
        {"2:+86-10-12345678", {"tel:+86-10-12345678"}, {}},
        {"2:123456789012345678901", {}, {}},
        {"2:10086;rm -rf", {}, {}},
        {"2:10086?body=x", {}, {}},
        {"2:", {}, {}},
        {"3:https://127.0.0.1/topic", {}, {"web https://127.0.0.1/topic"}},
        {"3:javascript:alert(1)", {}, {}},
        {"3:file:///etc/passwd", {}, {}},
        {"3:tel:10086", {}, {}},
        {"1:30007", {}, {"shares 30007"}},
    };
    for (const Case& c : cases) {
        tel.opened.clear();
        navigation.routes.clear();
        OLFeedOpenLink(table, QString::fromUtf8(c.href));
        // Both lists are checked in each case, so a refused number may not turn up as a page
        // either, nor a page as a call.
        EXPECT_EQ(tel.opened, c.dialled) << c.href;
        EXPECT_EQ(navigation.routes, c.routes) << c.href;
    }
}

#include "feed_table_test.moc"
