/*
 * Shows one user's board by stacking the empty-board tip and the table's container in the same
 * frame and raising whichever fits the data. List answers and board events end in
 * refreshShareList, which hands the board manager's cached messages to the child list controller
 * and then picks the front view. Row actions come back from the child through its delegate calls
 * and go out as asynchronous manager calls; a new message takes the path from sheet to composer to
 * publish. The owner's id steers all of this, so it must be known by the time viewDidLoad sends
 * the first request.
 */
#include "Share/MessageBoardViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/OLShareServices.h"
#include "Common/UIViewController+ShareText.h"
#include "Contact/ContactInvite.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShareViewController.h"
#include "Share/ShareStyle.h"
#include "Share/ui/MessageBoardTipView.h"
#include "Utils/OLAnalytics.h"

namespace {

const QString kOwnBoardPage = QStringLiteral("P1010我的留言板");
const QString kOtherBoardPage = QStringLiteral("P1034留言板页面");

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
// Looked up at each use instead of being stored. It answers null when there is no registry, so
// callers test the result before using it.
OLMessageBoardManager* boards() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->messageBoardManager() : nullptr; }
using ContactInvite::buddies;

} // namespace

MessageBoardViewController::MessageBoardViewController() = default;

// Takes this screen off the notification centre, so that a later notification is not delivered to
// a destroyed object.
MessageBoardViewController::~MessageBoardViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void MessageBoardViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    const CGFloat bar = ShareStyle::kPublishBarHeight;

    // The tip and the container below get the same rectangle, the screen less the bar at the foot,
    // and the same resizing mask. They therefore keep covering each other exactly when the root
    // changes size.
    m_tip = new MessageBoardTipView(CGRectMake(0, 0, b.width(), b.height() - bar));
    m_tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The public fields are second names for the tip view and its own picture and label; they own
    // nothing separate.
    viewShareTip = m_tip;
    imageviewShareTip = m_tip->picture;
    lblShareTip = m_tip->label;
    root->addSubview(viewShareTip);

    viewContainer = new UIView(CGRectMake(0, 0, b.width(), b.height() - bar));
    viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(viewContainer);

    btnLeave = OLMakeFeedFootButton(root, QStringLiteral("我要留言"), &viewBottom);
    btnLeave->addTarget(this, &MessageBoardViewController::btnLeaveMessage, UIControlEventTouchUpInside);
    setView(root);
}

void MessageBoardViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(QStringLiteral("留言板"));
    // An id given through setShareUserID wins; the property is read only when none was set.
    if (m_shareUserID.isEmpty())
        m_shareUserID = property("shareUserID").toString();

    // The child's delegate and options are set before its view() is first asked for below, because
    // that call is what loads the view.
    m_list = new NewShareListViewController;
    m_list->setDelegate(this);
    m_list->setBShowPraise(false);
    m_list->setBShowInputBar(true);
    m_list->setStrBtnCommentTitle(QStringLiteral("留言"));
    addChildViewController(m_list);
    m_list->view()->setFrame(viewContainer->bounds());
    m_list->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    viewContainer->addSubview(m_list->view());

    // Both events lead to the same redraw. They are attached before the first request, so an
    // update that arrives while it runs is not missed.
    if (OLMessageBoardManager* manager = boards()) {
        manager->eventBoardMessageUpdate().attachEvent(this, &MessageBoardViewController::onBoardEvent);
        manager->eventBoardMessageNew().attachEvent(this, &MessageBoardViewController::onBoardEvent);
    }
    // The owner gets a buddy record (a stranger's is made and its detail fetched): the page name and the
    // invitation read it.
    if (!m_shareUserID.isEmpty())
        if (OLBuddyManager* people = buddies())
            people->findOrCreateBuddy(m_shareUserID);
    // The request goes out first, then the redraw shows at once whatever the cache already holds,
    // without waiting for the answer.
    requestShareList();
    refreshShareList();
}

void MessageBoardViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The cache may have changed while another screen covered this one; this redraws from it
    // without a new request.
    refreshShareList();
}

// Both ids must be non-empty. Otherwise a missing own id and a missing owner would compare as
// equal, and refreshShareList would allow deleting on a board that belongs to nobody.
bool MessageBoardViewController::isOwnBoard() const
{
    const QString own = OLShareServices::ownUserId();
    return !m_shareUserID.isEmpty() && !own.isEmpty() && own == m_shareUserID;
}

