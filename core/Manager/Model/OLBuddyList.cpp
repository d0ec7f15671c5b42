/*
 * Looks up, adds and removes buddies by scanning the list; additions go through the lookup by id,
 * which turns away a second record with the same non-empty reading.
 */
#include "Manager/Model/OLBuddyList.h"

OLBuddyPtr OLBuddyList::getBuddyById(const QString& friendId) const
{
    if (friendId.isEmpty())
        return nullptr;
    for (const OLBuddyPtr& b : m_list.list())
        if (b->friendId() == friendId)
            return b;
    return nullptr;
}

OLBuddyPtr OLBuddyList::getBuddyByMobile(const QString& mobile) const
{
    if (mobile.isEmpty())
        return nullptr;
    for (const OLBuddyPtr& b : m_list.list())
        if (b->mobile() == mobile)
            return b;
    return nullptr;
}

OLBuddyPtr OLBuddyList::addBuddy(const OLBuddyPtr& buddy)
{
    if (!buddy || getBuddyById(buddy->friendId()))
        return nullptr;
    m_list.list().append(buddy);
    return buddy;
}

QList<OLBuddyPtr> OLBuddyList::addBuddys(const QList<OLBuddyPtr>& buddys)
{
    QList<OLBuddyPtr> added;
    // Each append is seen by the next check, so repeats inside the input count too: ids 5, 5, 7 on
    // an empty list append one 5 and the 7.
    for (const OLBuddyPtr& b : buddys)
        if (addBuddy(b))
            added.append(b);
    return added;
}

OLBuddyPtr OLBuddyList::deleteBuddyById(const QString& friendId)
{
    auto& list = m_list.list();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i]->friendId() == friendId) {
            // The local pointer keeps the record alive for the caller after the list lets go of
            // it.
            OLBuddyPtr b = list.takeAt(i);
            return b;
        }
    }
    return nullptr;
}

QList<OLBuddyPtr> OLBuddyList::deleteBuddysByIds(const QStringList& friendIds)
{
    QList<OLBuddyPtr> removed;
    // Ids without a record add nothing, so the answer can be shorter than the request.
    for (const QString& id : friendIds)
        if (OLBuddyPtr b = deleteBuddyById(id))
            removed.append(b);
    return removed;
}
