/*
 * Forwards the static calls of WXApi, TencentOAuth and WeiboSDK to one replaceable backend per
 * client, and supplies the local backends used by default. A request reads that client's entry in
 * the shared settings, builds an answer URL and queues it to the application's URL dispatch. When
 * the application passes that URL back to the client's handleOpenURL, the backend checks the
 * scheme against the registered id, parses the query and reports to a delegate. The id therefore
 * has to be set before requests and answers can match. Log, settings and backends are function
 * statics without locks, so calls must not run concurrently.
 */
#include "OutsideClients.h"

#include "uikit/UIApplication.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace {

// Built on first use and handed out by reference, so note and clear change the one list, while
// asked returns a copy of it.
QStringList& record()
{
    static QStringList lines;
    return lines;
}

OutsideLocalClient& settings(int which)
{
    // Indexed by the enum below without a range check: a fourth client needs a larger array as
    // well as a new enumerator.
    static OutsideLocalClient clients[3];
    return clients[which];
}
enum { kWeChat, kQQ, kWeibo };

// The outside app switching back to this one: the URL arrives on a later pass of the event loop.
void openApplicationURL(const QUrl& url, const QString& source)
{
    // Queued so that the request returns to its caller before its answer arrives. The URL and
    // source are captured by value because the caller's temporaries are gone by the time the call
    // runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [url, source] { UIApplication::sharedApplication()->dispatchOpenURL(url, source); },
        Qt::QueuedConnection);
}

QUrl answerURL(const QString& scheme, const QString& host, const QList<QPair<QString, QString>>& items)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    QUrlQuery q;
    for (const auto& item : items)
        q.addQueryItem(item.first, item.second);
    url.setQuery(q);
    return url;
}

// A missing or non-numeric item reads as 0, which is also the value for success.
int intItem(const QUrlQuery& q, const QString& key) { return q.queryItemValue(key).toInt(); }

class LocalWXApi : public WXApiBackend {
public:
    bool registerApp(const QString& appId, const QString& description) override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.registerApp %1 %2").arg(appId, description));
        m_appId = appId;
        return true;
    }
    bool isWXAppInstalled() override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.isWXAppInstalled"));
        return settings(kWeChat).installed;
    }
    bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate) override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.handleOpenURL ") + url.toString());
        // Without a registered id no URL is accepted. Case is ignored because QUrl stores schemes
        // in lower case: an id "wxAB1" comes back as "wxab1".
        if (m_appId.isEmpty() || url.scheme().compare(m_appId, Qt::CaseInsensitive) != 0)
            return false;
        const QUrlQuery q(url);
        // The host tells which kind of request is being answered. It must stay the same word that
        // sendReq puts into the URL.
        if (url.host() == QLatin1String("oauth")) {
            SendAuthResp resp;
            resp.errCode = intItem(q, QStringLiteral("errCode"));
            resp.code = q.queryItemValue(QStringLiteral("code"));
            resp.state = q.queryItemValue(QStringLiteral("state"));
            // Without a delegate the URL still counts as handled. The response lives on this stack
            // frame, so a delegate must copy whatever it wants to keep.
            if (delegate)
                delegate->onResp(resp);
            return true;
        }
        if (url.host() == QLatin1String("sendresp")) {
            SendMessageToWXResp resp;
            resp.errCode = intItem(q, QStringLiteral("errCode"));
            if (delegate)
                delegate->onResp(resp);
            return true;
        }
        return false;
    }
    bool sendReq(const BaseReq& req) override
    {
        // The dynamic type of the request picks the branch. True means only that an answer was
        // queued; whether the user agreed is in the errCode that arrives later.
        const OutsideLocalClient& user = settings(kWeChat);
        if (auto* m = dynamic_cast<const SendMessageToWXReq*>(&req)) {
            OutsideClientsRecord::note(QStringLiteral("wechat.sendReq scene=%1 %2").arg(m->scene).arg(m->message.mediaObject.webpageUrl));
            if (!user.installed)
                return false;
            openApplicationURL(answerURL(m_appId, QStringLiteral("sendresp"), {{"errCode", QString::number(user.shareStatus)}}),
                               QStringLiteral("com.tencent.xin"));
            return true;
        }
        auto* auth = dynamic_cast<const SendAuthReq*>(&req);
        OutsideClientsRecord::note(QStringLiteral("wechat.sendReq auth"));
        // Neither a share nor an authorisation, or no client installed: refused, though the line
        // above is already in the record.
        if (!auth || !user.installed)
            return false;
        // The state goes back unchanged, so the application can match the answer to its request.
        // The code is added only for status 0; with -2 the URL carries just errCode and state.
        QList<QPair<QString, QString>> items{{"errCode", QString::number(user.authStatus)}, {"state", auth->state}};
        if (user.authStatus == 0)
            items.append({"code", user.grant});
        openApplicationURL(answerURL(m_appId, QStringLiteral("oauth"), items), QStringLiteral("com.tencent.xin"));
        return true;
    }

