/*
 * Runs a chat screen for one peer or one group, as m_forGroup says. viewDidLoad builds the table
 * and input bar and then a message handler; sends and page requests go to the handler, and its
 * answers return through the on... callbacks. Those wrap messages into rows of m_messageList,
 * oldest first, work out the time bars and reload the table, which reads the list by index, so a
 * change to the list needs a reload. The layout depends on two shared values: m_viewTop, the
 * header or banner above the rows, and m_keyboardTop, which is 0 while the input area is down.
 */
#include "GroupVC.h"

#include "Chat/ChatStyle.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "AnonyChatTipViewController.h"
#include "Common/BaseViewController.h"
#include "Common/MsgVoiceManager.h"
#include "Common/NSString+UI.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QBuffer>
#include <QFile>
#include <QTimeZone>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QSet>
#include <QUuid>

namespace {
constexpr CGFloat kInputBar = ChatStyle::kGroupInputBarHeight;

// Empty when there is no config manager. Callers test for that before comparing with m_toID, so a
// missing setting cannot pass for a match.
QString serviceTeam()
{
    const OLFactory* f = OLFactory::GetInstance();
    return f->configManager() ? f->configManager()->serverConfig().velotaTeam() : QString();
}

bool isWeb(const QString& s)
{
    const QUrl u(s);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) && !u.host().isEmpty();
}
} // namespace

GroupVC::GroupVC() = default;

