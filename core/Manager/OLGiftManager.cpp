/*
 * Funnels gift requests through post(): the public calls choose an endpoint, form fields and a
 * failure code, post() adds the token and sorts replies into failures and readable JSON, and small
 * lambdas turn that JSON into results. The catalogue and the user's received and sent gifts are
 * stored in the shared OLGiftList, followed by an event and then the caller's callback. Once
 * initialize() has subscribed, a login loads the stored lists, fetches the catalogue and starts
 * the repeating check. reset() raises a generation counter, so replies to earlier requests count
 * as stale: they still answer their callbacks but leave the shared lists alone.
 */
#include "Manager/OLGiftManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLServerConfig.h"

#include <QTimer>

namespace {

using P = OLJsonParser;
using Fields = QList<QPair<QString, QString>>;

// Ticks are delivered by the event loop of the thread that owns m_timer, so none arrives while
// that loop is blocked.
class SystemCheckTimer : public OLGiftCheckTimer {
public:
    void start(int intervalMs, std::function<void()> tick) override
    {
        m_timer.stop();
        // Stopping a QTimer keeps its connections, so the previous tick has to be dropped here.
        // Without this, one restart would run two ticks per interval, and a second restart three.
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start(intervalMs);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

// The caller sees just the operation's code; what the server reported goes to the log in post().
OLAsyncResult failureOf(qint64 code)
{
    return OLAsyncResult::failure(OLMakeError(code, QString(), QString()));
}

} // namespace

std::optional<QJsonArray> OLGiftManager::listOfReply(const QJsonObject& json)
{
    const QJsonValue v = json.value(QLatin1String("list"));
    // toArray() would turn a missing or mistyped "list" into an empty array, and getGifts() would
    // then overwrite the catalogue with nothing. {"list":[]} gives an empty array, while {} and
    // {"list":null} give no value.
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

bool OLGiftManager::hasNewOfReply(const QJsonObject& json)
{
    const int hasNew = P::intValueInDictionary(json, QStringLiteral("hasNew"));
    // The absent marker is ruled out by name, so the result does not depend on its numeric value:
    // 0 or a missing number gives false, 1 or 2 gives true.
    return hasNew != P::kAbsentInt && hasNew >= 1;
}

std::unique_ptr<OLGiftCheckTimer> OLGiftCheckTimer::createSystemTimer()
{
    return std::make_unique<SystemCheckTimer>();
}

// The login state is borrowed, not owned, and post() reads the token from it for each request, so
// it must outlive the manager.
OLGiftManager::OLGiftManager(const OLLoginState* login, QObject* parent)
    : QObject(parent),
      m_checkTimer(OLGiftCheckTimer::createSystemTimer()),
      m_eventGiftListUpdate(QLatin1String(OLEventGiftListUpdate)),
      m_eventNewGiftReceived(QLatin1String(OLEventNewGiftReceived)),
      m_eventMyGiftListUpdate(QLatin1String(OLEventMyGiftListUpdate)),
      m_eventSendGiftListUpdate(QLatin1String(OLEventSendGiftListUpdate))
{
    m_login = login;
}

OLGiftManager::~OLGiftManager() = default;

void OLGiftManager::setCheckTimer(std::unique_ptr<OLGiftCheckTimer> timer)
{
    // Ignoring null keeps m_checkTimer usable: onLoginStatusChanged() calls start() on it without
    // a test.
    if (!timer)
        return;
    m_checkTimer->stop();
    m_checkTimer = std::move(timer);
    // The running flag, not the old timer, decides whether the replacement starts, so swapping
    // timers while logged out starts nothing.
    if (m_checkRunning)
        m_checkTimer->start(kCheckIntervalMs, [this] { onTimerCheckNewGift(); });
}

void OLGiftManager::initialize()
{
    // Loading the stored lists, fetching the catalogue and starting the check all hang off this
    // subscription.
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLGiftManager::onLoginStatusChanged);
}

void OLGiftManager::reset()
{
    // Marks requests still in flight as stale, so a late reply cannot refill the lists emptied
    // below.
    ++m_generation;
    stopCheck();
    OLGiftList::getInstance()->reset();
}

void OLGiftManager::stopCheck()
{
    if (m_checkTimer)
        m_checkTimer->stop();
    // Cleared together with the timer; otherwise a later setCheckTimer() would bring the check
    // back to life. A check already sent is not cancelled.
    m_checkRunning = false;
}

void OLGiftManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    // The check ends as soon as logout begins; the second status covers a logout reported without
    // the first. Stopping twice does no harm.
    if (status == OLLoginStatus::LoggingOut || status == OLLoginStatus::LoggedOut) {
        stopCheck();
        return;
    }
    if (status != OLLoginStatus::LoggedIn)
        return;
    OLGiftList* gifts = OLGiftList::getInstance();
    // The stored lists are read before the request goes out, so the fetched catalogue replaces the
    // stored one and not the other way round.
    gifts->loadGiftList();
    gifts->loadMyGiftList();
    asyncGetGiftList(kLoginCatalogueCount, OLAsyncCallback());
    m_checkTimer->start(kCheckIntervalMs, [this] { onTimerCheckNewGift(); });
    m_checkRunning = true;
    // The timer's first tick comes a whole interval (120 s) after start, so the check at login is
    // made by hand.
    onTimerCheckNewGift();
}

void OLGiftManager::onTimerCheckNewGift()
{
    // With an empty callback, the outcome shows only through the new-gift event and the log.
    asyncCheckNewGift(OLAsyncCallback());
}

// Exactly one of key and address is meant to be filled: an empty key selects the address.
// Failures, including a request that could not be sent, go to callback; done runs only for a JSON
// object without a server error, and must then answer callback itself.
void OLGiftManager::post(const QString& key, const QString& address, Fields fields, qint64 code, const QString& what,
                         const OLAsyncCallback& callback, Done done)
{
    fields.prepend({QStringLiteral("token"), OLTokenOf(m_login)});
    // Copied into the reply handler and compared there with the current count. A request sent at
    // generation 3 and answered after one reset() finds 4, so done gets stale = true.
    const quint64 generation = m_generation;
    auto onReply = [=, this](const OLFormReply& reply) {
        if (reply.transportError) {
            // The two-argument arg() fills both places in one pass, so a percent sign followed by
            // a digit inside the error text is not taken for another placeholder.
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, reply.transportError.getDescription()));
            return callback.invoke(OLAsyncResult::failure(reply.transportError));
        }
        const std::optional<QJsonObject> json = P::dictionaryValueInString(QString::fromUtf8(reply.body));
        if (!json) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, QStringLiteral("not JSON")));
            return callback.invoke(failureOf(code));
        }
        const QJsonValue serverCode = json->value(QLatin1String("error_code"));
        // The presence of "error_code" marks the failure, whatever its value: {"error_code":0}
        // fails as well, while {"error_code":null} counts as success.
        if (!serverCode.isUndefined() && !serverCode.isNull()) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, P::textOf(serverCode)));
            return callback.invoke(failureOf(code));
        }
        done(*json, generation != m_generation);
    };
    OLError error;
    const bool sent = key.isEmpty() ? OLPostFormToAddress(this, address, fields, onReply, code, &error)
                                    : OLPostForm(this, key, fields, {}, onReply, code, &error);
    // No reply will report this failure, so the callback is answered from within the call, before
    // post() returns to its caller.
    if (!sent)
        callback.invoke(OLAsyncResult::failure(error));
}

