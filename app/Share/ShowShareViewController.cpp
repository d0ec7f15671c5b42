/*
 * Shows contest entries through one embedded list, either as a user's album or as a single entry
 * with its comments; isAlbum() picks between the two throughout. Data lives in the contest
 * manager: requests go out to it, and its events and callbacks lead back to refreshShareList,
 * which rebuilds the rows from getShareList. viewDidLoad must settle the entry, user and role
 * first, since the channel, the title and the photo button depend on them. As the list's delegate,
 * the page also carries out what the rows ask, in several cases only after a login step. New posts
 * go through the separate share manager, and the album is then requested again.
 */
#include "Share/ShowShareViewController.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Common/OLShareServices.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Utils/OLAnalytics.h"
#include "uikit/UIToastView.h"

#include <QPointer>

namespace {

const QString kAlbumPage = QStringLiteral("P1041他的相册和视频界面");
const QString kLoginIcon = QStringLiteral("login_icon_share");
// The report reason of a contest entry.
constexpr int kReportType = 999;
// Between a detail's answer and the list shown again.
constexpr NSTimeInterval kDetailSettleSeconds = 0.1;

// These helpers look the object up anew at every use instead of keeping a pointer. Each caller
// tests the result for null and then skips the work or takes a path without it.
OrvaleFaceAppDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
OLBabyShareManger* contests() { return OLFactory::GetInstance()->babyShareManger(); }
OLShareManager* shareManager() { return OLFactory::GetInstance()->shareManager(); }

} // namespace

ShowShareViewController::ShowShareViewController() = default;

// Takes this object out of the default notification center, so that nothing posted there can reach
// a page that is gone.
ShowShareViewController::~ShowShareViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void ShowShareViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    setView(root);
}

// The list's idea of the own user comes first; the shared service answers only while no list
// exists yet. An empty own id, as with nobody logged in, never counts as the owner, even against
// an empty m_shareUserID.
bool ShowShareViewController::isOwnAlbum() const
{
    const QString own = m_list ? m_list->ownUserId() : OLShareServices::ownUserId();
    return isAlbum() && !own.isEmpty() && own == m_shareUserID;
}

void ShowShareViewController::viewDidLoad()
{
    // The entry and the user id are read from the properties only where they are still unset, so a
    // value given earlier wins over them.
    UIViewController::viewDidLoad();
    // The navigation hands the page's settings as properties.
    if (!m_share)
        m_share = property("share").value<OLSharePtr>();
    if (m_shareUserID.isEmpty())
        m_shareUserID = property("shareUserID").toString();
    // The role is taken in order: a non-zero "shareRole" property, then the entry's own role if
    // that is 4 or 20, else m_shareRole stays as it was. With the property at 0 and an entry of
    // role 20 the result is 20; with an entry of role 0 nothing changes.
    if (const QVariant role = property("shareRole"); role.isValid() && role.toInt() != 0)
        m_shareRole = role.toInt();
    else if (m_share && (m_share->role() == 4 || m_share->role() == 20))
        m_shareRole = m_share->role();

    m_list = new NewShareListViewController;
    m_list->setAllowReport(true);
    m_list->setBShowPraise(true);
    m_list->setBShowInputBar(true);
    m_list->setStrBtnCommentTitle(QStringLiteral("评论"));
    // From here on the row actions further down, such as praising, commenting, deleting and
    // reporting, arrive at this object.
    m_list->setDelegate(this);
    addChildViewController(m_list);
    m_list->view()->setFrame(view()->bounds());
    m_list->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_list->view());

    // The two update events share one handler that only redraws, whereas the event for a new entry
    // asks the service again.
    if (OLBabyShareManger* manager = contests()) {
        manager->eventShareUserUpdate().attachEvent(this, &ShowShareViewController::onShareUpdate);
        manager->eventShareCommonUpdate().attachEvent(this, &ShowShareViewController::onShareUpdate);
        manager->eventShareCommonNew().attachEvent(this, &ShowShareViewController::onShareCommonNew);
        manager->eventRealTimeCommentUpdate().attachEvent(this, &ShowShareViewController::onRealTimeCommentUpdate);
    }
    if (isAlbum()) {
        // The same channel value serves to read the kept list and to request its first and further
        // pages, so role and user must be set before the first refresh below.
        m_channelPara = OLChannelPara::initWithBaby(1);
        m_channelPara.setRole(m_shareRole);
        m_channelPara.setUserId(m_shareUserID);
        navigationItem()->setTitle(QStringLiteral("相册"));
    } else if (m_share) {
        const int role = m_share->role();
        navigationItem()->setTitle(role == 4 ? QStringLiteral("宝宝秀详情") : role == 20 ? QStringLiteral("辣妈秀详情") : QString());
    }
    // The own album offers a new contest photo: the new-share panel with its photo button only.
    if (isOwnAlbum()) {
        const CGRect b = view()->bounds();
        m_shareButtons = new ShareButtonView(ShareStyle::albumPhotoButtonFrame(b.size()));
        // Flexible left and top margins hold the button at its distance from the bottom right
        // corner when the view changes size. It is added after the list's view and therefore lies
        // above it.
        m_shareButtons->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
        m_shareButtons->setShowTextButton(false);
        m_shareButtons->setPhotoOnly(true);
        m_shareButtons->setDelegate(this);
        view()->addSubview(m_shareButtons);
    }
    // Draws what is already at hand before any request; viewWillAppear then asks for current data.
    // It has to come last, as it reads the list and the channel set up above.
    refreshShareList();
}

void ShowShareViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Runs at every appearance, so coming back from a page opened on top also reloads.
    requestShareList();
}

void ShowShareViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (m_share)
        OLAnalyticsBeginPage(kAlbumPage);
}

void ShowShareViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (m_share)
        OLAnalyticsEndPage(kAlbumPage);
}

// --- The list

QList<OLSharePtr> ShowShareViewController::getShareList() const
{
    // The album shows the channel's entries of status 1 and puts the page's own entry at the end
    // when it is not among them, whatever its status. With entries 11, 12 and 13, where only 12
    // has another status, and 12 as the page's entry, the result is 11, 13, 12.
    if (isAlbum()) {
        QList<OLSharePtr> shown;
        bool hasShare = false;
        if (OLBabyShareManger* manager = contests())
            for (const OLSharePtr& s : manager->getShareListChannel(m_channelPara)) {
                if (!s || s->status() != 1)
                    continue;
                shown.append(s);
                hasShare = hasShare || (m_share && s->shareId() == m_share->shareId());
            }
        if (m_share && !hasShare)
            shown.append(m_share);
        return shown;
    }
    // Outside the album the list holds just the one entry, or nothing when there is none.
    if (m_share)
        return {m_share};
    return {};
}

void ShowShareViewController::refreshShareList()
{
    // Callbacks and events all end here, so a call before viewDidLoad has made the list must do
    // nothing. The display flags are set before the entries are handed over.
    if (!m_list)
        return;
    m_list->setShowShareDetail(!isAlbum() && m_share);
    m_list->setShowComments(!isAlbum());
    m_list->setShowForUser(false);
    m_list->setShareList(getShareList());
}

void ShowShareViewController::requestShareList()
{
    OLBabyShareManger* manager = contests();
    if (!manager || (!isAlbum() && !m_share))
        return;
    if (isAlbum()) {
        // A request that was not sent brings no callback, so the list is drawn from what the
        // manager holds.
        if (!manager->asyncGetShareListChannelRefresh(kPageSize, m_channelPara, OLAsyncCallback(this, &ShowShareViewController::cbListed)))
            refreshShareList();
        return;
    }
    manager->asyncGetShareInfo(m_share, OLAsyncCallback(this, &ShowShareViewController::cbShareInfo));
}

