#pragma once
// Every other person met since the last start or logout (search hits, senders, random-call peers), made on
// demand by the buddy manager's find-or-create. In memory only; main thread only.
#include "Manager/Model/OLBuddyList.h"

class OLStrangerBuddyList : public OLBuddyList {
public:
    // The one instance of the process.
    static OLStrangerBuddyList& getInstance()
    {
        static OLStrangerBuddyList list;
        return list;
    }
    OLBuddyPtr findBuddy(const QString& friendId) const { return getBuddyById(friendId); }
};
