/*
 * Arranges items in rows, keeps cells on screen for the visible ones and turns taps into a
 * selection. rebuildModel() asks the data source and delegate for counts and sizes and stores the
 * resulting frames in m_sections; tile() sets those frames against the scroll offset, fetches
 * cells, then does the same for headers and footers. Layout passes, scrolling and reloads all come
 * through tile(), so code that changes data or layout marks the model invalid beforehand. Cells
 * report presses to their superview, which asks the delegate and holds the selection in
 * m_selected; a cell's own flag is just a copy for its look.
 */
#include "UICollectionView.h"

#include <QMouseEvent>
#include <algorithm>

// --------------------------------------------------------------------------------------------------------
// UICollectionViewCell

UICollectionViewCell::UICollectionViewCell(const CGRect& frame)
    : UIView(frame.isEmpty() ? CGRect(0, 0, 50, 50) : frame), m_contentView(new UIView(CGRect(CGPointZero, (frame.isEmpty() ? CGRect(0, 0, 50, 50) : frame).size())))
{
    addSubview(m_contentView);
}

UICollectionViewCell::~UICollectionViewCell() = default;

// Only the direct superview counts: a cell wrapped in another view finds no collection, and its
// taps are then ignored.
UICollectionView* UICollectionViewCell::collection() const { return qobject_cast<UICollectionView*>(superview()); }

void UICollectionViewCell::setBackgroundView(UIView* v)
{
    if (m_background == v)
        return;
    // The cell owns its background. The replaced view is deleted once control is back in the event
    // loop, so callers must not keep it or set it again.
    if (m_background)
        m_background->deleteLater(), m_background->removeFromSuperview();
    m_background = v;
    if (v)
        insertSubviewAtIndex(v, 0);
    setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(UIView* v)
{
    if (m_selectedBackground == v)
        return;
    if (m_selectedBackground)
        m_selectedBackground->deleteLater(), m_selectedBackground->removeFromSuperview();
    m_selectedBackground = v;
    // Keeps the stacking as background, selected background, content, whichever of the two
    // backgrounds is set first: a background set later goes in at 0 and pushes this one up to 1.
    if (v)
        insertSubviewAtIndex(v, m_background ? 1 : 0);
    updateSelectionLook();
    setNeedsLayout();
}

void UICollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelectionLook();
}

void UICollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void UICollectionViewCell::updateSelectionLook()
{
    // One view serves both flags, so ending a press on a selected cell leaves it showing.
    if (m_selectedBackground)
        m_selectedBackground->setHidden(!(m_selected || m_highlighted));
}

void UICollectionViewCell::prepareForReuse()
{
    // The flags are written directly so that the look is updated once, at the end. Background
    // views and the content view's children stay as they are, so the data source has to overwrite
    // whatever the previous item put there.
    m_selected = false;
    m_highlighted = false;
    m_press.reset();
    updateSelectionLook();
}

void UICollectionViewCell::layoutSubviews()
{
    const CGRect b(CGPointZero, frame().size());
    m_contentView->setFrame(b);
    if (m_background)
        m_background->setFrame(b);
    if (m_selectedBackground)
        m_selectedBackground->setFrame(b);
}

void UICollectionViewCell::mousePressEvent(QMouseEvent* e)
{
    if (!m_press.press(e))
        return;
    if (UICollectionView* c = collection())
        c->cellPressed(this);
    e->accept();
}

void UICollectionViewCell::mouseMoveEvent(QMouseEvent* e)
{
    if (m_press.scrolls(e))
        setHighlighted(false);
}

void UICollectionViewCell::mouseReleaseEvent(QMouseEvent* e)
{
    const bool tap = m_press.release(e);
    // The highlight goes before the tap is reported, so the delegate finds the cell with just its
    // selected state.
    setHighlighted(false);
    if (tap)
        if (UICollectionView* c = collection())
            c->cellTapped(this);
}

// --------------------------------------------------------------------------------------------------------
// UICollectionView

UICollectionView::UICollectionView(const CGRect& frame, const UICollectionViewFlowLayout& layout)
    : UIScrollView(frame), m_layout(layout)
{
    setBackgroundColor(UIColor::blackColor());
    setAlwaysBounceVertical(true);
    setNeedsLayout(); // the first layout loads the data, as in UIKit
}

UICollectionView::~UICollectionView() = default;