QString MessageBoardViewController::pageName() const
{
    if (m_shareUserID.isEmpty())
        return {};
    if (isOwnBoard())
        return kOwnBoardPage;
    OLBuddyManager* people = buddies();
    // findBuddy only looks up, so asking for the name creates no record. An owner who is not found
    // gives an empty name, and the callers then report no page.
    return people && people->findBuddy(m_shareUserID) ? kOtherBoardPage : QString();
}

void MessageBoardViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (const QString page = pageName(); !page.isEmpty())
        OLAnalyticsBeginPage(page);
}

void MessageBoardViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (const QString page = pageName(); !page.isEmpty())
        OLAnalyticsEndPage(page);
}

// --- The list

QList<OLSharePtr> MessageBoardViewController::getShareList() const
{
    OLMessageBoardManager* manager = boards();
    // Without a manager or an owner the list is empty, which makes showShareTip raise the tip.
    return manager && !m_shareUserID.isEmpty() ? manager->getBoardMessageList(m_shareUserID) : QList<OLSharePtr>();
}

void MessageBoardViewController::refreshShareList()
{
    // This method is public and can be called before viewDidLoad has made the child list.
    if (!m_list)
        return;
    if (isOwnBoard())
        m_list->setAllowDeleteShare(true);
    m_list->setShowShareDetail(false);
    m_list->setShowForUser(false);
    // The list must be handed over before showShareTip, which reads it back from the child to
    // choose the front view.
    m_list->setShareList(getShareList());
    showShareTip();
}

void MessageBoardViewController::showShareTip()
{
    viewShareTip->setNeedsLayout();
    // Both views end above the foot bar, so raising either one leaves the leave-a-message button
    // uncovered. A missing child list counts as empty.
    view()->bringSubviewToFront(m_list && !m_list->shareList().isEmpty() ? viewContainer : viewShareTip);
}

void MessageBoardViewController::requestShareList()
{
    OLMessageBoardManager* manager = boards();
    // No request means no callback, so the redraw is done here directly.
    if (!manager || m_shareUserID.isEmpty()) {
        refreshShareList();
        return;
    }
    manager->asyncGetBoardMessageListRefresh(m_shareUserID, kFirstPage,
                                             OLAsyncCallback(this, &MessageBoardViewController::onRequestListCallback));
}

void MessageBoardViewController::requestMoreShareList()
{
    OLMessageBoardManager* manager = boards();
    if (!manager || m_shareUserID.isEmpty()) {
        refreshShareList();
        return;
    }
    // Uses the same callback as the first page, since the redraw takes the whole list from the
    // cache and nothing from the answer.
    manager->asyncGetBoardMessageListMore(m_shareUserID, kMorePage,
                                          OLAsyncCallback(this, &MessageBoardViewController::onRequestListCallback));
}

// The result is not looked at: after a failed request the cached messages are drawn again and no
// alert appears.
void MessageBoardViewController::onRequestListCallback(const OLAsyncResult&) { refreshShareList(); }

void MessageBoardViewController::onBoardEvent(const OLNotification&) { refreshShareList(); }

// --- What the table's rows ask

void MessageBoardViewController::deleteShare(const OLSharePtr& share)
{
    OLAnalyticsEvent(QStringLiteral("E1079"));
    OLMessageBoardManager* manager = boards();
    if (!share || !manager)
        return;
    // The pointer turns null when the screen is destroyed, so an answer that comes after leaving
    // does nothing.
    QPointer<MessageBoardViewController> self(this);
    // Deleted or not, the table shows what the cache holds after the answer.
    manager->asyncDeleteBoardMessage(share->shareId(), OLAsyncCallback([self](const OLAsyncResult&) {
        if (self)
            self->refreshShareList();
    }));
}

bool MessageBoardViewController::commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content)
{
    OLAnalyticsEvent(QStringLiteral("E1080"));
    OLMessageBoardManager* manager = boards();
    if (!share || !manager)
        return true;
    // The message is named by objectId and category here, but by shareId in deleteShare. A null
    // replay means a comment on the message itself and sends three empty strings; otherwise they
    // name the person being answered.
    manager->asyncAddBoardMessageComment(share->objectId(), replay ? replay->userId() : QString(),
                                         replay ? replay->name() : QString(), replay ? replay->alias() : QString(),
                                         share->category(), content,
                                         OLAsyncCallback(this, &MessageBoardViewController::asyncCallbackAddComment));
    return true;
}

