// The rows' taps through the application's navigation, tapped through the window: the announcement's button runs
// a web address or one of the fixed names, never an operation the service names, and an announcement for
// logged-in readers shows the login pop-up first; a share's portrait opens its author's shares (family only), and a
// video cover pushes the player; an anonymous share's picture opens the picture explorer.
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "PictureExplorer/PictureExplorerVC.h"
#include "Share/AnnouncementShareCell.h"
#include "Share/NewShareCell.h"
#include "Share/SharePlayViewController.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLShare+NewUI.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

// The delegate with the routes an announcement may take recorded instead of opened.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    // Calls are appended in order, with their arguments where the tests need them. Comparing the
    // whole list catches a missing call, an extra one and a wrong order alike.
    QStringList routes;
    void showWebView(UIViewController*, const QString& url, const QString& title) override { routes << "web " + url + " " + title; }
    void showMemberPoints(UIViewController*) override { routes << QStringLiteral("showMemberPoints"); }
    // This and thirdPartyLogout are recorded so that a name wrongly let through shows up in the
    // list instead of starting a call or logging out.
    void startRandomCall() override { routes << QStringLiteral("startRandomCall"); }
    void thirdPartyLogout() override { routes << QStringLiteral("thirdPartyLogout"); }
    void showShare(UIViewController*, const QString& userId, const OLSharePtr&) override { routes << "shares " + userId; }
    void showFlowerReceviePage(UIViewController*, const OLSharePtr&) override { routes << QStringLiteral("flowers received"); }
    // Stands in for the whole flower page. The count is raised before the block runs, because the
    // block is what makes the row refresh; the other way round the row would still show the old
    // number.
    void showSendFlowerViewController(UIViewController*, const OLSharePtr& share, OLBlock block) override
    {
        routes << QStringLiteral("send flowers");
        share->setFlowerCount(share->flowerCount() + 3); // the page sent three
        if (block)
            block();
    }
};

