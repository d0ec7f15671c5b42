/*
 * Shows one user's relatives as a grouped table and keeps it current as buddy and blacklist events
 * arrive. Every change of the rows goes through updateBuddyList, which picks the source, filters
 * it, groups it and stores the result in m_tableList; the table callbacks then read only that
 * list, by section and row. refreshData adds the title, the fetch for another user and the tip
 * check around it. The user, the names and the flags should be set before the view loads, because
 * viewDidLoad builds the header from them and ends in refreshData.
 */
#include "RelationshipListViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Contact/ContactListViewController.h"
#include "Manager/Model/OLBuddyOrder.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "NoFamilyTipViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "RelationshipCell.h"
#include "RelationshipListStyle.h"
#include "Utils/OLAnalytics.h"

using namespace RelationshipStyle;

namespace {
// Used for both the begin and the end of the page, so that the two analytics records carry the
// same name.
const QString kPageName = QStringLiteral("P1049主态/客态亲友列表页面");

// Also rejects null, so the entries kept by updateBuddyList can be dereferenced without another
// test while they are sorted and drawn.
bool listed(const OLBuddyPtr& b)
{
    return b && (b->relationType() == OLBuddy::RelationRelative || b->relationType() == OLBuddy::RelationTV);
}

bool holdsType(const QList<OLBuddyPtr>& list, int type)
{
    return std::any_of(list.begin(), list.end(), [type](const OLBuddyPtr& b) { return b && b->relationType() == type; });
}
} // namespace

RelationshipListViewController::RelationshipListViewController() = default;

RelationshipListViewController::~RelationshipListViewController()
{
    // Sent when the screen is destroyed, not each time it disappears.
    OLAnalyticsEvent(QStringLiteral("E1264"));
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

// Subscribes first, then builds the table, and loads the data last, because the reload at the end
// of updateBuddyList needs m_tableView to exist.
void RelationshipListViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager()) {
        buddies->eventBuddyListUpdate().attachEvent(this, &RelationshipListViewController::buddyListUpdate);
        buddies->eventBuddysInfoChanged().attachEvent(this, &RelationshipListViewController::buddyListUpdate);
    }
    if (OLBlackListManager* black = OLFactory::GetInstance()->blackListManager())
        black->eventBlackListChanged().attachEvent(this, &RelationshipListViewController::blackListChanged);
    // The login status is read and nothing more is done with it.
    if (OLLoginManager* login = OLFactory::GetInstance()->loginManager())
        login->eventLoginStatuschanged().attachBlock([](const OLNotification&) {}, this);

    const CGRect bounds = view()->bounds();
    m_tableView = new UITableView(bounds, UITableViewStylePlain);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(kListRowHeight);
    m_tableView->setSectionIndexColor(listIndexText());
    // A footer of zero height: in UIKit this keeps a plain table from drawing separator lines for
    // empty rows below the last one.
    m_tableView->setTableFooterView(new UIView(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), 0)));
    // The flag is read only here, so changing it after the view has loaded neither adds nor
    // removes the header. Without the header m_btnAddFamily stays null.
    if (m_showAddFamilyView) {
        auto* header = new UIView(CGRect(0, 0, bounds.width(), kListAddHeaderHeight));
        header->setBackgroundColor(listAddBackground());
        header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_btnAddFamily = new UIButton(CGRect(0, 0, bounds.width(), kListAddHeaderHeight));
        m_btnAddFamily->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_btnAddFamily->setTitle(QStringLiteral("添加亲友"), UIControlStateNormal);
        m_btnAddFamily->setTitleColor(listAddTitle(), UIControlStateNormal);
        m_btnAddFamily->titleLabel()->setFont(listAddFont());
        m_btnAddFamily->addTarget(this, &RelationshipListViewController::btnAddFamilyPressed, UIControlEventTouchUpInside);
        header->addSubview(m_btnAddFamily);
        m_tableView->setTableHeaderView(header);
    }
    view()->addSubview(m_tableView);
    initBackButton(this);
    refreshData();
}

void RelationshipListViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kPageName);
}

void RelationshipListViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kPageName);
}

// Without a logged-in account the answer is false, so the screen then takes the path for another
// user's list.
bool RelationshipListViewController::isSelf() const
{
    const OLAccountPtr account = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    return account && account->userId() == m_userID;
}

// The manager's list unfiltered, with relation types that the table does not show; callers test
// the type themselves. Without a manager it is empty.
QList<OLBuddyPtr> RelationshipListViewController::ownBuddies() const
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    return buddies ? buddies->buddyList() : QList<OLBuddyPtr>();
}

