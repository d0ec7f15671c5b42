/*
 * Shows the conversation manager's list as table rows and keeps two header badges up to date.
 * viewDidLoad builds the views, attaches the event handlers and does the first fill; after that,
 * events drive the screen. A conversation update rebuilds and sorts m_conversationList through
 * initData, while a buddy change only redraws the rows. The table callbacks index that list by
 * row, so a tap or a delete acts on the order last loaded. Deleting is asynchronous and leaves the
 * list alone; only its failure is handled here.
 */
#include "ConversationListViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/CustomMethod.h"
#include "Common/MarkupParser.h"
#include "Common/UIView+BadgeView.h"
#include "Contact/SayHelloViewController.h"
#include "ConversationBaseCell.h"
#include "ConversationStyle.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIWebImage.h"

#include <algorithm>

namespace {

// A button of the navigation bar; BADGEROOM widens it at its right, where an unread count stands beside the title.
UIButton* headerButton(const QString& title, CGFloat badgeRoom = 0)
{
    // With a badge room of 26 the button is 82 wide, and the equal right inset keeps the title
    // centred in the first 56.
    auto* b = new UIButton(CGRectMake(0, 0, ConversationStyle::kHeaderButtonWidth + badgeRoom, ConversationStyle::kHeaderButtonHeight));
    b->setContentEdgeInsets(UIEdgeInsetsMake(0, 0, 0, badgeRoom));
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    b->titleLabel()->setFont(ConversationStyle::barButtonFont());
    return b;
}

} // namespace

ConversationListViewController::ConversationListViewController() = default;

ConversationListViewController::~ConversationListViewController()
{
    // The handlers are bound to this object, so its registrations must end before it is gone.
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

void ConversationListViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("对话"));
    m_sayHelloButton = headerButton(QStringLiteral("打招呼"), ConversationStyle::kHeaderBadgeRoom);
    m_sayHelloButton->addTarget(this, &ConversationListViewController::sayHelloButtonClicked, UIControlEventTouchUpInside);
    m_shareButton = headerButton(QStringLiteral("分享"));
    m_shareButton->addTarget(this, &ConversationListViewController::btnShareClicked, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(m_sayHelloButton));
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(m_shareButton));

    // Shortens attaching a member function to an event known by its name; the buddy event below
    // comes from its manager instead.
    const auto attach = [this](const char* name, void (ConversationListViewController::*handler)(const OLNotification&)) {
        OLEventHandler(QLatin1String(name)).attachEvent(this, handler);
    };
    attach(OLEventConversationListUpdate, &ConversationListViewController::onConversationUpdate);
    // Without a buddy manager the screen still works, but no buddy change redraws it.
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        buddies->eventBuddysInfoChanged().attachEvent(this, &ConversationListViewController::onBuddysInfoChanged);
    attach(OLEventGreetingListUpdate, &ConversationListViewController::onGreetingListUpdate);
    attach(OLEventShareCommonNew, &ConversationListViewController::onShareCommonNew);
    attach(OLEventRealTimeCommentUpdate, &ConversationListViewController::onRealTimeCommentUpdate);
    tableView()->setRowHeight(ConversationStyle::kRowHeight);
    const CGFloat w = tableView()->bounds().width();
    m_emptyLabel = new UILabel(CGRect(OLSpacing::kLarge, ConversationStyle::kEmptyTop, w - 2 * OLSpacing::kLarge,
                                      ConversationStyle::kEmptyHeight));
    m_emptyLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_emptyLabel->setNumberOfLines(0);
    m_emptyLabel->setTextAlignment(NSTextAlignmentCenter);
    m_emptyLabel->setFont(ConversationStyle::emptyFont());
    m_emptyLabel->setTextColor(ConversationStyle::emptyColor());
    m_emptyLabel->setText(QStringLiteral("还没有任何对话\n给亲友发一条消息吧，对话会出现在这里"));
    // Stays hidden until initData has looked at the list, so the text does not claim an empty list
    // too early.
    m_emptyLabel->setHidden(true);
    tableView()->addSubview(m_emptyLabel);
    // Needs the table and m_emptyLabel in place, since it reloads the one and shows or hides the
    // other.
    initData();
    // Called by hand with a blank notification to count the greetings already there; otherwise the
    // badge would wait for the next greeting event.
    onGreetingListUpdate(OLNotification());
    // An empty footer is the usual UIKit way to stop separator lines from being drawn below the
    // last row.
    tableView()->setTableFooterView(new UIView(CGRectZero));
}

void ConversationListViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    // viewDidLoad does not set the share badge, so this gives it its first state and rereads it on
    // each return to the screen.
    showShareButtonBadge();
}

OLConversationManagerDelegate* ConversationListViewController::conversationManager() const
{
    // An injected manager wins. Otherwise the registry is asked on each call, and callers check
    // the result for null.
    return m_conversations ? m_conversations : OLFactory::GetInstance()->conversationManager();
}

OLGreetingManagerDelegate* ConversationListViewController::greetingManager() const
{
    return m_greetings ? m_greetings : OLFactory::GetInstance()->greetingManager();
}

