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
    if (buddy.isRegistered() && stored != buddy.mobile())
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
// Records carrying a flag kept in memory only, by address; a record that is gone (or whose address a new record
// reuses) reads as not flagged.
using RecordFlag = std::map<const OLBuddy*, std::weak_ptr<OLBuddy>>;

bool flagged(const RecordFlag& records, const OLBuddyPtr& buddy)
{
    if (!buddy)
        return false;
    const auto it = records.find(buddy.get());
    return it != records.end() && it->second.lock() == buddy;
}

void setFlagged(RecordFlag& records, const OLBuddyPtr& buddy, bool on)
{
    if (!buddy)
        return;
    std::erase_if(records, [](const auto& e) { return e.second.expired(); });
    if (on)
        records[buddy.get()] = buddy;
    else
        records.erase(buddy.get());
}

RecordFlag& talkedRecords()
{
    static RecordFlag records;
    return records;
}

RecordFlag& invitedRecords()
{
    static RecordFlag records;
    return records;
}
} // namespace

bool hasTalked(const OLBuddyPtr& buddy) { return flagged(talkedRecords(), buddy); }
void setHasTalked(const OLBuddyPtr& buddy, bool talked) { setFlagged(talkedRecords(), buddy, talked); }
bool isInvited(const OLBuddyPtr& buddy) { return flagged(invitedRecords(), buddy); }
void setInvited(const OLBuddyPtr& buddy, bool invited) { setFlagged(invitedRecords(), buddy, invited); }
