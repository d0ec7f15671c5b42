/*
 * Feeds a child grid controller from the gift manager and keeps a hidden overlay above it for one
 * enlarged gift. A tap in the grid comes back through the delegate call, which stores the gift and
 * opens the overlay; the stored gift outlasts the overlay, so the segue can close it and still
 * pass the gift on. viewDidLoad builds the holder view, the grid and the overlay in that order,
 * and subscribes to list updates last, because the handler needs the grid. The destructor ends the
 * subscription.
 */
#include "GiftViewController.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"
#include "BabyShow/Gift/SendGiftViewController.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/OLGiftManager.h"
#include "uikit/UILayoutView.h"

#include <algorithm>

using namespace GiftStyle;

namespace {
// Null while there is no factory; callers check for that and go on with an empty catalogue or no
// subscription.
OLGiftManager* giftManager() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->giftManager() : nullptr; }
} // namespace

GiftViewController::~GiftViewController()
{
    // The subscription is bound to this object, so it must end before the object is gone, or a
    // later list update would call into a destroyed screen.
    if (OLGiftManager* m = giftManager())
        m->eventGiftListUpdate().detachEvent(this);
}

void GiftViewController::loadView() { setView(new UILayoutView([this] { layoutParts(); })); }

void GiftViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("礼物"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    m_btnMyGift = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnMyGift->setFrame(CGRect(0, 0, kBarButtonWidth, OLSpacing::kControlHeight));
    m_btnMyGift->setTitle(QStringLiteral("我的礼物"), UIControlStateNormal);
    m_btnMyGift->setTitleColor(linkColor(), UIControlStateNormal);
    m_btnMyGift->titleLabel()->setFont(tabFont());
    m_btnMyGift->addTarget(this, &GiftViewController::btnMyGiftClicked, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(m_btnMyGift));
    m_viewGiftList = new UIView(view()->bounds());
    view()->addSubview(m_viewGiftList);
    // The destination is built when the segue asks for it, not here. Without a storyboard there is
    // none, as this lookup has no fallback by name.
    registerSegue(QStringLiteral("sendGiftSegue"), UIStoryboardSeguePush, [this] {
        return storyboard() ? storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("SendGiftView")) : nullptr;
    });
    initCollectionGift();
    initUIGiftDetail();
    updateCollectionGift();
    if (OLGiftManager* m = giftManager())
        m->eventGiftListUpdate().attachEvent(this, &GiftViewController::onGiftListUpdate);
}

void GiftViewController::initCollectionGift()
{
    UIStoryboardPtr board = storyboard() ? storyboard() : UIStoryboard::storyboardWithName(QStringLiteral("Gift"));
    m_controllerGift = qobject_cast<GiftCollectionViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("CollectionGift")));
    // The grid is made directly when the scene lookup gives nothing or another type, so
    // m_controllerGift is set from here on. updateCollectionGift and showGifts use it unchecked.
    if (!OL_SOFT_ASSERT(m_controllerGift))
        m_controllerGift = new GiftCollectionViewController;
    addChildViewController(m_controllerGift);
    m_controllerGift->view()->setFrame(CGRect(0, 0, m_viewGiftList->bounds().width(), m_viewGiftList->bounds().height()));
    // layoutParts sizes only the holder view; the grid's view follows it through this mask.
    m_controllerGift->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_controllerGift->setDelegate(this);
    m_viewGiftList->addSubview(m_controllerGift->view());
}

void GiftViewController::initUIGiftDetail()
{
    m_viewGiftDetail = new UIView;
    m_viewGiftDetail->setBackgroundColor(dimming());
    m_detailCard = new UIView;
    m_detailCard->setBackgroundColor(cardBackground());
    m_detailCard->layer()->setCornerRadius(kCardCorner);
    m_viewGiftDetail->addSubview(m_detailCard);
    m_imageviewGiftDetail = new UIImageView;
    m_imageviewGiftDetail->setContentMode(UIViewContentModeScaleAspectFit);
    m_detailCard->addSubview(m_imageviewGiftDetail);
    m_detailTitle = new UILabel;
    m_detailTitle->setFont(rowTitleFont());
    m_detailTitle->setTextColor(titleColor());
    m_detailTitle->setTextAlignment(NSTextAlignmentCenter);
    m_detailCard->addSubview(m_detailTitle);
    m_btnGiftDetailNext = UIButton::buttonWithType(UIButtonTypeCustom);
    OLStylePrimaryButton(m_btnGiftDetailNext);
    m_btnGiftDetailNext->setTitle(QStringLiteral("送给亲友"), UIControlStateNormal);
    // The button has no click handler of its own: it starts the segue, and prepareForSegue does
    // the rest.
    connectSegue(QStringLiteral("sendGiftSegue"), m_btnGiftDetailNext);
    m_detailCard->addSubview(m_btnGiftDetailNext);
    m_btnGiftDetailClose = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnGiftDetailClose->setTitle(QStringLiteral("关闭"), UIControlStateNormal);
    m_btnGiftDetailClose->setTitleColor(linkColor(), UIControlStateNormal);
    m_btnGiftDetailClose->titleLabel()->setFont(descriptionFont());
    m_btnGiftDetailClose->addTarget(this, &GiftViewController::btnGiftDetailCloseClicked, UIControlEventTouchUpInside);
    m_detailCard->addSubview(m_btnGiftDetailClose);
    // Added after the grid's holder, so the overlay lies on top of it.
    view()->addSubview(m_viewGiftDetail);
    m_viewGiftDetail->setHidden(true);
}

