/*
 * Keeps timer entries ordered by due time and runs their callbacks from pj_timer_heap_poll, on the
 * polling thread. Scheduling turns a delay into a due time on the heap's clock and files the entry
 * under that time and a fresh id; polling takes entries from the front. A thread about to sleep
 * calls pj_timer_heap_begin_wait for the time it may sleep and pj_timer_heap_end_wait afterwards,
 * and in between an earlier entry triggers the wakeup function. The entries belong to the caller
 * and must stay alive while they are waiting.
 */
#include "pjlib/timer.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

pj_status_t pj_timer_heap_create(pj_pool_t*, size_t count, pj_timer_heap_t** ht)
{
    if (!ht)
        return PJ_EINVAL;
    auto* h = new (std::nothrow) pj_timer_heap_t;
    if (!h)
        return PJ_ENOMEM;
    h->max_size = count;
    *ht = h;
    return PJ_SUCCESS;
}

void pj_timer_heap_destroy(pj_timer_heap_t* ht)
{
    if (!ht)
        return;
    // The entries outlive the heap; a zero id marks them as idle, so they can be scheduled
    // elsewhere.
    for (auto& [key, e] : ht->entries)
        e->_timer_id = 0;
    delete ht;
}

void pj_timer_heap_set_clock(pj_timer_heap_t* ht, pj_timer_clock clock)
{
    std::lock_guard lock(ht->lock);
    ht->clock = std::move(clock);
}

void pj_timer_heap_set_wakeup(pj_timer_heap_t* ht, std::function<void()> wakeup)
{
    std::lock_guard lock(ht->lock);
    ht->wakeup = std::move(wakeup);
}

namespace {
// Expects the caller to hold the lock, which also stays held while a custom clock runs.
pj_time_val nowLocked(pj_timer_heap_t* ht)
{
    pj_time_val t;
    if (ht->clock)
        t = ht->clock();
    else
        pj_gettickcount(&t);
    return t;
}
} // namespace

pj_time_val pj_timer_heap_now(pj_timer_heap_t* ht)
{
    std::lock_guard lock(ht->lock);
    return nowLocked(ht);
}

long pj_timer_heap_begin_wait(pj_timer_heap_t* ht, long max_ms)
{
    std::lock_guard lock(ht->lock);
    const pj_int64_t now = PJ_TIME_VAL_MSEC(nowLocked(ht));
    // A negative limit becomes 0, which also keeps the clamp's upper bound from falling below its
    // lower one.
    pj_int64_t wait = max_ms < 0 ? 0 : max_ms;
    if (!ht->entries.empty())
        wait = std::clamp<pj_int64_t>(ht->entries.begin()->first.first - now, 0, wait);
    // Published under the same lock as the look at the entries, so an entry scheduled meanwhile is
    // either counted here or sees the sleeper. At 5000 with an entry due at 5200 and a limit of
    // 500, the wait is 200; a new entry due at 5100 then wakes the sleeper, one due at 5300 does
    // not.
    ht->sleeping_until = now + wait;
    return static_cast<long>(wait);
}

void pj_timer_heap_end_wait(pj_timer_heap_t* ht)
{
    std::lock_guard lock(ht->lock);
    // A negative value means nobody sleeps, and scheduling then skips the wakeup.
    ht->sleeping_until = -1;
}

unsigned pj_timer_heap_set_max_timed_out_per_poll(pj_timer_heap_t* ht, unsigned count)
{
    std::lock_guard lock(ht->lock);
    unsigned old = ht->max_entries_per_poll;
    // Zero removes the limit.
    ht->max_entries_per_poll = count;
    return old;
}

pj_status_t pj_timer_heap_schedule(pj_timer_heap_t* ht, pj_timer_entry* entry, const pj_time_val* delay)
{
    if (!ht || !entry || !delay || !entry->cb)
        return PJ_EINVAL;
    bool wake = false;
    {
        std::lock_guard lock(ht->lock);
        // A waiting entry is refused; to move it, cancel it first.
        if (entry->_timer_id > 0)
            return PJ_EINVALIDOP;
        pj_time_val due = nowLocked(ht);
        PJ_TIME_VAL_ADD(due, *delay);
        entry->_timer_value = due;
        entry->_timer_id = ht->next_id++;
        const pj_int64_t dueMs = PJ_TIME_VAL_MSEC(due);
        // The id makes keys with the same millisecond distinct and lets the entry scheduled first
        // fire first.
        ht->entries.emplace(std::make_pair(dueMs, entry->_timer_id), entry);
        if (ht->sleeping_until >= 0 && dueMs < ht->sleeping_until) {
            wake = true;
            ht->sleeping_until = dueMs; // one wake-up is enough for the entries due from then on
        }
    }
    // Called after the lock is released, so the wakeup function may use the heap.
    if (wake && ht->wakeup)
        ht->wakeup();
    return PJ_SUCCESS;
}

