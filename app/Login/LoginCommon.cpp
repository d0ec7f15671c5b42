#include "LoginCommon.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Login/DatingLoginViewController.h"
#include "Login/IntroduceViewController.h"
#include "Login/LoginPopViewController.h"
#include "Login/LoginViewController.h"
#include "Login/OutsideLoginWrappers.h"
#include "Login/PicVertifyViewController.h"
#include "Login/WXApiWrap.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAppInfo.h"

OLLoginManager* OLLoginScreensLoginManager() { return OLFactory::GetInstance()->loginManager(); }

OLLoginStatusEvent OLReadLoginStatusEvent(const OLNotification& notification)
{
    OLLoginStatusEvent e;
    const OLAsyncResult* r = notification.object();
    if (!r)
        return e;
    e.succeeded = r->successed();
    if (const auto change = loginStatusOf(r))
        e.status = change->newLoginStatus;
    if (!e.succeeded)
        e.error = r->error();
    return e;
}

void OLLoginShowWaiting(UIViewController* over, const QString& tip)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(over, tip);
}

void OLLoginHideWaiting(UIViewController* over)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(over);
}

void OLLoginShowAlert(UIViewController* caller, const QString& message)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(caller, message);
}

void OLLoginShowTitledAlert(const QString& title, const QString& message)
{
    (new UIAlertView(title, message, nullptr, QStringLiteral("确定")))->show();
}

UIStoryboardPtr OLLoginStoryOf(const UIViewController* vc)
{
    if (vc && vc->storyboard())
        return vc->storyboard();
    return UIStoryboard::storyboardWithName(QStringLiteral("Login"));
}

void OLLoginSignInWithWeChat(UIViewController* over, const std::function<void(const OLError*)>& handleError)
{
    OLLoginManager* login = OLLoginScreensLoginManager();
    const OLLoginAccountPtr account = OLLoginOutside::wxLoginAccount();
    if (!login || !account)
        return;
    OLLoginShowWaiting(over, QString());
    OLError error;
    if (!login->asyncLogin(account, &error) && !error.isNull())
        handleError(&error);
}

void OLLoginWeChatFailed(UIViewController* over)
{
    OLLoginShowTitledAlert(QStringLiteral("微信登录结果"), QStringLiteral("登录失败"));
    OLLoginHideWaiting(over);
}

bool OLLoginCanSignInByItself(const OLLoginAccountPtr& account)
{
    if (!account)
        return false;
    switch (account->loginType()) {
    case OLLoginTypeGuest:
        return true;
    case OLLoginTypePassport:
        return !account->passport().isEmpty() && !account->password().isEmpty();
    case OLLoginTypeQQ:
    case OLLoginTypeWeibo:
        return !account->token().isEmpty();
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The outside-client wrappers

namespace OLLoginOutside {

bool isWXAppInstalled() { return WXApiWrap::isWXAppInstalled(); }

void sendWXAuthRequest(UIViewController* presenter) { WXApiWrap::getInstance()->sendAuthRequest(presenter); }

void wxAutoLogin() { WXApiWrap::getInstance()->AsyncAutoLogin(); }

OLLoginAccountPtr wxLoginAccount()
{
    const WXLoginPtr wx = WXApiWrap::getInstance()->WXLoginInfo();
    if (!wx)
        return nullptr;
    auto account = std::make_shared<OLLoginAccount>();
    account->setLoginType(OLLoginTypeWeChat);
    account->setToken(wx->accessToken());
    account->setOpenId(wx->openId());
    return account;
}

bool isQQInstalled() { return TencentOAuth::iphoneQQInstalled(); }
void qqLogin() { qqSDKCall::getInstance()->login(); }
QString qqToken() { return qqSDKCall::getInstance()->token(); }
void weiboLogin() { weiboSDKCall::getInstance()->login(); }
QString weiboToken() { return weiboSDKCall::getInstance()->token(); }
bool isWeiboConfigured() { return !OLAppInfo::stringValue(QStringLiteral("WeiboAppKey")).trimmed().isEmpty(); }

} // namespace OLLoginOutside

// ---------------------------------------------------------------------------------------------------------
// Scenes

namespace {

// Registers a placeholder for a scene another screen opens, unless the scene is there already.
void ensureScene(const QString& board, const QString& identifier)
{
    if (!UIStoryboard::hasScene(board, identifier))
        UIStoryboard::registerPlaceholderScenes(board, {identifier});
}

} // namespace

void OLRegisterLoginScreens()
{
    const QString login = QStringLiteral("Login");
    // The entry screen: the plain one signs in again by itself when the stored account allows it; otherwise the
    // welcome screen (welcome pages, entry buttons, WeChat sign-in for a stored WeChat account).
    UIStoryboard::registerScene(login, QStringLiteral("LoginEntry"), []() -> UIViewController* {
        OLLoginManager* manager = OLLoginScreensLoginManager();
        if (manager && OLLoginCanSignInByItself(manager->loadLoginAccount()))
            return new DatingLoginViewController;
        return new IntroduceViewController;
    });
    UIStoryboard::setInitialScene(login, QStringLiteral("LoginEntry"));
    UIStoryboard::registerScene(login, QStringLiteral("Introduce"), [] { return new IntroduceViewController; });
    UIStoryboard::registerScene(login, QStringLiteral("DatingLogin"), [] { return new DatingLoginViewController; });
    UIStoryboard::registerScene(login, QStringLiteral("LoginNavigation"), [] { return new UINavigationController(new LoginViewController); });
    UIStoryboard::registerScene(login, QStringLiteral("FigureCode"), [] { return new PicVertifyViewController; });
    UIStoryboard::registerScene(login, QStringLiteral("LoginPop"), [] { return new LoginPopViewController; });
    // Scenes these screens open that other work builds.
    for (const QString& scene : {QStringLiteral("RegisterNavigation"), QStringLiteral("RegMobile"), QStringLiteral("FirstNavigation")})
        ensureScene(login, scene);
}
