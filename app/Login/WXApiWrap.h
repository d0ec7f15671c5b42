#pragma once
// The application's one gateway to the WeChat client: starts the authorisation, turns the client's answers into
// the plain notifications below (sender: the wrapper's single instance), exchanges and refreshes the WeChat tokens
// through the login manager and keeps them in the keychain between runs so that a WeChat user is signed in again
// at the next start. The tokens are deleted from the keychain when the user logs out.
#include "Manager/Model/OLLoginRecords.h"
#include "outside/OutsideClients.h"

#include "Base/OLAsyncCallback.h"

#include <QObject>

class OLNotification;

inline const QString kWXloginSuccessed = QStringLiteral("WXloginSuccessed");
inline const QString kWXloginFailed = QStringLiteral("WXloginFailed");
inline const QString kWeiXinSendSuccessed = QStringLiteral("WeiXinSendSuccessed");
inline const QString kWeiXinSendFailed = QStringLiteral("WeiXinSendFailed");

// Keychain items of the WeChat tokens.
inline const QString kCacheWXRefreshToken = QStringLiteral("CACHE_WX_REFRESHTOKEN");
inline const QString kCacheWXOpenId = QStringLiteral("CACHE_WX_OPENID");
inline const QString kCacheWXAccessToken = QStringLiteral("CACHE_WX_ACCESSTOKEN");
inline const QString kCacheWXLastTime = QStringLiteral("CACHE_WX_LASTTIME");

class WXApiWrap : public QObject, public WXApiDelegate {
    Q_OBJECT
public:
    static bool isWXAppInstalled();
    static WXApiWrap* getInstance();

    // Starts an authorisation presented over VIEW_CONTROLLER.
    void sendAuthRequest(QObject* viewController);
    void onReq(const BaseReq&) override {}
    void onResp(const BaseResp& resp) override;

    void CBGetToken(const OLAsyncResult& result);
    void CBRefreshToken(const OLAsyncResult& result);
    void CBRefreshTokenLogin(const OLAsyncResult& result);
    // Signs in again with the stored refresh token; false (nothing started, nothing posted) without one.
    bool AsyncAutoLogin();
    // Forgets the tokens of this run and deletes the stored ones.
    void logout();

    WXLoginPtr WXLoginInfo() const { return m_loginInfo; }
    int errCode() const { return m_errCode; }
    QString loginCode() const { return m_loginCode; }
    // The state of the authorisation in flight (empty when none).
    QString pendingState() const { return m_pendingState; }

private:
    WXApiWrap();
    void post(const QString& name);
    void storeRefreshed(const WXLogin& login);
    void onLoginStatusChanged(const OLNotification& n);
    WXLoginPtr m_loginInfo;
    int m_errCode = 0;
    QString m_loginCode;
    QString m_pendingState;
};
