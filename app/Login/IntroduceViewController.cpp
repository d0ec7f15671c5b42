/*
 * Runs the first screen of the login flow: loadView builds an entry view with a welcome view lying
 * over it, and viewDidLoad places the buttons, subscribes to events and picks which of the two is
 * seen. A WeChat sign-in goes from a button or AsyncLoginWexin to the outside-client wrapper,
 * comes back as a notification and is handed to the login manager, whose status event ends in
 * onLoginStatusChanged. Login and registration open as storyboard screens on top.
 * fitWeiXinControls has to run before RefreshData, which copies the button frames onto the welcome
 * pages.
 */
#include "IntroduceViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Login/LoginCommon.h"
#include "Login/LoginStyle.h"
#include "Login/LoginViewController.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLBIData.h"

namespace {
// Lives outside the class so that it outlasts a controller: a second instance in the same process
// goes straight to the entry view, even while the configuration still reports a new version.
bool g_welcomeShown = false;
// Begin and end of the page visit are reported under this one name, so the two calls match up.
const QString kPageName = QStringLiteral("P1000登录界面");
} // namespace

IntroduceViewController::IntroduceViewController() = default;

IntroduceViewController::~IntroduceViewController()
{
    if (OLLoginManager* login = OLLoginScreensLoginManager())
        login->eventLoginStatuschanged().detachEvent(this);
    // Drops both WeChat observers at once, without naming the notifications.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

bool IntroduceViewController::welcomeShown() { return g_welcomeShown; }

// Builds the view tree from back to front, since addSubview puts each new view above the earlier
// ones; the welcome view is added last and therefore covers the entry buttons. The three bottom
// buttons get a top of 0 here, and fitWeiXinControls moves them to their real place later.
void IntroduceViewController::loadView()
{
    using namespace LoginStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.width();
    const CGFloat h = screen.height();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::background());
    setView(root);

    m_imgbgmain = new UIImageView(screen);
    m_imgbgmain->setImage(UIImage::imageNamed(QStringLiteral("login_new_bg")));
    root->addSubview(m_imgbgmain);

    // The words that fade out sit below the application's name on the background picture.
    m_animationText = new UIImageView(CGRect(40, h * 0.56, w - 80, 60));
    m_animationText->setImage(UIImage::imageNamed(QStringLiteral("login_animation_text")));
    root->addSubview(m_animationText);

    m_maskview = new UIView(CGRect(0, h - kMaskHeight, w, kMaskHeight));
    m_maskview->setBackgroundColor(entryPanel());
    root->addSubview(m_maskview);

    // Two buttons share the width with three margins: left, middle and right. With a width of 320
    // and a margin of 20, each would be 130 wide; the left one spans 20 to 150, the right one 170
    // to 300.
    const CGFloat half = (w - 3 * kEntryMargin) / 2;
    m_regButton = new UIButton(CGRect(kEntryMargin, 0, half, kEntryButtonHeight));
    setButtonLook(m_regButton, QStringLiteral("login_btn_register"), QStringLiteral("login_btn_register_d"), QStringLiteral("注册"),
                  ButtonKind::Outline);
    m_logButton = new UIButton(CGRect(2 * kEntryMargin + half, 0, half, kEntryButtonHeight));
    setButtonLook(m_logButton, QStringLiteral("login_btn_login"), QStringLiteral("login_btn_login_d"), QStringLiteral("登录"));
    m_WeixinButton = new UIButton(CGRect(kEntryMargin, 0, w - 2 * kEntryMargin, kEntryButtonHeight));
    setButtonLook(m_WeixinButton, QStringLiteral("login_btn_wx"), QStringLiteral("login_btn_wx_d"), QStringLiteral("微信登录"));
    m_scanButton = new UIButton(CGRect(w - 80, 30, 70, 30));
    setButtonLook(m_scanButton, QStringLiteral("login_btn_scan"), QStringLiteral("login_btn_scan_d"), QStringLiteral("扫一扫"),
                  ButtonKind::Outline);
    for (UIButton* b : {m_regButton, m_logButton, m_WeixinButton, m_scanButton})
        root->addSubview(b);
    // The entry view keeps to the bottom edge when a container gives the screen another height.
    const unsigned fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    const unsigned bottom = UIViewAutoresizingFlexibleTopMargin;
    m_imgbgmain->setAutoresizingMask(fill);
    m_maskview->setAutoresizingMask(bottom | UIViewAutoresizingFlexibleWidth);
    for (UIButton* b : {m_regButton, m_logButton, m_WeixinButton})
        b->setAutoresizingMask(bottom);

    m_viewWelcome = new UIView(screen);
    m_scrollView = new UIScrollView(screen);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    for (int i = 0; i < kWelcomePages; ++i) {
        auto* page = new UIImageView(CGRect(i * w, 0, w, h));
        // RefreshData finds the pages again by these tags. They start at 1 because 0 is the tag a
        // UIView has by default, so a lookup for 0 would not single out a page.
        page->setTag(i + 1);
        m_scrollView->addSubview(page);
    }
    m_viewWelcome->addSubview(m_scrollView);
    m_pageControl = new UIPageControl(CGRect(0, h - kMaskHeight - 30, w, 20));
    m_pageControl->setNumberOfPages(kWelcomePages);
    m_pageControl->setPageIndicatorTintColor(OLPalette::separator());
    m_pageControl->setCurrentPageIndicatorTintColor(OLPalette::accent());
    m_viewWelcome->addSubview(m_pageControl);
    m_viewWelcome->setAutoresizingMask(fill);
    m_scrollView->setAutoresizingMask(fill);
    m_pageControl->setAutoresizingMask(bottom);
    root->addSubview(m_viewWelcome);
}

