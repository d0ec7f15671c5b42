#include "OLBuddy+Ext.h"

#include <map>

QString displayName(const OLBuddy& buddy)
{
    if (!buddy.alias().isEmpty())
        return buddy.alias();
    if (!buddy.name().isEmpty())
        return buddy.name();
    const QString stored = buddy.friendId();
    // A person without account reads its mobile as friendId; only a registered one has a user id of its own.
    if (!stored.isEmpty() && stored != buddy.mobile())
        return stored;
    if (buddy.relationType() == OLBuddy::RelationRelative && !buddy.mobile().isEmpty())
        return buddy.mobile();
    return QStringLiteral("未知");
}

QString displayMaskName(const OLBuddy& buddy)
{
    if (buddy.relationType() == OLBuddy::RelationRelative)
        return displayName(buddy);
    return buddy.maskName().isEmpty() ? buddy.friendId() : buddy.maskName();
}

QString displayPortrait(const OLBuddy& buddy)
{
    if (buddy.relationType() != OLBuddy::RelationRelative && !buddy.maskPic().isEmpty())
        return buddy.maskPic();
    return buddy.portrait();
}

QString displaySign(const OLBuddy& buddy)
{
    if (buddy.relationType() != OLBuddy::RelationRelative && !buddy.maskSign().isEmpty())
        return buddy.maskSign();
    return buddy.signature();
}

namespace {
// Records flagged as talked to, by address; a record that is gone (or whose address a new record reuses) reads
// as not talked to.
std::map<const OLBuddy*, std::weak_ptr<OLBuddy>>& talkedRecords()
{
    static std::map<const OLBuddy*, std::weak_ptr<OLBuddy>> records;
    return records;
}
} // namespace

bool hasTalked(const OLBuddyPtr& buddy)
{
    if (!buddy)
        return false;
    const auto it = talkedRecords().find(buddy.get());
    return it != talkedRecords().end() && it->second.lock() == buddy;
}

void setHasTalked(const OLBuddyPtr& buddy, bool talked)
{
    if (!buddy)
        return;
    auto& records = talkedRecords();
    std::erase_if(records, [](const auto& e) { return e.second.expired(); });
    if (talked)
        records[buddy.get()] = buddy;
    else
        records.erase(buddy.get());
}
