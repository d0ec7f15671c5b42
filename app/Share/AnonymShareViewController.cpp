/*
 * Runs the anonymous feed page in three shapes: the feed itself, one user's own list, and a single
 * share with its comments. The shape is worked out from m_share and m_shareUserID, and it decides
 * which requests go out and which bars show. Requests go to the manager, and their answers lead
 * back to refreshShareList(), which reads the current shares again and hands them to the embedded
 * list controller. That controller calls back here as its delegate for paging, praise, comments,
 * reports and blocks. User actions that write go through afterLogin(), and sheet answers are
 * matched to their sheet by pointer.
 */
#include "Share/AnonymShareViewController.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShareViewController.h"
#include "Share/OLShare+NewUI.h"
#include "Share/SelectFilterAllVC.h"
#include "Common/UIViewController+ShareText.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareAliasControls.h"
#include "Utils/OLAnalytics.h"
#include "uikit/UIToastView.h"

#include <QPointer>
#include <QTimer>

namespace {

const QString kLoginTitle = QStringLiteral("登录后就可以发布匿名信息，参与匿名讨论啦");
const QString kLoginMineTitle = QStringLiteral("登录后就可以查看自己的信息啦");
const QString kLoginIcon = QStringLiteral("login_icon_share_anoynm");
const QString kOwnPage = QStringLiteral("P1041他的相册和视频界面");
// A share of this type cannot be forwarded: checkButtonClicked() refuses the forward tick on its
// page.
constexpr int kTypeAnnouncement = 19;
// A single share with this status opens without the comment input.
constexpr int kStatusTakenDown = 4;
// The report type sent when a report comes straight from the list, where no reason is asked. The
// page's own report sheet sends 0, 1 or 2 instead.
constexpr int kListReportType = 999;

OrvaleFaceAppDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
OLAnonyShareManger* anony() { return OLFactory::GetInstance()->anonyShareManger(); }
OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}
QString ownUserId()
{
    const OLAccountPtr a = ownAccount();
    return a ? a->userId() : QString();
}
QString ownAlias()
{
    const OLAccountPtr a = ownAccount();
    return a ? a->alias() : QString();
}

// Leaves colour and image unset, because they depend on the selected state: styleCheckButton() has
// to run once before the button is seen, which viewDidLoad() does at its end.
UIButton* makeCheckButton(const QString& title, UIView* parent, CGFloat x)
{
    auto* b = new UIButton(CGRectMake(x, 0, ShareStyle::kCheckButtonWidth, ShareStyle::kInputTopHeight));
    b->setTitle(title, UIControlStateNormal);
    b->titleLabel()->setFont(ShareStyle::checkFont());
    parent->addSubview(b);
    return b;
}

} // namespace

AnonymShareViewController::AnonymShareViewController() = default;

AnonymShareViewController::~AnonymShareViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Worked out on each call, not stored. A share wins over a user id, and with neither the page is
// the feed, so both fields must be filled before the first call that depends on the mode.
AnonymShareViewController::Mode AnonymShareViewController::mode() const
{
    if (m_share)
        return Mode::SingleShare;
    return m_shareUserID.isEmpty() ? Mode::Feed : Mode::OwnList;
}

