/*
 * Runs the chat with one person: it loads pages of history, turns messages into rows, sends what
 * the input bar hands over and shows the menus for rows and links. History pages, incoming events
 * and the sender's callbacks all end in one list of rows, oldest first, and the table is reloaded
 * from that list. Time flags are worked out over the whole list before rows are measured, because
 * a time line changes a row's height. Most requests name the peer through peerIdOf, so they work
 * before the person's record is known. The menus and link sheets share one picked text, which has
 * to be set before a sheet is shown.
 */
#include "ChatViewController.h"

#include "Chat/ChatStyle.h"
#include "ChatComposer.h"
#include "GroupVC.h"
#include "SurpriseStage.h"
#include "SurpriseManager.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/OLBuddy+Ext.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLSurpriseManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "movie/OLMovieFile.h"
#include "sms/MFMessageComposeViewController.h"
#include "uikit/NSNotificationCenter.h"
#include "uikit/UIWebImage.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace {
constexpr CGFloat kInputBar = ChatInputViewController::kBarHeight;
constexpr CGFloat kTopBar = ChatStyle::kChatTopBarHeight;

// The slot holds the chat screen that loaded last. QPointer turns null by itself when that object
// is destroyed, so CurrentChatViewController answers null rather than a dangling pointer.
QPointer<ChatViewController>& currentChat()
{
    static QPointer<ChatViewController> current;
    return current;
}

// One text for the whole process, not one per screen. longPressAtRow and
// attributedLabelShouldFollowLink write it, and the sheet's answer reads it later, so whatever was
// picked last is what gets copied, dialled or opened.
QString& picked()
{
    static QString text;
    return text;
}

// Falls back to the view's own width when the main screen reports none, so the halves of the top
// bar never come out with a negative width on that account.
CGFloat screenWidth(UIView* v)
{
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    return w > 0 ? w : v->bounds().width();
}
} // namespace

ChatViewController* CurrentChatViewController() { return currentChat().data(); }

ChatViewController::ChatViewController() = default;

ChatViewController::~ChatViewController()
{
    // Only the screen the slot holds empties it (another screen's disposal leaves it alone).
    if (currentChat().data() == this)
        currentChat().clear();
    // These undo the registrations made in viewDidLoad, so that no notification or call event is
    // delivered to a destroyed screen.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (OLCallManager* calls = OLFactory::GetInstance()->callManager())
        calls->eventCallStatusChange().detachEvent(this);
}

// A manager given to this screen wins over the factory's shared one. The answer can be null, which
// is why the callers test it before use.
OLMessageManager* ChatViewController::manager() const
{
    return m_manager ? m_manager.data() : OLFactory::GetInstance()->messageManager();
}

// Follows the same rule as manager(): the source set on this screen first, then the factory's, and
// playSurprise checks for null.
OLSurpriseManagerDelegate* ChatViewController::stickers() const
{
    return m_stickers ? m_stickers : OLFactory::GetInstance()->surpriseManager();
}

OLConversationManagerDelegate* ChatViewController::conversations() const
{
    return m_conversations ? m_conversations : OLFactory::GetInstance()->conversationManager();
}

// The record is whatever setBuddy attached to this screen. It stays null while only the user id is
// known, so code needing just the id goes through peerIdOf.
OLBuddyPtr ChatViewController::person() const { return buddy(this); }

void ChatViewController::showError(const OLError& error)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, error.getDescription());
}

QString ChatViewController::createCUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Milliseconds, but counted in whole seconds: 1700000000 seconds gives 1700000000000, so the last
// three digits are zero.
qint64 ChatViewController::timeIntervalSince1970ToNow() { return QDateTime::currentSecsSinceEpoch() * 1000; }

QString ChatViewController::pickedText() { return picked(); }

// ---- loading ----

