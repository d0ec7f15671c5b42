/*
 * Provides time, threads, mutexes and a process-wide critical section on top of the C++ standard
 * library. Each thread made here, or registered from outside, has a pj_thread_t that a
 * thread-local pointer leads to, which is how code finds its own handle. Created threads live on
 * the heap until they are destroyed, while registered ones live in storage the caller supplies.
 * Mutexes record their holder and depth next to the real lock, so that a wrong unlock can be
 * refused.
 */
#include "pjlib/os.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>

namespace {

// Null on a thread that is neither running its proc from pj_thread_create nor registered.
thread_local pj_thread_t* t_this = nullptr;

// Replaces the first "%p" with the object's address and ends the name there. The given name is
// never used as a format itself, so other percent signs are copied as they are. Names that are too
// long are cut to fit PJ_MAX_OBJ_NAME.
void setName(char* dst, const char* name, const void* obj)
{
    if (!name)
        name = "thr%p";
    const char* p = std::strstr(name, "%p");
    if (p) {
        char tmp[PJ_MAX_OBJ_NAME];
        std::snprintf(tmp, sizeof tmp, "%.*s%p", static_cast<int>(p - name), name, obj);
        std::snprintf(dst, PJ_MAX_OBJ_NAME, "%s", tmp);
    } else {
        std::snprintf(dst, PJ_MAX_OBJ_NAME, "%s", name);
    }
}

void threadMain(pj_thread_t* t)
{
    {
        std::lock_guard wait(t->start_lock); // released by pj_thread_resume for a suspended thread
    }
    // Set before proc runs, so that proc can call pj_thread_this from its first line.
    t_this = t;
    t->native_id = std::this_thread::get_id();
    // The array starts zeroed and one byte less than its size is copied, so the terminator stays
    // in place.
    char shortName[16] = {};
    std::memcpy(shortName, t->obj_name, sizeof shortName - 1); // the system keeps 15 characters
    pthread_setname_np(pthread_self(), shortName);
    t->result = t->proc(t->arg);
    t_this = nullptr;
}

} // namespace

// ---- time ----------------------------------------------------------------------------------------
void pj_time_val_normalize(pj_time_val* t)
{
    // Whole seconds are carried first, then the signs are made to agree: 5 s 2300 ms becomes 7 s
    // 300 ms, and 2 s -300 ms becomes 1 s 700 ms. With zero seconds a negative msec stays as it
    // is.
    if (t->msec >= 1000 || t->msec <= -1000) {
        t->sec += t->msec / 1000;
        t->msec %= 1000;
    }
    if (t->sec > 0 && t->msec < 0) {
        t->sec -= 1;
        t->msec += 1000;
    } else if (t->sec < 0 && t->msec > 0) {
        t->sec += 1;
        t->msec -= 1000;
    }
}

pj_status_t pj_gettimeofday(pj_time_val* tv)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    tv->sec = static_cast<long>(ms / 1000);
    tv->msec = static_cast<long>(ms % 1000);
    return PJ_SUCCESS;
}

pj_status_t pj_gettickcount(pj_time_val* tv)
{
    // The steady clock does not jump when the system time is set, so differences between two
    // readings are true intervals, unlike those of pj_gettimeofday.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch()).count();
    tv->sec = static_cast<long>(ms / 1000);
    tv->msec = static_cast<long>(ms % 1000);
    return PJ_SUCCESS;
}

pj_status_t pj_get_timestamp(pj_timestamp* ts)
{
    ts->u64 = static_cast<pj_uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch()).count());
    return PJ_SUCCESS;
}

pj_status_t pj_get_timestamp_freq(pj_timestamp* freq)
{
    // Timestamps count nanoseconds, so this must change together with the unit in
    // pj_get_timestamp.
    freq->u64 = 1000000000ULL;
    return PJ_SUCCESS;
}

