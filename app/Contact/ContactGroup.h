#pragma once
// One lettered section of the contact list: its letter ("A".."Z" or "#") and its people, in list order. The
// groups hold the buddy manager's own records.
#include "Manager/Model/OLBuddy.h"
#include "uikit/UIGeometry.h"

#include <QList>
#include <QStringList>
#include <QString>

struct ContactGroup {
    QString firstLetter;
    QList<OLBuddyPtr> contactList;
};
using ContactGroupList = QList<ContactGroup>;

// A table of lettered groups, one section each: a group with a letter gets a header of HEIGHT titled with the letter
// upper-cased, one without none; the index lists the letters in order and leads to the first group of a letter,
// NONE when no group has it.
inline CGFloat ContactGroupHeaderHeight(const ContactGroupList& groups, NSInteger section, CGFloat height)
{
    return section >= 0 && section < groups.size() && !groups[section].firstLetter.isEmpty() ? height : 0;
}
inline QString ContactGroupHeaderTitle(const ContactGroupList& groups, NSInteger section)
{
    return section >= 0 && section < groups.size() ? groups[section].firstLetter.toUpper() : QString();
}
inline QStringList ContactGroupIndexTitles(const ContactGroupList& groups)
{
    QStringList titles;
    for (const ContactGroup& g : groups)
        if (!g.firstLetter.isEmpty())
            titles.append(g.firstLetter);
    return titles;
}
inline NSInteger ContactGroupSectionForIndexTitle(const ContactGroupList& groups, const QString& title, NSInteger none)
{
    for (int s = 0; s < groups.size(); ++s)
        if (groups[s].firstLetter == title)
            return s;
    return none;
}
