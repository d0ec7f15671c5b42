// The anonymous feed between two users through devserver: this test process (A) runs the registry with the
// anonymous feed on an offscreen window, an olcore child (B) another user's core. B's post under its alias reaches
// A's newest page; A comments on it from its page, allowing contact; A's report of B's post, refused once by the
// service, shows the service's text and then "已举报"; blocking B's posts reloads the page without them. A's own
// list leads with the share B commented on, and on that share's page the long-press on B's comment offers the
// owner's three actions; a share deleted before A opens it stays on its page as deleted, without the comment strip.
// The random page, reloaded by its segment, shows B's new post.
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnonymShare.h"
#include "Share/NewShareCell.h"
#include "Share/NSString+OLShare.h"
#include "ui_driving.h"
#include "uikit/UIClock.h"
#include "uikit/UIToastView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Local {
    oltest::SipDevServer server{"anonymous feed screens salt"};
    oltest::TempDir root{"ol-anonym-screens"};
    bool ready = false;
    Local()
    {
        if (server.isReady() && root.ok())
            ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

class FeedScreensE2EAnonymous : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        for (UIActionSheet* s : UIActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        window->setRootViewController(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AnonymShareViewController* openFeed()
    {
        AnonymShareViewController* page = makeAnonymShare(0);
        nav = new UINavigationController(page);
        window->setRootViewController(nav);
        window->layoutTreeIfNeeded();
        return page;
    }
    AnonymShareViewController* top() const { return qobject_cast<AnonymShareViewController*>(nav->topViewController()); }
    // The row of PAGE's table whose share (or, with a comment text, whose comment) reads TEXT, or an invalid path.
    static NSIndexPath rowOf(AnonymShareViewController* page, const QString& text, bool comment = false)
    {
        const QList<OFShareItem>& rows = page->shareListController()->shareCommentList();
        for (int i = 0; i < rows.size(); ++i) {
            const OFShareItem& item = rows.at(i);
            if (!comment && item.type == OFShareItem::Share && item.share->content() == text)
                return NSIndexPath(0, i);
            if (comment && item.type == OFShareItem::Comment && item.comment->content() == text)
                return NSIndexPath(0, i);
        }
        return NSIndexPath();
    }
    static UITableViewCell* cellOf(AnonymShareViewController* page, const NSIndexPath& row)
    {
        UITableView* table = page->shareListController()->tablView;
        table->scrollToRowAtIndexPath(row, UITableViewScrollPositionTop, false);
        return table->cellForRowAtIndexPath(row);
    }
    // Taps the row of PAGE whose share reads TEXT near its top, once it is found at the same place twice in a row:
    // a list read that lands meanwhile moves the rows, and a cell found before it may show another share by the
    // time the finger comes down.
    static void tapShare(AnonymShareViewController* page, const QString& text)
    {
        uitest::tapFound(
            [page, text]() -> UIView* {
                const NSIndexPath row = rowOf(page, text);
                return row.isValid() ? cellOf(page, row) : nullptr;
            },
            [](UIView*) { return QPoint(160, 12); });
    }
    UIActionSheet* longPress(AnonymShareViewController* page, const NSIndexPath& row)
    {
        UITableViewCell* cell = cellOf(page, row);
        if (!cell)
            return nullptr;
        UIClock::setFake(true);
        {
            uitest::Touch hold(cell, QPoint(cell->width() - 8, cell->height() / 2));
            UIClock::advance(600);
        }
        UIClock::setFake(false);
        const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
        return sheets.isEmpty() ? nullptr : sheets.last();
    }
    static QStringList toasts(AnonymShareViewController* page)
    {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(page->view()))
            texts << t->text();
        return texts;
    }
    static void clearToasts(AnonymShareViewController* page)
    {
        for (UIToastView* t : UIToastView::toastsIn(page->view()))
            t->removeFromSuperview();
    }
    // B's text post under its alias, answered by the service.
    static void bPosts(oltest::OlcoreChild& b, const std::string& text)
    {
        b.command("anony post - 1 " + text);
        ASSERT_FALSE(b.waitLine("anony post \\S+ 2 0\n").empty()) << b.log();
    }

    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    UINavigationController* nav = nullptr;
};

} // namespace

