/*
 * Builds an entry screen with a guest button, subscribes to the login manager's status event and
 * then tries the stored account. Automatic and guest logins both report through
 * onLoginStatusChanged, which drives the waiting display and the button. m_autoLoginRunning tells
 * a failed automatic login, which hands the window to the "Introduce" scene, from a failed guest
 * login, which stays here.
 */
#include "DatingLoginViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLMainThread.h"
#include "Login/LoginCommon.h"
#include "Login/LoginStyle.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLBIData.h"

DatingLoginViewController::~DatingLoginViewController()
{
    // Undoes the attachEvent of viewDidLoad, so that the login manager's event keeps no entry for
    // a destroyed screen.
    if (OLLoginManager* login = OLLoginScreensLoginManager())
        login->eventLoginStatuschanged().detachEvent(this);
}

void DatingLoginViewController::loadView()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::background());
    setView(root);
    m_scrollView = new UIScrollView(screen);
    auto* picture = new UIImageView(screen);
    // viewDidLoad finds this image view again through tag 1, as no member points to it.
    picture->setTag(1);
    m_scrollView->addSubview(picture);
    root->addSubview(m_scrollView);
    const CGFloat w = screen.width();
    m_logButton = new UIButton(CGRect(LoginStyle::kEntryMargin, screen.height() - 90, w - 2 * LoginStyle::kEntryMargin,
                                      LoginStyle::kEntryButtonHeight));
    m_logButton->setTitle(QStringLiteral("游客登录"), UIControlStateNormal);
    // Added after the full-screen scroll view, so the button lies above it and receives the
    // touches.
    root->addSubview(m_logButton);
}

void DatingLoginViewController::viewDidLoad()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* background = new UIImageView(screen);
    // Taller screens get a backdrop plus a separate picture in the scroll view; the others get one
    // backdrop, and the tagged image view stays empty.
    if (screen.height() > LoginStyle::kSmallScreenHeight) {
        background->setImage(UIImage::imageNamed(QStringLiteral("bg_introip4")));
        if (auto* picture = qobject_cast<UIImageView*>(m_scrollView->viewWithTag(1)))
            picture->setImage(UIImage::imageNamed(QStringLiteral("introduce0dating")));
    } else {
        background->setImage(UIImage::imageNamed(QStringLiteral("LoginIntroduceBg")));
    }
    // Placed beneath the scroll view because the views from loadView already exist; simply adding
    // it would cover both the picture and the button.
    view()->insertSubviewBelowSubview(background, m_scrollView);
    const bool seven = UIDevice::currentDevice()->systemVersion().toDouble() >= 7.0;
    m_scrollView->setContentSize(CGSize(screen.width(), screen.height() - (seven ? 0 : 20)));
    m_scrollView->setDelegate(this);
    // The one button in the button family's primary look (normal, pressed and disabled backgrounds).
    OLStylePrimaryButton(m_logButton);
    m_logButton->addTarget(this, &DatingLoginViewController::onLoginBtnClicked, UIControlEventTouchUpInside);
    // Attached before autoLogin so that a status change raised while the login starts is not
    // missed.
    if (OLLoginManager* login = OLLoginScreensLoginManager())
        login->eventLoginStatuschanged().attachEvent(this, &DatingLoginViewController::onLoginStatusChanged);
    autoLogin();
}

void DatingLoginViewController::autoLogin()
{
    OLLoginManager* login = OLLoginScreensLoginManager();
    if (!login)
        return;
    // A login already running (status 1) is not started again: its outcome arrives through the status event.
    bool isLogining = login->currentLoginStatus() == OLLoginStatus::LoggingIn;
    // The flag goes in by address, and its value after the call decides whether this screen waits
    // or gives way.
    if (!isLogining)
        login->autoLogin(&isLogining);
    // Kept for onLoginStatusChanged, where a later failure has to be recognized as that of the
    // automatic login.
    m_autoLoginRunning = isLogining;
    if (isLogining) {
        invisibleControls();
        return;
    }
    // Not yet the window's root while it loads: the switch waits for the next pass of the event loop.
    ol::runOnMain(this, [this] { giveWayToWelcomeScreen(); });
}

// Reached from the posted call in autoLogin and from a failed automatic login. By then the window
// may show another root, which must not be replaced, so the screen acts only while it is still the
// root itself. isViewLoaded comes first because asking for view() would load it.
void DatingLoginViewController::giveWayToWelcomeScreen()
{
    UIWindow* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window || window->rootViewController() != this)
        return;
    window->setRootViewController(OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("Introduce")));
}

void DatingLoginViewController::onLoginBtnClicked(UIControl*)
{
    // Hidden before the login starts, so a second tap cannot start another one; handleLoginError
    // or a successful login shows the button again.
    invisibleControls();
    OLLoginManager* login = OLLoginScreensLoginManager();
    if (!login)
        return;
    auto account = std::make_shared<OLLoginAccount>();
    account->setLoginType(OLLoginTypeGuest);
    OLError error;
    // A login refused on the spot with an error is reported from here, through the same handler
    // that the status event uses.
    if (!login->asyncLogin(account, &error) && !error.isNull())
        handleLoginError(&error);
}

void DatingLoginViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(notification);
    if (!e.succeeded) {
        // A null pointer tells handleLoginError to restore the screen without an alert.
        handleLoginError(e.error.isNull() ? nullptr : &e.error);
        if (m_autoLoginRunning) {
            // Cleared so that a guest login failing later on this screen only shows its alert.
            m_autoLoginRunning = false;
            giveWayToWelcomeScreen();
        }
        return;
    }
    if (e.status == OLLoginStatus::LoggedIn) {
        OLBIReportEvent(QStringLiteral("LOGIN"), QStringLiteral("E134"));
        visibleControls();
        OLLoginHideWaiting(this); // the application delegate makes the home screen the root
    } else if (e.status == OLLoginStatus::LoggingIn) {
        OLLoginShowWaiting(this, QStringLiteral("登录中..."));
    }
}

void DatingLoginViewController::handleLoginError(const OLError* error)
{
    visibleControls();
    OLLoginHideWaiting(this);
    if (error)
        OLLoginShowAlert(this, error->getDescription());
}

void DatingLoginViewController::visibleControls() { m_logButton->setHidden(false); }
void DatingLoginViewController::invisibleControls() { m_logButton->setHidden(true); }
