#pragma once
// OLNormalBuddyList: the logged-in user's relatives and friends as the service lists them, kept in
// buddylist.dat in the user's folder (written whole and atomically), and the relatives lists of other users
// fetched during the session. Main thread only.
#include "Manager/Model/OLBuddyList.h"

#include <QByteArray>
#include <QHash>

// What one merge did, for the caller's events: the stored records whose fields changed, the records removed
// (missing from the reply) and the records appended (new in the reply), each in list order.
struct OLBuddyMergeOutcome {
    QList<OLBuddyPtr> changed;
    QList<OLBuddyPtr> removed;
    QList<OLBuddyPtr> added;
};

class OLNormalBuddyList : public OLBuddyList {
public:
    static OLNormalBuddyList& getInstance();

    // Reads a list reply into list: the records of "contacts" and the versions "listUpdateAt" and "userUpdateAt"
    // (each only when given). False, list untouched, for data that is not JSON or carries "error_code".
    static bool parseBuddyListNormal(const QByteArray& data, OLList<OLBuddy>& list);
    // Copies the list fields of a fresh record (mobile, names, remark, portraits, gender, signature, age and the
    // relation) into a stored one; the relation record id always. True when a field changed; an absent stored
    // text always counts as changed.
    static bool mergeBuddy(OLBuddy& stored, const OLBuddy& fresh);

    // Makes the list equal to a complete reply: stored records found in it are merged in place (their
    // order kept), the others removed, and the reply's new people appended in the reply's order. A person the
    // reply names twice is taken once (the first entry).
    OLBuddyMergeOutcome merge(const QList<OLBuddyPtr>& fresh);
    // Merges each fresh record into the stored record of that person; adds and removes nothing. The changed ones.
    QList<OLBuddyPtr> update(const QList<OLBuddyPtr>& fresh);

    // buddylist.dat of the logged-in user: a missing file changes nothing; a damaged one is logged and the list
    // keeps what it holds.
    void load();
    bool save() const;

    // Other users' relatives lists, by user id; a null id is ignored.
    void setRelationBuddyList(const QString& userId, const QList<OLBuddyPtr>& list);
    std::optional<QList<OLBuddyPtr>> getRelationBuddyList(const QString& userId) const;

    // Logout: empties the list, forgets its versions and the other users' lists (the file stays).
    void reset();

private:
    QHash<QString, QList<OLBuddyPtr>> m_relationBuddyLists;
};