void UICollectionView::setDelegate(UICollectionViewDelegate* d)
{
    // Kept here as well as in the scroll view: sizeOfItem() and supplementaryHeight() cast this
    // one to the flow layout interface at each question, and a delegate that lacks it gets the
    // sizes in m_layout.
    m_collectionDelegate.set(d);
    UIScrollView::setDelegate(d);
}

void UICollectionView::setCollectionViewLayout(const UICollectionViewFlowLayout& layout, bool animated)
{
    if (!animated) {
        m_layout = layout;
        m_reuse.modelValid = false;
        tile();
        return;
    }
    // The layout is switched inside the update block because performBatchUpdates() must note the
    // old frames first; switched earlier, a rebuild in between could lose the positions the cells
    // should start from.
    performBatchUpdates([this, layout] { m_layout = layout; });
}

void UICollectionView::registerCellFactory(const QString& identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

UICollectionViewCell* UICollectionView::dequeueReusableCellWithReuseIdentifier(const QString& identifier,
                                                                              const NSIndexPath&)
{
    if (UICollectionViewCell* c = m_reuse.takePooled(identifier))
        return c;
    const CellFactory factory = m_factories.value(identifier);
    if (!UIKIT_SOFT_ASSERT(factory))
        return nullptr;
    UICollectionViewCell* c = factory();
    c->m_reuseIdentifier = identifier;
    return c;
}

int UICollectionView::reusePoolSize() const { return m_reuse.poolSize(); }

UICollectionReusableView* UICollectionView::dequeueReusableSupplementaryViewOfKind(const QString& kind, const QString& identifier,
                                                                                  const NSIndexPath&)
{
    // Kind and identifier together name the pool, so a header and a footer registered under the
    // same identifier are not mixed up. The key is remembered per view in m_supplementaryKey,
    // which is how recycleSupplementary() finds the pool to return it to; the data source should
    // therefore hand out views it got from here.
    const QString key = kind + u'/' + identifier;
    if (UICollectionReusableView* v = m_supplementaryPool.take(key)) {
        v->prepareForReuse();
        return v;
    }
    const auto factory = m_supplementaryFactories.value(key);
    if (!UIKIT_SOFT_ASSERT(factory))
        return nullptr;
    UICollectionReusableView* v = factory();
    v->m_reuseIdentifier = identifier;
    m_supplementaryKey.insert(v, key);
    return v;
}

UICollectionReusableView* UICollectionView::supplementaryViewForElementKind(const QString& kind, NSInteger section) const
{
    return m_supplementaryShown.value(qMakePair(kind, section));
}

CGRect UICollectionView::layoutFrameForSupplementaryElementOfKind(const QString& kind, NSInteger section) const
{
    if (section < 0 || section >= numberOfSections())
        return CGRectZero;
    const Section& sec = m_sections[size_t(section)];
    return kind == UICollectionElementKindSectionHeader ? sec.header : kind == UICollectionElementKindSectionFooter ? sec.footer : CGRectZero;
}

CGFloat UICollectionView::supplementaryHeight(const QString& kind, NSInteger section) const
{
    const bool header = kind == UICollectionElementKindSectionHeader;
    if (auto* flow = dynamic_cast<UICollectionViewDelegateFlowLayout*>(m_collectionDelegate.get())) {
        auto* self = const_cast<UICollectionView*>(this);
        const CGSize s = header ? flow->collectionViewReferenceSizeForHeaderInSection(self, section)
                                : flow->collectionViewReferenceSizeForFooterInSection(self, section);
        // A negative height means the delegate leaves the choice to the layout, while 0 is an
        // answer and means no view. With a layout height of 30, an answer of -1 gives 30 and an
        // answer of 0 gives no header at all.
        if (s.height() >= 0)
            return s.height();
    }
    return qMax<CGFloat>(0, header ? m_layout.headerReferenceSize.height() : m_layout.footerReferenceSize.height());
}

// Headers and footers going off screen go back to their pool (hidden); those coming on are asked of the data
// source. ALL takes every shown one back (a reload asks for all again).
void UICollectionView::recycleSupplementary(bool all)
{
    const CGFloat top = contentOffset().y(), bottom = top + frame().height();
    for (auto it = m_supplementaryShown.begin(); it != m_supplementaryShown.end();) {
        // A section that has gone since the view was shown yields CGRectZero here, so its header
        // or footer counts as off screen and is pooled.
        const CGRect r = layoutFrameForSupplementaryElementOfKind(it.key().first, it.key().second);
        if (!all && !r.isEmpty() && r.bottom() > top && r.top() < bottom) {
            ++it;
            continue;
        }
        it.value()->setHidden(true);
        m_supplementaryPool.insert(m_supplementaryKey.value(it.value()), it.value());
        it = m_supplementaryShown.erase(it);
    }
}

void UICollectionView::tileSupplementary()
{
    // Recycling comes first so that a header just scrolled off can be dequeued again for one
    // coming on in this same pass. It also runs without a data source, which clears away views
    // whose sections are gone.
    recycleSupplementary(false);
    UICollectionViewDataSource* ds = dataSource();
    if (!ds)
        return;
    const CGFloat top = contentOffset().y(), bottom = top + frame().height();
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& sec = m_sections[s];
        if (sec.bottom <= top || sec.top >= bottom)
            continue;
        for (const QString& kind : {UICollectionElementKindSectionHeader, UICollectionElementKindSectionFooter}) {
            const CGRect r = kind == UICollectionElementKindSectionHeader ? sec.header : sec.footer;
            const auto key = qMakePair(kind, NSInteger(s));
            if (r.isEmpty() || r.bottom() <= top || r.top() >= bottom)
                continue;
            if (UICollectionReusableView* shown = m_supplementaryShown.value(key)) {
                shown->setFrame(r); // the layout may have moved it
                continue;
            }
            UICollectionReusableView* v = ds->collectionViewViewForSupplementaryElementOfKind(this, kind, NSIndexPath(NSInteger(s), 0));
            if (!v)
                continue;
            // A pooled view was hidden but not removed, so it is normally still a subview and
            // needs just its frame and visibility back.
            if (v->superview() != this)
                addSubview(v);
            v->setFrame(r);
            v->setHidden(false);
            v->layoutIfNeeded();
            m_supplementaryShown.insert(key, v);
        }
    }
}