void ShowShareViewController::requestMoreShareList()
{
    OLBabyShareManger* manager = contests();
    if (!manager)
        return;
    // Stays false when there is neither an album nor an entry, and then the refresh below runs
    // just as for a request that could not be sent. The album loads more entries, the single entry
    // more comments.
    bool sent = false;
    if (isAlbum())
        sent = manager->asyncGetShareListChannelMore(kPageSize, m_channelPara, OLAsyncCallback(this, &ShowShareViewController::cbListed));
    else if (m_share)
        sent = manager->asyncGetCommentMore(kCommentPageSize, m_share, OLAsyncCallback(this, &ShowShareViewController::cbListed));
    if (!sent)
        refreshShareList();
}

// The result is not looked at: after a failure too, the list is redrawn from what the manager
// holds.
void ShowShareViewController::cbListed(const OLAsyncResult&) { refreshShareList(); }

void ShowShareViewController::cbShareInfo(const OLAsyncResult& r)
{
    // A failed answer, or one without an entry, keeps the old m_share, so the page goes on showing
    // what it had.
    if (r.successed())
        if (const OLSharePtr fresh = r.result().value<OLSharePtr>()) {
            // The interface content is cleared on the new record before it replaces the old one,
            // so it is done by the time the list reads it.
            OLShareNewUI::clearUIContent(*fresh);
            m_share = fresh;
        }
    // The table settles on the merged record a moment later, whatever the answer.
    QPointer<ShowShareViewController> self(this);
    // The page can be closed within the 0.1 seconds, hence the guarded pointer tested inside the
    // block.
    performBlock(this, [self] {
        if (self)
            self->refreshShareList();
    }, kDetailSettleSeconds);
}

// --- The events

void ShowShareViewController::onShareUpdate(const OLNotification& n)
{
    // The notification may carry no result at all; only a successful one redraws. No request
    // follows, because getShareList reads from the manager again.
    if (const OLAsyncResult* r = n.object(); r && r->successed())
        refreshShareList();
}

void ShowShareViewController::onShareCommonNew(const OLNotification&) { requestShareList(); }

void ShowShareViewController::onRealTimeCommentUpdate(const OLNotification&) { refreshShareList(); }

// --- What the table's rows ask

void ShowShareViewController::afterLogin(const QString& title, std::function<void()> doing)
{
    // With an app delegate the action is handed to its login step; without one it runs at once.
    // The action may thus run later than the call, which is why callers look up the manager inside
    // it.
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->tryLogin(this, title, kLoginIcon, std::move(doing), [] {});
    else
        doing();
}

void ShowShareViewController::handleAsyncError(const OLError& error)
{
    // A null error stays silent, so callers can pass on whatever the result holds.
    if (!error.isNull())
        makeToast(view(), error.getDescription());
}

void ShowShareViewController::hideWaiting()
{
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->hideWaiting(this);
}

void ShowShareViewController::transmitShare(const OLSharePtr& share, const UIImage&)
{
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->doCanvass(this, share);
}

void ShowShareViewController::deleteShare(const OLSharePtr& share)
{
    // A null entry is noticed only inside the block, so the login step comes first even then.
    afterLogin(QStringLiteral("请先登录~"), [this, share] {
        OLBabyShareManger* manager = contests();
        if (!share || !manager)
            return;
        manager->asyncDeleteShare(share, OLAsyncCallback(this, &ShowShareViewController::cbDeleted));
    });
}

// Answers the deletion of an entry and of a comment alike. The list is redrawn on failure too, and
// the error is then shown over it.
void ShowShareViewController::cbDeleted(const OLAsyncResult& r)
{
    refreshShareList();
    if (!r.successed())
        handleAsyncError(r.error());
}

