/*
 * Keeps a paged list of people on screen together with a header that changes height. The table
 * reads only m_list, a copy that refreshData takes from the manager or from the handed sources, so
 * row numbers stay valid while the manager's own list changes. Fetches do not touch the table
 * themselves: both end in cbGetPeople, which stops the drag state and, on success, calls
 * refreshData. viewDidLoad must build the header views first, because refreshData uses them
 * without a null check. The cells show the mask of a person but open pages and chats by friendId.
 */
#include "LocalPeopleViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "BuddyHeaderView.h"
#include "Common/UIView+Sizes.h"
#include "Common/commentHeadView.h"
#include "ContactStyle.h"
#include "Helper/OLLocaitonHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "OrvaleFaceAppDelegate.h"

using namespace ContactStyle;
using namespace ContactStyle::LocalPeople;

LocalPeopleCell::LocalPeopleCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    m_head = new UIImageView(CGRect(kMargin, (kRowHeight - kPortraitSide) / 2, kPortraitSide, kPortraitSide));
    // Half the side as radius turns the square picture into a circle; the clipping set next cuts
    // the image to it.
    m_head->layer()->setCornerRadius(kPortraitSide / 2);
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderColor(Search::portraitBorder());
    m_head->layer()->setBorderWidth(0.5);
    contentView()->addSubview(m_head);
    // A clear button over the portrait takes its taps, so that they never select the row.
    m_headButton = new UIButton(m_head->frame());
    m_headButton->addTarget(this, &LocalPeopleCell::headImageTapped, UIControlEventTouchUpInside);
    contentView()->addSubview(m_headButton);
    // The labels and the chat button start without a size, because their places depend on the row
    // width, which layoutSubviews reads.
    m_name = new UILabel(CGRectZero);
    m_name->setFont(ContactStyle::nameFont());
    m_name->setTextColor(LocalPeople::nameColor());
    contentView()->addSubview(m_name);
    m_content = new UILabel(CGRectZero);
    m_content->setFont(contentFont());
    m_content->setTextColor(contentColor());
    contentView()->addSubview(m_content);
    m_chat = new UIButton(CGRectZero);
    m_chat->setTitle(QStringLiteral("聊天"), UIControlStateNormal);
    m_chat->setTitleColor(chatTitle(), UIControlStateNormal);
    m_chat->titleLabel()->setFont(contentFont());
    // The outer kButtonCap points on each side keep their size when the picture is stretched, so
    // the drawn border is not distorted at the button's size.
    const UIEdgeInsets caps = UIEdgeInsetsMake(kButtonCap, kButtonCap, kButtonCap, kButtonCap);
    m_chat->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line")).resizableImageWithCapInsets(caps),
                               UIControlStateNormal);
    m_chat->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line_down")).resizableImageWithCapInsets(caps),
                               UIControlStateHighlighted);
    m_chat->addTarget(this, &LocalPeopleCell::chatClick, UIControlEventTouchUpInside);
    contentView()->addSubview(m_chat);
}

// Runs again whenever the row's size changes, so the chat button stays at the right edge and the
// texts take what is left.
void LocalPeopleCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    m_chat->setFrame(CGRect(w - kMargin - kChatWidth, (kRowHeight - kChatHeight) / 2, kChatWidth, kChatHeight));
    // Two margins are taken off: one right of the button and one between the texts and the button.
    const CGFloat textW = w - kTextLeft - 2 * kMargin - kChatWidth;
    // The two lines sit around the middle of the row: the name ends 2 points above it and the sign
    // starts 2 points below, which leaves a gap of 4.
    m_name->setFrame(CGRect(kTextLeft, kRowHeight / 2 - 24, textW, 22));
    m_content->setFrame(CGRect(kTextLeft, kRowHeight / 2 + 2, textW, 20));
}

void LocalPeopleCell::setBuddy(const OLBuddyPtr& buddy)
{
    // Stored before the null check, so that after a null buddy both tap handlers find nothing to
    // open and do nothing.
    m_buddy = buddy;
    if (!buddy)
        return;
    m_name->setText(buddy->maskName());
    m_content->setText(buddy->maskSign());
    OLShowBuddyPortrait(m_head, buddy->maskPic(), UIImage::imageNamed(QStringLiteral("contacthead_female_default")));
}

void LocalPeopleCell::headImageTapped()
{
    // The cell is only a view, so it looks up the controller it sits in and passes that on as the
    // page to open from.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_buddy)
        app->showBuddyInfo(::viewController(this), m_buddy->friendId());
}

void LocalPeopleCell::chatClick()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_buddy)
        app->makeChatUserId(::viewController(this), m_buddy->friendId());
}

LocalPeopleViewController::LocalPeopleViewController() = default;

// Ends the observing begun in viewDidLoad, so that no notification is delivered to a destroyed
// page.
LocalPeopleViewController::~LocalPeopleViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// A manager set by hand wins over the registry's. The result can be null, which the callers check.
OLLocalPeopleManager* LocalPeopleViewController::manager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->localPeopleManager();
}

