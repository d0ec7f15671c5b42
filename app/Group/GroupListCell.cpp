/*
 * Fills a list row with a group and decides which small icons it carries. The decision is made by
 * iconsFor from the group's data, and setGroup then applies it to the views, placing the icons one
 * after another behind the name.
 */
#include "GroupListCell.h"

#include "Group/GroupPages.h"
#include "Group/OLGroup+Ext.h"

#include <cmath>

namespace {
// An empty name means no limit, and setGroup then leaves the icon hidden.
QString genderLimitIcon(qint64 genderForbid)
{
    if (genderForbid == 1)
        return QStringLiteral("group_ico_allow_male");
    if (genderForbid == 0)
        return QStringLiteral("group_ico_allow_female");
    return {};
}
} // namespace

GroupListCell::GroupListCell() : GroupRowCell(kIdentifier) {}

// With isComment the state is ignored and the gender limit and fullness are reported. Otherwise a
// review, refused or reported state takes the place of the gender icon: the user's own refused
// group shows only the refusal, while in another state it gets "group_ico_allow_me" whatever its
// limit.
GroupListCell::Icons GroupListCell::iconsFor(const OLGroup& group, bool isComment, bool selfCreated)
{
    Icons icons;
    if (isComment) {
        icons.gender = genderLimitIcon(group.genderForbid());
        icons.full = group.isFull();
        return icons;
    }
    switch (group.state()) {
    case OLGroup::StateReview:
    case OLGroup::StateEditReview: icons.state = QStringLiteral("group_ico_request"); break;
    case OLGroup::StateRefused: icons.state = QStringLiteral("group_ico_refuse"); break;
    case OLGroup::StateReported: icons.state = QStringLiteral("group_ico_bereport"); break;
    default: icons.gender = selfCreated ? QStringLiteral("group_ico_allow_me") : genderLimitIcon(group.genderForbid()); break;
    }
    return icons;
}

void GroupListCell::setGroup(const OLGroupPtr& group, bool isComment)
{
    m_group = group;
    m_isComment = isComment;
    // A cell may have shown another group before, so its icons are hidden first and only those
    // that apply are shown again. A null group stops after this reset.
    btnCheck()->setHidden(true);
    btnCheck()->setUserInteractionEnabled(false);
    genderImage()->setHidden(true);
    fullImage()->setHidden(true);
    m_icons = {};
    if (!group)
        return;
    // The name is sized first, since the icons are placed from its end.
    sizeNameTo(group->name());
    placeAfterName(genderImage(), 0);
    OLGroupShowPicture(headImageView(), group->pic());
    descLabel()->setText(group->content());
    const Icons icons = iconsFor(*group, isComment, isMine(*group));
    m_icons = icons;
    if (!icons.state.isEmpty()) {
        btnCheck()->setImage(UIImage::imageNamed(icons.state), UIControlStateNormal);
        btnCheck()->setHidden(false);
    }
    if (!icons.gender.isEmpty()) {
        genderImage()->setImage(UIImage::imageNamed(icons.gender));
        genderImage()->setHidden(false);
    }
    if (icons.full) {
        // The full icon moves right by the gender icon's whole-point width, 20 for a width of
        // 20.6, or by 0 when that icon is hidden. This is why the gender icon must be settled
        // before it.
        const CGFloat g = genderImage()->isHidden() ? 0 : std::floor(genderImage()->frame().width());
        placeAfterName(fullImage(), g);
        fullImage()->setImage(UIImage::imageNamed(QStringLiteral("group_ico_full")));
        fullImage()->setHidden(false);
    }
    setNeedsLayout();
}