// Undoes the attachments made in viewDidLoad. The managers belong to the factory and not to this
// screen, so an event raised later would otherwise call into a destroyed object. Whatever is
// attached there needs its detach here.
GroupVC::~GroupVC()
{
    if (OLFactory* f = OLFactory::GetInstance()) {
        if (f->callManager())
            f->callManager()->eventCallStatusChange().detachEvent(this);
        if (f->buddyManager()) {
            f->buddyManager()->eventBuddyListUpdate().detachEvent(this);
            f->buddyManager()->eventBuddysInfoChanged().detachEvent(this);
        }
    }
    // The pull-to-refresh header goes with the table it is a subview of.
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

// ---- times ----

QString GroupVC::weekdayToString(int weekday)
{
    // Sunday comes first, so callers must turn Qt's Monday 1 to Sunday 7 into Sunday 1 to Saturday
    // 7; timeToDisplayString does it with % 7 + 1.
    static const char* names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf8(names[weekday - 1]) : QString();
}

// Picks the shortest wording that still names the day: the time alone for today, then yesterday,
// the day before, a weekday of this week or last, and at last the date, with the year only when it
// differs. The tests run from near to far and each relies on the earlier ones having returned.
QString GroupVC::timeToDisplayString(qint64 ms, const QDateTime& now)
{
    // Uses the zone of now, so that both dates are counted in the same calendar.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(ms / 1000, now.timeZone());
    // Counts calendar days and not spans of 24 hours: a message of 23:59 read at 00:01 is already
    // one day old.
    const qint64 d = date.date().daysTo(now.date());
    const int w = now.date().dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
    const QString hm = date.toString(QStringLiteral("HH:mm"));
    if (d == 0)
        return hm;
    if (d == 1)
        return QStringLiteral("昨天 ") + hm;
    if (d == 2)
        return QStringLiteral("前天 ") + hm;
    const QString weekday = weekdayToString(date.date().dayOfWeek() % 7 + 1);
    // Weeks begin on Sunday. On a Wednesday w is 4: three days back is this week's Sunday (3 < 4),
    // four days back is last week's Saturday (4 < 11), and eleven days back falls through to the
    // date.
    if (d < w)
        return QStringLiteral("本") + weekday + QLatin1Char(' ') + hm;
    if (d < w + 7)
        return QStringLiteral("上") + weekday + QLatin1Char(' ') + hm;
    if (date.date().year() == now.date().year())
        return date.toString(QStringLiteral("MM月dd日 HH:mm"));
    return date.toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

void GroupVC::addDisplayTimeToMessages(const QList<OLMessageUIPtr>& list, const QDateTime& now)
{
    bool first = true;
    qint64 last = 0;
    for (const OLMessageUIPtr& m : list) {
        // Status rows get no bar and do not move the reference time either.
        if ((*m)->type() == OLMessageType::GroupStatus)
            continue;
        // A message that has no server time yet is placed by its local time.
        const qint64 t = (*m)->serverTime() == OLMessage::kUnsetTime ? (*m)->localTime() : (*m)->serverTime();
        if (first || t - last > kTimeBarGapMs) {
            m->setDisplayTime(timeToDisplayString(t, now));
            last = t;
            first = false;
        }
    }
}

void GroupVC::addDisplayTimeToMessage() { addDisplayTimeToMessages(m_messageList); }

// ---- loading ----

void GroupVC::viewDidLoad()
{
    // The order below matters: the table and the input area come first because the later steps
    // move them, the handler comes before initTalkInfo, which asks it for the peer, and the
    // delegate is set before any request whose answer it should receive.
    UIView* v = view();
    v->setBackgroundColor(ChatStyle::screenBackground());
    const CGFloat W = v->bounds().width();
    const CGFloat H = v->bounds().height();
    m_tableView = new UITableView(CGRect(0, 0, W, H - kInputBar), UITableViewStylePlain);
    m_tableView->setBackgroundColor(ChatStyle::screenBackground());
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setAllowsSelection(false);
    // The view is made at the screen's size and then fitted under the navigation bar, and the window may be
    // resized: the table takes the height above the input bar, which stays at the bottom.
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(m_tableView);
    // While a recording runs neither the bar nor the rows take touches.
    buildInputArea(this, W, kInputBar, m_tableView);
    // Inviting is offered in groups and in the chat with the service team, not in other one-to-one
    // chats.
    inputController()->enableInvite(m_forGroup || (!serviceTeam().isEmpty() && m_toID == serviceTeam()));

    // Marks "no position saved yet": the appearing methods restore an offset only when both parts
    // are above -0.01.
    m_contentOffset = CGPoint(-1, -1);
    m_keyboardTop = 0;
    m_messageList.clear();
    if (m_forGroup)
        m_handler = new GroupMsgHandler(m_toID, m_manager, this);
    else
        m_handler = new ChatMsgHandler(m_toID, m_manager, this);
    m_handler->setDelegate(this);
    initTalkInfo();
    m_tableView->setTableFooterView(new UIView);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    OLFactory* f = OLFactory::GetInstance();
    if (f->callManager())
        f->callManager()->eventCallStatusChange().attachEvent(this, &GroupVC::onCallStatusChange);
    if (f->buddyManager()) {
        // Both events lead to the same method, which rebuilds all that depends on the relation to
        // the peer.
        f->buddyManager()->eventBuddyListUpdate().attachEvent(this, &GroupVC::onBuddyListUpdate);
        f->buddyManager()->eventBuddysInfoChanged().attachEvent(this, &GroupVC::onBuddyListUpdate);
    }
    m_handler->asyncGetSpeakTargetInfo();

    m_refreshHeader = new OLRefreshView(true);
    // Placed just above the first row, so it is seen only when the rows are pulled down. Its
    // height of 60 is also the distance that followPull asks for.
    m_refreshHeader->setFrame(CGRect(0, -60, W, 60));
    m_refreshHeader->statusLabel()->setText(QStringLiteral("下拉加载更多"));
    m_tableView->addSubview(m_refreshHeader);

    requestMessageList();
    // buildGroupHeader puts its header over the table without moving it; this call starts the rows
    // below the header.
    checkIsInGroup();
}

// Decides whether the stranger's banner and buttons are left out. Groups, and a screen without a
// handler yet, count as related; a peer that the handler does not know counts as a stranger.
bool GroupVC::isPeerRelative() const
{
    if (m_forGroup || !m_handler)
        return true;
    const OLBuddyPtr peer = m_handler->getSpeakTargets().value(0);
    return peer && peer->relationType() == OLBuddy::RelationRelative;
}

// Sets up what stands above the rows: the quiz header for a group, the warning banner for a
// stranger, nothing for a related peer. It needs m_tableView and m_handler to exist.
void GroupVC::initTalkInfo()
{
    if (m_forGroup) {
        OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
        m_group = groups ? groups->findGroupbyId(m_toID) : nullptr;
        buildGroupHeader();
        // Shows the figures the group object already holds; refeshGroupNavigaitonHeader asks for
        // new ones when the screen appears.
        showGroupQuesionInfo(m_group ? m_group->qasScore() : nullptr);
        return;
    }
    OLFactory* f = OLFactory::GetInstance();
    if (f->buddyManager())
        f->buddyManager()->asyncGetBuddyDetail(m_toID, OLAsyncCallback(), nullptr);
    if (isPeerRelative())
        return;
    // Builds the banner and moves the table down even if the tip comes first, so the rows do not
    // jump when the banner slides in.
    showTableHeaderViewAnimate(false);
    const OLBuddyPtr peer = m_handler->getSpeakTargets().value(0);
    if (hasTalked(peer))
        return;
    // The first chat with this stranger in this run: the tip first, the banner slides in once it is read.
    if (m_viewTop)
        m_viewTop->setHidden(true);
    // The strip kept free for the hidden banner shows the view itself, so it takes the colour of
    // the rows.
    view()->setBackgroundColor(m_tableView->backgroundColor());
    // Noted before the tip is up, so reopening the chat during the short delay does not bring a
    // second tip.
    setHasTalked(peer, true);
    QPointer<GroupVC> self(this);
    performSelectorAfterDelay(this, [self] {
        if (self)
            self->showAnonyChatTip();
    }, 0.1);
}

void GroupVC::showAnonyChatTip()
{
    auto* tip = new AnonyChatTipViewController;
    m_anonyTip = tip;
    QPointer<GroupVC> self(this);
    tip->completeBlock = [self] {
        // While the tip is open the peer may become a friend, and showTableHeaderViewAnimate then
        // removes the banner; there is nothing left to slide in.
        if (!self || !self->m_viewTop)
            return;
        self->m_viewTop->setHidden(false);
        self->showTableHeaderViewAnimate(true);
    };
    tip->showOver(this);
}

// Brings the banner in line with the present relation: builds it if a stranger has none, removes
// it once the peer is related, and otherwise leaves the layout alone. It can therefore be called
// on each buddy event. Groups are left out because their m_viewTop is the quiz header.
void GroupVC::showTableHeaderViewAnimate(bool animate)
{
    if (m_forGroup)
        return;
    if (!isPeerRelative()) {
        if (!m_viewTop) {
            const CGFloat w = view()->bounds().width();
            m_viewTop = new UIView;
            m_viewTop->setBackgroundColor(UIColor::whiteColor());
            auto* label = new UILabel;
            label->setTextColor(ChatStyle::noteText());
            label->setFont(ChatStyle::groupNoticeFont());
            label->setNumberOfLines(0);
            label->setText(QStringLiteral("不熟不问男女，女人要懂得保护自己(今天不加好友，Ta和聊天都会消失)"));
            // Measured at the width less 5 points on each side, with 5 more above and below. A
            // text 40 high makes a banner of 50, and the table then starts at 50 and is 50
            // shorter.
            const CGSize s = OLMessageUI::textSize(label->text(), 13, w - 10);
            label->setFrame(CGRect((w - s.width()) / 2, 5, s.width(), s.height()));
            m_viewTop->addSubview(label);
            m_viewTop->setFrame(CGRect(0, 0, w, s.height() + 10));
            view()->addSubview(m_viewTop);
            const CGRect t = m_tableView->frame();
            static_cast<UIView*>(m_tableView)->setFrame(CGRect(t.x(), m_viewTop->frame().height(), t.width(), t.height() - m_viewTop->frame().height()));
        }
        if (animate) {
            UIView* top = m_viewTop;
            // Starts just above the top edge and slides to 0. The table is not touched, since its
            // room was made when the banner was built.
            top->setFrame(CGRect(0, -top->frame().height(), top->frame().width(), top->frame().height()));
            UIView::animateWithDuration(0.5, [top] { top->setFrame(CGRect(0, 0, top->frame().width(), top->frame().height())); });
        }
    } else if (m_viewTop && m_viewTop->frame().height() > 0) {
        const CGRect t = m_tableView->frame();
        // Gives the banner's room back to the rows: a table at 50 with height 400 returns to 0
        // with height 450. The banner's frame is read here, so this has to come before it is
        // removed.
        static_cast<UIView*>(m_tableView)->setFrame(CGRect(t.x(), m_viewTop->frame().y(), t.width(), t.height() + m_viewTop->frame().height()));
        m_viewTop->removeFromSuperview();
        m_viewTop->deleteLater();
        // Cleared at once, because viewTopHeight and the next call take a non-null pointer to mean
        // that the banner is there.
        m_viewTop = nullptr;
    }
}

CGFloat GroupVC::viewTopHeight() const { return m_viewTop ? m_viewTop->frame().height() : 0; }

// Fits the table and the input bar to whether the user still belongs to the group. It runs at load
// and again for each group status message, so leaving or rejoining shows without reopening the
// chat.
void GroupVC::checkIsInGroup()
{
    if (!m_forGroup || !m_handler)
        return;
    const CGFloat W = m_tableView->frame().width();
    const CGFloat H = view()->bounds().height();
    const CGFloat top = viewTopHeight();
    if (m_handler->isInTalk()) {
        // The input area may have grown beyond the plain bar; its height is kept, but not below
        // kInputBar, and its bottom edge is set to the bottom of the view.
        const CGFloat h = qMax(kInputBar, inputContainer()->frame().height());
        inputContainer()->setHidden(false);
        static_cast<UIView*>(m_tableView)->setFrame(CGRect(0, top, W, H - kInputBar - top));
        inputContainer()->setFrame(CGRect(0, H - h, W, h));
    } else {
        // Input is closed before the bar is hidden, and the rows then take the whole height below
        // the header.
        if (inputController())
            inputController()->resignInputView();
        inputContainer()->setFrame(CGRect(0, inputContainer()->frame().y(), W, kInputBar));
        inputContainer()->setHidden(true);
        static_cast<UIView*>(m_tableView)->setFrame(CGRect(0, top, W, H - top));
    }
}

void GroupVC::refreshNavigationTitle()
{
    if (!m_handler)
        return;
    setTitle(m_handler->getSpeakTargetDisplayName());
}

// Chooses the buttons at the right: add and block for a stranger, none for the service team, and
// the info button for a group or a related peer. It depends on the relation, so onBuddyListUpdate
// calls it again.
void GroupVC::refreshNavigationRightbar()
{
    const QString team = serviceTeam();
    if (!m_forGroup && !isPeerRelative()) {
        auto* add = new UIBarButtonItem(QStringLiteral("加好友"), UIBarButtonItemStylePlain, this,
                                        [this](UIBarButtonItem* b) { strangerRightbarPressed(int(b->tag())); });
        // The tags 11 and 12 are what strangerRightbarPressed tells the two buttons apart by, and
        // it ignores other values.
        add->setTag(11);
        auto* block = new UIBarButtonItem(QStringLiteral("拉黑"), UIBarButtonItemStylePlain, this,
                                          [this](UIBarButtonItem* b) { strangerRightbarPressed(int(b->tag())); });
        block->setTag(12);
        navigationItem()->setRightBarButtonItems({add, block});
        return;
    }
    if (!team.isEmpty() && m_toID == team) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    auto* button = new UIButton(CGRect(0, 0, 40, 22));
    button->setImage(UIImage::imageNamed(m_forGroup ? QStringLiteral("Group_info") : QStringLiteral("Person_info")), UIControlStateNormal);
    button->addTarget(this, &GroupVC::rightBarButtonPressed, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(button));
}

void GroupVC::rightBarButtonPressed()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    if (m_forGroup)
        app->showGroupDetail(this, m_toID);
    else
        app->showBuddyInfo(this, m_toID, true);
}

// Sends the friend request or the block. The waiting view goes up before the request starts and
// comes down on one of two ways: in the callback, or at the end of this method when nothing was
// started.
void GroupVC::strangerRightbarPressed(int tag)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    OLFactory* f = OLFactory::GetInstance();
    if (tag != 11 && tag != 12)
        return;
    // The toast tells what happened: the request's own error text when it failed.
    QPointer<GroupVC> self(this);
    auto done = [self, app](const QString& okText) {
        return OLAsyncCallback([self, app, okText](const OLAsyncResult& r) {
            if (!self)
                return;
            if (app)
                app->hideWaiting(self);
            makeToast(self->view(), r.successed() ? okText : r.error().getDescription(), 0.5, QStringLiteral("top"));
        });
    };
    if (app)
        app->showWaiting(this, QString());
    OLError error;
    bool started = false;
    if (tag == 11 && f->buddyManager())
        started = f->buddyManager()->asyncRelationRequest(m_toID, QStringLiteral("0"), QString(),
                                                          done(QStringLiteral("已经发送添加好友的请求，请等待对方的验证")), &error);
    else if (tag == 12 && f->blackListManager())
        started = f->blackListManager()->asyncAddBuddy(m_handler->getSpeakTargets().value(0), done(QStringLiteral("已加黑")), &error);
    // Reached when the manager is missing or it reported that the request did not start. An empty
    // error then falls back to the general network text.
    if (!started) {
        if (app)
            app->hideWaiting(this);
        makeToast(view(), error ? error.getDescription() : QStringLiteral("网络无法连接，请稍后再试"), 0.5, QStringLiteral("top"));
    }
}

