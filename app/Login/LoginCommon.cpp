/*
 * Gives the entry and login screens one common way to the login manager, the application
 * delegate's overlay and alerts, and the WeChat, QQ and Weibo wrappers. For WeChat, wxLoginAccount
 * turns the wrapper's tokens into an account, OLLoginSignInWithWeChat passes it to the login
 * manager, and the screens read the resulting event with OLReadLoginStatusEvent. The functions
 * keep no state of their own.
 */
#include "LoginCommon.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Login/OutsideLoginWrappers.h"
#include "Login/WXApiWrap.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAppInfo.h"

OLLoginManager* OLLoginScreensLoginManager() { return OLFactory::GetInstance()->loginManager(); }

// An event without a result object reads as a failure with no status and a default error. The
// error is copied only for a failure, so after a success it stays at its default.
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

// Returns without overlay or callback if there is no login manager or the wrapper has no login
// data. Otherwise the overlay goes up before the login starts, so that handleError can take it
// down again after an immediate refusal; once a login is accepted, the overlay stays until a
// status event is handled.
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

// WeChat falls under the default and answers false, as it needs its client; wxAutoLogin is the way
// for it.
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

// Builds a new account on each call, with type, token and open id as its only set fields. Null
// means the wrapper holds no login data; the token itself is not checked for being empty.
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
// A key made up of blanks counts as not set.
bool isWeiboConfigured() { return !OLAppInfo::stringValue(QStringLiteral("WeiboAppKey")).trimmed().isEmpty(); }

} // namespace OLLoginOutside