// Builds the views for all three modes at once; viewDidLoad() then hides or moves what the mode
// does not need. The input strip is made here but not added to the root, since only the single
// share page hands it to the list.
void AnonymShareViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    const CGFloat bar = ShareStyle::kPublishBarHeight;

    // Takes the same rectangle as viewContainer below, so the stacking order alone decides which
    // of the two is seen; showShareTip() sets that order.
    viewShareTip = new UIView(CGRectMake(0, 0, b.width(), b.height() - bar));
    viewShareTip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    lblShareTip = new UILabel(CGRectMake(ShareStyle::kEmptyTipMargin, ShareStyle::kEmptyTipTop,
                                         b.width() - 2 * ShareStyle::kEmptyTipMargin, ShareStyle::kEmptyTipLabelHeight));
    lblShareTip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    lblShareTip->setText(QStringLiteral("还没有匿名动态，来发第一条吧"));
    lblShareTip->setFont(ShareStyle::emptyTipFont());
    lblShareTip->setTextColor(ShareStyle::emptyTipText());
    lblShareTip->setTextAlignment(NSTextAlignmentCenter);
    viewShareTip->addSubview(lblShareTip);
    root->addSubview(viewShareTip);

    viewContainer = new UIView(CGRectMake(0, 0, b.width(), b.height() - bar));
    viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(viewContainer);

    viewBottom = new UIView(CGRectMake(0, b.height() - bar, b.width(), bar));
    viewBottom->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    viewBottom->setBackgroundColor(ShareStyle::publishBarBackground());
    btnMine = new UIButton(ShareStyle::mineButtonFrame(b.width()));
    btnMine->setTitle(QStringLiteral("我的匿名圈"), UIControlStateNormal);
    btnPublishNewShare = new UIButton(ShareStyle::anonymPublishFrame(b.width()));
    btnPublishNewShare->setTitle(QStringLiteral("匿名发布"), UIControlStateNormal);
    for (UIButton* button : {btnMine, btnPublishNewShare}) {
        button->setTitleColor(ShareStyle::publishTitle(), UIControlStateNormal);
        button->titleLabel()->setFont(ShareStyle::publishFont());
        viewBottom->addSubview(button);
    }
    btnMine->addTarget(this, &AnonymShareViewController::btnMineClicked, UIControlEventTouchUpInside);
    btnPublishNewShare->addTarget(this, &AnonymShareViewController::btnPublishNewShareClicked, UIControlEventTouchUpInside);
    root->addSubview(viewBottom);

    // The strip over the comment bar: the two check buttons on the left, the alias at the right edge.
    viewInputTop = new UIView(CGRectMake(0, 0, b.width(), ShareStyle::kInputTopHeight));
    viewInputTop->setBackgroundColor(ShareStyle::detailBackground());
    // It rides on the comment bar at the foot of the table, which follows the page's height.
    viewInputTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    btnShareForward = makeCheckButton(QStringLiteral("同时转发"), viewInputTop, ShareStyle::kAliasEdgeGap);
    btnAllowAddFriend = makeCheckButton(QStringLiteral("允许加好友"), viewInputTop,
                                        ShareStyle::kAliasEdgeGap + ShareStyle::kCheckButtonWidth);
    btnShareForward->addTarget(this, &AnonymShareViewController::btnShareForwardClicked, UIControlEventTouchUpInside);
    btnAllowAddFriend->addTarget(this, &AnonymShareViewController::btnAllowAddFriendClicked, UIControlEventTouchUpInside);
    // A starting frame for the case without an alias. updateUIAliasView() lays the strip out again
    // for the account's real alias each time the page is about to appear.
    viewAlias = new UIView(CGRectMake(b.width() - ShareStyle::kAliasWidthWithout, 0, ShareStyle::kAliasWidthWithout,
                                      ShareStyle::kInputTopHeight));
    viewAlias->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    btnUseAlias = new UIButton(CGRectMake(0, 0, ShareStyle::kAliasButtonWithout, ShareStyle::kInputTopHeight));
    btnUseAlias->titleLabel()->setFont(ShareStyle::checkFont());
    btnUseAlias->addTarget(this, &AnonymShareViewController::btnUseAliasClicked, UIControlEventTouchUpInside);
    btnEditAlias = new UIButton(CGRectMake(0, 0, ShareStyle::kAliasEditWidth, ShareStyle::kInputTopHeight));
    btnEditAlias->setImage(UIImage::imageNamed(QStringLiteral("share_btn_alias_edit")), UIControlStateNormal);
    btnEditAlias->addTarget(this, &AnonymShareViewController::btnEditAliasClicked, UIControlEventTouchUpInside);
    viewAlias->addSubview(btnUseAlias);
    viewAlias->addSubview(btnEditAlias);
    viewInputTop->addSubview(viewAlias);
    setView(root);
}

// The order matters: the mode's fields come first, then the list, then the layout for the mode,
// then the events, and the requests last, so that an answer finds a list to fill.
void AnonymShareViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The navigation hands the mode as properties.
    if (!m_share)
        m_share = property("share").value<OLSharePtr>();
    if (m_shareUserID.isEmpty())
        m_shareUserID = property("shareUserID").toString();
    // Needs a title that is not empty, so a page opened without one keeps whatever title its
    // navigation item already has.
    if (const QString title = property("title").toString(); !title.isEmpty())
        navigationItem()->setTitle(title);

    m_list = new NewShareListViewController;
    m_list->setAllowReport(true);
    m_list->setBShowPraise(true);
    m_list->setBShowInputBar(true);
    m_list->setStrBtnCommentTitle(QStringLiteral("评论"));
    m_list->setDelegate(this);
    addChildViewController(m_list);
    m_list->view()->setFrame(viewContainer->bounds());
    m_list->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    viewContainer->addSubview(m_list->view());

    const UIEdgeInsets caps = ShareStyle::publishButtonCaps();
    for (UIButton* button : {btnMine, btnPublishNewShare}) {
        button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line")).resizableImageWithCapInsets(caps),
                                   UIControlStateNormal);
        button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line_down")).resizableImageWithCapInsets(caps),
                                   UIControlStateHighlighted);
    }
    // Fits the shared layout to the mode. The feed gets a banner and no input, the own list drops
    // the button that would lead to itself, and a single share gives the bottom bar's room to its
    // comments.
    switch (mode()) {
    case Mode::Feed:
        m_list->setTableHeaderView(OLMakeShareBanner(OLAnonyShareManger::kRole, m_list));
        m_list->setInitInputView(false);
        break;
    case Mode::OwnList: {
        btnMine->setHidden(true);
        // The publish button takes over the left edge of the hidden button, so no gap stays where
        // that one stood.
        CGRect f = btnPublishNewShare->frame();
        f.setLeft(btnMine->frame().left());
        btnPublishNewShare->setFrame(f);
        break;
    }
    case Mode::SingleShare:
        // The bottom bar is hidden here, so the container takes the full height; the list's view
        // follows through its flexible width and height.
        viewContainer->setFrame(view()->bounds());
        viewBottom->setHidden(true);
        m_list->setInitInputView(m_share->status() != kStatusTakenDown);
        m_list->setInputTopView(viewInputTop);
        navigationItem()->setRightBarButtonItem(new UIBarButtonItem(
            QStringLiteral("举报"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { reportCurrentShare(); }));
        break;
    }

    // These handlers are tied to this page, and the destructor takes it out of the notification
    // center. Without a manager the page still loads, but nothing updates it.
    if (OLAnonyShareManger* manager = anony()) {
        for (const OLEventHandler* e : {&manager->eventShareUserUpdate(), &manager->eventShareCommonUpdate()})
            e->attachEvent(this, &AnonymShareViewController::onRefreshEvent);
        // A new post reloads the list on its own: the tab's dot still tells of it.
        manager->eventShareCommonNew().attachBlock([this](const OLNotification&) { reloadShareList(); }, this);
        // A changed unread count can change the order of the own list, where shares with unread
        // comments lead, so the list is read again without a request.
        manager->eventUnReadCountChanged().attachBlock([this](const OLNotification&) { refreshShareList(); }, this);
    }
    // A share's own page shows its comments: the lists bring a post's count, not its comments.
    if (mode() == Mode::SingleShare)
        requestShareInfo(false);
    // Shows what is already in memory, so the page is not blank while the requests are still on
    // their way.
    refreshShareList();
    // The own list is asked for at once: its channel is not kept fresh by the feed's own requests.
    if (mode() == Mode::OwnList)
        requestShareList();
    // First styling of the two check buttons, which were made without colour or image.
    styleCheckButton(btnShareForward);
    styleCheckButton(btnAllowAddFriend);
}