void IntroduceViewController::viewDidLoad()
{
    // The short background on small screens.
    if (UIScreen::mainScreen()->bounds().height() <= LoginStyle::kSmallScreenHeight)
        m_imgbgmain->setImage(UIImage::imageNamed(QStringLiteral("login_new_bg_4s")));
    // Without the delegate, scrollViewDidScroll would not be called and the page dots would stay
    // on the first page.
    m_scrollView->setDelegate(this);

    // Buttons, pages, attachments.
    fitWeiXinControls();
    RefreshData();
    m_regButton->addTarget(this, &IntroduceViewController::btnRegisterClicked, UIControlEventTouchUpInside);
    m_logButton->addTarget(this, &IntroduceViewController::btnLoginClicked, UIControlEventTouchUpInside);
    m_WeixinButton->addTarget(this, &IntroduceViewController::btnWeixinLoginClicked, UIControlEventTouchUpInside);
    m_scanButton->addTarget(this, &IntroduceViewController::btnScanClicked, UIControlEventTouchUpInside);
    // With no login manager the screen still loads, but it hears neither status changes nor the
    // request to bind a mobile number.
    if (OLLoginManager* login = OLLoginScreensLoginManager()) {
        login->eventLoginStatuschanged().attachEvent(this, &IntroduceViewController::onLoginStatusChanged);
        login->eventNeedBindMobile().attachEvent(this, &IntroduceViewController::onNeedBindMobile);
    }
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, &IntroduceViewController::WeiXinLoginSuccessed, OLNotifyWXLoginSucceeded);
    center->addObserver(this, &IntroduceViewController::WeiXinLoginFailed, OLNotifyWXLoginFailed);

    // The welcome pages once per new version and process.
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    if (!g_welcomeShown && config && config->isNewVersion()) {
        // Set as soon as the pages are chosen, not when the user has read them. The return below
        // also leaves out the entry animation and the automatic WeChat sign-in, so from here the
        // user goes on through the buttons on the pages.
        g_welcomeShown = true;
        m_viewWelcome->setHidden(false);
        return;
    }
    // Otherwise the entry view.
    m_viewWelcome->setHidden(true);
    startAnimation();
    // The answer can be dropped: if no WeChat account is stored, the entry view just waits for a
    // button.
    AsyncLoginWexin();
}

void IntroduceViewController::viewWillAppear(bool) { OLAnalyticsBeginPage(kPageName); }
void IntroduceViewController::viewWillDisappear(bool) { OLAnalyticsEndPage(kPageName); }

