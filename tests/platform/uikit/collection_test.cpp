// Collections: the flow layout's rows (insets, justified spacing, mixed sizes), cell reuse by identifier while
// scrolling ten thousand items, selection by tap, and batch updates moving each item from its old place.
#include "uikit_fixture.h"

#include <QTest>

namespace {

class NumberCell : public UICollectionViewCell {
public:
    NumberCell() { label = new UILabel; contentView()->addSubview(label); }
    UILabel* label;
};

class Grid : public UICollectionViewDataSource, public UICollectionViewDelegate, public UICollectionViewDelegateFlowLayout {
public:
    NSInteger items = 10000;
    int created = 0;
    QList<NSIndexPath> selected;
    std::function<CGSize(const NSIndexPath&)> size;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override { return items; }
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* cv, const NSIndexPath& ip) override
    {
        const int before = int(cv->reusePoolSize());
        auto* cell = static_cast<NumberCell*>(cv->dequeueReusableCellWithReuseIdentifier("n", ip));
        if (cv->reusePoolSize() == before)
            ++created;
        cell->label->setText(QString::number(ip.item()));
        return cell;
    }
    CGSize collectionViewSizeForItemAtIndexPath(UICollectionView*, const NSIndexPath& ip) override
    {
        return size ? size(ip) : CGSize(-1, -1);
    }
    void collectionViewDidSelectItemAtIndexPath(UICollectionView*, const NSIndexPath& ip) override { selected.append(ip); }
};

UICollectionViewFlowLayout layout(CGFloat side, CGFloat line, CGFloat inter, UIEdgeInsets inset)
{
    UICollectionViewFlowLayout l;
    l.itemSize = CGSize(side, side);
    l.minimumLineSpacing = line;
    l.minimumInteritemSpacing = inter;
    l.sectionInset = inset;
    return l;
}

// A 320x480 grid of GRID's items laid out by FLOW, shown in WINDOW and loaded.
UICollectionView* shownGrid(UIWindow& window, Grid& grid, const UICollectionViewFlowLayout& flow)
{
    auto* cv = new UICollectionView(CGRect(0, 0, 320, 480), flow);
    cv->registerClassForCellWithReuseIdentifier<NumberCell>("n");
    cv->setDataSource(&grid);
    window.addSubview(cv);
    window.makeKeyAndVisible();
    cv->reloadData();
    return cv;
}

TEST_F(UIKitTest, FlowLayoutPlacesRowsBetweenTheInsets)
{
    Grid grid;
    grid.items = 7;
    UICollectionView cv(CGRect(0, 0, 320, 480), layout(100, 5, 4, UIEdgeInsetsMake(8, 6, 10, 6)));
    cv.registerClassForCellWithReuseIdentifier<NumberCell>("n");
    cv.setDataSource(&grid);
    cv.setDelegate(&grid);
    cv.reloadData();
    // 308 points between the insets hold three 100-point items; the spare 8 points split over two gaps.
    struct Case { NSInteger item; CGRect frame; };
    const Case cases[] = {
        {0, CGRect(6, 8, 100, 100)},   {1, CGRect(110, 8, 100, 100)}, {2, CGRect(214, 8, 100, 100)},
        {3, CGRect(6, 113, 100, 100)}, {6, CGRect(6, 218, 100, 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, c.item)), c.frame) << c.item;
    EXPECT_EQ(cv.contentSize().height(), 8 + 3 * 100 + 2 * 5 + 10);

    // Mixed sizes: a wide item that does not fit starts the next row, and a row takes its tallest item's height
    // with smaller items on its centre line.
    grid.items = 3;
    grid.size = [](const NSIndexPath& ip) { return ip.item() == 1 ? CGSize(250, 40) : CGSize(100, 60); };
    cv.reloadData();
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 0)), CGRect(6, 8, 100, 60));
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 1)), CGRect(6, 73, 250, 40));
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 2)), CGRect(6, 118, 100, 60));
    grid.size = [](const NSIndexPath& ip) { return ip.item() == 1 ? CGSize(200, 40) : CGSize(100, 60); };
    cv.reloadData();
    // Now the first two share a row: justified (the spare 8 points in their gap), the shorter one centred.
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 1)), CGRect(114, 18, 200, 40));
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 2)), CGRect(6, 73, 100, 60));
    EXPECT_EQ(cv.layoutFrameForItemAtIndexPath(NSIndexPath(0, 3)), CGRectZero);
}

