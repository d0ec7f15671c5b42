#pragma once
// What tables and collections share about the cells they keep: the cells on screen by index path, the reuse
// pools by identifier, the tiling step that puts the cells of the visible range on screen (keeping the cells
// already there, recycling the others, asking the data source for the new ones), and a cell's tap tracking.
#include "UIGeometry.h"
#include "UIScrollView.h"

#include <QHash>
#include <QList>
#include <QMouseEvent>
#include <QString>
#include <algorithm>
#include <utility>

// A finger on a cell: a left press may become a tap, a move past the scroll slop makes it a scroll instead, and
// the release of a press still possible is the tap.
class UICellPress {
public:
    static constexpr CGFloat kScrollSlop = 10;

    // A left press starts a possible tap (the caller accepts the event); another button is ignored: false.
    bool press(QMouseEvent* e)
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return false;
        }
        m_at = e->position();
        m_pressed = true;
        return true;
    }
    bool pressed() const { return m_pressed; }
    // Where the finger is from where it pressed.
    QPointF offset(const QMouseEvent* e) const { return e->position() - m_at; }
    // A move past the slop: the finger is scrolling, not tapping (true once, then the tap is over).
    bool scrolls(const QMouseEvent* e)
    {
        if (!m_pressed || offset(e).manhattanLength() <= kScrollSlop)
            return false;
        m_pressed = false;
        return true;
    }
    // The release: true when it ends a tap.
    bool release(const QMouseEvent* e)
    {
        const bool tap = m_pressed && e->button() == Qt::LeftButton;
        m_pressed = false;
        return tap;
    }
    void reset() { m_pressed = false; }

private:
    QPointF m_at;
    bool m_pressed = false;
};

template <class Cell>
class UIReuseSupport {
public:
    QHash<NSIndexPath, Cell*> visible; // cells on screen
    QHash<QString, QList<Cell*>> pool; // cells off screen, by reuse identifier
    bool modelValid = false;           // the host's layout model fits its data and width
    bool tiling = false;               // a tiling step runs (a nested one is skipped)

    // The host's new frame, set through `setFrame`: a width change makes the layout model be built again; then
    // the visible range is tiled.
    template <class SetFrame, class Tile>
    void reframe(CGFloat oldWidth, const CGRect& frame, SetFrame setFrame, Tile tile)
    {
        const bool widthChanged = frame.width() != oldWidth;
        setFrame();
        if (widthChanged)
            modelValid = false;
        tile();
    }

    // One tiling step of `host`, skipped while one runs: the layout model is built again (`rebuild`) when it is not
    // valid; each section of `sections` (with its content `top` and `bottom`) that meets the visible range is
    // handed to `inSection(s, section, top, bottom, wanted)`, which appends the paths it shows, and
    // `show(wanted)` puts those on screen (place()).
    template <class Sections, class Rebuild, class InSection, class Show>
    void tile(const UIScrollView* host, const Sections& sections, Rebuild rebuild, InSection inSection, Show show)
    {
        if (tiling)
            return;
        tiling = true;
        if (!modelValid)
            rebuild();
        const CGFloat top = host->contentOffset().y();
        const CGFloat bottom = top + host->frame().height();
        QList<NSIndexPath> wanted;
        for (size_t s = 0; s < sections.size(); ++s)
            if (sections[s].bottom > top && sections[s].top < bottom)
                inSection(s, sections[s], top, bottom, wanted);
        show(wanted);
        tiling = false;
    }

    // Every cell on screen leaves it through `recycle(cell)` (a reload).
    template <class Recycle>
    void recycleAll(Recycle recycle)
    {
        const auto cells = visible.values();
        visible.clear();
        for (Cell* c : cells)
            recycle(c);
    }

    // Cells held in the pools, for all identifiers.
    int poolSize() const
    {
        int n = 0;
        for (const auto& l : pool)
            n += int(l.size());
        return n;
    }

