/*
 * Puts bars over a pager and keeps them on one share, m_share, which the pager's reports of coming
 * to rest replace and which texts, counts and buttons read. The pager works on a pointer to
 * m_shareList, so the list is filled before the pager is made; later shares are appended, then
 * announced. Older shares travel from a pager report through asyncGetMoreShare to
 * requestListCallback and refreshPicture. m_getMoreShare admits one request at a time, and the
 * visible loading mask notes that the user waits at the end. The share and picture index must be
 * set before the view loads.
 */
#include "PictureExplorer/PictureExplorerVC.h"

#include "Base/OLFactory.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "PictureExplorer/PictureExplorerStyle.h"
#include "Utils/OLAnalytics.h"
#include "uikit/UIPhotoAlbum.h"

#include <QPointer>

namespace {

// The role decides which manager lists a share's channel, loads older shares and takes praise. A
// share of another role gets an empty list and no such requests.
constexpr int kRoleFamily = 0;
constexpr int kRoleAnonymous = 7;
constexpr int kTypePicture = 2;
constexpr int kMorePageSize = 20;

// Filters the list at opening as well as each later batch, so the pager meets neither null entries
// nor shares of other types. Order is kept, and duplicates are not looked for.
void appendPictureShares(QList<OLSharePtr>& to, const QList<OLSharePtr>& from)
{
    for (const OLSharePtr& s : from)
        if (s && s->type() == kTypePicture)
            to.append(s);
}

UIButton* barButton(const CGRect& frame, const QString& image)
{
    auto* b = new UIButton(frame);
    b->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    b->setTitleColor(PictureExplorerStyle::buttonTitle(), UIControlStateNormal);
    b->titleLabel()->setFont(PictureExplorerStyle::buttonFont());
    return b;
}

} // namespace

PictureExplorerVC::PictureExplorerVC() = default;

PictureExplorerVC::~PictureExplorerVC() = default;

OLChannelPara PictureExplorerVC::anonymousChannel() const
{
    // The opening list and the requests for older shares both ask here, so they concern the same
    // channel.
    return m_channelParam ? *m_channelParam : OLChannelPara::initWithAnony(0, -1);
}

void PictureExplorerVC::viewDidLoad()
{
    m_expand = true;
    m_getMoreShare = false;
    // The bars come first because refreshShareUI and the pager's reports write to them. The list
    // comes next because the pager starts from its address, the share to open and the picture
    // index.
    buildBars();
    extractPictureShare();
    baseVC = new PictureExplorerBaseVC(&m_shareList, m_share, m_picIndex, UIImage());
    baseVC->setDelegate(this);
    addChildViewController(baseVC);
    baseVC->view()->setFrame(view()->bounds());
    baseVC->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(baseVC->view());
    // Added after the bars, the pager's view would cover them and take their touches, so it goes
    // behind.
    view()->sendSubviewToBack(baseVC->view());
    refreshShareUI();
}