// Draws what is already known before asking for more, so another user's list can appear at once
// and is drawn again when the fetch answers.
void RelationshipListViewController::refreshData()
{
    updateBuddyList();
    if (!isSelf()) {
        // The null error argument means that a request which fails to start is not reported; the
        // rows drawn above simply stay.
        if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
            buddies->asyncGetRelationBuddyList(m_userID, OLAsyncCallback(this, &RelationshipListViewController::cbAsyncGetContact), nullptr);
    }
    // The fixed title wins over the display name, and the display name over the default. With no
    // fixed title and the name "Anna" the result is "Anna的亲友录".
    if (!m_fixedTitle.isEmpty())
        setTitle(m_fixedTitle);
    else
        setTitle(m_userDisplayName.isEmpty() ? QStringLiteral("我的亲友录") : QStringLiteral("%1的亲友录").arg(m_userDisplayName));
    checkShowNoFamilyTip();
}

// Runs the same way for success and failure: the outcome is ignored and the rows are read again
// from the manager, which holds whatever relatives are known by then.
void RelationshipListViewController::cbAsyncGetContact(const OLAsyncResult&) { updateBuddyList(); }

void RelationshipListViewController::updateBuddyList()
{
    const bool self = isSelf();
    QList<OLBuddyPtr> source;
    if (self) {
        source = ownBuddies();
    } else if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager()) {
        // Relatives that have not been fetched yet come back as no value and are shown as an empty
        // table.
        source = buddies->getRelationBuddyList(m_userID).value_or(QList<OLBuddyPtr>());
    }
    QList<OLBuddyPtr> kept;
    std::copy_if(source.begin(), source.end(), std::back_inserter(kept), listed);
    m_buddyListGroup = sortBuddyList(kept, self);
    m_tableList = m_buddyListGroup;
    // refreshData and updateBuddyList are public and may run before the view has loaded; the rows
    // are then stored and the table picks them up later.
    if (m_tableView)
        m_tableView->reloadData();
}

// Sorts once and then splits, so the televisions and the others each keep the order by name. For
// the own list, two relatives and a television give the " " section with the television, followed
// by the relatives' letter groups. For another user the televisions stay among the rest and are
// grouped by letter.
ContactGroupList RelationshipListViewController::sortBuddyList(const QList<OLBuddyPtr>& buddies, bool isSelf)
{
    const QList<OLBuddyPtr> sorted = OLBuddySortByOrderName(buddies);
    QList<OLBuddyPtr> televisions, rest;
    for (const OLBuddyPtr& b : sorted)
        (isSelf && b->relationType() == OLBuddy::RelationTV ? televisions : rest).append(b);
    // The contact list's lettered groups, "#" last; nobody is left out here.
    ContactGroupList groups = ContactListViewController::sortBuddyList(rest, [](const OLBuddy&) { return false; });
    // Added only when there is something to put in it, so a list without a television does not
    // start with an empty section.
    if (!televisions.isEmpty())
        groups.prepend(ContactGroup{QStringLiteral(" "), televisions});
    return groups;
}

// --- The tip

bool RelationshipListViewController::checkBindTV() const { return holdsType(ownBuddies(), OLBuddy::RelationTV); }

// Like checkBindTV, this looks at the logged-in user's buddies even while the screen lists someone
// else.
bool RelationshipListViewController::checkConfirmedBuddy() const { return holdsType(ownBuddies(), OLBuddy::RelationRelative); }

bool RelationshipListViewController::isMyBuddy(const QString& userId) const
{
    const QList<OLBuddyPtr> own = ownBuddies();
    return std::any_of(own.begin(), own.end(), [&userId](const OLBuddyPtr& b) { return listed(b) && b->friendId() == userId; });
}

// The view leaves the screen at once, but the controller is deleted only when control returns to
// the event loop, so a tip that is still running one of its own handlers is not destroyed under
// it. The pointer is cleared by hand because a QPointer would keep pointing at the tip until that
// deletion.
void RelationshipListViewController::removeTip()
{
    if (!m_noFamilyTipVC)
        return;
    m_noFamilyTipVC->view()->removeFromSuperview();
    m_noFamilyTipVC->deleteLater();
    m_noFamilyTipVC = nullptr;
}