void OLGiftManager::asyncCheckNewGift(const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步检查是否有新的礼物."));
    post(QStringLiteral("gift_checknew"), {}, {}, OLGiftError::CheckNew, QStringLiteral("检查是否有新的礼物"), callback,
         [this, callback](const QJsonObject& json, bool stale) {
             OLLog(OLLogLevelInfo, QStringLiteral("异步检查是否有新的礼物成功。"));
             const bool news = hasNewOfReply(json);
             // A stale answer must not announce gifts to whoever is logged in by now, but the
             // asker still gets the value. The event is raised again at each check for as long as
             // the service reports new gifts.
             if (news && !stale)
                 m_eventNewGiftReceived.invokeInMainThread(OLAsyncResult::success());
             callback.invoke(OLAsyncResult::success(news));
         });
}

// Shared by the catalogue, recommended and carousel fetches. The catalogue flag alone decides
// whether the result is stored, saved and announced; the other two selections reach just their
// callback.
void OLGiftManager::getGifts(const QString& key, const QString& address, int count, qint64 code, const QString& what,
                             bool catalogue, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取%1.count:%2.").arg(what).arg(count));
    post(key, address, {{QStringLiteral("countNumber"), QString::number(count)}}, code, QStringLiteral("获取%1").arg(what),
         callback, [=, this](const QJsonObject& json, bool stale) {
             const std::optional<QJsonArray> array = listOfReply(json);
             // post() accepts any JSON object without an error, so a reply lacking the list has to
             // be logged and turned into a failure here.
             if (!array) {
                 OLLog(OLLogLevelError, QStringLiteral("异步获取%1失败：没有列表。").arg(what));
                 return callback.invoke(failureOf(code));
             }
             const QList<OLGiftPtr> list = OLGiftList::parseGiftInArray(*array);
             OLLog(OLLogLevelInfo, QStringLiteral("异步获取%1成功。").arg(what));
             if (catalogue && !stale) {
                 // The list is set and saved before the event, so a listener that calls giftList()
                 // finds the new catalogue.
                 OLGiftList::getInstance()->setGiftList(list);
                 OLGiftList::getInstance()->saveGiftList();
                 m_eventGiftListUpdate.invokeInMainThread(OLAsyncResult::success());
             }
             callback.invoke(OLAsyncResult::success(QVariant::fromValue(list)));
         });
}