CGSize UICollectionView::sizeOfItem(const NSIndexPath& ip) const
{
    if (auto* flow = dynamic_cast<UICollectionViewDelegateFlowLayout*>(m_collectionDelegate.get())) {
        const CGSize s = flow->collectionViewSizeForItemAtIndexPath(const_cast<UICollectionView*>(this), ip);
        // As with the heights above, a negative value hands the decision to the layout; here the
        // width is what is tested.
        if (s.width() >= 0)
            return s;
    }
    return m_layout.itemSize;
}

// Rows fill from the left: an item goes on the current row while it fits the width between the section insets.
// A full row spreads its spare width evenly over its gaps (at least the interitem spacing); the last row keeps
// the spacing of the row above it, or the minimum when it is the only row.
void UICollectionView::rebuildModel()
{
    // Set before any callback runs: a delegate asking for an item's frame while sizes are being
    // collected would otherwise start another rebuild from inside this one. Such a question sees
    // just the sections finished so far.
    m_reuse.modelValid = true;
    m_sections.clear();
    UICollectionViewDataSource* ds = dataSource();
    const NSInteger sections = ds ? qMax<NSInteger>(0, ds->numberOfSectionsInCollectionView(this)) : 0;
    const UIEdgeInsets in = m_layout.sectionInset;
    const CGFloat avail = qMax<CGFloat>(0, frame().width() - in.left - in.right);
    CGFloat y = 0;
    for (NSInteger s = 0; s < sections; ++s) {
        Section sec;
        sec.top = y;
        if (const CGFloat h = supplementaryHeight(UICollectionElementKindSectionHeader, s); h > 0)
            sec.header = CGRect(0, y, frame().width(), h);
        y += sec.header.height() + in.top;
        const NSInteger count = qMax<NSInteger>(0, ds->collectionViewNumberOfItemsInSection(this, s));
        // Sizes are collected up front, one question per item, because the row loop reads each
        // several times and also looks at the item after the row.
        std::vector<CGSize> sizes(static_cast<size_t>(count));
        for (NSInteger i = 0; i < count; ++i)
            sizes[size_t(i)] = sizeOfItem(NSIndexPath(s, i));
        sec.items.resize(size_t(count));
        CGFloat lastGap = m_layout.minimumInteritemSpacing;
        size_t first = 0;
        bool firstRow = true;
        while (first < size_t(count)) {
            // A row takes its first item without a width test, so an item wider than the available
            // width gets a row of its own and the loop still moves on.
            size_t end = first + 1;
            CGFloat used = sizes[first].width();
            while (end < size_t(count) && used + m_layout.minimumInteritemSpacing + sizes[end].width() <= avail)
                used += m_layout.minimumInteritemSpacing + sizes[end].width(), ++end;
            const bool full = end < size_t(count);
            CGFloat widths = 0, height = 0;
            for (size_t i = first; i < end; ++i)
                widths += sizes[i].width(), height = qMax(height, sizes[i].height());
            // Take 8 items 100 wide, a width of 320 and a minimum spacing of 5. Three fit (310)
            // and a fourth would need 415, so full rows get a gap of (320 - 300) / 2 = 10. The
            // last row has two items and keeps 10, which puts them at 0 and 110, under the columns
            // above. A full row of a single item has no gap to spread, and skipping it avoids a
            // division by zero.
            CGFloat gap = lastGap;
            if (full && end - first > 1)
                gap = (avail - widths) / CGFloat(end - first - 1);
            if (!firstRow)
                y += m_layout.minimumLineSpacing;
            CGFloat x = in.left;
            for (size_t i = first; i < end; ++i) {
                // Items of one row share its centre line.
                sec.items[i] = CGRect(x, y + (height - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
                x += sizes[i].width() + gap;
            }
            y += height;
            // rowBottom and rowFirst run in parallel, one entry per row. Bottoms are appended from
            // top to bottom, the order that the binary search in tile() depends on.
            sec.rowBottom.push_back(y);
            sec.rowFirst.push_back(first);
            lastGap = gap;
            first = end;
            firstRow = false;
        }
        y += in.bottom;
        if (const CGFloat h = supplementaryHeight(UICollectionElementKindSectionFooter, s); h > 0)
            sec.footer = CGRect(0, y, frame().width(), h);
        y += sec.footer.height();
        sec.bottom = y;
        m_sections.push_back(std::move(sec));
    }
    setContentSize(CGSize(frame().width(), y));
}

void UICollectionView::recycle(UICollectionViewCell* cell)
{
    // The selected flag is not touched here, because tile() sets it from m_selected whenever a
    // cell is placed.
    cell->setHighlighted(false);
    m_reuse.pooled(cell, true);
}

void UICollectionView::tile()
{
    const auto inSection = [](size_t s, const Section& sec, CGFloat top, CGFloat bottom, QList<NSIndexPath>& wanted) {
        // Start at the first row whose bottom is below the top edge.
        const auto row = std::upper_bound(sec.rowBottom.begin(), sec.rowBottom.end(), top);
        if (row == sec.rowBottom.end())
            return;
        // With row bottoms 100, 210 and 320 and a top edge of 100, the search lands on the second
        // row: one that ends exactly at the edge is not visible. Rows above are skipped without
        // looking at their items.
        for (size_t i = sec.rowFirst[size_t(row - sec.rowBottom.begin())]; i < sec.items.size(); ++i) {
            const CGRect& r = sec.items[i];
            // Items are centred in their row, so a short one can start below the bottom edge while
            // its taller neighbour starts above it. In a row at 300 with heights 20 and 100, the
            // short item starts at 340 and the tall one at 300; with the edge at 320 the scan must
            // go on past the first to reach the second.
            if (r.top() >= bottom && (i + 1 == sec.items.size() || sec.items[i + 1].top() >= bottom))
                break;
            if (r.bottom() > top && r.top() < bottom)
                wanted.append(NSIndexPath(NSInteger(s), NSInteger(i)));
        }
    };
    m_reuse.tile(this, m_sections, [this] { rebuildModel(); }, inSection, [this](const QList<NSIndexPath>& wanted) {
        UICollectionViewDataSource* ds = dataSource();
        m_reuse.place(
            this, wanted, [this](UICollectionViewCell* c) { recycle(c); }, ds != nullptr,
            [this, ds](const NSIndexPath& ip) { return ds->collectionViewCellForItemAtIndexPath(this, ip); },
            [] { return new UICollectionViewCell; },
            [this](const NSIndexPath& ip) { return m_sections[size_t(ip.section())].items[size_t(ip.item())]; },
            [this](UICollectionViewCell* cell, const NSIndexPath& ip) {
                // Selection is applied and the cell laid out before the delegate hears of it, so
                // the delegate has the last word on how the cell looks when it appears.
                cell->setSelected(m_selected.contains(ip));
                cell->layoutIfNeeded();
                if (UICollectionViewDelegate* dg = delegate())
                    dg->collectionViewWillDisplayCell(this, cell, ip);
            });
    });
    // Must follow the cells: the pass above may have rebuilt m_sections, from which the header and
    // footer frames are read.
    tileSupplementary();
}

void UICollectionView::layoutSubviews() { tile(); }

void UICollectionView::contentOffsetChanged() { tile(); }

void UICollectionView::setFrame(const CGRect& f)
{
    // The first argument is still the old width. Width decides where rows break in rebuildModel(),
    // whereas the height merely changes how much is visible.
    m_reuse.reframe(frame().width(), f, [&] { UIScrollView::setFrame(f); }, [this] { tile(); });
}

void UICollectionView::reloadData()
{
    m_reuse.recycleAll([this](UICollectionViewCell* c) { recycle(c); });
    recycleSupplementary(true);
    m_reuse.modelValid = false;
    // Rebuilt at once and not left to tile(), because the offset limit and the item counts used
    // below must be those of the new data.
    rebuildModel();
    const CGPoint o = contentOffset();
    const CGPoint mx = maximumContentOffset();
    if (o.y() > mx.y())
        setBounds(CGRect(CGPoint(o.x(), mx.y()), frame().size()));
    // Selection is kept by position, not by content: with item 3 selected, a reload to 3 items
    // drops it, while a reload to 4 keeps it even if another object now sits there. The delegate
    // is not told of dropped paths.
    m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                    [this](const NSIndexPath& ip) {
                                        return ip.section() >= numberOfSections() || ip.item() >= numberOfItemsInSection(ip.section());
                                    }),
                     m_selected.end());
    tile();
}