pj_uint64_t pj_elapsed_nanosec(const pj_timestamp* start, const pj_timestamp* stop)
{
    // A stop before the start gives 0, since the unsigned subtraction would wrap to a huge value.
    return stop->u64 >= start->u64 ? stop->u64 - start->u64 : 0;
}
pj_uint64_t pj_elapsed_usec(const pj_timestamp* start, const pj_timestamp* stop) { return pj_elapsed_nanosec(start, stop) / 1000; }
pj_uint64_t pj_elapsed_msec(const pj_timestamp* start, const pj_timestamp* stop) { return pj_elapsed_nanosec(start, stop) / 1000000; }

// ---- threads -------------------------------------------------------------------------------------
pj_thread_desc::~pj_thread_desc()
{
    // The object was built in place by pj_thread_register, so its destructor is called by hand.
    // Only the calling thread's pointer can be cleared here, so the descriptor has to be destroyed
    // on the thread it registered and outlive that thread's use of its handle.
    if (used) {
        auto* t = std::launder(reinterpret_cast<pj_thread_t*>(storage));
        if (t_this == t)
            t_this = nullptr;
        t->~pj_thread_t();
    }
}

// The pool and the stack size are ignored: the object comes from the heap and must be given back
// through pj_thread_destroy.
pj_status_t pj_thread_create(pj_pool_t*, const char* name, pj_thread_proc proc, void* arg, size_t, unsigned flags,
                             pj_thread_t** thread)
{
    if (!proc || !thread)
        return PJ_EINVAL;
    auto* t = new (std::nothrow) pj_thread_t;
    if (!t)
        return PJ_ENOMEM;
    setName(t->obj_name, name, t);
    t->proc = proc;
    t->arg = arg;
    if (flags & PJ_THREAD_SUSPENDED)
        t->start_lock.lock();
    else
        t->started = true;
    try {
        // The new thread may be running before *thread is stored, so proc should get its handle
        // from pj_thread_this and not from the creator's variable.
        t->thread = std::thread(threadMain, t);
    } catch (const std::system_error& e) {
        if (flags & PJ_THREAD_SUSPENDED)
            t->start_lock.unlock();
        delete t;
        return PJ_STATUS_FROM_OS(e.code().value());
    }
    *thread = t;
    return PJ_SUCCESS;
}

pj_status_t pj_thread_resume(pj_thread_t* t)
{
    if (!t || t->foreign)
        return PJ_EINVAL;
    bool expected = false;
    // The exchange lets exactly one caller release the thread; a second resume, or one of a thread
    // not created suspended, gets PJ_EINVALIDOP.
    if (!t->started.compare_exchange_strong(expected, true))
        return PJ_EINVALIDOP;
    t->start_lock.unlock();
    return PJ_SUCCESS;
}

pj_status_t pj_thread_join(pj_thread_t* t)
{
    if (!t || t->foreign)
        return PJ_EINVAL;
    // A thread that was already joined counts as success, so joining and then destroying works.
    if (!t->thread.joinable())
        return PJ_SUCCESS;
    if (t->thread.get_id() == std::this_thread::get_id())
        return PJ_EINVALIDOP;
    // A thread still suspended would never end, so it is started first and its proc does run.
    if (!t->started)
        pj_thread_resume(t);
    t->thread.join();
    return PJ_SUCCESS;
}

pj_status_t pj_thread_destroy(pj_thread_t* t)
{
    if (!t || t->foreign)
        return PJ_EINVAL;
    // The join comes first because destroying a std::thread that is still joinable ends the
    // program. A thread that tries to destroy itself gets the join's error and keeps its object.
    pj_status_t st = pj_thread_join(t);
    if (st != PJ_SUCCESS)
        return st;
    delete t;
    return PJ_SUCCESS;
}

