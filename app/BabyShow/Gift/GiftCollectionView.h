#pragma once
// The category grid: gifts in one section per category ("categoryDescription"), sections in the order their
// category first appears in the gifts handed over and each section's gifts in their order, laid out by
// GiftCollectionLayOut (2-point insets and spacing, a 320 by 20 header band per section); 50-point tiles and a
// 60-point footer band under each section.
#include "Manager/Model/OLGift.h"
#include "uikit/UIKit.h"

#include <QHash>

class GiftCollectionLayOut : public UICollectionViewFlowLayout {
public:
    GiftCollectionLayOut();
};

class GiftCollectionView : public UICollectionView,
                           public UICollectionViewDataSource,
                           public UICollectionViewDelegate,
                           public UICollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    explicit GiftCollectionView(const CGRect& frame = CGRectZero);

    void setGifts(const QList<OLGiftPtr>& gifts);
    const QStringList& groupList() const { return m_groupList; }
    QList<OLGiftPtr> giftsOfGroup(const QString& group) const { return m_groupGiftList.value(group); }
    // The category texts of GIFTS in the order each first appears.
    static QStringList groupsOf(const QList<OLGiftPtr>& gifts);

    NSInteger numberOfSectionsInCollectionView(UICollectionView* collectionView) override;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView* collectionView, NSInteger section) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    UICollectionReusableView* collectionViewViewForSupplementaryElementOfKind(UICollectionView* collectionView, const QString& kind,
                                                                             const NSIndexPath& indexPath) override;
    CGSize collectionViewSizeForItemAtIndexPath(UICollectionView*, const NSIndexPath&) override;
    CGSize collectionViewReferenceSizeForFooterInSection(UICollectionView*, NSInteger) override;

private:
    QStringList m_groupList;
    QHash<QString, QList<OLGiftPtr>> m_groupGiftList;
};
