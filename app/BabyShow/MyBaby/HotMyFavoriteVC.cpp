/*
 * Shows one contest channel as a grid whose entries are read from the contest manager's cache. The
 * screen draws the cached list first and then sends a request; its answer, like that of a pull for
 * more, ends in answered(), which reads the list again instead of using the result's contents.
 * Role and channel select both the cached list and the requests. Cells hold their entry and only
 * emit signals, which the screen turns into calls on the application delegate.
 */
#include "HotMyFavoriteVC.h"

#include "BabyShow/Contest/ContestStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLBabyShareManger.h"
#include "MyBabyCellView.h"
#include "MyBabyStyle.h"
#include "BabyShow/MyBaby/ui/ContestCellParts.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIWebImage.h"

#include <climits>

using namespace MyBabyStyle;

namespace {
OLBabyShareManger* contests() { return OLFactory::GetInstance()->babyShareManger(); }
} // namespace

HotMyFavoriteCell::HotMyFavoriteCell()
    : UICollectionViewCell(CGRect(0, 0, 160, 235))
{
    contentView()->setBackgroundColor(cellBackground());
    // The handlers capture a guarded pointer, which turns null if the cell is destroyed, so a late
    // tap does nothing.
    QPointer<HotMyFavoriteCell> self(this);
    m_container = ContestCellParts::addPhotoSquare(contentView(), &m_photo, this, [self] {
        if (self && self->m_share)
            emit self->tapped(self->m_share);
    });
    m_name = new UILabel(CGRectZero);
    m_name->setFont(rankingFont());
    m_name->setTextColor(OLCommonStyle::contactName());
    contentView()->addSubview(m_name);
    m_counts = new UILabel(CGRectZero);
    m_counts->setFont(buttonFont());
    m_counts->setTextColor(rankingColor());
    contentView()->addSubview(m_counts);
    m_canvass = ContestCellParts::outlineButton(QStringLiteral("拉票"));
    m_canvass->addTarget(this, [self](UIControl*) {
        if (self && self->m_share)
            emit self->canvassed(self->m_share);
    }, UIControlEventTouchUpInside);
    contentView()->addSubview(m_canvass);
    setNeedsLayout();
}

void HotMyFavoriteCell::setShare(const OLSharePtr& share)
{
    // The tap and canvass handlers read m_share when they fire, so a reused cell reports the entry
    // it holds now, and reports nothing when that is null.
    m_share = share;
    // Cells are reused, so the previous entry's photo is cleared first; otherwise it would stay
    // visible while the new one loads, or for good when the new entry has no picture.
    m_photo->setImage(UIImage());
    if (!share)
        return;
    m_name->setText(share->alias().isEmpty() ? share->name() : share->alias());
    // A missing praise object or a negative count is shown as zero: no praise and a flower count
    // of -1 give "0票  0朵鲜花".
    const int votes = share->praise() ? qMax(0, share->praise()->total()) : 0;
    m_counts->setText(QStringLiteral("%1票  %2朵鲜花").arg(votes).arg(qMax(0, share->flowerCount())));
    if (const QString picture = share->pictures().value(0); !picture.isEmpty())
        loadImageWithURL(m_photo, QUrl(picture), UIImage(), 0, {}, {});
    // The photo's frame depends on the entry's pixel size, so a new entry needs a new layout even
    // when the cell keeps its own size.
    setNeedsLayout();
}

void HotMyFavoriteCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGFloat w = bounds().width();
    m_container->setFrame(CGRect(0, 0, w, w));
    // INT_MIN in either dimension means the size is not known; an empty size is then passed on, so
    // the sentinel never enters the scaling.
    const bool sized = m_share && m_share->horizontalPixel() != INT_MIN && m_share->verticalPixel() != INT_MIN;
    m_photo->setFrame(MyBabyCellView::aspectFillToSquare(sized ? CGSize(m_share->horizontalPixel(), m_share->verticalPixel()) : CGSize(), w));
    CGFloat y = w + kCellPadding;
    m_name->setFrame(CGRect(kCellPadding, y, w - 2 * kCellPadding, kLineHeight));
    y += kLineHeight + kCellPadding;
    m_canvass->setFrame(CGRect(w - kCellPadding - kShareWidth, y, kShareWidth, kButtonHeight));
    // The counts take what is left of the button, so the button's frame has to be set first. The
    // width stops at zero when the cell is too narrow for both.
    m_counts->setFrame(CGRect(kCellPadding, y, qMax<CGFloat>(0, m_canvass->frame().x() - 2 * kCellPadding), kButtonHeight));
}

HotMyFavoriteVC::HotMyFavoriteVC() = default;

void HotMyFavoriteVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Role and channel must be set before the view loads: the title is chosen here and the empty
    // tip is built with the role below, and neither setter updates them later.
    if (m_channel == 2)
        setTitle(QStringLiteral("排行榜"));
    view()->setBackgroundColor(gridBackground());
    UICollectionViewFlowLayout layout;
    const CGFloat w = std::floor(view()->frame().width() * kItemWidthShare);
    layout.itemSize = CGSize(w, w + kItemTextHeight);
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = kGridSpacing;
    // The width left by two items is split into three equal gaps. In a 320 point view with items
    // of 150, each gap is 20 / 3, about 6.7; the side insets take two, and the flow layout leaves
    // the third between the items, as the minimum spacing is 0.
    const CGFloat side = (view()->frame().width() - 2 * w) / 3;
    layout.sectionInset = UIEdgeInsetsMake(kGridSpacing, side, kGridSpacing, side);
    m_collection = new UICollectionView(view()->bounds(), layout);
    m_collection->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_collection->setBackgroundColor(gridBackground());
    m_collection->registerClassForCellWithReuseIdentifier<HotMyFavoriteCell>(HotMyFavoriteCell::kIdentifier);
    m_collection->setDataSource(this);
    m_collection->setDelegate(this);
    m_collection->setAlwaysBounceVertical(true);
    view()->addSubview(m_collection);
    m_emptyTip = new ContestEmptyTipView(m_role);
    m_emptyTip->setHidden(true);
    // The tip is a subview of the grid, so it scrolls with it and can still be pulled to refresh.
    m_collection->addSubview(m_emptyTip);
    m_pull = std::make_unique<OLPullControls>(m_collection, [this] { asyncRefreshData(); }, [this] { asyncGetPeopleMore(kPageCount); });
    // The cached entries are drawn before the request goes out. An empty cache does not bring up
    // the tip yet, because m_answered is still false.
    refreshData();
    asyncRefreshData();
}

void HotMyFavoriteVC::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    layoutEmptyTip();
}

// The tip fills the grid's first screen, where the entries would stand.
void HotMyFavoriteVC::layoutEmptyTip()
{
    // The tip is never lower than its own set height, even when the grid is shorter or has no
    // height yet.
    if (m_emptyTip && m_collection)
        m_emptyTip->setFrame(CGRect(0, 0, m_collection->frame().width(), std::max<CGFloat>(ContestStyle::kEmptyTipHeight, m_collection->frame().height())));
}

void HotMyFavoriteVC::refreshData()
{
    OLBabyShareManger* m = contests();
    m_shareList = m ? m->getShareListChannel(para()) : QList<OLSharePtr>();
    if (m_collection)
        m_collection->reloadData();
    updateEmptyTip();
}

void HotMyFavoriteVC::updateEmptyTip()
{
    if (!m_emptyTip)
        return;
    layoutEmptyTip();
    // A failed request counts as an answer too: with an empty cache and a failed first request the
    // tip appears, while with cached entries it stays hidden.
    m_emptyTip->setHidden(!m_answered || !m_shareList.isEmpty());
}

// Either control's request ends both.
void HotMyFavoriteVC::answered(const OLAsyncResult& result)
{
    // Set before the calls below, because updateEmptyTip reads it, here and through refreshData.
    m_answered = true;
    if (m_pull)
        m_pull->done();
    if (result.successed()) {
        refreshData();
        return;
    }
    // After a failure the list is not read again, so the entries on screen stay; only the tip is
    // brought up to date.
    updateEmptyTip();
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && !result.error().isNull())
        app->handleUIError(this, &result.error());
}

void HotMyFavoriteVC::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The grid gets its delegate before m_pull is created, so a scroll reported in between must
    // find the null test.
    if (m_pull)
        m_pull->scrolled(scrollView);
}

void HotMyFavoriteVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

void HotMyFavoriteVC::asyncRefreshData()
{
    if (OLBabyShareManger* m = contests())
        m->asyncGetShareListChannelRefresh(kPageCount, para(), OLAsyncCallback(this, &HotMyFavoriteVC::answered));
}

void HotMyFavoriteVC::asyncGetPeopleMore(int count)
{
    if (OLBabyShareManger* m = contests())
        m->asyncGetShareListChannelMore(count, para(), OLAsyncCallback(this, &HotMyFavoriteVC::answered));
}

void HotMyFavoriteVC::onTapBaby(const OLSharePtr& share)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showShowViewControler(this, share);
}

void HotMyFavoriteVC::onShareBaby(const OLSharePtr& share)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->doCanvass(this, share);
}

NSInteger HotMyFavoriteVC::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) { return m_shareList.size(); }

UICollectionViewCell* HotMyFavoriteVC::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    auto* cell = static_cast<HotMyFavoriteCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(HotMyFavoriteCell::kIdentifier, indexPath));
    // A reused cell still has the connections from its last use. Without dropping them, a cell
    // used twice would open its entry twice on one tap.
    cell->disconnect(this);
    connect(cell, &HotMyFavoriteCell::tapped, this, &HotMyFavoriteVC::onTapBaby);
    connect(cell, &HotMyFavoriteCell::canvassed, this, &HotMyFavoriteVC::onShareBaby);
    // value() gives a null share for an index outside the list, which setShare accepts.
    cell->setShare(m_shareList.value(int(indexPath.item())));
    return cell;
}
