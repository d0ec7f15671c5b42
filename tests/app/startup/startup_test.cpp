// The application as it starts itself (registry, real engine, storyboards, the delegate's window) against a
// devserver child, driven offscreen through its screens: a new account registers through the registration screens
// and the window lands on the home root with the account bound at the SIP edge; a restarted application signs in
// by itself; a registration whose sign-in the edge cannot take shows the login error and leaves no waiting overlay;
// reminders fall due as the application's local notifications.
#include "Session/OLSession.h"
#include "core_devserver.h"

#include "Login/IntroduceViewController.h"
#include "Login/DatingLoginViewController.h"
#include "Login/RegisterViewControllers.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLRemindManager.h"
#include "OLAppMain.h"
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "EngineSdk/EngineSdk.h"

#include <QDateTime>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using oltest::CoreDevServer;

QString freshMobile()
{
    static int n = int(QDateTime::currentMSecsSinceEpoch() % 100000);
    return QStringLiteral("136%1").arg(++n * 7 % 100000000, 8, 10, QChar(u'0'));
}

using uitest::alertMessages;
using uitest::dismissAlerts;
using uitest::tap;
using uitest::type;

// The application started once per process, as the process entry starts it.
OrvaleFaceAppDelegate* startApplication()
{
    static OrvaleFaceAppDelegate* app = [] {
        UIView::setAnimationsCompleteImmediately(true);
        qAddPostRoutine([] { EngineSdk_EngineDestroy(); });
        // Reachability is the platform's answer, not under test here (the machine may have loopback only).
        OLSession::start();
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        OrvaleFaceAppDelegate* started = OLStartApplication({});
        // The application ends with the process: its window and screens go before the engine does.
        qAddPostRoutine([] {
            OrvaleFaceAppDelegate* d = OrvaleFaceAppDelegate::shared();
            UIWindow* window = d ? d->window() : nullptr;
            if (window)
                window->setRootViewController(nullptr);
            delete window;
            delete d;
        });
        // A person takes longer to reach the registration than the configuration takes to arrive.
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Register")).isEmpty(); }, 20000);
        return started;
    }();
    return app;
}

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.isReady());
        app = startApplication();
    }
    void TearDown() override { dismissAlerts(); }

    UIViewController* topScreen() const { return uitest::topScreenOver(app->window()->rootViewController()); }
    template <class T>
    T* waitForTop()
    {
        oltest::waitUntil([this] { return qobject_cast<T*>(topScreen()) != nullptr; }, 20000);
        return qobject_cast<T*>(topScreen());
    }
    // From the welcome screen through the registration screens with a fresh number, up to the tap on "完成".
    bool registerThroughScreens(const QString& password)
    {
        auto* intro = qobject_cast<IntroduceViewController*>(app->window()->rootViewController());
        if (!intro)
            return false;
        uitest::tapTitled(intro->view(), QStringLiteral("注册")); // the entry view's or the welcome page's
        RegMobileViewController* first = waitForTop<RegMobileViewController>();
        if (!first)
            return false;
        const QString mobile = freshMobile();
        type(first->mobileTxt(), mobile);
        tap(first->verifyBtn());
        RegVerifyViewController* verify = waitForTop<RegVerifyViewController>();
        if (!verify)
            return false;
        oltest::waitUntil([] { return !alertMessages().isEmpty(); }, 20000); // "the code was sent"
        dismissAlerts();
        type(verify->verifyTxt(), h.smsCode(mobile));
        tap(verify->finishVerifyBtn());
        RegNamePwdViewController* last = waitForTop<RegNamePwdViewController>();
        if (!last)
            return false;
        type(last->pwdTxt(), password);
        tap(last->finishBtn());
        return true;
    }

    CoreDevServer& h = CoreDevServer::get();
    OrvaleFaceAppDelegate* app = nullptr;
};

// Runs in a child process started by the next test: the application starts over the parent's data folder.
TEST(AppStartupRestart, SignsInByItselfAndLandsOnTheHomeRoot)
{
    if (!CoreDevServer::isChild())
        GTEST_SKIP() << "runs only as the restarted application of NewAccountThroughTheScreensReachesHomeAndARestartSignsIn";
    ASSERT_TRUE(CoreDevServer::get().isReady());
    OrvaleFaceAppDelegate* app = startApplication();
    EXPECT_TRUE(qobject_cast<DatingLoginViewController*>(app->window()->rootViewController()))
        << "the stored account signs in by itself from the plain entry screen";
    ASSERT_TRUE(oltest::waitUntil([&] { return app->mainViewController() != nullptr; }, 30000)) << alertMessages().join(',').toStdString();
    EXPECT_EQ(CoreDevServer::login()->currentLoginStatus(), OLLoginStatus::LoggedIn);
    EXPECT_EQ(app->hud(), nullptr);
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(',').toStdString();
}