// The alias may have changed on another page while this one was covered, so the strip is laid out
// again on each return.
void AnonymShareViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    updateUIAliasView();
}

void AnonymShareViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Begin and end stay paired because the mode cannot drop out of SingleShare:
    // requestShareInfo() replaces m_share only with another share, never with null.
    if (mode() == Mode::SingleShare)
        OLAnalyticsBeginPage(kOwnPage);
}

void AnonymShareViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (mode() == Mode::SingleShare)
        OLAnalyticsEndPage(kOwnPage);
}

// --- The list

QList<OLSharePtr> AnonymShareViewController::getShareList() const
{
    // Reads only what is in memory and sends nothing. A single share needs no manager; the other
    // two modes give an empty list without one.
    OLAnonyShareManger* manager = anony();
    switch (mode()) {
    case Mode::SingleShare:
        return {m_share};
    case Mode::OwnList:
        return getShareUserList();
    case Mode::Feed:
        break;
    }
    return manager ? manager->getShareListChannel(m_para) : QList<OLSharePtr>{};
}

// Builds the order of the own list from the manager's shares and its unread comments. The order is
// not kept anywhere: reading a comment and refreshing is enough to put its share back in its
// normal place.
QList<OLSharePtr> AnonymShareViewController::getShareUserList() const
{
    OLAnonyShareManger* manager = anony();
    if (!manager)
        return {};
    // Collects share ids, so several unread comments on one share count once and do not move it
    // twice.
    QSet<QString> unread;
    for (const OLRealTimeCommentPtr& c : manager->getRealTimeCommentList())
        if (c && !c->commentIsRead)
            unread.insert(c->shareId);
    // Shares with unread new comments lead, the later of them first; the others follow in order.
    QList<OLSharePtr> out;
    // Example: for A, B, C, D with unread comments on B and D, the list grows as A, then B A, then
    // B A C, then D B A C. Prepending is what turns the order of the unread ones round.
    for (const OLSharePtr& s : manager->getShareListUser(m_shareUserID)) {
        if (unread.contains(s->shareId()))
            out.prepend(s);
        else
            out.append(s);
    }
    return out;
}

// The single way shares reach the list: it sends no request, only passes on the mode and the
// current shares. It may be called before viewDidLoad() has made the list, and then does nothing.
void AnonymShareViewController::refreshShareList()
{
    if (!m_list)
        return;
    m_list->setShowShareDetail(mode() == Mode::SingleShare);
    m_list->setShowForUser(mode() == Mode::OwnList);
    m_list->setShareList(getShareList());
    showShareTip();
}

// With shares, the container is raised over the tip and the bottom bar over the container. Without
// any, the tip covers the container, but its frame ends above the bottom bar, so the publish
// button stays in reach.
void AnonymShareViewController::showShareTip()
{
    if (!m_list->shareList().isEmpty()) {
        view()->bringSubviewToFront(viewContainer);
        view()->bringSubviewToFront(viewBottom);
    } else {
        view()->bringSubviewToFront(viewShareTip);
    }
}

void AnonymShareViewController::requestShareList()
{
    // Asked for by the person (a pull, a segment): what is new is being looked at, the tab's dot may go.
    if (OrvaleFaceAppDelegate* nav = navigation())
        if (FYMainViewController* home = nav->mainViewController(); home && home->hasNewAnonymShare())
            home->setHasNewAnonymShare(false);
    reloadShareList();
}

