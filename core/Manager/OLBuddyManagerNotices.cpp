// The buddy manager's notice handlers: what the service tells about relatives changed elsewhere.
#include "Manager/OLBuddyManager.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QJsonArray>

namespace {

// The object "details" of a notice's extra, when the extra is an object holding one.
std::optional<QJsonObject> details(const OLSipNotification& n)
{
    if (!n.extra().isObject())
        return std::nullopt;
    return OLJsonParser::dictionaryValueInDictionary(n.extra().toObject(), QStringLiteral("details"));
}

// Both callers set the version before they call normal.save(), so it is already on the shared
// buddy list when that save runs.
void takeListVersion(const QJsonObject& d)
{
    OLNormalBuddyList::getInstance().buddy_list().setList_version(
        OLJsonParser::int64ValueInDictionary(d, QStringLiteral("relationls")));
}

} // namespace

// This notice needs no details object: the user id alone leads to the buddy through
// findOrCreateBuddy. When addBuddy returns false, nothing is marked, saved or announced.
void OLBuddyManager::processNotificationAutoAddBuddy(const OLSipNotification& n)
{
    if (n.userId().isEmpty())
        return; // nobody to add
    OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
    if (normal.addBuddy(findOrCreateBuddy(n.userId()))) {
        m_changes.changed();
        normal.save();
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
    }
}

void OLBuddyManager::processNotificationBuddysDeleted(const OLSipNotification& n)
{
    const auto d = details(n);
    if (!d)
        return;
    QStringList ids;
    // A missing or non-array "friendId" reads as an empty array, so the loop collects nothing and
    // the handler goes on to take the new list version.
    for (const QJsonValue& v : d->value(QLatin1String("friendId")).toArray())
        if (const QString id = OLJsonParser::textOf(v); !id.isEmpty())
            ids << id;
    takeListVersion(*d);
    OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
    // The mark and the save do not depend on a buddy having been removed, because the list version
    // has been set either way. Only the event waits for an actual removal.
    m_changes.changed();
    if (!normal.deleteBuddysByIds(ids).isEmpty())
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
    normal.save();
}

void OLBuddyManager::processNotificationBuddysAdded(const OLSipNotification& n)
{
    const auto d = details(n);
    if (!d)
        return;
    takeListVersion(*d);
    m_changes.changed();
    OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
    const auto contacts = OLJsonParser::arrayValueInDictionary(*d, QStringLiteral("userrelation"));
    // `contacts` must be tested first, as it is dereferenced in the same condition. Without it the
    // notice still updates and saves the version, but posts no event.
    if (contacts && !normal.addBuddys(OLBuddy::parseBuddysInArray(*contacts)).isEmpty())
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
    normal.save();
}

void OLBuddyManager::processNotificationBuddyInfoChange(const OLSipNotification& n)
{
    const auto d = details(n);
    if (!d)
        return;
    OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
    const OLBuddyPtr b = normal.getBuddyById(OLJsonParser::stringValueInDictionary(*d, QStringLiteral("friendId")));
    if (!b)
        return; // strangers are not updated
    bool changed = false;
    auto text = [&](const char* key) { return OLJsonParser::stringValueInDictionary(*d, QLatin1String(key)); };
    // A null value leaves the field alone, while an empty one counts as a new value and clears it.
    // QString treats null and "" as equal, so field.isNull() is what makes a step from null to ""
    // count as a change.
    auto differs = [](const QString& field, const QString& v) { return !v.isNull() && (field.isNull() || field != v); };
    if (const QString alias = text("alias"); differs(b->alias(), alias)) {
        b->setAlias(alias);
        b->setAliasPinyin(text("aliasPinyin"));
        changed = true;
    }
    if (const QString code = text("rname"); differs(b->relateionCode(), code)) {
        b->setRelateionCode(code);
        changed = true;
    }
    if (const QString custom = text("rnameOther"); differs(b->customRelation(), custom)) {
        b->setCustomRelation(custom);
        changed = true;
    }
    if (const int t = OLJsonParser::intValueInDictionary(*d, QStringLiteral("rtype")); t != OLJsonParser::kAbsentInt) {
        // The stored type is in converted form, so the notice's number has to be converted before
        // the two are compared.
        const int type = OLLibUtils::convertRelationType(t);
        if (type != b->relationType()) {
            b->setRelationType(type);
            changed = true;
        }
    }
    // A notice that repeats known values ends here, without a save or an event.
    if (!changed)
        return;
    m_changes.changed();
    m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(QList<OLBuddyPtr>{b})));
    normal.save();
}
