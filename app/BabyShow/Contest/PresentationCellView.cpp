/*
 * Connects a contest cell's controls to their actions: the photo and the invite button report to
 * the delegate, while voting and flowers go to the app delegate and the manager from here. The
 * cell keeps the entry in m_share and takes its counts from it, so after a vote or a gift of
 * flowers it reads the same entry again. Login, image loading and the flower screen can finish
 * after the cell is gone, so their closures hold it through a QPointer. HotMomInfoCell reuses
 * these paths but reports votes and errors in its own way.
 */
#include "PresentationCellView.h"

#include "BabyShow/Contest/ContestStyle.h"
#include "Base/OLFactory.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "Main/FYMainViewController.h"
#include "uikit/CATreeLayer.h"
#include "Manager/OLBabyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLShare+NewUI.h"

#include <QPointer>

namespace {
const QString kVoteLoginTitle = QStringLiteral("登录后就可以参加活动啦~");
const QString kLoginIcon = QStringLiteral("login_icon_share");
} // namespace

PresentationCellView::PresentationCellView(const CGRect& frame) : ContestPhotoCell(frame)
{
    imgViewPhoto()->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { imageTapped(); }));
    btnInvite()->addTarget(this, &PresentationCellView::btnInvaitePressed, UIControlEventTouchUpInside);
    btnVote()->addTarget(this, &PresentationCellView::btnVotePressed, UIControlEventTouchUpInside);
    btnFlower()->addTarget(this, &PresentationCellView::btnFlowerClicked, UIControlEventTouchUpInside);
    btnFlowerDetail()->addTarget(this, &PresentationCellView::btnFlowerDetailClicked, UIControlEventTouchUpInside);
}

// The place is worked out here from m_showRank, so that flag must be set before the rank. A cell
// for which medalsOnly() holds shows its place even with the flag off.
void PresentationCellView::setRank(NSInteger rank)
{
    m_rank = rank;
    showPlace(m_showRank || medalsOnly(), rank, !medalsOnly());
}

void PresentationCellView::setShare(const OLSharePtr& share)
{
    m_share = share;
    // Until this object goes out of scope implicit layer animations are off, so a reused cell
    // changes to its new entry at once and does not animate from the old one.
    CATransaction transaction;
    CATransaction::setDisableActions(true);
    showShareInfo();
}

void PresentationCellView::showShareInfo()
{
    if (!m_share)
        return;
    const OLShare& s = *m_share;
    // The photo's layout comes from the pixel size stored in the entry, so it is settled before
    // the image has loaded.
    layoutPhoto(s.horizontalPixel(), s.verticalPixel());
    QPointer<PresentationCellView> self(this);
    const QString picture = s.pictures().isEmpty() ? QString() : s.pictures().first();
    // An entry without pictures goes straight to the failed state, the same one a download that
    // yields a null image ends in.
    if (picture.isEmpty())
        onDownloadImageFailed();
    else
        setImageForShowWithURL(imgViewPhoto(), QUrl(picture), [self](const UIImage& image, const QString&, UIImageCacheType) {
            if (self && image.isNull())
                self->onDownloadImageFailed();
        }, UIActivityIndicatorViewStyleGray);
    imgViewPortrait()->loadURL(QUrl(s.portrait()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    const OLPraisePtr& praise = s.praise();
    // An entry may have no praise record; its votes and voters are then shown as 0.
    showCounts(praise ? praise->total() : 0, praise ? praise->userCount() : 0, s.flowerCount());
    showName(OLShareExt::displayName(s));
}

// Looks for the controller from the superview upwards. A cell that is not in a grid has none, so
// callers must expect null.
UIViewController* PresentationCellView::owner() const { return superview() ? ::viewController(superview()) : nullptr; }

void PresentationCellView::imageTapped()
{
    if (m_delegate && m_share)
        m_delegate->onTapBaby(m_share);
}

void PresentationCellView::btnInvaitePressed()
{
    if (m_delegate && m_share)
        m_delegate->onShareBaby(m_share);
}

void PresentationCellView::btnVotePressed()
{
    if (m_enablePraise)
        vote(true);
}

// Asks for a login first and sends the vote from the closure. The entry is copied before that, so
// the vote goes to the one that was tapped even if the cell is given another entry in the
// meantime.
void PresentationCellView::vote(bool waiting)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_share)
        return;
    QPointer<PresentationCellView> self(this);
    const OLSharePtr share = m_share;
    app->tryLogin(app->mainViewController(), kVoteLoginTitle, kLoginIcon, [self, share, waiting, app] {
        OLBabyShareManger* manager = OLFactory::GetInstance()->babyShareManger();
        if (!self || !manager)
            return;
        // Shown only once the manager is known to exist, because the callback is what takes the
        // waiting view down. Returning after this point without a request would leave it on the
        // screen.
        if (waiting)
            app->showWaiting(self->owner(), QString(""));
        const OLAsyncCallback callback(self.data(), &PresentationCellView::asyncCallbackPraiseShare);
        // Every failure, those found before sending too, comes back through the callback.
        manager->asyncPraiseShare(share->userId(), share->objectId(), share->role(), callback);
    });
}

