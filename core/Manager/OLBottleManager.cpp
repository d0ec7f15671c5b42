/*
 * Sends the drift-bottle requests and keeps the user's bottles in memory and in a file. Requests
 * go through post(), which adds the token, turns an unsent request, a transport failure or an
 * unreadable reply into a failed result, and passes a parsed JSON object to the request's own
 * handler. The handlers for fishing and listing change m_list and save it; those for sending,
 * dropping and deleting only judge the reply. The Async methods return true whatever happens, so
 * the callback is the only place where a caller learns the outcome. The file is read on the login
 * event, which is heard only after initialize().
 */
#include "Manager/OLBottleManager.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"


namespace {

constexpr qint64 kErrorBottle = 53000000;

// "status" as an integer that may come as numeric text; a missing one is never 200.
bool statusOk(const QJsonObject& reply)
{
    // An absent key gives an undefined value, neither number nor string, so it falls through both
    // tests to false. The number 200 and the text " 200 " pass; the text "200.0" does not.
    const QJsonValue v = reply.value(QLatin1String("status"));
    if (v.isDouble())
        return v.toDouble() == 200;
    return v.isString() && v.toString().trimmed() == QLatin1String("200");
}

OLAsyncResult failed() { return OLAsyncResult(QVariant(), false); }

} // namespace

OLBottleManager::OLBottleManager(const OLLoginState* login, QObject* parent) : QObject(parent), m_login(login) {}

void OLBottleManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLBottleManager::onLoginStatusChanged);
}

void OLBottleManager::reset()
{
    // The fished bottle is dropped with the list, or fishedBottle() would still show the former
    // user's bottle after a logout.
    m_list.reset();
    m_fished.reset();
}

void OLBottleManager::onLoginStatusChanged(const OLNotification& notification)
{
    // A notification that carries no login status gives nothing here and is ignored.
    const auto args = loginStatusOf(notification);
    if (args && args->newLoginStatus == OLLoginStatus::LoggedIn)
        load();
}

void OLBottleManager::load()
{
    OLLoadListFile(m_list, OLPersistentHelper::bottleListPath(), QStringLiteral("加载本地bottle列表失败：%1."));
}

bool OLBottleManager::save() const { return OLSaveListFile(m_list, OLPersistentHelper::bottleListPath()); }

void OLBottleManager::post(const QString& key, const QList<QPair<QString, QString>>& fields,
                           const OLAsyncCallback& callback, Handler handler)
{
    // The token is looked up for each post, so a request made after a new login carries the
    // current one.
    OLFormFields form = {{QStringLiteral("token"), OLTokenOf(m_account, m_login)}};
    form.append(fields);
    OLError notSent;
    const bool sent = OLPostForm(this, key, form, {},
        [callback, handler](const OLFormReply& reply) {
            if (!reply.transportError.isNull())
                return callback.invokeInMainThread(OLAsyncResult(QVariant(), false, reply.transportError));
            OLJsonParser parser;
            // Valid JSON that is not an object, such as an array, fails as well: the handlers read
            // named fields.
            if (!parser.parse(reply.body) || !parser.value().isObject())
                return callback.invokeInMainThread(failed());
            handler(parser.dict(), callback);
        },
        kErrorBottle, &notSent);
    // The Async methods ignore their error argument, so a request that could not be sent must
    // report through the callback.
    if (!sent)
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, notSent));
}

bool OLBottleManager::AsyncSendBottle(const QString& content, OLAsyncCallback callback, OLError*)
{
    post(QStringLiteral("piaotext"), {{QStringLiteral("content"), content}}, callback,
         [](const QJsonObject& reply, const OLAsyncCallback& cb) {
             cb.invokeInMainThread(statusOk(reply) ? OLAsyncResult(QVariant(), true) : failed());
         });
    return true;
}

bool OLBottleManager::AsyncFetchBottle(OLAsyncCallback callback, OLError*)
{
    post(QStringLiteral("piao_fetch"), {}, callback, [this](const QJsonObject& reply, const OLAsyncCallback& cb) {
        if (!statusOk(reply))
            return cb.invokeInMainThread(failed());
        const OLBottlePtr bottle =
            OLBottle::parseBottleInDictionary(OLJsonParser::dictionaryValueInDictionary(reply, QStringLiteral("bottle")));
        // A reply with status 200 but no readable bottle still counts as a failure, and m_fished
        // keeps its earlier value.
        if (!bottle) {
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取bottle 为空。"));
            return cb.invokeInMainThread(failed());
        }
        m_fished = bottle;
        // When the id is already listed, the old record stays in the list and m_fished points to a
        // separate, newly parsed one.
        bool known = false;
        for (const OLBottlePtr& b : m_list.list())
            known = known || b->bottleId() == bottle->bottleId();
        if (!known) {
            m_list.list().append(bottle);
            // A fished bottle is the user's from now on: kept across a restart even before the next list fetch.
            save();
        }
        cb.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list.list()), true));
    });
    return true;
}

bool OLBottleManager::AsyncDropBottle(const QString& msgId, OLAsyncCallback callback, OLError*)
{
    post(QStringLiteral("piao_drop"), {{QStringLiteral("msgId"), msgId}}, callback,
         [](const QJsonObject& reply, const OLAsyncCallback& cb) {
             // Success here means the absence of "error_code"; "status" is not looked at, so an
             // empty object {} succeeds.
             cb.invokeInMainThread(reply.contains(QLatin1String("error_code")) ? failed() : OLAsyncResult(QVariant(), true));
         });
    return true;
}

bool OLBottleManager::AsyncDeleteBottle(const QString& bottleId, OLAsyncCallback callback, OLError*)
{
    post(QStringLiteral("piao_delete"), {{QStringLiteral("id"), bottleId}}, callback,
         [](const QJsonObject& reply, const OLAsyncCallback& cb) {
             cb.invokeInMainThread(reply.contains(QLatin1String("error_code")) ? failed() : OLAsyncResult(QVariant(), true));
         });
    return true;
}

bool OLBottleManager::AsyncListBottle(OLAsyncCallback callback, OLError*)
{
    post(QStringLiteral("piao_list"), {{QStringLiteral("firstNumber"), QStringLiteral("0")}, {QStringLiteral("countNumber"), QStringLiteral("10")}},
         callback, [this](const QJsonObject& reply, const OLAsyncCallback& cb) {
             if (!statusOk(reply)) {
                 OLLog(OLLogLevelError, QStringLiteral("异步获取bottle列表失败。%1。").arg(OLJsonParser::intValueInDictionary(reply, QStringLiteral("status"))));
                 return cb.invokeInMainThread(failed());
             }
             // Emptied only once the status is known to be good, so a refused fetch keeps the old
             // bottles. A good reply without "historys" leaves an empty list, which is reported as
             // success and saved.
             m_list.reset();
             for (const QJsonValue& v : OLJsonParser::arrayValueInDictionary(reply, QStringLiteral("historys")).value_or(QJsonArray()))
                 if (v.isObject())
                     if (OLBottlePtr b = OLBottle::parseBottleInDictionary(v.toObject()))
                         m_list.list().append(b);
             cb.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list.list()), true));
             save();
         });
    return true;
}
