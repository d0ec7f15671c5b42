#pragma once
// The outside clients the application talks to: the WeChat client (WXApi), the QQ open-platform client
// (TencentOAuth) and the Weibo client (WeiboSDK), with the operations the application calls. None of them is
// part of this platform: each class operation forwards to a backend, by default a local one that answers as a
// client that is not installed (nothing handled, nothing sent) and records what it was asked, in order.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

// --- WeChat

struct BaseReq {
    virtual ~BaseReq() = default;
};
struct BaseResp {
    virtual ~BaseResp() = default;
    int errCode = 0;
    QString errStr;
    int type = 0;
};
struct WXWebpageObject {
    QString webpageUrl;
};
struct WXMediaMessage {
    QString title;
    QString description;
    QByteArray thumbData;
    WXWebpageObject mediaObject;
};
struct SendMessageToWXReq : BaseReq {
    bool bText = false;
    QString text;
    WXMediaMessage message;
    int scene = 0; // 0 a chat with a friend, 1 the timeline
};
struct SendAuthReq : BaseReq {
    QString scope;
    QString state;
};
struct SendAuthResp : BaseResp {
    QString code;
    QString state;
};
struct SendMessageToWXResp : BaseResp {};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const BaseReq&) {}
    virtual void onResp(const BaseResp&) {}
};

class WXApiBackend {
public:
    virtual ~WXApiBackend() = default;
    virtual bool registerApp(const QString& appId, const QString& description) = 0;
    virtual bool isWXAppInstalled() = 0;
    virtual bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate) = 0;
    virtual bool sendReq(const BaseReq& req) = 0;
};

class WXApi {
public:
    static bool registerApp(const QString& appId, const QString& description);
    static bool isWXAppInstalled();
    static bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate);
    static bool sendReq(const BaseReq& req);
    static void setBackend(std::unique_ptr<WXApiBackend> backend);
};

// --- QQ

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool /*cancelled*/) {}
    virtual void tencentDidNotNetWork() {}
    virtual void tencentDidLogout() {}
};

class TencentOAuthBackend {
public:
    virtual ~TencentOAuthBackend() = default;
    virtual bool canHandleOpenURL(const QUrl& url) = 0;
    virtual bool handleOpenURL(const QUrl& url) = 0;
    virtual bool authorize(const QStringList& permissions, bool inSafari) = 0;
    virtual void logout(TencentSessionDelegate* delegate) = 0;
};

class TencentOAuth {
public:
    static bool CanHandleOpenURL(const QUrl& url);
    static bool HandleOpenURL(const QUrl& url);
    static bool authorize(const QStringList& permissions, bool inSafari);
    static void logout(TencentSessionDelegate* delegate);
    static void setBackend(std::unique_ptr<TencentOAuthBackend> backend);
};

// --- Weibo

struct WBBaseResponse {
    virtual ~WBBaseResponse() = default;
    int statusCode = 0;
    QVariantMap userInfo;
};

class WeiboSDKDelegate {
public:
    virtual ~WeiboSDKDelegate() = default;
    virtual void didReceiveWeiboRequest(const QVariantMap&) {}
    virtual void didReceiveWeiboResponse(const WBBaseResponse&) {}
};

class WeiboSDKBackend {
public:
    virtual ~WeiboSDKBackend() = default;
    virtual bool registerApp(const QString& appKey) = 0;
    virtual bool isWeiboAppInstalled() = 0;
    virtual bool handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate) = 0;
    virtual bool sendRequest(const QVariantMap& request) = 0;
    virtual void logOutWithToken(const QString& token) = 0;
};

class WeiboSDK {
public:
    static bool registerApp(const QString& appKey);
    static bool isWeiboAppInstalled();
    static bool handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate);
    static bool sendRequest(const QVariantMap& request);
    static void logOutWithToken(const QString& token);
    static void setBackend(std::unique_ptr<WeiboSDKBackend> backend);
};

// What the local stand-ins were asked, as "client.operation argument" lines, oldest first (all three clients).
class OutsideClientsRecord {
public:
    static QStringList asked();
    static void clear();
    static void note(const QString& line);
};
