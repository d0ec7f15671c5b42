/*
 * Shows the message box as a filtered copy of the shared message list, with an empty-box tip and a
 * table stacked in one frame. refreshMessageInfoList rebuilds the copy, reloads the table and
 * raises the view that fits; events, appearing and the manager's answers lead back to it. The
 * table callbacks read their rows from that copy, so a row number means something only until the
 * next refresh. Taps, swipes and menu choices just send calls to the manager, and rows change only
 * when a refresh follows.
 */
#include "Share/MessageBoxViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Chat/MessageBoxCell.h"
#include "Common/UIView+Sizes.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLFeedLinks.h"
#include "Share/ShareStyle.h"
#include "Utils/OLAnalytics.h"

namespace {

const QString kPageName = QStringLiteral("P1005消息页面");
const QString kCellId = QStringLiteral("messageBoxCell");
// Notices of other types in the shared list get no row. A type added here also needs a case in
// tableViewDidSelectRowAtIndexPath if a tap should open something; without one the tap only marks
// it read.
const QList<int> kKeptTypes = {600, 601, 606, 608, 609, 620, 625, 630, 655};

// Needs the registry to exist already. The manager it answers may be null, and the callers test
// for that.
OLMessageInfoManager* box() { return OLFactory::GetInstance()->messageInfoManager(); }

} // namespace

MessageBoxViewController::MessageBoxViewController() = default;

// Takes this page off the notification centre, so that a later event does not call into a
// destroyed object.
MessageBoxViewController::~MessageBoxViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void MessageBoxViewController::loadView()
{
    using namespace ShareStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.width();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::background());
    setView(root);

    // The page's own bar: its menu button at the right.
    m_viewBar = new UIView(CGRect(0, 0, w, kMessageBoxBarHeight));
    m_viewBar->setBackgroundColor(messageBoxBarBackground());
    m_viewBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(m_viewBar);
    m_btnMore = new UIButton(CGRect(w - kMessageBoxMenuWidth, 0, kMessageBoxMenuWidth, kMessageBoxBarHeight));
    m_btnMore->setImage(UIImage::imageNamed(QStringLiteral("messagebox_more")), UIControlStateNormal);
    // The flexible left margin keeps the button at the right edge when the bar grows wider.
    m_btnMore->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_viewBar->addSubview(m_btnMore);

    // Shared by the tip page and the table, so whichever is raised covers the other completely
    // while the bar above stays reachable.
    const CGRect below(0, kMessageBoxBarHeight, w, screen.height() - kMessageBoxBarHeight);
    m_viewNoMessage = new UIView(below);
    m_viewNoMessage->setBackgroundColor(OLPalette::background());
    m_viewNoMessage->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_imageviewNoMessageTip = new UIImageView(messageBoxTipImageFrame());
    m_imageviewNoMessageTip->setImage(UIImage::imageNamed(QStringLiteral("messagebox_empty")));
    m_viewNoMessage->addSubview(m_imageviewNoMessageTip);
    // The label spans the full width and centres its text, so it follows a width change by itself.
    // The picture above it has no resizing mask and is centred again in refreshMessageInfoList.
    m_lblNoMessageTip = new UILabel(CGRect(0, CGRectGetMaxY(messageBoxTipImageFrame()) + OLSpacing::kMargin, w, kMessageBoxTipHeight));
    m_lblNoMessageTip->setTextAlignment(NSTextAlignmentCenter);
    m_lblNoMessageTip->setFont(messageBoxTipFont());
    m_lblNoMessageTip->setTextColor(messageBoxTipText());
    m_lblNoMessageTip->setText(QStringLiteral("暂无消息"));
    m_lblNoMessageTip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_viewNoMessage->addSubview(m_lblNoMessageTip);
    root->addSubview(m_viewNoMessage);

    m_tableView = new UITableView(below);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
}

void MessageBoxViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    // The handler ignores what the event carries and reads the whole list again, which is why the
    // contacts' event below can share it.
    OLEventHandler(QLatin1String(OLEventMessageInfoListUpdate)).attachEvent(this, &MessageBoxViewController::onMessageInfoListUpdate);
    // The rows name people as the contacts do: contacts coming in (or renamed) redraw them.
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        buddies->eventBuddyListUpdate().attachEvent(this, &MessageBoxViewController::onMessageInfoListUpdate);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableFooterView(new UIView(CGRect(0, 0, width(m_tableView), 0))); // no separators below the last row
    // What the screens opened from here show as their back button.
    navigationItem()->setBackBarButtonItem(new UIBarButtonItem(QStringLiteral("返回"), UIBarButtonItemStylePlain, this,
                                                               [this](UIBarButtonItem*) {
                                                                   if (navigationController())
                                                                       navigationController()->popViewControllerAnimated(true);
                                                               }));
    m_btnMore->addTarget(this, &MessageBoxViewController::btnMoreClicked, UIControlEventTouchUpInside);
    // Runs last, when the table has its data source and both events are attached, so no change
    // falls between the first reading and the first event.
    refreshMessageInfoList();
}

void MessageBoxViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // Read marks and names may have changed while a chat or another page was in front, so the rows
    // are drawn again on return.
    refreshMessageInfoList();
}

void MessageBoxViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // The same constant is used in viewDidDisappear, so a visit is closed under the name it was
    // opened with.
    OLAnalyticsBeginPage(kPageName);
}

void MessageBoxViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(kPageName);
}

void MessageBoxViewController::onMessageInfoListUpdate(const OLNotification&) { refreshMessageInfoList(); }

void MessageBoxViewController::refreshMessageInfoList()
{
    // The copy is rebuilt from nothing each time and keeps the order of the shared list. Null
    // entries are dropped here, and the loop over the 601 notices in
    // tableViewDidSelectRowAtIndexPath relies on that.
    m_messageInfoList.clear();
    for (const OLMessageInfoPtr& e : OLMessageInfoList::getInstance()->messageInfoList())
        if (e && kKeptTypes.contains(e->type))
            m_messageInfoList << e;
    // Before the view is loaded only the copy is brought up to date, since the table and the tip
    // do not exist yet; viewDidLoad refreshes again.
    if (!isViewLoaded())
        return;
    m_tableView->reloadData();
    if (m_messageInfoList.isEmpty()) {
        // Centred from the page's present width at each refresh: a page 320 wide puts the
        // picture's centre at 160.
        setCenterX(m_imageviewNoMessageTip, width(m_viewNoMessage) / 2);
        m_viewNoMessage->setHidden(false);
        view()->bringSubviewToFront(m_viewNoMessage);
    } else {
        view()->bringSubviewToFront(m_tableView);
        m_viewNoMessage->setHidden(true);
    }
}

NSInteger MessageBoxViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return NSInteger(m_messageInfoList.size());
}

UITableViewCell* MessageBoxViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The cast gives null both when no cell waits for reuse and when it is of another class; a new
    // cell with the same identifier is then made.
    auto* cell = qobject_cast<MessageBoxCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new MessageBoxCell(kCellId);
    // A row past the end of the copy leaves the cell without a new notice, where at() would be out
    // of range.
    if (indexPath.row() < m_messageInfoList.size())
        cell->setMessageInfo(m_messageInfoList.at(int(indexPath.row())));
    // The cell's handler may run after this page is gone, so it holds a guarded pointer instead of
    // this.
    QPointer<MessageBoxViewController> guard(this);
    cell->labelContent->setLinkHandler([guard](const QString& href) {
        if (guard)
            guard->linkPushed(href);
    });
    return cell;
}

CGFloat MessageBoxViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return MessageBoxCell::kRowHeight;
}

void MessageBoxViewController::readEntry(const QString& messageInfoId)
{
    // The empty callback means this page does nothing with the answer itself.
    if (OLMessageInfoManager* manager = box())
        manager->asyncReadMessageInfo(messageInfoId, OLAsyncCallback());
}

void MessageBoxViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // value() gives a null entry for a row that no longer exists, so such a tap ends at the next
    // check.
    const OLMessageInfoPtr entry = m_messageInfoList.value(int(indexPath.row()));
    if (!entry)
        return;
    // A group chat's entry is read with its chat.
    if (entry->type != 625)
        readEntry(entry->messageInfoId);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    switch (entry->type) {
    case 600:
        OLAnalyticsEvent(QStringLiteral("E1024"));
        if (app)
            app->showBuddyInfo(this, entry->friendId);
        break;
    // The tapped notice was already marked above, so the loop skips it. With three 601 notices in
    // the box, a tap on one sends one call above and two here.
    case 601:
        OLAnalyticsEvent(QStringLiteral("E1078"));
        // The service's text notices are read together.
        for (const OLMessageInfoPtr& e : m_messageInfoList)
            if (e->type == 601 && e != entry)
                readEntry(e->messageInfoId);
        if (app)
            app->makeChatUserId(this, entry->friendId);
        break;
    case 606:
        if (app)
            app->showFamilySharePage(this);
        break;
    // The group comes from the attached message, not from friendId; a notice without a message is
    // only marked read.
    case 620:
        if (app && entry->message)
            app->showGroupUserList(this, entry->message->toGroup);
        break;
    // For these two types friendId is passed on as a group's id, while types 600, 601 and 655 pass
    // it as a user's.
    case 625:
    case 630:
        if (app)
            app->makeChatGroupId(this, entry->friendId);
        break;
    case 655:
        if (app)
            app->makeChatUserId(this, entry->friendId);
        break;
    default: break; // 608, 609: the read mark only
    }
}

void MessageBoxViewController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete)
        return;
    // The entry is looked up by row now and deleted by its own id, so a refresh before the answer
    // cannot shift the deletion to another notice.
    const OLMessageInfoPtr entry = m_messageInfoList.value(int(indexPath.row()));
    OLMessageInfoManager* manager = box();
    if (!entry || !manager)
        return;
    // The row goes with the refresh that follows the answer, whatever it is.
    manager->asyncDeleteMessageInfo(entry->messageInfoId, OLAsyncCallback([guard = QPointer<MessageBoxViewController>(this)](const OLAsyncResult&) {
        if (guard)
            guard->refreshMessageInfoList();
    }));
}

void MessageBoxViewController::btnMoreClicked()
{
    OLAnalyticsEvent(QStringLiteral("E1017"));
    // actionSheetClickedButtonAtIndex recognises the choice by these titles, so a changed wording
    // must be changed there too; their order is free.
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("返回"), QString(),
                                    {QStringLiteral("所有消息设为已读"), QStringLiteral("清空消息队列")});
    sheet->setTag(kTagMenu);
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

void MessageBoxViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // The tag ties the answer to this page's menu, and the cancel button ends here without a call.
    if (sheet->tag() != kTagMenu || index == sheet->cancelButtonIndex())
        return;
    const QString title = sheet->buttonTitleAtIndex(index);
    QPointer<MessageBoxViewController> guard(this);
    if (title == QStringLiteral("所有消息设为已读")) {
        OLAnalyticsEvent(QStringLiteral("E1019"));
        if (OLMessageInfoManager* manager = box())
            manager->asyncReadMessageInfoAll(OLAsyncCallback([guard](const OLAsyncResult& r) {
                // Only a success redraws; after a failure the rows stay as they were. This differs
                // from deleting one notice, which refreshes either way.
                if (guard && r.successed())
                    guard->refreshMessageInfoList();
            }));
    } else if (title == QStringLiteral("清空消息队列")) {
        OLAnalyticsEvent(QStringLiteral("E1018"));
        // Nothing is cleared yet: the call to the manager waits for the answer in
        // alertViewClickedButtonAtIndex.
        auto* alert = new UIAlertView(QString(), QStringLiteral("确认要清空所有消息吗?"), this, QStringLiteral("取消"),
                                      {QStringLiteral("确定")});
        alert->setTag(kTagClearAlert);
        alert->show();
    }
}

void MessageBoxViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // Any button other than cancel counts as consent, which holds because the alert has just one
    // other button. Another button would need its own check here.
    if (alert->tag() != kTagClearAlert || index == alert->cancelButtonIndex())
        return;
    if (OLMessageInfoManager* manager = box())
        manager->asyncClearMessageInfo(OLAsyncCallback([guard = QPointer<MessageBoxViewController>(this)](const OLAsyncResult& r) {
            if (guard && r.successed())
                guard->refreshMessageInfoList();
        }));
}

// Passes the link on as it stands in the notice; OLFeedOpenCheckedLink decides what is opened,
// with this page as the screen to open it from.
void MessageBoxViewController::linkPushed(const QString& href) { OLFeedOpenCheckedLink(this, href); }