void GroupVC::btnReturnPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// ---- appearing ----

void GroupVC::viewWillAppear(bool)
{
    // Marks the messages read on entering, and viewWillDisappear does so again for those that came
    // while the screen was open.
    m_handler->asyncSetMsgRead();
    refreshNavigationTitle();
    refreshNavigationRightbar();
    if (m_contentOffset.x() > -0.01 && m_contentOffset.y() > -0.01)
        m_tableView->setContentOffset(m_contentOffset);
    // This flag lives in the shared voice manager, so the switch-off here must be paired with the
    // switch-on in viewWillDisappear, or it would stay off for the rest of the application.
    MsgVoiceManager::getInstance()->enablePlayVoice(false);
    if (m_forGroup)
        refeshGroupNavigaitonHeader();
}

void GroupVC::viewDidAppear(bool)
{
    // Repeats the restore of viewWillAppear, so the saved position holds even if the rows were
    // moved while the screen came in.
    if (m_contentOffset.x() > -0.01 && m_contentOffset.y() > -0.01)
        m_tableView->setContentOffset(m_contentOffset);
}

void GroupVC::viewWillDisappear(bool)
{
    m_handler->asyncSetMsgRead();
    // Read by the two appearing methods when the user comes back from a page opened above this
    // one.
    m_contentOffset = m_tableView->contentOffset();
    stopAllPlay();
    MsgVoiceManager::getInstance()->enablePlayVoice(true);
    // Undoes the hiding done for the group header; in a one-to-one chat it changes nothing.
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, false);
}

