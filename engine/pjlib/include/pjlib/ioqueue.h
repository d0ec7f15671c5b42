#pragma once
// Asynchronous operation keys. A send that cannot finish at once returns PJ_EPENDING and keeps its
// key pending until the transport completes it; completion clears "pending" and calls the key's
// callback with the bytes sent (or a negative status) on the thread that finished the send.
#include "pjlib/errno.h"

#include <atomic>

struct pj_ioqueue_key_t;
struct pj_ioqueue_op_key_t;
using pj_ioqueue_op_key_cb = void (*)(pj_ioqueue_op_key_t* op_key, pj_ssize_t bytes_or_status);

struct pj_ioqueue_op_key_t {
    void* activesock_data = nullptr;
    void* user_data = nullptr;
    pj_ioqueue_op_key_cb on_complete = nullptr;
    std::atomic<bool> pending{false};
};

inline void pj_ioqueue_op_key_init(pj_ioqueue_op_key_t* key, pj_size_t)
{
    key->activesock_data = nullptr;
    key->user_data = nullptr;
    key->on_complete = nullptr;
    key->pending = false;
}

inline pj_bool_t pj_ioqueue_is_pending(pj_ioqueue_key_t*, pj_ioqueue_op_key_t* key)
{
    return key->pending.load() ? PJ_TRUE : PJ_FALSE;
}

// Used by the code that performs the operation: marks the key pending; PJ_EBUSY when it already is.
inline pj_status_t pj_ioqueue_op_key_start(pj_ioqueue_op_key_t* key)
{
    bool expected = false;
    return key->pending.compare_exchange_strong(expected, true) ? PJ_SUCCESS : PJ_EBUSY;
}

// Finishes a pending operation: clears "pending", then calls the completion callback.
inline void pj_ioqueue_op_key_complete(pj_ioqueue_op_key_t* key, pj_ssize_t bytes_or_status)
{
    key->pending = false;
    if (key->on_complete)
        key->on_complete(key, bytes_or_status);
}
