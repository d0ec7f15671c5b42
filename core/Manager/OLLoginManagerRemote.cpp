// The login manager's requests besides the login itself: passport check, picture code, password change,
// the four registration steps, mobile binding, WeChat tokens and the lottery.
#include "Base/OLLog.h"
#include "Manager/OLAccountEndpoints.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLLoginStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Sent back when a call is refused before any request goes out: the method returns OLFailNow's
// result at once, so these refusals do not pass through the reply handlers further down.
const QString kInvalidParameter = QStringLiteral("参数无效！");




// The own account, created when none exists yet (registration before the first login).
OLAccountPtr ownAccount()
{
    // The result is null when the environment has no account manager, so callers test the pointer
    // before writing to it. Otherwise a missing account is first put into the manager and then
    // read back, which makes later writes land in the manager's own object and not in a loose
    // copy.
    OLAccountManager* accounts = OLLoginEnvironment::accountManager();
    if (!accounts)
        return nullptr;
    if (!accounts->account())
        accounts->setAccount(std::make_shared<OLAccount>());
    return accounts->account();
}

} // namespace

// Two refusals carry an error code of their own besides the text, so that a caller can branch on
// the outcome: ERROR_00001 has no text here and is told apart by its code alone.
bool OLLoginManager::asyncCheckPassport(const QString& mobile, OLAsyncCallback callback, OLError* error)
{
    if (mobile.isEmpty())
        return OLFailNow(error, OLErrorCheckPassport, kInvalidParameter);
    // Success means the number is an account already.
    return OLPostAndAnswer(this, QLatin1String(OLEndpointCheckPassport), {{"mobileNo", mobile}}, {},
                           OLReplyErrorsOf(OLErrorCheckPassport, {{"ERROR_00001", QString(), OLErrorCheckPassportExists},
                                               {"ERROR_00015", QStringLiteral("您输入的手机号无效！"), OLErrorCheckPassportInvalid}}),
                           callback, error);
}

bool OLLoginManager::asyncGetPictureCode(OLAsyncCallback callback, OLError* error)
{
    return OLPostAndAnswer(this, QLatin1String(OLEndpointPictureCode), {}, {}, OLReplyErrorsOf(OLErrorPictureCode), callback, error,
                           [](const QJsonObject& json) {
                               // The answer is turned into a complete picture address. With
                               // "pinUrl" as "/pin" and "randomCode" as "ab12", the path becomes
                               // the HTTP base followed by "/pin?randomCode=ab12". The same random
                               // code has to accompany the typed picture code in the next login,
                               // where postLogin sends both.
                               auto r = std::make_shared<OLGetPictureCodeResult>();
                               r->setRandomCode(OLJsonParser::stringValueInDictionary(json, QStringLiteral("randomCode")));
                               r->setPicturePath(OLLoginEnvironment::httpBase() + OLJsonParser::stringValueInDictionary(json, QStringLiteral("pinUrl"))
                                                 + QStringLiteral("?randomCode=") + r->randomCode());
                               // Without a random code the picture cannot be matched to a login
                               // attempt, so the answer counts as a failure and the half-filled
                               // result is dropped.
                               if (r->randomCode().isEmpty())
                                   return OLAsyncResult::failure(OLMakeError(OLErrorPictureCode, QString(), QString()));
                               return OLAsyncResult::success(QVariant::fromValue(r));
                           });
}