void PictureExplorerVC::buildBars()
{
    // Frames are computed from the view's size at this moment, and the autoresizing masks adapt
    // them to later ones: the top bar stays at the top, the bottom bar and the text at the bottom,
    // and the share and detail buttons keep their distance from the right edge.
    const CGFloat w = view()->bounds().width(), h = view()->bounds().height();
    view()->setBackgroundColor(PictureExplorerStyle::pageBackground());

    viewNavigation = new UIView(CGRectMake(0, 0, w, PictureExplorerStyle::kTopBarHeight));
    viewNavigation->setBackgroundColor(PictureExplorerStyle::barBackground());
    btnBack = barButton(PictureExplorerStyle::backButtonFrame(), QStringLiteral("explorer_back"));
    btnBack->addTarget(this, [this](UIControl*) { btnBackPressed(); }, UIControlEventTouchUpInside);
    viewNavigation->addSubview(btnBack);
    btnShare = barButton(PictureExplorerStyle::shareButtonFrame(w), QStringLiteral("explorer_share"));
    btnShare->addTarget(this, [this](UIControl*) { btnSharePressed(); }, UIControlEventTouchUpInside);
    viewNavigation->addSubview(btnShare);
    viewNavigation->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    btnShare->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view()->addSubview(viewNavigation);

    bottomView = new UIView(CGRectMake(0, h - PictureExplorerStyle::kBottomBarHeight, w, PictureExplorerStyle::kBottomBarHeight));
    bottomView->setBackgroundColor(PictureExplorerStyle::barBackground());
    btnPraise = barButton(PictureExplorerStyle::praiseButtonFrame(), QStringLiteral("share_praise"));
    // refreshPraiseCount brings up this image by selecting the button when the share is praised.
    btnPraise->setImage(UIImage::imageNamed(QStringLiteral("share_praise_done")), UIControlStateSelected);
    btnPraise->addTarget(this, [this](UIControl*) { btnPraisePressed(); }, UIControlEventTouchUpInside);
    bottomView->addSubview(btnPraise);
    btnComment = barButton(PictureExplorerStyle::commentButtonFrame(), QStringLiteral("share_btn_comment_normal"));
    btnComment->addTarget(this, [this](UIControl*) { btnDetailPressed(); }, UIControlEventTouchUpInside);
    bottomView->addSubview(btnComment);
    btnDetail = barButton(PictureExplorerStyle::detailButtonFrame(w), QStringLiteral("explorer_detail"));
    btnDetail->addTarget(this, [this](UIControl*) { btnDetailPressed(); }, UIControlEventTouchUpInside);
    bottomView->addSubview(btnDetail);
    bottomView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    btnDetail->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view()->addSubview(bottomView);

    // The text sits directly on the bottom bar: in a view 568 high it starts at 568 - 44 - 60 =
    // 464 and ends at 524, where the bar begins.
    const CGFloat descTop = h - PictureExplorerStyle::kBottomBarHeight - PictureExplorerStyle::kDescriptionHeight;
    viewDesc = new UIView(CGRectMake(0, descTop, w, PictureExplorerStyle::kDescriptionHeight));
    viewDesc->setBackgroundColor(PictureExplorerStyle::descriptionBackground());
    viewDesc->setAlpha(PictureExplorerStyle::kDescriptionAlpha);
    // Touches on the text go through to the pager, so a tap or long press there still works on the
    // picture.
    viewDesc->setUserInteractionEnabled(false);
    lblDesc = new UILabel(PictureExplorerStyle::descriptionLabelFrame(w));
    lblDesc->setFont(PictureExplorerStyle::descriptionFont());
    lblDesc->setTextColor(PictureExplorerStyle::descriptionText());
    lblDesc->setNumberOfLines(2);
    viewDesc->addSubview(lblDesc);
    viewDesc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    lblDesc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(viewDesc);

    // Added last, so that it covers pictures and bars when shown. Its hidden flag is also state:
    // refreshPicture reads it to decide whether the pager moves on.
    viewLoadingMask = new UIView(view()->bounds());
    viewLoadingMask->setBackgroundColor(PictureExplorerStyle::loadingMask());
    auto* spinner = new UIActivityIndicatorView(UIActivityIndicatorViewStyleWhiteLarge);
    spinner->setCenter(CGPoint(w / 2, h / 2));
    spinner->startAnimating();
    viewLoadingMask->addSubview(spinner);
    viewLoadingMask->setHidden(true);
    viewLoadingMask->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(viewLoadingMask);
}

void PictureExplorerVC::viewWillAppear(bool)
{
    // The explorer has its own top bar, so the navigation bar is away while it is on screen;
    // viewWillDisappear brings it back, whether this screen is popped or another is pushed over
    // it.
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, false);
    UIApplication::sharedApplication()->setStatusBarStyle(1);
}

void PictureExplorerVC::viewWillDisappear(bool)
{
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, false);
    UIApplication::sharedApplication()->setStatusBarStyle(0);
}

void PictureExplorerVC::extractPictureShare()
{
    m_shareList.clear();
    if (!m_share)
        return;
    OLFactory* f = OLFactory::GetInstance();
    if (m_share->role() == kRoleFamily && f->shareManager())
        appendPictureShares(m_shareList, f->shareManager()->getShareListChannel(OLChannelPara::initWithFamily(0)));
    else if (m_share->role() == kRoleAnonymous && f->anonyShareManger())
        appendPictureShares(m_shareList, f->anonyShareManger()->getShareListChannel(anonymousChannel()));
}

void PictureExplorerVC::refreshShareUI()
{
    if (!m_share)
        return;
    // Hiding depends on the text, alpha on the tap, so neither undoes the other: reaching a share
    // with text while the bars are away leaves the text at alpha 0.
    viewDesc->setHidden(m_share->content().isEmpty());
    lblDesc->setText(m_share->content());
    refreshPraiseCount();
    refreshCommentCount();
}

void PictureExplorerVC::refreshPraiseCount()
{
    // A share without praise data shows as not praised, with a total of 0.
    const OLPraisePtr praise = m_share ? m_share->praise() : nullptr;
    btnPraise->setSelected(praise && praise->praised());
    btnPraise->setTitle(QString::number(praise ? praise->total() : 0), UIControlStateNormal);
}

