#pragma once
// UICollectionView: items in sections placed by a flow layout (rows of equal-size items filled left to right,
// section insets, line and item spacing), cells reused by identifier from classes registered per identifier (only
// the items on screen have widgets), selection and highlight, reloads, and batch updates whose items each move
// (or fade in) to their new place in one animation. UICollectionViewCell: content view, background and selected
// background, selection and highlight. Sections may have a header and a footer (supplementary views of the kinds
// UICollectionElementKindSectionHeader and ...Footer, as wide as the collection, above the section's top inset and
// below its bottom inset), asked of the data source for the sections on screen and reused by identifier.
#include "UIReuseSupport.h"
#include "UIScrollView.h"

#include <QHash>
#include <functional>
#include <vector>

class UICollectionView;
class UICollectionViewCell;
class UICollectionReusableView;

inline const QString UICollectionElementKindSectionHeader = QStringLiteral("UICollectionElementKindSectionHeader");
inline const QString UICollectionElementKindSectionFooter = QStringLiteral("UICollectionElementKindSectionFooter");

enum UICollectionViewScrollPosition {
    UICollectionViewScrollPositionNone,
    UICollectionViewScrollPositionTop,
    UICollectionViewScrollPositionCenteredVertically,
    UICollectionViewScrollPositionBottom,
};

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual NSInteger numberOfSectionsInCollectionView(UICollectionView*) { return 1; }
    virtual NSInteger collectionViewNumberOfItemsInSection(UICollectionView* collectionView, NSInteger section) = 0;
    // Answer a cell from dequeueReusableCellWithReuseIdentifier.
    virtual UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView,
                                                                       const NSIndexPath& indexPath) = 0;
    // A section's header or footer (KIND), from dequeueReusableSupplementaryViewOfKind; asked only for a section
    // whose header or footer has a height. Null shows nothing there.
    virtual UICollectionReusableView* collectionViewViewForSupplementaryElementOfKind(UICollectionView*, const QString& /*kind*/,
                                                                                     const NSIndexPath& /*section*/)
    {
        return nullptr;
    }
};

class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool collectionViewShouldHighlightItemAtIndexPath(UICollectionView*, const NSIndexPath&) { return true; }
    virtual bool collectionViewShouldSelectItemAtIndexPath(UICollectionView*, const NSIndexPath&) { return true; }
    virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView*, const NSIndexPath&) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(UICollectionView*, const NSIndexPath&) {}
    virtual void collectionViewWillDisplayCell(UICollectionView*, UICollectionViewCell*, const NSIndexPath&) {}
};

// The flow layout's per-item and per-section answers; a delegate of the collection that also derives from this
// class is asked before the layout's own values.
class UICollectionViewDelegateFlowLayout {
public:
    virtual ~UICollectionViewDelegateFlowLayout() = default;
    // A negative width answers the layout's itemSize.
    virtual CGSize collectionViewSizeForItemAtIndexPath(UICollectionView*, const NSIndexPath&) { return CGSize(-1, -1); }
    // A negative height answers the layout's headerReferenceSize / footerReferenceSize (of which only the height
    // counts: headers and footers are as wide as the collection).
    virtual CGSize collectionViewReferenceSizeForHeaderInSection(UICollectionView*, NSInteger) { return CGSize(-1, -1); }
    virtual CGSize collectionViewReferenceSizeForFooterInSection(UICollectionView*, NSInteger) { return CGSize(-1, -1); }
};

class UICollectionViewFlowLayout {
public:
    CGSize itemSize = CGSize(50, 50);
    CGFloat minimumLineSpacing = 10;
    CGFloat minimumInteritemSpacing = 10;
    UIEdgeInsets sectionInset = UIEdgeInsetsMake(0, 0, 0, 0);
    CGSize headerReferenceSize = CGSize(0, 0);
    CGSize footerReferenceSize = CGSize(0, 0);
};

// A section's header or footer view, reused by identifier.
class UICollectionReusableView : public UIView {
    Q_OBJECT
public:
    explicit UICollectionReusableView(const CGRect& frame = CGRectZero) : UIView(frame) {}
    QString reuseIdentifier() const { return m_reuseIdentifier; }
    virtual void prepareForReuse() {}

private:
    friend class UICollectionView;
    QString m_reuseIdentifier;
};

class UICollectionViewCell : public UIView {
    Q_OBJECT
public:
    explicit UICollectionViewCell(const CGRect& frame = CGRectZero);
    ~UICollectionViewCell() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    UIView* contentView() const { return m_contentView; }
    UIView* backgroundView() const { return m_background; }
    void setBackgroundView(UIView* v);
    UIView* selectedBackgroundView() const { return m_selectedBackground; }
    void setSelectedBackgroundView(UIView* v);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    virtual void prepareForReuse();
    void layoutSubviews() override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class UICollectionView;
    UICollectionView* collection() const;
    void updateSelectionLook();

    QString m_reuseIdentifier;
    UIView* m_contentView;
    UIView* m_background = nullptr;
    UIView* m_selectedBackground = nullptr;
    bool m_selected = false;
    bool m_highlighted = false;
    UICellPress m_press;
};

class UICollectionView : public UIScrollView {
    Q_OBJECT
public:
    using CellFactory = std::function<UICollectionViewCell*()>;