// ---- paging ----

void GroupVC::requestMessageList() { m_handler->asyncGetMsgList(); }

// The first row is the oldest one held, so its id is the point before which the next page is asked
// for. With no rows the anchor stays empty.
void GroupVC::requestMoreMessageList()
{
    QString anchor;
    if (!m_messageList.isEmpty())
        anchor = m_messageList.first()->message()->messageTid();
    m_handler->asyncGetMoreMsgListFromMsgID(anchor);
}

// Each answer to a page request ends here, also a failed or empty one. Without it the header would
// stay in Refreshing, and followPull and the next pull would ignore it.
void GroupVC::endRefreshing()
{
    if (!m_refreshHeader)
        return;
    if (m_refreshHeader->state() == OLRefreshView::Refreshing) {
        m_refreshHeader->lastUpdateTimeLabel()->setText(QString());
        UIScrollView* t = m_tableView;
        // The header had held the rows down while it loaded.
        if (t->contentOffset().y() < 0)
            t->setContentOffset(CGPoint(0, 0));
    }
    m_refreshHeader->endRefreshing();
    m_refreshHeader->statusLabel()->setText(QStringLiteral("下拉加载更多"));
}

// Switches the header between Normal and Pulling as the rows are dragged. A running load is left
// alone, and the text is touched only on a change of state, since this runs on each scroll step.
void GroupVC::followPull(OLRefreshView* header, UIScrollView* table, const QString& pulling, const QString& normal)
{
    if (!header || header->state() == OLRefreshView::Refreshing)
        return;
    // Offsets are negative while the rows are pulled down: -59 is still Normal, -61 is Pulling.
    const bool far = table->contentOffset().y() < -60;
    const auto want = far ? OLRefreshView::Pulling : OLRefreshView::Normal;
    if (header->state() != want) {
        header->setState(want);
        header->statusLabel()->setText(far ? pulling : normal);
    }
}