void PictureExplorerVC::refreshCommentCount()
{
    btnComment->setTitle(QString::number(m_share ? m_share->commentCount() : 0), UIControlStateNormal);
}

// ---- the pager's reports

void PictureExplorerVC::onTapPictureWithPageIndex(unsigned, unsigned, unsigned, unsigned)
{
    const CGFloat h = view()->bounds().height();
    // The bars leave by moving out of the view, the text by fading in place. In a view 568 high
    // the top bar goes from 0 to -64 and the bottom bar from 524 to 568.
    const bool hide = m_expand;
    UIApplication::sharedApplication()->setStatusBarHidden(hide);
    QPointer<PictureExplorerVC> self(this);
    UIView::animateWithDuration(PictureExplorerStyle::kBarsAnimation, [self, hide, h] {
        if (!self)
            return;
        UIView* top = self->viewNavigation;
        UIView* bottom = self->bottomView;
        top->setFrame(CGRectMake(0, hide ? -top->frame().height() : 0, top->frame().width(), top->frame().height()));
        bottom->setFrame(CGRectMake(0, hide ? h : h - bottom->frame().height(), bottom->frame().width(), bottom->frame().height()));
        self->viewDesc->setAlpha(hide ? 0 : PictureExplorerStyle::kDescriptionAlpha);
    });
    // Flipped at once and not at the animation's end, so a second tap during the animation already
    // turns the bars back.
    m_expand = !m_expand;
}

void PictureExplorerVC::onLongPressWithPageIndex(unsigned, unsigned, unsigned, unsigned, const UIImage& image)
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QStringLiteral("保存到手机"));
    QPointer<PictureExplorerVC> self(this);
    // The image is captured by value, so the picture saved is the one that was pressed. Index 0 is
    // the save button; other answers do nothing.
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self, image](NSInteger index) {
        if (self && index == 0)
            self->savePicture(image);
    });
    sheet->showInView(view());
}

void PictureExplorerVC::savePicture(const UIImage& image)
{
    // Code 0 means saved; another code is shown in the message.
    const int code = UIImageWriteToSavedPhotosAlbum(image);
    UIView* window = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    makeToast(window, code == 0 ? QStringLiteral("已保存到相册") : QStringLiteral("保存图片失败 %1").arg(code), 1.0,
              QStringLiteral("bottom"));
}

void PictureExplorerVC::onSwitchToPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned, unsigned)
{
    // From here on the praise, share and detail buttons act on the share now shown. An index
    // beyond the list leaves the former share in place.
    if (pageIndex < unsigned(m_shareList.size()))
        m_share = m_shareList.at(int(pageIndex));
    refreshShareUI();
    tryLoadMoreDataWithPageIndex(pageIndex, pageTotal);
}

// Passing over a picture only checks whether older shares are needed; text and counts change when
// the strip rests.
void PictureExplorerVC::onScrollToPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned, unsigned)
{
    tryLoadMoreDataWithPageIndex(pageIndex, pageTotal);
}

void PictureExplorerVC::onScrollToEnd()
{
    // The top bar is raised above the mask, so the user can still go back while waiting.
    view()->bringSubviewToFront(viewNavigation);
    viewLoadingMask->setHidden(false);
    // If a request is already running this starts no second one, but the mask is now visible, so
    // the running request's answer will move the pager on.
    asyncGetMoreShare();
}

// ---- older shares

void PictureExplorerVC::tryLoadMoreDataWithPageIndex(unsigned pageIndex, unsigned pageTotal)
{
    // With 20 shares, index 17 leaves 20 - 17 - 1 = 2 and asks, while index 16 leaves 3 and does
    // not. The index must be below the total, since the subtraction is unsigned and would wrap.
    if (pageTotal - pageIndex - 1 <= 2)
        asyncGetMoreShare();
}

void PictureExplorerVC::asyncGetMoreShare()
{
    if (m_getMoreShare || !m_share)
        return;
    // Set before the request goes out, so that reports arriving meanwhile, which come often during
    // a scroll, do not ask again. Each outcome has to clear it, or no older shares would load any
    // more.
    m_getMoreShare = true;
    const OLAsyncCallback callback(this, &PictureExplorerVC::requestListCallback);
    OLFactory* f = OLFactory::GetInstance();
    bool asked = false;
    if (m_share->role() == kRoleFamily && f->shareManager())
        asked = f->shareManager()->asyncGetShareListChannelMore(kMorePageSize, OLChannelPara::initWithFamily(0), callback);
    else if (m_share->role() == kRoleAnonymous && f->anonyShareManger())
        asked = f->anonyShareManger()->asyncGetShareListChannelMore(kMorePageSize, anonymousChannel(), callback);
    // Nothing was asked (refused at once, or no feed to ask): nothing will answer, so nothing may wait.
    if (!asked)
        endGetMoreShare();
}

