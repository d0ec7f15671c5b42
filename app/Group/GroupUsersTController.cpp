/*
 * Lists a group's members and lets its owner swipe them away. RefreshData filters the group's
 * users into m_buddyList, and the row methods look members up there. The reply to the member
 * request, a change notification and a failed removal all lead back to it. Unless m_given is set,
 * the group is looked up in the manager by m_groupId. A swipe sends the operation and takes the
 * row out without waiting for the answer.
 */
#include "GroupUsersTController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Group/GroupStyle.h"
#include "Group/GroupUserCell.h"
#include "Group/OLGroup+Ext.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"

namespace {
OLGroupManager* groupManager() { return OLFactory::GetInstance()->groupManager(); }
} // namespace

GroupUsersTController::GroupUsersTController() : BaseTableViewController(UITableViewStylePlain) {}

// Ends the observation begun in viewDidLoad, so no later event is delivered to a destroyed
// controller.
GroupUsersTController::~GroupUsersTController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Only the group's owner may swipe, and never on their own row. With own id "7" and group owner
// "7", member "9" can be swiped unless their role is owner, and member "7" can't. The first test
// keeps an empty own id from matching an empty owner id.
bool GroupUsersTController::canSwipe(const OLGroup& group, const OLBuddy& member, const QString& ownId)
{
    return !ownId.isEmpty() && group.userId() == ownId && member.friendId() != ownId && member.groupRole() != OLGroup::RoleOwner;
}

// An applicant is refused and anyone else is removed. RefreshData hides both resulting states.
int GroupUsersTController::swipeOperation(const OLBuddy& member)
{
    return member.groupState() == OLGroup::Applied ? OLGroup::Refused : OLGroup::Removed;
}

void GroupUsersTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("群成员"));
    initBackButton(this);
    tableView()->setTableFooterView(new UIView(CGRectZero));
    // The lookups and requests below go by the id, so it is taken from the group when only that
    // was set.
    if (m_groupId.isEmpty() && m_group)
        m_groupId = m_group->Id();
    if (OLGroupManager* groups = m_given ? nullptr : groupManager()) {
        // The manager's object replaces the one set before only when it is found.
        if (const OLGroupPtr g = groups->findGroupbyId(m_groupId))
            m_group = g;
        OLError error;
        if (!groups->AsyncGetGroupUsers(m_groupId, OLAsyncCallback(this, &GroupUsersTController::cbGetGroupUsers), &error))
            cbGetGroupUsers(OLAsyncResult::failure(error));
    }
    // Shows the members already known while the request is under way.
    RefreshData();
    OLEventHandler(QLatin1String(OLEventGroupMemberStatusChanged)).attachEvent(this, &GroupUsersTController::OnGroupMemberChange);
}

void GroupUsersTController::RefreshData()
{
    // Looked up again on each refresh, so the list follows the object the manager holds now.
    if (OLGroupManager* groups = m_given ? nullptr : groupManager())
        if (const OLGroupPtr g = groups->findGroupbyId(m_groupId))
            m_group = g;
    m_buddyList.clear();
    if (m_group && m_group->usersList())
        for (const OLBuddyPtr& b : *m_group->usersList())
            if (b && b->groupState() != OLGroup::Refused && b->groupState() != OLGroup::Removed)
                m_buddyList << b;
    tableView()->reloadData();
}

void GroupUsersTController::cbGetGroupUsers(const OLAsyncResult& result)
{
    if (result.successed()) {
        RefreshData();
        return;
    }
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && result.error())
        app->showAlert(this, result.error().getDescription());
}

// Reacts only to a successful change that carries this very group; events for other groups leave
// the table alone.
void GroupUsersTController::OnGroupMemberChange(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    const OLGroupPtr g = n.object()->result().value<OLGroupPtr>();
    if (g && g->Id() == m_groupId)
        RefreshData();
}

UITableViewCell* GroupUsersTController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<GroupUserCell*>(tableView->dequeueReusableCellWithIdentifier(GroupUserCell::kIdentifier));
    if (!cell)
        cell = new GroupUserCell;
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    // value() gives null for a row past the end, and the cell's refresh stops at its own null
    // test.
    cell->setBuddy(m_group, m_buddyList.value(indexPath.row()));
    return cell;
}

CGFloat GroupUsersTController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return GroupStyle::kMemberRowHeight; }

void GroupUsersTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const OLBuddyPtr member = m_buddyList.value(indexPath.row());
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && member)
        app->showBuddyInfo(this, member->friendId());
}

bool GroupUsersTController::tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const OLBuddyPtr member = m_buddyList.value(indexPath.row());
    return m_group && member && canSwipe(*m_group, *member, OLOwnUserId());
}

void GroupUsersTController::tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    // The permission is checked again at the moment of the commit, as the group or the list may
    // have changed since the swipe began.
    if (style != UITableViewCellEditingStyleDelete || !tableViewCanEditRowAtIndexPath(tableView, indexPath))
        return;
    const OLBuddyPtr member = m_buddyList.value(indexPath.row());
    deleteBuddy(member);
    // The list has to be shortened before the row is deleted, because the table expects its data
    // to match the new row count.
    m_buddyList.removeOne(member);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
}

void GroupUsersTController::deleteBuddy(const OLBuddyPtr& member)
{
    OLGroupManager* groups = groupManager();
    if (!groups || !member)
        return;
    OLError error;
    if (!groups->AsyncGroupOperate(m_groupId, member->friendId(), swipeOperation(*member),
                                   OLAsyncCallback(this, &GroupUsersTController::CBDeleteBuddy), &error))
        CBDeleteBuddy(OLAsyncResult::failure(error));
}

// Success needs no work, as the row is already gone. After a failure the list is rebuilt from the
// group, which brings the member back if their state there is unchanged.
void GroupUsersTController::CBDeleteBuddy(const OLAsyncResult& result)
{
    if (result.successed())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && result.error())
        app->showAlert(this, result.error().getDescription());
    RefreshData();
}