void GroupVC::scrollViewDidScroll(UIScrollView* sv)
{
    followPull(m_refreshHeader, sv, QStringLiteral("松开立即加载"), QStringLiteral("下拉加载更多"));
}

void GroupVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    // Only a release in the Pulling state loads. Refreshing is set before the request, so an
    // answer that came at once would still find the state that endRefreshing resets.
    if (m_refreshHeader && m_refreshHeader->state() == OLRefreshView::Pulling) {
        m_refreshHeader->setState(OLRefreshView::Refreshing);
        m_refreshHeader->statusLabel()->setText(QStringLiteral("正在加载"));
        requestMoreMessageList();
    }
}

// Takes the newest page. An empty answer leaves the rows as they are; otherwise the page goes
// above the rows it does not contain and the view jumps to the end.
void GroupVC::onGetMsgList(const OLMessageList& list)
{
    endRefreshing();
    if (list.isEmpty())
        return;
    // Rows sent or received while the page was on its way stay after it (the page does not hold them yet).
    QSet<QString> inPage;
    // Collects both ids, because a row sent from here may still be known by its local id alone.
    // Empty ids are left out; otherwise one would match each row that has no server id yet.
    for (const OLMessagePtr& m : list)
        for (const QString& id : {m ? m->messageTid() : QString(), m ? m->localId() : QString()})
            if (!id.isEmpty())
                inPage << id;
    QList<OLMessageUIPtr> live;
    for (const OLMessageUIPtr& m : std::as_const(m_messageList))
        if (!inPage.contains((*m)->messageTid()) && !inPage.contains((*m)->localId()))
            live.append(m);
    m_messageList = live;
    addMultiMessageToTableView(list);
    scrollToBottomWithAnimated(false);
}

// Adds older rows above and keeps the view where it was. If the content grows from 800 to 1400
// while the offset is 0, the new offset is 600 and the same row stays in place.
void GroupVC::onGetMoreMsgList(const OLMessageList& list)
{
    endRefreshing();
    // Read after endRefreshing, which may have just reset a pulled-down offset to 0.
    const CGPoint offset = m_tableView->contentOffset();
    const CGFloat oldHeight = m_tableView->contentSize().height();
    addMultiMessageToTableView(list);
    const CGFloat newHeight = m_tableView->contentSize().height();
    m_tableView->setContentOffset(CGPoint(offset.x(), offset.y() + newHeight - oldHeight));
}

void GroupVC::onGetMsgListFailed(const OLError&) { endRefreshing(); }

// Finds the sender among the handler's talk targets. With no match the row keeps the buddy it has,
// or none, which addOneMessageToTableView takes as a sign to ask for the members.
void GroupVC::addBuddyToMessage(OLMessageUI& msg) const
{
    for (const OLBuddyPtr& b : m_handler->getSpeakTargets())
        if (b && b->friendId() == msg->fromId()) {
            msg.setBuddy(b);
            return;
        }
}

