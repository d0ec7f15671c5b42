/*
 * Turns the callbacks of the QQ and Weibo clients into notifications. A login() only starts the
 * authorisation; its outcome arrives in a delegate callback, which stores the token before it
 * posts, so an observer can read token() at once. The two gateways share no state. Each is created
 * at the first getInstance(), and that creation also registers the app with its client, so nothing
 * can be asked of a gateway before the registration was tried.
 */
#include "OutsideLoginWrappers.h"

#include "Base/OLLog.h"
#include "Utils/OLAppInfo.h"
#include "uikit/NSNotificationCenter.h"

#include <QCoreApplication>
#include <QHash>
#include <mutex>

namespace {

// The Weibo open platform's default authorisation redirect page, unless the settings name another.
QString weiboRedirectURI()
{
    const QString v = OLAppInfo::stringValue(QStringLiteral("WeiboRedirectURI"));
    return v.isEmpty() ? QStringLiteral("https://api.weibo.com/oauth2/default.html") : v;
}

// Notification names of the QQ open-platform API answers, by the answer's kind.
const QHash<QString, QString>& apiNotifications()
{
    // Built on the first call and kept, so that the two calls in didGetResponse compare iterators
    // of one and the same table. Observers must match the values exactly, including the k that
    // only some of them start with.
    static const QHash<QString, QString> names{
        {"getUserInfo", "getUserInfoResponse"},
        {"getList", "getListResponse"},
        {"getListPhoto", "getListPhotoResponse"},
        {"checkPageFans", "kCheckPageFansResponse"},
        {"addShare", "addShareResponse"},
        {"addAlbum", "kAddAlbumResponse"},
        {"uploadPic", "uploadPicResponse"},
        {"addOneBlog", "kAddOneBlogResponse"},
        {"addTopic", "addTopicResponse"},
        {"setUserHeadpic", "kSetUserHeadPicResponse"},
        {"getVipInfo", "kGetVipInfoResponse"},
        {"getVipRichInfo", "kGetVipRichInfoResponse"},
        {"matchNickTips", "kMatchNickTipsResponse"},
        {"getIntimateFriends", "kGetIntimateFriendResponse"},
    };
    return names;
}

} // namespace

// --- QQ

qqSDKCall* qqSDKCall::getInstance()
{
    static std::mutex lock;
    static qqSDKCall* instance = nullptr;
    // Taken on every call, so that two threads asking for the first time cannot each create an
    // instance. The object is not deleted afterwards.
    std::lock_guard guard(lock);
    if (!instance)
        instance = new qqSDKCall;
    return instance;
}

qqSDKCall::qqSDKCall() { TencentOAuth::initWithAppId(OLAppInfo::stringValue(QStringLiteral("QQAppID")), this); }

void qqSDKCall::notify(const QString& name, const QVariantMap& info)
{
    // The sender is wrapped as a plain QObject*, so a receiver unpacks it the same way whichever
    // gateway posted.
    NSNotificationCenter::defaultCenter()->postNotificationName(name, QVariant::fromValue(static_cast<QObject*>(this)), info);
}

void qqSDKCall::login() { TencentOAuth::authorize({QStringLiteral("all")}, false); }

void qqSDKCall::logout()
{
    // The client is asked only when there is a token to give up; the local copy is dropped
    // whatever it answers.
    if (!m_token.isEmpty())
        TencentOAuth::logout(this);
    m_token.clear();
}

void qqSDKCall::tencentDidLogin()
{
    m_token = TencentOAuth::accessToken();
    notify(kQQLoginSuccessed);
}

// The cancelled flag is not passed on: a cancelled login, a refused one and a missing network all
// reach observers as kQQLoginFailed.
void qqSDKCall::tencentDidNotLogin(bool) { notify(kQQLoginFailed); }
void qqSDKCall::tencentDidNotNetWork() { notify(kQQLoginFailed); }
void qqSDKCall::tencentDidLogout() { notify(kQQLogoutSuccessed); }

bool qqSDKCall::tencentNeedPerformIncrAuth(const QStringList& permissions)
{
    return !TencentOAuth::incrAuthWithPermissions(permissions);
}