void ShowShareViewController::praiseShare(const OLSharePtr& share)
{
    afterLogin(QStringLiteral("请先登录~"), [this, share] {
        OLBabyShareManger* manager = contests();
        if (!share || !manager)
            return;
        // Only an already praised entry of role 0 has its praise taken back. For role 4, say,
        // another tap sends a vote again and leaves the decision to the answer.
        if (share->role() == 0 && share->praise() && share->praise()->praised()) {
            OLAnalyticsEvent(QStringLiteral("E1218"));
            manager->asyncCancelPraiseShare(share->objectId(), share->role(), OLAsyncCallback(this, &ShowShareViewController::cbPraiseTakenBack));
            return;
        }
        OLAnalyticsEvent(QStringLiteral("E1216"));
        // The overlay goes up before the request, so that cbVoted or the failed send below always
        // finds it to take down. Taking praise back shows none, and cbPraiseTakenBack accordingly
        // hides none.
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showWaiting(this, QString());
        // A vote that cannot be sent takes the overlay down at once rather than wait for an answer.
        if (!manager->asyncPraiseShare(share->userId(), share->objectId(), share->role(),
                                       OLAsyncCallback(this, &ShowShareViewController::cbVoted)))
            hideWaiting();
    });
}

void ShowShareViewController::cbVoted(const OLAsyncResult& r)
{
    hideWaiting();
    if (r.successed())
        refreshShareList();
    else
        handleAsyncError(r.error());
}

void ShowShareViewController::cbPraiseTakenBack(const OLAsyncResult& r)
{
    if (r.successed())
        refreshShareList();
    else
        handleAsyncError(r.error());
}

bool ShowShareViewController::commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content)
{
    afterLogin(QStringLiteral("登录后就可以评论啦~"), [this, share, replay, content] {
        OLBabyShareManger* manager = contests();
        if (!share || !manager)
            return;
        manager->asyncAddComment(share, replay, content, false, false, OLAsyncCallback(this, &ShowShareViewController::cbCommented));
    });
    // True comes back before anything is known to be sent; success or failure shows only later, in
    // cbCommented.
    return true;
}

void ShowShareViewController::cbCommented(const OLAsyncResult& r)
{
    if (r.successed())
        refreshShareList();
    else
        handleAsyncError(r.error());
}

bool ShowShareViewController::prepareCommentShare(const OLSharePtr& share, const OLCommentPtr&)
{
    // In the album a comment button opens the entry's own page, where its comments are.
    if (isAlbum()) {
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showShowViewControler(this, share);
        return false;
    }
    // On the entry's own page the input view opens once the login step has passed. The answer is
    // false in both modes, as this method has dealt with the tap itself.
    afterLogin(QStringLiteral("登录后就可以评论啦~"), [this] { m_list->showInputView(); });
    return false;
}

void ShowShareViewController::deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment)
{
    afterLogin(QStringLiteral("登录后就可以上传图片到你的宝宝秀啦~"), [this, share, comment] {
        OLBabyShareManger* manager = contests();
        if (!share || !comment || !manager)
            return;
        manager->asyncDeleteComment(comment->commentId(), share->role(), OLAsyncCallback(this, &ShowShareViewController::cbDeleted));
    });
}

void ShowShareViewController::reportShare(const OLSharePtr& share, const OLCommentPtr&)
{
    OLBabyShareManger* manager = contests();
    if (!share || !manager)
        return;
    manager->asyncReportShare(share->userId(), share->shareId(), kReportType, OLAsyncCallback(this, &ShowShareViewController::cbReported));
}

void ShowShareViewController::cbReported(const OLAsyncResult& r)
{
    // Only a report the service took is one; otherwise the user reads why not.
    if (r.successed())
        makeToast(view(), QStringLiteral("已举报"), ShareStyle::kVoteToastSeconds, QStringLiteral("center"));
    else
        handleAsyncError(r.error());
}

bool ShowShareViewController::showSharePictures(const OLSharePtr& share, int index)
{
    OrvaleFaceAppDelegate* nav = navigation();
    if (!share || !nav)
        return true;
    // In the album a tap on a picture leads to the entry's page, and INDEX is not used; on that
    // page it opens the viewer at INDEX. True is returned even when nothing could be opened.
    if (isAlbum())
        nav->showShowViewControler(this, share);
    else
        nav->showPictures(this, share->pictures(), index, UIImage(), nullptr);
    return true;
}

