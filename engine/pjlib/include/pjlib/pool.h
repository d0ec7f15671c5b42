#pragma once
// Memory pools: an arena that hands out memory in growing blocks and frees it all at once. SIP
// messages, their headers and their texts live in the pool of the receive or transmit data that
// carries them. Objects placed in a pool must not need a destructor.
#include "pjlib/types.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

// Creates pools. The engine has one default factory; a factory carries no state of its own here.
struct pj_pool_factory {
    size_t default_block = 4000;
};
pj_pool_factory* pj_pool_factory_default();

struct pj_pool_t {
    struct Block {
        Block* next;
        size_t size;
        size_t used;
    };
    char obj_name[32] = {};
    pj_pool_factory* factory = nullptr;
    size_t increment = 0;
    Block* first = nullptr; // the block allocated together with the pool
    Block* current = nullptr;
    size_t capacity = 0;
    size_t used = 0;
};

// A new pool with initial_size bytes ready and further blocks of at least increment bytes (0: no
// growth; allocations beyond the first block then fail). The factory may be null (default factory).
pj_pool_t* pj_pool_create(pj_pool_factory* factory, const char* name, size_t initial_size, size_t increment,
                          void* callback);
void pj_pool_release(pj_pool_t* pool);
void pj_pool_reset(pj_pool_t* pool); // forgets every allocation, keeps the first block
void* pj_pool_alloc(pj_pool_t* pool, size_t size); // null when no memory (or no growth allowed)
void* pj_pool_zalloc(pj_pool_t* pool, size_t size);
void* pj_pool_calloc(pj_pool_t* pool, size_t count, size_t elem);
size_t pj_pool_get_used_size(const pj_pool_t* pool);
size_t pj_pool_get_capacity(const pj_pool_t* pool);
const char* pj_pool_getobjname(const pj_pool_t* pool);

// Constructs a T in the pool; T must be trivially destructible since the pool never runs destructors.
template <typename T, typename... Args>
T* pj_pool_new(pj_pool_t* pool, Args&&... args)
{
    static_assert(std::is_trivially_destructible_v<T>, "pool objects are never destroyed");
    void* p = pj_pool_alloc(pool, sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// A copy of s in the pool (with a terminating zero after it, not counted).
std::string_view pj_strdup_sv(pj_pool_t* pool, std::string_view s);
pj_str_t pj_strdup3(pj_pool_t* pool, const char* s);
void pj_strdup(pj_pool_t* pool, pj_str_t* dst, const pj_str_t* src);

namespace pj {
struct PoolDeleter {
    void operator()(pj_pool_t* p) const { pj_pool_release(p); }
};
using PoolPtr = std::unique_ptr<pj_pool_t, PoolDeleter>;
inline PoolPtr makePool(const char* name, size_t initial = 4000, size_t increment = 4000)
{
    return PoolPtr(pj_pool_create(nullptr, name, initial, increment, nullptr));
}
} // namespace pj