void qqSDKCall::didGetResponse(const QString& kind, const QVariant& response)
{
    const auto it = apiNotifications().find(kind);
    if (it != apiNotifications().end())
        notify(it.value(), {{kResponse, response}});
}

void qqSDKCall::responseDidReceived(const QVariant& response, const QVariant& message)
{
    if (response.isValid() && message.isValid())
        notify(kResponseDidReceived, {{kResponse, response}, {kMessage, message}});
}

void qqSDKCall::tencentOAuthCloseWnd(QObject* viewController)
{
    notify(kCloseWnd, {{QStringLiteral("oauth"), QStringLiteral("TencentOAuth")},
                       {QStringLiteral("UIViewController"), QVariant::fromValue(viewController)}});
}

bool qqSDKCall::onTencentResp(const TencentApiResp* resp)
{
    if (!resp)
        return false;
    for (const TencentApiResp::Message& m : resp->requestMessages) {
        if (m.type != QLatin1String("image"))
            continue;
        QImage full = QImage::fromData(m.data);
        if (full.isNull())
            continue; // a picture that cannot be decoded is skipped
        m_photos.append(full);
        // Both lists grow together, so one index names the same picture in each. The thumbnail has
        // 0.4 of each side: 1000 by 500 becomes 400 by 200.
        m_thumbPhotos.append(full.scaled(full.size() * 0.4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Only the return code travels in the notification; the pictures are read from photos() and
    // thumbPhotos().
    const QVariantMap info{{kTencentRespObj, QVariant::fromValue(resp->retCode)}};
    // Queued, so the observers run from the event loop after this function has returned to the
    // client. The info is captured by value because it must outlive this call.
    QMetaObject::invokeMethod(this, [this, info] { post(info); }, Qt::QueuedConnection);
    return true;
}

void qqSDKCall::post(const QVariantMap& info) { notify(kTencentApiResp, info); }

// --- Weibo

weiboSDKCall* weiboSDKCall::getInstance()
{
    static std::mutex lock;
    static weiboSDKCall* instance = nullptr;
    std::lock_guard guard(lock);
    if (!instance)
        instance = new weiboSDKCall;
    return instance;
}

weiboSDKCall::weiboSDKCall()
{
    // A refused registration is only logged; the instance exists and is handed out all the same.
    if (!WeiboSDK::registerApp(OLAppInfo::stringValue(QStringLiteral("WeiboAppKey"))))
        OLLog(OLLogLevelError, QStringLiteral("WeiboSDK registerApp failed"));
}

void weiboSDKCall::notify(const QString& name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, QVariant::fromValue(static_cast<QObject*>(this)));
}

bool weiboSDKCall::handleOpenUrl(const QUrl& url) { return WeiboSDK::handleOpenURL(url, this); }

void weiboSDKCall::login()
{
    WeiboSDK::sendRequest({{QStringLiteral("type"), QStringLiteral("auth")},
                           {QStringLiteral("redirectURI"), weiboRedirectURI()},
                           {QStringLiteral("scope"), QStringLiteral("all")}});
}

void weiboSDKCall::logout()
{
    // The client needs the token itself, so the clearing has to come after this call.
    if (!m_token.isEmpty())
        WeiboSDK::logOutWithToken(m_token);
    m_token.clear();
}

void weiboSDKCall::didReceiveWeiboResponse(const WBBaseResponse& response)
{
    // The class of the answer tells a finished share from a finished sign-in; an answer of another
    // class is ignored.
    if (dynamic_cast<const WBSendMessageToWeiboResponse*>(&response)) {
        notify(response.statusCode == 0 ? kWeiboSendSuccessed : kWeiboSendFailed);
    } else if (auto* auth = dynamic_cast<const WBAuthorizeResponse*>(&response)) {
        // A failed sign-in also drops a token held from before, whereas the QQ failure callbacks
        // leave theirs alone.
        m_token = response.statusCode == 0 ? auth->accessToken : QString();
        notify(response.statusCode == 0 ? kWeiboLoginSuccessed : kWeiboLoginFailed);
    }
}
