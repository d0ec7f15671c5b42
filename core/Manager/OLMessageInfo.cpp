// The message box's entry reader and its in-memory cache.
#include "Manager/OLMessageInfo.h"

#include "Manager/OLMessageManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

using P = OLJsonParser;

// A 32-bit member: numbers only; absent (or another kind) gives fallback.
int intOr(const QJsonObject& d, const char* key, int fallback)
{
    // kAbsentInt is the parser's marker for a missing member, so a member that really held that
    // value would also come back as fallback.
    const int v = P::intValueInDictionary(d, QLatin1String(key));
    return v == P::kAbsentInt ? fallback : v;
}

qint64 int64Or(const QJsonObject& d, const char* key, qint64 fallback)
{
    const qint64 v = P::int64ValueInDictionary(d, QLatin1String(key));
    return v == P::kAbsentInt64 ? fallback : v;
}

// A 64-bit id as its decimal text (empty when absent).
QString idText(const QJsonObject& d, const char* key)
{
    // Ids are kept and compared as text throughout the box, so a number such as 1005 becomes
    // "1005" here and matches an id given as text elsewhere.
    const qint64 v = P::int64ValueInDictionary(d, QLatin1String(key));
    return v == P::kAbsentInt64 ? QString() : QString::number(v);
}

QString text(const QJsonObject& d, const char* key) { return P::stringValueInDictionary(d, QLatin1String(key)); }

// Builds the group record from the entry's unpacked content. The result is never null, which lets
// the caller read its tId and statusInfo unchecked; infoId, fromUserPic, length and pic are not
// filled and keep their defaults.
OLGroupMessageInfoPtr parseGroupMessage(const QJsonObject& d, const QString& ownUserId)
{
    auto g = std::make_shared<OLGroupMessageInfo>();
    g->tId = text(d, "tid");
    g->fromUser = idText(d, "fromUser");
    g->fromUserName = text(d, "fromUserName");
    if (g->fromUserName.isEmpty()) // a chat record names its sender so; a status record as above
        g->fromUserName = text(d, "fromRealName");
    g->toGroup = idText(d, "toGroup");
    g->toGroupName = text(d, "toGroupName");
    g->toGroupPic = text(d, "toGroupPic");
    g->content = text(d, "content");
    // The 2 is the role for a group chat. A missing type goes in as -1 and not 0, because 0 is
    // what marks a group status message just below.
    g->type = OLLibUtils::convertMessageType(2, intOr(d, "type", -1));
    g->unread = intOr(d, "unread", 0);
    if (g->type == 0) {
        // The status is read from the raw content before that content is replaced by display text,
        // and the group id is set before the text is worded. When the content can't be read as a
        // status, statusInfo stays null and the raw content remains.
        g->statusInfo = OLMessageManager::parseGroupStatusInfo(g->content);
        if (g->statusInfo) {
            g->statusInfo->setGroupId(g->toGroup);
            g->content = g->statusInfo->toStatusContent(ownUserId);
        }
    }
    return g;
}

} // namespace

