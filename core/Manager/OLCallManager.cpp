/*
 * Sits between the callers and the engine bridge: call requests go down to the bridge, and its
 * status and network reports come back as events posted to the main thread. The manager listens to
 * its own status event too, feeding each report to the call records and saving them when a call
 * has ended. initialize() must run before the first sign-in, since it attaches the handlers that
 * load and fill those records. The random-call operations share one pattern: post a form with the
 * token, map the JSON reply to a result, log the outcome and answer the callback.
 */
#include "Manager/OLCallManager.h"

#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// Start position of the next pool page. It belongs to the process and not to a manager, so several
// managers would page through the pool together; it has no lock and relies on main-thread use.
int g_cursor = 0;

// The reply mapping of a pool operation: its code, the server's code not carried.
OLReplyErrors poolErrors(qint64 code)
{
    OLReplyErrors errors = OLReplyErrorsOf(code);
    errors.keepTransportError = true;
    return errors;
}

// Wraps a mapper with the operation's failure and success log lines.
OLReplyMapper logged(const QString& failed, const QString& succeeded, OLReplyMapper map)
{
    // The texts and the mapper are captured by value because the reply arrives after the calling
    // operation has returned.
    return [failed, succeeded, map](const QJsonObject& json) {
        // An empty mapper stands for an operation without a result, as in
        // asyncExitRandomCallState; its reply then becomes a plain success.
        OLAsyncResult r = map ? map(json) : OLAsyncResult::success();
        OLLog(r.successed() ? OLLogLevelInfo : OLLogLevelError, r.successed() ? succeeded : failed.arg(r.error().code()));
        return r;
    };
}

// Logs a failed answer (transport error or "error_code") before handing it on.
OLAsyncCallback loggingFailures(const QString& failed, const OLAsyncCallback& callback)
{
    return OLAsyncCallback([failed, callback](const OLAsyncResult& r) {
        if (!r.successed())
            OLLog(OLLogLevelError, failed.arg(r.error().code()));
        callback.invoke(r);
    });
}

} // namespace

OLCallManager::OLCallManager(const OLLoginState* login, QObject* parent) : QObject(parent), m_login(login) {}

void OLCallManager::initialize()
{
    // Loading hangs on the login event because the records belong to the signed-in user, who is
    // not known at this point.
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLCallManager::onLoginStatusChanged);
    m_eventCallStatusChange.attachEvent(this, &OLCallManager::onCallStatusForRecords);
}

void OLCallManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // The clear is needed because load() leaves the list as it is when the file is missing or
    // damaged. Without it, a user with no file yet would see the previous user's calls. It also
    // drops calls still being followed.
    m_records.clear();
    m_records.load(OLPersistentHelper::callRecordsPath());
}

void OLCallManager::onCallStatusForRecords(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // An event without a result, or with a value of another type, gives a null pointer here and is
    // ignored.
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    // observe() returns true only for the report that ends a followed call, so ringing and
    // connecting write no file. The time passed in is when the main thread handles the event, not
    // when the engine raised it.
    if (info && m_records.observe(*info, QDateTime::currentMSecsSinceEpoch()))
        m_records.save(OLPersistentHelper::callRecordsPath());
}

void OLCallManager::removeCallRecords(const QList<int>& positions)
{
    m_records.removeAt(positions);
    m_records.save(OLPersistentHelper::callRecordsPath());
}

void OLCallManager::setSdkManager(SDKManager* sdk)
{
    // The pointer is a QPointer, so it turns null when the bridge is destroyed; this is why the
    // call methods test it each time.
    m_sdk = sdk;
    if (!sdk)
        return;
    sdk->setCallEventSink(this);
}

QString OLCallManager::token() const
{
    // Looked up anew for each request, so a later sign-in or setOwnAccount() takes effect without
    // further wiring.
    return OLTokenOf(m_account, m_login);
}

qint64 OLCallManager::asyncMakeCall(const QString& number, bool withVideo, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("asyncMakeCall, number: %1").arg(number));
    // Without a bridge the answer is -1 and `error` is not written, so the caller has to go by the
    // returned value.
    if (!m_sdk)
        return -1;
    return m_sdk->asyncMakeCall(number, withVideo, error);
}

