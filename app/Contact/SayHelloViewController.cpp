/*
 * Shows a sorted copy of the manager's greetings and takes it anew on load, on each appearance and
 * on each update event, always through initData. Choosing a row or confirming the clear sends a
 * request to the manager and leaves the copy alone. The table reads its rows from m_greetingList,
 * so the list and the table have to be refreshed together. The event subscribed to in viewDidLoad
 * belongs to the manager chosen by then, which is why another one must be set earlier.
 */
#include "SayHelloViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "ContactStyle.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "SayHelloBaseCell.h"
#include "uikit/UIWebImage.h"

#include <algorithm>

using namespace ContactStyle;

SayHelloViewController::SayHelloViewController() = default;

SayHelloViewController::~SayHelloViewController()
{
    // Drops this page's registrations, so that a later notification does not call into a destroyed
    // object.
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

OLGreetingManagerDelegate* SayHelloViewController::greetingManager() const
{
    return m_greetings ? m_greetings : OLFactory::GetInstance()->greetingManager();
}

void SayHelloViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("打招呼"));
    auto* heading = new UIView(CGRectMake(0, 0, view()->bounds().width(), kHeadingHeight));
    // Three margins are taken off: left of the title, between title and button, and right of the
    // button.
    m_titleLabel = new UILabel(CGRectMake(kMargin, 0, heading->frame().width() - 3 * kMargin - kAgreeWidth, kHeadingHeight));
    m_titleLabel->setFont(headingFont());
    m_titleLabel->setTextColor(nameColor());
    heading->addSubview(m_titleLabel);
    m_clearButton = new UIButton(CGRectMake(heading->frame().width() - kMargin - kAgreeWidth, (kHeadingHeight - kAgreeHeight) / 2,
                                            kAgreeWidth, kAgreeHeight));
    m_clearButton->setTitle(QStringLiteral("清除"), UIControlStateNormal);
    m_clearButton->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_clearButton->titleLabel()->setFont(headingFont());
    m_clearButton->addTarget(this, &SayHelloViewController::clearBtnClicked, UIControlEventTouchUpInside);
    heading->addSubview(m_clearButton);
    tableView()->setTableHeaderView(heading);
    tableView()->setRowHeight(kGreetingRowHeight);
    // In UIKit an empty footer keeps the table from drawing separators for empty rows below the
    // last one.
    tableView()->setTableFooterView(new UIView(CGRectZero));
    // The event of the manager shown (a stand-in's own, or the registry's by name).
    if (m_greetings)
        m_greetings->eventGreetingListUpdate().attachEvent(this, &SayHelloViewController::onGreetingListUpdate);
    else
        OLEventHandler(QLatin1String(OLEventGreetingListUpdate)).attachEvent(this, &SayHelloViewController::onGreetingListUpdate);
    // Comes after the heading is built, because initData writes to the title label and the clear
    // button.
    initData();
}

void SayHelloViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    // Rows are filled again on return from a sender's card, so a sender who became a relative
    // meanwhile now shows the mark instead of the agree button.
    initData();
}

void SayHelloViewController::onGreetingListUpdate(const OLNotification&) { initData(); }

OLGreetingList SayHelloViewController::sortConversationDataByTime(OLGreetingList list)
{
    // Null entries go first: the comparison below, the unread count and the row code all use each
    // greeting without checking it.
    list.removeAll(nullptr);
    // The comparison must stay strictly greater, as the sort requires that equal elements compare
    // false. Times 5, 9, 5 become 9, 5, 5, with the two fives in their former order.
    std::stable_sort(list.begin(), list.end(), [](const OLGreetingPtr& a, const OLGreetingPtr& b) { return a->serverTime > b->serverTime; });
    return list;
}

void SayHelloViewController::initData()
{
    OLGreetingManagerDelegate* manager = greetingManager();
    // Without a manager the page shows an empty list. The list is taken even before the view is
    // loaded; the label and button used further down exist only afterwards.
    m_greetingList = sortConversationDataByTime(manager ? manager->greetingList() : OLGreetingList());
    if (!isViewLoaded())
        return;
    tableView()->reloadData();
    // Counts greetings, not senders: two unread greetings and a read one from the same person give
    // 2.
    const auto unread = std::count_if(m_greetingList.cbegin(), m_greetingList.cend(), [](const OLGreetingPtr& g) { return !g->isRead; });
    m_titleLabel->setText(QStringLiteral("收到的招呼（%1）").arg(unread));
    // Depends on the whole list, so greetings that are all read can still be cleared.
    m_clearButton->setHidden(m_greetingList.isEmpty());
}