    // The index path a cell on screen shows, or an invalid one.
    NSIndexPath indexPathOf(const Cell* cell) const
    {
        for (auto it = visible.cbegin(); it != visible.cend(); ++it)
            if (it.value() == cell)
                return it.key();
        return {};
    }

    QList<NSIndexPath> sortedPaths() const
    {
        QList<NSIndexPath> out = visible.keys();
        std::sort(out.begin(), out.end());
        return out;
    }

    QList<Cell*> cellsInOrder() const
    {
        QList<Cell*> out;
        for (const NSIndexPath& ip : sortedPaths())
            out.append(visible.value(ip));
        return out;
    }

    // A pooled cell of the identifier, prepared for reuse, or null.
    Cell* takePooled(const QString& identifier)
    {
        auto it = pool.find(identifier);
        if (it == pool.end() || it->isEmpty())
            return nullptr;
        Cell* c = it->takeLast();
        c->prepareForReuse();
        return c;
    }

    // A cell leaving the screen: hidden and pooled under its identifier; one without an identifier is deleted
    // when `deleteUnpooled`. While place() puts cells on screen, a pooled cell is hidden only once it is done and
    // the cell is still in its pool: hiding a cell and showing it again for the next path (as a scroll does with
    // most of them) costs a hide and a show event for each of its views.
    void pooled(Cell* cell, bool deleteUnpooled)
    {
        if (!cell->reuseIdentifier().isEmpty()) {
            if (m_hideLater)
                m_hideLater->append(cell);
            else
                cell->setSuppressed(true);
            pool[cell->reuseIdentifier()].append(cell);
            return;
        }
        cell->setSuppressed(true);
        if (deleteUnpooled) {
            cell->removeFromSuperview();
            cell->deleteLater();
        }
    }

    // Puts the cells of `wanted` on `host`: a cell on screen for a wanted path stays, the others go to
    // `recycle(cell)`. A wanted path without a cell gets `cellFor(ip)` when `hasSource` (a null answer, or a cell
    // already on screen for another path, gets `blank()` instead), joins the host at the back, and is handed to
    // `fresh(cell, ip)` once placed. Every cell placed leaves the pools and gets `frameOf(ip)`.
    template <class Recycle, class CellFor, class Blank, class FrameOf, class Fresh>
    void place(UIView* host, const QList<NSIndexPath>& wanted, Recycle recycle, bool hasSource, CellFor cellFor,
               Blank blank, FrameOf frameOf, Fresh fresh)
    {
        QList<Cell*> leaving;
        QList<Cell*>* outer = std::exchange(m_hideLater, &leaving);
        QHash<NSIndexPath, Cell*> keep;
        for (const NSIndexPath& ip : wanted)
            if (Cell* c = visible.take(ip))
                keep.insert(ip, c);
        for (Cell* c : std::as_const(visible))
            recycle(c);
        visible = keep;
        for (const NSIndexPath& ip : wanted) {
            Cell* cell = visible.value(ip);
            const bool isFresh = !cell;
            if (isFresh && hasSource) {
                cell = cellFor(ip);
                if (cell && std::find(visible.cbegin(), visible.cend(), cell) != visible.cend())
                    cell = nullptr; // one cell answered for two paths: the second gets a blank one
                UIKIT_SOFT_ASSERT(cell);
            }
            if (!cell)
                cell = blank();
            for (auto& p : pool)
                p.removeAll(cell);
            if (cell->superview() != host)
                host->insertSubviewAtIndex(cell, 0);
            cell->setFrame(frameOf(ip));
            cell->setSuppressed(false);
            visible.insert(ip, cell);
            if (isFresh)
                fresh(cell, ip);
        }
        m_hideLater = outer;
        for (Cell* c : std::as_const(leaving))
            if (std::find(visible.cbegin(), visible.cend(), c) == visible.cend())
                c->setSuppressed(true);
    }

private:
    // The pooled cells place() hides once it is done, while it runs.
    QList<Cell*>* m_hideLater = nullptr;
};