qint64 OLCallManager::asyncMakeRandomCall(const QString& number, bool withVideo, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("asyncMakeRandomCall, number: %1").arg(number));
    if (!m_sdk)
        return -1;
    // The last argument is the only difference from asyncMakeCall; it marks the call as a random
    // one.
    return m_sdk->asyncMakeCall(number, withVideo, error, true);
}

void OLCallManager::asyncAnswerCall()
{
    OLLog(OLLogLevelInfo, QStringLiteral("asyncAnswerCall"));
    if (m_sdk)
        m_sdk->asyncAnswerCall();
}

void OLCallManager::asyncHangup()
{
    OLLog(OLLogLevelInfo, QStringLiteral("asyncHangup"));
    // The mark has to be set before the call ends: once observe() has handled the end, the call is
    // no longer followed and could not be marked. Calls already connected keep their Answered
    // outcome.
    m_records.markRingingRefused();
    if (m_sdk)
        m_sdk->asyncHangup();
}

void OLCallManager::asyncRejectCallBusy(qint64 callID)
{
    // Only the log line is cut to the low 32 bits, so id 4294967301 is logged as 5. The records
    // and the bridge get the full id.
    OLLog(OLLogLevelInfo, QStringLiteral("asyncRejectCallBusy %1").arg(static_cast<int>(callID & 0xffffffff)));
    m_records.markRefused(callID);
    if (m_sdk)
        m_sdk->asyncRejectCallBusy(callID);
}

void OLCallManager::doCallStatusChange(const OLCallInfoPtr& info, bool succeeded, const OLError* error)
{
    // The error is copied into the result because the event is delivered later, when the caller's
    // pointer may no longer be valid. A null pointer becomes a default OLError.
    m_eventCallStatusChange.invokeInMainThread(
        OLAsyncResult(QVariant::fromValue(info), succeeded, error ? *error : OLError()));
}

void OLCallManager::doNetworkIndication(int level)
{
    auto args = std::make_shared<OLNetworkIndicationArgs>();
    args->setIndication(level);
    m_eventNetworkIndication.invokeInMainThread(OLAsyncResult(QVariant::fromValue(args), true, OLError()));
}

int OLCallManager::randomCallCursor() { return g_cursor; }
void OLCallManager::resetRandomCallCursor() { g_cursor = 0; }

OLStrangerBuddyList& OLCallManager::strangerBuddyList() { return OLStrangerBuddyList::getInstance(); }

// Fills in everything the two kinds of pool answer have in common. The id is left to the callers,
// which set friendId themselves before calling.
void OLCallManager::fillBuddy(OLBuddy& buddy, const QJsonObject& json)
{
    const QString mobile = OLJsonParser::stringValueInDictionary(json, QStringLiteral("mobileNo"));
    buddy.setMobile(mobile);
    // Gender is converted before the portraits, since both portrait addresses are built from it as
    // well as from the picture.
    const int gender = OLLibUtils::convertGender(int(OLJsonParser::int64ValueInDictionary(json, QStringLiteral("gender"))));
    buddy.setGender(gender);
    const QString pic = OLJsonParser::stringValueInDictionary(json, QStringLiteral("picUrl"));
    buddy.setPortrait(OLBuddy::portraitAddress(pic, gender, 3));
    buddy.setPortraitOriginal(OLBuddy::portraitAddress(pic, gender, 0));
    buddy.setName(OLJsonParser::stringValueInDictionary(json, QStringLiteral("realName")));
    buddy.setNamePinyin(OLJsonParser::stringValueInDictionary(json, QStringLiteral("pinyin")));
}

bool OLCallManager::asyncEnterRandomCallState(int expire, OLAsyncCallback callback, OLError* error)
{
    // A negative time is refused before any request is sent; 0 passes and is posted as "0".
    if (expire < 0)
        return OLFailNow(error, OLErrorRandomCallEnter, QStringLiteral("参数无效！"));
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步进入自由呼叫状态."));
    const QString failed = QStringLiteral("异步进入自由呼叫状态失败：%1。");
    return OLPostAndAnswer(this, QStringLiteral("IOSRegister"), {{"token", token()}, {"expire", QString::number(expire)}},
                           {}, poolErrors(OLErrorRandomCallEnter), loggingFailures(failed, callback), error,
                           logged(failed, QStringLiteral("异步进入自由呼叫状态成功。"), [](const QJsonObject& json) {
                               const qint64 type = OLJsonParser::int64ValueInDictionary(json, QStringLiteral("type"));
                               // The boolean is true only for a "type" that is present and not
                               // zero: 1 gives true, while 0 or a missing key gives false. In each
                               // case the operation itself has succeeded.
                               return OLAsyncResult::success(type != OLJsonParser::kAbsentInt64 && type != 0);
                           }));
}

