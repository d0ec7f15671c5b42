/*
 * Shows a login prompt as a card over a dimmed background and tells its owner how it ended through
 * two blocks, one for login and one for cancel. Buttons either ask the WeChat wrapper or present
 * the login and registration screens; whichever way is taken, the result arrives as a status event
 * in onLoginStatusChanged. A completed login first dismisses a presented screen, then closeAndRun
 * hides the prompt and runs the login block. m_isBindedPhone links the two login events: once
 * binding has been requested, the login block is not run.
 */
#include "LoginPopViewController.h"

#include "Base/OLEventHandler.h"
#include "Login/LoginCommon.h"
#include "Login/LoginStyle.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"

// Repeats what Hide undoes, for a prompt that is destroyed without having been hidden.
LoginPopViewController::~LoginPopViewController()
{
    if (OLLoginManager* login = OLLoginScreensLoginManager()) {
        login->eventLoginStatuschanged().detachEvent(this);
        login->eventNeedBindMobile().detachEvent(this);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void LoginPopViewController::loadView()
{
    using namespace LoginStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    setView(root);
    m_bgview = new UIView(screen);
    auto* dim = new UIView(screen);
    // viewDidLoad looks the dimming view up by this tag, as no member keeps it.
    dim->setTag(1);
    dim->setBackgroundColor(OLPalette::dimming());
    m_bgview->addSubview(dim);
    root->addSubview(m_bgview);

    // Centred vertically only; the left edge stays at 0 until viewDidLoad knows the width of the
    // view.
    m_formview = new UIView(CGRect(0, (screen.height() - kPopHeight) / 2, kPopWidth, kPopHeight));
    m_formview->setBackgroundColor(OLPalette::background());
    m_imgIcon = new UIImageView(CGRect((kPopWidth - 60) / 2, 20, 60, 60));
    m_lbTitle = new UILabel(CGRect(15, 90, kPopWidth - 30, 44));
    m_lbTitle->setNumberOfLines(2);
    m_lbTitle->setTextAlignment(NSTextAlignmentCenter);
    m_lbTitle->setFont(OLType::font(OLType::kBody));
    m_lbTitle->setTextColor(OLPalette::textPrimary());
    const CGFloat buttonsTop = 145;
    // 45 is three gaps of 15: left, middle and right. For a card 300 wide each button gets 127.5;
    // the left one spans 15 to 142.5 and the right one 157.5 to 285.
    const CGFloat half = (kPopWidth - 45) / 2;
    m_btnWeiXinLogin = new UIButton(CGRect(15, buttonsTop, kPopWidth - 30, 40));
    setButtonLook(m_btnWeiXinLogin, QStringLiteral("login_pop_btn_wx"), QStringLiteral("login_pop_btn_wx_d"), QStringLiteral("微信登录"));
    m_btnLogin = new UIButton(CGRect(15, buttonsTop + 50, half, 40));
    setButtonLook(m_btnLogin, QStringLiteral("login_pop_btn_login"), QStringLiteral("login_pop_btn_login_d"), QStringLiteral("登录"));
    m_btnRegister = new UIButton(CGRect(30 + half, buttonsTop + 50, half, 40));
    setButtonLook(m_btnRegister, QStringLiteral("login_pop_btn_register"), QStringLiteral("login_pop_btn_register_d"),
                  QStringLiteral("注册"), ButtonKind::Outline);
    m_btnCancel = new UIButton(CGRect(kPopWidth - 34, 4, 30, 30));
    m_btnCancel->setTitle(QStringLiteral("✕"), UIControlStateNormal);
    m_btnCancel->setTitleColor(OLPalette::textPlaceholder(), UIControlStateNormal);
    m_btnCancel->setTitleColor(OLPalette::textSecondary(), UIControlStateHighlighted);
    for (UIView* v : {static_cast<UIView*>(m_imgIcon), static_cast<UIView*>(m_lbTitle), static_cast<UIView*>(m_btnWeiXinLogin),
                      static_cast<UIView*>(m_btnLogin), static_cast<UIView*>(m_btnRegister), static_cast<UIView*>(m_btnCancel)})
        m_formview->addSubview(v);
    root->addSubview(m_formview);
    m_bgview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    dim->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // With all four margins flexible the card keeps its size and shares any change of the
    // container's size between its sides.
    m_formview->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin
                                    | UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
}

void LoginPopViewController::viewDidLoad()
{
    // Each loaded prompt starts as if no binding was asked for; onNeedBindMobile sets the flag and
    // closeAndRun reads it.
    m_isBindedPhone = false;
    const CGFloat screenWidth = UIScreen::mainScreen()->bounds().width();
    // The view can have another height than the screen the frames were built from, so the dimming
    // is fitted to it again.
    if (UIView* dim = m_bgview->viewWithTag(1))
        dim->setFrame(CGRect(0, 0, screenWidth, view()->frame().height()));
    CGRect card = m_formview->frame();
    // A card 280 wide in a view of 320 gets its left edge at 20.
    card.moveLeft((view()->frame().width() - card.width()) / 2);
    m_formview->setFrame(card);
    m_formview->layer()->setCornerRadius(LoginStyle::kPopCornerRadius);
    // Clips the contents to the rounded corners, which would otherwise apply to the card's own
    // background and border alone.
    m_formview->layer()->setMasksToBounds(true);
    m_formview->layer()->setBorderWidth(LoginStyle::kPopBorderWidth);
    m_formview->layer()->setBorderColor(LoginStyle::popBorder());

    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, &LoginPopViewController::WeiXinLoginSuccessed, OLNotifyWXLoginSucceeded);
    center->addObserver(this, &LoginPopViewController::WeiXinLoginFailed, OLNotifyWXLoginFailed);
    if (OLLoginManager* login = OLLoginScreensLoginManager()) {
        login->eventLoginStatuschanged().attachEvent(this, &LoginPopViewController::onLoginStatusChanged);
        login->eventNeedBindMobile().attachEvent(this, &LoginPopViewController::onNeedBindMobile);
    }
    m_btnCancel->addTarget(this, &LoginPopViewController::btnCancelClick, UIControlEventTouchUpInside);
    m_btnWeiXinLogin->addTarget(this, &LoginPopViewController::btnWeixinLoginClick, UIControlEventTouchUpInside);
    m_btnLogin->addTarget(this, &LoginPopViewController::btnLoginClicked, UIControlEventTouchUpInside);
    m_btnRegister->addTarget(this, &LoginPopViewController::btnRegisterClicked, UIControlEventTouchUpInside);
    RefreshData();
}

// Takes title and icon as they are at the moment of the call and picks the buttons by whether
// WeChat is installed.
void LoginPopViewController::RefreshData()
{
    m_lbTitle->setText(m_loginTitle);
    m_imgIcon->setImage(UIImage::imageNamed(m_loginIcon));
    const bool weChat = OLLoginOutside::isWXAppInstalled();
    m_btnLogin->setHidden(weChat);
    m_btnRegister->setHidden(weChat);
    m_btnWeiXinLogin->setHidden(!weChat);
    for (UIButton* b : {m_btnRegister.data(), m_btnLogin.data()}) {
        CGRect f = b->frame();
        // loadView puts the pair 50 below the WeChat button, at 195 instead of 145. As the pair
        // and the WeChat button are never visible together, the pair can take over that row. The
        // position is absolute, so calling this again moves nothing further.
        f.moveTop(m_btnWeiXinLogin->frame().top());
        b->setFrame(f);
    }
}

// Ends all subscriptions before the view goes, so no login event or WeChat answer reaches a prompt
// that is off the screen.
void LoginPopViewController::Hide()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // A closed prompt no longer answers the login events either: it would otherwise take the waiting overlay
    // from the screen on top and repeat its alerts.
    if (OLLoginManager* login = OLLoginScreensLoginManager()) {
        login->eventLoginStatuschanged().detachEvent(this);
        login->eventNeedBindMobile().detachEvent(this);
    }
    // Asking for view() would load the view if it had not been loaded, just to remove it again.
    if (isViewLoaded())
        view()->removeFromSuperview();
    removeFromParentViewController();
}

