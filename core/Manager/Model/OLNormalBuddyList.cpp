/*
 * Keeps the stored contact list in step with the service's replies. A reply is parsed into a
 * separate OLList, whose records go to merge when the reply is complete or to update when it names
 * just some people. Both match by friendId and let mergeBuddy copy the fields into the existing
 * OLBuddy objects, so holders of an OLBuddyPtr see the new values. Neither writes the archive: the
 * caller calls save afterwards, and load brings the list back.
 */
#include "Manager/Model/OLNormalBuddyList.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QFile>

OLNormalBuddyList& OLNormalBuddyList::getInstance()
{
    static OLNormalBuddyList list;
    return list;
}

bool OLNormalBuddyList::parseBuddyListNormal(const QByteArray& data, OLList<OLBuddy>& list)
{
    OLJsonParser parser;
    if (!parser.parse(data))
        return false;
    const QJsonObject reply = parser.dict();
    // Just the presence of the key is tested, so an error_code of any value refuses the reply
    // before list is touched.
    if (reply.contains(QLatin1String("error_code"))) {
        OLLog(OLLogLevelError, QStringLiteral("获取联系人列表失败：%1。").arg(parser.stringValue(QStringLiteral("error_code"))));
        return false;
    }
    if (!parser.value().isObject())
        return false;
    list.setList(OLBuddy::parseBuddys(reply));
    // The sentinel marks an absent version; list then keeps the version it had, while its records
    // have already been replaced.
    if (const qint64 v = OLJsonParser::int64ValueInDictionary(reply, QStringLiteral("listUpdateAt")); v != OLJsonParser::kAbsentInt64)
        list.setList_version(v);
    if (const qint64 v = OLJsonParser::int64ValueInDictionary(reply, QStringLiteral("userUpdateAt")); v != OLJsonParser::kAbsentInt64)
        list.setUser_version(v);
    return true;
}

bool OLNormalBuddyList::mergeBuddy(OLBuddy& s, const OLBuddy& n)
{
    bool changed = false;
    // Texts are equal only when the stored one is present and equal.
    auto same = [](const QString& a, const QString& b) { return !a.isNull() && a == b; };
    // Copied outside the change tracking: a record that differs in this id alone is brought up to
    // date but not reported as changed.
    s.setRelatedId(n.relatedId());
    if (!same(s.mobile(), n.mobile())) {
        s.setMobile(n.mobile());
        changed = true;
    }
    // The name alone decides: its pinyin travels with it and is not compared. Alias and portrait
    // treat their companion fields the same way.
    if (!same(s.name(), n.name())) {
        s.setName(n.name());
        s.setNamePinyin(n.namePinyin());
        changed = true;
    }
    if (!same(s.alias(), n.alias())) {
        s.setAlias(n.alias());
        s.setAliasPinyin(n.aliasPinyin());
        changed = true;
    }
    if (!same(s.portrait(), n.portrait())) {
        s.setPortrait(n.portrait());
        s.setPortraitOriginal(n.portraitOriginal());
        changed = true;
    }
    // Compares and copies one non-text field through a getter and setter pair; these have no null
    // state, so a plain != is enough.
    auto value = [&](auto get, auto set) {
        if ((s.*get)() != (n.*get)()) {
            (s.*set)((n.*get)());
            changed = true;
        }
    };
    value(&OLBuddy::gender, &OLBuddy::setGender);
    if (!same(s.signature(), n.signature())) {
        s.setSignature(n.signature());
        changed = true;
    }
    value(&OLBuddy::age, &OLBuddy::setAge);
    value(&OLBuddy::relationType, &OLBuddy::setRelationType);
    value(&OLBuddy::isSelfRequestRelation, &OLBuddy::setIsSelfRequestRelation);
    if (!same(s.relateionCode(), n.relateionCode())) {
        s.setRelateionCode(n.relateionCode());
        changed = true;
    }
    if (!same(s.customRelation(), n.customRelation())) {
        s.setCustomRelation(n.customRelation());
        changed = true;
    }
    value(&OLBuddy::relConfirmed, &OLBuddy::setRelConfirmed);
    return changed;
}

