/*
 * Shows the user's own contest entries in a two-column grid behind an upload tile. viewDidLoad()
 * settles the channel, shows the list the manager already holds and then requests a new one.
 * Finished requests, manager events, uploads and deletions lead to refreshShareList(), which reads
 * the manager's list for m_channel again and reloads the grid. The controller is also the delegate
 * of its cells; a deletion waits in m_deleting until the action sheet is answered. MyHotMomVC
 * keeps this flow and replaces the title, the hint, the channel and the events.
 */
#include "MyBabyVC.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Base/OLEventHandler.h"
#include "BabyShow/MyBaby/ContestPublish.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBabyShareManger.h"
#include "MyBabyStyle.h"
#include "OrvaleFaceAppDelegate.h"

using namespace MyBabyStyle;

namespace {
// May return null, so callers test the result before use.
OLBabyShareManger* contests() { return OLFactory::GetInstance()->babyShareManger(); }
} // namespace

MyBabyVC::MyBabyVC() { setTitle(QStringLiteral("我的参赛照片")); }

MyBabyVC::~MyBabyVC() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Gives a null string when there is no account manager or no account.
QString MyBabyVC::ownUserId() const
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->userId() : QString();
}

QString MyBabyVC::composerHint() const
{
    return m_channel && m_channel->role() == 20 ? QStringLiteral("我的辣妈秀宣言") : QStringLiteral("我的萌宝宣言");
}

void MyBabyVC::settleChannel()
{
    // A channel that is already set is kept, and the properties below count only without one.
    if (m_channel)
        return;
    // An opener may name the contest by the properties "showRole" (20: hot mom) and "userId" instead.
    const int role = property("showRole").toInt() == 20 ? 20 : 4;
    // A missing "userId" converts to an empty string, which selects the signed-in user. A missing
    // "showRole" likewise becomes 0 and so role 4.
    const QString user = property("userId").toString();
    m_channel = OLChannelPara::initWith(role, 1, user.isEmpty() ? ownUserId() : user);
}

void MyBabyVC::registEvent()
{
    // Both events lead to the same handler, since either can change what the channel's list
    // contains.
    if (OLBabyShareManger* m = contests()) {
        m->eventShareUserUpdate().attachEvent(this, &MyBabyVC::onShareUserUpdate);
        m->eventShareCommonUpdate().attachEvent(this, &MyBabyVC::onShareUserUpdate);
    }
}

CGSize MyBabyVC::itemSize()
{
    // Rounded down so that two columns always fit. A width of 320 gives 157.5, so 157, and an item
    // of 157 x 232.
    const CGFloat w = std::floor(view()->frame().width() * kItemWidthShare);
    return CGSize(w, w + kItemTextHeight);
}

void MyBabyVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(gridBackground());
    UICollectionViewFlowLayout layout;
    layout.itemSize = itemSize();
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = kGridSpacing;
    // The width left over is split in three: left margin, middle gap and right margin. At 320 that
    // is (320 - 314) / 3 = 2 points each. The middle gap is not set anywhere; it is what the two
    // insets leave between the items.
    const CGFloat side = (view()->frame().width() - 2 * layout.itemSize.width()) / 3;
    layout.sectionInset = UIEdgeInsetsMake(kGridSpacing, side, kGridSpacing, side);
    m_collection = new UICollectionView(view()->bounds(), layout);
    m_collection->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_collection->setBackgroundColor(gridBackground());
    m_collection->registerClassForCellWithReuseIdentifier<UploadCellView>(UploadCellView::kIdentifier);
    m_collection->registerClassForCellWithReuseIdentifier<MyBabyCellView>(MyBabyCellView::kIdentifier);
    m_collection->setDataSource(this);
    m_collection->setDelegate(this);
    m_collection->setAlwaysBounceVertical(true);
    view()->addSubview(m_collection);
    m_pull = std::make_unique<OLPullControls>(m_collection, [this] { requestShareList(); }, [this] { requestMoreShareList(); });
    // Must come before the next two calls: without a channel refreshShareList() shows an empty
    // list and requestShareList() sends nothing. Refreshing first puts the cached entries on
    // screen while the request runs.
    settleChannel();
    refreshShareList();
    requestShareList();
    registEvent();
}

void MyBabyVC::viewWillLayoutSubviews()
{
    UIViewController::viewWillLayoutSubviews();
    if (!m_collection)
        return;
    UICollectionViewFlowLayout layout = m_collection->collectionViewLayout();
    const CGSize size = itemSize();
    // Stops here when the size is unchanged, so that the collection does not get a new layout in
    // every layout pass.
    if (size == layout.itemSize)
        return;
    layout.itemSize = size;
    const CGFloat side = (view()->frame().width() - 2 * size.width()) / 3;
    layout.sectionInset = UIEdgeInsetsMake(kGridSpacing, side, kGridSpacing, side);
    m_collection->setCollectionViewLayout(layout, false);
}

