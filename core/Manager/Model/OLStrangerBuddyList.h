#pragma once
// Users met outside the relative and friend lists (random-call pool members), by user id; in memory only.
// Main thread only.
#include "Manager/Model/OLBuddy.h"

#include <QString>
#include <map>

class OLStrangerBuddyList {
public:
    void addBuddy(const OLBuddyPtr& buddy)
    {
        if (buddy && !buddy->friendId().isEmpty())
            m_buddies.insert_or_assign(buddy->friendId(), buddy);
    }
    OLBuddyPtr findBuddy(const QString& friendId) const
    {
        auto it = m_buddies.find(friendId);
        return it == m_buddies.end() ? nullptr : it->second;
    }
    int count() const { return int(m_buddies.size()); }

private:
    std::map<QString, OLBuddyPtr> m_buddies;
};