void GroupVC::addMultiMessageToTableView(const OLMessageList& list)
{
    for (const OLMessagePtr& m : list) {
        if (!m)
            continue;
        auto ui = std::make_shared<OLMessageUI>(m);
        ui->setIsGroupMsg(m_forGroup);
        addBuddyToMessage(*ui);
        // Each message goes above the one before it, so a page has to arrive newest first: 9, 8, 7
        // put before a row 10 gives 7, 8, 9, 10.
        m_messageList.prepend(ui);
    }
    addDisplayTimeToMessage();
    m_tableView->reloadData();
}

void GroupVC::addOneMessageToTableView(const OLMessagePtr& message)
{
    if (!message)
        return;
    // A status message may mean that the user was removed or taken back, so the input bar is
    // checked before the row is added.
    if (message->type() == OLMessageType::GroupStatus)
        checkIsInGroup();
    auto ui = std::make_shared<OLMessageUI>(message);
    ui->setIsGroupMsg(m_forGroup);
    addBuddyToMessage(*ui);
    // A sender missing from the cached member list: the group's details are asked again, and their members
    // attach to every row when they come.
    if (m_forGroup && !ui->buddy())
        m_handler->asyncGetSpeakTargetInfo();
    m_messageList.append(ui);
    addDisplayTimeToMessage();
    m_tableView->reloadData();
    // With the input area down a plain scroll to the end is enough; with it up the offset is
    // worked out below.
    if (m_keyboardTop == 0) {
        scrollToBottomWithAnimated(true);
        return;
    }
    // The rows are seen between the header and the input area. With the last row ending at 900,
    // the input at 400 and a header of 64, 336 points are visible and the offset is 900 - 336 =
    // 564. Zero or less means that all rows fit.
    const CGFloat off = lastRowBottom() - m_keyboardTop + viewTopHeight();
    if (off > 0) {
        m_tableView->setContentOffset(CGPoint(0, off));
        m_contentOffset = m_tableView->contentOffset();
    }
}

// Asks the table for the row's place, in content coordinates, so a new row must have been made
// known by reloadData first.
CGFloat GroupVC::lastRowBottom() const
{
    if (m_messageList.isEmpty())
        return 0;
    const CGRect r = m_tableView->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(m_messageList.size() - 1, 0));
    return r.y() + r.height();
}

void GroupVC::scrollToBottomWithAnimated(bool animated)
{
    // An empty list would give a row index of -1.
    if (m_messageList.isEmpty())
        return;
    m_tableView->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(m_messageList.size() - 1, 0), UITableViewScrollPositionBottom, animated);
}

// ---- handler answers ----

void GroupVC::onSendingMsg(const OLMessagePtr& message) { addOneMessageToTableView(message); }
void GroupVC::onSendMsgSucceed(const OLMessagePtr& message)
{
    // A page may have brought its own copy of a message that is already here as a sent row. Once
    // such copies are gone the gaps between rows differ, so the time bars are worked out again.
    if (removePageCopiesOfSent(m_messageList, message) > 0)
        addDisplayTimeToMessage();
    m_tableView->reloadData();
}
void GroupVC::onReceiveMsg(const OLMessagePtr& message) { addOneMessageToTableView(message); }

void GroupVC::onSendMsgFailed(const OLMessagePtr&, const OLError&)
{
    endRefreshing();
    // The row added by onSendingMsg stays in the list; the reload lets its cell draw the message
    // as it now stands.
    m_tableView->reloadData();
}

void GroupVC::onError(const OLError& error)
{
    // Done even for an empty error, which shows no alert.
    endRefreshing();
    if (error)
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(this, error.getDescription());
}

void GroupVC::onSpeakTargetDisplayNameRefresh(const QString& name) { setTitle(name); }

// The members are read through the handler in addBuddyToMessage, not from the argument, which is
// only tested: an empty answer leaves the rows as they are.
void GroupVC::onSpeakTargetsRefresh(const QList<OLBuddyPtr>& buddies)
{
    if (buddies.isEmpty())
        return;
    for (const OLMessageUIPtr& m : m_messageList)
        addBuddyToMessage(*m);
    m_tableView->reloadData();
}

// ---- table ----

NSInteger GroupVC::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_messageList.size(); }

CGFloat GroupVC::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const qsizetype row = indexPath.row();
    // A row outside the list gets height 0, so a table asking with an old count does not read past
    // the end.
    return row >= 0 && row < m_messageList.size() ? CGFloat(m_messageList.at(row)->contentHeight()) : 0;
}