TEST_F(AppStartup, NewAccountThroughTheScreensReachesHomeAndARestartSignsIn)
{
    if (CoreDevServer::isChild())
        GTEST_SKIP();
    ASSERT_TRUE(registerThroughScreens(QStringLiteral("secret-start")));
    ASSERT_TRUE(oltest::waitUntil([&] { return app->mainViewController() != nullptr; }, 30000)) << alertMessages().join(',').toStdString();
    EXPECT_EQ(CoreDevServer::login()->currentLoginStatus(), OLLoginStatus::LoggedIn);
    EXPECT_EQ(app->hud(), nullptr);
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(',').toStdString();
    const QJsonObject binding = h.bindingOf(OLPersistentHelper::currentUserId());
    ASSERT_FALSE(binding.isEmpty()) << "the real engine registered the account at the edge";
    EXPECT_TRUE(binding.value("binary").toBool());

    // The application ends and starts again over the same data.
    QProcess child;
    child.setProcessEnvironment(h.childEnvironment());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppStartupRestart.*")});
    ASSERT_TRUE(child.waitForStarted(30000));
    oltest::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000);
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST_F(AppStartup, RegistrationWhoseSignInFailsShowsTheErrorAndNoWaitingOverlay)
{
    if (CoreDevServer::isChild())
        GTEST_SKIP();
    if (app->mainViewController()) {
        // Signed in by an earlier test: out again, back to the welcome screen.
        CoreDevServer::login()->asyncLogout(nullptr);
        ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedOut));
        app->showLoginStory();
    }
    ASSERT_TRUE(qobject_cast<IntroduceViewController*>(app->window()->rootViewController()));
    // The SIP edge is down: the account is made and its HTTP login answers, the registration fails.
    h.edge(QJsonObject{{"action", "stop"}});
    const bool reached = registerThroughScreens(QStringLiteral("secret-down"));
    const bool alerted = reached && oltest::waitUntil([] { return !alertMessages().isEmpty(); }, 60000);
    h.edge(QJsonObject{{"action", "start"}});
    ASSERT_TRUE(alerted);
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("网络无法连接，请稍后再试")});
    EXPECT_EQ(app->hud(), nullptr) << "no waiting overlay stays up";
    EXPECT_EQ(CoreDevServer::login()->currentLoginStatus(), OLLoginStatus::LoggedOut);
    EXPECT_EQ(app->mainViewController(), nullptr);
    EXPECT_TRUE(qobject_cast<RegNamePwdViewController*>(topScreen())) << "the user stays where the error came";
}

TEST_F(AppStartup, ARemindersFireDateBecomesTheApplicationsLocalNotificationAndLogoutCancelsIt)
{
    if (CoreDevServer::isChild())
        GTEST_SKIP();
    if (CoreDevServer::login()->currentLoginStatus() != OLLoginStatus::LoggedIn) {
        ASSERT_TRUE(h.registerAccount(freshMobile(), QStringLiteral("secret-remind")));
        ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn));
    }
    UIApplication* ui = UIApplication::sharedApplication();
    OLRemindManagerDelegate* reminders = OLFactory::GetInstance()->remindManager();
    ASSERT_TRUE(reminders);
    OLRemind r;
    r.person = QStringLiteral("外婆");
    r.title = QStringLiteral("体检");
    const QDateTime start = QDateTime::currentDateTime().addDays(40); // past the longest single timer
    r.remindTime = start.toMSecsSinceEpoch();
    r.remindTypes = OLRemindAtTime;
    r.remindPeriod = OLRemindOnce;
    bool added = false;
    reminders->AsyncAddRemind(r, OLAsyncCallback([&](const OLAsyncResult& res) { added = res.successed(); }), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return added && ui->scheduledLocalNotifications().size() == 1; }, 20000));
    const UILocalNotificationPtr n = ui->scheduledLocalNotifications().front();
    EXPECT_EQ(n->alertAction, QStringLiteral("定时提醒"));
    EXPECT_EQ(n->alertBody, QStringLiteral("外婆 体检"));
    EXPECT_EQ(n->soundName, UILocalNotificationDefaultSoundName);
    EXPECT_EQ(n->applicationIconBadgeNumber, 1);
    EXPECT_EQ(n->fireDate.toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
    ASSERT_EQ(reminders->getRemindList().size(), 1);
    EXPECT_EQ(n->userInfo.value(QStringLiteral("id")).toString(), reminders->getRemindList().front()->Id);

    CoreDevServer::login()->asyncLogout(nullptr);
    ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedOut));
    EXPECT_TRUE(ui->scheduledLocalNotifications().isEmpty()) << "logging out cancels every reminder";
}

} // namespace
