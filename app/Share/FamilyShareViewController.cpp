/*
 * Runs the family feed page in two modes. Without m_share it shows the common list under a banner,
 * with a publish bar below; with m_share it shows that one share over the full height. The share
 * manager holds the feed: requests and events lead to refreshShareList, which reads the manager or
 * m_share again and hands the result to the embedded list. That list calls back here for praise,
 * comments, votes, deletion and forwarding. Publishing passes through the composer, which gets
 * this page as its delegate, and publish turns the composed data into a manager call.
 */
#include "Share/FamilyShareViewController.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareTextViewController.h"
#include "Common/UIViewController+ShareText.h"
#include "Share/ShareStyle.h"
#include "Share/ui/FamilyFeedTipView.h"
#include "Utils/OLAnalytics.h"
#include "uikit/UIToastView.h"

#include <algorithm>

namespace {

constexpr int kPageSize = 20;
const QString kOwnPage = QStringLiteral("P1041他的相册和视频界面");

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
OLShareManager* shareManager() { return OLFactory::GetInstance()->shareManager(); }

} // namespace

HeadADView* OLMakeShareBanner(int role, SizeChangedDelegate* delegate)
{
    HeadADView* header = HeadADView::createAdView(role);
    // The delegate hears of the banner's size changes; this page passes them to its list and moves
    // the empty-feed tip accordingly.
    header->setSizeChangedelegate(delegate);
    return header;
}

// Returns the button and, when barOut is not null, also hands out the bar around it, which the
// caller needs in order to hide both. The root must already have its size, as the frames are
// computed from its bounds.
UIButton* OLMakeFeedFootButton(UIView* root, const QString& title, UIView** barOut)
{
    const CGRect b = root->bounds();
    const CGFloat height = ShareStyle::kPublishBarHeight;
    auto* bar = new UIView(CGRectMake(0, b.height() - height, b.width(), height));
    // The flexible top margin keeps the bar at the bottom edge when the root changes height.
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bar->setBackgroundColor(ShareStyle::publishBarBackground());
    auto* button = new UIButton(ShareStyle::publishButtonFrame(b.width()));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(ShareStyle::publishTitle(), UIControlStateNormal);
    button->titleLabel()->setFont(ShareStyle::publishFont());
    // The caps keep the border's corners unstretched while the middle of the image fills the
    // button's width.
    const UIEdgeInsets caps = ShareStyle::publishButtonCaps();
    button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line")).resizableImageWithCapInsets(caps), UIControlStateNormal);
    button->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line_down")).resizableImageWithCapInsets(caps),
                               UIControlStateHighlighted);
    bar->addSubview(button);
    root->addSubview(bar);
    if (barOut)
        *barOut = bar;
    return button;
}

FamilyShareViewController::FamilyShareViewController() = default;

// Without this the notification centre could still call a destroyed page.
FamilyShareViewController::~FamilyShareViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void FamilyShareViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    const CGFloat bar = ShareStyle::kPublishBarHeight;

    // The tip and the list container start with the same rectangle above the publish bar. Both
    // stay in the tree, and refreshShareList decides which one lies in front.
    auto* tip = new FamilyFeedTipView(CGRectMake(0, 0, b.width(), b.height() - bar));
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    viewShareTip = tip;
    imageviewShareTip = tip->picture;
    lblShareTip = tip->label;
    imageviewShareTip2 = tip->arrow;
    root->addSubview(viewShareTip);

    viewContainer = new UIView(CGRectMake(0, 0, b.width(), b.height() - bar));
    viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(viewContainer);

    btnPublishNewShare = OLMakeFeedFootButton(root, QStringLiteral("分享照片和视频"), &viewBottom);
    btnPublishNewShare->addTarget(this, &FamilyShareViewController::btnPublishNewShareClicked, UIControlEventTouchUpInside);
    setView(root);
}

