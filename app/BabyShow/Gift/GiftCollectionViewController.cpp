/*
 * Shows a flat list of gifts as a grid and reports a tapped one to the delegate. updateGiftList()
 * stores the gifts and reloads; the grid then asks for their count and for each cell.
 */
#include "GiftCollectionViewController.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"

using namespace GiftStyle;

namespace {
const QString kCellId = QStringLiteral("giftCollectionViewCell");
}

void GiftCollectionViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    UICollectionViewFlowLayout layout;
    layout.itemSize = CGSize(kTileWidth, kTileHeight);
    layout.minimumInteritemSpacing = kTileSpacing;
    layout.minimumLineSpacing = kTileSpacing;
    layout.sectionInset = UIEdgeInsetsMake(kTileSpacing, kTileSpacing, kTileSpacing, kTileSpacing);
    m_collectionviewGift = new UICollectionView(view()->bounds(), layout);
    m_collectionviewGift->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_collectionviewGift->setBackgroundColor(pageBackground());
    m_collectionviewGift->registerClassForCellWithReuseIdentifier<GiftCollectionViewCell>(kCellId);
    m_collectionviewGift->setDataSource(this);
    m_collectionviewGift->setDelegate(this);
    view()->addSubview(m_collectionviewGift);
}

void GiftCollectionViewController::updateGiftList(const QList<OLGiftPtr>& gifts)
{
    m_giftList = gifts;
    // With the nulls gone, the item count equals the number of gifts that can be drawn.
    m_giftList.removeAll(nullptr);
    // Called for its effect: it loads the view if need be, so that viewDidLoad has created the
    // grid before the reload below uses it.
    view();
    m_collectionviewGift->reloadData();
}

NSInteger GiftCollectionViewController::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger)
{
    return NSInteger(m_giftList.size());
}

UICollectionViewCell* GiftCollectionViewController::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView,
                                                                                         const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<GiftCollectionViewCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kCellId, indexPath));
    // An item beyond the list hands the cell a null gift.
    if (cell)
        cell->setGift(m_giftList.value(int(indexPath.item())));
    return cell;
}

void GiftCollectionViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    // The grid returns a cell only for an item on screen; without one, or without a delegate, the
    // tap does nothing. The gift passed on is the one the cell holds.
    auto* cell = qobject_cast<GiftCollectionViewCell*>(collectionView->cellForItemAtIndexPath(indexPath));
    if (cell && m_delegate)
        m_delegate->giftCellShowDetail(cell, cell->gift());
}