void ConversationListViewController::initData()
{
    OLConversationManagerDelegate* manager = conversationManager();
    // Null entries are dropped here, which is why the row methods use a conversation without
    // checking it. With no manager the list ends up empty and the empty label shows.
    QList<std::shared_ptr<OLConversation>> list;
    if (manager)
        for (const auto& c : manager->conversationList())
            if (c)
                list.append(c);
    // Newest first. Being stable, the sort leaves conversations with equal times in the manager's
    // order, so they do not swap places between reloads.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->messageServerTime() > b->messageServerTime(); });
    m_conversationList = list;
    // A call before the view loads only stores the list; viewDidLoad calls initData again and
    // fills the table then.
    if (isViewLoaded())
        tableView()->reloadData();
    if (m_emptyLabel)
        m_emptyLabel->setHidden(!m_conversationList.isEmpty());
}

void ConversationListViewController::onConversationUpdate(const OLNotification&) { initData(); }

// Buddies are looked up as each row is filled, so a redraw picks up new names and portraits
// without rebuilding or sorting the list.
void ConversationListViewController::onBuddysInfoChanged(const OLNotification&) { tableView()->reloadData(); }

void ConversationListViewController::onGreetingListUpdate(const OLNotification&)
{
    OLGreetingManagerDelegate* manager = greetingManager();
    int unread = 0;
    if (manager)
        for (const OLGreetingPtr& g : manager->greetingList())
            if (g && !g->isRead)
                ++unread;
    // With nothing unread a null string is passed instead of "0", so the button shows no count.
    setBadgeValue(m_sayHelloButton, unread > 0 ? QString::number(unread) : QString());
}

void ConversationListViewController::sayHelloButtonClicked()
{
    UINavigationController* nav = navigationController();
    auto* page = qobject_cast<SayHelloViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Contact"))->instantiateViewControllerWithIdentifier(QStringLiteral("SayHelloView")));
    if (!nav || !OL_SOFT_ASSERT(page))
        return;
    // Passes on m_greetings itself, which is null when none was injected, not the registry's
    // manager that greetingManager() would fall back to.
    page->setGreetingManager(m_greetings);
    nav->pushViewController(page, true);
}

void ConversationListViewController::onShareCommonNew(const OLNotification&) { showShareButtonBadge(); }

void ConversationListViewController::onRealTimeCommentUpdate(const OLNotification&) { showShareButtonBadge(); }

void ConversationListViewController::showShareButtonBadge()
{
    if (!m_shareButton)
        return;
    auto* tabs = qobject_cast<MainViewController*>(tabBarController());
    const OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    // Either source is enough. A missing tab controller or share manager counts as having no news,
    // so the screen also works outside the main tabs.
    const bool news = (tabs && tabs->hasNewShare()) || (shares && shares->countUnreadRealTimeComment() > 0);
    if (news)
        setBadgeValue(m_shareButton, QStringLiteral(""), 1);
    else
        setBadgeValue(m_shareButton, QString());
}

// Negative lengths count as 0. Examples: 75 gives "01:15", 3725 gives "01:02:05" and 90061 gives
// "1天 01:01:01".
QString ConversationListViewController::formatTimeSec2String(qint64 s)
{
    s = qMax<qint64>(0, s);
    const qint64 h = (s / 3600) % 24, m = (s / 60) % 60, r = s % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Tested before the hours, because h wraps at 24: exactly 86400 seconds has h == 0 and would
    // otherwise read "00:00". The first arg() fills %1, the second the three places left.
    if (s >= 86400)
        return QStringLiteral("%1天 %2:%3:%4").arg(s / 86400).arg(two(h), two(m), two(r));
    if (h == 0)
        return two(m) + QLatin1Char(':') + two(r);
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

// The content matters only for type 1, the two call lengths (10 and 51) and unknown types, which
// show it as it stands; the other types have fixed words. Type 51 with "3725" gives "视频通话
// 01:02:05".
QString ConversationListViewController::summaryOf(int type, const QString& content)
{
    switch (type) {
    case 1:
        // Markup goes first, so the emoticon step works on plain text.
        return CustomMethod::bracketedEmoticonNames(MarkupParser::plainText(content));
    case 2:
        return QStringLiteral("图片留言");
    case 3:
        return QStringLiteral("视频留言");
    case 4:
        return QStringLiteral("语音留言");
    case 8:
        return QStringLiteral("你已经是我的好友啦！");
    case 9:
    case 11:
    case 12:
        return QStringLiteral("语音通话未接通");
    case 10:
        // The content is the call's length in seconds as decimal text. toLongLong gives 0 for
        // anything that is not a number, which then reads "00:00".
        return QStringLiteral("语音通话 ") + formatTimeSec2String(content.toLongLong());
    case 50:
        return QStringLiteral("视频通话");
    case 51:
        return QStringLiteral("视频通话 ") + formatTimeSec2String(content.toLongLong());
    case 52:
    case 53:
        return QStringLiteral("视频通话未接通");
    default:
        return content;
    }
}

QString ConversationListViewController::timeTextOf(qint64 serverMs, const QDateTime& now)
{
    // The cuts below depend on this fixed-width format: characters 0 to 7 are the date and 9 to 13
    // the hour and minute. "25-12-17 09:05:30" becomes "09:05" on that same day and "25-12-17" on
    // any other. The message time is turned into local time, so now should be local too.
    const QString format = QStringLiteral("yy-MM-dd HH:mm:ss");
    const QString message = QDateTime::fromSecsSinceEpoch(serverMs / 1000).toString(format);
    const QString today = now.toString(format);
    return message.left(8) == today.left(8) ? message.mid(9, 5) : message.left(8);
}

NSInteger ConversationListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return m_conversationList.size();
}

