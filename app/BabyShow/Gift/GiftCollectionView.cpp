#include "GiftCollectionView.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"

using namespace GiftStyle;

namespace {
const QString kCellId = QStringLiteral("giftCollectionViewCell");
}

GiftCollectionLayOut::GiftCollectionLayOut() : headerReferenceSize(kHeaderWidth, kHeaderHeight)
{
    sectionInset = UIEdgeInsetsMake(kSectionInset, kSectionInset, kSectionInset, kSectionInset);
    minimumInteritemSpacing = kItemSpacing;
    minimumLineSpacing = kItemSpacing;
    itemSize = CGSize(kTileWidth, kTileHeight);
}

GiftCollectionView::GiftCollectionView(const CGRect& frame) : UICollectionView(frame, GiftCollectionLayOut())
{
    registerClassForCellWithReuseIdentifier<GiftCollectionViewCell>(kCellId);
    setDataSource(this);
    setDelegate(this);
}

QStringList GiftCollectionView::groupsOf(const QList<OLGiftPtr>& gifts)
{
    QStringList groups;
    for (const OLGiftPtr& g : gifts)
        if (g && !groups.contains(g->categoryDescription()))
            groups.append(g->categoryDescription());
    return groups;
}

void GiftCollectionView::setGifts(const QList<OLGiftPtr>& gifts)
{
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
    return NSInteger(m_groupGiftList.value(m_groupList.value(int(section))).size());
}

UICollectionViewCell* GiftCollectionView::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<GiftCollectionViewCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kCellId, indexPath));
    if (cell)
        cell->setGift(m_groupGiftList.value(m_groupList.value(int(indexPath.section()))).value(int(indexPath.item())));
    return cell;
}