// Only the new password is checked here; an empty old one goes to the service, which decides. The
// TLS check comes before the form is built, so a refused address never sees either password. The
// handler captures newPassword by value because the reply arrives after this call has returned.
bool OLLoginManager::asyncModifyPassword(const QString& password, const QString& newPassword, OLAsyncCallback callback,
                                         OLError* error)
{
    if (newPassword.isEmpty())
        return OLFailNow(error, OLErrorModifyPassword, kInvalidParameter);
    // Passwords travel only over TLS (or to this machine): the old and the new one are sent in the form.
    if (!OLCarriesSecretsSafely(OLLoginEnvironment::endpointAddress(QLatin1String(OLEndpointModifyPassword)))) {
        OLLog(OLLogLevelError, QStringLiteral("修改密码的地址既非https也非本机，密码不发送。"));
        return OLFailNow(error, OLErrorModifyPassword, kInvalidParameter);
    }
    const OLFormFields fields = {{"token", m_token},
                                 {"password", password},
                                 {"newPassword", newPassword},
                                 {"source", "IOS"},
                                 {"smsType", "1"}};
    return OLPostAndAnswer(this, QLatin1String(OLEndpointModifyPassword), fields, {},
                           OLReplyErrorsOf(OLErrorModifyPassword, {{"ERROR_00020", QStringLiteral("密码错误！")}}), callback, error,
                           [this, newPassword](const QJsonObject&) {
                               // Automatic login keeps working with the new password.
                               if (m_loginAccount) {
                                   // The account in memory and the stored one must change
                                   // together: renewLoginAfterTokenRefused signs in with the
                                   // first, autoLogin with the second. If only one were updated,
                                   // the other path would still send the old password. The account
                                   // is tested at reply time, since it may be absent by then.
                                   m_loginAccount->setPassword(newPassword);
                                   OLLoginStore::save(*m_loginAccount);
                               }
                               return OLAsyncResult::success();
                           });
}

// --- registration ---

bool OLLoginManager::asyncRegister(const QString& mobile, OLAsyncCallback callback, OLError* error)
{
    if (mobile.isEmpty())
        return OLFailNow(error, OLErrorRegister, kInvalidParameter);
    // The number is written to the login account before the service has answered, because the
    // login that ends the registration takes its passport from there. An account that exists
    // already is changed in place, so holders of the same pointer see the new number too.
    if (!m_loginAccount)
        m_loginAccount = std::make_shared<OLLoginAccount>();
    m_loginAccount->setPassport(mobile);
    if (OLAccountPtr account = ownAccount()) {
        account->setPassport(mobile);
        account->setMobile(mobile);
    }
    // Clearing first means a request that fails or is never answered leaves no ticket behind, and
    // a later step cannot send the ticket of an earlier number by mistake.
    m_registerTicket.clear();
    return OLPostAndAnswer(this, QLatin1String(OLEndpointRegister), {{"passport", mobile}}, {},
                           OLReplyErrorsOf(OLErrorRegister, {{"ERROR_00023", QStringLiteral("发送短信验证码频率过快！")},
                                               {"ERROR_00006", QStringLiteral("非运营商手机号段！")},
                                               {"ERROR_00002", QStringLiteral("用户已存在！")}}),
                           callback, error, [this](const QJsonObject& json) {
                               m_registerTicket = OLJsonParser::stringValueInDictionary(json, QStringLiteral("ticket"));
                               // An accepted answer without a ticket is still a failure, as the
                               // later steps have nothing else that ties them to this
                               // registration.
                               if (m_registerTicket.isEmpty())
                                   return OLAsyncResult::failure(OLMakeError(OLErrorRegister, QString(), QString()));
                               return OLAsyncResult::success();
                           });
}

// The ticket is read when the call is made, so asyncRegister must have reported success first;
// before that an empty ticket would be sent.
bool OLLoginManager::asyncSendMobileCodeForRegister(const QString& mobile, OLAsyncCallback callback, OLError* error)
{
    if (mobile.isEmpty())
        return OLFailNow(error, OLErrorRegisterSendCode, kInvalidParameter);
    return OLPostAndAnswer(this, QLatin1String(OLEndpointRegisterSendCode),
                           {{"ticket", m_registerTicket}, {"mobileNo", mobile}}, {},
                           OLReplyErrorsOf(OLErrorRegisterSendCode, {{"ERROR_00019", QStringLiteral("今日验证短信已用完！")},
                                               {"ERROR_00023", QStringLiteral("验证码发的太快了，歇一会吧！")},
                                               {"ERROR_00011", QStringLiteral("唉，验证码没发过去，检查一下手机吧！")}}),
                           callback, error);
}

