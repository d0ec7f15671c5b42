#pragma once
// What tables and collections share about the cells they keep: the cells on screen by index path and the reuse
// pools by identifier.
#include "UIGeometry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>

namespace uireuse {

template <class Cell>
int poolSize(const QHash<QString, QList<Cell*>>& pools)
{
    int n = 0;
    for (const auto& l : pools)
        n += int(l.size());
    return n;
}

// The index path a cell on screen shows, or an invalid one.
template <class Cell>
NSIndexPath indexPathOf(const QHash<NSIndexPath, Cell*>& visible, const Cell* cell)
{
    for (auto it = visible.cbegin(); it != visible.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return {};
}

template <class Cell>
QList<NSIndexPath> sortedPaths(const QHash<NSIndexPath, Cell*>& visible)
{
    QList<NSIndexPath> out = visible.keys();
    std::sort(out.begin(), out.end());
    return out;
}

template <class Cell>
QList<Cell*> cellsInOrder(const QHash<NSIndexPath, Cell*>& visible)
{
    QList<Cell*> out;
    for (const NSIndexPath& ip : sortedPaths(visible))
        out.append(visible.value(ip));
    return out;
}

} // namespace uireuse