pj_status_t pj_timer_heap_schedule_w_grp_lock(pj_timer_heap_t* ht, pj_timer_entry* entry, const pj_time_val* delay,
                                              int id_val)
{
    pj_status_t st = pj_timer_heap_schedule(ht, entry, delay);
    // A refused entry keeps its previous id.
    if (st == PJ_SUCCESS)
        entry->id = id_val;
    return st;
}

namespace {
int cancelLocked(pj_timer_heap_t* ht, pj_timer_entry* entry)
{
    if (entry->_timer_id <= 0)
        return 0;
    // The key is rebuilt from the entry's own fields, so _timer_value and _timer_id must not be
    // altered while it waits.
    ht->entries.erase(std::make_pair(PJ_TIME_VAL_MSEC(entry->_timer_value), entry->_timer_id));
    entry->_timer_id = 0;
    return 1;
}
} // namespace

int pj_timer_heap_cancel(pj_timer_heap_t* ht, pj_timer_entry* entry)
{
    if (!ht || !entry)
        return 0;
    std::lock_guard lock(ht->lock);
    // A result of 0 means the entry was not waiting; its callback may have been taken by a poll
    // and still be running on another thread.
    return cancelLocked(ht, entry);
}

int pj_timer_heap_cancel_if_active(pj_timer_heap_t* ht, pj_timer_entry* entry, int id_val)
{
    if (!ht || !entry)
        return 0;
    std::lock_guard lock(ht->lock);
    int n = cancelLocked(ht, entry);
    // The id is set whether or not the entry was waiting.
    entry->id = id_val;
    return n;
}

size_t pj_timer_heap_count(pj_timer_heap_t* ht)
{
    std::lock_guard lock(ht->lock);
    return ht->entries.size();
}

pj_status_t pj_timer_heap_earliest_time(pj_timer_heap_t* ht, pj_time_val* timeval)
{
    std::lock_guard lock(ht->lock);
    // With no entries, timeval is left as it was.
    if (ht->entries.empty())
        return PJ_ENOTFOUND;
    *timeval = ht->entries.begin()->second->_timer_value;
    return PJ_SUCCESS;
}

unsigned pj_timer_heap_poll(pj_timer_heap_t* ht, pj_time_val* next_delay)
{
    unsigned fired = 0;
    for (;;) {
        pj_timer_entry* e = nullptr;
        {
            std::lock_guard lock(ht->lock);
            // The time is read anew each round, so entries that fall due during a callback fire in
            // the same poll. One that keeps rescheduling itself without delay ends the loop only
            // through the limit.
            pj_time_val now = nowLocked(ht);
            bool limit = ht->max_entries_per_poll && fired >= ht->max_entries_per_poll;
            if (!limit && !ht->entries.empty() && ht->entries.begin()->first.first <= PJ_TIME_VAL_MSEC(now)) {
                auto it = ht->entries.begin();
                e = it->second;
                ht->entries.erase(it);
                // Marked idle before its callback runs, so that the callback can schedule the same
                // entry again.
                e->_timer_id = 0;
            } else {
                if (next_delay) {
                    if (ht->entries.empty()) {
                        // With nothing waiting, the delay is a very long one in place of an error.
                        next_delay->sec = INT_MAX;
                        next_delay->msec = 0;
                    } else {
                        pj_int64_t ms = ht->entries.begin()->first.first - PJ_TIME_VAL_MSEC(now);
                        // Entries left overdue by the limit give a delay of 0, so the caller polls
                        // again at once.
                        if (ms < 0)
                            ms = 0;
                        next_delay->sec = static_cast<long>(ms / 1000);
                        next_delay->msec = static_cast<long>(ms % 1000);
                    }
                }
                return fired;
            }
        }
        ++fired;
        e->cb(ht, e); // no lock held: the callback may schedule or cancel
    }
}