TEST_F(UIKitTest, ScrollingTenThousandItemsReusesCellsOfTheIdentifier)
{
    Grid grid;
    UIWindow window;
    UICollectionView* cv = shownGrid(window, grid, layout(75, 5, 5, UIEdgeInsetsMake(0, 0, 0, 0)));
    const int onScreen = int(cv->visibleCells().size());
    EXPECT_EQ(onScreen, 4 * 6) << "six rows of four reach into 480 points";
    for (CGFloat y = 0; y < cv->maximumContentOffset().y(); y += 397)
        cv->setContentOffset(CGPoint(0, y));
    cv->setContentOffset(cv->maximumContentOffset());
    const int cellWidgets = int(cv->findChildren<UICollectionViewCell*>().size());
    EXPECT_LE(cellWidgets, onScreen + 8) << "a pool, not one widget per item";
    EXPECT_EQ(grid.created, cellWidgets);
    const auto items = cv->indexPathsForVisibleItems();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.last(), NSIndexPath(0, 9999));
    EXPECT_EQ(static_cast<NumberCell*>(cv->cellForItemAtIndexPath(items.last()))->label->text(), "9999");
    for (UICollectionViewCell* c : cv->visibleCells())
        EXPECT_EQ(c->reuseIdentifier(), "n");
    EXPECT_EQ(cv->dequeueReusableCellWithReuseIdentifier("unknown", NSIndexPath(0, 0)), nullptr);

    cv->scrollToItemAtIndexPath(NSIndexPath(0, 5000), UICollectionViewScrollPositionTop, false);
    EXPECT_EQ(cv->indexPathsForVisibleItems().first(), NSIndexPath(0, 5000));

    // A step that shows seven rows, one that shows six: the cells the second leaves in the pool are hidden, and
    // the ones it shows again show.
    const auto shownWidgets = [&] {
        int n = 0;
        for (UICollectionViewCell* c : cv->findChildren<UICollectionViewCell*>())
            n += c->isVisible();
        return n;
    };
    cv->setContentOffset(CGPoint(0, 100));
    EXPECT_EQ(cv->visibleCells().size(), 4 * 7);
    EXPECT_EQ(shownWidgets(), 4 * 7);
    cv->setContentOffset(CGPoint(0, 160));
    EXPECT_EQ(cv->visibleCells().size(), 4 * 6);
    EXPECT_EQ(shownWidgets(), 4 * 6) << "cells in the pool are hidden";
    for (UICollectionViewCell* c : cv->visibleCells())
        EXPECT_TRUE(c->isVisible());
}

// Scrolling to an item stays inside the content, as a table's does: centring the first or the last item does not
// pull the grid past its ends, and every shown cell shows the item it is asked for, also while a pull holds the
// grid past its top.
TEST_F(UIKitTest, ScrollingToAnItemStaysInsideTheContentAndCellsKeepTheirItems)
{
    Grid grid;
    grid.items = 40;
    UIWindow window;
    UICollectionView* cv = shownGrid(window, grid, layout(75, 5, 5, UIEdgeInsetsMake(0, 0, 0, 0)));
    const auto shownRight = [cv](const char* when) {
        for (const NSIndexPath& ip : cv->indexPathsForVisibleItems()) {
            auto* cell = static_cast<NumberCell*>(cv->cellForItemAtIndexPath(ip));
            ASSERT_TRUE(cell) << when;
            EXPECT_EQ(cell->label->text(), QString::number(ip.item())) << when;
            EXPECT_EQ(cv->indexPathForCell(cell), ip) << when;
        }
    };
    struct Case { NSInteger item; UICollectionViewScrollPosition position; CGFloat offset; };
    const Case cases[] = {
        {0, UICollectionViewScrollPositionCenteredVertically, cv->minimumContentOffset().y()},
        {0, UICollectionViewScrollPositionBottom, cv->minimumContentOffset().y()},
        {39, UICollectionViewScrollPositionCenteredVertically, cv->maximumContentOffset().y()},
        {39, UICollectionViewScrollPositionTop, cv->maximumContentOffset().y()},
    };
    for (const Case& c : cases) {
        cv->scrollToItemAtIndexPath(NSIndexPath(0, c.item), c.position, false);
        EXPECT_EQ(cv->contentOffset().y(), c.offset) << c.item << " at " << int(c.position);
        shownRight("after scrolling to an item");
    }
    cv->setContentOffset(CGPoint(0, cv->minimumContentOffset().y() - 60)); // a pull past the top
    shownRight("while pulled past the top");
    EXPECT_EQ(static_cast<NumberCell*>(cv->cellForItemAtIndexPath(NSIndexPath(0, 0)))->label->text(), "0");
}