// Fills the welcome pages with their pictures and puts buttons on each page, because the welcome
// view hides the ones on the root view. With WeChat installed a page gets the single WeChat
// button, otherwise the registration and login pair, the same choice fitWeiXinControls makes for
// the entry view. The copies call the same handlers as the originals.
void IntroduceViewController::RefreshData()
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.width();
    const bool weChat = OLLoginOutside::isWXAppInstalled();
    for (int i = 0; i < LoginStyle::kWelcomePages; ++i) {
        if (auto* page = qobject_cast<UIImageView*>(m_scrollView->viewWithTag(i + 1))) {
            page->setImage(UIImage::imageNamed(QStringLiteral("introduce%1ip4").arg(i)));
            // Pages lie side by side in the scroll view: at a width of 320, the page with index 2
            // starts at x 640. The height comes from the view, which a container may have sized
            // differently from the screen.
            page->setFrame(CGRect(i * w, 0, w, view()->frame().height()));
        }
        const QString n = QString::number(i + 1);
        if (!weChat) {
            // The copy keeps the original's place within its page. A button at x 20 on a 320 wide
            // screen lands at x 660 on the page with index 2.
            auto* reg = new UIButton(m_regButton->frame().translated(i * w, 0));
            LoginStyle::setButtonLook(reg, n + QStringLiteral("_login_btn_register"), n + QStringLiteral("_login_btn_register_d"),
                                      QStringLiteral("注册"), LoginStyle::ButtonKind::Outline);
            reg->addTarget(this, &IntroduceViewController::btnRegisterClicked, UIControlEventTouchUpInside);
            m_scrollView->addSubview(reg);
            auto* log = new UIButton(m_logButton->frame().translated(i * w, 0));
            LoginStyle::setButtonLook(log, n + QStringLiteral("_login_btn_login"), n + QStringLiteral("_login_btn_login_d"),
                                      QStringLiteral("登录"));
            log->addTarget(this, &IntroduceViewController::btnLoginClicked, UIControlEventTouchUpInside);
            m_scrollView->addSubview(log);
        } else {
            CGRect f = m_WeixinButton->frame().translated(i * w, 0);
            f.moveTop(m_regButton->frame().top());
            auto* wx = new UIButton(f);
            LoginStyle::setButtonLook(wx, n + QStringLiteral("_login_btn_wx"), n + QStringLiteral("_login_btn_wx_d"),
                                      QStringLiteral("微信登录"));
            wx->addTarget(this, &IntroduceViewController::btnWeixinLoginClicked, UIControlEventTouchUpInside);
            m_scrollView->addSubview(wx);
        }
    }
    const bool seven = UIDevice::currentDevice()->systemVersion().toDouble() >= 7.0;
    m_scrollView->setContentSize(CGSize(LoginStyle::kWelcomePages * w, screen.height() - (seven ? 0 : 20)));
}

// Centres the bottom buttons vertically in the panel and shows either the WeChat button or the
// registration and login pair. The two sets share one top and would overlap if both were visible.
void IntroduceViewController::fitWeiXinControls()
{
    // Top edge of the panel plus half the space the button leaves free in it. For a view height of
    // 568, a panel of 100 and a button of 40 this is 468 + 30 = 498.
    const CGFloat top = view()->frame().height() - m_maskview->frame().height()
        + (m_maskview->frame().height() - m_regButton->frame().height()) / 2;
    for (UIButton* b : {m_regButton, m_logButton, m_WeixinButton}) {
        CGRect f = b->frame();
        f.moveTop(top);
        b->setFrame(f);
    }
    const bool weChat = OLLoginOutside::isWXAppInstalled();
    m_WeixinButton->setHidden(!weChat);
    m_regButton->setHidden(weChat);
    m_logButton->setHidden(weChat);
}

// Puts the views into their starting state without animation, then starts two animations that
// overlap. The panel slides up from 0 to 0.75 seconds; the fade waits 0.5 seconds and also lasts
// 0.75, so the whole ends after 1.25 seconds.
void IntroduceViewController::startAnimation()
{
    const CGFloat h = view()->frame().height();
    for (UIView* v : {static_cast<UIView*>(m_logButton), static_cast<UIView*>(m_regButton), static_cast<UIView*>(m_WeixinButton),
                      static_cast<UIView*>(m_pageControl)})
        v->setAlpha(0);
    CGRect mask = m_maskview->frame();
    // Parks the panel just below the lower edge. With a view height of 568 and a panel of 100 its
    // top goes from 568 to 468 in the first animation.
    mask.moveTop(h);
    m_maskview->setFrame(mask);
    // The blocks can run after the controller has been destroyed, so they hold a guarded pointer
    // that turns null then, and check it before each use.
    QPointer<IntroduceViewController> self(this);
    UIView::animateWithDuration(0.75, [self, h] {
        if (!self)
            return;
        CGRect f = self->m_maskview->frame();
        f.moveTop(h - f.height());
        self->m_maskview->setFrame(f);
    });
    UIView::animateWithDuration(
        0.75, 0.5, UIViewAnimationOptionCurveEaseIn,
        [self] {
            if (!self)
                return;
            if (self->m_animationText)
                self->m_animationText->setAlpha(0);
            for (UIView* v : {static_cast<UIView*>(self->m_logButton), static_cast<UIView*>(self->m_scanButton),
                              static_cast<UIView*>(self->m_regButton), static_cast<UIView*>(self->m_WeixinButton),
                              static_cast<UIView*>(self->m_pageControl)})
                v->setAlpha(1);
        },
        [self](bool) {
            // The text picture goes; the desktop has no status bar to show again.
            if (self && self->m_animationText) {
                self->m_animationText->removeFromSuperview();
                // Deletion waits for the event loop. Once it has happened the QPointer member
                // reads null, which is why the fade block tests it and why animationText() can
                // answer null.
                self->m_animationText->deleteLater();
            }
        });
}

