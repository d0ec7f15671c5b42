/*
 * Hands out memory from a chain of blocks that is freed as a whole, with no freeing of single
 * pieces. Allocation moves a mark forward in the current block and appends a new block when the
 * request does not fit. Reset and release invalidate every pointer handed out and run no
 * destructors for objects placed in the pool. No lock is taken, so threads that share a pool must
 * take turns.
 */
#include "pjlib/pool.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
// Rounded up so that the data behind the header is aligned for any ordinary type: with an
// alignment of 16, a 24-byte header takes 32.
constexpr size_t kHeader = (sizeof(pj_pool_t::Block) + kAlign - 1) / kAlign * kAlign;
constexpr size_t kPoolHeader = (sizeof(pj_pool_t) + kAlign - 1) / kAlign * kAlign;

// The mask works because an alignment is a power of two; with 16, 13 becomes 16 and 16 stays.
inline size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

char* blockData(pj_pool_t::Block* b) { return reinterpret_cast<char*>(b) + kHeader; }

pj_pool_t::Block* newBlock(size_t size)
{
    auto* b = static_cast<pj_pool_t::Block*>(std::malloc(kHeader + size));
    if (!b)
        return nullptr;
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    return b;
}

} // namespace

pj_pool_factory* pj_pool_factory_default()
{
    static pj_pool_factory f;
    return &f;
}

pj_pool_t* pj_pool_create(pj_pool_factory* factory, const char* name, size_t initial_size, size_t increment, void*)
{
    if (!factory)
        factory = pj_pool_factory_default();
    initial_size = alignUp(initial_size ? initial_size : factory->default_block);
    // The pool object and its first block share one allocation.
    void* mem = std::malloc(kPoolHeader + kHeader + initial_size);
    if (!mem)
        return nullptr;
    auto* pool = new (mem) pj_pool_t;
    std::snprintf(pool->obj_name, sizeof pool->obj_name, "%s", name ? name : "pool");
    pool->factory = factory;
    pool->increment = increment;
    auto* b = reinterpret_cast<pj_pool_t::Block*>(static_cast<char*>(mem) + kPoolHeader);
    b->next = nullptr;
    b->size = initial_size;
    b->used = 0;
    pool->first = pool->current = b;
    pool->capacity = initial_size;
    return pool;
}

void pj_pool_release(pj_pool_t* pool)
{
    if (!pool)
        return;
    // Starts at the second block, since the first lies inside the pool's own allocation and goes
    // with it.
    for (auto* b = pool->first->next; b;) {
        auto* n = b->next;
        std::free(b);
        b = n;
    }
    pool->~pj_pool_t();
    std::free(pool);
}

void pj_pool_reset(pj_pool_t* pool)
{
    for (auto* b = pool->first->next; b;) {
        auto* n = b->next;
        std::free(b);
        b = n;
    }
    // The first block is kept, so a reused pool starts again at its initial capacity.
    pool->first->next = nullptr;
    pool->first->used = 0;
    pool->current = pool->first;
    pool->capacity = pool->first->size;
    pool->used = 0;
}

void* pj_pool_alloc(pj_pool_t* pool, size_t size)
{
    // A request for zero bytes still takes one aligned unit and so gets its own address.
    size = alignUp(size ? size : 1);
    auto* b = pool->current;
    if (b->size - b->used < size) {
        // An increment of zero makes the pool fixed in size: once the block is full, allocation
        // fails.
        if (pool->increment == 0)
            return nullptr;
        // A request above the increment gets a block of its own size. The rest of the old block is
        // not used again before a reset.
        size_t want = size > pool->increment ? size : alignUp(pool->increment);
        auto* nb = newBlock(want);
        if (!nb)
            return nullptr;
        b->next = nb;
        pool->current = b = nb;
        pool->capacity += want;
    }
    void* p = blockData(b) + b->used;
    b->used += size;
    pool->used += size;
    return p;
}

void* pj_pool_zalloc(pj_pool_t* pool, size_t size)
{
    void* p = pj_pool_alloc(pool, size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void* pj_pool_calloc(pj_pool_t* pool, size_t count, size_t elem)
{
    // Dividing first catches a product that would wrap and yield too small a piece.
    if (elem && count > static_cast<size_t>(-1) / elem)
        return nullptr;
    return pj_pool_zalloc(pool, count * elem);
}

size_t pj_pool_get_used_size(const pj_pool_t* pool) { return pool->used; }
size_t pj_pool_get_capacity(const pj_pool_t* pool) { return pool->capacity; }
const char* pj_pool_getobjname(const pj_pool_t* pool) { return pool->obj_name; }

std::string_view pj_strdup_sv(pj_pool_t* pool, std::string_view s)
{
    // One byte more for a terminator, which the returned length leaves out.
    auto* p = static_cast<char*>(pj_pool_alloc(pool, s.size() + 1));
    if (!p)
        return {};
    if (!s.empty())
        std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return {p, s.size()};
}

pj_str_t pj_strdup3(pj_pool_t* pool, const char* s)
{
    // A null s gives an empty, terminated string; a failed allocation gives a null pointer with
    // length 0.
    std::string_view v = pj_strdup_sv(pool, s ? std::string_view(s) : std::string_view());
    pj_str_t r;
    r.ptr = const_cast<char*>(v.data());
    r.slen = static_cast<pj_ssize_t>(v.size());
    return r;
}

void pj_strdup(pj_pool_t* pool, pj_str_t* dst, const pj_str_t* src)
{
    // The copy is complete before dst is written, so dst and src may be the same object.
    std::string_view v = pj_strdup_sv(pool, src->view());
    dst->ptr = const_cast<char*>(v.data());
    dst->slen = static_cast<pj_ssize_t>(v.size());
}
