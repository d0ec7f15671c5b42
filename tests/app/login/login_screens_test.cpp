// The entry and login screens driven offscreen against devserver: the password login from the welcome screen to
// the home root, logout, the login pop-up, a wrong password and the picture-code step with their texts, the
// restart that signs in again by itself, and sign-in codes.
#include "login_app_harness.h"
#include "ui_driving.h"

#include "Login/DatingLoginViewController.h"
#include "Login/IntroduceViewController.h"
#include "Login/LoginCommon.h"
#include "Login/LoginPopViewController.h"
#include "Login/LoginViewController.h"
#include "Login/PicVertifyViewController.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OLAppMain.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLKeychainItem.h"

#include <QProcess>
#include <gtest/gtest.h>

#include "qstring_print.h"

using logintest::AppHarness;

namespace {

using uitest::alertMessages;
using uitest::dismissAlerts;
using uitest::tap;

// Waits for the next alert and answers its message (empty when none came).
QString nextAlert()
{
    // The result of the wait is ignored on purpose: after 15 s without an alert the list is empty,
    // and value(0) then gives an empty string, so the caller's comparison with the expected text
    // fails instead of crashing.
    oltest::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }, 15000);
    // The messages are read before the alerts are dismissed. The caller gets the first one, so a
    // second alert showing at the same moment would not be noticed here.
    const QStringList shown = alertMessages();
    dismissAlerts();
    return shown.value(0);
}

// Looks through a presented navigation controller at the screen on top of its stack. The answer is
// null when nothing is presented, when the presented controller is no navigation controller, or
// when the top screen is not a T, so callers test the pointer before using it.
template <class T>
T* topOf(UIViewController* presented)
{
    auto* nav = qobject_cast<UINavigationController*>(presented);
    return nav ? qobject_cast<T*>(nav->topViewController()) : nullptr;
}

// The harness, and with it the login manager and the stored account, is shared by the tests of the
// process, while window and delegate belong to one test. A test therefore brings the account into
// the state it needs before it calls startApp().
class LoginScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; window and delegate
        // are then still null, which delete accepts.
        ASSERT_TRUE(h.isReady());
        // The tests look at the presented or topmost screen right after a tap, without waiting, so
        // transitions have to be finished when the tap returns.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        // The login manager outlives the test, and several tests end signed in. Signing out first
        // gives the next one the same start, whatever ran before.
        if (AppHarness::login()->currentLoginStatus() != OLLoginStatus::LoggedOut) {
            ASSERT_TRUE(h.logout());
        }
    }
    void TearDown() override
    {
        // The order matters: the application lets go of the delegate before it is deleted, the
        // window with its screens goes before the delegate, and the last call carries out pending
        // deleteLater() requests so that no old screen lives on into the next test.
        dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        delete window;
        delete delegate;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window over the login storyboard's entry scene, as the application starts.
    void startApp()
    {
        // The delegate is registered first because its login storyboard supplies the root screen.
        // Which entry scene appears depends on what is stored: a passport without a password leads
        // to the welcome screen, a stored password to the plain entry screen that signs in by
        // itself. Call it once per test, as the two pointers are simply overwritten.
        delegate = new OrvaleFaceAppDelegate;
        UIApplication::sharedApplication()->setDelegate(delegate);
        window = new UIWindow;
        delegate->setWindow(window);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
    }
    // The login screen, opened from the welcome screen's login button.
    LoginViewController* openLoginScreen()
    {
        // With a password stored the root is another screen, and the null answer makes the calling
        // test stop at its assertion.
        auto* intro = qobject_cast<IntroduceViewController*>(window->rootViewController());
        if (!intro)
            return nullptr;
        uitest::tapTitled(intro->view(), QStringLiteral("登录")); // the entry view's or the welcome page's
        return topOf<LoginViewController>(intro->presentedViewController());
    }
    // A new account, signed out again, and the login screen opened over the entry screen.
    LoginViewController* newAccountOnLoginScreen(const QString& mobile, const QString& password)
    {
        // Registration has to come before startApp(), since the entry screen goes by the account
        // stored at that moment. registerAccount() ends signed out, with the passport kept and no
        // password.
        if (!h.registerAccount(mobile, password))
            return nullptr;
        startApp();
        return openLoginScreen();
    }
    // The home controller does not exist until a login has succeeded, so its appearance marks the
    // end of the login. It stays after a logout, so this wait tells nothing about a second login
    // in the same test.
    bool waitHome() { return oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000); }

    AppHarness& h = AppHarness::get();
    OrvaleFaceAppDelegate* delegate = nullptr;
    UIWindow* window = nullptr;
};

