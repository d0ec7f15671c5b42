/*
 * Sorts gifts into sections by their category text and serves them to itself, being its own data
 * source and delegate. setGifts() fills an ordered list of categories and a hash from category to
 * gifts; the callbacks turn a section number into a category through the list, then look up its
 * gifts in the hash. The two must be rebuilt together, since the hash has no order of its own.
 */
#include "GiftCollectionView.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"

using namespace GiftStyle;

namespace {
const QString kCellId = QStringLiteral("giftCollectionViewCell");
const QString kHeaderId = QStringLiteral("headerViewIdentifier");
const QString kFooterId = QStringLiteral("fooderViewIdentifier");
}

GiftCollectionLayOut::GiftCollectionLayOut()
{
    headerReferenceSize = CGSize(kHeaderWidth, kHeaderHeight);
    sectionInset = UIEdgeInsetsMake(kSectionInset, kSectionInset, kSectionInset, kSectionInset);
    minimumInteritemSpacing = kItemSpacing;
    minimumLineSpacing = kItemSpacing;
    itemSize = CGSize(kTileWidth, kTileHeight);
}

GiftCollectionView::GiftCollectionView(const CGRect& frame) : UICollectionView(frame, GiftCollectionLayOut())
{
    registerClassForCellWithReuseIdentifier<GiftCollectionViewCell>(kCellId);
    registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionHeader, kHeaderId);
    registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionFooter, kFooterId);
    setDataSource(this);
    setDelegate(this);
}

QStringList GiftCollectionView::groupsOf(const QList<OLGiftPtr>& gifts)
{
    QStringList groups;
    // Nulls are skipped here as in setGifts(), so each category listed has at least one gift.
    for (const OLGiftPtr& g : gifts)
        if (g && !groups.contains(g->categoryDescription()))
            groups.append(g->categoryDescription());
    return groups;
}

void GiftCollectionView::setGifts(const QList<OLGiftPtr>& gifts)
{
    // Emptied first, or the gifts of the last call would pile up. Categories A, B, A give the
    // sections A and B, with A holding the first and third gift.
    m_groupGiftList.clear();
    for (const OLGiftPtr& g : gifts)
        if (g)
            m_groupGiftList[g->categoryDescription()].append(g);
    m_groupList = groupsOf(gifts);
    reloadData();
}

NSInteger GiftCollectionView::numberOfSectionsInCollectionView(UICollectionView*) { return NSInteger(m_groupList.size()); }

NSInteger GiftCollectionView::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger section)
{
    // A section outside the list looks up an empty text, and a category the hash lacks counts 0
    // items.
    return NSInteger(m_groupGiftList.value(m_groupList.value(int(section))).size());
}

UICollectionViewCell* GiftCollectionView::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<GiftCollectionViewCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kCellId, indexPath));
    if (cell)
        cell->setGift(m_groupGiftList.value(m_groupList.value(int(indexPath.section()))).value(int(indexPath.item())));
    return cell;
}

UICollectionReusableView* GiftCollectionView::collectionViewViewForSupplementaryElementOfKind(UICollectionView* collectionView,
                                                                                          const QString& kind,
                                                                                          const NSIndexPath& indexPath)
{
    // Any kind but a header is a footer.
    const bool header = kind == UICollectionElementKindSectionHeader;
    // Kind and identifier must match one of the pairs registered in the constructor.
    UICollectionReusableView* v = collectionView->dequeueReusableSupplementaryViewOfKind(
        header ? UICollectionElementKindSectionHeader : UICollectionElementKindSectionFooter, header ? kHeaderId : kFooterId, indexPath);
    if (v)
        v->setBackgroundColor(header ? sectionHeaderBackground() : sectionFooterBackground());
    return v;
}

// In a flow layout the delegate's size wins over itemSize, so this one applies and not the tile
// size set in GiftCollectionLayOut.
CGSize GiftCollectionView::collectionViewSizeForItemAtIndexPath(UICollectionView*, const NSIndexPath&) { return CGSize(kGridItem, kGridItem); }

CGSize GiftCollectionView::collectionViewReferenceSizeForFooterInSection(UICollectionView*, NSInteger)
{
    return CGSize(kHeaderWidth, kFooterHeight);
}
