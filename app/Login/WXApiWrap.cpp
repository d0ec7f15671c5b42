#include "WXApiWrap.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLKeychainItem.h"
#include "uikit/NSNotificationCenter.h"
#include "uikit/UIClock.h"

#include <QRandomGenerator>
#include <mutex>

namespace {

const QString kAuthScope = QStringLiteral("snsapi_message,snsapi_userinfo,snsapi_friend,snsapi_contact");

OLLoginManager* loginManager() { return OLFactory::GetInstance()->loginManager(); }

// 128 unguessable bits as hexadecimal digits.
QString freshState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

} // namespace

bool WXApiWrap::isWXAppInstalled() { return WXApi::isWXAppInstalled(); }

WXApiWrap* WXApiWrap::getInstance()
{
    static std::mutex lock;
    static WXApiWrap* instance = nullptr;
    std::lock_guard guard(lock);
    if (!instance)
        instance = new WXApiWrap;
    return instance;
}

WXApiWrap::WXApiWrap()
{
    // A logout (from any screen, or the service's kick-out) deletes the stored tokens.
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged)).attachEvent(this, &WXApiWrap::onLoginStatusChanged);
}

void WXApiWrap::post(const QString& name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, QVariant::fromValue(static_cast<QObject*>(this)));
}

void WXApiWrap::sendAuthRequest(QObject* viewController)
{
    m_pendingState = freshState();
    SendAuthReq req;
    req.scope = kAuthScope;
    req.state = m_pendingState;
    WXApi::sendAuthReq(req, viewController, this);
}

void WXApiWrap::onResp(const BaseResp& resp)
{
    if (dynamic_cast<const SendMessageToWXResp*>(&resp)) {
        post(resp.errCode == WXSuccess ? kWeiXinSendSuccessed : kWeiXinSendFailed);
        return;
    }
    auto* auth = dynamic_cast<const SendAuthResp*>(&resp);
    if (!auth)
        return;
    if (m_pendingState.isEmpty() || auth->state != m_pendingState) {
        post(kWXloginFailed);
        return;
    }
    m_pendingState.clear();
    if (auth->errCode == WXSuccess) {
        m_loginCode = auth->code;
        OLError error;
        OLLoginManager* login = loginManager();
        if (!login || !login->asyncWXGetAccessToken(m_loginCode, OLAsyncCallback(this, &WXApiWrap::CBGetToken), &error)) {
            // Nothing was asked: the sign-in ends here as a failed exchange would.
            m_errCode = int(error.code());
            post(kWXloginFailed);
        }
    } else if (auth->errCode == WXErrCodeAuthDeny || auth->errCode == WXErrCodeUserCancel) {
        m_errCode = auth->errCode;
        post(kWXloginFailed);
    }
}

void WXApiWrap::CBGetToken(const OLAsyncResult& result)
{
    WXLoginPtr wx = result.successed() ? result.result().value<WXLoginPtr>() : nullptr;
    if (!wx) {
        m_errCode = int(result.error().code());
        post(kWXloginFailed);
        return;
    }
    m_loginInfo = wx;
    OLError ignored;
    if (OLLoginManager* login = loginManager())
        login->asyncWXRefreshAccessToken(wx->refreshToken(), OLAsyncCallback(this, &WXApiWrap::CBRefreshToken), &ignored);
    OLKeychainItem(kCacheWXRefreshToken).setValue(wx->refreshToken());
    post(kWXloginSuccessed);
}

void WXApiWrap::storeRefreshed(const WXLogin& login)
{
    OLKeychainItem(kCacheWXOpenId).setValue(login.openId());
    OLKeychainItem(kCacheWXAccessToken).setValue(login.accessToken());
    OLKeychainItem(kCacheWXLastTime).setValue(QString::number(double(UIClock::currentDateTime().toMSecsSinceEpoch()) / 1000.0, 'f', 3));
}

void WXApiWrap::CBRefreshToken(const OLAsyncResult& result)
{
    // A failed refresh after a successful exchange is silent: the sign-in went ahead with the exchanged tokens.
    if (WXLoginPtr wx = result.successed() ? result.result().value<WXLoginPtr>() : nullptr)
        storeRefreshed(*wx);
}

bool WXApiWrap::AsyncAutoLogin()
{
    const QString refreshToken = OLKeychainItem(kCacheWXRefreshToken).value();
    OLLoginManager* login = loginManager();
    if (refreshToken.isEmpty() || !login)
        return false;
    OLError error;
    if (!login->asyncWXRefreshAccessToken(refreshToken, OLAsyncCallback(this, &WXApiWrap::CBRefreshTokenLogin), &error)) {
        m_errCode = int(error.code());
        post(kWXloginFailed);
    }
    return true;
}

void WXApiWrap::CBRefreshTokenLogin(const OLAsyncResult& result)
{
    WXLoginPtr wx = result.successed() ? result.result().value<WXLoginPtr>() : nullptr;
    if (wx) {
        storeRefreshed(*wx);
        m_loginInfo = wx;
        post(kWXloginSuccessed);
        return;
    }
    // The stored access token is older than the refresh that just failed: signing in with it would only fail at
    // the service (or sign in with a token WeChat no longer honours). The failure is reported, whatever its age.
    m_errCode = int(result.error().code());
    post(kWXloginFailed);
}

void WXApiWrap::logout()
{
    m_loginInfo.reset();
    m_pendingState.clear();
    for (const QString& item : {kCacheWXRefreshToken, kCacheWXOpenId, kCacheWXAccessToken, kCacheWXLastTime})
        OLKeychainItem(item).resetKeychainItem();
}

void WXApiWrap::onLoginStatusChanged(const OLNotification& n)
{
    const auto args = loginStatusOf(n);
    if (!args)
        return;
    // Logging out, or a logout straight to "logged out" from a login in progress or a signed-in state.
    if (args->newLoginStatus == OLLoginStatus::LoggingOut
        || (args->newLoginStatus == OLLoginStatus::LoggedOut && args->oldLoginStatus != OLLoginStatus::LoggedOut))
        logout();
}