// Does nothing unless the creator asked for the tip. An existing tip is dropped in both outcomes,
// and a fresh one is built if it is still needed, so repeated events never stack two tips.
void RelationshipListViewController::checkShowNoFamilyTip()
{
    if (!m_showNoFamilyTip)
        return;
    if (checkBindTV() || checkConfirmedBuddy()) {
        removeTip();
        return;
    }
    removeTip();
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
    // A missing storyboard, an unknown identifier or a controller of another class all end as
    // null, and the list is then left without a tip.
    auto* tip = story ? qobject_cast<NoFamilyTipViewController*>(
                            story->instantiateViewControllerWithIdentifier(QStringLiteral("NoFamilyTipViewController")))
                      : nullptr;
    if (!OL_SOFT_ASSERT(tip))
        return;
    // The QObject parent makes the list own the tip, so the tip is destroyed with it; setParentVC
    // only records the controller whose screen the tip lies on.
    tip->setParent(this);
    tip->setParentVC(this);
    m_noFamilyTipVC = tip;
    tip->view()->setFrame(view()->bounds());
    tip->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tip->view());
    view()->bringSubviewToFront(tip->view());
}

// --- Events and actions

void RelationshipListViewController::buddyListUpdate(const OLNotification&)
{
    // A change of the buddies can bring the first relative or television or take away the last, so
    // the tip is judged again along with the rows. The blacklist handler below refreshes the rows
    // alone.
    checkShowNoFamilyTip();
    updateBuddyList();
}

void RelationshipListViewController::blackListChanged(const OLNotification&) { updateBuddyList(); }

void RelationshipListViewController::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void RelationshipListViewController::btnAddFamilyPressed()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    // The block may run after a login that outlasts this screen. The guarded pointer turns null if
    // the list is destroyed meanwhile, and nothing is opened then.
    QPointer<RelationshipListViewController> self(this);
    app->tryLogin(this, QStringLiteral("登录后就可以分享照片和视频给你的亲友啦"), QStringLiteral("Visitor_Share"), [self] {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && self)
            a->showAddRelatives(self);
    });
}

// Both a tapped row and a cell's relationship action arrive here, since each cell has this screen
// as its delegate; the choice is passed on to the creator's delegate if there is one.
void RelationshipListViewController::onSelectBuddy(const OLBuddyPtr& buddy)
{
    if (m_delegate)
        m_delegate->onSelectBuddy(buddy);
}

// --- Table

NSInteger RelationshipListViewController::numberOfSectionsInTableView(UITableView*) { return m_tableList.size(); }

NSInteger RelationshipListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    // A section outside the list counts as having no rows.
    return section >= 0 && section < m_tableList.size() ? m_tableList[section].contactList.size() : 0;
}

UITableViewCell* RelationshipListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<RelationshipCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new RelationshipCell(kCellIdentifier);
    const OLBuddyPtr& b = m_tableList[indexPath.section()].contactList[indexPath.row()];
    cell->setDelegate(this);
    // Set before setBuddy, which reads the flag while it fills the row. The test scans the own
    // buddies once for each cell that is prepared.
    cell->setShowVideoTalkButton(isMyBuddy(b->friendId()));
    cell->setBuddy(b);
    return cell;
}

CGFloat RelationshipListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kListRowHeight; }

// Header heights, header titles and the letter index are all derived from m_tableList, so they
// agree with the sections that the row callbacks use.
CGFloat RelationshipListViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderHeight(m_tableList, section, kListSectionHeaderHeight);
}

QString RelationshipListViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderTitle(m_tableList, section);
}

QStringList RelationshipListViewController::sectionIndexTitlesForTableView(UITableView*) { return ContactGroupIndexTitles(m_tableList); }

NSInteger RelationshipListViewController::tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger)
{
    return ContactGroupSectionForIndexTitle(m_tableList, title, -1);
}

// Runs before the selection itself, so selectedBuddy() already gives the new row when the delegate
// hears of it. Returning the same path lets the selection go ahead.
NSIndexPath RelationshipListViewController::tableViewWillSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    m_selectedBuddy = m_tableList[indexPath.section()].contactList[indexPath.row()];
    return indexPath;
}

void RelationshipListViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Held by value rather than by reference into m_tableList, because the delegate called next
    // could cause the list to be rebuilt.
    const OLBuddyPtr buddy = m_tableList[indexPath.section()].contactList[indexPath.row()];
    onSelectBuddy(buddy);
    // A television is still reported to the delegate above, but it opens no profile and sends no
    // E1266.
    if (m_showFamilyDetail && buddy->relationType() != OLBuddy::RelationTV) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showBuddyInfo(this, buddy->friendId());
        OLAnalyticsEvent(QStringLiteral("E1266"));
    }
    // Clears the highlight, so the row is not left selected when the user comes back to the list.
    tableView->deselectRowAtIndexPath(indexPath, true);
}
