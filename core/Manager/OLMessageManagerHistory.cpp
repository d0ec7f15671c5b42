// History pages: the store first, the service for what the store lacks, the store again.
#include "Manager/OLMessageManager.h"

#include "Base/OLLog.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

// The keys of the page requests running now (main thread only).
QSet<QString>& inFlightKeys()
{
    // One set serves the whole process, so two managers would share it. A key that stayed behind
    // would make later requests for its page fail with 21000000.
    static QSet<QString> keys;
    return keys;
}

// A result that carries no list, such as a failed one, converts to an empty list, so callers treat
// a failed store read like a store with nothing in it.
OLMessageList pageOf(const OLAsyncResult& r) { return r.result().value<OLMessageList>(); }

} // namespace

// Reads the page from the store, decides whether the service has to add something, and if so fills
// the store and reads it once more with the caller's own arguments. The caller is thus always
// handed the store's rows, never the service's reply directly.
void OLMessageManager::asyncGetMessages(const QString& peerId, int role, const QString& locateId,
                                        qint64 locateCreateTime, int count, bool newer, bool ascend,
                                        const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("读取消息: peer %1, locate %2 (%3), count %4, newer %5, ascend %6")
                              .arg(peerId, locateId)
                              .arg(locateCreateTime)
                              .arg(count)
                              .arg(newer)
                              .arg(ascend));
    // Role 1, peer "42" and a null locateId give "r1_u42_tid". Count, direction and order are not
    // part of the key, so two requests from the same anchor that differ only in these count as the
    // same page.
    const QString key = QStringLiteral("r%1_u%2_tid%3").arg(role).arg(peerId, locateId);
    if (inFlightKeys().contains(key)) {
        callback.invokeInMainThread(OLAsyncResult(
            QVariant(), false,
            OLMakeError(OLMessageError::TooFrequent, QString(), QStringLiteral("发太多啦，休息一下吧！"))));
        return;
    }
    if (!m_store) {
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLMessageList()), true));
        return;
    }
    // The key is entered only after both early returns, which therefore have nothing to take back.
    inFlightKeys().insert(key);
    QPointer<OLMessageManager> self(this);
    // A null locateId asks for the newest page, whatever newer says. Both cases may lack messages
    // at the new end, while the branch further down can only lack older ones.
    if (locateId.isNull() || newer) {
        m_store->asyncGetMessagesDB(peerId, role, locateId, locateCreateTime, count, newer, ascend,
                                    OLAsyncCallback([=](const OLAsyncResult& r) {
            // The manager may be destroyed before the store answers. The key outlives it in the
            // static set, so it has to be removed here; the callback gets no answer then.
            if (!self) {
                inFlightKeys().remove(key);
                return;
            }
            const OLMessageList page = pageOf(r);
            QString anchorId = locateId;
            qint64 anchorTime = locateCreateTime;
            int anchorCount = count;
            // With stored rows the fill continues from the newest of them, and -1 means
            // "everything after it". With an empty page the anchor stays the requested one and the
            // first fetch asks for just count messages.
            if (!page.isEmpty()) {
                // The newest row sits at the end of an ascending page and at the start of a
                // descending one.
                const OLMessagePtr& newest = ascend ? page.last() : page.first();
                anchorId = newest->messageTid();
                anchorTime = newest->serverTime();
                anchorCount = -1;
            }
            if (!self->checkNeedNewerData(page, peerId, role, anchorId, anchorTime, anchorCount)) {
                self->finishPage(key, peerId, role, page, callback);
                return;
            }
            // The outcome of the fill is ignored on purpose of the second read: if the service
            // fails, the caller still gets what the store holds, as a success.
            self->asyncFillLocalDatabase(peerId, role, anchorId, anchorTime, true, anchorCount,
                                         OLAsyncCallback([=](const OLAsyncResult&) {
                if (self)
                    self->readAgain(key, peerId, role, locateId, locateCreateTime, count, newer, ascend, callback);
                else
                    inFlightKeys().remove(key);
            }));
        }));
        return;
    }
    m_store->asyncGetMessagesDB(peerId, role, locateId, locateCreateTime, count, false, ascend,
                                OLAsyncCallback([=](const OLAsyncResult& r) {
        if (!self) {
            inFlightKeys().remove(key);
            return;
        }
        const OLMessageList page = pageOf(r);
        // Older messages are fetched only when the store comes up short; a full page is not
        // checked against the service.
        if (page.size() >= count) {
            self->finishPage(key, peerId, role, page, callback);
            return;
        }
        QString anchorId = locateId;
        qint64 anchorTime = locateCreateTime;
        if (!page.isEmpty()) {
            // The mirror of the newer case: the oldest row is first when ascending and last when
            // descending.
            const OLMessagePtr& oldest = ascend ? page.first() : page.last();
            anchorId = oldest->messageTid();
            anchorTime = oldest->serverTime();
        }
        // Only the gap is requested. With count 20 and 12 rows found, the service is asked for the
        // 8 messages before the oldest of the 12.
        self->asyncFillLocalDatabase(peerId, role, anchorId, anchorTime, false, count - int(page.size()),
                                     OLAsyncCallback([=](const OLAsyncResult&) {
            if (self)
                self->readAgain(key, peerId, role, locateId, locateCreateTime, count, false, ascend, callback);
            else
                inFlightKeys().remove(key);
        }));
    }));
}