// Asks for the newest content without touching the home page's new-post flag, which is why the
// event for new posts calls this and not requestShareList(). Without a manager it only redraws; a
// single share asks for its own details instead of a list.
void AnonymShareViewController::reloadShareList()
{
    OLAnonyShareManger* manager = anony();
    if (!manager) {
        refreshShareList();
        return;
    }
    if (mode() == Mode::SingleShare) {
        requestShareInfo(false);
        return;
    }
    if (mode() == Mode::OwnList) {
        // The own list is channel 1 together with a user id. Both are set again before each
        // request, as the filter code writes the channel of the same m_para.
        m_para.setChannel(1);
        m_para.setUserId(m_shareUserID);
    }
    // The result itself is not read: cbRefresh() redraws from the manager's list, also after a
    // failed request, so the shares already loaded stay on the page.
    manager->asyncGetShareListChannelRefresh(kPageSize, m_para, OLAsyncCallback(this, &AnonymShareViewController::cbRefresh));
}

// Loads the next page for the mode. For a single share this means more comments, not more shares,
// and the page size is kCommentPageSize.
void AnonymShareViewController::requestMoreShareList()
{
    OLAnonyShareManger* manager = anony();
    if (!manager) {
        refreshShareList();
        return;
    }
    const OLAsyncCallback done(this, &AnonymShareViewController::cbRefresh);
    switch (mode()) {
    case Mode::SingleShare:
        manager->asyncGetCommentMore(kCommentPageSize, m_share, done);
        // Redraws at once as well, before the answer comes; cbRefresh() redraws again when the
        // comments are in.
        refreshShareList();
        return;
    case Mode::OwnList:
        m_para.setChannel(1);
        m_para.setUserId(m_shareUserID);
        break;
    case Mode::Feed:
        // The feed is not bound to one user, so the user id is emptied before the request.
        m_para.setUserId(QString());
        break;
    }
    manager->asyncGetShareListChannelMore(kPageSize, m_para, done);
}

// Fetches the page's share again and swaps it in. Does nothing without a manager or a share. An
// error other than a deleted share leaves the old share on the page.
void AnonymShareViewController::requestShareInfo(bool simpleRefresh)
{
    OLAnonyShareManger* manager = anony();
    if (!manager || !m_share)
        return;
    // The answer can come after the page is closed; the guarded pointer turns null then and the
    // callback stops.
    QPointer<AnonymShareViewController> self(this);
    manager->asyncGetShareInfo(m_share->shareId(), m_share->category(), simpleRefresh, OLAsyncCallback([self](const OLAsyncResult& r) {
        if (!self)
            return;
        if (r.successed()) {
            // An answer that succeeds but carries no share leaves m_share as it was, which keeps
            // it from ever becoming null here.
            if (const OLSharePtr fresh = r.result().value<OLSharePtr>()) {
                OLShareNewUI::clearUIContent(*fresh);
                self->m_share = fresh;
            }
        } else if (r.error().code() == OLAnonyShareError::DetailDeleted) {
            // The share is gone: it stays on its page as deleted, and nobody can comment on it any more.
            self->m_share->setDeleted(true);
            self->viewInputTop->setHidden(true);
            self->m_list->setInitInputView(false);
        }
        // Runs after success and failure alike, 100 milliseconds later. The timer is bound to the
        // page, so Qt drops it if the page is destroyed in between.
        QTimer::singleShot(100, self, [self] {
            if (self)
                self->refreshShareList();
        });
    }));
}

void AnonymShareViewController::cbRefresh(const OLAsyncResult&) { refreshShareList(); }

// Events without a result, or with a failed one, change nothing on the page.
void AnonymShareViewController::onRefreshEvent(const OLNotification& n)
{
    if (const OLAsyncResult* r = n.object(); r && r->successed())
        refreshShareList();
}

int AnonymShareViewController::getRealtimeCommentCount()
{
    OLAnonyShareManger* manager = anony();
    return manager ? manager->countUnreadRealTimeComment() : 0;
}

void AnonymShareViewController::clickRealtimeTip()
{
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->showShareRealtimeComment(this, OLAnonyShareManger::kRole);
}

// Marks a share's new comments as read when it is opened from the own list; in the other modes it
// does nothing. The refresh afterwards takes the share out of the leading group, as it has no
// unread comments left.
void AnonymShareViewController::showShareDetail(const OLSharePtr& share)
{
    OLAnonyShareManger* manager = anony();
    if (mode() != Mode::OwnList || !share || !manager)
        return;
    // Both id and category must match, so a comment on a share of another category with the same
    // id stays unread.
    for (const OLRealTimeCommentPtr& c : manager->getRealTimeCommentList())
        if (c && !c->commentIsRead && c->shareId == share->shareId() && c->shareCategory == share->category())
            manager->setRealTimeCommentRead(c->commentId);
    refreshShareList();
}

