#pragma once
// The screens' side of a record's layout slot: the cache of kind T on a record, made on first use.
#include "Manager/Model/OLLayoutCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>
#include <optional>

template <class T>
T& OLLayoutCacheOf(const OLLayoutSlot& slot)
{
    if (auto* cache = dynamic_cast<T*>(slot.get()))
        return *cache;
    auto fresh = std::make_unique<T>();
    T& made = *fresh;
    slot.reset(std::move(fresh));
    return made;
}

// The value kept in VALUE, computed by COMPUTE when there is none yet.
template <class V, class F>
V OLCached(std::optional<V>& value, F&& compute)
{
    if (!value)
        value = compute();
    return *value;
}

// A view a record keeps for the cells that show it (a label moved from cell to cell): it goes with the record, also
// out of the cell that shows it then. A cell that goes takes the view inside it along, which clears the pointer.
template <class V>
void OLReleaseKeptView(QPointer<V>& view)
{
    if (!view || !QCoreApplication::instance())
        return; // gone with its cell, or the program is ending
    if (view->thread() == QThread::currentThread())
        delete view.data();
    else
        view->deleteLater();
}