// Goes through one account's life in order: first login, logout, login through the pop-up, and a
// failed login after the pop-up has closed. Each part starts from the state the part before it
// left behind.
TEST_F(LoginScreensTest, PasswordLoginLandsOnTheHomeRootAndLogoutKeepsOnlyThePassport)
{
    const QString mobile = QStringLiteral("13900000011");
    const QString password = QStringLiteral("secret-11");
    LoginViewController* screen = newAccountOnLoginScreen(mobile, password);
    ASSERT_TRUE(screen) << "a stored account without its password does not sign in by itself";

    // A fresh install: the welcome screen with its pages, once in this process.
    auto* intro = qobject_cast<IntroduceViewController*>(window->rootViewController());
    ASSERT_TRUE(intro);
    // This holds for the first welcome screen of the process, so a test that shows one must not
    // run before this one. GoogleTest runs the tests of a suite in the order they are written
    // unless told to shuffle.
    EXPECT_FALSE(intro->viewWelcome()->isHidden());
    EXPECT_TRUE(IntroduceViewController::welcomeShown());
    {
        IntroduceViewController again; // coming back in the same process: the entry view
        again.view();
        EXPECT_TRUE(again.viewWelcome()->isHidden());
    }

    // The login screen fills in the account name only: the password stays in the keychain layer.
    EXPECT_EQ(screen->phoneField()->text(), mobile);
    EXPECT_EQ(screen->passField()->text(), QString());

    screen->passField()->setText(password);
    tap(screen->logButton());
    ASSERT_TRUE(waitHome());
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(", ").toStdString();
    EXPECT_EQ(delegate->hud(), nullptr) << "the waiting overlay went with the login";
    const OLLoginAccountPtr stored = AppHarness::login()->loadLoginAccount();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->password(), password) << "kept for the automatic login";

    // Logging out leaves the home screen as the root and the passport without its password.
    ASSERT_TRUE(h.logout());
    FYMainViewController* home = delegate->mainViewController();
    ASSERT_TRUE(home);
    const OLLoginAccountPtr after = AppHarness::login()->loadLoginAccount();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->passport(), mobile);
    EXPECT_TRUE(after->password().isEmpty());

    // A feature asks for a login: the pop-up opens the full login screen; success closes both, then the action runs.
    int ran = 0;
    // The action counts its runs instead of setting a flag: the wait below asks for exactly 1, so
    // two runs before the next look would leave 2 and let it time out.
    delegate->tryLogin(home, QStringLiteral("登录后就可以发起聊天进行对话啦"), QStringLiteral("login_icon_share_anoynm"), [&ran] { ++ran; });
    auto* pop = qobject_cast<LoginPopViewController*>(delegate->logVC());
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->lbTitle()->text(), QStringLiteral("登录后就可以发起聊天进行对话啦"));
    EXPECT_FALSE(pop->btnLogin()->isHidden()) << "no WeChat client: login and registration buttons";
    EXPECT_FALSE(pop->btnRegister()->isHidden());
    EXPECT_TRUE(pop->btnWeiXinLogin()->isHidden());
    tap(pop->btnLogin());
    auto* popLogin = topOf<LoginViewController>(pop->presentedViewController());
    ASSERT_TRUE(popLogin);
    popLogin->passField()->setText(password);
    tap(popLogin->logButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return ran == 1; }, 15000));
    // These checks do not wait: by the time the action has run, the login screen and the prompt
    // must already be gone.
    EXPECT_EQ(pop->presentedViewController(), nullptr) << "the login screen was dismissed first";
    EXPECT_EQ(pop->view()->superview(), nullptr) << "the prompt closed";
    EXPECT_EQ(delegate->mainViewController(), home) << "the home root stays";
    EXPECT_TRUE(alertMessages().isEmpty());

    // A closed prompt answers no more login events: a later failure neither alerts nor takes the overlay.
    ASSERT_TRUE(h.logout());
    // Created after the logout, so that the posts recorded here belong to the login attempt below.
    // That attempt goes straight to the login manager, with no screen taking part.
    logintest::EventRecorder events(OLEventLoginStatusChanged);
    ASSERT_TRUE(AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(mobile, QStringLiteral("wrong")), nullptr));
    // The newest post is examined because an attempt can report a change of status before it
    // reports its failure.
    ASSERT_TRUE(oltest::waitUntil([&] { return !events.posts.empty() && !events.posts.back().successed(); }, 15000));
    // The checks below expect that nothing happens, which means little until listeners that react
    // late have had their turn.
    oltest::drainEvents();
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(", ").toStdString();
    EXPECT_EQ(delegate->hud(), nullptr);
}