TEST_F(UIKitTest, TapSelectsOneItemAndTheSelectionFollowsReuse)
{
    Grid grid;
    grid.items = 40;
    UIWindow window;
    auto* cv = new UICollectionView(CGRect(0, 0, 320, 200), layout(100, 10, 10, UIEdgeInsetsMake(0, 0, 0, 0)));
    cv->registerClassForCellWithReuseIdentifier<NumberCell>("n");
    cv->setDataSource(&grid);
    cv->setDelegate(&grid);
    window.addSubview(cv);
    window.makeKeyAndVisible();
    cv->reloadData();
    UICollectionViewCell* cell = cv->cellForItemAtIndexPath(NSIndexPath(0, 1));
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(grid.selected, QList<NSIndexPath>{NSIndexPath(0, 1)});
    EXPECT_TRUE(cell->isSelected());
    QTest::mouseClick(cv->cellForItemAtIndexPath(NSIndexPath(0, 2)), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(cell->isSelected()) << "one selection at a time";
    EXPECT_EQ(cv->indexPathsForSelectedItems(), QList<NSIndexPath>{NSIndexPath(0, 2)});

    // Scrolled away and back, the reused cells show the selection of their item, not of their last one.
    cv->setContentOffset(CGPoint(0, 1000));
    for (UICollectionViewCell* c : cv->visibleCells())
        EXPECT_FALSE(c->isSelected());
    cv->setContentOffset(CGPoint(0, 0));
    EXPECT_TRUE(cv->cellForItemAtIndexPath(NSIndexPath(0, 2))->isSelected());
    EXPECT_FALSE(cv->cellForItemAtIndexPath(NSIndexPath(0, 1))->isSelected());
}

TEST_F(UIKitTest, BatchUpdateMovesEachItemFromItsOldPlace)
{
    UIView::setAnimationsCompleteImmediately(false);
    Grid grid;
    grid.items = 6;
    UIWindow window;
    UICollectionView* cv = shownGrid(window, grid, layout(100, 10, 10, UIEdgeInsetsMake(0, 0, 0, 0)));
    bool done = false;
    // Wider items: two a row, so item 2 moves from the first row to the second; item 6 is new and fades in.
    cv->performBatchUpdates(
        [&] {
            grid.items = 7;
            grid.size = [](const NSIndexPath&) { return CGSize(150, 100); };
            cv->setDelegate(&grid);
        },
        [&](bool) { done = true; }, 0.2);
    UICollectionViewCell* moved = cv->cellForItemAtIndexPath(NSIndexPath(0, 2));
    UICollectionViewCell* added = cv->cellForItemAtIndexPath(NSIndexPath(0, 6));
    ASSERT_TRUE(moved && added);
    EXPECT_EQ(moved->frame(), CGRect(0, 110, 150, 100)) << "the model value is the end state";
    EXPECT_EQ(moved->presentationFrame().topLeft(), CGPoint(220, 0)) << "on screen it starts where it was";
    EXPECT_LT(added->presentationAlpha(), 0.5);
    UIClock::advance(200); // the animation runs on the layer's clock
    EXPECT_TRUE(done);
    EXPECT_EQ(moved->presentationFrame(), CGRect(0, 110, 150, 100));
    EXPECT_EQ(added->presentationAlpha(), 1);
}

} // namespace

namespace {

// Sections of GRID's counts with a header over each and a footer under the last.
class Sectioned : public Grid {
public:
    QList<NSInteger> counts{5, 0, 9};
    int headersMade = 0;
    NSInteger numberOfSectionsInCollectionView(UICollectionView*) override { return counts.size(); }
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger s) override { return counts.value(s); }
    CGSize collectionViewReferenceSizeForFooterInSection(UICollectionView*, NSInteger s) override
    {
        return CGSize(0, s == counts.size() - 1 ? 60 : 0);
    }
    UICollectionReusableView* collectionViewViewForSupplementaryElementOfKind(UICollectionView* cv, const QString& kind,
                                                                             const NSIndexPath& ip) override
    {
        const bool header = kind == UICollectionElementKindSectionHeader;
        auto* v = cv->dequeueReusableSupplementaryViewOfKind(kind, header ? "h" : "f", ip);
        if (v && v->findChild<UILabel*>() == nullptr) {
            headersMade += header ? 1 : 0;
            v->addSubview(new UILabel);
        }
        if (UILabel* l = v ? v->findChild<UILabel*>() : nullptr)
            l->setText(QStringLiteral("%1 %2").arg(header ? "header" : "footer").arg(ip.section()));
        return v;
    }
};

} // namespace