void UICollectionView::reloadItemsAtIndexPaths(const QList<NSIndexPath>& paths)
{
    // Taking a cell out of the visible set makes tile() ask the data source for it again. Paths
    // off screen need nothing, as they are asked for when they scroll in. The model is invalidated
    // too, since the new content may have another size.
    for (const NSIndexPath& ip : paths)
        if (UICollectionViewCell* c = m_reuse.visible.take(ip))
            recycle(c);
    m_reuse.modelValid = false;
    tile();
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion,
                                           NSTimeInterval duration)
{
    // Frames are noted by index path before the updates run, so it is positions that are followed
    // and not objects: after an insertion at 0, the cell now at path 1 starts from where the old
    // path 1 was.
    QHash<NSIndexPath, CGRect> before;
    for (auto it = m_reuse.visible.cbegin(); it != m_reuse.visible.cend(); ++it)
        before.insert(it.key(), it.value()->frame());
    if (updates)
        updates();
    // Every cell is asked for again (the data may have changed); those shown before start from where they were.
    m_reuse.recycleAll([this](UICollectionViewCell* c) { recycle(c); });
    m_reuse.modelValid = false;
    UIView::performWithoutAnimation([this] { tile(); });
    QHash<NSIndexPath, CGRect> after;
    for (auto it = m_reuse.visible.cbegin(); it != m_reuse.visible.cend(); ++it) {
        // The final layout is already in place at this point. Its frames are saved as the goal,
        // then each cell is set back without animation to its old frame, or made transparent if
        // its path was not shown before. The animation below leads all of them to the saved frame
        // and full opacity.
        after.insert(it.key(), it.value()->frame());
        UIView::performWithoutAnimation([&] {
            if (before.contains(it.key()))
                it.value()->setFrame(before.value(it.key()));
            else
                it.value()->setAlpha(0);
        });
    }
    const QHash<NSIndexPath, UICollectionViewCell*> shown = m_reuse.visible;
    UIView::animateWithDuration(
        duration,
        [shown, after] {
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                it.value()->setFrame(after.value(it.key()));
                it.value()->setAlpha(1);
            }
        },
        std::move(completion));
}

