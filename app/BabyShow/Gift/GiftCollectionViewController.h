#pragma once
// The catalogue's grid ("CollectionGift" of "Gift"): one section of tiles of the gifts handed to it, in order; a
// tapped tile is told to the delegate (the catalogue) with its gift.
#include "Manager/Model/OLGift.h"
#include "uikit/UIKit.h"

class GiftCollectionViewCell;

class GiftCollectionViewDelegate {
public:
    virtual ~GiftCollectionViewDelegate() = default;
    virtual void giftCellShowDetail(GiftCollectionViewCell*, const OLGiftPtr&) {}
};

class GiftCollectionViewController : public UIViewController, public UICollectionViewDataSource, public UICollectionViewDelegate {
    Q_OBJECT
public:
    GiftCollectionViewController() = default;
    void viewDidLoad() override;

    const QList<OLGiftPtr>& giftList() const { return m_giftList; }
    void updateGiftList(const QList<OLGiftPtr>& gifts);
    UICollectionView* collectionviewGift() const { return m_collectionviewGift; }
    void setDelegate(GiftCollectionViewDelegate* d) { m_delegate = d; }

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView* collectionView, NSInteger section) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;

private:
    QList<OLGiftPtr> m_giftList;
    UICollectionView* m_collectionviewGift = nullptr;
    GiftCollectionViewDelegate* m_delegate = nullptr;
};
