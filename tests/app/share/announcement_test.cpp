// The announcement row's button through the application's navigation: its command runs a web address or one of
// the fixed names, never an operation the service names, and an announcement for logged-in readers shows the
// login pop-up first. Tapped through the window.
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnnouncementShareCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLShare+NewUI.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

namespace {

// The delegate with the routes an announcement may take recorded instead of opened.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    // Every override below appends one string here, so comparing the whole list catches a wrong
    // route as well as one taken twice.
    QStringList routes;
    void showWebView(UIViewController*, const QString& url, const QString& title) override { routes << "web " + url + " " + title; }
    void showMemberPoints(UIViewController*) override { routes << QStringLiteral("showMemberPoints"); }
    // The table expects this one and thirdPartyLogout never to be called. They are overridden so
    // that a call would show up in routes instead of running.
    void startRandomCall() override { routes << QStringLiteral("startRandomCall"); }
    void thirdPartyLogout() override { routes << QStringLiteral("thirdPartyLogout"); }
};

class AnnouncementRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The lambda reads status at the moment of asking, so a test changes the login state by
        // assigning the member, without installing a new source.
        OrvaleFaceAppDelegate::setLoginStatusSource([this] { return static_cast<OLLoginStatus>(status); });
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        screen = new UIViewController;
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The application and the login source are static and outlive the fixture, while both
        // refer to its members. They are cleared before those members go.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        window.reset();
        // Objects handed to deleteLater() wait for an event loop. Sending the posted deletes here
        // frees them within the test that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The row of an announcement with COMMAND behind its button, shown on the screen.
    AnnouncementShareCell* row(const QString& command, bool needLogin)
    {
        // The share is filled in completely before the cell is sized, because rowHeight() computes
        // the height from it.
        auto s = std::make_shared<OLShare>();
        s->setRole(7);
        s->setType(19);
        auto a = std::make_shared<OLAnnouncement>();
        a->setTitle(QStringLiteral("本周话题"));
        a->setGotoTitle(QStringLiteral("去看看"));
        a->setGotoPageUrl(command);
        a->setNeedLogin(needLogin);
        s->setAnnouncement(a);
        // A test may ask for several rows. The QPointer is null on the first call, where delete
        // does nothing; later the old row goes, so that it doesn't lie in the window beside the
        // new one.
        delete cell;
        cell = new AnnouncementShareCell;
        cell->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
        screen->view()->addSubview(cell);
        cell->setShare(s);
        return cell;
    }

    OLShareLayoutScope width{nullptr, 320};
    // Cast to OLLoginStatus by the source set in SetUp. The tests use 2 for logged in and 0 for
    // logged out.
    int status = 2;
    std::unique_ptr<UIWindow> window;
    UIViewController* screen = nullptr;
    QPointer<AnnouncementShareCell> cell;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(AnnouncementRow, ButtonRunsOnlyWebAddressesAndTheTable)
{
    struct Case {
        const char* command;
        QStringList routes;
    };
    // A web address opens with version 1 but not with version 2. A fixed name from the table runs;
    // two real method names outside it, and text that is no JSON, leave routes empty.
    const Case cases[] = {
        {R"({"version":1,"action":"http://127.0.0.1/topic","title":"话题"})", {"web http://127.0.0.1/topic 话题"}},
        {R"({"version":2,"action":"http://127.0.0.1/topic","title":"话题"})", {}},
        {R"({"action":"showMemberPoints:"})", {"showMemberPoints"}},
        {R"({"action":"startRandomCall"})", {}},
        {R"({"action":"thirdPartyLogout"})", {}},
        {"no json", {}},
    };
    for (const Case& c : cases) {
        // One delegate serves all the cases, so the routes of the previous tap are dropped first.
        delegate.routes.clear();
        uitest::tap(row(QString::fromUtf8(c.command), false)->btnGoto);
        EXPECT_EQ(delegate.routes, c.routes) << c.command;
    }
}

TEST_F(AnnouncementRow, LoggedOutReaderSeesTheLoginPopUpFirst)
{
    const QString command = QStringLiteral(R"({"action":"http://127.0.0.1/topic","title":"话题"})");
    status = 0;
    uitest::tap(row(command, true)->btnGoto);
    EXPECT_TRUE(delegate.routes.isEmpty());
    UIViewController* pop = delegate.logVC();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->property("loginTitle").toString(), "登录后就可以发布匿名信息，参与匿名讨论啦");
    EXPECT_EQ(pop->property("loginIcon").toString(), "login_icon_share_anoynm");
    // Taken down by hand, as nobody logs in here; otherwise it would still be up when the second
    // row is tapped.
    pop->view()->removeFromSuperview();

    status = 2; // logged in: the page opens at once
    uitest::tap(row(command, true)->btnGoto);
    EXPECT_EQ(delegate.routes, QStringList{QStringLiteral("web http://127.0.0.1/topic 话题")});
}
