#pragma once
// The outside clients the application talks to: the WeChat client (WXApi), the QQ open-platform client
// (TencentOAuth) and the Weibo client (WeiboSDK), with the operations the application calls. None of them is
// part of this platform: each class operation forwards to a backend, by default a local one that records what
// it was asked, in order, and behaves like the real client: not installed (nothing handled, nothing sent) unless
// OutsideClientsLocal says otherwise; installed, it answers an authorisation or share request the way the real
// client does, by opening the application's URL (scheme = the application's id with that client), which the
// application hands back to the client's handleOpenURL; that call reports to the given delegate.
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

// Error codes of WeChat answers.
enum WXErrCode { WXSuccess = 0, WXErrCodeCommon = -1, WXErrCodeUserCancel = -2, WXErrCodeSentFail = -3, WXErrCodeAuthDeny = -4 };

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
    // An authorisation presented over a screen; by default the plain request.
    virtual bool sendAuthReq(const SendAuthReq& req, QObject* /*viewController*/, WXApiDelegate*) { return sendReq(req); }
};

class WXApi {
public:
    static bool registerApp(const QString& appId, const QString& description);
    static bool isWXAppInstalled();
    static bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate);
    static bool sendReq(const BaseReq& req);
    static bool sendAuthReq(const SendAuthReq& req, QObject* viewController, WXApiDelegate* delegate);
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

// An answer of the QQ client to the application (TencentApiResp): the messages of the request it answers.
struct TencentApiResp {
    struct Message {
        QString type; // "image" for pictures
        QByteArray data;
    };
    int retCode = 0;
    QList<Message> requestMessages;
};

class TencentOAuthBackend {
public:
    virtual ~TencentOAuthBackend() = default;
    virtual bool canHandleOpenURL(const QUrl& url) = 0;
    virtual bool handleOpenURL(const QUrl& url) = 0;
    virtual bool authorize(const QStringList& permissions, bool inSafari) = 0;
    virtual void logout(TencentSessionDelegate* delegate) = 0;
    // initWithAppId:andDelegate:, the token of the last sign-in and the request for more permissions.
    virtual void setAppId(const QString&, TencentSessionDelegate*) {}
    virtual QString accessToken() { return {}; }
    virtual bool incrAuthWithPermissions(const QStringList&) { return false; }
    virtual bool isQQInstalled() { return false; }
};

class TencentOAuth {
public:
    static bool CanHandleOpenURL(const QUrl& url);
    static bool HandleOpenURL(const QUrl& url);
    // The authorisation object: the application's QQ id and the delegate of sign-in and logout.
    static void initWithAppId(const QString& appId, TencentSessionDelegate* delegate);
    static bool authorize(const QStringList& permissions, bool inSafari);
    static QString accessToken();
    static bool incrAuthWithPermissions(const QStringList& permissions);
    static bool iphoneQQInstalled();
    static void logout(TencentSessionDelegate* delegate);
    static void setBackend(std::unique_ptr<TencentOAuthBackend> backend);
};

// --- Weibo

struct WBBaseResponse {
    virtual ~WBBaseResponse() = default;
    int statusCode = 0;
    QVariantMap userInfo;
};
struct WBAuthorizeResponse : WBBaseResponse {
    QString userID;
    QString accessToken;
};
struct WBSendMessageToWeiboResponse : WBBaseResponse {};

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
    // A request: "type" "auth" (with "redirectURI" and "scope") or "share" (with the message's fields).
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

// How the local clients behave: whether each is installed and how its user answers. Installed, a client answers
// an authorisation or share request by opening the application's URL on the next pass of the event loop.
struct OutsideLocalClient {
    bool installed = false;
    int authStatus = 0;  // 0 granted; else the client's code (WeChat: -2 cancelled, -4 refused)
    QString grant;       // WeChat: the authorisation code handed back; QQ and Weibo: the access token
    int shareStatus = 0; // the answer to a share request (0 sent)
};
class OutsideClientsLocal {
public:
    static OutsideLocalClient& weChat();
    static OutsideLocalClient& qq();
    static OutsideLocalClient& weibo();
    // All three back to "not installed".
    static void reset();
};

// What the local stand-ins were asked, as "client.operation argument" lines, oldest first (all three clients).
class OutsideClientsRecord {
public:
    static QStringList asked();
    static void clear();
    static void note(const QString& line);
};