void LocalPeopleViewController::viewDidLoad()
{
    BaseDragTableVC::viewDidLoad();
    setTitle(QStringLiteral("附近的人"));
    // 320 points stand in while the table has no width yet; the flexible width masks below adjust
    // the views later.
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    m_head = new UIView(CGRect(0, 0, w, kHeaderHeight));
    m_head->setClipsToBounds(false);
    m_head->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_addr = commentHeadView::createView(QStringLiteral("  "));
    m_addr->setFrame(CGRect(0, kAreaTop, w, kAreaHeight));
    m_addr->setBackgroundColor(areaBackground());
    m_addr->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Index 0 puts the area view behind the prompt, which is added after it.
    m_head->insertSubviewAtIndex(m_addr, 0);
    m_prompt = new UILabel(CGRect(kMargin, kPromptTop, w - 2 * kMargin, 2 * ContactStyle::kHeadingHeight));
    auto* prompt = static_cast<UILabel*>(m_prompt);
    prompt->setText(QStringLiteral("还没有附近的人\n选择你所在的地区，看看身边的人吧"));
    prompt->setNumberOfLines(2);
    prompt->setTextAlignment(NSTextAlignmentCenter);
    prompt->setFont(promptFont());
    prompt->setTextColor(promptColor());
    m_prompt->setHidden(true);
    m_prompt->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_head->addSubview(m_prompt);
    tableView()->setTableHeaderView(m_head);
    // An empty footer keeps a plain table from drawing separator lines for rows that do not exist.
    tableView()->setTableFooterView(new UIView(CGRectZero));
    OLEventHandler(QLatin1String(OLEventAccountInfoChanged)).attachEvent(this, &LocalPeopleViewController::onLocationChanged);
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &LocalPeopleViewController::onLocationChanged);
    OLEventHandler(QStringLiteral("ol.event.location.geo.update")).attachEvent(this, &LocalPeopleViewController::onLocationChanged);
    // Shows what the manager already holds at once; the fetch after it replaces that when its
    // answer comes.
    refreshData();
    asyncRefreshData();
}

void LocalPeopleViewController::onLocationChanged(const OLNotification& n)
{
    // Only a result that reports failure is skipped. A notification that carries no object counts
    // as a change and fetches again.
    if (n.object() && !n.object()->successed())
        return;
    asyncRefreshData();
}

void LocalPeopleViewController::asyncRefreshData()
{
    // Handed people must not be replaced by an answer from the service, so no request is sent.
    if (m_sources.people)
        return;
    if (OLLocalPeopleManager* m = manager())
        m->asyncGetPeopleListRefresh(kPageSize, OLAsyncCallback(this, &LocalPeopleViewController::cbGetPeople), nullptr);
}

void LocalPeopleViewController::asyncGetPeopleMore(int count)
{
    // No request means no callback, so the pull-up state has to be ended here.
    if (m_sources.people)
        return refreshDone();
    if (OLLocalPeopleManager* m = manager())
        m->asyncGetPeopleListMore(count, OLAsyncCallback(this, &LocalPeopleViewController::cbGetPeople), nullptr);
}

void LocalPeopleViewController::cbGetPeople(const OLAsyncResult& result)
{
    // Comes before the success check, so that the pull state ends after a failure too. A failed
    // fetch leaves the old rows in place.
    refreshDone();
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared()) {
            const OLError error = result.error();
            app->handleUIError(this, &error);
        }
        return;
    }
    refreshData();
}

// Takes a new copy of the list and fits the header to it. The handed sources go first, then the
// manager and the account; without either, the list or the area is empty.
void LocalPeopleViewController::refreshData()
{
    OLLocalPeopleManager* m = manager();
    m_list = m_sources.people ? m_sources.people() : m ? m->getLocalPeopleList() : QList<OLBuddyPtr>();
    const OLAccountPtr me = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    const QString area = m_sources.ownArea ? m_sources.ownArea() : me ? me->areaCode() : QString();
    // Both must be empty. No people but a known area keeps the header at 50 points with the prompt
    // hidden; no people and no area gives 500 points and shows the prompt.
    m_empty = m_list.isEmpty() && area.isEmpty();
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : m_head->frame().width();
    m_head->setFrame(CGRect(0, 0, w, m_empty ? kEmptyHeaderHeight : kHeaderHeight));
    m_prompt->setHidden(!m_empty);
    // The table takes the header's height when the header is assigned, so it is set again after
    // the frame change; otherwise the rows would stay at the old offset.
    tableView()->setTableHeaderView(m_head);
    tableView()->reloadData();
}

NSInteger LocalPeopleViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_list.size(); }

CGFloat LocalPeopleViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

UITableViewCell* LocalPeopleViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The cast gives null when there is no cell to reuse, and a new one is made then.
    auto* cell = qobject_cast<LocalPeopleCell*>(tableView->dequeueReusableCellWithIdentifier(LocalPeopleCell::kIdentifier));
    if (!cell)
        cell = new LocalPeopleCell;
    if (indexPath.row() >= 0 && indexPath.row() < m_list.size())
        cell->setBuddy(m_list.at(int(indexPath.row())));
    return cell;
}

void LocalPeopleViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // The row as shown; the manager's list may have changed since.
    if (indexPath.row() < 0 || indexPath.row() >= m_list.size())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeChatUserId(this, m_list.at(int(indexPath.row()))->friendId());
}