pj_status_t pj_thread_register(const char* name, pj_thread_desc& desc, pj_thread_t** thread)
{
    // Registering again returns the existing handle and leaves desc unused.
    if (t_this) {
        if (thread)
            *thread = t_this;
        return PJ_SUCCESS;
    }
    if (desc.used)
        return PJ_EEXISTS; // the storage already holds another thread
    auto* t = new (desc.storage) pj_thread_t;
    desc.used = true;
    t->foreign = true;
    t->started = true;
    t->native_id = std::this_thread::get_id();
    setName(t->obj_name, name, t);
    t_this = t;
    if (thread)
        *thread = t;
    return PJ_SUCCESS;
}

pj_bool_t pj_thread_is_registered() { return t_this != nullptr; }
pj_thread_t* pj_thread_this() { return t_this; }
const char* pj_thread_get_name(pj_thread_t* t) { return t ? t->obj_name : ""; }

pj_status_t pj_thread_sleep(unsigned msec)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(msec));
    return PJ_SUCCESS;
}

// ---- mutexes -------------------------------------------------------------------------------------
pj_status_t pj_mutex_create(pj_pool_t*, const char* name, int type, pj_mutex_t** mutex)
{
    if (!mutex)
        return PJ_EINVAL;
    auto* m = new (std::nothrow) pj_mutex_t;
    if (!m)
        return PJ_ENOMEM;
    // Any type other than PJ_MUTEX_RECURSE makes a simple mutex.
    m->type = type == PJ_MUTEX_RECURSE ? PJ_MUTEX_RECURSE : PJ_MUTEX_SIMPLE;
    setName(m->obj_name, name ? name : "mtx%p", m);
    *mutex = m;
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_create_simple(pj_pool_t* pool, const char* name, pj_mutex_t** mutex)
{
    return pj_mutex_create(pool, name, PJ_MUTEX_SIMPLE, mutex);
}

pj_status_t pj_mutex_create_recursive(pj_pool_t* pool, const char* name, pj_mutex_t** mutex)
{
    return pj_mutex_create(pool, name, PJ_MUTEX_RECURSE, mutex);
}

pj_status_t pj_mutex_lock(pj_mutex_t* m)
{
    if (!m)
        return PJ_EINVAL;
    if (m->type == PJ_MUTEX_RECURSE)
        m->recursive.lock();
    else
        m->simple.lock();
    // Owner and nesting are written only while the lock is held.
    m->owner = std::this_thread::get_id();
    ++m->nesting;
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_trylock(pj_mutex_t* m)
{
    if (!m)
        return PJ_EINVAL;
    bool ok = m->type == PJ_MUTEX_RECURSE ? m->recursive.try_lock() : m->simple.try_lock();
    if (!ok)
        return PJ_EBUSY;
    m->owner = std::this_thread::get_id();
    ++m->nesting;
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_unlock(pj_mutex_t* m)
{
    if (!m)
        return PJ_EINVAL;
    // The owner is compared first, so nesting is read only by the thread that holds the lock.
    if (m->owner.load() != std::this_thread::get_id() || m->nesting == 0)
        return PJ_EINVALIDOP;
    // The record is cleared before the release; afterwards it could wipe out the entry of the next
    // holder.
    if (--m->nesting == 0)
        m->owner = std::thread::id();
    if (m->type == PJ_MUTEX_RECURSE)
        m->recursive.unlock();
    else
        m->simple.unlock();
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_destroy(pj_mutex_t* m)
{
    if (!m)
        return PJ_EINVAL;
    // No thread may hold or wait for the mutex at this point.
    delete m;
    return PJ_SUCCESS;
}

pj_bool_t pj_mutex_is_locked(pj_mutex_t* m)
{
    // Tells whether the calling thread holds the mutex; one held by another thread gives PJ_FALSE.
    return m && m->owner.load() == std::this_thread::get_id() ? PJ_TRUE : PJ_FALSE;
}

namespace {
// Recursive, so a thread may enter again while inside, and must then leave as many times as it
// entered.
std::recursive_mutex& criticalSection()
{
    static std::recursive_mutex m;
    return m;
}
} // namespace

void pj_enter_critical_section() { criticalSection().lock(); }
void pj_leave_critical_section() { criticalSection().unlock(); }