void PresentationCellView::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    // Comes before the result is looked at, so the waiting view goes away on failure as well as on
    // success.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(owner());
    if (!result.successed())
        return handleAsyncError(result.error());
    if (UIViewController* screen = owner())
        makeToast(screen->view(), QStringLiteral("投票成功"), UIToastDefaultDuration, QStringLiteral("center"));
    // The manager has counted the vote in the entry's total already.
    const OLPraisePtr& praise = m_share ? m_share->praise() : OLPraisePtr();
    // Updated even when the cell has no owner and the message is skipped. A missing entry or
    // praise record gives 0.
    btnVote()->setTitle(QString::number(praise ? praise->total() : 0), UIControlStateNormal);
}

void PresentationCellView::handleAsyncError(const OLError& error)
{
    // A failed result with a null error ends silently, as there is no text to show.
    if (error.isNull())
        return;
    if (UIViewController* screen = owner())
        makeToast(screen->view(), error.getDescription(), UIToastDefaultDuration, QStringLiteral("center"));
}

void PresentationCellView::btnFlowerClicked()
{
    if (m_enableSendFlower)
        askForFlowers();
}

// Leaves m_enableSendFlower to its callers, which lets the hot-mom cell open the flower screen
// regardless of that switch.
void PresentationCellView::askForFlowers()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_share)
        return;
    QPointer<PresentationCellView> self(this);
    // The closure redraws whatever entry the cell holds by then, which brings in the new flower
    // count; a cell that has been deleted is skipped.
    app->showSendFlowerViewController(owner(), m_share, [self] {
        if (self)
            self->showShareInfo();
    });
}

void PresentationCellView::btnFlowerDetailClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_share)
        app->showFlowerReceviePage(owner(), m_share);
}

HotMomInfoCell::HotMomInfoCell(const CGRect& frame) : PresentationCellView(frame), m_voteNum(new UILabel)
{
    setObjectName(QStringLiteral("HotMomInfoCell"));
    m_voteNum->setFont(ContestStyle::countFont());
    m_voteNum->setTextColor(ContestStyle::voteTitleColor());
    // Stays hidden until a vote has succeeded, as there is no new total to show before that.
    m_voteNum->setHidden(true);
    viewBackground()->addSubview(m_voteNum);
}

void HotMomInfoCell::layoutSubviews()
{
    // The base runs first because it places the vote button, whose frame the label follows. A
    // button at x 5 and 30 wide puts the label at x 35, 24 points wide and as high as the button.
    PresentationCellView::layoutSubviews();
    const CGRect vote = btnVote()->frame();
    m_voteNum->setFrame(CGRect(vote.x() + vote.width(), vote.y(), ContestStyle::kCountButtonMinWidth, vote.height()));
}

void HotMomInfoCell::btnFlowerClicked() { askForFlowers(); }

// Puts the new total in the label beside the button and leaves the button's title as it is. Unlike
// the base's version it shows no success message and does not touch the waiting view.
void HotMomInfoCell::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    if (!result.successed())
        return handleAsyncError(result.error());
    // The entry's total as the manager keeps it, the vote counted.
    const OLPraisePtr& praise = m_share ? m_share->praise() : OLPraisePtr();
    m_voteNum->setText(QString::number(praise ? praise->total() : 0));
    m_voteNum->setHidden(false);
}

// Uses an alert where the base uses a passing message; a null error is ignored here too.
void HotMomInfoCell::handleAsyncError(const OLError& error)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!error.isNull() && app)
        app->showAlert(owner(), error.getDescription());
}
