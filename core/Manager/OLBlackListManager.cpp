/*
 * Keeps the account's blacklist in memory, in step with the service and with an archive on disk. A
 * login loads the archive first and then asks the service for the list, whose reply is parsed into
 * entries and merged into buddy records shared with the buddy manager. Adding changes the list
 * once the service agrees, while removing changes it as soon as the request is sent and undoes
 * that if the reply is an error. After a successful reply the caller is answered, then the change
 * event is raised, then the archive is written.
 */
#include "Manager/OLBlackListManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"

#include <QFile>
#include <QJsonArray>

namespace {

// The list is copied but its elements are shared pointers, so receivers see the same buddy records
// as this manager.
QVariant members(const QList<OLBuddyPtr>& list) { return QVariant::fromValue(list); }

// An operation's reply errors; a transport failure keeps its own error.
OLReplyErrors errorsOf(qint64 code)
{
    OLReplyErrors e = OLReplyErrorsOf(code);
    e.keepTransportError = true;
    return e;
}

// The record of a member: the buddy manager's (relatives list, strangers, else a new stranger), or a record of
// its own where no buddy manager runs.
OLBuddyPtr recordOf(OLBuddyManager* buddies, const QString& userId, bool* relative)
{
    *relative = buddies && buddies->getBuddyInList(userId);
    if (buddies)
        return buddies->findOrCreateBuddyExt(userId, false);
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(userId);
    return b;
}

} // namespace

OLBlackListManager::OLBlackListManager(const OLLoginState* login, OLBuddyManager* buddies, QObject* parent)
    : QObject(parent), m_login(login), m_buddies(buddies)
{
}

void OLBlackListManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLBlackListManager::onLoginStatusChanged);
}

// Empties memory only; the archive stays on disk, and the next login's load reads it.
void OLBlackListManager::reset() { m_blackList.reset(); }

QString OLBlackListManager::token() const
{
    return OLTokenOf(m_account, m_login);
}

// Status changes other than a login are ignored. The load has to come before the refresh, because
// the refresh takes isCached and the two versions it sends from m_blackList. No caller waits for
// this refresh, so its callback is empty and listeners learn of the result through the change
// event.
void OLBlackListManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    load();
    AsyncRefreshList(OLAsyncCallback(), nullptr);
}

// Compares ids rather than record pointers, so a person is found even when the caller holds a
// different record object for them.
bool OLBlackListManager::isInBlackList(const QString& userId) const
{
    for (const OLBuddyPtr& b : m_blackList.list())
        if (b->friendId() == userId)
            return true;
    return false;
}

// The event carries the whole current list, not the difference.
void OLBlackListManager::changed() const
{
    m_eventChanged.invokeInMainThread(OLAsyncResult::success(members(m_blackList.list())));
}

// No value means the body is unreadable, is not an object, or holds error_code. A reply without
// blackList, or with an empty one, is a valid empty list, and the refresh then leaves the
// blacklist empty.
std::optional<QList<OLBlackListEntry>> OLBlackListManager::parseBlackListReply(const QByteArray& body)
{
    OLJsonParser parser;
    if (!parser.parse(body) || !parser.value().isObject())
        return std::nullopt;
    const QJsonObject reply = parser.dict();
    if (reply.contains(QLatin1String("error_code")))
        return std::nullopt;
    QList<OLBlackListEntry> out;
    const auto list = OLJsonParser::arrayValueInDictionary(reply, QStringLiteral("blackList"));
    for (const QJsonValue& v : list.value_or(QJsonArray())) {
        if (!v.isObject())
            continue;
        const QJsonObject m = v.toObject();
        const qint64 id = OLJsonParser::int64ValueInDictionary(m, QStringLiteral("blackId"));
        // A member is a user: an id that is no user's (absent, 0 or negative, where -1 would mean "known by
        // mobile number" in a relatives record) is skipped.
        if (id == OLJsonParser::kAbsentInt64 || id <= 0)
            continue;
        OLBlackListEntry e;
        e.userId = QString::number(id);
        e.relatedId = OLJsonParser::int64ValueInDictionary(m, QStringLiteral("id"));
        e.name = OLJsonParser::stringValueInDictionary(m, QStringLiteral("name"));
        e.alias = OLJsonParser::stringValueInDictionary(m, QStringLiteral("alias"));
        const int gender = OLJsonParser::intValueInDictionary(m, QStringLiteral("gender"));
        // An absent gender stays -1 and skips the conversion; applyEntry reads -1 as "not set" in
        // a relative's record.
        e.gender = gender == OLJsonParser::kAbsentInt ? -1 : OLLibUtils::convertGender(gender);
        e.pic = OLJsonParser::stringValueInDictionary(m, QStringLiteral("pic"));
        out.append(e);
    }
    return out;
}

// For anyone but a relative the entry overwrites the record, empty values included. A relative
// named "A" with no alias, merged with an entry named "B" with alias "C", stays "A" and gains
// alias "C"; the relatedId of a relative is left alone.
void OLBlackListManager::applyEntry(OLBuddy& record, const OLBlackListEntry& e, bool relative)
{
    record.setFriendId(e.userId);
    if (!relative) {
        record.setRelatedId(e.relatedId);
        record.setName(e.name);
        record.setAlias(e.alias);
        record.setGender(e.gender);
        record.setPortraitsFrom(e.pic);
        return;
    }
    // A relative's record is what the relatives list shows: only the fields it lacks are filled.
    if (record.name().isEmpty())
        record.setName(e.name);
    if (record.alias().isEmpty())
        record.setAlias(e.alias);
    if (record.gender() == -1)
        record.setGender(e.gender);
    if (record.portrait().isEmpty() && !e.pic.isEmpty())
        record.setPortraitsFrom(e.pic);
}

