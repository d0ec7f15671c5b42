#pragma once
// The place on a feed record (a share, a comment, a praise) where the screens keep what they computed to draw
// it: rectangles, heights, rich texts. The core never reads it and knows nothing of what is in it; the record
// owns it and releases it with itself. A copy of a record starts without one, so two records never share
// cached geometry.
#include <memory>

class OLLayoutCache {
public:
    virtual ~OLLayoutCache() = default;
};

class OLLayoutSlot {
public:
    OLLayoutSlot() = default;
    OLLayoutSlot(const OLLayoutSlot&) {}
    OLLayoutSlot& operator=(const OLLayoutSlot& other)
    {
        if (this != &other)
            m_cache.reset();
        return *this;
    }

    OLLayoutCache* get() const { return m_cache.get(); }
    // Filling the slot of a record that is otherwise read-only is what caching means: it is mutable.
    void reset(std::unique_ptr<OLLayoutCache> cache = {}) const { m_cache = std::move(cache); }

private:
    mutable std::unique_ptr<OLLayoutCache> m_cache;
};
