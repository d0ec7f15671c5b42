#include "OLBuddy+Ext.h"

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
