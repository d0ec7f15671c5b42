#include "Manager/OLLoginManager.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountEndpoints.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginClock.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginStore.h"
#include "Manager/SDKManager.h"
#include "Utils/OLJsonParser.h"

#include <QJsonArray>

qint64 serverTimeOf(const QJsonObject& reply, qint64 fallback)
{
    const qint64 t = OLJsonParser::int64ValueInDictionary(reply, QStringLiteral("serverTime"));
    return t == OLJsonParser::kAbsentInt64 || t <= 0 ? fallback : t;
}

OLLoginManager::OLLoginManager(QObject* parent) : QObject(parent), m_clock(OLLoginClock::createSystemClock()) {}

OLLoginManager::~OLLoginManager() = default;

void OLLoginManager::initialize() {}

void OLLoginManager::reset()
{
    // Logged out: the per-user state goes; the stored account (without secrets) stays for the login screen.
    m_token.clear();
    m_registerTicket.clear();
    m_lotteryConfig.reset();
    m_heldForBindMobile = false;
    m_clock->stopSecondTimer();
    OLPersistentHelper::setCurrentUserId(QString());
}

void OLLoginManager::setSdkManager(SDKManager* sdk)
{
    if (m_sdkManager)
        m_sdkManager->setAccountStateSink({});
    m_sdkManager = sdk;
    if (sdk)
        sdk->setAccountStateSink(
            [this](int state, int reason, bool requested) { return processSipAccountState(state, reason, requested); });
}

