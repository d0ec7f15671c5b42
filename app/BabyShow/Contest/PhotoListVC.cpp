/*
 * Shows a channel's entries from a local copy, m_shareList, which is replaced as a whole from the
 * manager's cache. Requests never hand entries to the grid directly: their callback only reports
 * the outcome, and on success refreshShareList reads the cache again. Count updates take the same
 * path without a request. layoutGrid is the one place that derives the cell size, the top inset,
 * the banner's frame and the tip's frame, so it runs again whenever the view or the banner changes
 * size.
 */
#include "PhotoListVC.h"

#include "BabyShow/Contest/ContestStyle.h"
#include "Base/OLFactory.h"
#include "Base/OLEventHandler.h"
#include "Manager/OLBabyShareManger.h"
#include "OrvaleFaceAppDelegate.h"

namespace {
constexpr CGFloat kBannerGap = 8;
constexpr CGFloat kBannerSide = 10;

OLBabyShareManger* manager() { return OLFactory::GetInstance()->babyShareManger(); }
} // namespace

PhotoListVC::PhotoListVC() { setObjectName(QStringLiteral("PhotoListVC")); }

PhotoListVC::~PhotoListVC() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Both role and channel must be 4 to get the 400 entries; another channel of role 4 gets 200.
int PhotoListVC::firstPageCount() const { return m_channel.role() == 4 && m_channel.channel() == 4 ? kRankingPageCount : kPageCount; }

void PhotoListVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(OLPalette::groupedBackground());
    if (m_channel.role() == 4) {
        // The banner is made for the screen's width less 10 points at each side, for example 300
        // on a screen 320 wide. layoutGrid uses the same margins.
        m_adView = HeadADView::createAdView(4, int(UIScreen::mainScreen()->bounds().width() - 2 * kBannerSide));
        m_adView->setSizeChangedelegate(this);
    }
    if (!m_title.isEmpty() && navigationController())
        setTitle(m_title);
    // Two cells share one row: at width 320 the share gives 157.5, rounded down to 157, so two
    // take 314 and fit. The height is the square photo's 157 plus 75 for the rows under it, 232.
    m_itemSize = CGSize(std::floor(view()->frame().width() * ContestStyle::kGridWidthShare),
                        std::floor(view()->frame().width() * ContestStyle::kGridWidthShare) + ContestStyle::kCellInfoHeight);
    UICollectionViewFlowLayout layout;
    layout.itemSize = m_itemSize;
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = kBannerSide;
    m_collection = new UICollectionView(view()->bounds(), layout);
    m_collection->setObjectName(QStringLiteral("contestGrid"));
    m_collection->setBackgroundColor(OLPalette::groupedBackground());
    m_collection->setAlwaysBounceVertical(true);
    m_collection->registerClassForCellWithReuseIdentifier<PresentationCellView>(kCellIdentifier);
    m_collection->setDataSource(this);
    m_collection->setDelegate(this);
    // Taps are handled inside the cell and come back through onTapBaby and onShareBaby, so the
    // grid's own selection is not needed.
    m_collection->setAllowsSelection(false);
    m_collection->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_collection);
    if (m_adView) {
        // The banner keeps its own height when the grid's changes.
        m_adView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        m_collection->addSubview(m_adView);
    }
    // The tip takes the role here, once, so a channel set after the view has loaded would not
    // change it.
    m_emptyTip = new ContestEmptyTipView(m_channel.role());
    m_emptyTip->setHidden(true);
    m_collection->addSubview(m_emptyTip);
    m_pull = std::make_unique<OLPullControls>(m_collection, [this] { requestShareList(); }, [this] { requestMoreShareList(); });
    layoutGrid();
    // The cached entries are shown first, then the first page is requested. m_answered is still
    // false during the first call, so an empty cache leaves the tip hidden until the request is
    // answered.
    refreshShareList();
    requestShareList();
    if (OLBabyShareManger* m = manager())
        m->eventShareCommonUpdate().attachEvent(this, &PhotoListVC::onShareCommonUpdate);
}

void PhotoListVC::viewWillLayoutSubviews() { layoutGrid(); }