// On success the callback's value is the service's random code as a string. It is not kept here:
// the caller has to hand it to asyncSaveUserPassword, which refuses an empty one.
bool OLLoginManager::asyncValidateMobileCodeForRegister(const QString& mobile, const QString& mobileCode,
                                                        OLAsyncCallback callback, OLError* error)
{
    if (mobile.isEmpty())
        return OLFailNow(error, OLErrorRegisterCheckCode, kInvalidParameter);
    return OLPostAndAnswer(this, QLatin1String(OLEndpointRegisterCheckCode),
                           {{"ticket", m_registerTicket}, {"mobileNo", mobile}, {"checkCode", mobileCode}}, {},
                           OLReplyErrorsOf(OLErrorRegisterCheckCode, {{"ERROR_00008", QStringLiteral("验证码错误！")},
                                               {"ERROR_00044", QStringLiteral("验证码已失效！")}}),
                           callback, error, [](const QJsonObject& json) {
                               return OLAsyncResult::success(OLJsonParser::stringValueInDictionary(json, QStringLiteral("randomCode")));
                           });
}

// Last registration step, which goes straight on to a login. The callback's success means that the
// password was accepted, not that the user is signed in; the login's outcome arrives through the
// status event.
bool OLLoginManager::asyncSaveUserPassword(const QString& randomCode, const QString& password, OLAsyncCallback callback,
                                           OLError* error)
{
    if (!m_loginAccount)
        m_loginAccount = std::make_shared<OLLoginAccount>();
    // The password is put on the account ahead of the request because asyncLogin in the reply
    // handler sends that account. This happens even when the empty random code is refused just
    // below.
    m_loginAccount->setPassword(password);
    if (randomCode.isEmpty())
        return OLFailNow(error, OLErrorRegisterPassword, kInvalidParameter);
    return OLPostAndAnswer(this, QLatin1String(OLEndpointRegisterPassword),
                           {{"ticket", m_registerTicket}, {"randomCode", randomCode}, {"password", password}}, {},
                           OLReplyErrorsOf(OLErrorRegisterPassword), callback, error, [this](const QJsonObject& json) {
                               // This token serves until the login started below is answered, when
                               // cbLogin replaces it with the one from the login reply.
                               m_token = OLJsonParser::stringValueInDictionary(json, QStringLiteral("token"));
                               OLLoginEnvironment::reportEvent(QStringLiteral("REGISTER"), QStringLiteral("E132"));
                               // The type must be set before asyncLogin: postLogin chooses the
                               // form by it, and only the passport type sends the passport from
                               // asyncRegister together with the password saved above.
                               m_loginAccount->setLoginType(OLLoginTypePassport);
                               OLError ignored;
                               asyncLogin(m_loginAccount, &ignored);
                               return OLAsyncResult::success();
                           });
}

// --- mobile binding ---

bool OLLoginManager::asyncSendMobileCode(const QString& mobile, OLAsyncCallback callback, OLError* error)
{
    if (mobile.isEmpty())
        return OLFailNow(error, OLErrorSendMobileCode, kInvalidParameter);
    // The login type as a decimal number, the same value that postLogin sends as "tokenOrigin" for
    // third-party logins, or "0" when there is no login account. A login held for binding can
    // already make this request, since cbLogin sets the token before it holds the login.
    const QString thirdApp = m_loginAccount ? QString::number(m_loginAccount->loginType()) : QStringLiteral("0");
    return OLPostAndAnswer(
        this, QLatin1String(OLEndpointSendMobileCode),
        {{"token", m_token}, {"mobileNo", mobile}, {"thirdApp", thirdApp}, {"countryCode", "0086"}}, {},
        OLReplyErrorsOf(OLErrorSendMobileCode, {{"ERROR_00011", QStringLiteral("唉，验证码没发过去，检查一下手机号码吧！")},
                            {"ERROR_00013", QStringLiteral("手机号码已被使用，请更换其他号码！")},
                            {"ERROR_00019", QStringLiteral("今日验证短信已经用完！")},
                            {"ERROR_00023", QStringLiteral("验证码发的太快了，歇一会吧！")}}),
        callback, error);
}

