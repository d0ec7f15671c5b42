#include "OutsideClients.h"

namespace {

QStringList& record()
{
    static QStringList lines;
    return lines;
}

class LocalWXApi : public WXApiBackend {
public:
    bool registerApp(const QString& appId, const QString& description) override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.registerApp %1 %2").arg(appId, description));
        return true;
    }
    bool isWXAppInstalled() override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.isWXAppInstalled"));
        return false;
    }
    bool handleOpenURL(const QUrl& url, WXApiDelegate*) override
    {
        OutsideClientsRecord::note(QStringLiteral("wechat.handleOpenURL ") + url.toString());
        return false;
    }
    bool sendReq(const BaseReq& req) override
    {
        if (auto* m = dynamic_cast<const SendMessageToWXReq*>(&req))
            OutsideClientsRecord::note(QStringLiteral("wechat.sendReq scene=%1 %2").arg(m->scene).arg(m->message.mediaObject.webpageUrl));
        else
            OutsideClientsRecord::note(QStringLiteral("wechat.sendReq auth"));
        return false;
    }
};

class LocalTencentOAuth : public TencentOAuthBackend {
public:
    bool canHandleOpenURL(const QUrl& url) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.CanHandleOpenURL ") + url.toString());
        return false;
    }
    bool handleOpenURL(const QUrl& url) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.HandleOpenURL ") + url.toString());
        return false;
    }
    bool authorize(const QStringList& permissions, bool) override
    {
        OutsideClientsRecord::note(QStringLiteral("qq.authorize ") + permissions.join(','));
        return false;
    }
    void logout(TencentSessionDelegate*) override { OutsideClientsRecord::note(QStringLiteral("qq.logout")); }
};

class LocalWeiboSDK : public WeiboSDKBackend {
public:
    bool registerApp(const QString& appKey) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.registerApp ") + appKey);
        return true;
    }
    bool isWeiboAppInstalled() override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.isWeiboAppInstalled"));
        return false;
    }
    bool handleOpenURL(const QUrl& url, WeiboSDKDelegate*) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.handleOpenURL ") + url.toString());
        return false;
    }
    bool sendRequest(const QVariantMap&) override
    {
        OutsideClientsRecord::note(QStringLiteral("weibo.sendRequest"));
        return false;
    }
    void logOutWithToken(const QString&) override { OutsideClientsRecord::note(QStringLiteral("weibo.logOutWithToken")); }
};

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

bool WXApi::registerApp(const QString& appId, const QString& description) { return wx()->registerApp(appId, description); }
bool WXApi::isWXAppInstalled() { return wx()->isWXAppInstalled(); }
bool WXApi::handleOpenURL(const QUrl& url, WXApiDelegate* delegate) { return wx()->handleOpenURL(url, delegate); }
bool WXApi::sendReq(const BaseReq& req) { return wx()->sendReq(req); }
void WXApi::setBackend(std::unique_ptr<WXApiBackend> b) { wx() = b ? std::move(b) : std::make_unique<LocalWXApi>(); }

bool TencentOAuth::CanHandleOpenURL(const QUrl& url) { return qq()->canHandleOpenURL(url); }
bool TencentOAuth::HandleOpenURL(const QUrl& url) { return qq()->handleOpenURL(url); }
bool TencentOAuth::authorize(const QStringList& permissions, bool inSafari) { return qq()->authorize(permissions, inSafari); }
void TencentOAuth::logout(TencentSessionDelegate* delegate) { qq()->logout(delegate); }
void TencentOAuth::setBackend(std::unique_ptr<TencentOAuthBackend> b) { qq() = b ? std::move(b) : std::make_unique<LocalTencentOAuth>(); }

bool WeiboSDK::registerApp(const QString& appKey) { return wb()->registerApp(appKey); }
bool WeiboSDK::isWeiboAppInstalled() { return wb()->isWeiboAppInstalled(); }
bool WeiboSDK::handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate) { return wb()->handleOpenURL(url, delegate); }
bool WeiboSDK::sendRequest(const QVariantMap& request) { return wb()->sendRequest(request); }
void WeiboSDK::logOutWithToken(const QString& token) { wb()->logOutWithToken(token); }
void WeiboSDK::setBackend(std::unique_ptr<WeiboSDKBackend> b) { wb() = b ? std::move(b) : std::make_unique<LocalWeiboSDK>(); }