private:
    QString m_appId;
};

class LocalTencentOAuth : public TencentOAuthBackend {
public:
    bool canHandleOpenURL(const QUrl& url) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.CanHandleOpenURL ") + url.toString());
        // Only a test: unlike handleOpenURL it leaves the token alone and calls no delegate.
        return !m_appId.isEmpty() && url.scheme() == scheme();
    }
    bool handleOpenURL(const QUrl& url) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.HandleOpenURL ") + url.toString());
        if (m_appId.isEmpty() || url.scheme() != scheme())
            return false;
        const QUrlQuery q(url);
        const int ret = intItem(q, QStringLiteral("ret"));
        // Stored before the delegate is called, so tencentDidLogin can already read accessToken. A
        // failed sign-in leaves an earlier token in place.
        if (ret == 0)
            m_token = q.queryItemValue(QStringLiteral("access_token"));
        // This is the delegate from setAppId, as the call brings none of its own. A ret of -2 is
        // passed on as cancelled; -1, say, becomes a failure that was not cancelled.
        if (m_delegate) {
            if (ret == 0)
                m_delegate->tencentDidLogin();
            else
                m_delegate->tencentDidNotLogin(ret == -2);
        }
        return true;
    }
    bool authorize(const QStringList& permissions, bool) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.authorize ") + permissions.join(','));
        const OutsideLocalClient& user = settings(kQQ);
        if (!user.installed || m_appId.isEmpty())
            return false;
        QList<QPair<QString, QString>> items{{"ret", QString::number(user.authStatus)}};
        if (user.authStatus == 0)
            items.append({"access_token", user.grant});
        openApplicationURL(answerURL(scheme(), QStringLiteral("qzapp"), items), QStringLiteral("com.tencent.mqq"));
        return true;
    }
    void logout(TencentSessionDelegate* delegate) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.logout"));
        // The token is dropped before the delegate hears of it. The report is made at once, inside
        // this call, and goes to the delegate passed in rather than the stored one.
        m_token.clear();
        if (delegate)
            delegate->tencentDidLogout();
    }
    void setAppId(const QString& appId, TencentSessionDelegate* delegate) override
    {
        // Replaces both the id and the delegate but keeps the token.
        m_appId = appId;
        m_delegate = delegate;
    }
    QString accessToken() override { return m_token; }
    bool isQQInstalled() override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.iphoneQQInstalled"));
        return settings(kQQ).installed;
    }

private:
    // Meaningful only with an id set, so callers test m_appId first; otherwise the bare prefix
    // would count as a match.
    QString scheme() const { return QStringLiteral("tencent") + m_appId; }
    QString m_appId;
    QString m_token;
    // Not owned: it must stay alive until another setAppId call or a new backend replaces it.
    TencentSessionDelegate* m_delegate = nullptr;
};

class LocalWeiboSDK : public WeiboSDKBackend {
public:
    bool registerApp(const QString& appKey) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.registerApp ") + appKey);
        m_appKey = appKey;
        // An empty key is stored too, after which sendRequest and handleOpenURL refuse until a
        // real one is registered.
        return !appKey.isEmpty();
    }
    bool isWeiboAppInstalled() override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.isWeiboAppInstalled"));
        return settings(kWeibo).installed;
    }
    bool handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.handleOpenURL ") + url.toString());
        if (m_appKey.isEmpty() || url.scheme() != QStringLiteral("wb") + m_appKey)
            return false;
        const QUrlQuery q(url);
        const int status = intItem(q, QStringLiteral("statusCode"));
        // Every type other than "auth", a missing one included, is reported as the answer to a
        // share, mirroring the choice in sendRequest.
        if (q.queryItemValue(QStringLiteral("type")) == QLatin1String("auth")) {
            WBAuthorizeResponse resp;
            resp.statusCode = status;
            resp.accessToken = q.queryItemValue(QStringLiteral("access_token"));
            resp.userID = q.queryItemValue(QStringLiteral("uid"));
            if (delegate)
                delegate->didReceiveWeiboResponse(resp);
        } else {
            WBSendMessageToWeiboResponse resp;
            resp.statusCode = status;
            if (delegate)
                delegate->didReceiveWeiboResponse(resp);
        }
        return true;
    }
    bool sendRequest(const QVariantMap& request) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.sendRequest"));
        const OutsideLocalClient& user = settings(kWeibo);
        if (!user.installed || m_appKey.isEmpty())
            return false;
        const bool auth = request.value(QStringLiteral("type")).toString() == QLatin1String("auth");
        const int status = auth ? user.authStatus : user.shareStatus;
        QList<QPair<QString, QString>> items{{"type", auth ? "auth" : "share"}, {"statusCode", QString::number(status)}};
        if (auth && status == 0)
            items.append({"access_token", user.grant});
        openApplicationURL(answerURL(QStringLiteral("wb") + m_appKey, QStringLiteral("response"), items),
                           QStringLiteral("com.sina.weibo"));
        return true;
    }
    // Nothing has to be cleared, since this class hands the token to the delegate without keeping
    // it.
    void logOutWithToken(const QString&) override { OutsideClientsRecord::note(QStringLiteral("weibo.logOutWithToken")); }

