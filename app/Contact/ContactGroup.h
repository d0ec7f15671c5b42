#pragma once
// One lettered section of the contact list: its letter ("A".."Z" or "#") and its people, in list order. The
// groups hold the buddy manager's own records.
#include "Manager/Model/OLBuddy.h"

#include <QList>
#include <QString>

struct ContactGroup {
    QString firstLetter;
    QList<OLBuddyPtr> contactList;
};
using ContactGroupList = QList<ContactGroup>;