// Redraws at once if the loaded comments already match the page's comment count, and otherwise
// asks for them first. With 20 of 45 loaded a request goes out; with 45 of 45 none does.
void AnonymShareViewController::sortShareCommentlist(const OLSharePtr& share)
{
    OLAnonyShareManger* manager = anony();
    if (!share || !manager || !m_share || share->commentList().size() == m_share->commentCount()) {
        refreshShareList();
        return;
    }
    OrvaleFaceAppDelegate* nav = navigation();
    if (nav)
        nav->showWaiting(this, QString());
    QPointer<AnonymShareViewController> self(this);
    // The waiting sign is taken down whether or not the request succeeded, so a failure does not
    // leave it standing.
    manager->asyncGetCommentRefresh(kCommentPageSize, share, OLAsyncCallback([self](const OLAsyncResult&) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* n = navigation())
            n->hideWaiting(self);
        self->refreshShareList();
    }));
}

// --- Writing, after the login

void AnonymShareViewController::afterLogin(std::function<void()> doing, const QString& title)
{
    // The login may take long and the page may close meanwhile. The actions passed in capture the
    // bare page pointer, so this check is what keeps them from running on a destroyed page.
    QPointer<AnonymShareViewController> self(this);
    const OLBlock go = [self, doing] {
        if (self)
            doing();
    };
    // An empty title means the general login text. A login that is given up runs an empty block,
    // so the action is simply dropped. Without a navigation object the action runs directly, with
    // no login step.
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->tryLogin(this, title.isEmpty() ? kLoginTitle : title, kLoginIcon, go, [] {});
    else
        go();
}

// A result without an error shows nothing, so a failure that carries no error stays silent.
void AnonymShareViewController::alertError(const OLAsyncResult& r)
{
    if (r.error().isNull())
        return;
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->showAlert(this, r.error().getDescription());
}

// Shared answer for praise and comments: the redraw picks up the changed share, and a failure is
// shown to the user.
void AnonymShareViewController::cbChanged(const OLAsyncResult& r)
{
    if (r.successed())
        refreshShareList();
    else
        alertError(r);
}

void AnonymShareViewController::deleteShare(const OLSharePtr& share)
{
    afterLogin([this, share] {
        OLAnonyShareManger* manager = anony();
        if (!share || !manager)
            return;
        QPointer<AnonymShareViewController> self(this);
        manager->asyncDeleteShare(share->shareId(), OLAsyncCallback([self](const OLAsyncResult& r) {
            if (!self)
                return;
            if (!r.successed()) {
                if (OrvaleFaceAppDelegate* nav = navigation())
                    nav->showAlert(self, QStringLiteral("删除失败，请稍后重试"));
            } else if (self->mode() == Mode::SingleShare && self->navigationController()) {
                // On the share's own page there is nothing left to show after deletion, so the
                // page closes. In the lists, a redraw is enough.
                self->navigationController()->popViewControllerAnimated(true);
            } else {
                self->refreshShareList();
            }
        }));
    });
}

// One tap does both directions: a share already praised loses the praise, another gains it. A
// share with no praise data counts as not praised. The state is read after the login, not at the
// time of the tap.
void AnonymShareViewController::praiseShare(const OLSharePtr& share)
{
    afterLogin([this, share] {
        OLAnonyShareManger* manager = anony();
        if (!share || !manager)
            return;
        const OLAsyncCallback done(this, &AnonymShareViewController::cbChanged);
        if (share->praise() && share->praise()->praised()) {
            OLAnalyticsEvent(QStringLiteral("E1218"));
            manager->asyncCancelPraiseShare(share->objectId(), share->category(), done);
        } else {
            OLAnalyticsEvent(QStringLiteral("E1216"));
            manager->asyncPraiseShare(share->userId(), share->objectId(), share->category(), done);
        }
    });
}

// Answers true at once, before the login or the request is done; the outcome comes later through
// cbChanged(). The text is captured by value, so it survives the caller and the login.
bool AnonymShareViewController::commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content)
{
    afterLogin([this, share, replay, content] {
        OLAnonyShareManger* manager = anony();
        if (!share || !manager)
            return;
        OLAnalyticsEvent(QStringLiteral("E1217"));
        // Only a comment with a row counts as one being replied to. Otherwise the user id, name,
        // alias and row all go out empty, and the text becomes a comment on the share itself.
        const bool toFloor = replay && !replay->rows().isEmpty();
        // The alias is used only if the box is ticked and the account really has one.
        const bool alias = btnUseAlias->isSelected() && !ownAlias().isEmpty();
        manager->asyncAddComment(share->objectId(), toFloor ? replay->userId() : QString(), toFloor ? replay->name() : QString(),
                                 toFloor ? replay->alias() : QString(), share->category(), toFloor ? replay->rows() : QString(),
                                 content, alias, btnAllowAddFriend->isSelected(),
                                 OLAsyncCallback(this, &AnonymShareViewController::cbChanged));
        // The forward is a second request of its own. It does not wait for the comment to succeed,
        // and its empty callback means its result is not shown.
        if (btnShareForward->isSelected())
            manager->asyncAddShareForward(share, content, btnUseAlias->isSelected(), OLAsyncCallback());
    });
    return true;
}

// Answers false and opens the input itself once the login is through, so the input view does not
// come up for someone who gives up the login.
bool AnonymShareViewController::prepareCommentShare(const OLSharePtr&, const OLCommentPtr&)
{
    afterLogin([this] { m_list->showInputView(); });
    return false;
}

