#pragma once
// What the entry and login screens share: the login manager, reading the login status event, the application
// delegate's waiting overlay, alerts and root switch, the outside-client wrappers as these screens use them, and
// the registration of the screens in the login storyboard.
#include "Base/OLError.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/Model/OLLoginAccount.h"
#include "QRCode/QRScanResult.h"
#include "uikit/UIKit.h"

class OLNotification;
class OLLoginManager;

// Notifications of the outside-client wrappers, posted on the platform's default notification centre.
inline const QString OLNotifyWXLoginSucceeded = QStringLiteral("WXloginSuccessed");
inline const QString OLNotifyWXLoginFailed = QStringLiteral("WXloginFailed");
inline const QString OLNotifyQQLoginSucceeded = QStringLiteral("loginSuccessed");
inline const QString OLNotifyQQLoginFailed = QStringLiteral("loginFailed");
inline const QString OLNotifyQQLogoutSucceeded = QStringLiteral("logoutSuccessed");
inline const QString OLNotifyWeiboLoginSucceeded = QStringLiteral("WeiboLoginSuccessed");
inline const QString OLNotifyWeiboLoginFailed = QStringLiteral("WeiboLoginFailed");

// The registry's login manager (null before the registry is up).
OLLoginManager* OLLoginScreensLoginManager();

// What one post of the login status event says: a successful change to `status`, or a failure with `error`.
struct OLLoginStatusEvent {
    bool succeeded = false;
    std::optional<OLLoginStatus> status; // none for a failed change
    OLError error;
};
OLLoginStatusEvent OLReadLoginStatusEvent(const OLNotification& notification);

// The application delegate's waiting overlay, alert, error display and root switch; nothing happens while no
// delegate is installed (screens rendered on their own).
void OLLoginShowWaiting(UIViewController* over, const QString& tip);
void OLLoginHideWaiting(UIViewController* over);
void OLLoginShowAlert(UIViewController* caller, const QString& message);
// An alert with a title, the message and the single button "确定".
void OLLoginShowTitledAlert(const QString& title, const QString& message);
// The storyboard a screen came from, or the login storyboard for a screen made in code.
UIStoryboardPtr OLLoginStoryOf(const UIViewController* vc);

// Whether the stored login account can sign in again without an outside client: a guest, a passport account
// with its password, or a QQ or Weibo account with its access token in the keychain layer.
bool OLLoginCanSignInByItself(const OLLoginAccountPtr& account);

// The WeChat wrapper's answers as the welcome screen and the pop-up take them: a success signs in with the
// wrapper's tokens under the waiting overlay over OVER (an immediate refusal goes to HANDLE_ERROR); a failure shows
// "微信登录结果" / "登录失败" and hides the overlay.
void OLLoginSignInWithWeChat(UIViewController* over, const std::function<void(const OLError*)>& handleError);
void OLLoginWeChatFailed(UIViewController* over);

// The outside-client wrappers as the entry and login screens use them.
namespace OLLoginOutside {
bool isWXAppInstalled();
void sendWXAuthRequest(UIViewController* presenter);
void wxAutoLogin();
// A WeChat login account (type 12) with the access token and open id of the WeChat wrapper's last sign-in.
OLLoginAccountPtr wxLoginAccount();
bool isQQInstalled();
void qqLogin();
QString qqToken();
void weiboLogin();
QString weiboToken();
// Whether the Weibo client can be offered: an application key is set ("WeiboAppKey").
bool isWeiboConfigured();
} // namespace OLLoginOutside
