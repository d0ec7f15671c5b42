#include "BackgroundMgr.h"

#include <algorithm>

BackgroundMgr::BackgroundMgr(std::vector<FRItemPtr> backgroundItems, const CGSize& stageSize)
    : m_items(std::move(backgroundItems)), m_rcStage(CGPointZero, stageSize)
{
}

namespace {
int tileIndex(const FRItemPtr& item)
{
    const auto* data = frExactUserData<FRUserData_Background>(item->userData());
    return data ? data->index : -1;
}

CGRect frameOf(const FRItemPtr& item)
{
    const CGSize s = item->size();
    return CGRect(item->center().x() - s.width() / 2, item->center().y() - s.height() / 2, s.width(), s.height());
}

void moveBy(const FRItemPtr& item, CGFloat dx, CGFloat dy)
{
    if (item)
        item->setCenter(item->center() + CGPoint(dx, dy));
}
} // namespace

void BackgroundMgr::layoutDefault()
{
    FRItemPtr anchor;
    for (const FRItemPtr& item : m_items)
        if (tileIndex(item) == 2) {
            anchor = item;
            break;
        }
    if (!anchor)
        return;
    CGPoint c = anchor->center();
    const CGSize s = anchor->size();
    // The block grows right and down from tile 2: where tile 2 leaves the stage's top or left side uncovered (a
    // stage taller or wider than a tile, with tile 2 in its middle), the block moves up or left to that side.
    c -= CGPoint(std::max<CGFloat>(0, c.x() - s.width() / 2 - m_rcStage.left()),
                 std::max<CGFloat>(0, c.y() - s.height() / 2 - m_rcStage.top()));
    anchor->setCenter(c);
    const std::vector<CGPoint> places{c + CGPoint(s.width(), 0), c + CGPoint(0, s.height()),
                                     c + CGPoint(s.width(), s.height())};
    std::size_t next = 0;
    for (const FRItemPtr& item : m_items) {
        if (tileIndex(item) == 2 || next >= places.size())
            continue;
        item->setCenter(places[next++]);
        item->setSize(s);
        item->setAlpha(anchor->alpha());
    }
}

FRItemPtr BackgroundMgr::findItemWithPos(unsigned pos, const CGRect& rect) const
{
    if (pos > 3)
        return nullptr;
    const CGPoint mid = rect.center();
    const bool wantLeft = pos < 2;
    const bool wantAbove = pos == 0 || pos == 2;
    for (const FRItemPtr& item : m_items) {
        const CGPoint c = item->center();
        const bool xOk = wantLeft ? c.x() < mid.x() : c.x() > mid.x();
        const bool yOk = wantAbove ? c.y() < mid.y() : c.y() > mid.y();
        if (xOk && yOk)
            return item;
    }
    return nullptr;
}

void BackgroundMgr::changeLayoutWithXOffset(CGFloat dx, CGFloat dy)
{
    // The block's bounds, accumulated from the zero rectangle at the origin (which the union keeps).
    CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const FRItemPtr& item : m_items) {
        const CGRect f = frameOf(item);
        minX = std::min(minX, f.left());
        minY = std::min(minY, f.top());
        maxX = std::max(maxX, CGRectGetMaxX(f));
        maxY = std::max(maxY, CGRectGetMaxY(f));
    }
    const CGRect u(minX, minY, maxX - minX, maxY - minY);
    const CGFloat uw = u.width();
    const CGFloat uh = u.height();
    const CGRect covered = u.translated(dx, dy).intersected(m_rcStage);
    const bool widthCovered = covered.width() >= m_rcStage.width();
    const bool heightCovered = covered.height() >= m_rcStage.height();
    if (widthCovered && heightCovered)
        return;
    const FRItemPtr p0 = findItemWithPos(0, u), p1 = findItemWithPos(1, u), p2 = findItemWithPos(2, u),
                    p3 = findItemWithPos(3, u);
    // Moving right uncovers the stage's left side, so the right column jumps left; moving down uncovers the top,
    // so the bottom row jumps up; and the reverse for the other signs.
    if (widthCovered) {
        if (dy > 0) {
            moveBy(p1, 0, -uh);
            moveBy(p3, 0, -uh);
        } else {
            moveBy(p0, 0, uh);
            moveBy(p2, 0, uh);
        }
    } else if (heightCovered) {
        if (dx > 0) {
            moveBy(p2, -uw, 0);
            moveBy(p3, -uw, 0);
        } else {
            moveBy(p0, uw, 0);
            moveBy(p1, uw, 0);
        }
    } else if (dx <= 0 && dy <= 0) {
        moveBy(p1, uw, 0);
        moveBy(p2, 0, uh);
        moveBy(p0, uw, uh);
    } else if (dx <= 0) {
        moveBy(p0, uw, 0);
        moveBy(p3, 0, -uh);
        moveBy(p1, uw, -uh);
    } else if (dy > 0) {
        moveBy(p2, -uw, 0);
        moveBy(p1, 0, -uh);
        moveBy(p3, -uw, -uh);
    } else {
        moveBy(p3, -uw, 0);
        moveBy(p0, 0, uh);
        moveBy(p2, -uw, uh);
    }
}
