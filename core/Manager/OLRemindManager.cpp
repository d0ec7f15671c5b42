/*
 * Holds the user's reminders in one list, mirrors it to a file and plans local notifications from
 * it. A login loads the file first and then asks the service for the current list. Adding,
 * updating and deleting post first and touch the list only once the service has accepted. Each
 * then marks m_changes, so that a list read already under way is not taken as current, and calls
 * changed(), which saves, fires the event and plans the notifications anew.
 */
#include "Manager/OLRemindManager.h"

#include "Base/OLList.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLKeyedArchiver.h"

#include <QFile>
#include <QJsonArray>

namespace {
// code and unreadable differ only for adding and updating; the list and the deletion pass the same
// number twice.
OLReplyErrors errorsOf(qint64 code, qint64 unreadable)
{
    OLReplyErrors e;
    e.code = code;
    e.unreadableCode = unreadable;
    e.keepTransportError = true;
    return e;
}

// Shared by add and update, which put the token (and the id) in front. The start goes out as
// "starttime", while OLRemind::fromJson reads it back as "startTime".
OLFormFields remindFields(const OLRemind& r)
{
    return {{"title", r.title},
            {"starttime", QString::number(r.remindTime)},
            {"alertEarly", QString::number(r.remindTypes)},
            {"period", QString::number(r.remindPeriod)},
            {"remark", r.content},
            {"friend", r.person}};
}
} // namespace

OLRemindManager::OLRemindManager(OLLoginManager* login, QObject* parent)
    : QObject(parent), m_login(login)
{
    setLoginState(nullptr);
}

void OLRemindManager::setLoginState(const OLLoginState* state)
{
    // Null returns to the manager's own login; if that is null as well, token() falls back to the
    // session's.
    m_loginState = state ? state : m_login;
}

QString OLRemindManager::token() const
{
    // Without a login of its own the manager reads the session's.
    return m_loginState ? m_loginState->token() : OLLoginEnvironment::loginToken();
}

void OLRemindManager::initialize()
{
    // Without a login there is no subscription, so nothing here loads or fetches the list by
    // itself.
    if (OLLoginManager* login = m_login)
        login->eventLoginStatuschanged().attachEvent(this, &OLRemindManager::onLoginStatusChanged);
}

// Returns the list's own object, not a copy: add and update write through it. Null when no id
// matches.
OLRemindPtr OLRemindManager::findRemind(const QString& remindId) const
{
    for (const OLRemindPtr& r : m_remindList)
        if (r->Id == remindId)
            return r;
    return nullptr;
}

// The follow-up of a changed list, not to be confused with m_changes.changed(), which only
// concerns list reads under way.
void OLRemindManager::changed()
{
    save();
    m_eventRemindChanged.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(m_remindList)));
    updateScheduleNotification();
}

void OLRemindManager::AsyncGetRemindList(OLAsyncCallback callback, OLError* error)
{
    readList(std::move(callback), 0, error);
}

bool OLRemindManager::readList(OLAsyncCallback callback, int rereads, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取提醒列表."));
    // Taken before the post, so that a change applied at any moment until the reply is noticed.
    const quint64 mark = m_changes.mark();
    return OLPostForm(this, QStringLiteral("AlertList"), {{"token", token()}}, {},
        [this, callback, mark, rereads](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, errorsOf(kListCode, kListCode));
            if (!read.ok)
                return callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            // The service may have computed this list before a change of the user's that was answered and applied
            // since: it would drop a reminder just added or bring back one deleted. The service has the change
            // by now, so the list is read again.
            if (m_changes.readAgain(mark, rereads)) {
                OLLog(OLLogLevelInfo, QStringLiteral("提醒列表在读取时有变化，重新获取。"));
                // The caller's error pointer may be gone by now, so null is passed. If the new
                // read cannot be posted, control falls through and this reply is used, so callback
                // still gets its answer.
                if (readList(callback, rereads + 1, nullptr))
                    return;
            }
            OLRemindList list;
            // Entries that are not objects are skipped. A reply without "alerts" counts as an
            // empty list and empties the cached one.
            for (const QJsonValue& v : read.json.value(QLatin1String("alerts")).toArray())
                if (v.isObject())
                    list.append(OLRemind::fromJson(v.toObject()));
            // Compared by position, so the same reminders in another order count as a change.
            bool same = list.size() == m_remindList.size();
            for (qsizetype i = 0; same && i < list.size(); ++i)
                same = list[i]->sameAs(*m_remindList[i]);
            // Replaced even when same, because sameAs ignores the content and the user id; those
            // are saved, but without an event or new planning.
            m_remindList = list;
            if (same)
                save();
            else
                changed();
            callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(m_remindList)));
        }, kListCode, error);
}