void ChatViewController::viewDidLoad()
{
    // The order below matters: the views come first, then the person, the title and the portraits
    // that the rows read, then the table's data source, and last the events and the first history
    // request.
    BaseUIViewController::viewDidLoad();
    currentChat() = this;
    UIView* v = view();
    const CGFloat W = screenWidth(v);
    const CGFloat H = v->bounds().height();
    v->setBackgroundColor(ChatStyle::screenBackground());

    m_viewTop = new UIView(CGRect(0, 0, W, kTopBar));
    m_viewTop->setBackgroundColor(UIColor::whiteColor());
    m_viewTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    v->addSubview(m_viewTop);
    m_btnAudioChat = new UIButton;
    // With W = 320 this button covers 0 to 159, the dividing line sits at 160 with a width of 1,
    // and the video button covers 161 to 320.
    m_btnAudioChat->setFrame(CGRect(0, 0, W / 2 - 1, kTopBar));
    // Each call button keeps its half of the bar when the window is resized.
    m_btnAudioChat->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin);
    m_btnAudioChat->setTitle(QStringLiteral("语音通话"), UIControlStateNormal);
    m_btnAudioChat->setTitleColor(UIColor::darkGrayColor(), UIControlStateNormal);
    m_btnAudioChat->addTarget(this, &ChatViewController::btnAudioChatClicked, UIControlEventTouchUpInside);
    m_viewTop->addSubview(m_btnAudioChat);
    m_imageviewAVLine = new UIImageView;
    m_imageviewAVLine->setBackgroundColor(UIColor::lightGrayColor());
    m_imageviewAVLine->setFrame(CGRect(m_btnAudioChat->frame().right() + 1, 8, 1, kTopBar - 16));
    m_imageviewAVLine->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_viewTop->addSubview(m_imageviewAVLine);
    m_btnVideoChat = new UIButton;
    m_btnVideoChat->setFrame(CGRect(W / 2 + 1, 0, W / 2 - 1, kTopBar));
    m_btnVideoChat->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth);
    m_btnVideoChat->setTitle(QStringLiteral("视频通话"), UIControlStateNormal);
    m_btnVideoChat->setTitleColor(UIColor::darkGrayColor(), UIControlStateNormal);
    m_btnVideoChat->addTarget(this, &ChatViewController::btnVideoChatClicked, UIControlEventTouchUpInside);
    m_viewTop->addSubview(m_btnVideoChat);

    // The top bar and the input bar are taken off the height, so the table starts right under the
    // calls and ends where the input bar begins.
    m_tableView = new UITableView(CGRect(0, kTopBar, W, H - kTopBar - kInputBar), UITableViewStylePlain);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setAllowsSelection(false);
    // The view is made at the screen's size and then fitted under the navigation bar, and the window may be
    // resized: the table takes the height between the top bar and the input bar, which stays at the bottom.
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(m_tableView);
    // While a recording runs only the bar stops taking touches.
    buildInputArea(this, W, kInputBar, nullptr);
    ChatInputViewController* input = inputController();
    setBuddy(input, person());
    // The top bar holds the calls; the more panel offers video messages and stickers.
    input->enableInvite(false);
    input->enableVideoMessage(true);
    input->enableSurprise(true);
    input->setSurpriseContainer(SurpriseLayer::layerOfView(v));

    m_refreshHeader = new OLRefreshView(true);
    // Placed at -60 with a height of 60, the header lies just above the first row and comes into
    // view only when the table is pulled down past its top.
    m_refreshHeader->setFrame(CGRect(0, -60, W, 60));
    m_refreshHeader->statusLabel()->setText(QStringLiteral("下拉可以刷新"));
    m_tableView->addSubview(m_refreshHeader);
    m_tableView->setTableFooterView(new UIView(CGRect(0, 0, 320, 0)));

    // An invisible button over the rows while the input panel is open: touching it closes the
    // panel. It goes below the input container so that it cannot take the bar's own touches.
    m_coverButton = new UIButton;
    m_coverButton->setHidden(true);
    m_coverButton->addTarget(this, &ChatViewController::onCovertaped, UIControlEventTouchDown | UIControlEventTouchDragInside);
    v->insertSubviewBelowSubview(m_coverButton, inputContainer());

    m_messageList.clear();
    OLFactory* f = OLFactory::GetInstance();
    // The local buddy list is tried first and the service asked only when it has no record. The
    // waiting sign appears only if the request was started, since queryBuddyCallback is what takes
    // it down; a refused request shows its error instead.
    if (!m_userId.isEmpty()) {
        if (OLBuddyManager* buddies = f->buddyManager())
            setBuddy(this, buddies->getBuddyInList(m_userId));
        if (!person()) {
            OLError error;
            OLAccountManager* accounts = f->accountManager();
            if (accounts && !accounts->asyncGetUserDetail(m_userId, OLAsyncCallback(this, &ChatViewController::queryBuddyCallback), &error))
                showError(error);
            else if (accounts && OrvaleFaceAppDelegate::shared())
                OrvaleFaceAppDelegate::shared()->showWaiting(this, QString());
        }
    }
    m_buddyDisplayName = new UILabel;
    m_buddyDisplayName->setTextAlignment(NSTextAlignmentCenter);
    m_buddyDisplayName->setFrame(CGRect(0, 0, 200, 44));
    m_buddyDisplayName->setText(person() ? displayName(*person()) : QString());
    navigationItem()->setTitleView(m_buddyDisplayName);
    loadPortraits();

    // Set after the list was emptied and the portraits chosen, as the row callbacks read both.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // Attached before the history is requested, so a message arriving in between is not missed. If
    // the page then holds it as well, insertPage leaves the second copy out.
    if (OLMessageManager* m = manager())
        m->eventMessageReceived().attachEvent(this, &ChatViewController::eventMessageReceived);
    // Makes asyncGetMessagesCallback call m_loadFinish once, for the first page that arrives
    // successfully.
    m_firstLoad = true;
    requestHistoryMessages();
    if (f->callManager())
        f->callManager()->eventCallStatusChange().attachEvent(this, &ChatViewController::onCallStatusChange);
    if (f->buddyManager())
        f->buddyManager()->eventBuddysInfoChanged().attachEvent(this, &ChatViewController::buddysInfoChanged);
    NSNotificationCenter::defaultCenter()->addObserver(this, &ChatViewController::onEnterForeground, OFNotifyEnterForeground);
    NSNotificationCenter::defaultCenter()->addObserver(this, &ChatViewController::onEnterBackground, OFNotifyEnterBackground);
    // Asked even when the record was found locally. No callback is given here; a changed name
    // reaches the title through buddysInfoChanged.
    if (f->buddyManager() && !m_userId.isEmpty())
        f->buddyManager()->asyncGetBuddyDetail(m_userId, OLAsyncCallback(), nullptr);
}