void OLLoginManager::setClock(std::unique_ptr<OLLoginClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void OLLoginManager::setNetworkStatusProvider(std::function<int()> provider) { m_networkStatus = std::move(provider); }

SDKManager* OLLoginManager::sdkManager() const
{
    return m_sdkManager;
}

int OLLoginManager::networkStatus() const
{
    return m_networkStatus ? m_networkStatus() : OLLoginEnvironment::networkStatus();
}

// --- login status ---

void OLLoginManager::doLoginStateChange(OLLoginStatus status, bool succeeded, const OLError* error)
{
    if (status == m_currentLoginStatus) {
        OLLog(OLLogLevelInfo, QStringLiteral("登录状态未变化:%1").arg(OLLoginStatusNumber(status)));
        return;
    }
    OLLoginStatusChangedArgs args;
    args.newLoginStatus = status;
    args.oldLoginStatus = m_currentLoginStatus;
    args.preOldLoginStatus = m_preLoginStatus;
    m_preLoginStatus = m_currentLoginStatus;
    m_currentLoginStatus = status;
    OLLog(OLLogLevelInfo, QStringLiteral("登录状态变化:%1 -> %2 succeeded:%3")
                              .arg(OLLoginStatusNumber(args.oldLoginStatus)).arg(OLLoginStatusNumber(status)).arg(succeeded ? 1 : 0));
    if (status == OLLoginStatus::LoggingIn)
        startLoginTimeout();
    else if (status != OLLoginStatus::LoggingOut)
        m_clock->stopLogoutTimer();
    OLAsyncResult result(QVariant::fromValue(args), succeeded, error ? *error : OLError());
    m_eventLoginStatusChanged.invokeInMainThread(result);
}

bool OLLoginManager::processSipAccountState(int state, int reason, bool requested)
{
    OLLoginStatus status = m_currentLoginStatus;
    OLLog(OLLogLevelInfo, QStringLiteral("SDK登录，on_account_state_change, state:%1 当前登录状态:%2 ").arg(state).arg(OLLoginStatusNumber(status)));
    if (requested) {
        // The end of an account the bridge deleted on purpose (logout, a registration that came too late,
        // the re-login after "not online"): a login in progress belongs to a newer account.
        if (status == OLLoginStatus::LoggingOut)
            finishLogout();
        return false;
    }
    if (state == OLSipAccountRegistered) {
        if (status == OLLoginStatus::LoggingIn) {
            OLLog(OLLogLevelInfo, QStringLiteral("SIP注册成功"));
            doLoginStateChange(OLLoginStatus::LoggedIn, true, nullptr);
        } else if (status == OLLoginStatus::Offline) {
            OLLog(OLLogLevelError, QStringLiteral("当前登录状态应该为logining..."));
            doLoginStateChange(OLLoginStatus::LoggingIn, true, nullptr);
            doLoginStateChange(OLLoginStatus::LoggedIn, true, nullptr);
        } else if (status == OLLoginStatus::LoggedOut || status == OLLoginStatus::LoggingOut) {
            // A registration that completes after logout is undone.
            OLLog(OLLogLevelError, QStringLiteral("当前登录状态应该为logining..."));
            if (SDKManager* sdk = sdkManager())
                sdk->sdkLogOut();
        }
        return true;
    }
    if (state != OLSipAccountNotRegistered && state != OLSipAccountFailed)
        return true;
    if (status == OLLoginStatus::Offline) {
        OLLog(OLLogLevelError, QStringLiteral("当前状态是OFFLINE状态,收到engine ES_STATE_ON_ACC_UNREGISTERED？"));
        status = OLLoginStatus::LoggedOut;
    }
    switch (status) {
    case OLLoginStatus::LoggingIn: {
        OLLog(OLLogLevelError, QStringLiteral("SDK登录失败:%1").arg(reason));
        // The service refusing the account (401, 403: it does not know it, or not with these credentials) is
        // no network failure: trying again later would not help.
        const bool refused = reason == 401 || reason == 403;
        const OLError error = OLMakeError(OLErrorLogin, QString(),
                                          refused ? QStringLiteral("用户登录失败，服务器拒绝了该帐号，请重新登录！")
                                                  : OL_TEXT_NETWORK_UNREACHABLE);
        ++m_loginSeq; // the login is over
        doLoginStateChange(m_preLoginStatus, false, &error);
        break;
    }
    case OLLoginStatus::LoggedIn:
        if (state != OLSipAccountFailed)
            return true; // not registered while logged in: the stored account stays
        doLoginStateChange(OLLoginStatus::Offline, true, nullptr);
        break;
    case OLLoginStatus::LoggingOut:
        finishLogout();
        break;
    default:
        break;
    }
    return false;
}

// --- login ---

bool OLLoginManager::asyncLogin(const OLLoginAccountPtr& account, OLError* error)
{
    if (!account)
        return OLFailNow(error, OLErrorLogin, QStringLiteral("帐号信息不能为空"));
    if (networkStatus() == 0)
        return OLFailNow(error, OLErrorLogin, OL_TEXT_NETWORK_UNREACHABLE);
    if (account->loginType() == OLLoginTypePassport && (account->passport().isEmpty() || account->password().isEmpty()))
        return OLFailNow(error, OLErrorLogin, QStringLiteral("帐号信息不能为空"));
    if (m_currentLoginStatus == OLLoginStatus::LoggingIn)
        return true;
    postServiceLogout(); // a login during a logout: the earlier token goes now
    const quint64 seq = ++m_loginSeq;
    m_heldForBindMobile = false;
    doLoginStateChange(OLLoginStatus::LoggingIn, true, nullptr);
    m_loginAccount = account;
    // The login goes out once the configuration fetch has answered (its endpoints name the login address);
    // a failed fetch keeps the stored configuration.
    OLLoginEnvironment::fetchConfiguration(this, [this, seq] { postLogin(seq); });
    return true;
}

void OLLoginManager::postLogin(quint64 seq)
{
    if (seq != m_loginSeq || m_currentLoginStatus != OLLoginStatus::LoggingIn || !m_loginAccount)
        return;
    const OLLoginAccount& a = *m_loginAccount;
    OLFormFields fields;
    QString key;
    const QString instanceId = OLLoginEnvironment::instanceId();
    if (a.loginType() == OLLoginTypeGuest) {
        key = QLatin1String(OLEndpointGuestLogin);
        fields = {{"token", OLLoginEnvironment::guestToken()}, {"instanceId", instanceId}};
    } else if (a.loginType() == OLLoginTypePassport) {
        key = QLatin1String(OLEndpointLogin);
        fields = {{"passport", a.passport()}, {"password", a.password()}, {"instanceId", instanceId}};
        if (!a.randomCode().isEmpty())
            fields.append({"randomCode", a.randomCode()});
        if (!a.pictureCode().isEmpty())
            fields.append({"pictureCode", a.pictureCode()});
    } else {
        key = QLatin1String(OLEndpointThirdLogin);
        fields = {{"token", a.token()},
                  {"tokenOrigin", QString::number(a.loginType())},
                  {"openid", a.openId()},
                  {"instanceId", instanceId}};
    }
    OLError error;
    const bool sent = OLPostForm(
        this, key, fields, {},
        [this, seq](const OLFormReply& reply) {
            const QString needPictureCode = QStringLiteral("错太多次啦，验证一下你不是机器人！");
            OLReplyErrors errors;
            errors.code = OLErrorLogin;
            errors.useServerInfo = true;
            errors.texts = {{"ERROR_00020", QStringLiteral("哎，密码好像不对吧?"), OLErrorLoginWrongPassword},
                            {"ERROR_00024", needPictureCode, OLErrorLoginNeedPictureCode},
                            {"ERROR_00025", needPictureCode, OLErrorLoginNeedPictureCode}};
            const OLReplyRead read = OLReadReply(reply, errors);
            if (!read.ok) {
                failLogin(seq, read.error);
                return;
            }
            cbLogin(seq, read.json);
        },
        OLErrorLogin, &error);
    if (!sent)
        failLogin(seq, error);
}

void OLLoginManager::failLogin(quint64 seq, const OLError& error)
{
    if (seq != m_loginSeq || m_currentLoginStatus != OLLoginStatus::LoggingIn)
        return;
    OLLog(OLLogLevelError, QStringLiteral("登录失败:%1 %2").arg(error.code()).arg(error.serverCode()));
    doLoginStateChange(m_preLoginStatus, false, &error);
}

void OLLoginManager::cbLogin(quint64 seq, const QJsonObject& reply)
{
    if (seq != m_loginSeq || m_currentLoginStatus != OLLoginStatus::LoggingIn)
        return;
    m_token = OLJsonParser::stringValueInDictionary(reply, QStringLiteral("token"));
    const QString userId = OLJsonParser::stringValueInDictionary(reply, QStringLiteral("userId"));
    // The user id names the user's folder (messages, account, settings): one that cannot name a folder would sign
    // in a user whose data is stored nowhere.
    if (m_token.isEmpty() || userId.isEmpty() || !OLPersistentHelper::isSafeFileName(userId)) {
        failLogin(seq, OLMakeError(OLErrorLogin, QString(), QString()));
        return;
    }
    startServerClock(serverTimeOf(reply, m_clock->nowMs()));
    if (m_loginAccount->loginType() != OLLoginTypeGuest && m_loginAccount->passport().isEmpty())
        m_loginAccount->setPassport(OLJsonParser::stringValueInDictionary(reply, QStringLiteral("passport")));
    // The random and picture codes serve one attempt only.
    m_loginAccount->setRandomCode(QString());
    m_loginAccount->setPictureCode(QString());
    OLPersistentHelper::setCurrentUserId(userId);
    storeLoginAccount(m_loginAccount);
    if (OLAccountManager* accounts = OLLoginEnvironment::accountManager())
        accounts->takeLoginReply(reply);
    OLLog(OLLogLevelInfo, QStringLiteral("HTTP登录成功 userId:%1").arg(userId));
    // An answer without "isBinded" counts as bound.
    const qint64 binded = OLJsonParser::int64ValueInDictionary(reply, QStringLiteral("isBinded"));
    const bool bound = binded == OLJsonParser::kAbsentInt64 || binded == 1;
    if (m_loginAccount->loginType() == OLLoginTypeWeChat && !bound) {
        // Held at status 1, without SIP registration, until the number is bound.
        m_heldForBindMobile = true;
        m_clock->stopLogoutTimer(); // the user is binding a number: no time-out meanwhile
        m_eventNeedBindMobile.invokeInMainThread(OLAsyncResult::success());
        return;
    }
    if (SDKManager* sdk = sdkManager())
        sdk->sdkLogin();
}

void OLLoginManager::continueLoginAfterBindMobile()
{
    if (!m_heldForBindMobile || m_currentLoginStatus != OLLoginStatus::LoggingIn)
        return;
    m_heldForBindMobile = false;
    startLoginTimeout();
    if (SDKManager* sdk = sdkManager())
        sdk->sdkLogin();
}

// The login manager's one-shot timer serves the login's time-out while the status is 1 and the logout's two seconds
// while it is 4: a login that cannot finish (no answer, no SIP registration) ends with an error instead of leaving
// the screens waiting.
void OLLoginManager::startLoginTimeout()
{
    m_clock->startLogoutTimer(kLoginTimeoutMs, [this] { onLoginTimeout(); });
}

void OLLoginManager::onLoginTimeout()
{
    if (m_currentLoginStatus != OLLoginStatus::LoggingIn || m_heldForBindMobile)
        return;
    OLLog(OLLogLevelError, QStringLiteral("登录超时:%1 ms").arg(kLoginTimeoutMs));
    ++m_loginSeq; // a reply still on its way is dropped; a registration completing later is undone by the bridge
    const OLError error = OLMakeError(OLErrorLogin, QString(), OL_TEXT_NETWORK_UNREACHABLE);
    doLoginStateChange(m_preLoginStatus, false, &error);
}

void OLLoginManager::renewLoginAfterTokenRefused(const QString& refusedToken)
{
    if (refusedToken.isEmpty() || refusedToken != m_token || m_currentLoginStatus != OLLoginStatus::LoggedIn || !m_loginAccount)
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("登录凭证已失效，重新登录"));
    OLError ignored;
    asyncLogin(m_loginAccount, &ignored);
}