void IntroduceViewController::scrollViewDidScroll(UIScrollView* sv)
{
    // A scroll view that has no width yet would lead to a division by zero below.
    const CGFloat width = sv->frame().width();
    if (width <= 0)
        return;
    // The quotient is cut off, not rounded: at a width of 320 an offset of 600 gives 1.875 and so
    // page 1. Swiping forward, the dot moves on only when the next page has fully arrived.
    const int page = qBound(0, int(sv->contentOffset().x() / width), LoginStyle::kWelcomePages);
    m_pageControl->setCurrentPage(page);
}

bool IntroduceViewController::AsyncLoginWexin()
{
    OLLoginManager* login = OLLoginScreensLoginManager();
    // No manager and no stored account end the same way, as a null account and the answer false.
    const OLLoginAccountPtr stored = login ? login->loadLoginAccount() : nullptr;
    if (!stored || stored->loginType() != OLLoginTypeWeChat)
        return false;
    OLLoginOutside::wxAutoLogin();
    // True says that the wrapper was asked to sign in, not that the sign-in worked; the outcome
    // arrives later.
    return true;
}

void IntroduceViewController::WeiXinLoginSuccessed(const NSNotification&)
{
    // The callback runs, if it runs, before this call returns, so it can hold a plain pointer to
    // the controller.
    OLLoginSignInWithWeChat(this, [this](const OLError* error) { handleLoginError(error); });
}

void IntroduceViewController::WeiXinLoginFailed(const NSNotification&) { OLLoginWeChatFailed(this); }

// Ends the wait for a login. A successful change to a status other than LoggedIn is passed over
// and leaves the waiting overlay as it is; LoggedIn closes the matter, and a failure is shown
// unless another screen is on top.
void IntroduceViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(notification);
    if (e.succeeded) {
        if (e.status != OLLoginStatus::LoggedIn)
            return;
        // After a completed login this screen stops listening, so later status changes, such as a
        // logout, no longer reach it.
        if (OLLoginManager* login = OLLoginScreensLoginManager())
            login->eventLoginStatuschanged().detachEvent(this);
        OLBIReportEvent(QStringLiteral("LOGIN"), QStringLiteral("E134"));
        OLLoginHideWaiting(this); // the application delegate makes the home screen the root
        return;
    }
    // A presented login, registration or bind-mobile screen reports its own errors.
    if (presentedViewController())
        return;
    // A failure without error details is passed on as null, which removes the overlay but shows no
    // alert.
    handleLoginError(e.error.isNull() ? nullptr : &e.error);
}

// Reached both from a failed status event and directly from a sign-in the login manager refuses at
// once. The overlay goes first, so that it does not stay up behind the alert.
void IntroduceViewController::handleLoginError(const OLError* error)
{
    OLLoginHideWaiting(this);
    if (error)
        OLLoginShowAlert(this, error->getDescription());
}

void IntroduceViewController::onNeedBindMobile(const OLNotification&) { openFirstBind(); }

// Does nothing while a screen is already presented, so a repeated event does not open the binding
// screens twice.
void IntroduceViewController::openFirstBind()
{
    if (presentedViewController())
        return;
    presentViewController(OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("FirstNavigation")), false);
}

void IntroduceViewController::btnLoginClicked(UIControl*)
{
    presentViewController(OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("LoginNavigation")), true);
}

void IntroduceViewController::btnRegisterClicked(UIControl*)
{
    presentViewController(OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("RegisterNavigation")), true);
}

// Only sends the request. The answer comes back through WeiXinLoginSuccessed or WeiXinLoginFailed,
// and no overlay is shown until a success arrives.
void IntroduceViewController::btnWeixinLoginClicked(UIControl*)
{
    OLAnalyticsEvent(QStringLiteral("E1001"));
    OLLoginOutside::sendWXAuthRequest(this);
}

void IntroduceViewController::btnScanClicked(UIControl*)
{
    // Scanning signs in through the login screen: it opens with its scanner on top.
    UIViewController* nav = OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("LoginNavigation"));
    // The login screen is presented before its scanner is asked for. If the scene is not a
    // navigation controller with a LoginViewController on top, the casts give null and just the
    // login screen opens.
    presentViewController(nav, true);
    if (auto* n = qobject_cast<UINavigationController*>(nav))
        if (auto* loginScreen = qobject_cast<LoginViewController*>(n->topViewController()))
            loginScreen->qrLogButtonPressed(nullptr);
}
