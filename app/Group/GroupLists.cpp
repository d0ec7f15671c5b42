/*
 * Fetches, copies and acts on the two group lists for the screens derived from it. viewDidLoad
 * attaches the events and sends both requests; successful answers and the group list event lead,
 * directly or through a hook, to the subclass's RefreshData, which calls takeLists to fill
 * m_myGroups and m_commentGroups. Account and location events refetch the recommended groups
 * instead, as their filter depends on both. Taps and swipes find their group through the
 * subclass's groupAt. Answers may arrive after the screen is gone, so the list requests hold it by
 * QPointer.
 */
#include "GroupLists.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Group/GroupCreationGate.h"
#include "Group/GroupListCell.h"
#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "Group/OLGroup+Ext.h"
#include "Helper/OLLocaitonHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QPointer>

using namespace GroupStyle;

namespace {

OLGroupManager* groupManager() { return OLFactory::GetInstance()->groupManager(); }

OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}

// The recommended groups' filter: the account's area (even an empty one) and gender, else the located place.
struct RecommendedFilter {
    QString area, province, city;
    int gender = -1;
};

// An account whose area code is not null decides alone: code "" with gender 1 gives an empty area,
// gender 1 and no place. Without an account or a code the gender stays -1 and the place fills
// province and city, which are null strings when there is no helper.
RecommendedFilter recommendedFilter()
{
    RecommendedFilter f;
    const OLAccountPtr own = ownAccount();
    if (own && !own->areaCode().isNull()) {
        f.area = own->areaCode();
        f.gender = int(own->gender());
        return f;
    }
    OLLocaitonHelper* place = OLLocaitonHelper::GetInstance();
    f.province = place ? place->getProvince() : QString();
    f.city = place ? place->getCity(false) : QString();
    return f;
}

void showError(UIViewController* screen, const OLAsyncResult& result)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && result.error())
        app->showAlert(screen, result.error().getDescription());
}

} // namespace

bool OLGroupRowDeletable(const OLGroup& group)
{
    // The test is a numeric range, so it depends on the enum's order from Applied to Quit; a
    // status numbered outside it can't be swiped away. Roles other than member and owner end in
    // false below.
    if (group.myRole() == OLGroup::RoleMember)
        return group.myState() >= OLGroup::Applied && group.myState() <= OLGroup::Quit;
    return group.myRole() == OLGroup::RoleOwner && group.state() == OLGroup::StateRefused;
}

// A state not listed falls to the details. In an open group just Applied, Refused and Quit lead
// there, so any other own status, a newly added one too, opens the chat.
OwnGroupTap OLOwnGroupTap(const OLGroup& group)
{
    switch (group.state()) {
    case OLGroup::StateOpen:
    case OLGroup::StateEditReview: {
        const int s = group.myState();
        return s == OLGroup::Applied || s == OLGroup::Refused || s == OLGroup::Quit ? OwnGroupTap::Details : OwnGroupTap::Chat;
    }
    case OLGroup::StateReview:
    case OLGroup::StateRefused: return OwnGroupTap::Edit;
    case OLGroup::StateReported: return OwnGroupTap::Closed;
    default: return OwnGroupTap::Details;
    }
}

GroupListsBase::GroupListsBase() : BaseDragTableVC(UITableViewStylePlain) {}

// The events attached in viewDidLoad are bound to this object, so they are dropped before it dies;
// a later notification would call into freed memory.
GroupListsBase::~GroupListsBase() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void GroupListsBase::viewDidLoad()
{
    BaseDragTableVC::viewDidLoad();
    tableView()->setBackgroundColor(listBackground());
    OLEventHandler(QLatin1String(OLEventGroupListUpdate)).attachEvent(this, &GroupListsBase::OnGroupListChange);
    OLEventHandler(QLatin1String(OLEventAccountInfoChanged)).attachEvent(this, &GroupListsBase::onAccountInfoChanged);
    requestMyGroupList();
    requestRefreshCommentGroupList();
    // Shows what the manager holds already, without waiting for the two answers. RefreshData is
    // virtual, and here, outside the constructor, the call reaches the subclass.
    RefreshData();
    initBackButton(this);
    OLEventHandler(QStringLiteral("ol.event.location.geo.update")).attachEvent(this, &GroupListsBase::onLocationChanged);
}