// The mode has to be settled first, because the banner, the container's size and the first request
// depend on m_share. The list must exist before the banner is made and before refreshShareList
// runs, which returns at once without it.
void FamilyShareViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The navigation hands the share of a share's own page as a property.
    if (!m_share)
        m_share = property("share").value<OLSharePtr>();
    m_list = new NewShareListViewController;
    m_list->setBShowPraise(true);
    m_list->setBShowInputBar(true);
    m_list->setStrBtnCommentTitle(QStringLiteral("评论"));
    m_list->setDelegate(this);
    addChildViewController(m_list);
    m_list->view()->setFrame(viewContainer->bounds());
    m_list->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    viewContainer->addSubview(m_list->view());
    if (!m_share)
        m_list->setTableHeaderView(OLMakeShareBanner(0, this));

    if (OLShareManager* shares = shareManager()) {
        // Both update events share one handler, which ignores failed results; a new post has its
        // own handler, which asks the manager for the list again.
        shares->eventShareUserUpdate().attachEvent(this, &FamilyShareViewController::onShareUpdate);
        shares->eventShareCommonUpdate().attachEvent(this, &FamilyShareViewController::onShareUpdate);
        shares->eventShareCommonNew().attachEvent(this, &FamilyShareViewController::onShareCommonNew);
        shares->eventRealTimeCommentUpdate().attachEvent(this, &FamilyShareViewController::onRealTimeCommentUpdate);
    }
    // A share's own page has no publish bar, so the container takes over its space. The request
    // fetches a newer copy of the share, while the refresh below already shows the one that was
    // handed in.
    if (m_share) {
        viewContainer->setFrame(view()->bounds());
        viewBottom->setHidden(true);
        requestShareList();
    }
    refreshShareList();
}

void FamilyShareViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Begin and end are logged under the same condition, so the page events stay paired; the feed
    // mode logs neither.
    if (m_share)
        OLAnalyticsBeginPage(kOwnPage);
}

void FamilyShareViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (m_share)
        OLAnalyticsEndPage(kOwnPage);
}

// --- The list

void FamilyShareViewController::refreshShareList()
{
    // The list is created in viewDidLoad, so a call before that has nothing to fill.
    if (!m_list)
        return;
    m_list->setShowShareDetail(bool(m_share));
    m_list->setShowForUser(false);
    QList<OLSharePtr> shares;
    if (m_share)
        shares = {m_share};
    else if (OLShareManager* manager = shareManager())
        shares = manager->getShareListCommon();
    m_list->setShareList(shares);
    layoutShareTip();
    // When the list is empty the tip covers the container, but only below the banner, so the tip
    // is laid out before it is raised.
    view()->bringSubviewToFront(shares.isEmpty() ? viewShareTip : viewContainer);
}

void FamilyShareViewController::OnSizeChanged(UIView* header, const CGRect& rect)
{
    // The list goes first, so that the tip is then measured against the header as the list has
    // placed it.
    if (m_list)
        m_list->OnSizeChanged(header, rect);
    layoutShareTip();
}

void FamilyShareViewController::layoutShareTip()
{
    // The tip covers the empty table below its banner, which stays in sight (and in reach) above it.
    UIView* header = m_list ? m_list->tableHeaderView() : nullptr;
    const CGRect area = viewContainer->frame();
    CGFloat top = area.top();
    // The banner's lower edge is converted to this view's coordinates, so scrolling is taken into
    // account. With a container from 0 to 400 and a banner ending at 100, the tip runs from 100 to
    // 400. A banner scrolled out of sight leaves the top at 0, and one reaching beyond the
    // container gives a height of 0, not a negative one.
    if (header && header->frame().height() > 0)
        top = std::max(top, header->convertRectToView(header->bounds(), view()).bottom());
    viewShareTip->setFrame(CGRectMake(area.left(), top, area.width(), std::max<CGFloat>(0, area.bottom() - top)));
}

void FamilyShareViewController::requestShareList()
{
    // Asking for the list counts as having seen the news, so the home screen's flag is cleared
    // before the answer arrives, whether or not the request succeeds.
    if (OrvaleUIDelegate* nav = navigation())
        if (FYMainViewController* home = nav->mainViewController(); home && home->hasNewFamilyShare())
            home->setHasNewFamilyShare(false);
    OLShareManager* shares = shareManager();
    if (!shares) {
        refreshShareList();
        return;
    }
    // A share's own page reloads only that share; the feed asks for the first page of its channel.
    if (m_share)
        shares->asyncGetShareInfo(m_share->shareId(), m_share->category(), OLAsyncCallback(this, &FamilyShareViewController::cbShareInfo));
    else
        shares->asyncGetShareListChannelRefresh(kPageSize, m_channelPara, OLAsyncCallback(this, &FamilyShareViewController::cbRefreshed));
}