UITableViewCell* GroupVC::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const qsizetype row = indexPath.row();
    if (row < 0 || row >= m_messageList.size())
        return nullptr;
    const OLMessageUIPtr& msg = m_messageList.at(row);
    // Cells are reused by message type, so a cell taken back from the table has the right layout
    // for its new message.
    const QString identifier = OLMsgCellIdentifier((*msg)->type());
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = OLMakeMsgCell(identifier);
    if (auto* voice = qobject_cast<TableVoiceCell*>(cell))
        voice->setMsgHandler(m_handler);
    if (auto* base = qobject_cast<BaseMsgCell*>(cell)) {
        // A reused cell still holds the delegate and message of its last row, so both are set each
        // time, whether the cell is new or not.
        base->setDelegate(this);
        base->setMsg(msg);
    }
    return cell;
}

// ---- rows' actions ----

void GroupVC::onTapPortraitForMsg(const OLMessageUIPtr& msg)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !msg)
        return;
    // Tapping a stranger's portrait does nothing; in a group the page opens for whichever member
    // sent the message.
    if (m_forGroup || isPeerRelative())
        app->showBuddyInfo(this, (*msg)->fromId());
}

void GroupVC::onLongPressPortraitForMsg(const OLMessageUIPtr& msg)
{
    if (!msg || (*msg)->isSend() || !inputController())
        return;
    const QString name = msg->buddyDisplayName();
    // The trailing space parts the name from what is typed next: a sender shown as Ann gives "@Ann
    // ".
    inputController()->atBuddyWithName(name.isEmpty() ? QString() : QStringLiteral("@%1 ").arg(name));
}

void GroupVC::onPictureCellTapPictureForMsg(const OLMessageUIPtr& msg)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && msg)
        app->showPicture(this, (*msg)->firstFrame());
}

void GroupVC::onShareLinkTapForMsg(const OLMessageUIPtr& msg)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !msg)
        return;
    if ((*msg)->type() == OLMessageType::ShareQuestion)
        app->showWebView(this, msg->questionShareUrl(), QStringLiteral("趣味抢答"));
    else
        app->showShare(this, QString(), (*msg)->forward(), 7);
}

void GroupVC::onOperationLinkTapForMsg(const OLMessageUIPtr& msg)
{
    const auto& card = msg ? (*msg)->businessChannelContent() : nullptr;
    // Only web pages open, and only in the in-app page (whose bridge serves the service's pages alone).
    if (!card || !isWeb(card->linkUrl()))
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWebView(this, card->linkUrl(), card->title());
}

void GroupVC::openTextLink(const QString& href)
{
    int type = 0;
    QString value;
    // The tests run in this order because type and value are filled by the parse; a link of
    // another kind, or one without a host, is dropped without a message.
    if (!NSStringUI::tryParseDTLink(href, &type, &value) || type != OLDTLinkWeb || !isWeb(value))
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWebView(this, value, QString());
}

void GroupVC::onVoiceCellBeforePlay(TableVoiceCell* cell) { stopAllPlayExceptCell(cell); }

void GroupVC::onVoiceCellDownloadVoiceFileError(const OLError& error)
{
    if (error)
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(this, error.getDescription());
}

// The cell about to play passes itself and is spared; with null no cell is spared.
void GroupVC::stopAllPlayExceptCell(TableVoiceCell* except)
{
    if (!m_tableView)
        return;
    for (UITableViewCell* c : m_tableView->visibleCells())
        if (auto* voice = qobject_cast<TableVoiceCell*>(c); voice && voice != except)
            voice->stopPlay();
}

// ---- input bar ----

void GroupVC::showMaskButton(int height)
{
    // Made once and kept: hideMaskButton takes it out of the view without destroying it, and the
    // next call puts the same button back.
    if (!m_btnMask) {
        m_btnMask = new UIButton(CGRect(0, 0, view()->bounds().width(), height));
        m_btnMask->setBackgroundColor(UIColor::clearColor());
        m_btnMask->addTarget(this, &GroupVC::hideMaskButton, UIControlEventTouchDown);
    }
    // Placed under the input area, so typing still works while a touch anywhere else on the mask
    // closes the input.
    view()->insertSubviewBelowSubview(m_btnMask, inputContainer());
}

void GroupVC::hideMaskButton()
{
    if (inputController())
        inputController()->resignInputView();
    if (m_btnMask)
        m_btnMask->removeFromSuperview();
}

void GroupVC::chatInputViewWillShow(UIView*, int top, float duration)
{
    // Any value but 0 tells addOneMessageToTableView that the input area is up, so it is set here
    // and cleared in chatInputViewWillHide.
    m_keyboardTop = top;
    showMaskButton(top);
    fitRowsAbove(top, duration > 0.0001f);
}