// A header sits above each section's top inset and a footer below its bottom inset, as wide as the grid; an empty
// section still shows its header; off-screen headers go back to their pool and come back showing their section.
TEST_F(UIKitTest, SectionHeadersAndFootersFrameEachSectionAndAreReused)
{
    Sectioned grid;
    UIWindow window;
    UICollectionViewFlowLayout flow = layout(100, 5, 4, UIEdgeInsetsMake(2, 6, 3, 6));
    flow.headerReferenceSize = CGSize(320, 20);
    auto* cv = new UICollectionView(CGRect(0, 0, 320, 200), flow);
    cv->registerClassForCellWithReuseIdentifier<NumberCell>("n");
    cv->registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionHeader, "h");
    cv->registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionFooter, "f");
    cv->setDataSource(&grid);
    cv->setDelegate(&grid);
    window.addSubview(cv);
    window.makeKeyAndVisible();
    cv->reloadData();

    // Section 0: header 0-20, inset 2, two rows of 100 with 5 between (22-227), inset 3 → 230. Section 1 (empty):
    // header 230-250, insets → 255. Section 2: header 255-275, three rows 277-587, inset → 590, footer 590-650.
    struct Frame { const QString& kind; NSInteger section; CGRect frame; };
    const Frame frames[] = {
        {UICollectionElementKindSectionHeader, 0, CGRect(0, 0, 320, 20)},
        {UICollectionElementKindSectionHeader, 1, CGRect(0, 230, 320, 20)},
        {UICollectionElementKindSectionHeader, 2, CGRect(0, 255, 320, 20)},
        {UICollectionElementKindSectionFooter, 0, CGRectZero},
        {UICollectionElementKindSectionFooter, 2, CGRect(0, 590, 320, 60)},
    };
    for (const Frame& f : frames)
        EXPECT_EQ(cv->layoutFrameForSupplementaryElementOfKind(f.kind, f.section), f.frame) << f.section;
    EXPECT_EQ(cv->layoutFrameForItemAtIndexPath(NSIndexPath(0, 0)), CGRect(6, 22, 100, 100));
    EXPECT_EQ(cv->layoutFrameForItemAtIndexPath(NSIndexPath(2, 0)), CGRect(6, 277, 100, 100));
    EXPECT_EQ(cv->contentSize().height(), 650);

    const auto text = [cv](const QString& kind, NSInteger s) {
        UICollectionReusableView* v = cv->supplementaryViewForElementKind(kind, s);
        return v && v->isVisible() && v->findChild<UILabel*>() ? v->findChild<UILabel*>()->text() : QString();
    };
    EXPECT_EQ(text(UICollectionElementKindSectionHeader, 0), "header 0");
    EXPECT_EQ(cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, 1), nullptr) << "below the screen";

    cv->setContentOffset(CGPoint(0, 240));
    EXPECT_EQ(cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, 0), nullptr) << "above the screen";
    EXPECT_EQ(text(UICollectionElementKindSectionHeader, 1), "header 1");
    EXPECT_EQ(text(UICollectionElementKindSectionHeader, 2), "header 2");
    EXPECT_EQ(cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, 1)->frame(), CGRect(0, 230, 320, 20));
    cv->setContentOffset(cv->maximumContentOffset());
    EXPECT_EQ(text(UICollectionElementKindSectionFooter, 2), "footer 2");
    cv->setContentOffset(CGPoint(0, 0));
    EXPECT_EQ(text(UICollectionElementKindSectionHeader, 0), "header 0");
    EXPECT_LE(grid.headersMade, 2) << "headers are reused, not made for every section shown";

    // A reload asks again: a section gone takes its header with it.
    grid.counts = {5};
    cv->reloadData();
    EXPECT_EQ(text(UICollectionElementKindSectionHeader, 0), "header 0");
    EXPECT_EQ(cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, 2), nullptr);
    EXPECT_EQ(cv->layoutFrameForSupplementaryElementOfKind(UICollectionElementKindSectionFooter, 0), CGRect(0, 230, 320, 60));
}