void GroupListsBase::setSources(const QList<OLGroupPtr>& mine, const QList<OLGroupPtr>& recommended, const QString& ownArea)
{
    m_sources = Sources{mine, recommended, ownArea};
    if (isViewLoaded())
        RefreshData();
}

// The lists are copies: removing a row from m_myGroups leaves the manager's list alone, and a
// change in the manager's list shows after the next call. Handed sources win over the manager;
// without either, both lists become empty.
void GroupListsBase::takeLists()
{
    if (m_sources) {
        m_myGroups = m_sources->mine;
        m_commentGroups = m_sources->recommended;
        return;
    }
    OLGroupManager* groups = groupManager();
    m_myGroups = groups ? QList<OLGroupPtr>(groups->getMyGroupsList()) : QList<OLGroupPtr>();
    m_commentGroups = groups ? groups->getCommentGroupsList() : QList<OLGroupPtr>();
}

// Reads m_commentGroups, so takeLists must have run. One recommended group is enough even with no
// area. An empty code counts as no area here, while recommendedFilter accepts it as one.
bool GroupListsBase::hasArea() const
{
    if (m_sources)
        return !m_commentGroups.isEmpty() || !m_sources->ownArea.isEmpty();
    const OLAccountPtr own = ownAccount();
    return !m_commentGroups.isEmpty() || (own && !own->areaCode().isEmpty());
}

void GroupListsBase::requestMyGroupList()
{
    OLGroupManager* groups = groupManager();
    if (!groups)
        return;
    QPointer<GroupListsBase> self(this);
    groups->AsyncGetMyGroupListRefresh(kMyGroupsCount, OLAsyncCallback::initWithCallback([self](const OLAsyncResult& r) {
        // The screen may be destroyed before the answer comes; the QPointer is null then and
        // nothing is touched.
        if (!self)
            return;
        if (r.successed()) {
            self->refreshDone();
            self->RefreshData();
        } else {
            self->myGroupsFailed();
        }
    }));
}

void GroupListsBase::requestRefreshCommentGroupList()
{
    OLGroupManager* groups = groupManager();
    if (!groups)
        return;
    const RecommendedFilter f = recommendedFilter();
    QPointer<GroupListsBase> self(this);
    groups->AsyncGetCommentGroupListRefresh(f.area, f.province, f.city, f.gender, kRecommendedPage,
                                            OLAsyncCallback::initWithCallback([self](const OLAsyncResult& r) {
                                                if (self)
                                                    self->recommendedRefreshed(r.successed());
                                            }));
}

void GroupListsBase::requestMoreCommentGroupList()
{
    OLGroupManager* groups = groupManager();
    // With no manager no answer will come to end the pull control, so it is ended here.
    if (!groups)
        return refreshDone();
    const RecommendedFilter f = recommendedFilter();
    QPointer<GroupListsBase> self(this);
    groups->AsyncGetCommentGroupListMore(f.area, f.province, f.city, f.gender, kRecommendedPage,
                                         OLAsyncCallback::initWithCallback([self](const OLAsyncResult& r) {
                                             if (!self)
                                                 return;
                                             if (r.successed())
                                                 self->RefreshData();
                                             self->refreshDone();
                                         }));
}

// Rebuilds from the manager's lists without a request; an event with no result or a failed one
// changes nothing.
void GroupListsBase::OnGroupListChange(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        RefreshData();
}

// The account's area and gender feed the filter, so the recommended groups are asked for again
// rather than redrawn.
void GroupListsBase::onAccountInfoChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        requestRefreshCommentGroupList();
}

void GroupListsBase::onLocationChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        requestRefreshCommentGroupList();
}

CGFloat GroupListsBase::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

UITableViewCell* GroupListsBase::groupCell(UITableView* tableView, const OLGroupPtr& group, bool isComment)
{
    // The cast gives null both for an empty reuse queue and for a cell of another class, so either
    // way a new cell is made.
    auto* cell = qobject_cast<GroupListCell*>(tableView->dequeueReusableCellWithIdentifier(GroupListCell::kIdentifier));
    if (!cell)
        cell = new GroupListCell;
    if (group)
        cell->setGroup(group, isComment);
    return cell;
}

