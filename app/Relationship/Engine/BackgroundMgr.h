#pragma once
// The map behind the relationship graph: four copies of one picture (the tiles of user-data index 0 to 3) form a
// two-by-two block. `layoutDefault` builds the block around tile 2 after the opening; before each move of the
// graph, `changeLayoutWithXOffset` wraps a column or a row of the block to the other side so that the moved block
// still covers the stage. The tiles are moved by the walk; this manager only re-places them, without animation.
#include "FRItemBase.h"

#include <vector>

class BackgroundMgr {
public:
    BackgroundMgr(std::vector<FRItemPtr> backgroundItems, const CGSize& stageSize);

    const std::vector<FRItemPtr>& backgroundItems() const { return m_items; }
    CGRect rcStage() const { return m_rcStage; }

    // The anchor (the first tile of index 2) becomes the block's upper-left tile; the others, in list order, go
    // to its right, below it and diagonally, at its size and alpha. An anchor whose top or left edge lies inside
    // the stage moves up or left to the stage's edge, so that the block covers the stage. Without an anchor
    // nothing changes.
    void layoutDefault();
    // The first tile whose centre lies strictly inside quadrant POS of RECT: 0 upper left, 1 lower left,
    // 2 upper right, 3 lower right. Null when none does or POS is above 3.
    FRItemPtr findItemWithPos(unsigned pos, const CGRect& rect) const;
    // DX, DY: the offset by which the tiles are about to be moved.
    void changeLayoutWithXOffset(CGFloat dx, CGFloat dy);

private:
    std::vector<FRItemPtr> m_items;
    CGRect m_rcStage;
};
