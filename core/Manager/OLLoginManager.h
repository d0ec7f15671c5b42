#pragma once
// The login manager: login of every type, the login status and its event, the server clock, logout,
// registration by mobile number, picture codes, mobile binding, password change, WeChat tokens and the
// lottery that follows the bind-mobile step.
//
// Login status: 0 logged out, 1 logging in, 2 logged in, 4 logging out, 8 offline (SIP registration lost
// while logged in). A login reaches 2 only through the engine bridge's account-state report.
// Every operation, callback and event runs on the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLLoginErrors.h"
#include "Manager/Model/OLLoginRecords.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class OLLoginClock;
class OLSipNotification;
class SDKManager;
struct OLFormReply;

// Readers of login replies (outside input; each has a fuzz target).
// The service clock of a login answer ("serverTime", milliseconds), else fallback.
qint64 serverTimeOf(const QJsonObject& reply, qint64 fallback);
// WeChat's token answer: success with a WXLoginPtr, or the failure it names (29000000 when unreadable).
OLAsyncResult readWXReply(const OLFormReply& reply);

class OLLoginManager : public QObject, public OLManagerDelegate, public OLLoginState {
    Q_OBJECT
public:
    explicit OLLoginManager(QObject* parent = nullptr);
    ~OLLoginManager() override;

    // OLManagerDelegate
    void initialize() override;
    void reset() override;

    // The engine bridge that registers the SIP account; the composition root sets its own, tests theirs. The
    // bridge reports the account's engine states back through processSipAccountState.
    void setSdkManager(SDKManager* sdk);
    // Dependencies; the process's objects unless set (tests set their own).
    void setClock(std::unique_ptr<OLLoginClock> clock);
    void setNetworkStatusProvider(std::function<int()> provider);

    // Login. The outcome arrives only through eventLoginStatuschanged.
    bool asyncLogin(const OLLoginAccountPtr& account, OLError* error);
    bool asyncLogout(OLError* error);
    void autoLogin(bool* isLogining);
    // The service answered "token invalid" ("ERROR_00003") to a request that carried `refusedToken`: when it is
    // the token of the current login (it has expired), the same account signs in again, so that the next
    // requests carry a fresh token; an answer about an earlier login's token changes nothing.
    void renewLoginAfterTokenRefused(const QString& refusedToken);
    void continueLoginAfterBindMobile();

    OLLoginStatus currentLoginStatus() const override { return m_currentLoginStatus; }
    OLLoginStatus preLoginStatus() const { return m_preLoginStatus; }
    // The status move of an engine account state (OLSipAccountState) reported by the bridge on the main
    // thread; answers whether the bridge keeps its stored account (a not-registered report while logged in).
    // A removal the bridge asked for itself (`requested`) ends a logout and nothing else: above all it does
    // not fail a login started after it was asked for.
    bool processSipAccountState(int state, int reason, bool requested = false);

    // The account stored by the last successful login, with its secrets read back from the keychain layer.
    OLLoginAccountPtr loadLoginAccount();
    OLLoginAccountPtr loginAccount() const { return m_loginAccount; }
    void setLoginAccount(const OLLoginAccountPtr& account) { m_loginAccount = account; }
    QString token() const override { return m_token; }

    // The service clock (milliseconds since 1970): set at login, advanced every second.
    qint64 serverTime() const override { return m_serverTime.load(); }
    void setServerTime(qint64 ms) { m_serverTime.store(ms); }
    // The service clock computed now from the local clock and the offset found at login.
    qint64 getServerTime() const;

    void processNotificationKickOut(const OLSipNotification& notification);
    void processNotificationPasswordChanged(const OLSipNotification& notification);