void OLGiftManager::asyncGetGiftList(int count, const OLAsyncCallback& callback, OLError*)
{
    getGifts(QStringLiteral("gift_gifts"), {}, count, OLGiftError::GiftList, QStringLiteral("礼物列表"), true, callback);
}

void OLGiftManager::asyncGetRecommendGiftList(int count, const OLAsyncCallback& callback, OLError*)
{
    getGifts({}, OLServerConfig::getRecommendGiftListUrl(), count, OLGiftError::Recommend, QStringLiteral("推荐的礼物列表"),
             false, callback);
}

void OLGiftManager::asyncGetTurnGiftList(int count, const OLAsyncCallback& callback, OLError*)
{
    getGifts({}, OLServerConfig::getTurnGiftListUrl(), count, OLGiftError::Turn, QStringLiteral("轮播的礼物列表"), false,
             callback);
}

// Received and sent gifts share paging, fields and parsing, but differ in endpoint, failure code
// and target list. An empty lastUserGiftId asks for the first page; "57" adds lastId=57 to the
// form.
void OLGiftManager::getUserGifts(bool received, int count, int userGiftStatus, const QString& lastUserGiftId,
                                 const OLAsyncCallback& callback)
{
    const QString what = received ? QStringLiteral("我的礼物列表") : QStringLiteral("我发送的礼物列表");
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取%1.count:%2,userGiftStatus:%3,lastUserGiftId:%4.")
                              .arg(what)
                              .arg(count)
                              .arg(userGiftStatus)
                              .arg(lastUserGiftId));
    Fields fields{{QStringLiteral("countNumber"), QString::number(count)},
                  {QStringLiteral("status"), QString::number(userGiftStatus)}};
    if (!lastUserGiftId.isEmpty())
        fields.append({QStringLiteral("lastId"), lastUserGiftId});
    // Settled at sending time and copied into the handler, so the reply is treated as the kind of
    // page that was asked for.
    const bool laterPage = !lastUserGiftId.isEmpty();
    const qint64 code = received ? OLGiftError::MyGiftList : OLGiftError::SendList;
    post(received ? QStringLiteral("gift_list") : QString(), received ? QString() : OLServerConfig::getSendGiftListUrl(),
         fields, code, QStringLiteral("获取%1").arg(what), callback, [=, this](const QJsonObject& json, bool stale) {
             const std::optional<QJsonArray> array = listOfReply(json);
             if (!array) {
                 OLLog(OLLogLevelError, QStringLiteral("异步获取%1失败：没有列表。").arg(what));
                 return callback.invoke(failureOf(code));
             }
             const QList<OLUserGiftPtr> list = OLGiftList::parseUserGiftInArray(*array);
             OLLog(OLLogLevelInfo, QStringLiteral("异步获取%1成功。").arg(what));
             if (!stale) {
                 OLGiftList* gifts = OLGiftList::getInstance();
                 if (received) {
                     // A later page adds to the gifts already shown; the first page starts the list again.
                     if (laterPage)
                         gifts->appendMyGiftList(list);
                     else
                         gifts->setMyGiftList(list);
                     // Received gifts are written to storage, which the next login reads back;
                     // sent gifts are kept in memory here without a save.
                     gifts->saveMyGiftList();
                     m_eventMyGiftListUpdate.invokeInMainThread(OLAsyncResult::success());
                 } else {
                     gifts->setSendGiftList(list);
                     m_eventSendGiftListUpdate.invokeInMainThread(OLAsyncResult::success());
                 }
             }
             // The callback gets just the page of this reply. After a later page the joined list
             // is read through myGiftList().
             callback.invoke(OLAsyncResult::success(QVariant::fromValue(list)));
         });
}