TEST_F(LoginScreensTest, ReturnInThePasswordFieldSignsInAsTheButtonDoes)
{
    const QString mobile = QStringLiteral("13900000016");
    const QString password = QStringLiteral("secret-16");
    LoginViewController* screen = newAccountOnLoginScreen(mobile, password);
    ASSERT_TRUE(screen);

    // Return in the account field moves nothing along: no login starts.
    uitest::type(screen->phoneField(), QString());
    uitest::press(Qt::Key_Return);
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggedOut);

    uitest::type(screen->passField(), password);
    ASSERT_TRUE(screen->passField()->isFirstResponder());
    uitest::press(Qt::Key_Return);
    ASSERT_TRUE(waitHome()) << "Return in the password field did not sign in";
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(", ").toStdString();
    const OLLoginAccountPtr stored = AppHarness::login()->loadLoginAccount();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->passport(), mobile);
    EXPECT_EQ(stored->password(), password);
}

TEST_F(LoginScreensTest, WrongPasswordAndPictureCodeShowTheirTexts)
{
    const QString mobile = QStringLiteral("13900000012");
    const QString password = QStringLiteral("secret-12");
    LoginViewController* screen = newAccountOnLoginScreen(mobile, password);
    ASSERT_TRUE(screen);
    // The picture-code screens are pushed onto this same stack, so the test follows the progress
    // of the login through it.
    UINavigationController* nav = screen->navigationController();

    // An empty password is refused at once; three wrong ones by the service.
    tap(screen->logButton());
    EXPECT_EQ(nextAlert(), QStringLiteral("帐号信息不能为空"));
    // The passwords tried are wrong-0, wrong-1 and wrong-2. Waiting for the alert inside the loop
    // ends one attempt before the next begins, so the service counts three separate failures.
    for (int i = 0; i < 3; ++i) {
        screen->passField()->setText(QStringLiteral("wrong-%1").arg(i));
        tap(screen->logButton());
        EXPECT_EQ(nextAlert(), QStringLiteral("哎，密码好像不对吧?")) << "attempt " << i;
    }

    // Now the service wants a picture code: the picture-code screen comes up instead of an alert.
    screen->passField()->setText(password);
    tap(screen->logButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return qobject_cast<PicVertifyViewController*>(nav->topViewController()) != nullptr; }, 15000));
    auto* figure = qobject_cast<PicVertifyViewController*>(nav->topViewController());
    EXPECT_TRUE(alertMessages().isEmpty());
    // The picture's address carries the login screen's current random code, which is also the key
    // under which the test asks the server for the solution.
    EXPECT_TRUE(figure->picUrl().endsWith(QStringLiteral("?randomCode=") + screen->randomCode())) << figure->picUrl().toStdString();
    EXPECT_TRUE(oltest::waitUntil([&] { return !figure->picCode()->image().isNull(); }, 15000)) << "the code's picture shows";

    // Fewer than four characters are refused on the screen.
    figure->txtCode()->insertText(QStringLiteral("12"));
    tap(figure->confirmButton());
    EXPECT_EQ(nextAlert(), QStringLiteral("请输入4位验证码"));

    // A wrong code brings a second picture-code screen.
    const QString right = h.pictureCode(screen->randomCode());
    // The server's answer turns into an empty string when it holds no code, and the wrong code
    // below would then prove nothing.
    ASSERT_EQ(right.size(), 4);
    // Whatever the right code is, this one differs: 1111 is used unless that happens to be right,
    // and then 2222.
    const QString wrong = right == QStringLiteral("1111") ? QStringLiteral("2222") : QStringLiteral("1111");
    // setText() replaces the two characters left from the refused attempt, where insertText()
    // would add to them.
    figure->txtCode()->setText(wrong);
    tap(figure->confirmButton());
    // Three screens are the login screen, the first picture-code screen and the second one pushed
    // on top of it.
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->viewControllers().size() == 3; }, 15000));
    auto* second = qobject_cast<PicVertifyViewController*>(nav->topViewController());
    ASSERT_TRUE(second);
    EXPECT_NE(second, figure);
    EXPECT_TRUE(oltest::waitUntil([&] { return !second->picCode()->image().isNull(); }, 15000)) << "a new picture for the new code";

    // The right code signs in with the password of the last attempt.
    second->txtCode()->setText(h.pictureCode(screen->randomCode()));
    tap(second->confirmButton());
    ASSERT_TRUE(waitHome());
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(", ").toStdString();
}