TEST_F(FeedScreensE2EAnonymous, PostCommentReportAndBlockBetweenTwoUsers)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    AnonymShareViewController* feed = openFeed();

    // B posts under its alias: A's newest page hears of it and shows the row, the alias in its bar, nobody has
    // read it yet.
    b.command("alias 奶茶妹");
    ASSERT_FALSE(b.waitLine("alias ok\n").empty()) << b.log();
    const QString text = QStringLiteral("楼下新开了一家奶茶店");
    bPosts(b, text.toStdString());
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(feed, text).isValid(); }, 30000)) << b.log();
    const OLSharePtr post = feed->shareListController()->shareCommentList().at(rowOf(feed, text).row()).share;
    EXPECT_EQ(post->userId().toStdString(), b.userId());
    EXPECT_EQ(feed->view()->subviews().last(), feed->viewBottom) << "the rows and the buttons stand over the tip";
    // The counts follow the list (they give the share its praise record).
    ASSERT_TRUE(oltest::waitUntil([&] { return post->praise() != nullptr; }, 20000));
    auto* row = qobject_cast<NewShareCell*>(cellOf(feed, rowOf(feed, text)));
    ASSERT_TRUE(row);
    row->setShare(post);
    EXPECT_EQ(row->lblAlias->text(), QStringLiteral("来自:奶茶妹"));
    EXPECT_FALSE(row->lblAlias->isHidden());
    EXPECT_EQ(row->btnReadCount->currentTitle(), QStringLiteral("阅读"));

    // B answers its own post (A hears nothing of it). A opens the post: the page shows B's comment, counts A's read,
    // and A comments, allowing contact.
    b.command("anony comment " + post->objectId().toStdString() + " 就在地铁站旁边");
    ASSERT_FALSE(b.waitLine("anony comment \\S+ \\S+ 0\n").empty()) << b.log();
    tapShare(feed, text);
    AnonymShareViewController* page = top();
    ASSERT_TRUE(page && page != feed);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->share()->shareId(), post->shareId());
    EXPECT_TRUE(oltest::waitUntil([&] { return rowOf(page, QStringLiteral("就在地铁站旁边"), true).isValid(); }, 20000))
        << "the page lists the comments made before it opened";
    ASSERT_TRUE(oltest::waitUntil([&] {
        auto* shown = qobject_cast<NewShareCell*>(cellOf(page, rowOf(page, text)));
        return shown && shown->btnReadCount->currentTitle() == QStringLiteral("1人已读");
    }, 20000)) << "A's read is counted";
    NewShareListViewController* table = page->shareListController();
    ASSERT_TRUE(oltest::waitUntil([&] { return !table->viewSearch->isHidden(); }, 10000)) << "the comment bar is open";
    ASSERT_FALSE(page->viewInputTop->isHidden());
    uitest::tap(page->btnAllowAddFriend);
    EXPECT_TRUE(page->btnAllowAddFriend->isSelected());
    ASSERT_TRUE(table->inputController());
    uitest::type(table->inputController()->textView, QStringLiteral("周末一起去尝尝"));
    uitest::press(Qt::Key_Return);
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(page, QStringLiteral("周末一起去尝尝"), true).isValid(); }, 20000))
        << uitest::alertMessages().join(QLatin1Char(' ')).toStdString();
    const OLCommentPtr mine = table->shareCommentList().at(rowOf(page, QStringLiteral("周末一起去尝尝"), true).row()).comment;
    EXPECT_TRUE(mine->bContact()) << "the comment allows contact";
    nav->popViewControllerAnimated(false);
    window->layoutTreeIfNeeded();

    // A reports B's post: the service refuses once, and A reads why; the second report is taken.
    l.server.post("/test/refuse", {{"key", "Report"}, {"code", "ERROR_00500"}, {"info", "举报太频繁"}});
    UIActionSheet* menu = longPress(feed, rowOf(feed, text));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->shownButtonTitles(), (QStringList{QStringLiteral("举报"), QStringLiteral("不看他发的内容"), QStringLiteral("取消")}));
    uitest::tapSheetButton(menu, QStringLiteral("举报"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !toasts(feed).isEmpty(); }, 20000));
    EXPECT_FALSE(toasts(feed).contains(QStringLiteral("已举报"))) << "a refused report is no report";
    EXPECT_EQ(toasts(feed).size(), 1);
    EXPECT_FALSE(toasts(feed).value(0).isEmpty()) << "the refusal's text";
    clearToasts(feed);
    menu = longPress(feed, rowOf(feed, text));
    ASSERT_TRUE(menu);
    uitest::tapSheetButton(menu, QStringLiteral("举报"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !toasts(feed).isEmpty(); }, 20000));
    EXPECT_EQ(toasts(feed), QStringList{QStringLiteral("已举报")});
    clearToasts(feed);

    // A blocks B's posts: after the confirmation the page reloads without them.
    menu = longPress(feed, rowOf(feed, text));
    ASSERT_TRUE(menu);
    uitest::tapSheetButton(menu, QStringLiteral("不看他发的内容"));
    UIActionSheet* confirm = UIActionSheet::visibleSheets().isEmpty() ? nullptr : UIActionSheet::visibleSheets().last();
    ASSERT_TRUE(confirm && confirm != menu);
    EXPECT_EQ(confirm->title(), QStringLiteral("确认30天内不再看他发布的内容？"));
    uitest::tapSheetButton(confirm, QStringLiteral("确认"));
    ASSERT_TRUE(oltest::waitUntil([&] { return toasts(feed).contains(QStringLiteral("设置成功")); }, 20000))
        << toasts(feed).join(' ').toStdString();
    ASSERT_TRUE(oltest::waitUntil([&] { return !rowOf(feed, text).isValid(); }, 20000)) << "B's post is gone from the page";
    for (const OLSharePtr& s : feed->shareListController()->shareList())
        EXPECT_NE(s->userId().toStdString(), b.userId());
}