void ChatViewController::loadPortraits()
{
    // Both sides start with the default picture, so rows have something to draw while the
    // downloads run, and keep it when an address is not http or https.
    m_selfPortrait = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    m_buddyPortrait = m_selfPortrait;
    QPointer<ChatViewController> self(this);
    auto load = [self](const QString& address, bool own) {
        const QUrl url(address);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return;
        // The download may finish after the screen is gone, so the callback holds a QPointer and
        // checks it before touching any member.
        UIWebImageManager::sharedManager()->loadImageWithURL(url, UIWebImageOptionsNone, nullptr,
                                                             [self, own](const UIImage& image, const QString&, UIImageCacheType) {
            if (!self)
                return;
            // A failed download arrives as a null image and is replaced by the default picture.
            // The flag then chooses which of the two portraits is assigned.
            const UIImage shown = image.isNull() ? UIImage::imageNamed(QStringLiteral("DefaultPortrait")) : image;
            (own ? self->m_selfPortrait : self->m_buddyPortrait) = shown;
            if (self->m_tableView)
                self->m_tableView->reloadData();
        });
    };
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    if (accounts && accounts->account())
        load(accounts->account()->portrait(), true);
    if (person())
        load(person()->portrait(), false);
}

void ChatViewController::queryBuddyCallback(const OLAsyncResult& result)
{
    // Comes before the success check, so the waiting sign goes away on failure too.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    if (!result.successed()) {
        showError(result.error());
        return;
    }
    // A successful answer may still carry no record; then the title and the input bar stay as they
    // are and the table is merely reloaded.
    if (const OLBuddyPtr b = result.result().value<OLBuddyPtr>()) {
        setBuddy(this, b);
        m_buddyDisplayName->setText(displayName(*b));
        if (inputController())
            setBuddy(inputController(), b);
        // The person is known now: the history asked without them is asked again.
        if (m_messageList.isEmpty())
            requestHistoryMessages();
    }
    m_tableView->reloadData();
}

namespace {
// The person's id: the record's when known, else the one the caller gave.
QString peerIdOf(const ChatViewController* c)
{
    return c->person() ? c->person()->friendId() : c->userId();
}
} // namespace

void ChatViewController::requestHistoryMessages()
{
    // No message is named to start from, unlike in loadMoreMessages, which passes the oldest row's
    // id. Without a manager nothing is requested and the list stays empty.
    if (OLMessageManager* m = manager())
        m->asyncGetMessages(peerIdOf(this), 1, QString(), 0, kNewestPageSize, true, false,
                            OLAsyncCallback(this, &ChatViewController::asyncGetMessagesCallback));
}

void ChatViewController::insertPage(const OLMessageList& page, int* inserted)
{
    // A page that arrives after rows were sent or received here may hold those messages again: they stay once.
    QSet<QString> shown;
    // Both ids are collected because a row sent from here may be known by its local id before it
    // has a service id. Empty ids are skipped, otherwise two messages lacking one would count as
    // the same.
    for (const MessageItemPtr& item : std::as_const(m_messageList))
        for (const QString& id : {item->message()->messageTid(), item->message()->localId()})
            if (!id.isEmpty())
                shown << id;
    int count = 0;
    // The page has to come newest first, since each message is put at the front: a page of 5, 4, 3
    // before a list starting with 6 gives 3, 4, 5, 6.
    for (const OLMessagePtr& m : page) {
        // Stickers get no row in this screen; eventMessageReceived leaves them out in the same
        // way.
        if (!m || m->type() == OLMessageType::Surprise)
            continue;
        if ((!m->messageTid().isEmpty() && shown.contains(m->messageTid())) || (!m->localId().isEmpty() && shown.contains(m->localId())))
            continue;
        m_messageList.prepend(std::make_shared<MessageItem>(m));
        ++count;
    }
    // Counts the rows really added, which can be fewer than the page holds.
    // asyncGetMoreMessagesCallback measures exactly that many rows from the front.
    if (inserted)
        *inserted = count;
}

void ChatViewController::asyncGetMessagesCallback(const OLAsyncResult& result)
{
    // On failure the list and the refresh header stay, and m_firstLoad remains set, so
    // m_loadFinish still waits for a page that succeeds.
    if (!result.successed())
        return;
    const OLMessageList page = result.result().value<OLMessageList>();
    insertPage(page, nullptr);
    // The flags must be set before scrollMessageToBottom adds up the row heights.
    calculateTimeFlag(m_messageList);
    scrollMessageToBottom(false);
    m_tableView->reloadData();
    // A page shorter than asked for means there is nothing older. The page's own size is tested,
    // not the rows inserted, because skipped stickers and duplicates would make a full page look
    // like the last one.
    if (page.size() < kNewestPageSize)
        removeRefreshHeader();
    if (m_firstLoad) {
        m_firstLoad = false;
        if (m_loadFinish)
            m_loadFinish();
    }
}

void ChatViewController::loadMoreMessages(int count)
{
    OLMessageManager* m = manager();
    if (!m)
        return;
    // The oldest row's service id marks where the older page continues; with no rows yet the id is
    // empty.
    const QString locate = m_messageList.isEmpty() ? QString() : m_messageList.first()->message()->messageTid();
    // Keeps a second pull from asking for the same page again until the callback clears it.
    m_loadingOlder = true;
    m->asyncGetMessages(peerIdOf(this), 1, locate, 0, count, false, false,
                        OLAsyncCallback(this, &ChatViewController::asyncGetMoreMessagesCallback));
}