// Second and last store read of a request. Its page is final even if still short, which limits a
// request to one fill and keeps it from looping when the service has nothing more.
void OLMessageManager::readAgain(const QString& key, const QString& peerId, int role, const QString& locateId,
                                 qint64 locateCreateTime, int count, bool newer, bool ascend,
                                 const OLAsyncCallback& callback)
{
    QPointer<OLMessageManager> self(this);
    m_store->asyncGetMessagesDB(peerId, role, locateId, locateCreateTime, count, newer, ascend,
                                OLAsyncCallback([=](const OLAsyncResult& r) {
        if (self)
            self->finishPage(key, peerId, role, pageOf(r), callback);
        else
            inFlightKeys().remove(key);
    }));
}

// Common end of the requests that read the store. The page comes by value, so the adjustments may
// drop entries without touching the list of the store's result.
void OLMessageManager::finishPage(const QString& key, const QString& peerId, int role, OLMessageList page,
                                  const OLAsyncCallback& callback)
{
    adjustMessageContent(peerId, role, page);
    // Released before the callback is invoked, so a caller that asks for the same page again from
    // its callback is not refused as too frequent.
    inFlightKeys().remove(key);
    callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(page), true));
}

// Says whether the service must be asked for messages after newestTid. A count of -1 switches the
// short-page test off, since no size is below -1; the empty-page test still applies.
bool OLMessageManager::checkNeedNewerData(const OLMessageList& page, const QString& peerId, int role,
                                          const QString& newestTid, qint64, int count)
{
    // The flag works once: the first check after it is set consumes it, whichever chat that check
    // is for.
    if (m_focusRequestServer) {
        m_focusRequestServer = false;
        return true;
    }
    if (page.isEmpty() || page.size() < count)
        return true;
    // The box names only what arrived. The conversation list names the chat's newest message of any kind, this
    // side's own included, as the service listed it (after a relaunch, what was sent and delivered meanwhile):
    // where it names one, the store is current only when its newest is that one.
    const QString listed = role == 1 ? m_lists->lastConversationMessageTid(peerId) : QString();
    if (!listed.isEmpty())
        return newestTid != listed;
    // Without a box entry for the chat nothing shows that the store is current, so the service is
    // asked.
    const QString last = m_lists->lastBoxMessageTid(role, peerId);
    return last.isEmpty() || page.first()->messageTid() != last;
}

// Fetches from the anchor and writes to the store; the callback learns only success or failure,
// not the messages. Newer fills repeat until a page is not full, older ones make a single request.
void OLMessageManager::asyncFillLocalDatabase(const QString& peerId, int role, const QString& locateId,
                                              qint64 locateCreateTime, bool newer, int count,
                                              const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("填充本地消息: peer %1, anchor %2 (%3)").arg(peerId, locateId).arg(locateCreateTime));
    // Only the newer direction knows -1. Any other count goes to the service unchanged.
    const int size = newer && count == -1 ? kFillPageSize : count;
    QPointer<OLMessageManager> self(this);
    // The reply is requested in ascending order whatever the caller's display order, because the
    // next round takes its anchor from the end of the list.
    asyncGetServerMessages(peerId, role, locateId, locateCreateTime, size, newer, true,
                           OLAsyncCallback([=](const OLAsyncResult& r) {
        if (!self)
            return;
        // Pages stored by earlier rounds remain when a later round fails, so a new run can
        // continue from the newest of them.
        if (!r.successed()) {
            callback.invokeInMainThread(OLAsyncResult(QVariant(), false, r.error()));
            return;
        }
        const OLMessageList list = pageOf(r);
        // The write is not waited for. The read that follows a fill is issued after it and depends
        // on the store handling requests in that order.
        if (self->m_store)
            self->m_store->asyncAddMessagesDB(list, OLAsyncCallback());
        // A full page suggests there is more. With 1120 newer messages the rounds bring 500, 500
        // and 120, and the third ends the fill. A first round of a smaller explicit count that
        // comes back full continues with pages of 500.
        if (newer && list.size() == size && !list.isEmpty()) {
            const OLMessagePtr& newest = list.last();
            self->asyncFillLocalDatabase(peerId, role, newest->messageTid(), newest->serverTime(), true, -1, callback);
            return;
        }
        callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
    }));
}