// Binding does not resume a login held at status 1; continueLoginAfterBindMobile has to be called
// for that once this has succeeded.
bool OLLoginManager::asyncValidateMobileCode(const QString& mobile, const QString& moibleCode, OLAsyncCallback callback,
                                             OLError* error)
{
    if (mobile.isEmpty() || moibleCode.isEmpty())
        return OLFailNow(error, OLErrorValidateMobileCode, kInvalidParameter);
    const QString thirdApp = m_loginAccount ? QString::number(m_loginAccount->loginType()) : QStringLiteral("0");
    return OLPostAndAnswer(
        this, QLatin1String(OLEndpointBindMobile),
        {{"token", m_token}, {"mobileNo", mobile}, {"checkCode", moibleCode}, {"thirdApp", thirdApp}, {"countryCode", "0086"}},
        {},
        OLReplyErrorsOf(OLErrorValidateMobileCode, {{"ERROR_00008", QStringLiteral("再仔细看看认证码吧！")},
                            {"ERROR_00034", QStringLiteral("手机号不合法！")}}),
        callback, error, [this](const QJsonObject& json) {
            const QString passport = OLJsonParser::stringValueInDictionary(json, QStringLiteral("passport"));
            // Only a passport login takes over the passport in the answer. Other types keep what
            // they have, and so does a passport login when the answer names none.
            if (m_loginAccount && !passport.isEmpty() && m_loginAccount->loginType() == OLLoginTypePassport)
                m_loginAccount->setPassport(passport);
            if (OLAccountPtr account = ownAccount()) {
                // Only fields present in the answer are merged. A reply with just "userId" and
                // "mobileNo" gives a detail of those two, so an absent "isBinded" is not passed on
                // as an empty value. The manager needs no null test here, as ownAccount returns an
                // account only when there is one.
                QJsonObject detail;
                for (const char* key : {"passport", "userId", "mobileNo", "isBinded"})
                    if (json.contains(QLatin1String(key)))
                        detail.insert(QLatin1String(key), json.value(QLatin1String(key)));
                OLLoginEnvironment::accountManager()->mergeOwnAccount(detail);
            }
            return OLAsyncResult::success();
        });
}

// --- WeChat tokens ---

// WeChat answers {"access_token", "refresh_token", "openid"...} or {"errcode", "errmsg"}.
OLAsyncResult readWXReply(const OLFormReply& reply)
{
    // The order of the checks matters: a transport failure is reported as it is, before the body
    // is parsed, since the body means nothing then.
    if (reply.transportError)
        return OLAsyncResult::failure(reply.transportError);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    // Text that is not JSON gives a null document, so this one test covers both unreadable bodies
    // and JSON that is not an object, such as an array.
    if (!doc.isObject())
        return OLAsyncResult::failure(OLMakeError(OLErrorCheckPassport, QString(), QString()));
    const QJsonObject json = doc.object();
    // An "errcode" of 0 is no failure and falls through to the token fields. With "errcode" 7 the
    // callback gets error code 7 and WeChat's own "errmsg" as text.
    if (json.contains(QLatin1String("errcode")) && json.value(QLatin1String("errcode")).toInteger() != 0)
        return OLAsyncResult::failure(OLMakeError(json.value(QLatin1String("errcode")).toInteger(), QString(),
                                                  OLJsonParser::stringValueInDictionary(json, QStringLiteral("errmsg"))));
    auto wx = std::make_shared<WXLogin>();
    wx->setOpenId(OLJsonParser::stringValueInDictionary(json, QStringLiteral("openid")));
    wx->setAccessToken(OLJsonParser::stringValueInDictionary(json, QStringLiteral("access_token")));
    wx->setRefreshToken(OLJsonParser::stringValueInDictionary(json, QStringLiteral("refresh_token")));
    // The access token is the one field required here; a missing open id or refresh token still
    // yields a success, with that field as it was read.
    if (wx->accessToken().isEmpty())
        return OLAsyncResult::failure(OLMakeError(OLErrorCheckPassport, QString(), QString()));
    return OLAsyncResult::success(QVariant::fromValue(wx));
}