void ChatViewController::asyncGetMoreMessagesCallback(const OLAsyncResult& result)
{
    // Cleared on failure as well, so that the user can pull again.
    m_loadingOlder = false;
    if (result.successed()) {
        const OLMessageList page = result.result().value<OLMessageList>();
        if (!page.isEmpty()) {
            // Read before the insertion. The oldest row has a time line as the first of the list,
            // and may lose it once older rows stand close before it.
            const bool hadTime = !m_messageList.isEmpty() && !m_messageList.first()->time().isEmpty();
            const MessageItemPtr oldFirst = m_messageList.value(0);
            int inserted = 0;
            insertPage(page, &inserted);
            calculateTimeFlag(m_messageList);
            // A time line takes 20 points, so that much is subtracted when the old first row lost
            // its own.
            const int lost = hadTime && oldFirst && oldFirst->time().isEmpty() ? 20 : 0;
            // Only the rows inserted push the old ones down (the page's stickers were left out).
            CGFloat h = 0;
            for (int i = 0; i < inserted; ++i)
                h += std::floor(CGFloat(OLChatCellHeight(*m_messageList[i])));
            const CGFloat y = std::floor(m_tableView->contentOffset().y());
            m_tableView->reloadData();
            // Keeps the rows the user was looking at in place. With the table pulled to y = -60,
            // three new rows of 80 and a lost time line, the offset becomes 240 - 20 - 60 = 160.
            // When the new rows are no taller than the pull, the offset is left alone.
            if (y < 0 && h > -y)
                m_tableView->setContentOffset(CGPoint(0, h - lost + y), false);
        }
        if (page.size() < kOlderPageSize)
            removeRefreshHeader();
    }
    // The header may just have been removed by the short-page case, hence the check.
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
}

void ChatViewController::removeRefreshHeader()
{
    if (!m_refreshHeader)
        return;
    // Nothing older is left to fetch. Once the pointer is null scrollViewDidEndDragging starts no
    // further load, and repeated calls of this method do nothing; deleteLater puts off the
    // deletion until control returns to the event loop.
    m_refreshHeader->endRefreshing();
    m_refreshHeader->removeFromSuperview();
    m_refreshHeader->deleteLater();
    m_refreshHeader = nullptr;
}

// The gap is measured from the last row that shows a time, not from the row before. With a gap of
// G, rows at 0, 0.6G and 1.2G show a time on the first and the third. A difference of exactly G
// shows none, and the list has to be in time order.
void ChatViewController::calculateTimeFlag(const QList<MessageItemPtr>& list, const QDateTime& now)
{
    qint64 stamp = 0;
    bool first = true;
    for (const MessageItemPtr& item : list) {
        // A message still on its way has no service time yet: its own time stands in.
        const OLMessage& m = *item->message();
        const qint64 t = m.serverTime() == OLMessage::kUnsetTime ? m.localTime() : m.serverTime();
        if (first || t - stamp > kTimeGapMs) {
            item->setTime(GroupVC::timeToDisplayString(t, now));
            stamp = t;
            first = false;
        } else {
            // Emptied explicitly, because an earlier pass may have given this row a time that rows
            // inserted before it have made needless.
            item->setTime(QString());
        }
    }
}

// ---- table ----

NSInteger ChatViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_messageList.size(); }

CGFloat ChatViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // value() answers null for an index outside the list, so a stale index path gives a height of
    // 0 instead of reading past the end.
    const MessageItemPtr item = m_messageList.value(indexPath.row());
    return item ? OLChatCellHeight(*item) : 0;
}

UITableViewCell* ChatViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const MessageItemPtr item = m_messageList.value(indexPath.row());
    if (!item)
        return new UITableViewCell(UITableViewCellStyleDefault, QString());
    // The identifier depends on both the type and the side, so a reused cell already has the right
    // layout for the row.
    const QString identifier = OLChatCellIdentifier(item->message()->type(), item->message()->isSend());
    auto* cell = qobject_cast<ChatMessageBaseCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    // The cast yields null when there is no cell to reuse and also when the cell is of another
    // class; both cases make a new one.
    if (!cell)
        cell = OLMakeChatCell(identifier);
    // A reused cell still carries what its former row gave it, so all of this is set again for
    // each row, new or reused.
    cell->setOwner(this);
    cell->setMessageManager(manager());
    cell->setStickerSource(stickers());
    cell->portraitImageView->setImage(item->message()->isSend() ? m_selfPortrait : m_buddyPortrait);
    cell->setMessage(item);
    // Sends taps on links in the text to attributedLabelShouldFollowLink.
    cell->ohLabel->setDelegate(this);
    return cell;
}

void ChatViewController::reloadMessages()
{
    calculateTimeFlag(m_messageList);
    m_tableView->reloadData();
}

void ChatViewController::tableViewScrollBottom(bool animated)
{
    calculateTimeFlag(m_messageList);
    m_tableView->reloadData();
    // An empty list is skipped, as its last row would be -1.
    if (!m_messageList.isEmpty())
        m_tableView->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(m_messageList.size() - 1, 0),
                                            UITableViewScrollPositionBottom, animated);
}