CGFloat ConversationListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return ConversationStyle::kRowHeight;
}

UITableViewCell* ConversationListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView,
                                                                                 const NSIndexPath& indexPath)
{
    // A reused cell still carries its former row's content, so the steps below also set the empty
    // cases, such as the placeholder portrait and a cleared badge.
    auto* cell = qobject_cast<ConversationBaseCell*>(tableView->dequeueReusableCellWithIdentifier(ConversationBaseCell::kIdentifier));
    if (!cell)
        cell = new ConversationBaseCell;
    // The table must get a cell even for a row outside the list, so it is returned unfilled.
    if (indexPath.row() < 0 || indexPath.row() >= m_conversationList.size())
        return cell;
    const std::shared_ptr<OLConversation> c = m_conversationList.at(int(indexPath.row()));
    // The portrait button takes the peer from here; without this, a tap would do nothing or open
    // the former row's peer.
    cell->setConversationInfo(c);

    auto* portrait = qobject_cast<UIImageView*>(cell->viewWithTag(ConversationBaseCell::kTagPortrait));
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr buddy = buddies ? buddies->findBuddy(c->friendId()) : nullptr;
    if (portrait) {
        // Half the width, 25 for a portrait of 50, makes the corners a circle once clipping is on.
        portrait->layer()->setCornerRadius(portrait->frame().width() / 2);
        portrait->setClipsToBounds(true);
        const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
        QString url = c->friendPortrait();
        if (!url.isEmpty() && buddy && !buddy->portrait().isEmpty())
            url = buddy->portrait();
        if (url.isEmpty())
            portrait->setImage(placeholder);
        else
            loadImageWithURL(portrait, QUrl(url), placeholder, 0, {}, {});
    }
    // The name is the first non-empty of the buddy's alias, the buddy's name, the conversation's
    // friend name and the friend id.
    QString name = c->friendName().isEmpty() ? c->friendId() : c->friendName();
    if (buddy)
        name = !buddy->alias().isEmpty() ? buddy->alias() : !buddy->name().isEmpty() ? buddy->name() : name;
    if (auto* l = qobject_cast<UILabel*>(cell->viewWithTag(ConversationBaseCell::kTagName)))
        l->setText(name);
    if (auto* l = qobject_cast<UILabel*>(cell->viewWithTag(ConversationBaseCell::kTagSummary)))
        l->setText(summaryOf(c->messageType(), c->messageContent()));
    if (auto* l = qobject_cast<UILabel*>(cell->viewWithTag(ConversationBaseCell::kTagTime)))
        l->setText(timeTextOf(c->messageServerTime(), UIClock::currentDateTime()));
    if (UIView* badge = cell->viewWithTag(ConversationBaseCell::kTagBadge)) {
        const int unread = c->messageUnreadCount();
        // A count below 1 passes a null string, which clears the badge a reused cell may still
        // have.
        setBadgeValue(badge, unread >= 1 ? QString::number(unread) : QString(), 8);
    }
    return cell;
}

void ConversationListViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() < 0 || indexPath.row() >= m_conversationList.size())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeChatUserId(this, m_conversationList.at(int(indexPath.row()))->friendId());
}

QString ConversationListViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*,
                                                                                                     const NSIndexPath&)
{
    return QStringLiteral("删除");
}

void ConversationListViewController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style,
                                                                 const NSIndexPath& indexPath)
{
    // The row is checked against the current list, which an update event may have shortened since
    // the table was drawn.
    if (style != UITableViewCellEditingStyleDelete || indexPath.row() < 0 || indexPath.row() >= m_conversationList.size())
        return;
    OLConversationManagerDelegate* manager = conversationManager();
    if (!manager)
        return;
    OLError error;
    // Held as its own copy, since an update event replaces m_conversationList.
    const QString friendId = m_conversationList.at(int(indexPath.row()))->friendId();
    // When the manager refuses at once, its error goes by hand to the handler that also takes the
    // later result, so both kinds of failure end in the same alert.
    if (!manager->asyncDeleteConversation(
            friendId, OLAsyncCallback(this, &ConversationListViewController::asyncDeleteHistoryCallback), &error))
        asyncDeleteHistoryCallback(OLAsyncResult(QVariant(), false, error));
}

void ConversationListViewController::asyncDeleteHistoryCallback(const OLAsyncResult& result)
{
    if (result.successed())
        return;
    auto* alert = new UIAlertView(QStringLiteral("提示"), result.error().getDescription(), nullptr, QStringLiteral("确定"), {});
    alert->show();
}
