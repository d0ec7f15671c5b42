// The message box page tapped through the window, over the process's message-box cache and a delegate that
// records where a tap leads: each notice type opens its screen (608 and 609 open nothing), an empty box shows
// its tip in front, the clear menu asks before it clears, and a link in a text notice dials only a phone number
// (digits, "+" and "-", at most 20) and opens only http(s) pages.
#include "Chat/ChatComposer.h"
#include "Chat/MessageBoxCell.h"
#include "Main/OLStoryboards.h"
#include "Manager/OLMessageInfo.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/MessageBoxViewController.h"
#include "Share/OLFeedLinks.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Overrides the calls that open screens, so a tap leaves one line in routes and the message box
// stays in the window for the next tap.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    QStringList routes;
    void showBuddyInfo(UIViewController*, const QString& userId) override { routes << "buddy " + userId; }
    void makeChatUserId(UIViewController*, const QString& userId) override { routes << "chat " + userId; }
    void makeChatGroupId(UIViewController*, const QString& groupId) override { routes << "group chat " + groupId; }
    void showGroupUserList(UIViewController*, const QString& groupId) override { routes << "group members " + groupId; }
    void showFamilySharePage(UIViewController*) override { routes << QStringLiteral("family feed"); }
    // Only the address is kept; the last argument is not recorded, so the tests say nothing about
    // it.
    void showWebView(UIViewController*, const QString& url, const QString&) override { routes << "web " + url; }
    void showShare(UIViewController*, const QString& userId, const OLSharePtr&) override { routes << "shares " + userId; }
};

// The desktop's "tel:" handler, recorded.
class RecordingComposer : public ChatComposer {
public:
    // The list is borrowed, not owned: it must outlive the composer, which the fixture ensures by
    // removing the composer in TearDown.
    explicit RecordingComposer(QStringList* calls) : m_calls(calls) {}
    bool call(const QString& number) override
    {
        *m_calls << number;
        // Reports success to the caller though nothing is dialled.
        return true;
    }

private:
    QStringList* m_calls;
};

// Builds one notice that differs from the others only in its id, type, friend and text. The time
// is the same for all, so it cannot decide the order of the rows.
OLMessageInfoPtr entry(int type, const QString& friendId, const QString& content = QStringLiteral("你好"))
{
    // Counts through the whole process, so no two notices share an id, even across tests.
    static int next = 0;
    auto e = std::make_shared<OLMessageInfo>();
    e->messageInfoId = QString::number(++next);
    e->type = type;
    e->friendId = friendId;
    e->friendName = QStringLiteral("张三");
    e->content = content;
    e->createAt = 1700000000000;
    // Only this type gets a group message. Its group "g77" differs from the friend's id on
    // purpose: the route then shows which of the two the page used.
    if (type == 620) {
        e->message = std::make_shared<OLGroupMessageInfo>();
        e->message->toGroup = QStringLiteral("g77");
    }
    return e;
}

class MessageBoxPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lets the tests check the screen right after a tap instead of waiting for sheets and
        // alerts to slide.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        // In place before any page exists, so no tap can reach the real dialler.
        ChatComposer::setInstance(std::make_unique<RecordingComposer>(&calls));
    }
    void TearDown() override
    {
        // The order matters: the alerts go while the window and the delegate still stand, and the
        // window goes last.
        uitest::dismissAlerts();
        // The cache is one object for the whole process; notices left in it would show up in the
        // next test.
        OLMessageInfoList::getInstance()->reset();
        // The composer points to this fixture's calls, so it has to go before the fixture does.
        ChatComposer::setInstance(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        // Carries out pending deleteLater() calls now, so views of this test do not die in the
        // middle of another one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MessageBoxViewController* shown(const OLMessageInfoArray& entries)
    {
        // The cache is filled before the scene is made, so the page finds its notices when it
        // first loads.
        OLMessageInfoList::getInstance()->setMessageInfoList(entries);
        UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("MessageBox"));
        auto* page = qobject_cast<MessageBoxViewController*>(story->instantiateViewControllerWithIdentifier(QStringLiteral("MessageBoxList")));
        // ASSERT cannot be used in a function that returns a value, so a wrong scene gives null
        // and each test asserts on the result.
        EXPECT_TRUE(page) << "the scene is the message box";
        if (!page)
            return nullptr;
        window->setRootViewController(new UINavigationController(page));
        window->makeKeyAndVisible();
        // Forces the layout now; otherwise the rows would not be in place for the first look or
        // tap.
        window->layoutTreeIfNeeded();
        return page;
    }
    RecordingDelegate delegate;
    QStringList calls;
    std::unique_ptr<UIWindow> window;
};