NSInteger UICollectionView::numberOfItemsInSection(NSInteger section) const
{
    return section >= 0 && section < numberOfSections() ? NSInteger(m_sections[size_t(section)].items.size()) : 0;
}

UICollectionViewCell* UICollectionView::cellForItemAtIndexPath(const NSIndexPath& ip) const { return m_reuse.visible.value(ip); }

NSIndexPath UICollectionView::indexPathForCell(const UICollectionViewCell* cell) const { return m_reuse.indexPathOf(cell); }

NSIndexPath UICollectionView::indexPathForItemAtPoint(const CGPoint& p) const
{
    // Searches the stored frames and not the cells, so P is in content coordinates and items off
    // screen are found too. A point in a gap or on a header gives a default path.
    for (size_t s = 0; s < m_sections.size(); ++s)
        for (size_t i = 0; i < m_sections[s].items.size(); ++i)
            if (m_sections[s].items[i].contains(p))
                return NSIndexPath(NSInteger(s), NSInteger(i));
    return {};
}

QList<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const { return m_reuse.sortedPaths(); }

QList<UICollectionViewCell*> UICollectionView::visibleCells() const { return m_reuse.cellsInOrder(); }

CGRect UICollectionView::layoutFrameForItemAtIndexPath(const NSIndexPath& ip) const
{
    // The model is a cache, so even this const method brings it up to date; that lets
    // scrollToItemAtIndexPath() work before the first layout.
    if (!m_reuse.modelValid)
        const_cast<UICollectionView*>(this)->rebuildModel();
    if (ip.section() < 0 || ip.section() >= numberOfSections() || ip.item() < 0 || ip.item() >= numberOfItemsInSection(ip.section()))
        return CGRectZero;
    return m_sections[size_t(ip.section())].items[size_t(ip.item())];
}

