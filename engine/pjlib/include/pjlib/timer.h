#pragma once
// The timer heap: entries scheduled for a delay and fired by whoever polls the heap (the SIP stack's
// worker threads). Callbacks run on the polling thread with no heap lock held. The clock is the
// monotonic tick count unless a test injects its own.
#include "pjlib/os.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

struct pj_timer_heap_t;
struct pj_timer_entry;
using pj_timer_heap_callback = void (*)(pj_timer_heap_t* ht, pj_timer_entry* entry);
using pj_timer_id_t = long;

struct pj_timer_entry {
    void* user_data = nullptr;
    int id = 0; // free for the owner; by convention non-zero while the owner considers it active
    pj_timer_heap_callback cb = nullptr;
    // Managed by the heap: the schedule number while scheduled (else 0) and the due time.
    pj_timer_id_t _timer_id = 0;
    pj_time_val _timer_value{};
};

inline pj_timer_entry* pj_timer_entry_init(pj_timer_entry* e, int id, void* user_data, pj_timer_heap_callback cb)
{
    e->id = id;
    e->user_data = user_data;
    e->cb = cb;
    e->_timer_id = 0;
    return e;
}
// Whether the entry is scheduled in a heap (its active flag as the heap sees it).
inline pj_bool_t pj_timer_entry_running(const pj_timer_entry* e) { return e->_timer_id > 0; }

using pj_timer_clock = std::function<pj_time_val()>;

struct pj_timer_heap_t {
    std::mutex lock;
    std::map<std::pair<pj_int64_t, pj_timer_id_t>, pj_timer_entry*> entries; // (due ms, number) -> entry
    pj_timer_id_t next_id = 1;
    size_t max_size = 0;
    unsigned max_entries_per_poll = 0; // 0: no limit
    pj_timer_clock clock;
    std::function<void()> wakeup; // set before the heap is shared (pj_timer_heap_set_wakeup)
    // While a poller sleeps (pj_timer_heap_begin_wait): the tick in ms it polls again at; else none.
    pj_int64_t sleeping_until = -1;
};

pj_status_t pj_timer_heap_create(pj_pool_t* pool, size_t count, pj_timer_heap_t** ht);
void pj_timer_heap_destroy(pj_timer_heap_t* ht);
// Replaces the clock (null restores the monotonic tick count). Tests drive time through it.
void pj_timer_heap_set_clock(pj_timer_heap_t* ht, pj_timer_clock clock);
pj_time_val pj_timer_heap_now(pj_timer_heap_t* ht);
// Called, with no heap lock held, when an entry is scheduled that is due before a sleeping poller polls again
// (see pj_timer_heap_begin_wait): the poller must wake and poll. Set before the heap is shared with other threads;
// the SIP endpoint and the NAT traversal loop wake their event loops with it.
void pj_timer_heap_set_wakeup(pj_timer_heap_t* ht, std::function<void()> wakeup);
// A poller about to sleep: the milliseconds until the next entry is due, at most max_ms, from now on the
// heap's sleeping poller's deadline, so that an entry scheduled meanwhile that is due earlier calls the wakeup.
// pj_timer_heap_end_wait when it is awake again (entries scheduled then are seen by its next poll).
long pj_timer_heap_begin_wait(pj_timer_heap_t* ht, long max_ms);
void pj_timer_heap_end_wait(pj_timer_heap_t* ht);
unsigned pj_timer_heap_set_max_timed_out_per_poll(pj_timer_heap_t* ht, unsigned count);

// PJ_EINVALIDOP when the entry is already scheduled; PJ_EINVAL for a missing callback.
pj_status_t pj_timer_heap_schedule(pj_timer_heap_t* ht, pj_timer_entry* entry, const pj_time_val* delay);
pj_status_t pj_timer_heap_schedule_w_grp_lock(pj_timer_heap_t* ht, pj_timer_entry* entry, const pj_time_val* delay,
                                              int id_val);
// Number of entries cancelled (0 or 1).
int pj_timer_heap_cancel(pj_timer_heap_t* ht, pj_timer_entry* entry);
// Cancels when scheduled and sets the entry's id to id_val in the same step.
int pj_timer_heap_cancel_if_active(pj_timer_heap_t* ht, pj_timer_entry* entry, int id_val);
size_t pj_timer_heap_count(pj_timer_heap_t* ht);
pj_status_t pj_timer_heap_earliest_time(pj_timer_heap_t* ht, pj_time_val* timeval);
// Fires every entry that is due; next_delay (optional) receives the time to the next one
// (PJ_MAXINT32 seconds when none). Returns the number of entries fired.
unsigned pj_timer_heap_poll(pj_timer_heap_t* ht, pj_time_val* next_delay);