void AnonymShareViewController::deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment)
{
    afterLogin([this, share, comment] {
        OLAnonyShareManger* manager = anony();
        if (!share || !comment || !manager)
            return;
        QPointer<AnonymShareViewController> self(this);
        // The result is not looked at: after a failure too, the list is redrawn from what the
        // manager holds.
        manager->asyncDeleteComment(comment->commentId(), OLAsyncCallback([self](const OLAsyncResult&) {
            if (self)
                self->refreshShareList();
        }));
    });
}

// Answers false because the sheet is opened here, after the login.
bool AnonymShareViewController::prepareShowShareLongPressedSheet(const OLSharePtr& share, const OLCommentPtr& comment)
{
    afterLogin([this, share, comment] { m_list->showLongPressedSheet(share, comment); });
    return false;
}

// --- Report and block

void AnonymShareViewController::sendReport(const OLSharePtr& share, const OLCommentPtr& comment, int type)
{
    // With a comment, the comment and its author are reported; without one, the share and its
    // author.
    OLAnonyShareManger* manager = anony();
    if (!share || !manager)
        return;
    const OLAsyncCallback done(this, &AnonymShareViewController::cbReported);
    if (comment)
        manager->asyncReportComment(comment->userId(), comment->commentId(), type, done);
    else
        manager->asyncReportShare(share->userId(), share->shareId(), type, done);
}

void AnonymShareViewController::cbReported(const OLAsyncResult& r)
{
    // Only a report the service took is one; otherwise the user reads why not.
    const QString text = r.successed() ? QStringLiteral("已举报") : r.error().getDescription();
    makeToast(view(), text, ShareStyle::kAnonymToastSeconds, QStringLiteral("center"));
}

void AnonymShareViewController::reportShare(const OLSharePtr& share, const OLCommentPtr& comment)
{
    afterLogin([this, share, comment] { sendReport(share, comment, kListReportType); });
}

// Keeps the share for the sheet's answer, which comes later in actionSheetClickedButtonAtIndex().
// The order of the three titles is part of the data: the index of the button is sent as the report
// type.
void AnonymShareViewController::reportCurrentShare()
{
    afterLogin([this] {
        m_sheetShare = m_share;
        m_sheetComment = nullptr;
        m_reportSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                          {QStringLiteral("色情"), QStringLiteral("骚扰"), QStringLiteral("侵权")});
        m_reportSheet->showInView(view());
    });
}

void AnonymShareViewController::blockShare(const OLSharePtr& share, const OLCommentPtr& comment)
{
    afterLogin([this, share, comment] {
        if (!share)
            return;
        const QString own = ownUserId();
        // The person to block is the commenter if a comment is given, otherwise the share's
        // author.
        const QString author = comment ? comment->userId() : share->userId();
        if (author == own) {
            makeToast(view(), comment ? QStringLiteral("不能屏蔽自己的评论") : QStringLiteral("不能屏蔽自己发布的内容"),
                      ShareStyle::kAnonymToastSeconds, QStringLiteral("center"));
            return;
        }
        m_sheetShare = share;
        m_sheetComment = comment;
        // The confirm title is passed as the destructive button; the answer is recognised by that
        // button's index, so it must stay in this place.
        m_blockSheet = new UIActionSheet(comment ? QStringLiteral("确认30天内不允许他评论你发布的内容？")
                                                 : QStringLiteral("确认30天内不再看他发布的内容？"),
                                         this, QStringLiteral("取消"), QStringLiteral("确认"));
        m_blockSheet->showInView(view());
    });
}

// Accounts with gender 0 get the full filter panel over the window. Others, and users without an
// account, get a short sheet that sets only the order.
void AnonymShareViewController::btnFilterPressed()
{
    const OLAccountPtr account = ownAccount();
    if (!account || account->gender() != 0) {
        // The order of these titles must match the channels array in
        // actionSheetClickedButtonAtIndex().
        m_filterSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                          {QStringLiteral("随机"), QStringLiteral("最新"), QStringLiteral("最热")});
        m_filterSheet->showInView(view());
        return;
    }
    OrvaleFaceAppDelegate* nav = navigation();
    UIStoryboardPtr story = nav ? nav->selectFilterStory() : UIStoryboard::storyboardWithName(QStringLiteral("SelectFilter"));
    UIViewController* panel = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("SelectFilterAllVC")) : nullptr;
    UIWindow* window = view()->window() ? qobject_cast<UIWindow*>(view()->window()) : nullptr;
    if (!panel || !window)
        return;
    // The current choice is preselected: women only when the page is; the order by the page's channel.
    const qint64 channel = m_para.channel();
    // The reverse of the mapping in filterChosen(): channel 0 gives order 1, channel 2 gives order
    // 2, and the rest give 0. Channel 3 thus shows as order 0, which filterChosen() turns back
    // into 3.
    const int order = channel == 0 ? 1 : channel == 2 ? 2 : 0;
    panel->setProperty("conditionIndex", m_para.gender() == 0 ? 1 : 0);
    panel->setProperty("orderIndex", order);
    panel->setProperty("filterTarget", QVariant::fromValue(static_cast<QObject*>(this)));
    // The default values go in before panel->view() is asked for further down, so they are there
    // when the panel's view is first used.
    if (auto* all = qobject_cast<SelectFilterAllVC*>(panel)) {
        all->setDefaultConditionIndex(m_para.gender() == 0 ? 1 : 0);
        all->setDefaultOrderIndex(order);
        QPointer<AnonymShareViewController> self(this);
        all->setFilterBlock([self](NSInteger condition, NSInteger order) {
            if (self)
                self->filterChosen(int(condition), int(order));
        });
    }
    panel->setParent(this);
    // Takes the view of an earlier panel off the window first, so that two panels never lie over
    // each other.
    if (m_filterAllVC && m_filterAllVC->isViewLoaded())
        m_filterAllVC->view()->removeFromSuperview();
    m_filterAllVC = panel;
    // Added to the window and not to this page, so the panel also covers the bars around it.
    panel->view()->setFrame(window->bounds());
    window->addSubview(panel->view());
    window->bringSubviewToFront(panel->view());
}