void OLMessageManager::asyncUpdateLocalMessages(const QString& peerId, int role, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("同步本地消息: peer %1, role %2").arg(peerId).arg(role));
    const QString key = QStringLiteral("%1_%2").arg(role).arg(peerId);
    // A run for this chat is under way: the callback joins its list and no second fetch starts.
    if (auto it = m_updateWaiters.find(key); it != m_updateWaiters.end()) {
        it->append(callback);
        return;
    }
    if (!m_store) {
        callback.invokeInMainThread(
            OLAsyncResult(QVariant(), false, OLMakeError(OLMessageError::History, QString(), QString(""))));
        return;
    }
    // Registered before the store is asked, so that calls arriving from now on find the run. From
    // here each outcome has to pass through finish, which removes the entry.
    m_updateWaiters.insert(key, {callback});
    QPointer<OLMessageManager> self(this);
    auto finish = [self, key](const OLAsyncResult& outcome) {
        if (!self)
            return;
        // The list is taken out of the hash before anyone is called. A callback that asks for the
        // same chat again starts a new run and cannot change the list being walked.
        const QList<OLAsyncCallback> waiting = self->m_updateWaiters.take(key);
        for (const OLAsyncCallback& cb : waiting)
            cb.invokeInMainThread(OLAsyncResult(QVariant(), outcome.successed(), outcome.error()));
    };
    // Null anchor, count 1 and descending order: just the newest stored message.
    m_store->asyncGetMessagesDB(peerId, role, QString(), 0, 1, true, false,
                                OLAsyncCallback([=](const OLAsyncResult& r) {
        if (!self)
            return;
        const OLMessageList newest = pageOf(r);
        const QString storedTid = newest.isEmpty() ? QString() : newest.first()->messageTid();
        const QString listedTid = self->m_lists->lastConversationMessageTid(peerId);
        // The empty check matters when the store has nothing and the conversation list names
        // nothing: two empty ids would match and the chat would never be filled.
        if (!storedTid.isEmpty() && storedTid == listedTid) {
            finish(OLAsyncResult(QVariant(), true));
            return;
        }
        // An id that is empty but not null is turned into a null one, because
        // asyncGetServerMessages leaves the anchor out only for null.
        self->asyncFillLocalDatabase(peerId, role, storedTid.isEmpty() ? QString() : storedTid,
                                     newest.isEmpty() ? 0 : newest.first()->serverTime(), true, -1,
                                     OLAsyncCallback(finish));
    }));
}

// With the service clock at 100000 the limit is 97000: a message of 97001 is removed, one of
// exactly 97000 stays and ends the loop. The list has to be oldest first, as only its end is
// examined.
void OLMessageManager::trimNewestMsg(OLMessageList& messages) const
{
    const qint64 limit = serverClock() - kTrimMarginMs;
    while (!messages.isEmpty() && messages.last()->serverTime() > limit) {
        OLLog(OLLogLevelInfo, QStringLiteral("略过最新消息: %1")
                                  .arg(QDateTime::fromMSecsSinceEpoch(messages.last()->serverTime())
                                           .toString(Qt::ISODateWithMs)));
        messages.removeLast();
    }
}