void OLGiftManager::asyncGetMyGiftList(int count, int userGiftStatus, const QString& lastUserGiftId,
                                       const OLAsyncCallback& callback, OLError*)
{
    getUserGifts(true, count, userGiftStatus, lastUserGiftId, callback);
}

void OLGiftManager::asyncGetSendGiftList(int count, int userGiftStatus, const QString& lastUserGiftId,
                                         const OLAsyncCallback& callback, OLError*)
{
    getUserGifts(false, count, userGiftStatus, lastUserGiftId, callback);
}

// Leaves the local lists untouched and raises no event; a caller that shows my gifts has to fetch
// them again.
void OLGiftManager::asyncReceiveGift(qint64 userGiftId, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步接收礼物.userIds:%1.").arg(userGiftId));
    post(QStringLiteral("gift_receive"), {}, {{QStringLiteral("id"), QString::number(userGiftId)}}, OLGiftError::Receive,
         QStringLiteral("接收礼物"), callback, [callback](const QJsonObject&, bool) {
             OLLog(OLLogLevelInfo, QStringLiteral("异步接收礼物成功。"));
             callback.invoke(OLAsyncResult::success());
         });
}

void OLGiftManager::asyncSendGift(const QStringList& userIds, int giftId, const QString& title, const QString& content,
                                  const OLAsyncCallback& callback, OLError*)
{
    // All receivers travel in one form field: the ids 12 and 34 become "12,34".
    const QString receivers = userIds.join(QLatin1Char(','));
    // The gift's words are private: the line names the receivers only.
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步发送礼物.userIds:%1,title:***,content:***.").arg(receivers));
    post({}, OLServerConfig::sendGiftUrl(),
         {{QStringLiteral("uid"), receivers},
          {QStringLiteral("giftId"), QString::number(giftId)},
          {QStringLiteral("title"), title},
          {QStringLiteral("content"), content}},
         OLGiftError::Send, QStringLiteral("发送礼物"), callback, [callback](const QJsonObject&, bool) {
             OLLog(OLLogLevelInfo, QStringLiteral("异步发送礼物成功。"));
             callback.invoke(OLAsyncResult::success());
         });
}

void OLGiftManager::asyncDeleteGift(qint64 userGiftId, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除礼物.userIds:%1.").arg(userGiftId));
    post({}, OLServerConfig::deleteGiftUrl(), {{QStringLiteral("id"), QString::number(userGiftId)}}, OLGiftError::Delete,
         QStringLiteral("删除礼物"), callback, [this, userGiftId, callback](const QJsonObject&, bool stale) {
             OLLog(OLLogLevelInfo, QStringLiteral("异步删除礼物成功。"));
             // The gift leaves the local list after the server has agreed, so a failed request
             // loses nothing. If deleteMyGift() reports no removal, nothing is saved or announced.
             if (!stale && OLGiftList::getInstance()->deleteMyGift(userGiftId)) {
                 m_eventMyGiftListUpdate.invokeInMainThread(OLAsyncResult::success());
                 OLGiftList::getInstance()->saveMyGiftList();
             }
             callback.invoke(OLAsyncResult::success());
         });
}
