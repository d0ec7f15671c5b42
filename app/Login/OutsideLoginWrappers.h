#pragma once
// The QQ and Weibo gateways: one instance each, the service's authorisation, the access token it returns (held
// for this run only), the clients' callbacks turned into plain notifications (sender: the wrapper's instance),
// and logout. The login screen signs in with these tokens; the application delegate routes the clients' URLs
// back to them and logs out of them at the user's logout.
#include "outside/OutsideClients.h"

#include <QImage>
#include <QObject>

inline const QString kQQLoginSuccessed = QStringLiteral("loginSuccessed");
inline const QString kQQLoginFailed = QStringLiteral("loginFailed");
inline const QString kQQLogoutSuccessed = QStringLiteral("logoutSuccessed");
inline const QString kWeiboLoginSuccessed = QStringLiteral("WeiboLoginSuccessed");
inline const QString kWeiboLoginFailed = QStringLiteral("WeiboLoginFailed");
inline const QString kWeiboSendSuccessed = QStringLiteral("WeiboSendSuccessed");
inline const QString kWeiboSendFailed = QStringLiteral("WeiboSendFailed");
// QQ client answers and API answers forwarded by the QQ wrapper.
inline const QString kTencentApiResp = QStringLiteral("kTencentApiResp");
inline const QString kTencentRespObj = QStringLiteral("kTencentRespObj");
inline const QString kResponse = QStringLiteral("kResponse");
inline const QString kMessage = QStringLiteral("kMessage");
inline const QString kResponseDidReceived = QStringLiteral("kResponseDidReceived");
inline const QString kCloseWnd = QStringLiteral("kCloseWnd");

class qqSDKCall : public QObject, public TencentSessionDelegate {
    Q_OBJECT
public:
    static qqSDKCall* getInstance();

    void login();
    void logout();
    QString token() const { return m_token; }
    void setToken(const QString& t) { m_token = t; }
    QStringList permissons() const { return m_permissons; }
    QList<QImage> photos() const { return m_photos; }
    QList<QImage> thumbPhotos() const { return m_thumbPhotos; }

    // Login and account callbacks of the QQ client.
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void tencentDidLogout() override;
    QVariantMap getAuthorizedPermissions(const QStringList&, const QVariantMap&) { return {}; }
    bool tencentNeedPerformIncrAuth(const QStringList& permissions);
    bool tencentNeedPerformReAuth() { return true; }
    void tencentDidUpdate() {}
    void tencentFailedUpdate() {}

    // An answer of the QQ open-platform API by its kind ("getUserInfo", "getList"...): posted under its
    // notification name with the answer under "kResponse"; unknown kinds are dropped.
    void didGetResponse(const QString& kind, const QVariant& response);
    // A received answer with its message: "kResponseDidReceived" when both are present.
    void responseDidReceived(const QVariant& response, const QVariant& message);
    // The client asks to close its own screen.
    void tencentOAuthCloseWnd(QObject* viewController);
    // An answer object of the QQ client; false without one.
    bool onTencentResp(const TencentApiResp* resp);
    void post(const QVariantMap& info);

private:
    qqSDKCall();
    void notify(const QString& name, const QVariantMap& info = {});
    QString m_token;
    QStringList m_permissons;
    QList<QImage> m_photos;
    QList<QImage> m_thumbPhotos;
};

class weiboSDKCall : public QObject, public WeiboSDKDelegate {
    Q_OBJECT
public:
    static weiboSDKCall* getInstance();

    bool handleOpenUrl(const QUrl& url);
    void login();
    void logout();
    QString token() const { return m_token; }
    void setToken(const QString& t) { m_token = t; }

    void didReceiveWeiboRequest(const QVariantMap&) override {}
    void didReceiveWeiboResponse(const WBBaseResponse& response) override;

private:
    weiboSDKCall();
    void notify(const QString& name);
    QString m_token;
};