void FamilyShareViewController::requestMoreShareList()
{
    if (OLShareManager* shares = shareManager())
        shares->asyncGetShareListChannelMore(kPageSize, m_channelPara, OLAsyncCallback(this, &FamilyShareViewController::cbRefreshed));
    else
        refreshShareList();
}

// The result is not looked at: after a failure the page simply shows what the manager holds.
void FamilyShareViewController::cbRefreshed(const OLAsyncResult&) { refreshShareList(); }

void FamilyShareViewController::cbShareInfo(const OLAsyncResult& r)
{
    // A failed or empty answer keeps the share already on the page. The new copy has its UI
    // content cleared before it replaces m_share and reaches the rows.
    if (r.successed())
        if (const OLSharePtr fresh = r.result().value<OLSharePtr>()) {
            OLShareNewUI::clearUIContent(*fresh);
            m_share = fresh;
        }
    refreshShareList();
}

int FamilyShareViewController::getRealtimeCommentCount()
{
    OLShareManager* shares = shareManager();
    return shares ? shares->countUnreadRealTimeComment() : 0;
}

void FamilyShareViewController::clickRealtimeTip()
{
    if (OrvaleUIDelegate* nav = navigation())
        nav->showShareRealtimeComment(this, 0);
}

// --- The events

void FamilyShareViewController::onShareUpdate(const OLNotification& n)
{
    // An event without a result object is ignored like a failed one, so the list is only rebuilt
    // after a successful change.
    if (const OLAsyncResult* r = n.object(); r && r->successed())
        refreshShareList();
}

// Goes to the manager for a new request instead of just reading its list again; on a share's own
// page this reloads that share.
void FamilyShareViewController::onShareCommonNew(const OLNotification&) { requestShareList(); }

void FamilyShareViewController::onRealTimeCommentUpdate(const OLNotification&) { refreshShareList(); }

// --- What the table's rows ask

void FamilyShareViewController::alertError(const OLAsyncResult& r)
{
    // A failure that carries no error stays silent.
    if (r.error().isNull())
        return;
    if (OrvaleUIDelegate* nav = navigation())
        nav->showAlert(this, r.error().getDescription());
}

void FamilyShareViewController::cbChanged(const OLAsyncResult& r)
{
    if (r.successed())
        refreshShareList();
    else
        alertError(r);
}

void FamilyShareViewController::deleteShare(const OLSharePtr& share)
{
    OLShareManager* shares = shareManager();
    if (!share || !shares)
        return;
    // The lambda holds a weak pointer, because the page may be closed before the manager answers.
    // The list is refreshed after a failure as well, and no alert is shown.
    QPointer<FamilyShareViewController> self(this);
    shares->asyncDeleteShare(share->shareId(), OLAsyncCallback([self](const OLAsyncResult&) {
        if (self)
            self->refreshShareList();
    }));
}

void FamilyShareViewController::praiseShare(const OLSharePtr& share)
{
    OLShareManager* shares = shareManager();
    if (!share || !shares)
        return;
    const OLAsyncCallback done(this, &FamilyShareViewController::cbChanged);
    // One action works as a toggle: a share already praised by the user has its praise cancelled.
    // A share without a praise object counts as not praised.
    if (share->praise() && share->praise()->praised()) {
        OLAnalyticsEvent(QStringLiteral("E1218"));
        shares->asyncCancelPraiseShare(share->objectId(), done);
        return;
    }
    OLAnalyticsEvent(QStringLiteral("E1216"));
    shares->asyncPraiseShare(share->userId(), share->objectId(), done);
}

// Answers true on every path, even when there is no share or manager and nothing is sent. With
// replay set, the comment answers that person by id, name and alias; without it these are empty
// strings and the comment is addressed to the share.
bool FamilyShareViewController::commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content)
{
    OLAnalyticsEvent(QStringLiteral("E1217"));
    OLShareManager* shares = shareManager();
    if (!share || !shares)
        return true;
    shares->asyncAddComment(share->objectId(), replay ? replay->userId() : QString(), replay ? replay->name() : QString(),
                            replay ? replay->alias() : QString(), share->category(), content,
                            OLAsyncCallback(this, &FamilyShareViewController::cbChanged));
    return true;
}