TEST_F(LoginScreensTest, AFailedAutomaticLoginGivesWayToTheWelcomeScreen)
{
    const QString mobile = QStringLiteral("13900000014");
    ASSERT_TRUE(h.registerAccount(mobile, QStringLiteral("secret-14")));
    // The password was changed elsewhere: the stored one is refused.
    ASSERT_TRUE(OLKeychainItem(QStringLiteral("loginPassword")).setValue(QStringLiteral("secret-old")));
    startApp();
    auto* plain = qobject_cast<DatingLoginViewController*>(window->rootViewController());
    ASSERT_TRUE(plain) << "a stored password signs in by itself";
    EXPECT_TRUE(plain->logButton()->isHidden()) << "no guest login while the automatic login runs";
    EXPECT_EQ(nextAlert(), QStringLiteral("哎，密码好像不对吧?"));
    // The root is looked at without a further wait, so the change of screen must be done by the
    // time the alert has been answered.
    ASSERT_TRUE(qobject_cast<IntroduceViewController*>(window->rootViewController()))
        << "the welcome screen offers the password login and registration";
    EXPECT_EQ(delegate->hud(), nullptr);
}

// Runs in a child process started by the next test: the application starts over the parent's data folder.
TEST(LoginRestartChild, StartsOverTheStoredAccountAndLandsOnTheHomeRoot)
{
    // In an ordinary run this test is skipped before it touches the harness.
    if (!AppHarness::isChild())
        GTEST_SKIP() << "runs only as the restarted application of RestartSignsInByItself";
    AppHarness& h = AppHarness::get();
    ASSERT_TRUE(h.isReady());
    UIView::setAnimationsCompleteImmediately(true);
    // Goes through the application's own start instead of the fixture's startApp(), so the choice
    // of entry screen and the login that follows are those of a real launch.
    OrvaleFaceAppDelegate* delegate = OLStartApplication({});
    ASSERT_TRUE(qobject_cast<DatingLoginViewController*>(delegate->window()->rootViewController()))
        << "the stored account signs in by itself from the plain entry screen";
    ASSERT_TRUE(oltest::waitUntil([&] { return delegate->mainViewController() != nullptr; }, 30000));
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggedIn);
    EXPECT_TRUE(alertMessages().isEmpty());
}