void OLLoginManager::autoLogin(bool* isLogining)
{
    if (m_currentLoginStatus != OLLoginStatus::LoggingIn) {
        if (OLLoginAccountPtr stored = loadLoginAccount()) {
            OLError ignored;
            asyncLogin(stored, &ignored);
        }
    }
    if (isLogining)
        *isLogining = m_currentLoginStatus == OLLoginStatus::LoggingIn;
}

OLLoginAccountPtr OLLoginManager::loadLoginAccount()
{
    return OLLoginStore::load();
}

void OLLoginManager::storeLoginAccount(const OLLoginAccountPtr& account)
{
    if (account)
        OLLoginStore::save(*account);
}

void OLLoginManager::clearStoredCredentials()
{
    OLLoginStore::clearSecrets();
}

// --- server clock ---

void OLLoginManager::startServerClock(qint64 serverTimeMs)
{
    m_serverTime.store(serverTimeMs);
    m_serverTimeOffset = serverTimeMs - m_clock->nowMs();
    m_clock->startSecondTimer([this] { m_serverTime.fetch_add(1000); });
}

qint64 OLLoginManager::getServerTime() const
{
    return m_clock->nowMs() + m_serverTimeOffset;
}

// --- logout ---

bool OLLoginManager::asyncLogout(OLError* error)
{
    Q_UNUSED(error);
    clearStoredCredentials();
    if (m_loginAccount) {
        m_loginAccount->setPassword(QString());
        m_loginAccount->setToken(QString());
    }
    if (m_currentLoginStatus != OLLoginStatus::LoggedIn) {
        ++m_loginSeq;        // a login reply still on its way is dropped
        postServiceLogout(); // a second logout at 4 ends the first now
        doLoginStateChange(OLLoginStatus::LoggedOut, true, nullptr);
        return true;
    }
    doLoginStateChange(OLLoginStatus::LoggingOut, true, nullptr);
    // The engine unregisters with the login token: the service is told to forget that token only once the
    // engine has let the account go (or the two seconds are over), else the unregistration is refused and
    // the binding outlives the logout.
    m_logoutToken = m_token;
    if (SDKManager* sdk = sdkManager())
        sdk->sdkLogOut();
    m_clock->startLogoutTimer(2000, [this] { onLogoutTimer(); });
    return true;
}