QList<NSIndexPath> UICollectionView::indexPathsForSelectedItems() const { return m_selected; }

void UICollectionView::selectItemAtIndexPath(const NSIndexPath& ip, bool animated, UICollectionViewScrollPosition position)
{
    // One item selected at a time.
    for (const NSIndexPath& old : std::as_const(m_selected))
        if (UICollectionViewCell* c = m_reuse.visible.value(old))
            c->setSelected(false);
    m_selected.clear();
    // An invalid path thus serves to clear the selection. This method calls no selection callback
    // on the delegate; cellTapped() does that for taps.
    if (!ip.isValid())
        return;
    m_selected.append(ip);
    // An item off screen has no cell to mark; its entry in m_selected is applied when tile()
    // places the cell.
    if (UICollectionViewCell* c = m_reuse.visible.value(ip))
        c->setSelected(true);
    if (position != UICollectionViewScrollPositionNone)
        scrollToItemAtIndexPath(ip, position, animated);
}

void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& ip, bool)
{
    m_selected.removeAll(ip);
    if (UICollectionViewCell* c = m_reuse.visible.value(ip))
        c->setSelected(false);
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& ip, UICollectionViewScrollPosition position, bool animated)
{
    const CGRect r = layoutFrameForItemAtIndexPath(ip);
    if (r.isNull())
        return;
    // For an item at 600 with height 100 in a view 400 high, top gives 600, bottom gives 700 - 400
    // = 300 and centred gives 650 - 200 = 450. Any other position keeps the current offset.
    CGFloat y = contentOffset().y();
    if (position == UICollectionViewScrollPositionTop)
        y = r.top();
    else if (position == UICollectionViewScrollPositionBottom)
        y = r.bottom() - frame().height();
    else if (position == UICollectionViewScrollPositionCenteredVertically)
        y = r.center().y() - frame().height() / 2;
    // Never past the content's ends: the first item centred leaves the grid at its top, as a table does.
    y = qBound(minimumContentOffset().y(), y, maximumContentOffset().y());
    setContentOffset(CGPoint(contentOffset().x(), y), animated);
}

void UICollectionView::cellPressed(UICollectionViewCell* cell)
{
    const NSIndexPath ip = indexPathForCell(cell);
    UICollectionViewDelegate* dg = delegate();
    // Without a delegate the highlight is allowed. A refusal here affects just the look of the
    // press: the tap still asks separately whether to select.
    if (ip.isValid() && m_allowsSelection && (!dg || dg->collectionViewShouldHighlightItemAtIndexPath(this, ip)))
        cell->setHighlighted(true);
}

void UICollectionView::cellTapped(UICollectionViewCell* cell)
{
    const NSIndexPath ip = indexPathForCell(cell);
    if (!ip.isValid() || !m_allowsSelection)
        return;
    UICollectionViewDelegate* dg = delegate();
    if (dg && !dg->collectionViewShouldSelectItemAtIndexPath(this, ip))
        return;
    // Copied because selectItemAtIndexPath() empties m_selected. The new selection is in place
    // before either callback, so a delegate that reads it sees the new item. Tapping the item
    // already selected sends no deselection but does report the selection again.
    const QList<NSIndexPath> old = m_selected;
    selectItemAtIndexPath(ip, false, UICollectionViewScrollPositionNone);
    if (dg)
        for (const NSIndexPath& o : old)
            if (o != ip)
                dg->collectionViewDidDeselectItemAtIndexPath(this, o);
    // The delegate is fetched afresh, as the deselection callback may have replaced or cleared it.
    if (UICollectionViewDelegate* d = delegate())
        d->collectionViewDidSelectItemAtIndexPath(this, ip);
}