void MyBabyVC::requestShareList()
{
    if (OLBabyShareManger* m = contests(); m && m_channel)
        m->asyncGetShareListChannelRefresh(kPageCount, *m_channel, OLAsyncCallback(this, &MyBabyVC::requestListCallback));
}

void MyBabyVC::requestMoreShareList()
{
    if (OLBabyShareManger* m = contests(); m && m_channel)
        m->asyncGetShareListChannelMore(kPageCount, *m_channel, OLAsyncCallback(this, &MyBabyVC::requestListCallback));
}

void MyBabyVC::requestListCallback(const OLAsyncResult&)
{
    // A failed request keeps the cached list on screen, without a message; either control's request ends both.
    refreshShareList();
    if (m_pull)
        m_pull->done();
}

void MyBabyVC::scrollViewDidScroll(UIScrollView* scrollView)
{
    if (m_pull)
        m_pull->scrolled(scrollView);
}

void MyBabyVC::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

// Reads what the manager holds and sends no request. m_shareList is replaced before reloadData(),
// so the item count and the cells come from the same list.
void MyBabyVC::refreshShareList()
{
    OLBabyShareManger* m = contests();
    m_shareList = m && m_channel ? m->getShareListChannel(*m_channel) : QList<OLSharePtr>();
    if (m_collection)
        m_collection->reloadData();
}

void MyBabyVC::onShareUserUpdate(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // An event without a result also refreshes; only one that carries a failure is ignored.
    if (!r || r->successed())
        refreshShareList();
}

// The extra item is the upload tile at index 0, so entry n sits at item n + 1: three entries make
// four items, and item 3 shows m_shareList[2].
NSInteger MyBabyVC::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) { return m_shareList.size() + 1; }

UICollectionViewCell* MyBabyVC::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    if (indexPath.item() == 0) {
        auto* upload = static_cast<UploadCellView*>(collectionView->dequeueReusableCellWithReuseIdentifier(UploadCellView::kIdentifier, indexPath));
        upload->setDelegate(this);
        return upload;
    }
    auto* cell = static_cast<MyBabyCellView*>(collectionView->dequeueReusableCellWithReuseIdentifier(MyBabyCellView::kIdentifier, indexPath));
    cell->setShare(m_shareList.value(int(indexPath.item()) - 1));
    cell->setDelegate(this);
    return cell;
}

void MyBabyVC::publishPhoto() { ContestPublish::openComposer(this, composerHint()); }

void MyBabyVC::publish(int kind, const ShareTextDataObject* data)
{
    const int role = m_channel && m_channel->role() == 20 ? 20 : 4;
    // An upload can end after the screen was closed, so the callback holds only a QPointer. It
    // shows the manager's current list at once and then asks the service for the newest.
    QPointer<MyBabyVC> self(this);
    ContestPublish::upload(this, role, kind, data, [self] {
        if (!self)
            return;
        self->refreshShareList();
        self->requestShareList();
        ContestPublish::showPublished(self);
    });
}

void MyBabyVC::onBabyDelete(const OLSharePtr& share)
{
    if (!share)
        return;
    // The sheet is answered later, when the cell may already show another entry, so the entry is
    // kept here and not looked up again.
    m_deleting = share;
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(), {QStringLiteral("删除")});
    sheet->showInView(view());
}

void MyBabyVC::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // Taken out of m_deleting whichever button was pressed, so a cancelled entry cannot be deleted
    // by the answer to a later sheet.
    const OLSharePtr share = std::exchange(m_deleting, nullptr);
    if (index == sheet->cancelButtonIndex() || !share)
        return;
    OLBabyShareManger* m = contests();
    if (!m)
        return;
    // There are two ways to fail: a request that does not start returns false and fills error
    // here, while one that has started reports to cbAsyncDeleteShare(). Both end in
    // handleAsyncError().
    OLError error;
    if (!m->asyncDeleteShare(share, OLAsyncCallback(this, &MyBabyVC::cbAsyncDeleteShare), &error))
        handleAsyncError(error);
}

void MyBabyVC::cbAsyncDeleteShare(const OLAsyncResult& result)
{
    if (result.successed())
        refreshShareList();
    else
        handleAsyncError(result.error());
}

void MyBabyVC::handleAsyncError(const OLError& error)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && !error.isNull())
        app->showAlert(this, error.getDescription());
}

MyHotMomVC::MyHotMomVC() { setTitle(QStringLiteral("我的辣妈秀")); }

QString MyHotMomVC::composerHint() const { return QStringLiteral("我的辣妈宣言"); }

// Unlike the base method this ignores the "showRole" and "userId" properties and replaces a
// channel already set: it is always role 20 and the signed-in user.
void MyHotMomVC::settleChannel() { m_channel = OLChannelPara::initWith(20, 1, ownUserId()); }

void MyHotMomVC::registEvent()
{
    // The cast makes the receiver's type match the class of the member pointer. Only the common
    // event is attached here, not the user event that the base class listens to as well.
    if (OLBabyShareManger* m = contests())
        m->eventShareCommonUpdate().attachEvent(static_cast<MyBabyVC*>(this), &MyBabyVC::onShareUserUpdate);
}