void FamilyShareViewController::deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment)
{
    OLShareManager* shares = shareManager();
    if (!share || !comment || !shares)
        return;
    // Works like deleteShare: a weak pointer for a page closed meanwhile, and a refresh whatever
    // the result.
    QPointer<FamilyShareViewController> self(this);
    shares->asyncDeleteComment(comment->commentId(), OLAsyncCallback([self](const OLAsyncResult&) {
        if (self)
            self->refreshShareList();
    }));
}

void FamilyShareViewController::voteShare(const OLSharePtr& share)
{
    OLBabyShareManger* baby = OLFactory::GetInstance()->babyShareManger();
    // Only a share that forwards another can be voted for. The object id and role come from the
    // forwarded entry, the user id from the share that forwards it.
    if (!share || !share->forwardShare() || !baby)
        return;
    const OLSharePtr& entry = share->forwardShare();
    baby->asyncPraiseShare(share->userId(), entry->objectId(), entry->role(), OLAsyncCallback(this, &FamilyShareViewController::cbVoted));
}

void FamilyShareViewController::cbVoted(const OLAsyncResult& r)
{
    // A vote shows a toast and does not refresh the list, unlike praise and comments, which go
    // through cbChanged.
    if (r.successed())
        makeToast(view(), QStringLiteral("投票成功"), ShareStyle::kVoteToastSeconds, QStringLiteral("center"));
    else
        alertError(r);
}

// The image is not used; only the share is handed on, which puts the composer in forward mode.
void FamilyShareViewController::transmitShare(const OLSharePtr& share, const UIImage&) { openComposer(share); }

// --- Publishing

void FamilyShareViewController::btnPublishNewShareClicked()
{
    // The login may outlast the page, so the block holds it weakly and does nothing once it is
    // gone. Giving up the login runs the empty block, and without a delegate the composer opens
    // directly.
    QPointer<FamilyShareViewController> self(this);
    const OLBlock start = [self] {
        if (self)
            self->openComposer(nullptr);
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(this, QStringLiteral("登录后就可以分享照片和视频给你的亲友啦"), QStringLiteral("login_icon_share_anoynm"), start, [] {});
    else
        start();
}

void FamilyShareViewController::openComposer(const OLSharePtr& forwarded)
{
    auto param = std::make_shared<ShareTextViewParam>();
    param->placeHolder = QStringLiteral("说点什么吧～");
    param->bShowShareToAnonym = true;
    param->delegate = this;
    // Null means a new post, which takes the ordinary way into the composer with the same
    // parameters.
    if (!forwarded) {
        ShareText::doNewText(this, param);
        return;
    }
    // A share set before the composer's view loads puts it in forward mode.
    if (ShareTextViewController* composer = ShareText::openComposer(this, param))
        composer->setShare(forwarded);
}

void FamilyShareViewController::publish(int kind, const ShareTextDataObject* data)
{
    // Kinds run from 1 to 4: text only, pictures, video, forward. Rejecting other values here is
    // what lets the last branch below treat everything left over as a video.
    if (!data || kind < 1 || kind > 4)
        return;
    OrvaleUIDelegate* nav = navigation();
    // Text alone is refused with an alert before the manager is touched.
    if (kind == 1) {
        if (nav)
            nav->showAlert(this, QStringLiteral("暂不支持只发文字，添加一段视频或图片吧"));
        return;
    }
    OLShareManager* shares = shareManager();
    if (!shares)
        return;
    // The manager puts the new post at the head of the family channels and posts its events, which show it.
    const OLAsyncCallback none;
    // A forward passes the share type and the video's file size, but not publishBothShare, which
    // the other two kinds hand on.
    if (kind == 4) {
        // A forward: the user's words with the forwarded share's video and first picture.
        shares->asyncAddShareForward(data->msgContent, data->videoFile, data->videoFileSize, data->videoLength,
                                     int(data->videoPixelSize.width()), int(data->videoPixelSize.height()),
                                     data->videoFirstFrameFile, data->shareType, none);
        return;
    }
    // Sizes are cut to whole pixels by the int conversion, so a width of 640.7 is sent as 640.
    if (kind == 2)
        shares->asyncAddSharePictures(0, data->msgContent, data->pictures, int(data->pictureSize.width()),
                                      int(data->pictureSize.height()), false, data->publishBothShare, none);
    else
        shares->asyncAddShareVideo(data->msgContent, data->videoFile, data->videoLength, int(data->videoPixelSize.width()),
                                   int(data->videoPixelSize.height()), data->videoFirstFrameFile, data->publishBothShare, none);
}