// Role 1 uses the person's chat list and any other role the group's, each with its own field
// names. The messages are only parsed and returned here; storing them is up to
// asyncFillLocalDatabase.
void OLMessageManager::asyncGetServerMessages(const QString& peerId, int role, const QString& locateId,
                                              qint64 locateCreateTime, int count, bool newer, bool ascend,
                                              const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("请求服务器消息: peer %1, anchor %2, count %3").arg(peerId, locateId).arg(count));
    OLFormFields fields{{QStringLiteral("token"), m_account->token()}};
    QString key;
    if (role == 1) {
        key = QStringLiteral("chat_list");
        fields.append({QStringLiteral("friendId"), peerId});
        if (!locateId.isNull()) {
            fields.append({QStringLiteral("lastTid"), locateId});
            fields.append({QStringLiteral("lastCreateAt"), QString::number(locateCreateTime)});
        }
        fields.append({QStringLiteral("count"), QString::number(count)});
        fields.append({QStringLiteral("asc"), newer ? QStringLiteral("1") : QStringLiteral("0")});
    } else {
        key = QStringLiteral("gpc_chatlist");
        fields.append({QStringLiteral("groupId"), peerId});
        fields.append({QStringLiteral("countNumber"), QString::number(count)});
        if (!locateId.isNull())
            fields.append({QStringLiteral("lastTid"), locateId});
        // Without an anchor a group request sends "0" even for newer, unlike the person's request
        // above, where asc follows newer alone.
        fields.append({QStringLiteral("forward"), !locateId.isNull() && newer ? QStringLiteral("1") : QStringLiteral("0")});
    }
    fields.append({QStringLiteral("all"), QStringLiteral("1")});
    // Taken when the request is made, so group status lines are worded for the account that asked,
    // even if the login changes before the reply.
    const QString own = m_account->userId();
    OLError error;
    const bool sent = OLPostForm(
        this, key, fields, {},
        [callback, ascend, own](const OLFormReply& reply) {
            if (reply.transportError) {
                OLLog(OLLogLevelError, QStringLiteral("请求服务器消息失败: %1").arg(reply.transportError.getDescription()));
                callback.invokeInMainThread(OLAsyncResult(QVariant(), false, reply.transportError));
                return;
            }
            OLJsonParser parser;
            if (!parser.parse(reply.body) || !parser.value().isObject()) {
                callback.invokeInMainThread(
                    OLAsyncResult(QVariant(), false, OLMakeError(OLMessageError::History, QString(), QString(""))));
                return;
            }
            // The presence of an error_code is enough for failure. Its value goes to the log only,
            // and the caller sees 37000000.
            if (!parser.stringValue(QStringLiteral("error_code")).isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("请求服务器消息失败: %1").arg(parser.stringValue(QStringLiteral("error_code"))));
                callback.invokeInMainThread(
                    OLAsyncResult(QVariant(), false, OLMakeError(OLMessageError::History, QString(), QString(""))));
                return;
            }
            callback.invokeInMainThread(
                OLAsyncResult(QVariant::fromValue(parseServerMessages(parser.dict(), ascend, own)), true));
        },
        OLMessageError::History, &error);
    // The request did not start, so the error filled in by OLPostForm is reported here.
    if (!sent)
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, error));
}

OLMessageList OLMessageManager::parseServerMessages(const QJsonObject& reply, bool ascend, const QString& ownUserId)
{
    OLMessageList list;
    // A reply without "chats" gives an empty list, not an error, which a fill takes as the end of
    // the history.
    const auto chats = OLJsonParser::arrayValueInDictionary(reply, QStringLiteral("chats"));
    if (!chats)
        return list;
    for (const QJsonValue& item : *chats) {
        if (!item.isObject())
            continue;
        OLMessagePtr m = parseMessageInDictionary(item.toObject(), ownUserId);
        if (m && m->type() != OLMessageType::Unknown)
            list.append(m);
    }
    // Stable: messages of equal times keep the service's order in both directions.
    std::stable_sort(list.begin(), list.end(), [ascend](const OLMessagePtr& a, const OLMessagePtr& b) {
        // Both comparisons are strict, as std::stable_sort requires; with <= or >= equal times
        // would break its ordering rule.
        return ascend ? a->serverTime() < b->serverTime() : a->serverTime() > b->serverTime();
    });
    return list;
}

// Prepares a page for display. Changes to a message are made through its pointer, so other holders
// of the same object see them too.
void OLMessageManager::adjustMessageContent(const QString& peerId, int role, OLMessageList& messages)
{
    if (role == 1 && !m_lists->isConfirmedRelative(peerId)) {
        const qint64 midnight = OLLibUtils::dateToInt64(OLLibUtils::getTodayDate());
        while (!messages.isEmpty() && messages.last()->serverTime() < midnight)
            messages.removeLast();
    }
    for (const OLMessagePtr& m : messages) {
        switch (m->type()) {
        case OLMessageType::ForwardAnonyShare:
        case OLMessageType::ForwardBabyShare:
        case OLMessageType::ForwardHotMomShare:
            // Content already parsed is kept. If the text cannot be read, the invalid QVariant
            // converts to a null pointer and the message stays in the page without its post.
            if (!m->forward())
                m->setForward(parserShareInfo(m->content(), m->type(), m->firstFrame(), m->imgWidth(), m->imgHeight())
                                  .value<OLSharePtr>());
            break;
        case OLMessageType::ShareQuestion:
            if (!m->shareQuestion())
                m->setShareQuestion(
                    parserShareInfo(m->content(), m->type(), m->firstFrame(), m->imgWidth(), m->imgHeight())
                        .value<OLQuestionPtr>());
            break;
        default:
            break;
        }
    }
}