// The grid fills the view; the banner (when it has a height) sits above the first row inside the scrolled content.
void PhotoListVC::layoutGrid()
{
    // The banner's delegate is set before the grid exists, and a layout pass can also come early,
    // so this returns until there is a grid to lay out.
    if (!m_collection)
        return;
    static_cast<UIView*>(m_collection)->setFrame(view()->bounds());
    const CGFloat width = view()->bounds().width();
    m_itemSize = CGSize(std::floor(width * ContestStyle::kGridWidthShare), std::floor(width * ContestStyle::kGridWidthShare) + ContestStyle::kCellInfoHeight);
    UICollectionViewFlowLayout layout = m_collection->collectionViewLayout();
    // The banner's height is the sum of its rows (its own frame may not have followed a row's change yet).
    const CGFloat banner = m_adView ? m_adView->rowHeight(QStringLiteral("headpic")) + m_adView->rowHeight(QStringLiteral("unread")) : 0;
    // The gap counts only with a visible banner: a height of 110 gives an inset of 118, while a
    // height of 0 gives 0 and lets the first row start at the top.
    const CGFloat header = banner > 0 ? banner + kBannerGap : 0;
    layout.itemSize = m_itemSize;
    layout.sectionInset = UIEdgeInsetsMake(header, 0, kBannerSide, 0);
    m_collection->setCollectionViewLayout(layout, false);
    if (m_adView)
        m_adView->setFrame(CGRect(kBannerSide, 0, width - 2 * kBannerSide, banner));
    // The tip fills what is left under the banner but never less than its own 232 points. A view
    // 480 high with an inset of 118 gives 362; one 300 high would leave 182, so the tip keeps 232
    // and can be scrolled.
    if (m_emptyTip)
        m_emptyTip->setFrame(CGRect(0, header, width, std::max<CGFloat>(ContestStyle::kEmptyTipHeight, view()->bounds().height() - header)));
}

UICollectionViewCell* PhotoListVC::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    auto* cell = static_cast<PresentationCellView*>(collectionView->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    const NSInteger row = indexPath.row();
    // A dequeued cell may still carry another entry's state, so it is reset first and then given
    // every switch again. setShowRank has to precede setRank, which reads the flag to decide
    // whether the place is shown. The rank passed is the row, counted from 0.
    cell->resumeToDefaultStatus();
    cell->setIndex(row);
    cell->setShowRank(m_showRank);
    cell->setRank(row);
    cell->setEnablePraise(m_enablePraise);
    cell->setEnableSendFlower(m_enableSendFlower);
    if (row >= 0 && row < m_shareList.size())
        cell->setShare(m_shareList.at(row));
    cell->setDelegate(this);
    return cell;
}

void PhotoListVC::requestShareList()
{
    if (OLBabyShareManger* m = manager())
        m->asyncGetShareListChannelRefresh(firstPageCount(), m_channel, OLAsyncCallback(this, &PhotoListVC::requestListCallback));
}

void PhotoListVC::requestMoreShareList()
{
    // With this switch the upper control repeats the first-page request, so the list is renewed
    // and not extended.
    if (m_moreToRefresh)
        return requestShareList();
    if (OLBabyShareManger* m = manager())
        m->asyncGetShareListChannelMore(kPageCount, m_channel, OLAsyncCallback(this, &PhotoListVC::requestListCallback));
}

// Either control's request ends both; a failure keeps what is shown, without a message.
void PhotoListVC::requestListCallback(const OLAsyncResult& result)
{
    // Set before refreshShareList, because that call ends in updateEmptyTip, which keeps the tip
    // hidden until this is true. A failed request counts as an answer too: with nothing cached,
    // the tip then appears.
    m_answered = true;
    if (result.successed())
        refreshShareList();
    else
        updateEmptyTip();
    refreshDone();
}

void PhotoListVC::refreshDone()
{
    if (m_pull)
        m_pull->done();
}

// Copies the channel's entries out of the cache and redraws; it sends no request. Without a
// manager the previous entries stay.
void PhotoListVC::refreshShareList()
{
    if (OLBabyShareManger* m = manager())
        m_shareList = m->getShareListChannel(m_channel);
    if (m_collection)
        m_collection->reloadData();
    updateEmptyTip();
}

// Before the first answer an empty cache says nothing yet: the tip waits for the service.
void PhotoListVC::updateEmptyTip()
{
    if (m_emptyTip)
        m_emptyTip->setHidden(!m_answered || !m_shareList.isEmpty());
}

void PhotoListVC::onShareCommonUpdate(const OLNotification& notification)
{
    // A notification without a result object is taken as a change and reloads the grid; only one
    // that carries a failed result is ignored.
    const OLAsyncResult* result = notification.object();
    if (!result || result->successed())
        refreshShareList();
}

void PhotoListVC::refreshHeaderView()
{
    if (m_adView)
        m_adView->refreshData();
}

void PhotoListVC::scrollViewDidScroll(UIScrollView* scrollView)
{
    if (m_pull)
        m_pull->scrolled(scrollView);
    // Runs after the pull controls have seen the scroll, and passes the grid itself so that the
    // listener can read its offset.
    if (onScroll)
        onScroll(m_collection);
}

// A pull past either end, let go, starts its control: the first page again, or the next one (with moreToRefresh,
// the first again).
void PhotoListVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

void PhotoListVC::onTapBaby(const OLSharePtr& share)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showShowViewControler(this, share);
}

void PhotoListVC::onShareBaby(const OLSharePtr& share)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->doCanvass(this, share);
}

void PhotoListVC::OnSizeChanged(UIView*, const CGRect&)
{
    // The banner's new height changes the grid's top inset, so the layout is computed before the
    // cells are reloaded.
    layoutGrid();
    if (m_collection)
        m_collection->reloadData();
}
