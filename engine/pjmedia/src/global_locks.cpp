/*
 * Defines process-wide lock, transport and list pointers, null at start, and an atomic readiness
 * counter.
 */
#include "pjmedia/global_locks.h"

pj_mutex_t* gb_au_tp_lock = nullptr;
pj_mutex_t* gb_vids_tp_lock = nullptr;
pj_mutex_t* tbuf_opkey_lock = nullptr;
pjmedia_transport* gb_au_tp = nullptr;
void* gb_vids = nullptr;
std::list<op_key*>* tbuf_opkey_list = nullptr;
std::atomic<int> vid_transport_ready{0};