void MessageBoardViewController::deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment)
{
    OLAnalyticsEvent(QStringLiteral("E1079"));
    OLMessageBoardManager* manager = boards();
    // The share is only checked for presence; the comment's own id is all that is sent.
    if (!share || !comment || !manager)
        return;
    QPointer<MessageBoardViewController> self(this);
    manager->asyncDeleteBoardMessageComment(comment->commentId(), OLAsyncCallback([self](const OLAsyncResult&) {
        if (self)
            self->refreshShareList();
    }));
}

void MessageBoardViewController::asyncCallbackAddComment(const OLAsyncResult& r)
{
    // Success redraws with the new comment from the cache; a failure leaves the table as it is and
    // tells the user.
    if (r.successed())
        refreshShareList();
    else
        handleAsyncError(r);
}

void MessageBoardViewController::handleAsyncError(const OLAsyncResult& r)
{
    // A failed result may carry no error, and then there is no text to show.
    if (r.error().isNull())
        return;
    if (OrvaleUIDelegate* nav = navigation())
        nav->showAlert(this, r.error().getDescription());
}

// --- Leaving a message

void MessageBoardViewController::btnLeaveMessage()
{
    OLAnalyticsEvent(QStringLiteral("E1184"));
    // The order of these two titles matters: actionSheetClickedButtonAtIndex takes index 0 as
    // video and index 1 as text.
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("返回"), QString(),
                                    {QStringLiteral("视频留言"), QStringLiteral("文字留言")});
    sheet->setTag(kKindSheetTag);
    // The window is preferred so that the sheet spans the whole screen; the view serves when it is
    // not in a window.
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

void MessageBoardViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    if (!sheet || sheet->tag() != kKindSheetTag || index == sheet->cancelButtonIndex())
        return;
    if (index == 0) {
        OLAnalyticsEvent(QStringLiteral("E1185"));
        openComposer(true);
    } else if (index == 1) {
        OLAnalyticsEvent(QStringLiteral("E1198"));
        openComposer(false);
    }
}

void MessageBoardViewController::openComposer(bool video)
{
    auto param = std::make_shared<ShareTextViewParam>();
    param->placeHolder = QStringLiteral("说点什么吧～");
    // Naming this screen as the delegate is what brings the finished message back to publish, in
    // either mode.
    param->delegate = this;
    if (video)
        ShareText::doNewVideo(this, param);
    else
        ShareText::doNewText(this, param);
}

void MessageBoardViewController::publish(int kind, const ShareTextDataObject* data)
{
    OLMessageBoardManager* manager = boards();
    // Kind 1 is sent as text and kind 3 as video; another kind, missing data or a missing owner
    // ends here, before the invitation is scheduled.
    if (!data || m_shareUserID.isEmpty() || (kind != 1 && kind != 3))
        return;
    // The answers change nothing here: the board's update event redraws the table.
    const OLAsyncCallback none;
    if (manager) {
        if (kind == 1)
            manager->asyncAddBoardMessageText(m_shareUserID, data->msgContent, none);
        else
            manager->asyncAddBoardMessageVideo(m_shareUserID, data->msgContent, data->videoFile, data->videoLength,
                                               int(data->videoPixelSize.width()), int(data->videoPixelSize.height()),
                                               data->videoFirstFrameFile, none);
    }
    // The delay counts from this call, not from the manager's answer.
    UIClock::schedule(this, kInvitationDelayMs, [this] { showRegisterMessageView(); });
}

void MessageBoardViewController::showRegisterMessageView()
{
    OLBuddyManager* people = buddies();
    // The record is read when the delay has passed, so an account that became known in the
    // meantime suppresses the popup.
    const OLBuddyPtr owner = people && !m_shareUserID.isEmpty() ? people->findOrCreateBuddy(m_shareUserID) : nullptr;
    if (owner && !owner->isRegistered())
        showInvitation(owner);
}

void MessageBoardViewController::showInvitation(const OLBuddyPtr& owner)
{
    if (OrvaleUIDelegate* nav = navigation())
        nav->showComfirmRelationForMoreInfo(this, owner, QStringLiteral("留言成功！"), QStringLiteral("发个短信通知他上来看看吧～"),
                                            QStringLiteral("使用微信方式邀请"), ContactInvite::invitationContent());
}
