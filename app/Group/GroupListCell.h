#pragma once
// The row of the group lists ("MyGroupCell") over the drawn row: the group's picture (the default portrait while
// it loads), name and description, and its icons. A recommended row shows the gender limit and, for a full group,
// the full icon after it; a row of the user's own groups shows the review state at the right ("group_ico_request"
// under review, "group_ico_refuse" refused, "group_ico_bereport" closed after reports) or, for an open group, its
// own icon after the name ("group_ico_allow_me" for a group the user made, else the gender limit). A reused row
// first hides every icon.
#include "Group/ui/GroupRowCell.h"
#include "Manager/Model/OLGroup.h"

class GroupListCell : public GroupRowCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("MyGroupCell");
    GroupListCell();

    // Which pictures a row shows; empty names stay hidden.
    struct Icons {
        QString state;  // btnCheck, at the right
        QString gender; // genderImage, after the name
        bool full = false;
        bool operator==(const Icons&) const = default;
    };
    static Icons iconsFor(const OLGroup& group, bool isComment, bool selfCreated);

    const OLGroupPtr& group() const { return m_group; }
    bool iscomment() const { return m_isComment; }
    // The icons the row shows now.
    const Icons& shownIcons() const { return m_icons; }
    void setGroup(const OLGroupPtr& group) { setGroup(group, false); }
    void setGroup(const OLGroupPtr& group, bool isComment);

private:
    OLGroupPtr m_group;
    bool m_isComment = false;
    Icons m_icons;
};