    UICollectionView(const CGRect& frame, const UICollectionViewFlowLayout& layout);
    ~UICollectionView() override;

    UICollectionViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(UICollectionViewDataSource* d) { m_dataSource.set(d); }
    UICollectionViewDelegate* delegate() const { return m_collectionDelegate.get(); }
    void setDelegate(UICollectionViewDelegate* d);

    const UICollectionViewFlowLayout& collectionViewLayout() const { return m_layout; }
    // Takes the new layout at once (animated: each visible item moves to its new place).
    void setCollectionViewLayout(const UICollectionViewFlowLayout& layout, bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }

    // Cells of an identifier are made by the factory when the pool of that identifier is empty.
    template <class Cell>
    void registerClassForCellWithReuseIdentifier(const QString& identifier)
    {
        registerCellFactory(identifier, [] { return new Cell(); });
    }
    void registerCellFactory(const QString& identifier, CellFactory factory);
    // Headers and footers: views of KIND under IDENTIFIER are made of the class when none is pooled.
    template <class View>
    void registerClassForSupplementaryViewOfKind(const QString& kind, const QString& identifier)
    {
        m_supplementaryFactories.insert(kind + u'/' + identifier, [] { return new View(); });
    }
    // A pooled view of the kind and identifier (prepared for reuse) or a new one; null for an unregistered pair.
    UICollectionReusableView* dequeueReusableSupplementaryViewOfKind(const QString& kind, const QString& identifier,
                                                                    const NSIndexPath& indexPath);
    // The header or footer shown for SECTION (null when it is not on screen) and its frame in the content
    // (empty when the section has none).
    UICollectionReusableView* supplementaryViewForElementKind(const QString& kind, NSInteger section) const;
    CGRect layoutFrameForSupplementaryElementOfKind(const QString& kind, NSInteger section) const;
    // A pooled cell of the identifier (prepared for reuse) or a new one; null only for an unregistered identifier.
    UICollectionViewCell* dequeueReusableCellWithReuseIdentifier(const QString& identifier,
                                                                const NSIndexPath& indexPath);

    void reloadData();
    void reloadItemsAtIndexPaths(const QList<NSIndexPath>& paths);
    // Runs `updates` (which changes the data source), then lays the items out again: items on screen before and
    // after move to their new frames and new items fade in, in one animation of `duration`; items that left are
    // recycled. `completion` runs when the animation ends.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {},
                             NSTimeInterval duration = 0.3);

    NSInteger numberOfSections() const { return NSInteger(m_sections.size()); }
    NSInteger numberOfItemsInSection(NSInteger section) const;
    UICollectionViewCell* cellForItemAtIndexPath(const NSIndexPath& indexPath) const;
    NSIndexPath indexPathForCell(const UICollectionViewCell* cell) const;
    NSIndexPath indexPathForItemAtPoint(const CGPoint& point) const;
    QList<NSIndexPath> indexPathsForVisibleItems() const;
    QList<UICollectionViewCell*> visibleCells() const;
    // The item's frame in the collection's content.
    CGRect layoutFrameForItemAtIndexPath(const NSIndexPath& indexPath) const;

    QList<NSIndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const NSIndexPath& indexPath, bool animated, UICollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void scrollToItemAtIndexPath(const NSIndexPath& indexPath, UICollectionViewScrollPosition position, bool animated);

    // Cells held in the reuse pools (not on screen), for all identifiers.
    int reusePoolSize() const;

protected:
    void layoutSubviews() override;
    void contentOffsetChanged() override;
    void setFrame(const CGRect& frame) override;
    UIScrollViewDelegate* scrollDelegate() const override { return m_collectionDelegate.get(); }

private:
    friend class UICollectionViewCell;
    struct Section {
        CGFloat top = 0, bottom = 0;
        CGRect header, footer; // empty without one
        std::vector<CGRect> items; // frames in the content
        std::vector<CGFloat> rowBottom; // rows in order: the bottom of each and its first item
        std::vector<size_t> rowFirst;
    };
    void rebuildModel();
    void tile();
    void recycle(UICollectionViewCell* cell);
    void cellPressed(UICollectionViewCell* cell);
    void cellTapped(UICollectionViewCell* cell);
    CGSize sizeOfItem(const NSIndexPath& ip) const;
    CGFloat supplementaryHeight(const QString& kind, NSInteger section) const;
    void tileSupplementary();
    void recycleSupplementary(bool all);

    UIWeak<UICollectionViewDataSource> m_dataSource;
    UIWeak<UICollectionViewDelegate> m_collectionDelegate;
    UICollectionViewFlowLayout m_layout;
    bool m_allowsSelection = true;
    std::vector<Section> m_sections;
    QHash<QString, CellFactory> m_factories;
    UIReuseSupport<UICollectionViewCell> m_reuse;
    QList<NSIndexPath> m_selected;
    QHash<QString, std::function<UICollectionReusableView*()>> m_supplementaryFactories; // "kind/identifier"
    QHash<QPair<QString, NSInteger>, UICollectionReusableView*> m_supplementaryShown;    // (kind, section)
    QMultiHash<QString, UICollectionReusableView*> m_supplementaryPool;                  // "kind/identifier"
    QHash<UICollectionReusableView*, QString> m_supplementaryKey;
};