// Writes the choice into m_para and asks for the list again. Condition 1 sets gender 0 and
// condition 0 sets -1, which lifts the limit; order 0, 1, 2 become channels 3, 0, 2. Other values
// leave the filter as it is.
void AnonymShareViewController::filterChosen(int condition, int order)
{
    if (condition == 1)
        m_para.setGender(0);
    else if (condition == 0)
        m_para.setGender(-1);
    if (order == 0)
        m_para.setChannel(3);
    else if (order == 1)
        m_para.setChannel(0);
    else if (order == 2)
        m_para.setChannel(2);
    if (m_filterAllVC && m_filterAllVC->isViewLoaded())
        m_filterAllVC->view()->removeFromSuperview();
    requestShareList();
}

// One handler for three sheets, told apart by pointer. The filter sheet is dealt with first, as it
// has no share or comment to take up.
void AnonymShareViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    if (sheet == m_filterSheet) {
        m_filterSheet = nullptr;
        // The index of the title picks the channel: the second button, index 1, gives channel 0.
        // An index outside the three titles changes nothing and sends no request.
        const int channels[3] = {3, 0, 2};
        if (index >= 0 && index < 3) {
            m_para.setChannel(channels[index]);
            requestShareList();
        }
        return;
    }
    // Taken out before the button is looked at, so a cancelled sheet leaves no old share or
    // comment behind for the next one.
    const OLSharePtr share = std::exchange(m_sheetShare, nullptr);
    const OLCommentPtr comment = std::exchange(m_sheetComment, nullptr);
    if (sheet == std::exchange(m_reportSheet, nullptr)) {
        if (index >= 0 && index < 3)
            sendReport(share, nullptr, int(index));
        return;
    }
    // Blocking goes on only for the confirm button; the stored sheet pointer is cleared in either
    // case.
    if (sheet != std::exchange(m_blockSheet, nullptr) || index != sheet->destructiveButtonIndex())
        return;
    OLAnonyShareManger* manager = anony();
    if (!share || !manager)
        return;
    QPointer<AnonymShareViewController> self(this);
    // Uses the page without checking it, so callers must test self first, as both callbacks below
    // do.
    auto toast = [self](bool ok) {
        makeToast(self->view(), ok ? QStringLiteral("设置成功") : QStringLiteral("设置失败"), ShareStyle::kAnonymToastSeconds,
                  QStringLiteral("center"));
    };
    if (comment) {
        manager->asyncBlockComment(comment->userId(), OLAsyncCallback([self, toast](const OLAsyncResult& r) {
            if (self)
                toast(r.successed());
        }));
        return;
    }
    manager->asyncBlockShare(share->userId(), OLAsyncCallback([self, toast](const OLAsyncResult& r) {
        if (!self)
            return;
        toast(r.successed());
        if (!r.successed())
            return;
        // After a block from the detail page the page closes, since it shows the blocked author's
        // share. A list is asked for again instead.
        if (self->m_list->showShareDetail() && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
        else
            self->requestShareList();
    }));
}

// --- The alias strip

void AnonymShareViewController::styleCheckButton(UIButton* button)
{
    // The look is set by hand for the normal state, so this must be called after each change of
    // the selected flag, or the tick and the flag drift apart.
    const bool on = button->isSelected();
    button->setTitleColor(on ? ShareStyle::checkSelected() : ShareStyle::checkUnselected(), UIControlStateNormal);
    button->setImage(UIImage::imageNamed(on ? QStringLiteral("share_icon_alias_checked") : QStringLiteral("share_icon_alias_unchecked")),
                     UIControlStateNormal);
}

// The width comes from the strip, as the alias controls sit at its right edge. Returns early as
// long as loadView() has not made the views.
void AnonymShareViewController::updateUIAliasView()
{
    if (!viewAlias)
        return;
    OLLayoutAliasControls(viewAlias, btnUseAlias, btnEditAlias, ownAlias(), viewInputTop->bounds().width(),
                          ShareStyle::kInputTopHeight);
}

