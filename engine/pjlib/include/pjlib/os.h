#pragma once
// Threads (with registration of threads the engine did not create), mutexes, the global critical
// section, wall and monotonic time, and the high-resolution clock.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct pj_pool_t;

// ---- time ----------------------------------------------------------------------------------------
struct pj_time_val {
    long sec = 0;
    long msec = 0;
};

void pj_time_val_normalize(pj_time_val* t);
inline pj_int64_t PJ_TIME_VAL_MSEC(const pj_time_val& t) { return static_cast<pj_int64_t>(t.sec) * 1000 + t.msec; }
// The inverse of PJ_TIME_VAL_MSEC: milliseconds as seconds and milliseconds.
inline pj_time_val pj_time_val_from_msec(pj_int64_t ms)
{
    return pj_time_val{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000)};
}
inline void PJ_TIME_VAL_ADD(pj_time_val& a, const pj_time_val& b)
{
    a.sec += b.sec;
    a.msec += b.msec;
    pj_time_val_normalize(&a);
}
inline void PJ_TIME_VAL_SUB(pj_time_val& a, const pj_time_val& b)
{
    a.sec -= b.sec;
    a.msec -= b.msec;
    pj_time_val_normalize(&a);
}
inline bool PJ_TIME_VAL_LT(const pj_time_val& a, const pj_time_val& b) { return PJ_TIME_VAL_MSEC(a) < PJ_TIME_VAL_MSEC(b); }
inline bool PJ_TIME_VAL_GTE(const pj_time_val& a, const pj_time_val& b) { return !PJ_TIME_VAL_LT(a, b); }

pj_status_t pj_gettimeofday(pj_time_val* tv); // wall clock since the epoch
pj_status_t pj_gettickcount(pj_time_val* tv); // monotonic clock since an arbitrary start

// High-resolution monotonic clock (nanosecond ticks).
struct pj_timestamp {
    pj_uint64_t u64 = 0;
};
pj_status_t pj_get_timestamp(pj_timestamp* ts);
pj_status_t pj_get_timestamp_freq(pj_timestamp* freq);
pj_uint64_t pj_elapsed_nanosec(const pj_timestamp* start, const pj_timestamp* stop);
pj_uint64_t pj_elapsed_usec(const pj_timestamp* start, const pj_timestamp* stop);
pj_uint64_t pj_elapsed_msec(const pj_timestamp* start, const pj_timestamp* stop);

// ---- threads -------------------------------------------------------------------------------------
using pj_thread_proc = int (*)(void* arg);
constexpr unsigned PJ_THREAD_SUSPENDED = 1;
constexpr size_t PJ_MAX_OBJ_NAME = 32;

// A thread known to the engine: one it started, or a foreign one that registered itself.
struct pj_thread_t {
    char obj_name[PJ_MAX_OBJ_NAME] = {};
    std::thread thread;      // empty for a registered foreign thread
    std::thread::id native_id;
    bool foreign = false;
    pj_thread_proc proc = nullptr;
    void* arg = nullptr;
    std::mutex start_lock;   // held while a suspended thread waits for pj_thread_resume
    std::atomic<bool> started{false};
    int result = 0;
};

// Storage a foreign thread keeps alive for as long as it stays registered (typically thread_local).
struct pj_thread_desc {
    alignas(pj_thread_t) unsigned char storage[sizeof(pj_thread_t)];
    bool used = false;
    ~pj_thread_desc();
};

// Starts proc(arg) on a new thread named name (a "%p" in the name is replaced by the thread's address).
// The pool may be null; the thread object is owned by the caller until pj_thread_destroy.
pj_status_t pj_thread_create(pj_pool_t* pool, const char* name, pj_thread_proc proc, void* arg,
                             size_t stack_size, unsigned flags, pj_thread_t** thread);
pj_status_t pj_thread_resume(pj_thread_t* thread);
pj_status_t pj_thread_join(pj_thread_t* thread);
pj_status_t pj_thread_destroy(pj_thread_t* thread); // joins when still running, then frees

// Registers the calling thread, which the engine did not create, under name; desc must outlive the
// registration. Registering an already registered thread returns PJ_SUCCESS and the existing object.
pj_status_t pj_thread_register(const char* name, pj_thread_desc& desc, pj_thread_t** thread);
pj_bool_t pj_thread_is_registered();
pj_thread_t* pj_thread_this(); // null for a thread that is not registered
const char* pj_thread_get_name(pj_thread_t* thread);
pj_status_t pj_thread_sleep(unsigned msec);

// ---- mutexes -------------------------------------------------------------------------------------
enum pj_mutex_type_e { PJ_MUTEX_DEFAULT, PJ_MUTEX_SIMPLE, PJ_MUTEX_RECURSE };

struct pj_mutex_t {
    char obj_name[PJ_MAX_OBJ_NAME] = {};
    pj_mutex_type_e type = PJ_MUTEX_SIMPLE;
    std::mutex simple;
    std::recursive_mutex recursive;
    std::atomic<std::thread::id> owner{};
    int nesting = 0;
};

pj_status_t pj_mutex_create(pj_pool_t* pool, const char* name, int type, pj_mutex_t** mutex);
pj_status_t pj_mutex_create_simple(pj_pool_t* pool, const char* name, pj_mutex_t** mutex);
pj_status_t pj_mutex_create_recursive(pj_pool_t* pool, const char* name, pj_mutex_t** mutex);
pj_status_t pj_mutex_lock(pj_mutex_t* mutex);
pj_status_t pj_mutex_trylock(pj_mutex_t* mutex); // PJ_EBUSY when another thread holds it
pj_status_t pj_mutex_unlock(pj_mutex_t* mutex);
pj_status_t pj_mutex_destroy(pj_mutex_t* mutex);
pj_bool_t pj_mutex_is_locked(pj_mutex_t* mutex); // held by the calling thread

// The process-wide critical section (recursive).
void pj_enter_critical_section();
void pj_leave_critical_section();

// RAII holders.
namespace pj {
class MutexLock {
public:
    explicit MutexLock(pj_mutex_t* m) : m_(m) { pj_mutex_lock(m_); }
    ~MutexLock() { pj_mutex_unlock(m_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    pj_mutex_t* m_;
};
struct MutexDeleter {
    void operator()(pj_mutex_t* m) const { pj_mutex_destroy(m); }
};
using MutexPtr = std::unique_ptr<pj_mutex_t, MutexDeleter>;
} // namespace pj