void ChatViewController::scrollMessageToBottom(bool animated)
{
    // Adds up the heights from the list instead of asking the table, so it works before reloadData
    // has measured the new rows. With rows totalling 900 and 500 visible, the offset becomes 400;
    // rows that all fit leave the table where it is.
    CGFloat total = 0;
    for (const MessageItemPtr& item : std::as_const(m_messageList))
        total += std::floor(CGFloat(OLChatCellHeight(*item)));
    const CGFloat visible = std::floor(m_tableView->frame().height());
    if (total > visible) {
        // The content has to be that tall first, so that the offset set next lies within it.
        m_tableView->setContentSize(CGSize(m_tableView->frame().width(), total));
        m_tableView->setContentOffset(CGPoint(0, total - visible), animated);
    }
}

// The row goes to the end whatever its time. It is handed back so that onSendingMsg can also keep
// it as an upload.
MessageItemPtr ChatViewController::appendMessage(const OLMessagePtr& message)
{
    auto item = std::make_shared<MessageItem>(message);
    m_messageList.append(item);
    tableViewScrollBottom(true);
    return item;
}

void ChatViewController::scrollViewDidScroll(UIScrollView* sv)
{
    GroupVC::followPull(m_refreshHeader, sv, QStringLiteral("松开立即刷新"), QStringLiteral("下拉可以刷新"));
}

void ChatViewController::scrollViewWillBeginDragging(UIScrollView*)
{
    // Dragging the rows closes an open input panel just as touching the cover does.
    if (m_coverButton && !m_coverButton->isHidden())
        onCovertaped();
}

void ChatViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    // The load starts on release, and only if the header was pulled far enough to be in the
    // Pulling state and no older page is on its way. asyncGetMoreMessagesCallback ends the
    // refreshing state set here.
    if (m_refreshHeader && m_refreshHeader->state() == OLRefreshView::Pulling && !m_loadingOlder) {
        m_refreshHeader->setState(OLRefreshView::Refreshing);
        m_refreshHeader->statusLabel()->setText(QStringLiteral("正在刷新"));
        m_refreshHeader->lastUpdateTimeLabel()->setText(QString());
        loadMoreMessages(kOlderPageSize);
    }
}

// ---- appearing ----

void ChatViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // Only the first appearance jumps to the newest row; coming back from another screen keeps the
    // reading position.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        scrollMessageToBottom(false);
    }
    // Done at every appearance, since messages may have arrived while the screen was covered.
    setAllMessageRead();
    setAllConversationRead();
    SurpriseManager::getInstance()->enterNormalMode();
}

void ChatViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // Stays true until viewDidDisappear. Incoming messages and the return to the foreground use it
    // to mark things read only while the chat is shown.
    m_isAppear = true;
}

void ChatViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    SurpriseManager::getInstance()->stopSurprise();
}

void ChatViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    // Playing rows would otherwise go on sounding after the screen is gone.
    stopAllPlay(nullptr);
    m_isAppear = false;
}

void ChatViewController::setAllMessageRead()
{
    if (OLMessageManager* m = manager())
        m->asyncSetMessagesRead(peerIdOf(this), 1, OLAsyncCallback());
}

void ChatViewController::setAllConversationRead()
{
    if (OLConversationManagerDelegate* c = conversations())
        c->asyncSetConversationRead(peerIdOf(this), OLAsyncCallback(), nullptr);
}

void ChatViewController::onEnterForeground(const NSNotification&)
{
    // Each return to the foreground gets its own number, and the timer acts only if its number is
    // still the latest. Two returns within 0.1 seconds give 4 and 5, and the timer holding 4 does
    // nothing. Whether the screen is shown is checked when the timer fires, not when it is set.
    const quint64 check = ++m_foregroundCheck;
    QPointer<ChatViewController> self(this);
    NSTimer::scheduledTimerWithTimeInterval(0.1, this, [self, check](NSTimer*) {
        if (self && self->m_foregroundCheck == check && self->m_isAppear) {
            self->setAllMessageRead();
            self->setAllConversationRead();
        }
    }, false);
}

void ChatViewController::onEnterBackground(const NSNotification&)
{
    if (OLMessageManager* m = manager())
        m->asyncUpdateLocalMessages(peerIdOf(this), 1, OLAsyncCallback());
}

void ChatViewController::backButtonClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
    // The same update of local messages that onEnterBackground asks for, here when the user leaves
    // the chat by the back button.
    if (OLMessageManager* m = manager())
        m->asyncUpdateLocalMessages(peerIdOf(this), 1, OLAsyncCallback());
}

// ---- events ----

void ChatViewController::eventMessageReceived(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed())
        return;
    const OLMessagePtr m = r->result().value<OLMessagePtr>();
    const QString peer = peerIdOf(this);
    // The peer may be the sender or the receiver, so messages sent to them also appear. An empty
    // peer id is refused first, because it would match any message with an empty id.
    if (!m || peer.isEmpty() || (m->fromId() != peer && m->toId() != peer) || m->type() == OLMessageType::Surprise)
        return;
    // A message already on screen (the echo of one sent here) is not added twice.
    for (const MessageItemPtr& item : std::as_const(m_messageList))
        if (item->message() == m)
            return;
    appendMessage(m);
    UIApplication* app = UIApplication::sharedApplication();
    // The conversation is marked read only when the user can see the row. Otherwise that waits for
    // viewWillAppear or onEnterForeground.
    if (m_isAppear && app && app->applicationState() == UIApplicationStateActive)
        setAllConversationRead();
}

void ChatViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    // Only status 1 silences the playing rows; other statuses, and events without call
    // information, change nothing.
    if (info && info->callStatus() == 1)
        stopAllPlay(nullptr);
}