void OLRemindManager::AsyncAddRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步增加提醒."));
    OLFormFields fields = {{"token", token()}};
    fields += remindFields(remind);
    OLPostAndAnswer(this, QStringLiteral("AlertAdd"), fields, {}, errorsOf(kAddCode, kAddUnreadableCode), callback,
                    error, [this](const QJsonObject& json) {
                        const QJsonValue alert = json.value(QLatin1String("alert"));
                        // Without the new reminder there is no id to store it under, so the add is
                        // reported as failed and the list stays as it was.
                        if (!alert.isObject())
                            return OLAsyncResult::failure(OLMakeError(kAddUnreadableCode, QString(), QString()));
                        // A list answered while this add was on its way may have brought the reminder already.
                        const OLRemindPtr added = OLRemind::fromJson(alert.toObject());
                        // Overwriting keeps the position and avoids a second entry, which would
                        // notify the user twice.
                        if (OLRemindPtr known = findRemind(added->Id))
                            *known = *added;
                        else
                            m_remindList.append(added);
                        m_changes.changed();
                        changed();
                        return OLAsyncResult::success();
                    });
}

void OLRemindManager::AsyncUpdateRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步更新提醒."));
    OLFormFields fields = {{"token", token()}, {"id", remind.Id}};
    fields += remindFields(remind);
    OLPostAndAnswer(this, QStringLiteral("AlertUpdate"), fields, {}, errorsOf(kAddCode, kAddUnreadableCode), callback,
                    error, [this](const QJsonObject& json) {
                        const OLRemindPtr parsed = OLRemind::fromJson(json.value(QLatin1String("alert")).toObject());
                        // An id not in the list is not appended, unlike in an add; marking
                        // m_changes still lets a list read under way fetch it.
                        if (OLRemindPtr cached = findRemind(parsed->Id))
                            *cached = *parsed;
                        m_changes.changed();
                        changed();
                        return OLAsyncResult::success();
                    });
}

void OLRemindManager::AsyncDeleteRemind(const QString& remindId, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除提醒."));
    OLPostAndAnswer(this, QStringLiteral("AlertDelete"), {{"token", token()}, {"id", remindId}}, {},
                    errorsOf(kDeleteCode, kDeleteCode), callback, error, [this, remindId](const QJsonObject&) {
                        // The reminder may be gone already through a list read, which is no
                        // failure. removeOne compares the pointers, and this one comes from the
                        // list itself.
                        if (OLRemindPtr cached = findRemind(remindId))
                            m_remindList.removeOne(cached);
                        m_changes.changed();
                        changed();
                        return OLAsyncResult::success();
                    });
}

bool OLRemindManager::load()
{
    return OLLoadRecordListFile(m_remindList, OLPersistentHelper::remindListPath(), QStringLiteral("加载本地提醒数据列表失败：%1"));
}

void OLRemindManager::save() const { OLSaveRecordListFile(m_remindList, OLPersistentHelper::remindListPath()); }

void OLRemindManager::clearScheduleNotification()
{
    if (m_scheduler)
        m_scheduler->cancelAllLocalNotifications();
}

void OLRemindManager::updateScheduleNotification()
{
    // Cancelling comes first because the whole plan is rebuilt; otherwise each call would add the
    // same notifications again. A daily reminder with remindTypes 3 (at time and an hour early)
    // gives two series of six, so 12 notifications.
    clearScheduleNotification();
    if (!m_scheduler)
        return;
    const auto fires = OLRemindWalk::fireDates(m_remindList, m_clock->nowMs(), m_clock->timeZone());
    for (const OLRemindFire& f : fires) {
        m_scheduler->scheduleLocalNotification(OLRemindWalk::notificationFor(*f.remind, f.fireDate));
        OLLog(OLLogLevelInfo, QStringLiteral("增加一条提醒：%1 %2。")
                                  .arg(f.fireDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), f.remind->title));
    }
    OLLog(OLLogLevelInfo, QStringLiteral("一共增加%1条提醒： ").arg(fires.size()));
}

void OLRemindManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    if (status == OLLoginStatus::LoggedIn) {
        // The stored reminders are available before the service answers, and remain if it fails.
        load();
        // Planning runs whatever the outcome: a failed read or an unchanged list does not reach
        // changed(), and the reminders loaded from the file would otherwise have no notifications.
        AsyncGetRemindList(OLAsyncCallback([this](const OLAsyncResult&) { updateScheduleNotification(); }), nullptr);
    } else if (status == OLLoginStatus::LoggingOut) {
        // Only the notifications go; the list and its file are left alone here.
        clearScheduleNotification();
    }
}