TEST_F(LoginScreensTest, RestartSignsInByItself)
{
    // The child must not start a child of its own. Its harness also holds no server object, which
    // registering an account needs to fetch the SMS code.
    if (AppHarness::isChild())
        GTEST_SKIP();
    const QString mobile = QStringLiteral("13900000013");
    const QString password = QStringLiteral("secret-13");
    LoginViewController* screen = newAccountOnLoginScreen(mobile, password);
    ASSERT_TRUE(screen);
    // A real login is needed here, because a newly registered account is left without its
    // password. The test does not sign out afterwards, so the password is still stored when the
    // child starts.
    screen->passField()->setText(password);
    tap(screen->logButton());
    ASSERT_TRUE(waitHome());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The presence of this variable is what makes isChild() true in the new process.
    env.insert(QStringLiteral("OL_LOGIN_TEST_ROOT"), h.dataRoot());
    env.insert(QStringLiteral("OL_LOGIN_TEST_SERVER"), h.serverBase());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Error output joins the normal output, so one read gives the whole log for the failure
    // messages.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The test program runs itself again with a filter that must match the suite and test name
    // above letter for letter.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LoginRestartChild.StartsOverTheStoredAccountAndLandsOnTheHomeRoot")});
    ASSERT_TRUE(child.waitForStarted(30000));
    // The child may spend up to 10 s on finding the login address and 30 s on reaching the home
    // screen. The 120 s leave it time to fail by itself and print why.
    oltest::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000);
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is not enough: GoogleTest also ends with 0 when the filter matches no test or
    // the test was skipped, but it then reports 0 tests passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// --- Sign-in codes (no server needed)

class SignInCodeTest : public ::testing::Test {
protected:
    void SetUp() override { OLAppInfo::setValueForTesting(QStringLiteral("signInCodePrefix"), QStringLiteral("http://api.example")); }
    // The value lives in process-wide settings, so it is replaced by an invalid QVariant to keep
    // the test prefix from reaching later tests.
    void TearDown() override { OLAppInfo::setValueForTesting(QStringLiteral("signInCodePrefix"), QVariant()); }
};