namespace {

// True means only that the request was handed over; the tokens or the failure reach the callback
// on the main thread. The callback is captured by copy because the parameter is a reference that
// may be gone when the reply comes.
bool askWeChat(QObject* guard, const QString& path, const QList<QPair<QString, QString>>& query,
               const OLAsyncCallback& callback, OLError* error)
{
    const QString appId = OLLoginEnvironment::appInfo(QStringLiteral("WXAppID"));
    const QString secret = OLLoginEnvironment::appInfo(QStringLiteral("WXSecret"));
    // Both values must be configured, even for a refresh, which does not send the secret.
    if (appId.isEmpty() || secret.isEmpty())
        return OLFailNow(error, OLErrorCheckPassport, kInvalidParameter);
    QUrl url(OLLoginEnvironment::weChatAuthAddress() + path);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("appid"), appId);
    // The secret goes out only when a code is exchanged: "/sns/oauth2/access_token" matches this
    // ending, "/sns/oauth2/refresh_token" does not. A new path with the same ending would send it
    // as well.
    if (path.endsWith(QLatin1String("access_token")))
        q.addQueryItem(QStringLiteral("secret"), secret);
    for (const auto& item : query)
        q.addQueryItem(item.first, item.second);
    url.setQuery(q);
    OLGetAddress(guard, url.toString(), [callback](const OLFormReply& reply) { callback.invokeInMainThread(readWXReply(reply)); });
    return true;
}

} // namespace

// Fetches tokens and nothing more: neither the login account nor the service token changes. The
// caller builds the login account from the WXLogin and starts the login itself.
bool OLLoginManager::asyncWXGetAccessToken(const QString& code, OLAsyncCallback callback, OLError* error)
{
    if (code.isEmpty())
        return OLFailNow(error, OLErrorCheckPassport, kInvalidParameter);
    return askWeChat(this, QStringLiteral("/sns/oauth2/access_token"),
                     {{"code", code}, {"grant_type", "authorization_code"}}, callback, error);
}

bool OLLoginManager::asyncWXRefreshAccessToken(const QString& refreshToken, OLAsyncCallback callback, OLError* error)
{
    if (refreshToken.isEmpty())
        return OLFailNow(error, OLErrorCheckPassport, kInvalidParameter);
    return askWeChat(this, QStringLiteral("/sns/oauth2/refresh_token"),
                     {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}, callback, error);
}

// --- lottery ---

namespace {
// Both lottery requests share these settings, so a change here affects fetching the configuration
// and drawing alike.
OLReplyErrors lotteryErrors()
{
    OLReplyErrors e = OLReplyErrorsOf(OLErrorValidateMobileCode, {{"ERROR_00001", QStringLiteral("用户不存在！")},
                                          {"ERROR_00014", QStringLiteral("参数无效！")}});
    e.useServerInfo = true;
    e.unreadableCode = OLErrorLogin;
    return e;
}
} // namespace

bool OLLoginManager::asyncLotteryGetConfig(int type, OLAsyncCallback callback, OLError* error)
{
    Q_UNUSED(type); // the service knows one lottery type
    return OLPostAndAnswer(this, QLatin1String(OLEndpointLotteryConfig), {{"token", m_token}, {"type", "1"}}, {},
                           lotteryErrors(), callback, error, [this](const QJsonObject& json) {
                               // The configuration is accepted nested under "lottery" or directly
                               // at the top level: without an object under that key the whole
                               // answer is read. The result is also kept for getLotteryConfig
                               // until the next fetch or reset.
                               const QJsonValue inner = json.value(QLatin1String("lottery"));
                               m_lotteryConfig = OLLotteryConfig::fromJson(inner.isObject() ? inner.toObject() : json);
                               return OLAsyncResult::success(QVariant::fromValue(m_lotteryConfig));
                           });
}

bool OLLoginManager::asyncLottery(const QString& lotteryId, OLAsyncCallback callback, OLError* error)
{
    return OLPostAndAnswer(this, QLatin1String(OLEndpointLottery), {{"token", m_token}, {"id", lotteryId}}, {},
                           lotteryErrors(), callback, error, [](const QJsonObject& json) {
                               const QJsonValue reward = json.value(QLatin1String("reward"));
                               // An answer without a reward object, whether the key is missing,
                               // null or of another type, is still a success but carries no value.
                               // Callers must check for a value before reading an OLReward from
                               // the result.
                               if (!reward.isObject())
                                   return OLAsyncResult::success();
                               return OLAsyncResult::success(QVariant::fromValue(OLReward::fromJson(reward.toObject())));
                           });
}