TEST_F(FeedScreensE2EAnonymous, OwnListLeadsWithNewCommentsAndADeletedShareStaysDeleted)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    AnonymShareViewController* feed = openFeed();

    // A posts twice; B comments on the older post.
    const QString older = QStringLiteral("今天给孩子报了游泳班"), newer = QStringLiteral("晚饭做了红烧肉");
    for (const QString& t : {older, newer}) {
        ShareTextDataObject data;
        data.msgContent = t;
        feed->publish(1, &data);
        ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(feed, t).isValid(); }, 30000)) << t.toStdString();
    }
    const OLSharePtr olderPost = feed->shareListController()->shareCommentList().at(rowOf(feed, older).row()).share;
    ASSERT_TRUE(oltest::waitUntil([&] { return !olderPost->objectId().isEmpty(); }, 20000));
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();
    b.command("anony comment " + olderPost->objectId().toStdString() + " 游泳好，锻炼身体");
    ASSERT_FALSE(b.waitLine("anony comment \\S+ \\S+ 0\n").empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return anony->countUnreadRealTimeComment() > 0; }, 20000));

    // A's own list, from its button, leads with the commented post though it is the older.
    uitest::tap(feed->btnMine);
    AnonymShareViewController* mine = top();
    ASSERT_TRUE(mine && mine != feed);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(mine, older).isValid() && rowOf(mine, newer).isValid(); }, 20000));
    EXPECT_LT(rowOf(mine, older).row(), rowOf(mine, newer).row());

    // On that post's page the long-press on B's comment offers the owner's three actions.
    tapShare(mine, older);
    AnonymShareViewController* page = top();
    ASSERT_TRUE(page && page != mine);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(page, QStringLiteral("游泳好，锻炼身体"), true).isValid(); }, 20000));
    UIActionSheet* menu = longPress(page, rowOf(page, QStringLiteral("游泳好，锻炼身体"), true));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->shownButtonTitles(), (QStringList{QStringLiteral("举报"), QStringLiteral("不让他参与评论"),
                                                      QStringLiteral("删除Ta的评论"), QStringLiteral("取消")}));
    uitest::tapSheetButton(menu, QStringLiteral("取消"));
    nav->popViewControllerAnimated(false);
    window->layoutTreeIfNeeded();
    // Opening the post read its new comments: the own list is in order again.
    EXPECT_EQ(anony->countUnreadRealTimeComment(), 0);
    EXPECT_LT(rowOf(mine, newer).row(), rowOf(mine, older).row());
    nav->popViewControllerAnimated(false);

    // B posts and deletes the post before A opens it: its page keeps it as deleted, with no comment strip. The
    // deletion's notice makes A's list read again, which would take the post off the list before A's tap: that read
    // waits at the service until A's page has seen the deletion.
    const QString gone = QStringLiteral("这条马上删掉");
    bPosts(b, gone.toStdString());
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(feed, gone).isValid(); }, 30000)) << b.log();
    const OLSharePtr doomed = feed->shareListController()->shareCommentList().at(rowOf(feed, gone).row()).share;
    const std::string userA = OLFactory::GetInstance()->accountManager()->account()->userId().toStdString();
    l.server.get("/test/stall?key=global_list&ms=60000&before=1&user=" + userA);
    struct Release {
        oltest::SipDevServer& server;
        ~Release() { server.get("/test/stall?key=global_list&release=1"); } // the held read, or the hold not taken
    } release{l.server};
    b.command("anony delete " + doomed->shareId().toStdString());
    ASSERT_FALSE(b.waitLine("anony delete ok\n").empty()) << b.log();
    ASSERT_TRUE(rowOf(feed, gone).isValid()) << "A's list still shows B's post";
    tapShare(feed, gone);
    page = top();
    ASSERT_TRUE(page && page != feed);
    ASSERT_EQ(page->share()->shareId(), doomed->shareId()) << "the tap opened B's post";
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([&] { return page->share()->deleted(); }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return page->shareListController()->shareList().size() == 1; }, 5000));
    EXPECT_EQ(page->shareListController()->shareList().first()->shareId(), doomed->shareId()) << "the share stays on its page";
    EXPECT_TRUE(page->viewInputTop->isHidden());
    EXPECT_FALSE(page->shareListController()->initInputView());
}