// Fills the entry in two stages: first the members of the object itself, then whatever the JSON
// text in "content" adds for that entry type. The result is never null; an unknown type still
// gives an entry, with type -1, and the callers filter it out.
OLMessageInfoPtr OLMessageInfoReader::parseMessageInfoInDictionary(const QJsonObject& d, const QString& ownUserId)
{
    auto e = std::make_shared<OLMessageInfo>();
    e->messageInfoId = idText(d, "id");
    e->userId = idText(d, "userId");
    e->friendId = idText(d, "friendId");
    e->friendMobile = text(d, "friendMobile");
    e->friendName = text(d, "friendName");
    e->friendAliasName = text(d, "friendAliasName");
    e->friendPic = text(d, "friendPic");
    e->maskName = text(d, "maskName");
    e->maskSign = text(d, "maskSign");
    e->maskPic = text(d, "maskPic");
    e->tid = text(d, "tid");
    e->pic = text(d, "pic");
    e->spec = text(d, "spec");
    e->gender = OLLibUtils::convertGender(intOr(d, "gender", -1));
    e->type = OLLibUtils::convertMessageInfoType(intOr(d, "type", -1));
    // A negative count from the service is cut to zero, so -3 is stored as 0.
    e->msgUnread = std::max(0, intOr(d, "msgUnread", 0));
    e->reply = intOr(d, "reply", 0);
    e->origin = intOr(d, "origin", 0);
    // An entry without the member counts as read, and any number other than 0 also means read.
    e->msgRead = intOr(d, "msgRead", 1) != 0;
    e->fsize = intOr(d, "fsize", 0);
    e->relationId = int64Or(d, "relationId", 0);
    e->createAt = int64Or(d, "createAt", 0);
    e->content = text(d, "content");
    // Empty content, or text that is not a JSON object, ends the reading here. message, statusInfo
    // and chatMessage then stay null even for the chat types, so users of an entry must test them.
    const std::optional<QJsonObject> content =
        e->content.isEmpty() ? std::nullopt : P::dictionaryValueInString(e->content);
    if (!content)
        return e;
    switch (e->type) {
    case 620:
    case 625:
        e->message = parseGroupMessage(*content, ownUserId);
        // The group record's tid replaces the entry's own, even when the record has none and the
        // result is empty.
        e->tid = e->message->tId;
        e->statusInfo = e->message->statusInfo;
        if (e->type == 625) {
            // The same object is read a second time as a chat message, so a 625 entry carries both
            // forms. That parse can give null, hence the test before the role is set.
            e->chatMessage = OLMessageManager::parseMessageInDictionary(*content, ownUserId);
            if (e->chatMessage)
                e->chatMessage->setRole(2);
        }
        break;
    case 630: {
        auto s = std::make_shared<OLGroupStatusMessageInfo>();
        s->setFromUser(text(*content, "toUser"));
        s->setFromUserName(text(*content, "fromGroupName"));
        s->setGroupId(text(*content, "fromGroup"));
        // The status is narrowed to qint8, so only values from -128 to 127 survive unchanged.
        s->setFromUserStatus(qint8(intOr(*content, "fromGroupStatus", 0)));
        s->setFromUserPic(text(*content, "fromGroupPic"));
        s->setFromGroupDescription(text(*content, "fromGroupDescription"));
        s->setChangeType(1);
        e->statusInfo = s;
        // The group stands in for the friend: its picture and name overwrite those read from the
        // entry above.
        e->friendPic = s->fromUserPic();
        e->friendName = s->fromUserName();
        break;
    }
    case 655:
        e->chatMessage = OLMessageManager::parseMessageInDictionary(*content, ownUserId);
        if (e->chatMessage) {
            e->chatMessage->setRole(1);
            // Only a chat message that could be read replaces the tid; otherwise the one from the
            // entry itself stays.
            e->tid = e->chatMessage->messageTid();
        }
        break;
    default:
        // Entries with neither group nor chat content end here, including those of type -1. A
        // missing "rtype" goes in as -1, since 0 is a valid relation type.
        e->relationType = OLLibUtils::convertRelationType(intOr(*content, "rtype", -1));
        e->isSelfRequestRelation = intOr(*content, "fromSelf", 0) == 1;
        e->relateionCode = text(*content, "rname");
        e->customRelation = text(*content, "rnOther");
        e->relConfirm = P::boolValueInDictionary(*content, QStringLiteral("confirm"));
        break;
    }
    return e;
}

OLMessageInfoArray OLMessageInfoReader::parseMessageInfoInArray(const QJsonArray& array, const QString& ownUserId)
{
    OLMessageInfoArray out;
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        const OLMessageInfoPtr e = parseMessageInfoInDictionary(v.toObject(), ownUserId);
        if (e && e->type != -1)
            out.append(e);
    }
    return out;
}

OLMessageInfoList* OLMessageInfoList::getInstance()
{
    static OLMessageInfoList instance;
    return &instance;
}

void OLMessageInfoList::putNewEntry(const OLMessageInfoPtr& entry)
{
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (m_list[i]->type == entry->type && m_list[i]->friendId == entry->friendId) {
            // The loop must stop after the removal, since the indexes have shifted. With 655 and
            // 600 entries of friend 7, a new 655 entry removes the old 655 and leaves the 600 one.
            // Two entries of one type that both lack a friendId also match.
            m_list.removeAt(i);
            break;
        }
    m_list.prepend(entry);
    m_changes.changed();
}

void OLMessageInfoList::deleteMessageInfo(const QString& messageInfoId)
{
    // The change is counted before the search, so an id that isn't in the cache counts too.
    m_changes.changed();
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (m_list[i]->messageInfoId == messageInfoId) {
            m_list.removeAt(i);
            return;
        }
}

void OLMessageInfoList::readMessageInfo(const QString& messageInfoId)
{
    m_changes.changed();
    for (const OLMessageInfoPtr& e : m_list)
        if (e->messageInfoId == messageInfoId) {
            // Entries are shared pointers, so the mark also shows in lists that were handed out
            // earlier and still hold this entry.
            e->msgRead = true;
            return;
        }
}

void OLMessageInfoList::readMessageInfoAll()
{
    m_changes.changed();
    // As the service does: the chat entries' unread messages go too.
    for (const OLMessageInfoPtr& e : m_list) {
        e->msgRead = true;
        e->msgUnread = 0;
    }
}

void OLMessageInfoList::confirmRelation(const QString& friendId)
{
    m_changes.changed();
    // There is no early return because one friend can have several entries, for example a 600 and
    // a 608, and both must change.
    for (const OLMessageInfoPtr& e : m_list)
        if (e->friendId == friendId) {
            e->msgRead = true;
            e->relationType = 1;
        }
}

void OLMessageInfoList::confirmModifyRelation(const QString& friendId)
{
    m_changes.changed();
    for (const OLMessageInfoPtr& e : m_list)
        if (e->friendId == friendId) {
            e->msgRead = true;
            // Only the confirmation flag is set; unlike confirmRelation, the relation type keeps
            // its value.
            e->relConfirm = true;
        }
}