bool OLBlackListManager::AsyncRefreshList(OLAsyncCallback callback, OLError* error)
{
    OLFormFields fields = {{"token", token()}};
    // The versions go along only when a list is cached; otherwise the request holds just the
    // token.
    if (m_blackList.isCached())
        fields.append({{"updateAt", QString::number(m_blackList.list_version())},
                       {"userUpdateAt", QString::number(m_blackList.user_version())}});
    return OLPostForm(this, QStringLiteral("ListBlackList"), fields, {},
        [this, callback](const OLFormReply& reply) {
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取黑名单列表失败：%1。").arg(reply.transportError.code()));
                return callback.invoke(OLAsyncResult::failure(reply.transportError));
            }
            const auto entries = parseBlackListReply(reply.body);
            if (!entries) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取黑名单列表失败：%1。").arg(OLBlackListError::Fetch));
                return callback.invoke(OLAsyncResult::failure(OLMakeError(OLBlackListError::Fetch, QString(), QString())));
            }
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取黑名单,进行解析。"));
            // Reached only after the reply has parsed, so a failed refresh leaves the old list in
            // place.
            m_blackList.reset();
            for (const OLBlackListEntry& e : *entries) {
                bool relative = false;
                const OLBuddyPtr b = recordOf(m_buddies, e.userId, &relative);
                applyEntry(*b, e, relative);
                // Compares record pointers: an id repeated in the reply is listed once when the
                // buddy manager hands back the same record for it.
                if (!m_blackList.list().contains(b))
                    m_blackList.list().append(b);
            }
            callback.invoke(OLAsyncResult::success(members(m_blackList.list())));
            changed();
            save();
        },
        OLBlackListError::Fetch, error);
}

// The list is left as it is until the service accepts, so a failure needs no undoing. The buddy
// passed in is itself the record that gets listed.
bool OLBlackListManager::asyncAddBuddy(const OLBuddyPtr& buddy, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加黑名单列表."));
    if (!buddy)
        return OLFailNow(error, OLBlackListError::Add, QStringLiteral("参数无效！"));
    const OLFormFields fields = {{"token", token()}, {"blackId", buddy->friendId()}};
    return OLPostForm(this, QStringLiteral("AddBlackList"), fields, {},
        [this, buddy, callback](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, errorsOf(OLBlackListError::Add));
            if (!read.ok) {
                OLLog(OLLogLevelError, QStringLiteral("异步添加黑名单列表失败：%1。").arg(read.error.code()));
                return callback.invoke(OLAsyncResult::failure(read.error));
            }
            // A person already listed stays listed once.
            if (!isInBlackList(buddy->friendId()))
                m_blackList.list().append(buddy);
            callback.invoke(OLAsyncResult::success(members(m_blackList.list())));
            changed();
            save();
        },
        OLBlackListError::Add, error);
}

// Listeners can hear of one removal twice: when the member leaves the list at sending, and again
// when the reply confirms it or puts the member back.
bool OLBlackListManager::asyncRemoveBuddy(const OLBuddyPtr& buddy, OLAsyncCallback callback, OLError* error)
{
    if (!buddy)
        return OLFailNow(error, OLBlackListError::Remove, QStringLiteral("参数无效！"));
    const OLFormFields fields = {{"token", token()}, {"blackId", buddy->friendId()}};
    // Where the member stood, so that a removal the service does not take puts it back there.
    const qsizetype at = m_blackList.list().indexOf(buddy);
    const bool sent = OLPostForm(this, QStringLiteral("RemoveBlackList"), fields, {},
        [this, buddy, at, callback](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, errorsOf(OLBlackListError::Remove));
            if (!read.ok) {
                OLLog(OLLogLevelError, QStringLiteral("异步删除黑名单列表失败：%1。").arg(read.error.code()));
                if (at >= 0 && !m_blackList.list().contains(buddy)) {
                    // The list may have shrunk while the request was under way, and inserting past
                    // the end is not allowed. A member taken from index 2 of three goes back at
                    // index 0 if a refresh has since emptied the list.
                    m_blackList.list().insert(std::min(at, m_blackList.list().size()), buddy);
                    changed();
                }
                return callback.invoke(OLAsyncResult::failure(read.error));
            }
            OLLog(OLLogLevelInfo, QStringLiteral("异步删除黑名单,进行解析。"));
            // The member already left the list at sending; only now, with the service's consent,
            // is the archive rewritten without them.
            callback.invoke(OLAsyncResult::success(members(m_blackList.list())));
            changed();
            save();
        },
        OLBlackListError::Remove, error);
    // A request that could not be started leaves the list untouched, and no event is raised unless
    // a record was really taken out.
    if (sent && m_blackList.list().removeAll(buddy) > 0)
        changed();
    return sent;
}

// A missing or unreadable archive leaves m_blackList as it was. No event is raised here; the
// refresh that follows a login raises it on success.
void OLBlackListManager::load()
{
    const QString path = OLPersistentHelper::blackListPath();
    if (path.isEmpty() || !QFile::exists(path))
        return;
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isMap()) {
        OLLog(OLLogLevelError, QStringLiteral("加载本地黑名单列表失败：%1.").arg(path));
        return;
    }
    // Decoded into a separate list and then moved over, so the old one is replaced as a whole.
    OLList<OLBuddy> list;
    list.initWithCoder(OLArchiveReader(root->toMap()));
    m_blackList = std::move(list);
}

// False when there is no path for the archive or when writing it fails.
bool OLBlackListManager::save() const
{
    const QString path = OLPersistentHelper::blackListPath();
    return !path.isEmpty() && OLArchive::archiveRootObject(m_blackList, path);
}