// Example: stored A, B, C and fresh C, D, A, D. firstOf becomes C 0, D 1, A 2; A and C are merged
// in place, B is removed, D is appended from index 1 and skipped at index 3, giving A, C, D. An
// empty fresh removes everybody, so pass a parsed, complete reply.
OLBuddyMergeOutcome OLNormalBuddyList::merge(const QList<OLBuddyPtr>& fresh)
{
    OLBuddyMergeOutcome out;
    // The first entry of each person in the reply, so the match is one look-up per stored record.
    QHash<QString, qsizetype> firstOf;
    firstOf.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        if (fresh[i] && !firstOf.contains(fresh[i]->friendId()))
            firstOf.insert(fresh[i]->friendId(), i);
    QList<bool> matched(fresh.size(), false);

    QList<OLBuddyPtr> kept;
    kept.reserve(m_list.list().size());
    for (const OLBuddyPtr& s : m_list.list()) {
        const auto it = firstOf.constFind(s->friendId());
        if (it == firstOf.constEnd() || matched[*it]) {
            out.removed.append(s); // missing from the reply (or a second stored record of one person)
            continue;
        }
        matched[*it] = true;
        if (mergeBuddy(*s, *fresh[*it]))
            out.changed.append(s);
        kept.append(s);
    }
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (!fresh[i] || matched[i] || firstOf.value(fresh[i]->friendId()) != i)
            continue;
        kept.append(fresh[i]);
        out.added.append(fresh[i]);
    }
    // Replaced after both loops, since the first one iterates over this very list. The reply's
    // versions are not part of fresh and stay the caller's task.
    m_list.setList(std::move(kept));
    return out;
}

QList<OLBuddyPtr> OLNormalBuddyList::update(const QList<OLBuddyPtr>& fresh)
{
    QList<OLBuddyPtr> changed;
    for (const OLBuddyPtr& n : fresh) {
        if (!n)
            continue;
        OLBuddyPtr s = getBuddyById(n->friendId());
        // contains compares pointers, so a person named twice is reported once; both entries are
        // merged and the later values win.
        if (s && mergeBuddy(*s, *n) && !changed.contains(s))
            changed.append(s);
    }
    return changed;
}

void OLNormalBuddyList::load()
{
    const QString path = OLPersistentHelper::buddyListPath();
    if (path.isEmpty() || !QFile::exists(path))
        return;
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isMap()) {
        OLLog(OLLogLevelError, QStringLiteral("加载本地普通联系人列表失败：%1.").arg(path));
        return;
    }
    OLList<OLBuddy> list;
    list.initWithCoder(OLArchiveReader(root->toMap()));
    // Swaps in new record objects together with the versions; an OLBuddyPtr taken before load no
    // longer belongs to the list.
    m_list = std::move(list);
}

bool OLNormalBuddyList::save() const
{
    const QString path = OLPersistentHelper::buddyListPath();
    return !path.isEmpty() && OLArchive::archiveRootObject(m_list, path);
}

void OLNormalBuddyList::setRelationBuddyList(const QString& userId, const QList<OLBuddyPtr>& list)
{
    if (!userId.isNull())
        m_relationBuddyLists.insert(userId, list);
}

std::optional<QList<OLBuddyPtr>> OLNormalBuddyList::getRelationBuddyList(const QString& userId) const
{
    // nullopt means no list was stored for this user, which differs from a stored list that is
    // empty.
    const auto it = m_relationBuddyLists.constFind(userId);
    if (it == m_relationBuddyLists.constEnd())
        return std::nullopt;
    return *it;
}

void OLNormalBuddyList::reset()
{
    m_list.reset();
    m_relationBuddyLists.clear();
}