// The prompt is gone before the block runs, so the owner can put up something else from within it.
void LoginPopViewController::btnCancelClick(UIControl*)
{
    Hide();
    if (m_cancelBlock)
        m_cancelBlock();
}

void LoginPopViewController::btnWeixinLoginClick(UIControl*)
{
    OLAnalyticsEvent(QStringLiteral("E1001"));
    OLLoginOutside::sendWXAuthRequest(this);
}

void LoginPopViewController::WeiXinLoginSuccessed(const NSNotification&)
{
    OLLoginSignInWithWeChat(this, [this](const OLError* error) { handleLoginError(error); });
}

void LoginPopViewController::WeiXinLoginFailed(const NSNotification&) { OLLoginWeChatFailed(this); }

// Prefers the storyboard held by the application delegate and loads one by name if there is no
// delegate. The binding screens go by the controller's own storyboard instead, through
// OLLoginStoryOf.
static UIStoryboardPtr popLoginStory()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    return app ? app->loginStory() : UIStoryboard::storyboardWithName(QStringLiteral("Login"));
}

void LoginPopViewController::btnLoginClicked(UIControl*)
{
    presentViewController(popLoginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("LoginNavigation")), true);
}

void LoginPopViewController::btnRegisterClicked(UIControl*)
{
    presentViewController(popLoginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("RegisterNavigation")), true);
}

// Last step of a completed login. If a mobile number had to be bound on the way, the prompt closes
// without running the login block; an unset block is skipped as well.
void LoginPopViewController::closeAndRun()
{
    Hide();
    if (!m_isBindedPhone && m_loginBlock)
        m_loginBlock();
}

// Follows the login by its status: a failure removes the overlay and shows the error, LoggingIn
// puts the overlay up, LoggedIn finishes, and other statuses are ignored.
void LoginPopViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(notification);
    if (!e.succeeded) {
        OLLoginHideWaiting(this);
        handleLoginError(e.error.isNull() ? nullptr : &e.error);
        return;
    }
    if (e.status == OLLoginStatus::LoggingIn) {
        OLLoginShowWaiting(this, QStringLiteral("登录中..."));
        return;
    }
    if (e.status != OLLoginStatus::LoggedIn)
        return;
    OLLoginHideWaiting(this);
    if (presentedViewController()) {
        QPointer<LoginPopViewController> self(this);
        // The prompt must not close while it still presents a screen, so closing waits for the end
        // of the dismissal. The guarded pointer covers a prompt destroyed during that animation.
        dismissViewControllerAnimated(true, [self] {
            if (self)
                self->closeAndRun();
        });
        return;
    }
    closeAndRun();
}

// A null error comes from a failure without details: the overlay is removed and no alert appears.
void LoginPopViewController::handleLoginError(const OLError* error)
{
    OLLoginHideWaiting(this);
    if (error)
        OLLoginShowAlert(this, error->getDescription());
}

void LoginPopViewController::onNeedBindMobile(const OLNotification&)
{
    // Set before the check below, so the login block is held back even when a screen is already
    // presented and the binding screens are not opened from here.
    m_isBindedPhone = true;
    if (presentedViewController())
        return;
    presentViewController(OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("FirstNavigation")), false);
}