TEST_F(SignInCodeTest, OnlyThreePartsWithThePrefixAndOnePassportLabelGiveAnAccount)
{
    struct Case {
        const char* name;
        QString text;
        QString account;
    };
    // A code is cut at "&" into prefix, "passport:" with the account, and a third part. In the
    // second row the text after the last "&" is empty but still counts as the third part. The
    // colon in "http:" does no harm, since the one-colon rule concerns the middle part.
    const QList<Case> cases = {
        {"a sign-in code", "http://api.example&passport:13900000001&t=1", "13900000001"},
        {"the third part is not read", "http://api.example&passport:abc&", "abc"},
        {"empty text", "", QString()},
        {"four parts", "http://api.example&passport:13900000001&t=1&x", QString()},
        {"two parts", "http://api.example&passport:13900000001", QString()},
        {"another prefix", "http://other.example&passport:13900000001&t=1", QString()},
        {"the prefix compared as a whole", "http://api.example/&passport:13900000001&t=1", QString()},
        {"no colon", "http://api.example&passport13900000001&t=1", QString()},
        {"two colons", "http://api.example&passport:139:01&t=1", QString()},
        {"another label", "http://api.example&mobile:13900000001&t=1", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginViewController::extractUserID(c.text), c.account) << c.name;
}

TEST_F(SignInCodeTest, AScannedCodeFillsTheAccountAndEmptiesThePassword)
{
    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    UIWindow window;
    auto* nav = new UINavigationController(new LoginViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* screen = qobject_cast<LoginViewController*>(nav->topViewController());
    // Both fields get known contents: the login screen may fill in a stored account name by
    // itself, and a password must be present for its removal to show.
    screen->phoneField()->setText(QString());
    screen->passField()->setText(QStringLiteral("typed"));

    screen->handleScanQRCodeResult(QStringLiteral("http://other.example&passport:13900000001&t=1"));
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("该二维码不能被托维玛识别")});
    dismissAlerts();
    EXPECT_EQ(screen->phoneField()->text(), QString());

    screen->handleScanQRCodeResult(QStringLiteral("http://api.example&passport:13900000001&t=1"));
    EXPECT_TRUE(alertMessages().isEmpty());
    EXPECT_EQ(screen->phoneField()->text(), QStringLiteral("13900000001"));
    EXPECT_EQ(screen->passField()->text(), QString());
    // The delegate is a local object, so the application has to forget it before it goes out of
    // scope.
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

TEST_F(SignInCodeTest, TheScannerAndTheRegistrationLinkOpenOnTheLoginStack)
{
    // This fixture sets nothing but the code prefix, so the test itself arranges finished
    // animations and the storyboards that the scanner and registration scenes come from.
    UIView::setAnimationsCompleteImmediately(true);
    OLRegisterStoryboards();
    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    UIWindow window;
    auto* nav = new UINavigationController(new LoginViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* screen = qobject_cast<LoginViewController*>(nav->topViewController());

    // The scanner comes up titled for signing in; its result brings the login screen back with the account.
    tap(screen->qrLogButton());
    UIViewController* scanner = nav->topViewController();
    ASSERT_NE(scanner, screen);
    EXPECT_EQ(scanner->sceneIdentifier(), QStringLiteral("QRCodeViewController"));
    EXPECT_EQ(scanner->title(), QStringLiteral("扫码登录"));
    // The scanner hands its result to a callback kept in this property. Calling it directly takes
    // the place of a camera scan; a missing property would give an empty callback, hence the check
    // before the call.
    const auto result = scanner->property("qrBlock").value<OLScanResultBlock>();
    ASSERT_TRUE(result);
    result(QStringLiteral("http://api.example&passport:13900000009&t=1"));
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(screen->phoneField()->text(), QStringLiteral("13900000009"));

    // The registration link pushes the registration's first screen, told it was pushed.
    tap(screen->qRegButton());
    UIViewController* reg = nav->topViewController();
    ASSERT_NE(reg, screen);
    EXPECT_EQ(reg->sceneIdentifier(), QStringLiteral("RegMobile"));
    // A property that does not exist reads as false, so this also fails if the screen was never
    // told.
    EXPECT_TRUE(reg->property("isPush").toBool());
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

} // namespace

// --- Outside clients on the login screen (no server needed)

TEST(LoginScreenOutsideButtons, OnlyInstalledAndConfiguredClientsOfferAButton)
{
    const struct {
        const char* name;
        QVariant weiboKey;
        bool weiboShown;
    } cases[] = {
        {"no Weibo key", QString(), false},
        {"a blank Weibo key", QStringLiteral("  "), false},
        {"a Weibo key", QStringLiteral("2000"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is set before the screen is built, and each row gets a new screen, so the
        // buttons are laid out for that row's key.
        OLAppInfo::setValueForTesting(QStringLiteral("WeiboAppKey"), c.weiboKey);
        LoginViewController screen;
        screen.view();
        EXPECT_EQ(!screen.weiboLogButton()->isHidden(), c.weiboShown);
        EXPECT_TRUE(screen.QQLogButton()->isHidden()) << "no QQ client installed";
        if (c.weiboShown) {
            // With QQ hidden, the Weibo button moves into the place of the QQ button. The rows
            // without a usable key show neither button, so there is no position to compare.
            EXPECT_EQ(screen.weiboLogButton()->frame().topLeft(), screen.QQLogButton()->frame().topLeft())
                << "the offered buttons close up";
        }
    }
    OLAppInfo::setValueForTesting(QStringLiteral("WeiboAppKey"), QVariant());
}