void OLLoginManager::postServiceLogout()
{
    if (m_logoutToken.isEmpty())
        return;
    OLError ignored;
    OLPostForm(this, QLatin1String(OLEndpointLogout), {{"token", m_logoutToken}}, {}, [](const OLFormReply&) {},
               OLErrorLogin, &ignored);
    m_logoutToken.clear();
}

void OLLoginManager::finishLogout()
{
    postServiceLogout();
    doLoginStateChange(OLLoginStatus::LoggedOut, true, nullptr);
}

void OLLoginManager::onLogoutTimer()
{
    if (m_currentLoginStatus == OLLoginStatus::LoggingOut)
        finishLogout();
}

// --- notices ---

void OLLoginManager::processNotificationKickOut(const OLSipNotification& notification)
{
    const QString instanceId = notification.extra().toObject().value(QLatin1String("instanceId")).toString();
    if (instanceId.isEmpty() || instanceId != OLLoginEnvironment::instanceId())
        return;
    if (m_currentLoginStatus == OLLoginStatus::LoggedIn)
        m_eventKickOut.invokeInMainThread(OLAsyncResult::success());
    OLError ignored;
    asyncLogout(&ignored);
}

void OLLoginManager::processNotificationPasswordChanged(const OLSipNotification& notification)
{
    Q_UNUSED(notification);
    m_eventPasswordChanged.invokeInMainThread(OLAsyncResult::success());
}