void ChatViewController::buddysInfoChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed() || !person())
        return;
    // The event may list many people. Only the entry with this person's id matters, and it changes
    // the title alone.
    for (const OLBuddyPtr& b : r->result().value<QList<OLBuddyPtr>>())
        if (b && b->friendId() == person()->friendId()) {
            m_buddyDisplayName->setText(displayName(*b));
            return;
        }
}

// ---- sending ----

MsgSender* ChatViewController::sender()
{
    // The sender is made at first use and replaced when the peer id differs from the one it was
    // made for, so callers should fetch it here each time rather than keep it.
    const QString peer = peerIdOf(this);
    if (!m_sender || m_sender->toID() != peer) {
        m_sender = new MsgSender(peer, 1, m_manager, this);
        m_sender->setSendDelegate(this);
    }
    return m_sender;
}

void ChatViewController::chatInputViewSendMessageText(UIView*, const QString& text) { sendMessageText(text); }

// The typed text is wrapped in the message's markup before it goes out; longPressAtRow takes it
// off again with typedText for copying.
void ChatViewController::sendMessageText(const QString& text) { sender()->asyncSendText(MessageItem::wrappedText(text)); }

void ChatViewController::chatInputViewSendMessageImage(UIView*, const QString& path, int width, int height)
{
    sender()->asyncSendPicture(path, width, height);
}

void ChatViewController::chatInputViewSendMessageVideo(UIView*, const QString& moviePath) { sendMessageVideo(moviePath); }

void ChatViewController::sendMessageVideo(const QString& moviePath)
{
    if (!manager())
        return;
    const OLMovieInfo info = OLReadMovieInfo(moviePath);
    // Each preview has a name of its own, so a later send cannot overwrite one still uploading.
    const QString preview = QDir(OLChatPictureFolder()).filePath(createCUID() + QStringLiteral(".png"));
    // The first frame serves as the preview picture. If the movie cannot be read or the preview
    // cannot be written, the user gets an error and nothing is sent.
    if (!info.valid() || !info.firstFrame.save(preview, "PNG")) {
        showError(OLMakeError(OLMessageError::Video, QString(), QStringLiteral("视频文件无法读取")));
        return;
    }
    // A refused send leaves nobody to use the preview, so it is removed. After an accepted one the
    // file has to stay, as the upload may still be reading it.
    if (!sender()->asyncSendVideo(moviePath, info.durationSeconds(), info.width, info.height, preview))
        QFile::remove(preview);
}

void ChatViewController::sendMessageVoice(const QString& path, int seconds) { sender()->asyncSendVoice(path, seconds); }

bool ChatViewController::sendSurprise(const QString& surpriseCode) { return sender()->asyncSendSurprise(surpriseCode); }

void ChatViewController::onSendingMsg(const OLMessagePtr& message)
{
    // Pictures and videos are also put in m_uploadList, where onSendProgress finds their rows.
    // Voice rows scroll by the measured heights before the reload, the other kinds through
    // tableViewScrollBottom.
    switch (message->type()) {
    case OLMessageType::Picture:
    case OLMessageType::Video:
        m_uploadList.append(appendMessage(message));
        break;
    case OLMessageType::Audio:
        m_messageList.append(std::make_shared<MessageItem>(message));
        calculateTimeFlag(m_messageList);
        scrollMessageToBottom(true);
        m_tableView->reloadData();
        break;
    default:
        appendMessage(message);
        break;
    }
}

MessageItemPtr ChatViewController::uploadRowOf(const OLMessagePtr& message) const
{
    // Compares local ids, not record pointers, so a different record of the same message still
    // finds its row. A null message finds none.
    for (const MessageItemPtr& item : m_uploadList)
        if (message && item->message()->localId() == message->localId())
            return item;
    return nullptr;
}

void ChatViewController::onSendProgress(const OLMessagePtr& message, float progress, int state)
{
    const MessageItemPtr row = uploadRowOf(message);
    if (!row)
        return;
    // State 1 carries the progress to show and state 2 puts it back to -1; any other state leaves
    // the value and only redraws.
    if (state == 1)
        row->setProgress(progress);
    else if (state == 2)
        row->setProgress(-1);
    m_tableView->reloadData();
}

void ChatViewController::onSendMsgSucceed(const OLMessagePtr& message)
{
    OLLog(OLLogLevelInfo, QStringLiteral("***Send sucs: %1").arg(message ? message->localId() : QString()));
    // A history page may have brought the same message as a second row while it was being sent.
    // Removing a row can shift which rows need a time, so the flags are worked out again only in
    // that case.
    if (removePageCopiesOfSent(m_messageList, message) > 0)
        calculateTimeFlag(m_messageList);
    m_tableView->reloadData();
}

void ChatViewController::onSendMsgFailed(const OLMessagePtr& message, const OLError& error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("***Send failed: %1").arg(message ? message->localId() : QString()));
    // The row shows the record's failed mark; an upload also tells why.
    m_tableView->reloadData();
    // A missing message counts as an upload, so its error is shown rather than lost. Failed texts,
    // voices and stickers raise no alert here.
    const bool upload = !message || message->type() == OLMessageType::Picture || message->type() == OLMessageType::Video;
    if (upload && error)
        showError(error);
}

void ChatViewController::onError(const OLError& error) { showError(error); }

// ---- playing ----