private:
    QString m_appKey;
};

// Each pair of types gets its own static pointer, holding the local backend from the first use.
// Returning it by reference lets setBackend replace it.
template <class B, class Local>
std::unique_ptr<B>& backend()
{
    static std::unique_ptr<B> b = std::make_unique<Local>();
    return b;
}
auto& wx() { return backend<WXApiBackend, LocalWXApi>(); }
auto& qq() { return backend<TencentOAuthBackend, LocalTencentOAuth>(); }
auto& wb() { return backend<WeiboSDKBackend, LocalWeiboSDK>(); }

} // namespace

QStringList OutsideClientsRecord::asked() { return record(); }
void OutsideClientsRecord::clear() { record().clear(); }
void OutsideClientsRecord::note(const QString& line) { record().append(line); }

// These are the live settings: a change applies from the next request, while an answer already
// queued keeps the values it was built with.
OutsideLocalClient& OutsideClientsLocal::weChat() { return settings(kWeChat); }
OutsideLocalClient& OutsideClientsLocal::qq() { return settings(kQQ); }
OutsideLocalClient& OutsideClientsLocal::weibo() { return settings(kWeibo); }
void OutsideClientsLocal::reset()
{
    // Assigned in place, so references obtained earlier stay valid. Registered ids, the QQ token
    // and the record are untouched.
    for (int i : {kWeChat, kQQ, kWeibo})
        settings(i) = OutsideLocalClient();
}

bool WXApi::registerApp(const QString& appId, const QString& description) { return wx()->registerApp(appId, description); }
bool WXApi::isWXAppInstalled() { return wx()->isWXAppInstalled(); }
bool WXApi::handleOpenURL(const QUrl& url, WXApiDelegate* delegate) { return wx()->handleOpenURL(url, delegate); }
bool WXApi::sendReq(const BaseReq& req) { return wx()->sendReq(req); }
bool WXApi::sendAuthReq(const SendAuthReq& req, QObject* viewController, WXApiDelegate* delegate)
{
    // The local backend inherits the plain request, so the answer goes to the delegate given to
    // handleOpenURL, not to this one.
    return wx()->sendAuthReq(req, viewController, delegate);
}
// Null installs a fresh local backend. Either way the old one is destroyed with its registered id,
// so registerApp has to be called again, and a backend must not be replaced from within its own
// call.
void WXApi::setBackend(std::unique_ptr<WXApiBackend> b) { wx() = b ? std::move(b) : std::make_unique<LocalWXApi>(); }

bool TencentOAuth::CanHandleOpenURL(const QUrl& url) { return qq()->canHandleOpenURL(url); }
bool TencentOAuth::HandleOpenURL(const QUrl& url) { return qq()->handleOpenURL(url); }
void TencentOAuth::initWithAppId(const QString& appId, TencentSessionDelegate* delegate) { qq()->setAppId(appId, delegate); }
bool TencentOAuth::authorize(const QStringList& permissions, bool inSafari) { return qq()->authorize(permissions, inSafari); }
QString TencentOAuth::accessToken() { return qq()->accessToken(); }
bool TencentOAuth::incrAuthWithPermissions(const QStringList& permissions) { return qq()->incrAuthWithPermissions(permissions); }
bool TencentOAuth::iphoneQQInstalled() { return qq()->isQQInstalled(); }
void TencentOAuth::logout(TencentSessionDelegate* delegate) { qq()->logout(delegate); }
// The id, token and delegate go with the old backend, so initWithAppId must follow.
void TencentOAuth::setBackend(std::unique_ptr<TencentOAuthBackend> b) { qq() = b ? std::move(b) : std::make_unique<LocalTencentOAuth>(); }

bool WeiboSDK::registerApp(const QString& appKey) { return wb()->registerApp(appKey); }
bool WeiboSDK::isWeiboAppInstalled() { return wb()->isWeiboAppInstalled(); }
bool WeiboSDK::handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate) { return wb()->handleOpenURL(url, delegate); }
bool WeiboSDK::sendRequest(const QVariantMap& request) { return wb()->sendRequest(request); }
void WeiboSDK::logOutWithToken(const QString& token) { wb()->logOutWithToken(token); }
void WeiboSDK::setBackend(std::unique_ptr<WeiboSDKBackend> b) { wb() = b ? std::move(b) : std::make_unique<LocalWeiboSDK>(); }