bool OLCallManager::asyncExitRandomCallState(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步退出自由呼叫状态."));
    const QString failed = QStringLiteral("异步退出自由呼叫状态失败：%1。");
    return OLPostAndAnswer(this, QStringLiteral("IOSUNRegister"), {{"token", token()}}, {},
                           poolErrors(OLErrorRandomCallExit), loggingFailures(failed, callback), error,
                           logged(failed, QStringLiteral("异步退出自由呼叫状态成功。"), {}));
}

bool OLCallManager::asyncRandomCall(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步自由呼叫."));
    const QString failed = QStringLiteral("异步自由呼叫失败：%1。");
    return OLPostAndAnswer(this, QStringLiteral("IOSRandomCall"), {{"token", token()}}, {},
                           poolErrors(OLErrorRandomCall), loggingFailures(failed, callback), error,
                           logged(failed, QStringLiteral("异步自由呼叫成功。"), [](const QJsonObject& json) {
                               const QJsonObject callee = json.value(QLatin1String("callee")).toObject();
                               const qint64 userId = OLJsonParser::int64ValueInDictionary(callee, QStringLiteral("userId"));
                               // Nobody being picked is a success, not an error. A missing
                               // "callee" reads as an empty object, so it ends here too, and the
                               // receiver gets a null OLBuddyPtr it can unpack like a real one.
                               if (userId == OLJsonParser::kAbsentInt64)
                                   return OLAsyncResult::success(QVariant::fromValue(OLBuddyPtr()));
                               // No buddy manager yet: "find or create" makes a new buddy.
                               auto buddy = std::make_shared<OLBuddy>();
                               buddy->setFriendId(QString::number(userId));
                               fillBuddy(*buddy, callee);
                               return OLAsyncResult::success(QVariant::fromValue(buddy));
                           }));
}

bool OLCallManager::asyncGetRandomCallMobiles(int count, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取自由呼叫号码列表."));
    const QString failed = QStringLiteral("异步获取自由呼叫号码列表失败：%1。");
    // The start is kept in a local because the cursor changes before the form is built. With the
    // cursor at 0 and count 20, this request asks from 0 and a second one made before the reply
    // asks from 20.
    const int first = g_cursor;
    // The cursor moves on at once; a short page sends it back to the start.
    g_cursor = first + count;
    return OLPostAndAnswer(this, QStringLiteral("IOSLIST"),
                           {{"token", token()}, {"firstNumber", QString::number(first)}, {"countNumber", QString::number(count)}},
                           {}, poolErrors(OLErrorRandomCallList), loggingFailures(failed, callback), error,
                           logged(failed, QStringLiteral("异步获取自由呼叫号码列表成功。"), [count](const QJsonObject& json) {
                               QStringList ids;
                               for (const QJsonValue& v : json.value(QLatin1String("contacts")).toArray()) {
                                   const QJsonObject o = v.toObject();
                                   auto buddy = std::make_shared<OLBuddy>();
                                   buddy->setFriendId(QString::number(OLJsonParser::int64ValueInDictionary(o, QStringLiteral("userId"))));
                                   fillBuddy(*buddy, o);
                                   buddy->setAreaCode(OLJsonParser::stringValueInDictionary(o, QStringLiteral("countryCode")));
                                   // No buddy manager yet: nobody is known, so every member is a stranger.
                                   strangerBuddyList().addBuddy(buddy);
                                   ids << buddy->friendId();
                               }
                               // With count 20, a reply of 20 members leaves the cursor alone and
                               // one of 7, or none, restarts at 0. If the last page happens to be
                               // full, the next request comes back short and does the reset.
                               if (ids.size() < count)
                                   g_cursor = 0;
                               return OLAsyncResult::success(ids);
                           }));
}
