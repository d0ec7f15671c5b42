/*
 * Fills a member row and lets the group's owner accept an applicant from it. setBuddy stores the
 * group and member and runs RefreshData, which has standingOf choose between button and status
 * text and show() apply the choice. The agree button asks the group manager, and cbAgreeUser turns
 * the answer into a new status or an alert.
 */
#include "GroupUserCell.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIView+Sizes.h"
#include "Group/GroupPages.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"

GroupUserCell::GroupUserCell() : GroupMemberRow(kIdentifier)
{
    headImageView()->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));
    btnCheck()->addTarget(this, &GroupUserCell::btnAgreeClicked, UIControlEventTouchUpInside);
}

// The order of the tests matters: a viewer who isn't the owner gets an empty result whatever the
// member's state, and the owner's own row is settled before the state, so it never offers the
// button. States not named in the switch count as accepted.
GroupUserCell::Standing GroupUserCell::standingOf(int viewerRole, int memberRole, int memberState)
{
    if (viewerRole != OLGroup::RoleOwner)
        return {};
    if (memberRole == OLGroup::RoleOwner)
        return {false, QStringLiteral(" 群主 ")};
    switch (memberState) {
    case OLGroup::Applied: return {true, QString()};
    case OLGroup::Removed: return {false, QStringLiteral("已踢除")};
    case OLGroup::Quit: return {false, QStringLiteral("已退出")};
    default: return {false, QStringLiteral("已接受")};
    }
}

void GroupUserCell::setBuddy(const OLGroupPtr& group, const OLBuddyPtr& buddy)
{
    m_group = group;
    m_buddy = buddy;
    RefreshData();
}

void GroupUserCell::show(const Standing& standing)
{
    btnCheck()->setHidden(!standing.agree);
    lbAgree()->setHidden(standing.text.isEmpty());
    lbAgree()->setText(standing.text);
}

void GroupUserCell::RefreshData()
{
    if (!m_buddy)
        return;
    showName(displayName(*m_buddy));
    genderImage()->setImage(UIImage::imageNamed(m_buddy->gender() == 1 ? QStringLiteral("group_ico_gen_m") : QStringLiteral("group_ico_gen_f")));
    OLGroupShowPicture(headImageView(), m_buddy->portrait());
    // Without a group the viewer's role is RoleNone, which shows neither button nor text.
    show(standingOf(m_group ? int(m_group->myRole()) : int(OLGroup::RoleNone), m_buddy->groupRole(), m_buddy->groupState()));
}

void GroupUserCell::headImageTapped()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_buddy)
        app->showBuddyInfo(::viewController(this), m_buddy->friendId());
}

void GroupUserCell::btnAgreeClicked()
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    if (!groups || !m_group || !m_buddy)
        return;
    OLError error;
    // A request that can't be started takes the same path as one that fails later, so errors are
    // reported in one place.
    if (!groups->AsyncGroupOperate(m_group->Id(), m_buddy->friendId(), OLGroup::Member, OLAsyncCallback(this, &GroupUserCell::cbAgreeUser), &error))
        cbAgreeUser(OLAsyncResult::failure(error));
}

void GroupUserCell::cbAgreeUser(const OLAsyncResult& result)
{
    if (result.successed()) {
        // Changes only what the row shows; the next RefreshData takes the standing from m_buddy
        // again.
        show({false, QStringLiteral("已接受")});
        return;
    }
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && result.error())
        app->showAlert(::viewController(this), result.error().getDescription());
}