NSInteger SayHelloViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_greetingList.size(); }

CGFloat SayHelloViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kGreetingRowHeight; }

UITableViewCell* SayHelloViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<SayHelloBaseCell*>(tableView->dequeueReusableCellWithIdentifier(SayHelloBaseCell::kIdentifier));
    if (!cell)
        cell = new SayHelloBaseCell;
    // The table needs a cell in any case, so a row outside the list gets one that is not filled.
    if (indexPath.row() < 0 || indexPath.row() >= m_greetingList.size())
        return cell;
    const OLGreetingPtr g = m_greetingList.at(int(indexPath.row()));
    cell->setGreetingInfo(g);
    // Passes the page's own setting, which may be null; the cell then falls back to the factory's
    // manager itself.
    cell->setGreetingManager(m_greetings);

    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (auto* portrait = qobject_cast<UIImageView*>(cell->viewWithTag(SayHelloBaseCell::kTagPortrait))) {
        // Half the side as radius, together with the clipping, makes the square picture a circle.
        portrait->layer()->setCornerRadius(kPortraitSide / 2);
        portrait->setClipsToBounds(true);
        const UIImage placeholder = UIImage::imageNamed(getDefaultBuddyPortrait());
        // With address A in the greeting and B in the sender's record, B is loaded; if the record
        // has none, A is. A greeting without an address shows the placeholder and skips the
        // lookup.
        QString url = g->portrait;
        // The sender's own record knows the newest portrait.
        const OLBuddyPtr sender = (!url.isEmpty() && buddies) ? buddies->findOrCreateBuddy(g->friendId) : nullptr;
        if (sender && !sender->portrait().isEmpty())
            url = sender->portrait();
        if (url.isEmpty())
            portrait->setImage(placeholder);
        else
            loadImageWithURL(portrait, QUrl(url), placeholder, 0, {}, {});
    }
    if (auto* l = qobject_cast<UILabel*>(cell->viewWithTag(SayHelloBaseCell::kTagName)))
        l->setText(g->name);
    if (auto* l = qobject_cast<UILabel*>(cell->viewWithTag(SayHelloBaseCell::kTagContent)))
        l->setText(g->content);
    // Exactly one of the mark and the agree button is shown. Without a buddy manager the sender
    // counts as not added. Both are set each time, since a reused cell keeps the state of its
    // former row.
    const bool isBuddy = buddies && buddies->getBuddyInList(g->friendId);
    cell->viewWithTag(SayHelloBaseCell::kTagIsBuddy)->setHidden(!isBuddy);
    cell->viewWithTag(SayHelloBaseCell::kTagAgree)->setHidden(isBuddy);
    cell->contentView()->setBackgroundColor(g->isRead ? readRowColor() : unreadRowColor());
    return cell;
}

void SayHelloViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() < 0 || indexPath.row() >= m_greetingList.size())
        return;
    // Taken as a copy before the manager is called: should an update replace the list meanwhile,
    // this row could stand for another greeting, while the card must still open for the chosen
    // sender.
    const QString sender = m_greetingList.at(int(indexPath.row()))->friendId;
    // The read mark's answer is not acted on: the list changes with the manager's update event.
    if (OLGreetingManagerDelegate* manager = greetingManager())
        manager->asyncSetGreetingsReadByUserId(sender, OLAsyncCallback(), nullptr);
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(this, sender);
}

void SayHelloViewController::clearBtnClicked()
{
    // 清除 is passed among the other buttons, which is why the answer is compared with
    // firstOtherButtonIndex.
    auto* sheet = new UIActionSheet(QStringLiteral("是否清除所有招呼"), this, QStringLiteral("取消"), QString(), {QStringLiteral("清除")});
    sheet->setTag(kClearSheetTag);
    UIWindow* window = UIApplication::sharedApplication()->keyWindow();
    // Without a key window the sheet is shown in the page's own view.
    sheet->showInView(window ? static_cast<UIView*>(window) : view());
}

void SayHelloViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // Cancelling ends here too: only the clear button of the sheet with this tag goes on to the
    // manager.
    if (!sheet || sheet->tag() != kClearSheetTag || index != sheet->firstOtherButtonIndex())
        return;
    // The list empties when the manager reports the cleared list.
    if (OLGreetingManagerDelegate* manager = greetingManager())
        manager->asyncClearGreetings(OLAsyncCallback(), nullptr);
}

void SayHelloViewController::backBtnClicked()
{
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