// Builds a window with a navigation stack and makes the recording delegate the application's own,
// so a tap on a row travels the real path up to the point where a page would open.
class FeedRowTaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, pushes and pop-ups could still be moving when a test checks them right
        // after the tap.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The lambda reads status at each call, so a test can log in or out midway by changing the
        // field. It captures this, so TearDown has to remove it before the fixture dies.
        OrvaleFaceAppDelegate::setLoginStatusSource([this] { return static_cast<OLLoginStatus>(status); });
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        screen = new UIViewController;
        window->setRootViewController(new UINavigationController(screen));
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The application lets go of the delegate and the login source before the window and its
        // views are destroyed.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        window.reset();
        // Objects given to deleteLater wait for an event loop, and none is sure to run between
        // tests. Sending these events here destroys them now instead of during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The row of an announcement with COMMAND behind its button, shown on the screen.
    AnnouncementShareCell* row(const QString& command, bool needLogin)
    {
        auto s = std::make_shared<OLShare>();
        s->setRole(7);
        s->setType(19);
        auto a = std::make_shared<OLAnnouncement>();
        a->setTitle(QStringLiteral("本周话题"));
        a->setGotoTitle(QStringLiteral("去看看"));
        a->setGotoPageUrl(command);
        a->setNeedLogin(needLogin);
        s->setAnnouncement(a);
        // The earlier row goes first, so only one row is on the screen to take the tap. Deleting
        // is fine on the first call too, when the pointer is null.
        delete cell;
        cell = new AnnouncementShareCell;
        // The height depends on the announcement's content, so the share must be complete by now.
        cell->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
        screen->view()->addSubview(cell);
        cell->setShare(s);
        return cell;
    }

    // The same 320 as the window and the rows, held for the life of the fixture, so heights are
    // worked out for the width at which the rows are shown.
    OLShareLayoutScope width{nullptr, 320};
    // 2 means logged in and 0 logged out; tests start logged in.
    int status = 2;
    std::unique_ptr<UIWindow> window;
    UIViewController* screen = nullptr;
    // Becomes null by itself when the window destroys the row, so it can't be left dangling.
    QPointer<AnnouncementShareCell> cell;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(FeedRowTaps, ButtonRunsOnlyWebAddressesAndTheTable)
{
    struct Case {
        const char* command;
        QStringList routes;
    };
    // Version 1 and a missing version are accepted, while version 2 is refused even with the same
    // address. A fixed name must match the table: "showMemberPoints:" with its colon runs, but
    // startRandomCall and thirdPartyLogout do nothing although the delegate has methods of those
    // names. Text that isn't JSON is ignored.
    const Case cases[] = {
        {R"({"version":1,"action":"http://127.0.0.1/topic","title":"话题"})", {"web http://127.0.0.1/topic 话题"}},
        {R"({"version":2,"action":"http://127.0.0.1/topic","title":"话题"})", {}},
        {R"({"action":"showMemberPoints:"})", {"showMemberPoints"}},
        {R"({"action":"startRandomCall"})", {}},
        {R"({"action":"thirdPartyLogout"})", {}},
        {"no json", {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an empty expected list really means this tap did nothing.
        delegate.routes.clear();
        uitest::tap(row(QString::fromUtf8(c.command), false)->btnGoto);
        EXPECT_EQ(delegate.routes, c.routes) << c.command;
    }
}

TEST_F(FeedRowTaps, LoggedOutReaderSeesTheLoginPopUpFirst)
{
    const QString command = QStringLiteral(R"({"action":"http://127.0.0.1/topic","title":"话题"})");
    status = 0;
    uitest::tap(row(command, true)->btnGoto);
    // The page must not open behind the pop-up either.
    EXPECT_TRUE(delegate.routes.isEmpty());
    UIViewController* pop = delegate.logVC();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->property("loginTitle").toString(), "登录后就可以发布匿名信息，参与匿名讨论啦");
    EXPECT_EQ(pop->property("loginIcon").toString(), "login_icon_share_anoynm");
    // Taken away by hand, so that the second tap meets the row and not what is left of the first.
    pop->view()->removeFromSuperview();

    status = 2; // logged in: the page opens at once
    // The command and the login flag are unchanged; only the status differs, so it alone decides
    // between pop-up and page.
    uitest::tap(row(command, true)->btnGoto);
    EXPECT_EQ(delegate.routes, QStringList{QStringLiteral("web http://127.0.0.1/topic 话题")});
}

TEST_F(FeedRowTaps, PortraitAndVideoCoverTaps)
{
    // Role 0 is the family share, the kind whose portrait leads to its author.
    auto s = std::make_shared<OLShare>();
    s->setRole(0);
    s->setType(3);
    s->setUserId(QStringLiteral("30007"));
    s->setContent(QStringLiteral("宝宝会走路了"));
    s->setPictures({QStringLiteral("http://127.0.0.1:1/cover.jpg")});
    auto* share = new NewShareCell;
    share->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
    screen->view()->addSubview(share);
    share->setShare(s);
    uitest::tap(share->imgPortrait);
    EXPECT_EQ(delegate.routes, QStringList{QStringLiteral("shares 30007")});

    uitest::tap(share->viewImageContainer);
    auto* player = qobject_cast<SharePlayViewController*>(screen->navigationController()->topViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->share(), s);
    // Back to the list, so the rest of the test works on the row again.
    screen->navigationController()->popViewControllerAnimated(false);

    // An anonymous share has no portrait to tap, and its author stays unknown.
    delegate.routes.clear();
    s->setRole(7);
    // The same share object has changed its role, so what was prepared for showing it as a family
    // share must be dropped before the row is filled again.
    OLShareNewUI::clearUIContent(*s);
    share->setShare(s);
    // An empty frame leaves no area to hit, which is why no tap is tried here.
    EXPECT_EQ(share->imgPortrait->frame(), CGRectZero);
    EXPECT_TRUE(delegate.routes.isEmpty());
}

TEST_F(FeedRowTaps, FlowerButtonHalves)
{
    auto s = std::make_shared<OLShare>();
    s->setRole(20);
    s->setType(2);
    s->setFlowerCount(5);
    s->setContent(QStringLiteral("辣妈"));
    auto* share = new NewShareCell;
    share->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
    screen->view()->addSubview(share);
    share->setShare(s);
    UIButton* flower = share->btnFlower;
    ASSERT_FALSE(flower->isHidden());
    // The button tells its halves apart by where it is touched, so the taps land 3 points inside
    // the right and the left edge, at half height.
    const int w = int(flower->frame().width()), h = int(flower->frame().height());
    uitest::tap(flower, QPoint(w - 3, h / 2)); // the "查看" half
    EXPECT_EQ(delegate.routes, QStringList{QStringLiteral("flowers received")});
    uitest::tap(flower, QPoint(3, h / 2));
    // The list isn't cleared between the two taps, so it holds both routes in order.
    EXPECT_EQ(delegate.routes, (QStringList{"flowers received", "send flowers"}));
    // 5 flowers plus the 3 added by the recording delegate make 8. The title changes only if the
    // row refreshes when the block is called.
    EXPECT_EQ(flower->currentTitle(), " 8 (查看)"); // the bar shows the new count
}

TEST_F(FeedRowTaps, AnonymousPictureOpensTheExplorerAtThatPicture)
{
    auto s = std::make_shared<OLShare>();
    s->setRole(7);
    s->setType(2);
    s->setContent(QStringLiteral("今天的晚霞"));
    s->setPictures({QStringLiteral("http://127.0.0.1:1/a.jpg"), QStringLiteral("http://127.0.0.1:1/b.jpg")});
    auto* row = new NewShareCell;
    row->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
    screen->view()->addSubview(row);
    row->setShare(s);
    // The container may hold other views, so only image views that accept touches count as
    // pictures. Their order follows the share's list, which makes pictures[1] the second one,
    // b.jpg.
    QList<UIImageView*> pictures;
    for (UIView* v : row->viewImageContainer->subviews())
        if (auto* p = qobject_cast<UIImageView*>(v); p && p->isUserInteractionEnabled())
            pictures << p;
    ASSERT_EQ(pictures.size(), 2);
    uitest::tap(pictures[1]);
    auto* explorer = qobject_cast<PictureExplorerVC*>(screen->navigationController()->topViewController());
    ASSERT_TRUE(explorer) << "the second picture opens the explorer";
    EXPECT_EQ(explorer->share(), s);
    // The index counts from 0, so the second picture is 1.
    EXPECT_EQ(explorer->picIndex(), 1u);
    uitest::tap(explorer->btnBack);
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);

    // A family share's pictures stay with the list.
    s->setRole(0);
    OLShareNewUI::clearUIContent(*s);
    row->setShare(s);
    // Taps the first picture that accepts touches, if there is one. Whether none does or the tap
    // is ignored, the list must stay on top.
    for (UIView* v : row->viewImageContainer->subviews())
        if (auto* p = qobject_cast<UIImageView*>(v); p && p->isUserInteractionEnabled()) {
            uitest::tap(p);
            break;
        }
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
}