    bool asyncCheckPassport(const QString& mobile, OLAsyncCallback callback, OLError* error);
    bool asyncGetPictureCode(OLAsyncCallback callback, OLError* error);
    bool asyncModifyPassword(const QString& password, const QString& newPassword, OLAsyncCallback callback,
                             OLError* error);
    bool asyncRegister(const QString& mobile, OLAsyncCallback callback, OLError* error);
    bool asyncSendMobileCodeForRegister(const QString& mobile, OLAsyncCallback callback, OLError* error);
    bool asyncValidateMobileCodeForRegister(const QString& mobile, const QString& mobileCode, OLAsyncCallback callback,
                                            OLError* error);
    bool asyncSaveUserPassword(const QString& randomCode, const QString& password, OLAsyncCallback callback,
                               OLError* error);
    bool asyncSendMobileCode(const QString& mobile, OLAsyncCallback callback, OLError* error);
    bool asyncValidateMobileCode(const QString& mobile, const QString& moibleCode, OLAsyncCallback callback,
                                 OLError* error);
    bool asyncWXGetAccessToken(const QString& code, OLAsyncCallback callback, OLError* error);
    bool asyncWXRefreshAccessToken(const QString& refreshToken, OLAsyncCallback callback, OLError* error);
    bool asyncLotteryGetConfig(int type, OLAsyncCallback callback, OLError* error);
    bool asyncLottery(const QString& lotteryId, OLAsyncCallback callback, OLError* error);
    OLLotteryConfigPtr getLotteryConfig() const { return m_lotteryConfig; }

    // Events.
    const OLEventHandler& eventLoginStatuschanged() const { return m_eventLoginStatusChanged; }
    const OLEventHandler& eventKickOut() const { return m_eventKickOut; }
    const OLEventHandler& eventPasswordChanged() const { return m_eventPasswordChanged; }
    const OLEventHandler& eventNeedBindMobile() const { return m_eventNeedBindMobile; }

    // The registration ticket held between the registration steps (empty when none).
    const QString& registerTicket() const { return m_registerTicket; }

public:
    // A login that has not reached status 2 after this long (configuration, login request and SIP registration;
    // a number being bound after a WeChat login does not count) fails with the network error.
    static constexpr int kLoginTimeoutMs = 60000;

private:
    friend struct OLLoginManagerTestAccess; // tests move the status directly
    // Moves the status and fires the status event on the main thread; a change to the current status
    // only logs. A failed change carries the error instead of a successful result.
    void doLoginStateChange(OLLoginStatus status, bool succeeded, const OLError* error);
    SDKManager* sdkManager() const;
    int networkStatus() const;
    void postLogin(quint64 loginSeq);
    void cbLogin(quint64 loginSeq, const QJsonObject& reply);
    void failLogin(quint64 loginSeq, const OLError& error);
    void startServerClock(qint64 serverTimeMs);
    void storeLoginAccount(const OLLoginAccountPtr& account);
    void clearStoredCredentials();
    void onLogoutTimer();
    // 4 -> 0: the service's logout with the token the engine unregistered with, then the status.
    void finishLogout();
    void postServiceLogout();
    void startLoginTimeout();
    void onLoginTimeout();

    OLEventHandler m_eventLoginStatusChanged{QString::fromLatin1(OLEventLoginStatusChanged)};
    OLEventHandler m_eventKickOut{QString::fromLatin1(OLEventKickOut)};
    OLEventHandler m_eventPasswordChanged{QString::fromLatin1(OLEventPasswordChanged)};
    OLEventHandler m_eventNeedBindMobile{QString::fromLatin1(OLEventNeedBindMobile)};

    OLLoginStatus m_currentLoginStatus = OLLoginStatus::LoggedOut;
    OLLoginStatus m_preLoginStatus = OLLoginStatus::LoggedOut;
    OLLoginAccountPtr m_loginAccount;
    QString m_token;
    QString m_logoutToken;           // the token of a logout in progress (status 4)
    QString m_registerTicket;
    OLLotteryConfigPtr m_lotteryConfig;
    quint64 m_loginSeq = 0;          // the login in progress; replies of older ones are dropped
    bool m_heldForBindMobile = false;
    std::atomic<qint64> m_serverTime{0};
    qint64 m_serverTimeOffset = 0;   // service clock minus local clock, found at login
    std::unique_ptr<OLLoginClock> m_clock;
    QPointer<SDKManager> m_sdkManager;
    std::function<int()> m_networkStatus;
};
