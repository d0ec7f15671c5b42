#pragma once
// The screens' side of a record's layout slot: the cache of kind T on a record, made on first use.
#include "Manager/Model/OLLayoutCache.h"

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