void GroupListsBase::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    bool recommended = false;
    const OLGroupPtr group = groupAt(indexPath, &recommended);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!group || !app)
        return;
    if (recommended) {
        // The group is taken now: by the time the login prompt is done the list may hold other rows.
        QPointer<GroupListsBase> self(this);
        const QString groupId = group->Id();
        app->tryLogin(this, QStringLiteral("登录后就可以查看群信息啦"), QStringLiteral("login_icon_share_anoynm"), [self, groupId] {
            if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); self && app)
                app->showGroupDetail(self, groupId);
        });
        return;
    }
    switch (OLOwnGroupTap(*group)) {
    case OwnGroupTap::Details: app->showGroupDetail(this, group->Id()); break;
    case OwnGroupTap::Chat: app->makeChatGroupId(this, group->Id()); break;
    case OwnGroupTap::Closed: makeToast(view(), QStringLiteral("该群因被多人举报，已关闭"), 1.5, QStringLiteral("bottom")); break;
    case OwnGroupTap::Edit: {
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
        UIViewController* form = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("GroupCreate")) : nullptr;
        if (form && navigationController()) {
            // Set before the push, so the form has the id by the time it appears. The property
            // goes by its name as a string, so the compiler won't notice a rename in the form.
            form->setProperty("editGroupId", group->Id());
            navigationController()->pushViewController(form, true);
        }
        break;
    }
    }
}

bool GroupListsBase::tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    bool recommended = false;
    const OLGroupPtr group = groupAt(indexPath, &recommended);
    return group && !recommended && OLGroupRowDeletable(*group);
}

void GroupListsBase::tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    // Checked again at the commit, because the group's role or state may have changed since the
    // swipe began.
    if (style != UITableViewCellEditingStyleDelete || !tableViewCanEditRowAtIndexPath(tableView, indexPath))
        return;
    bool recommended = false;
    const OLGroupPtr group = groupAt(indexPath, &recommended);
    deleteGroup(group);
    // The list must shrink before the row is deleted, as UITableView checks the row count against
    // the deletion: 5 rows less 1 must be counted as 4.
    m_myGroups.removeOne(group);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
}

void GroupListsBase::deleteGroup(const OLGroupPtr& group)
{
    OLGroupManager* groups = groupManager();
    if (!group || !groups)
        return;
    // The waiting view goes up after the checks, so an early return leaves none behind.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    groups->AsyncDeleteGroup(group->Id(), OLAsyncCallback(this, &GroupListsBase::cbDeleteGroup));
}

void GroupListsBase::cbDeleteGroup(const OLAsyncResult& result)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    if (result.successed())
        RefreshData();
    else
        showError(this, result);
}

void GroupListsBase::btnSettingMyAddr()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    QPointer<GroupListsBase> self(this);
    app->tryLogin(this, QStringLiteral("登录后才可以进行地区修改"), QStringLiteral("login_icon_share_anoynm"), [self] {
        // The user id is read inside the closure, so it is that of the account logged in by then,
        // not at the moment of the tap.
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); self && app)
            app->showBuddyInfo(self, OLOwnUserId());
    });
}

void GroupListsBase::btnCreateGroup() { OLRunGroupCreationGate(this); }

void GroupListsBase::backButtonPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// The view comes back without a parent, so the caller has to add it to its own. BUTTON may be null
// when the caller doesn't need the button.
UIView* GroupListsBase::makeNotice(const QString& text, const QString& title, void (GroupListsBase::*action)(), CGFloat height,
                                   UIButton** button)
{
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    auto* notice = new UIView(CGRect(0, 0, w, height));
    notice->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto* label = new UILabel(CGRect(kMargin, kNoticeTop, w - 2 * kMargin, 2 * kRowIcon + kGap));
    label->setText(text);
    label->setNumberOfLines(2);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(noticeFont());
    label->setTextColor(noticeText());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    notice->addSubview(label);
    UIButton* b = OLGroupLineButton(title);
    // The label ends at kNoticeTop + 2 * kRowIcon + kGap, so the button sits one kGap under it.
    // The width left over is halved: a button 120 wide on a 320 wide screen would start at 100.
    // The flexible margins keep it centred when the width changes.
    b->setFrame(CGRect((w - kNoticeButtonWidth) / 2, kNoticeTop + 2 * kRowIcon + 2 * kGap, kNoticeButtonWidth, kCreateButtonHeight));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    b->addTarget(this, action, UIControlEventTouchUpInside);
    notice->addSubview(b);
    if (button)
        *button = b;
    return notice;
}