void GiftViewController::layoutParts()
{
    // The overlay is built after the holder and the grid, so a layout pass before that has nothing
    // to place yet.
    if (!m_viewGiftDetail)
        return;
    const CGRect b = view()->bounds();
    m_viewGiftList->setFrame(b);
    m_viewGiftDetail->setFrame(b);
    // The card leaves a margin on both sides of a narrow screen and otherwise stops at 240 plus
    // two margins.
    const CGFloat w = std::min<CGFloat>(b.width() - 2 * kMargin, kDetailPicture + 2 * kMargin + 40);
    // The height allows for the full 200-point picture even when a narrow card shrinks it; the
    // spare room then falls between the title and the send button, which is placed from the
    // bottom.
    const CGFloat h = kCloseSize + kDetailPicture + kTitleHeight + kDetailButtonHeight + 3 * kMargin;
    m_detailCard->setFrame(CGRect((b.width() - w) / 2, std::max<CGFloat>(0, (b.height() - h) / 2), w, h));
    m_btnGiftDetailClose->setFrame(CGRect(w - kCloseSize * 2 - kGap, kGap, kCloseSize * 2, kCloseSize));
    // On a full-width card the inner width is 240, so the picture keeps its 200 and sits 20 points
    // inside each margin. On a narrower one it shrinks to the inner width and stays square.
    const CGFloat side = std::min(kDetailPicture, w - 2 * kMargin);
    m_imageviewGiftDetail->setFrame(CGRect((w - side) / 2, kCloseSize + kGap, side, side));
    m_detailTitle->setFrame(CGRect(kMargin, kCloseSize + kGap + side + kGap, w - 2 * kMargin, kTitleHeight));
    m_btnGiftDetailNext->setFrame(CGRect((w - kDetailButtonWidth) / 2, h - kMargin - kDetailButtonHeight, kDetailButtonWidth,
                                         kDetailButtonHeight));
}

void GiftViewController::updateCollectionGift()
{
    OLGiftManager* m = giftManager();
    // Without a manager the grid is emptied rather than left as it was.
    m_controllerGift->updateGiftList(m ? m->giftList() : QList<OLGiftPtr>());
}

void GiftViewController::showGifts(const QList<OLGiftPtr>& gifts) { m_controllerGift->updateGiftList(gifts); }

void GiftViewController::onGiftListUpdate(const OLNotification&) { updateCollectionGift(); }

void GiftViewController::giftCellShowDetail(GiftCollectionViewCell*, const OLGiftPtr& gift)
{
    // Kept for prepareForSegue, which runs later and isn't told which gift the overlay shows.
    m_selectGift = gift;
    showUIGiftDetail(true, gift);
}

// Serves both opening and closing. Closing passes no gift, so the title and picture are left alone
// and only the visibility changes.
void GiftViewController::showUIGiftDetail(bool show, const OLGiftPtr& gift)
{
    if (gift)
        m_detailTitle->setText(gift->title());
    // The completion block can run after the screen was closed and destroyed; the QPointer is null
    // by then and the block does nothing.
    QPointer<GiftViewController> self(this);
    UIView::animateWithDuration(kDetailAnimationSeconds, [this, show] { m_viewGiftDetail->setHidden(!show); },
                                [self, gift](bool) {
                                    // The picture is asked for only once the animation has ended.
                                    if (self && gift)
                                        OLShowGiftPicture(self->m_imageviewGiftDetail, gift->picUrl());
                                });
}

void GiftViewController::btnGiftDetailCloseClicked() { showUIGiftDetail(false, nullptr); }

void GiftViewController::btnMyGiftClicked()
{
    UIStoryboardPtr board = storyboard() ? storyboard() : UIStoryboard::storyboardWithName(QStringLiteral("Gift"));
    UIViewController* mine = board->instantiateViewControllerWithIdentifier(QStringLiteral("MyGiftView"));
    // Without a navigation controller nobody would take over the new screen, so it is deleted
    // here; deleting a null pointer does nothing.
    if (mine && navigationController())
        navigationController()->pushViewController(mine, true);
    else
        delete mine;
}

void GiftViewController::prepareForSegue(UIStoryboardSegue* segue, QObject*)
{
    // Closing first doesn't lose the choice: showUIGiftDetail leaves m_selectGift untouched, and
    // it is read just below.
    showUIGiftDetail(false, nullptr);
    if (segue->identifier() == QLatin1String("sendGiftSegue"))
        if (auto* send = qobject_cast<SendGiftViewController*>(segue->destinationViewController()))
            send->setGift(m_selectGift);
}