void ChatViewController::stopAllPlay(ChatMessageBaseCell* except)
{
    // Events can call this before the view has been loaded, when there is no table yet.
    if (!m_tableView)
        return;
    // Goes through the visible cells only. A row about to play passes itself as the exception;
    // null stops them all.
    for (UITableViewCell* c : m_tableView->visibleCells())
        if (auto* row = qobject_cast<ChatMessageBaseCell*>(c); row && row != except)
            row->stopPlay();
}

void ChatViewController::playSurprise(const QString& surpriseCode)
{
    SurpriseManager* player = SurpriseManager::getInstance();
    OLSurpriseManagerDelegate* source = stickers();
    // One sticker at a time: the request is dropped, not queued, while another runs or the player
    // is in stop mode. A code found in no group plays nothing.
    if (player->isRunning() || player->isStopMode() || !source)
        return;
    for (const OLSurpriseGroupPtr& group : source->surpriseList())
        if (group)
            for (const OLSurprisePtr& s : group->surpriseList)
                if (s && s->surpriseCode == surpriseCode)
                    player->startSurprise(s->surprisePath, SurpriseLayer::layerOfView(view()));
}

// ---- input area ----

void ChatViewController::chatInputViewWillShow(UIView*, int top, float duration)
{
    // The table's new height reaches from its own top to the panel's: a panel top of 300 and a
    // table top of 40 give 260.
    const CGFloat height = std::floor(top - m_tableView->frame().top());
    UIScrollView* t = m_tableView;
    // Starts from the last row, so the animation moves only by the panel's height. With content of
    // 1000 and a table of 500 it starts at 500 and, for a new height of 260, ends at 740.
    t->setContentOffset(CGPoint(0, std::max<CGFloat>(t->contentSize().height() - t->frame().height(), 0)));
    QPointer<ChatViewController> self(this);
    UIView::animateWithDuration(duration, [t, height] {
        t->setContentOffset(CGPoint(0, std::max<CGFloat>(t->contentSize().height() - height, 0)));
    }, [self, height](bool) {
        if (!self)
            return;
        // The table shrinks only after the slide, so rows still moving up are not cut off at the
        // new edge. The cover then takes the shrunken frame and leaves the panel free.
        const CGRect f = self->m_tableView->frame();
        static_cast<UIView*>(self->m_tableView)->setFrame(CGRect(f.x(), f.y(), f.width(), height));
        self->m_coverButton->setHidden(false);
        self->m_coverButton->setFrame(self->m_tableView->frame());
    });
}

void ChatViewController::chatInputViewWillHide(UIView*, int top, float duration)
{
    m_coverButton->setHidden(true);
    const CGFloat height = std::floor(top - m_tableView->frame().top());
    // The table grows back before the animation here, the reverse of showing. The offset is kept
    // and set again because changing the frame may move it; the slide then goes, for example, from
    // 740 back to 500.
    const CGPoint offset = m_tableView->contentOffset();
    const CGRect f = m_tableView->frame();
    static_cast<UIView*>(m_tableView)->setFrame(CGRect(f.x(), f.y(), f.width(), height));
    m_tableView->setContentOffset(offset);
    m_tableView->reloadData();
    UIScrollView* t = m_tableView;
    UIView::animateWithDuration(duration, [t, height] {
        t->setContentOffset(CGPoint(0, std::max<CGFloat>(t->contentSize().height() - height, 0)));
    });
}

void ChatViewController::chatInputViewTopChanged(UIView*, int top)
{
    const CGRect f = m_tableView->frame();
    // The panel changed its height while open, so the table follows at once and the last row is
    // brought into view without animation.
    static_cast<UIView*>(m_tableView)->setFrame(CGRect(f.x(), f.y(), f.width(), top - f.top()));
    tableViewScrollBottom(false);
}

void ChatViewController::onCovertaped()
{
    m_coverButton->setHidden(true);
    inputController()->resignInputView();
}

void ChatViewController::btnAudioChatClicked()
{
    // A call needs the person's record, not just the user id, so until it is known the button does
    // nothing. The flag is false for voice and true for video.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && person())
        app->makeCall(person()->friendId(), false);
}

void ChatViewController::btnVideoChatClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && person())
        app->makeCall(person()->friendId(), true);
}

// ---- menu, sheets, links ----

void ChatViewController::longPressOnCell(ChatMessageBaseCell* cell, UIGestureRecognizer* gesture)
{
    // A long press reports several states in turn; reacting to the first alone keeps one press
    // from opening several menus.
    if (!gesture || gesture->state() != UIGestureRecognizerStateBegan || !cell)
        return;
    const NSIndexPath path = m_tableView->indexPathForCell(cell);
    longPressAtRow(path.row());
}

void ChatViewController::longPressAtRow(int row)
{
    const MessageItemPtr item = m_messageList.value(row);
    if (!item)
        return;
    // The item is remembered rather than its row number, because rows can be added or removed
    // while the menu is open.
    m_menuItem = item;
    picked() = MessageItem::typedText(item->message()->content());
    UIActionSheet* menu = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                            {QStringLiteral("复制"), QStringLiteral("删除")});
    // actionSheetClickedButtonAtIndex recognises this menu by the tag 100, so it must stay
    // different from the SheetTag values.
    menu->setTag(100);
    menu->showInView(view());
}

void ChatViewController::onMenuCopy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(picked());
}

void ChatViewController::onMenuDelete()
{
    // Deleting takes a second confirmation. m_menuItem keeps the row chosen in longPressAtRow
    // until that sheet is answered.
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除"));
    sheet->setTag(SheetDelete);
    sheet->showInView(view());
}

