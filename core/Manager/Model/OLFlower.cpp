/*
 * Turns flower answers into records and caches the counters, the received list and today's total
 * in a single process-wide object. The parsers are static and leave that cache alone; callers
 * store the results through the setters or addFlowerCount. Parsing a flower does have a side
 * effect, though: it updates the buddy record that the lookup returns, which other holders of that
 * record see too. Cache searches are linear and return the first match, or null.
 */
#include "Manager/Model/OLFlower.h"

#include "Manager/Model/OLBuddy.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

using P = OLJsonParser;

QString idText(const QJsonObject& o, const QString& key)
{
    // Ids arrive as numbers and are kept as decimal text, so 42 becomes "42" and compares equal to
    // ids held elsewhere as text.
    return QString::number(P::int64ValueInDictionary(o, key));
}

OLBuddyPtr sharedBuddy(const QString& userId, const OLFlowerList::BuddyLookup& buddyOf)
{
    // The lookup's answer is passed on even when it is null. Without a lookup the flower gets a
    // detached record that knows only its id.
    if (buddyOf)
        return buddyOf(userId);
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(userId);
    return b;
}

// Writes a text member of o into the record only when o carries it as text.
template <class Setter>
void setText(const QJsonObject& o, const char* key, Setter set)
{
    // An absent, null or numeric member leaves the record as it was, but an empty string counts as
    // text and does overwrite.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        set(v.toString());
}

} // namespace

OLFlowerList* OLFlowerList::getInstance()
{
    static OLFlowerList instance;
    return &instance;
}

OLFlowerPtr OLFlowerList::parseFlowerInDictionary(const QJsonValue& value, const BuddyLookup& buddyOf)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    auto f = std::make_shared<OLFlower>();
    f->setFlowerId(idText(o, QStringLiteral("id")));
    f->setUserId(idText(o, QStringLiteral("userId")));
    f->setFriendId(idText(o, QStringLiteral("friendId")));
    f->setType(OLLibUtils::convertFlowerType(P::intValueInDictionary(o, QStringLiteral("type"))));
    f->setTotalCount(P::int64ValueInDictionary(o, QStringLiteral("totalCount")));
    f->setTodaySendToFriendCount(P::int64ValueInDictionary(o, QStringLiteral("count")));
    f->setLastUpdateAt(P::int64ValueInDictionary(o, QStringLiteral("sendTime")));
    f->setCreateAt(P::int64ValueInDictionary(o, QStringLiteral("createAt")));

    // The shared record of the other person: only what the answer carries is written, so a flower answer never
    // blanks a name, a signature or a portrait the buddy manager knows.
    OLBuddyPtr buddy = sharedBuddy(f->friendId(), buddyOf);
    // Without a buddy the flower is still returned with its ids and counts, so users of buddy()
    // must allow for null.
    if (!buddy)
        return f;
    // A missing "friend" reads as an empty object, so each write taken from it below is skipped.
    const QJsonObject friendObject = o.value(QLatin1String("friend")).toObject();
    setText(friendObject, "realName", [&](const QString& v) { buddy->setName(v); });
    setText(friendObject, "pinyin", [&](const QString& v) { buddy->setNamePinyin(v); });
    setText(friendObject, "alias", [&](const QString& v) { buddy->setAlias(v); });
    setText(friendObject, "sign", [&](const QString& v) { buddy->setSignature(v); });
    // Checked for a number first, because the reader returns a value even for an absent member and
    // that would replace a known age.
    if (friendObject.value(QLatin1String("age")).isDouble())
        buddy->setAge(P::intValueInDictionary(friendObject, QStringLiteral("age")));
    // Gender is taken from the flower object itself, not from "friend", so it can be updated even
    // when "friend" is missing.
    if (o.value(QLatin1String("gender")).isDouble())
        buddy->setGender(OLLibUtils::convertGender(P::intValueInDictionary(o, QStringLiteral("gender"))));
    setText(friendObject, "picUrl", [&](const QString& v) { buddy->setPortraitsFrom(v); });
    f->setBuddy(buddy);
    return f;
}

QList<OLFlowerPtr> OLFlowerList::parseFlowerInArray(const QJsonArray& array, const BuddyLookup& buddyOf)
{
    QList<OLFlowerPtr> out;
    for (const QJsonValue& v : array) {
        OLFlowerPtr f = parseFlowerInDictionary(v, buddyOf);
        // The kind is tested after parsing, so a flower of unknown kind is left out of the list
        // although its buddy record has already been updated.
        if (f && f->type() != OLFlower::kUnknownType)
            out.append(f);
    }
    return out;
}

OLFlowerCountPtr OLFlowerList::parseFlowerCountInDictionary(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    auto c = std::make_shared<OLFlowerCount>();
    c->setUserId(idText(o, QStringLiteral("userId")));
    c->setTotal(P::int64ValueInDictionary(o, QStringLiteral("total")));
    c->setSendCountToUser(P::int64ValueInDictionary(o, QStringLiteral("sendCountToUser")));
    c->setSendCountTotal(P::int64ValueInDictionary(o, QStringLiteral("sendCountTotal")));
    return c;
}

QList<OLFlowerCountPtr> OLFlowerList::parseFlowerCountInArray(const QJsonArray& array)
{
    QList<OLFlowerCountPtr> out;
    // Elements that are not objects parse to null and are skipped, so the result can be shorter
    // than the array.
    for (const QJsonValue& v : array)
        if (OLFlowerCountPtr c = parseFlowerCountInDictionary(v))
            out.append(c);
    return out;
}

OLFlowerCountPtr OLFlowerList::getFlowerCountByUserId(const QString& userId) const
{
    for (const OLFlowerCountPtr& c : m_flowerCountList)
        if (c->userId() == userId)
            return c;
    return nullptr;
}

void OLFlowerList::addFlowerCount(const OLFlowerCountPtr& count)
{
    if (!count)
        return;
    // Removing the old entry first keeps one entry per user: adding new counters for A to the list
    // A, B gives B, A.
    deleteFlowerCountByUserId(count->userId());
    m_flowerCountList.append(count);
}

void OLFlowerList::deleteFlowerCountByUserId(const QString& userId)
{
    if (OLFlowerCountPtr c = getFlowerCountByUserId(userId))
        m_flowerCountList.removeOne(c);
}

OLFlowerPtr OLFlowerList::getFlowerReceivedByUserId(const QString& userId) const
{
    // For a received flower friendId is the sender; userId is not compared here.
    for (const OLFlowerPtr& f : m_flowerListReceived)
        if (f->friendId() == userId)
            return f;
    return nullptr;
}

void OLFlowerList::reset()
{
    // The instance lives until the process ends, so one user's counters, list and daily total stay
    // until they are cleared here.
    m_flowerCountList.clear();
    m_flowerListReceived.clear();
    m_todaySendCount = 0;
}