// One tap per type, with the same friend id 501 throughout. Types 625 and 630 take that id as the
// group, while 620 takes the group from its message and gives "g77".
TEST_F(MessageBoxPage, EachNoticeTypeOpensItsScreen)
{
    const struct {
        int type;
        const char* route; // null: nothing opens
    } cases[] = {{600, "buddy 501"},       {601, "chat 501"},       {606, "family feed"},
                 {608, nullptr},           {609, nullptr},          {620, "group members g77"},
                 {625, "group chat 501"},  {630, "group chat 501"}, {655, "chat 501"}};
    OLMessageInfoArray entries;
    for (const auto& c : cases)
        entries << entry(c.type, QStringLiteral("501"));
    entries << entry(999, QStringLiteral("501")); // a type the box does not keep is not shown
    MessageBoxViewController* page = shown(entries);
    ASSERT_TRUE(page);
    // Ten notices went in and nine rows are expected, in the order of the cases; the loop below
    // uses the index for both.
    ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), NSInteger(std::size(cases)));
    EXPECT_TRUE(page->viewNoMessage()->isHidden());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].type);
        delegate.routes.clear();
        // The rows may be taller together than the window, so each is scrolled into view before
        // the tap.
        page->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(i, 0), UITableViewScrollPositionMiddle, false);
        window->layoutTreeIfNeeded();
        uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(i, 0));
        EXPECT_EQ(delegate.routes, cases[i].route ? QStringList{QString::fromUtf8(cases[i].route)} : QStringList());
    }
}

TEST_F(MessageBoxPage, AnEmptyBoxShowsItsTipInFront)
{
    MessageBoxViewController* page = shown({});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->viewNoMessage()->isHidden());
    // The last subview is drawn on top, so this says that the tip covers the table and not just
    // that it is visible.
    EXPECT_EQ(page->view()->subviews().last(), page->viewNoMessage());
    EXPECT_EQ(page->imageviewNoMessageTip()->center().x(), page->viewNoMessage()->bounds().width() / 2);
    EXPECT_EQ(page->lblNoMessageTip()->text(), "暂无消息");

    // The list comes back: the table in front.
    OLMessageInfoList::getInstance()->setMessageInfoList({entry(600, QStringLiteral("7"))});
    // The page is told to read the cache again after the change; the tip and the table then swap
    // places.
    page->refreshMessageInfoList();
    EXPECT_EQ(page->view()->subviews().last(), page->tableView());
    EXPECT_TRUE(page->viewNoMessage()->isHidden());
}

TEST_F(MessageBoxPage, ClearingAsksFirstAndCancelKeepsTheBox)
{
    MessageBoxViewController* page = shown({entry(600, QStringLiteral("7")), entry(655, QStringLiteral("8"))});
    ASSERT_TRUE(page);
    uitest::tap(page->btnMore());
    QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->shownButtonTitles(), (QStringList{"所有消息设为已读", "清空消息队列", "返回"}));
    // This button must not clear at once: it opens a second question, and the test answers that
    // one with cancel.
    uitest::tapSheetButton(sheets.first(), QStringLiteral("清空消息队列"));
    QList<UIAlertView*> alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->message(), "确认要清空所有消息吗?");
    uitest::tapSheetButton(alerts.first(), QStringLiteral("取消"));
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty());
    // Both places are checked, the rows on the page and the cache behind them, since one could be
    // emptied without the other.
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(OLMessageInfoList::getInstance()->messageInfoList().size(), 2) << "nothing cleared";
}

TEST_F(MessageBoxPage, ATextNoticesLinksDialOnlyNumbersAndOpenOnlyWebPages)
{
    MessageBoxViewController* page = shown({entry(601, QStringLiteral("10000"), QStringLiteral("客服电话 021-12345678"))});
    ASSERT_TRUE(page);
    // The notice's number is a link in its row; a tap on it dials.
    auto* cell = qobject_cast<MessageBoxCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    DTAttributedLabel* content = cell->labelContent;
    // A negative x means that no link was found yet; it ends both loops as soon as a point is set,
    // and the check after them uses the same sign.
    QPoint at(-1, -1);
    // Tries the label point by point, column after column, because the place of the number depends
    // on the font and the wrapping. The first point that answers with a link is the one tapped.
    for (int x = 0; x < int(content->bounds().width()) && at.x() < 0; ++x)
        for (int y = 0; y < int(content->bounds().height()) && at.x() < 0; ++y)
            if (!content->linkAtPoint(CGPointMake(x, y)).isEmpty())
                at = QPoint(x, y);
    ASSERT_GE(at.x(), 0) << "the number is a link";
    uitest::tap(content, at);
    // The tap passes the number alone, without the words before it.
    EXPECT_EQ(calls, QStringList{"021-12345678"});

    // Links whose value is not a number or an http(s) address open nothing.
    calls.clear();
    delegate.routes.clear();
    const struct {
        const char* href;
        // Null means that nothing of this kind may happen, so a case with two nulls is a link that
        // is refused.
        const char* call;
        const char* route;
    } links[] = {{"2:+86-138 0013 8000", nullptr, nullptr},
                 {"2:10086;rm -rf", nullptr, nullptr},
                 {"2:123456789012345678901", nullptr, nullptr},
                 {"2:", nullptr, nullptr},
                 {"2:+86-13800138000", "+86-13800138000", nullptr},
                 {"3:javascript:alert(1)", nullptr, nullptr},
                 {"3:file:///etc/passwd", nullptr, nullptr},
                 {"3:https://example.org/a?b=1", nullptr, "web https://example.org/a?b=1"},
                 {"1:42", nullptr, "shares 42"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.href);
        calls.clear();
        delegate.routes.clear();
        // Called directly with the page, as no notice has to carry these addresses for the check
        // to be tried.
        OLFeedOpenCheckedLink(page, QString::fromUtf8(l.href));
        EXPECT_EQ(calls, l.call ? QStringList{QString::fromUtf8(l.call)} : QStringList());
        EXPECT_EQ(delegate.routes, l.route ? QStringList{QString::fromUtf8(l.route)} : QStringList());
    }
}

} // namespace