void AnonymShareViewController::btnUseAliasClicked()
{
    // The input is put away only if a login page is about to come; a logged-in user keeps typing
    // while switching the alias.
    if (OrvaleFaceAppDelegate::currentLoginStatus() != OLLoginStatus::LoggedIn)
        m_list->resignInputView();
    afterLogin([this] {
        // With an alias the tap switches its use on or off. Without one there is nothing to
        // switch, so the edit box opens instead.
        if (!ownAlias().isEmpty()) {
            btnUseAlias->setSelected(!btnUseAlias->isSelected());
            updateUIAliasView();
            return;
        }
        btnEditAliasClicked();
    });
}

void AnonymShareViewController::btnEditAliasClicked()
{
    m_list->resignInputView();
    afterLogin([this] {
        QPointer<AnonymShareViewController> self(this);
        // Once an alias is given, the strip is laid out again to show it; the second block is
        // empty, so the other outcome changes nothing here.
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showShareAliasPop(this, [self](const QString&) { if (self) self->updateUIAliasView(); }, [](const QString&) {});
    });
}

void AnonymShareViewController::checkButtonClicked(UIButton* button)
{
    const OLCommentPtr replying = m_list->selectedComment();
    // While replying to someone else's comment, the contact tick cannot be changed.
    // showChatInputBar() clears it for the same case, so the two conditions must stay alike.
    if (button == btnAllowAddFriend && replying && replying->userId() != ownUserId())
        return;
    // The mode is tested before m_share is used, because only SingleShare guarantees that there is
    // one.
    if (button == btnShareForward && mode() == Mode::SingleShare && m_share->type() == kTypeAnnouncement) {
        makeToast(view(), QStringLiteral("此动态不能够转发"), ShareStyle::kForwardRefusedToastSeconds, QStringLiteral("top"));
        return;
    }
    button->setSelected(!button->isSelected());
    styleCheckButton(button);
}

void AnonymShareViewController::showChatInputBar(bool shown)
{
    if (shown)
        updateUIAliasView();
    // Allowing contact is offered only on a comment to the share or to one's own comment.
    const OLCommentPtr replying = m_list->selectedComment();
    // Example: the box is ticked for a comment on the share, then the user turns to reply to
    // another person. The tick is cleared here, so commentShare() does not send it with that
    // reply.
    if (replying && replying->userId() != ownUserId() && btnAllowAddFriend->isSelected()) {
        btnAllowAddFriend->setSelected(false);
        styleCheckButton(btnAllowAddFriend);
    }
}

// --- Publishing

void AnonymShareViewController::transmitShare(const OLSharePtr& share, const UIImage& thumbnail)
{
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->doTransmit(this, share, thumbnail);
}

void AnonymShareViewController::btnMineClicked()
{
    afterLogin([this] {
        // The own id is read inside the block, after the login, because before it there may be no
        // account and the id would be empty. The main page opens the list if there is one,
        // otherwise this page does.
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showShare(nav->mainViewController() ? static_cast<UIViewController*>(nav->mainViewController()) : this,
                           ownUserId(), nullptr, OLAnonyShareManger::kRole);
    }, kLoginMineTitle);
}

// Opens the composer with this page as its delegate; publish() takes the finished post.
void AnonymShareViewController::btnPublishNewShareClicked()
{
    afterLogin([this] {
        auto param = std::make_shared<ShareTextViewParam>();
        param->placeHolder = QStringLiteral("匿名发个家庭琐事，大家一起来八卦一下～");
        param->bShowTopic = true;
        param->bShowShareToFamily = true;
        param->bShowAlias = true;
        param->delegate = this;
        ShareText::doNewText(this, param);
    });
}

// Sends a finished post by kind: 1 is text, 2 pictures, 3 video. Kind 4 is turned down with a
// message, and other kinds or missing data are ignored without one.
void AnonymShareViewController::publish(int kind, const ShareTextDataObject* data)
{
    OLAnonyShareManger* manager = anony();
    if (!data || kind < 1 || kind > 4)
        return;
    if (kind == 4) {
        // This composer has no forward mode: a forward that comes anyway is not sent, and the user is told.
        OLLog(OLLogLevelInfo, QStringLiteral("anonymous feed: a forward from the composer was not sent"));
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showAlert(this, QStringLiteral("转发暂不支持，没有发送"));
        return;
    }
    if (!manager)
        return;
    // The manager's events show the new post.
    const OLAsyncCallback none;
    // The callback is empty, so neither success nor failure of the upload is handled here; the
    // feed changes through the events attached in viewDidLoad().
    if (kind == 1)
        manager->asyncAddShareText(data->msgContent, QString(), data->useAlias, none);
    else if (kind == 2)
        manager->asyncAddSharePictures(data->msgContent, QString(), data->pictures, int(data->pictureSize.width()),
                                       int(data->pictureSize.height()), data->publishBothShare, data->useAlias, none);
    else
        manager->asyncAddShareVideo(data->msgContent, QString(), data->videoFile, data->videoLength,
                                    int(data->videoPixelSize.width()), int(data->videoPixelSize.height()),
                                    data->videoFirstFrameFile, data->publishBothShare, data->useAlias, none);
}