void PictureExplorerVC::requestListCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        // The waiting state ends before the error is looked at, so the mask goes even when there
        // is no message to show.
        endGetMoreShare();
        handleAsyncError(result.error());
        return;
    }
    // Appending to the same list keeps the pager's pointer valid and the indexes of existing
    // shares unchanged. A batch without picture shares adds nothing but still ends the wait
    // through refreshPicture.
    appendPictureShares(m_shareList, result.result().value<QList<OLSharePtr>>());
    refreshPicture();
}

void PictureExplorerVC::refreshPicture()
{
    // The mask must be read before it is hidden, as its visibility tells the pager to scroll to
    // the first new share. The request flag falls last, so reports the pager makes during the
    // refresh cannot start another request.
    baseVC->refreshDataAndScrollToNext(!viewLoadingMask->isHidden());
    viewLoadingMask->setHidden(true);
    m_getMoreShare = false;
}

void PictureExplorerVC::endGetMoreShare()
{
    m_getMoreShare = false;
    viewLoadingMask->setHidden(true);
}

void PictureExplorerVC::handleAsyncError(const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showAlert(this, error.getDescription());
}

// ---- the bars' buttons

void PictureExplorerVC::btnBackPressed()
{
    // The block is copied to a local because the pop may end this controller's life; after it, no
    // member is touched.
    OLBlock block = m_block;
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
    if (block)
        block();
}

void PictureExplorerVC::btnSharePressed()
{
    const UIImage image = baseVC ? baseVC->getCurrentImage() : UIImage();
    // Without a loaded picture there is nothing to pass on, so the button does nothing.
    if (image.isNull())
        return;
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->doTransmit(this, m_share, image);
}

void PictureExplorerVC::btnPraisePressed()
{
    OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared();
    if (!nav)
        return;
    // The login may outlast this screen, so the continuation first checks that the controller
    // still exists.
    QPointer<PictureExplorerVC> self(this);
    nav->tryLogin(this, QStringLiteral("登录后就可以发布匿名信息，参与匿名讨论啦"), QStringLiteral("login_icon_share_anoynm"), [self] {
        if (self)
            self->togglePraise();
    });
}

void PictureExplorerVC::togglePraise()
{
    if (!m_share)
        return;
    const OLPraisePtr praise = m_share->praise();
    // Missing praise data counts as not praised, so the button then asks to praise. The same flag
    // picks the analytics event and the request.
    const bool praised = praise && praise->praised();
    OLAnalyticsEvent(praised ? QStringLiteral("E1218") : QStringLiteral("E1216"));
    const OLAsyncCallback callback(this, &PictureExplorerVC::praiseAnswered);
    OLFactory* f = OLFactory::GetInstance();
    // Only the request goes out here; the button keeps its look until praiseAnswered. The
    // anonymous feed's calls also need the share's category.
    if (m_share->role() == kRoleFamily && f->shareManager()) {
        if (praised)
            f->shareManager()->asyncCancelPraiseShare(m_share->objectId(), callback);
        else
            f->shareManager()->asyncPraiseShare(m_share->userId(), m_share->objectId(), callback);
    } else if (m_share->role() == kRoleAnonymous && f->anonyShareManger()) {
        if (praised)
            f->anonyShareManger()->asyncCancelPraiseShare(m_share->objectId(), m_share->category(), callback);
        else
            f->anonyShareManger()->asyncPraiseShare(m_share->userId(), m_share->objectId(), m_share->category(), callback);
    }
}

void PictureExplorerVC::praiseAnswered(const OLAsyncResult& result)
{
    // The count is read from m_share as it stands when the answer comes, which is another share if
    // the user has moved on meanwhile.
    if (result.successed())
        refreshPraiseCount();
    else
        handleAsyncError(result.error());
}

void PictureExplorerVC::btnDetailPressed()
{
    // The comment button leads here too, so for a family share neither button opens anything.
    if (!m_share || m_share->role() != kRoleAnonymous)
        return;
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showShare(this, QString(), m_share, kRoleAnonymous);
}
