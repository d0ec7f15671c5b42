#pragma once
// The relation table (resources/familyship.xml): groups of family roles ("//Direct//Group", each with its
// direct "Role" children). Read once, on the first getInstance(), and answered from memory for the life of the
// process; a missing or malformed file leaves it empty (logged). Main thread only.
#include "Helper/OLCodeTable.h"

struct OLRelationTag;
using OLRelation = OLCodeRecord<OLRelationTag>;
using OLRelationPtr = std::shared_ptr<OLRelation>;

class OLRelationHelper {
public:
    // The process's helper, filled from the resource file on the first call.
    static OLRelationHelper& getInstance();
    // A helper filled from the given file (tests, tools).
    explicit OLRelationHelper(const QString& path);

    // The group or role with this code, or null.
    OLRelationPtr roleByCode(const QString& code) const { return m_table.byCode(code); }
    // The roles of a group in file order; nullopt for a code that names no group.
    std::optional<QList<OLRelationPtr>> roleListByGroup(const QString& groupCode) const { return m_table.children(groupCode); }
    const QList<OLRelationPtr>& groupList() const { return m_table.top(); }

private:
    OLCodeTable<OLRelationTag> m_table;
};