TEST_F(FeedScreensE2EAnonymous, FilterGivesAWomanThePanelAndAManTheSheet)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    // As in the suite's other tests: the home screen the login brings up is in place before the pages are shown.
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
    ASSERT_TRUE(account);
    const int gender = account->gender();
    AnonymFilterShareViewController* pages = makeAnonymFilterShare();
    nav = new UINavigationController(pages);
    window->setRootViewController(nav);
    window->layoutTreeIfNeeded();
    AnonymShareViewController* hot = pages->anonymHotController();
    uitest::tap(pages->btnHot);

    // A man gets the sheet of the three orders.
    account->setGender(1);
    uitest::tap(pages->btnFilter);
    const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->shownButtonTitles(),
              (QStringList{QStringLiteral("随机"), QStringLiteral("最新"), QStringLiteral("最热"), QStringLiteral("取消")}));
    uitest::tapSheetButton(sheets.first(), QStringLiteral("最新"));
    EXPECT_EQ(hot->para().channel(), 0);

    // A woman gets the panel over the window with her current choice preselected; her choice sets the page.
    account->setGender(0);
    uitest::tap(pages->btnFilter);
    EXPECT_TRUE(UIActionSheet::visibleSheets().isEmpty());
    UIViewController* filter = nullptr;
    for (UIViewController* vc : hot->findChildren<UIViewController*>())
        if (vc->isViewLoaded() && vc->view()->superview() == window.get())
            filter = vc;
    account->setGender(gender);
    ASSERT_TRUE(filter) << "the panel stands over the window";
    EXPECT_TRUE(OLIsScreen(filter, "SelectFilterAllVC", QStringLiteral("SelectFilterAllVC")));
    EXPECT_EQ(window->subviews().last(), filter->view());
    EXPECT_EQ(filter->property("conditionIndex").toInt(), 0);
    EXPECT_EQ(filter->property("orderIndex").toInt(), 1) << "the newest order of the page's channel";
    QObject* target = filter->property("filterTarget").value<QObject*>();
    ASSERT_EQ(target, hot);
    QMetaObject::invokeMethod(target, "filterChosen", Q_ARG(int, 1), Q_ARG(int, 2));
    EXPECT_EQ(hot->para().gender(), 0);
    EXPECT_EQ(hot->para().channel(), 2);
    EXPECT_EQ(filter->view()->superview(), nullptr) << "the panel closes";
}

// The random page lists the posts of the service's current hour: after B posts, A's tap on its segment reloads
// it and B's post is on it, as on the newest page.
TEST_F(FeedScreensE2EAnonymous, ARandomPageReloadShowsBsNewPost)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    // A post in an hour's last minutes could leave the hour's list before A looks: the service's clock starts a
    // new hour then.
    constexpr long long kHourMs = 3600 * 1000;
    const long long now = l.server.get("/test/clock").value("now", 0LL);
    if (now % kHourMs > kHourMs - 5 * 60 * 1000)
        l.server.post("/test/clock", {{"advance_s", (kHourMs - now % kHourMs) / 1000 + 1}});

    AnonymFilterShareViewController* pages = makeAnonymFilterShare();
    nav = new UINavigationController(pages);
    window->setRootViewController(nav);
    window->layoutTreeIfNeeded();
    AnonymShareViewController* random = pages->anonymRandomController();
    ASSERT_TRUE(random);
    const auto lists = [](AnonymShareViewController* page, const QString& text) {
        for (const OLSharePtr& s : page->shareListController()->shareList())
            if (s->content() == text)
                return true;
        return false;
    };

    const QString text = QStringLiteral("这个点还有人在加班吗");
    bPosts(b, text.toStdString());
    ASSERT_TRUE(oltest::waitUntil([&] { return lists(pages->anonymNewController(), text); }, 30000)) << b.log();
    uitest::tap(pages->btnRandom);
    EXPECT_EQ(pages->channel(), 3);
    ASSERT_TRUE(oltest::waitUntil([&] { return lists(random, text); }, 20000)) << "the random page's reload lists B's post";
}
