/*
 * Fills a vote card from one contest entry and turns its button presses into requests. setShare
 * stores the entry and showShareInfo paints it; the presses and their callbacks work on that same
 * stored entry and end in showShareInfo again, so m_share is the single source of what the card
 * shows. Screens, login and the waiting sign go through the delegate from navigation(), which is
 * tested for null before each use.
 */
#include "VoteView.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "BabyShow/Vote/VoteStyle.h"
#include "Common/UIImageView+Indicator.h"
#include "Manager/OLBabyShareManger.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLShare+NewUI.h"
#include "uikit/UIToastView.h"

#include <QUrl>

namespace {
OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
} // namespace

VoteView::VoteView(const CGRect& frame) : VoteCardView(frame)
{
    btnVote()->addTarget(this, &VoteView::btnVotePressed, UIControlEventTouchUpInside);
    btnFlower()->addTarget(this, &VoteView::btnFlowerClicked, UIControlEventTouchUpInside);
    btnFlowerDetail()->addTarget(this, &VoteView::btnFlowerDetailClicked, UIControlEventTouchUpInside);
}

std::optional<CGSize> VoteView::pictureSizeOf(const OLShare& share)
{
    // Both sides must count: 640 by 0 gives no size, and the picture then fills its area instead
    // of being scaled by a zero side.
    if (share.horizontalPixel() < 1 || share.verticalPixel() < 1)
        return std::nullopt;
    return CGSize(share.horizontalPixel(), share.verticalPixel());
}

void VoteView::setShare(const OLSharePtr& share)
{
    m_share = share;
    showShareInfo();
}

void VoteView::showShareInfo()
{
    if (!m_share)
        return;
    const OLShare& s = *m_share;
    setCounts(OLShareExt::displayName(s), s.praise() ? s.praise()->total() : 0, s.flowerCount());
    // Blanks the previous picture first, so a card given another entry doesn't keep the old one
    // while the new one loads or when the entry has no pictures.
    imgViewPhoto()->setImage(UIImage());
    if (!s.pictures().isEmpty())
        setImageWithURL(imgViewPhoto(), QUrl(s.pictures().first()), UIActivityIndicatorViewStyleGray);
    // Also lays the whole card out again, with or without a size.
    setPictureSize(pictureSizeOf(s));
    setImageWithURL(imgViewPortrait(), QUrl(s.portrait()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")),
                    UIActivityIndicatorViewStyleGray);
}

UIViewController* VoteView::viewController() const
{
    for (UIView* v = superview(); v; v = v->superview())
        if (UIViewController* c = v->owningController())
            return c;
    return nullptr;
}

void VoteView::btnVotePressed()
{
    // The block is handed to the login step and can outlive the card; the QPointer turns null when
    // the card is destroyed, and the block then does nothing.
    QPointer<VoteView> self(this);
    const OLBlock vote = [self] {
        OLBabyShareManger* baby = OLFactory::GetInstance()->babyShareManger();
        if (!self || !self->m_share || !baby)
            return;
        if (OrvaleUIDelegate* nav = navigation(); nav && self->viewController())
            nav->showWaiting(self->viewController(), QString());
        const OLShare& s = *self->m_share;
        baby->asyncPraiseShare(s.userId(), s.objectId(), s.role(), OLAsyncCallback(self.data(), &VoteView::asyncCallbackPraiseShare));
    };
    if (OrvaleUIDelegate* nav = navigation())
        nav->tryLogin(viewController(), QStringLiteral("登录后就可以投票了啦~"), QStringLiteral("login_icon_share"), vote);
    else
        vote();
}

void VoteView::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    UIViewController* owner = viewController();
    // Ends the waiting sign before looking at the result, so that success and failure both clear
    // it.
    if (OrvaleUIDelegate* nav = navigation(); nav && owner)
        nav->hideWaiting(owner);
    if (!result.successed()) {
        handleAsyncError(result.error());
        return;
    }
    if (owner)
        makeToast(owner->view(), QStringLiteral("投票成功"), VoteStyle::kToastSeconds, QStringLiteral("center"));
    // Reads the counts again from m_share; the result itself isn't used for them.
    showShareInfo();
}

void VoteView::handleAsyncError(const OLError& error)
{
    const QString text = error.getDescription();
    // An error without a description stays silent rather than showing an empty toast.
    if (UIViewController* owner = viewController(); owner && !text.isEmpty())
        makeToast(owner->view(), text, VoteStyle::kToastSeconds, QStringLiteral("center"));
}

void VoteView::btnFlowerClicked()
{
    OrvaleUIDelegate* nav = navigation();
    if (!nav || !m_share)
        return;
    // Guards the completion in the same way as the vote block, since the card may be gone when the
    // flower screen reports back.
    QPointer<VoteView> self(this);
    nav->showSendFlowerViewController(viewController(), m_share, [self] {
        if (self)
            self->showShareInfo();
    });
}

void VoteView::btnFlowerDetailClicked()
{
    if (OrvaleUIDelegate* nav = navigation(); nav && m_share)
        nav->showFlowerReceviePage(viewController(), m_share);
}