void ShowShareViewController::sortShareCommentlist(const OLSharePtr& share)
{
    OLBabyShareManger* manager = contests();
    if (!share || !manager)
        return;
    // The comments are reloaded either way; this decides only whether the user waits. With 12 of
    // 12 loaded the list is redrawn at once and no overlay appears; with 8 of 12 the overlay stays
    // until cbCommentsReloaded.
    const bool allLoaded = share->commentList().size() == share->commentCount();
    OrvaleFaceAppDelegate* nav = navigation();
    if (!allLoaded && nav)
        nav->showWaiting(this, QString());
    // A reload that cannot be sent takes the overlay down at once: no answer would come to do it.
    if (!manager->asyncGetCommentRefresh(kCommentPageSize, share, OLAsyncCallback(this, &ShowShareViewController::cbCommentsReloaded)))
        hideWaiting();
    if (allLoaded)
        refreshShareList();
}

void ShowShareViewController::cbCommentsReloaded(const OLAsyncResult&)
{
    // Runs on failure as well, otherwise the overlay would stay up.
    hideWaiting();
    refreshShareList();
}

// --- A new contest photo

void ShowShareViewController::doNewPhoto()
{
    // The parameters are shared with the block below, which keeps them alive until the login step
    // is through. One picture at most can be chosen, matching publish, which sends only the first.
    auto param = std::make_shared<ShareTextViewParam>();
    param->selectImageMaxCount = 1;
    param->delegate = this;
    QPointer<ShowShareViewController> self(this);
    // The login step may outlast this page, so the block checks the guarded pointer before it
    // touches the page.
    const OLBlock start = [self, param] {
        if (!self)
            return;
        param->placeHolder = QStringLiteral("我的萌宝宣言");
        param->delegate = self.data();
        // The camera's photo is stored in the composer's folder, and the composer opens with it.
        ShareText::doNewCamera(self, param);
    };
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->tryLogin(this, QStringLiteral("登录后就可以发布匿名信息，参与匿名讨论啦"), QStringLiteral("login_icon_share_anoynm"), start,
                      [] {});
    else
        start();
}

void ShowShareViewController::publish(int kind, const ShareTextDataObject* data)
{
    // KIND selects the call: 2 sends a picture, 3 a video, 4 a forward. Any other kind, or kind 2
    // without a picture, sends nothing and reports nothing.
    OLShareManager* shares = shareManager();
    if (!data || !shares)
        return;
    // The contest manager hears of no new entry by itself: the album is asked again once the post is in.
    const OLAsyncCallback posted(this, &ShowShareViewController::cbPosted);
    if (kind == 2 && !data->pictures.isEmpty())
        // The entry joins the contest of this page.
        shares->asyncAddSharePictures(m_shareRole, data->msgContent, {data->pictures.first()}, int(data->pictureSize.width()),
                                      int(data->pictureSize.height()), true, false, posted);
    else if (kind == 3)
        shares->asyncAddShareVideo(data->msgContent, data->videoFile, data->videoLength, int(data->videoPixelSize.width()),
                                   int(data->videoPixelSize.height()), data->videoFirstFrameFile, false, posted);
    else if (kind == 4)
        shares->asyncAddShareForward(data->msgContent, data->videoFile, data->videoFileSize, data->videoLength,
                                     int(data->videoPixelSize.width()), int(data->videoPixelSize.height()),
                                     data->videoFirstFrameFile, data->shareType,
                                     OLAsyncCallback(this, &ShowShareViewController::cbForwarded));
}

void ShowShareViewController::cbPosted(const OLAsyncResult& r)
{
    // The post reports its progress again and again; only its end counts here.
    const OLAddingShareResultPtr adding = r.result().value<OLAddingShareResultPtr>();
    // A progress report with a state other than 2 is passed over. State 2, or a success without a
    // progress record, counts as the end and requests the list again.
    if (!r.successed())
        handleAsyncError(r.error());
    else if (!adding || adding->state == 2)
        requestShareList();
}

// A forward that succeeds does not reload the list, unlike a finished picture or video post; only
// an error is shown.
void ShowShareViewController::cbForwarded(const OLAsyncResult& r)
{
    if (!r.successed())
        handleAsyncError(r.error());
}
