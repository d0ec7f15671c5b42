#pragma once
// Sending a request through a client transaction and hearing about its final outcome once: the
// final response, a time-out (the transaction's own, or the caller's shorter one) or a transport
// error.
//
// Threads: the callback runs on the thread that ended the transaction (a worker thread handling
// events) after it has released the transaction's lock (pjsip_tsx_run_unlocked), exactly once per
// successful send; the event's transaction stays readable during the call.
#include "pjsip/sip_transaction.h"

#include <atomic>

using pjsip_send_callback = void (*)(void* token, pjsip_event* event);

// Sends tdata's request statefully. timeout_ms > 0 ends the transaction with 408 after that long
// (reported as a timer event, like the transaction's own time-out); 0 keeps timer B/F. When p_tsx
// is given, the transaction is stored there before the request leaves, so a fast answer can be
// matched to it. The reference on tdata passes to the transaction. When the send fails, the
// callback is never called and the status is returned.
pj_status_t pjsip_endpt_send_request(pjsip_endpoint* endpt, pjsip_tx_data* tdata, long timeout_ms, void* token,
                                     pjsip_send_callback cb,
                                     std::atomic<pjsip_transaction*>* p_tsx = nullptr);