void GroupVC::fitRowsAbove(int top, bool animated)
{
    const CGRect f = m_tableView->frame();
    // The table keeps its top and ends where the input area begins: a top of 400 with rows
    // starting at 64 leaves 336. The floor of 0 covers an input area that reaches above the first
    // row.
    static_cast<UIView*>(m_tableView)->setFrame(CGRect(f.x(), f.y(), f.width(), std::max<CGFloat>(top - f.y(), 0)));
    scrollToBottomWithAnimated(animated);
}

void GroupVC::chatInputViewTopChanged(UIView*, int top)
{
    m_keyboardTop = top;
    fitRowsAbove(top, false);
}

void GroupVC::chatInputViewWillHide(UIView*, int top, float)
{
    m_keyboardTop = 0;
    if (m_btnMask)
        m_btnMask->removeFromSuperview();
    // Here top is where the bar comes to rest, so the rows grow back down to it.
    fitRowsAbove(top, true);
}

void GroupVC::chatInputViewSendMessageText(UIView*, const QString& text) { m_handler->asyncSendText(text); }

void GroupVC::chatInputViewSendMessageImage(UIView*, const QString& path, int width, int height)
{
    // Scaled to at most 1024 points a side and re-encoded as JPEG below 150 KiB where the quality steps reach.
    QImage image(path);
    if (!image.isNull()) {
        // Only shrinks, keeping the proportions: 4000 by 3000 becomes 1024 by 768, and a smaller
        // picture keeps its size.
        if (qMax(image.width(), image.height()) > 1024)
            image = image.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray data;
        // Stops at the first quality that gives less than 153600 bytes. If none does, the data of
        // the last pass, quality 30, is sent all the same.
        for (int quality : {90, 75, 60, 45, 30}) {
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", quality);
            if (data.size() < 153600)
                break;
        }
        const QString out = OLChatPictureFolder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
        QFile f(out);
        // A write cut short, by a full disk for instance, counts as a failure and leads to the
        // fallback at the end.
        if (!data.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(data) == data.size()) {
            f.close();
            // Reading the file back proves that it can be decoded and gives the size that goes out
            // with the message, which after scaling is not the one passed in.
            const QImage back(out);
            if (!back.isNull() && back.width() > 0 && back.height() > 0) {
                m_handler->asyncSendPicture(out, back.width(), back.height());
                return;
            }
        }
    }
    // The fallback when the picture could not be read, encoded or stored: the given file goes out
    // unchanged with the caller's own size.
    m_handler->asyncSendPicture(path, width, height);
}

void GroupVC::chatInputViewVideoCall()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeCall(m_toID, true);
}

void GroupVC::chatInputViewAudioCall()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeCall(m_toID, false);
}

void GroupVC::chatInputViewInviteNewMember()
{
    // An invitation is a WeChat link to the group's page: on the timeline with our icon, or to a friend with the
    // group's picture.
    const QString description =
        QStringLiteral("我加入了托维玛【%1群】，你也进来看看吧，等你加入~").arg(m_handler->getSpeakTargetDisplayName());
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("邀请微信朋友圈好友"), QStringLiteral("邀请微信好友")});
    m_inviteSheet = sheet;
    QPointer<GroupVC> self(this);
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self, sheet, description](NSInteger index) {
        OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
        // Cancel is compared with the sheet's own index, so the numbers below cover just the two
        // titles, in the order they were passed; moving a title means moving its branch.
        if (!self || !app || index == sheet->cancelButtonIndex())
            return;
        OLFactory* f = OLFactory::GetInstance();
        const QString link = f->configManager() ? f->configManager()->serverConfig().groupWenxinInviteUrl() : QString();
        if (index == 0)
            app->doWeiXinLink(QString(), description, UIImage::imageNamed(QStringLiteral("velotaicon")), link, 1);
        else if (index == 1)
            app->doWeiXinLink(QStringLiteral("托维玛本地交流群"), description,
                              self->m_imgViewGroup ? self->m_imgViewGroup->image() : UIImage(), link, 0);
    });
    // Shown over the whole window where there is one, so the sheet is not confined to this view.
    UIView* host = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    sheet->showInView(host);
}

void GroupVC::sendVoiceMessageWithFileName(const QString& path, int seconds) { m_handler->asyncSendVoice(path, seconds); }

// ---- events ----

void GroupVC::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // Null when the notification carries no result or one of another type, and the event is then
    // ignored.
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (info && info->callStatus() == 1)
        stopAllPlay();
}

// Runs when the buddy list or a buddy's details change. When a stranger becomes a friend, the
// banner goes and the rows get its room back, the add and block buttons give way to the info
// button, and the title and the rows are drawn anew.
void GroupVC::onBuddyListUpdate(const OLNotification&)
{
    showTableHeaderViewAnimate(false);
    refreshNavigationRightbar();
    refreshNavigationTitle();
    m_tableView->reloadData();
}