void ChatViewController::deleteRowOf(const MessageItemPtr& item)
{
    OLMessageManager* m = manager();
    // The row is looked up again at this moment, and nothing happens if it has left the list
    // meanwhile.
    const int row = m_messageList.indexOf(item);
    if (!m || row < 0)
        return;
    const OLMessagePtr message = item->message();
    // The list shrinks before the table is told, so that its row count agrees with the removal
    // being animated. The row goes without waiting for the service.
    m_messageList.removeAt(row);
    m_tableView->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(row, 0)}, UITableViewRowAnimationFade);
    QPointer<ChatViewController> self(this);
    m->asyncDeleteMessage(message->messageTid(), message->fromId(), message->toId(), message->type(),
                          OLAsyncCallback([self, item](const OLAsyncResult& r) {
        if (!self || r.successed())
            return;
        // The service kept the message: it comes back in its place and the reason is shown.
        int at = 0;
        // Finds the place by service time, after rows with the same time: an item of 300 returning
        // to 100, 200, 400 goes in at index 2.
        while (at < self->m_messageList.size() &&
               self->m_messageList[at]->message()->serverTime() <= item->message()->serverTime())
            ++at;
        self->m_messageList.insert(at, item);
        self->reloadMessages();
        self->showError(r.error());
    }));
}

QUrl ChatViewController::webAddressOfPickedText(const QString& text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QUrl url = QUrl(hasScheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

std::optional<bool> ChatViewController::attributedLabelShouldFollowLink(QHAttributedLabel*, const NSTextCheckingResult& link)
{
    // Phone numbers are tested before links, because a tel: address may also be reported as a
    // link. The number comes from the address itself when the result carries none: tel:12345 gives
    // 12345.
    const bool phone = (link.resultType & NSTextCheckingTypePhoneNumber) || link.URL.scheme() == QLatin1String("tel");
    if (phone) {
        picked() = link.phoneNumber.isEmpty() ? link.URL.path() : link.phoneNumber;
        showLinkSheet(SheetPhone, {QStringLiteral("复制"), QStringLiteral("拨打"), QStringLiteral("短信"), QStringLiteral("存入电话簿")});
    } else if (link.resultType & NSTextCheckingTypeLink) {
        const bool mail = link.URL.scheme() == QLatin1String("mailto");
        // For mailto: only the path is kept, which leaves out the scheme and any subject after the
        // question mark.
        picked() = mail ? link.URL.path() : link.URL.toString();
        showLinkSheet(picked().contains(u'@') ? SheetMail : SheetWeb, {QStringLiteral("复制"), QStringLiteral("打开")});
    }
    // The label must not follow the link itself; what happens is decided by the button chosen in
    // the sheet.
    return false;
}

void ChatViewController::showMessageSheet(const QString& number)
{
    auto* sheet = new MFMessageComposeViewController;
    sheet->setRecipients({number});
    presentViewController(sheet, true);
}

void ChatViewController::showLinkSheet(SheetTag tag, const QStringList& buttons)
{
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(), buttons);
    sheet->setTag(tag);
    sheet->showInView(view());
}

void ChatViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    if (index == sheet->cancelButtonIndex())
        return;
    // Counts from the first ordinary button, so the cases below follow the order of the titles
    // given to the sheet. If the first ordinary button has index 1, index 2 becomes 1, the second
    // title.
    const NSInteger button = index - sheet->firstOtherButtonIndex();
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    auto alert = [this, app](const QString& text) {
        if (app)
            app->showAlert(this, text);
    };
    ChatComposer& composer = ChatComposer::instance();
    switch (sheet->tag()) {
    case 100:
        if (button == 0)
            onMenuCopy();
        else if (button == 1)
            onMenuDelete();
        break;
    case SheetDelete:
        // The exchange empties m_menuItem before the deletion starts, so the same choice cannot be
        // carried out twice.
        if (index == sheet->destructiveButtonIndex() && m_menuItem)
            deleteRowOf(std::exchange(m_menuItem, nullptr));
        break;
    case SheetPhone:
        // Each test also performs its action, so the order counts: a call that succeeds makes its
        // condition false, falls past the tests for the other buttons and shows no alert.
        if (button == 0)
            onMenuCopy();
        else if (button == 1 && !composer.call(picked()))
            alert(QStringLiteral("电话功能不可用"));
        else if (button == 2 && !MFMessageComposeViewController::canSendText())
            alert(QStringLiteral("短信功能不可用"));
        else if (button == 2)
            showMessageSheet(picked());
        else if (button == 3 && composer.addContact(picked()).isNull())
            alert(QStringLiteral("无法存入电话簿"));
        break;
    case SheetMail:
        if (button == 0)
            onMenuCopy();
        else if (button == 1 && !composer.composeMail(picked()))
            alert(QStringLiteral("无法发送邮件，请配置您的邮箱！"));
        break;
    case SheetWeb:
        if (button == 0) {
            onMenuCopy();
        } else if (button == 1) {
            // Only web pages open, in the in-app page.
            const QUrl url = webAddressOfPickedText(picked());
            if (url.isValid() && app)
                app->showWebView(this, url.toString(), QString());
            // The picked text is used up once opening was tried, whether or not the address was
            // accepted; copying leaves it in place.
            picked().clear();
        }
        break;
    default:
        break;
    }
}
