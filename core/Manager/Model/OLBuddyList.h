#pragma once
// OLBuddyList: a list of shared OLBuddy records in insertion order, looked up by the friendId() reading (the
// user id, or the mobile number of a contact without account). Main thread only; no locking.
#include "Base/OLList.h"
#include "Manager/Model/OLBuddy.h"

#include <QString>
#include <QStringList>

class OLBuddyList {
public:
    virtual ~OLBuddyList() = default;

    OLList<OLBuddy>& buddy_list() { return m_list; }
    const OLList<OLBuddy>& buddy_list() const { return m_list; }
    void setBuddy_list(OLList<OLBuddy> list) { m_list = std::move(list); }
    int count() const { return int(m_list.list().size()); }

    // The first record whose friendId() equals the id; null for an unknown or empty id.
    OLBuddyPtr getBuddyById(const QString& friendId) const;
    // The first record with that mobile number; null for an unknown or empty number.
    OLBuddyPtr getBuddyByMobile(const QString& mobile) const;
    // Appends the record unless one with the same friendId() is present; the record when appended, else null.
    OLBuddyPtr addBuddy(const OLBuddyPtr& buddy);
    // addBuddy for each; the records that were appended.
    QList<OLBuddyPtr> addBuddys(const QList<OLBuddyPtr>& buddys);
    // Removes the first record with that friendId() and answers it (null when there is none).
    OLBuddyPtr deleteBuddyById(const QString& friendId);
    QList<OLBuddyPtr> deleteBuddysByIds(const QStringList& friendIds);

protected:
    OLList<OLBuddy> m_list;
};
