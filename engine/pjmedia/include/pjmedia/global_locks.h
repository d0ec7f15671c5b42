#pragma once
// Process-wide media state shared by the user agent's media set-up and the paced video sender.
// The user agent creates the three locks when its media subsystem starts and destroys them when it
// stops; each is a simple (non-recursive) mutex and no code holds two of them at once.
//   gb_au_tp_lock   - guards gb_au_tp, the media transport of the current audio stream
//   gb_vids_tp_lock - guards gb_vids, the current video stream
//   tbuf_opkey_lock - guards tbuf_opkey_list, the pending send operation keys of the paced sender
// vid_transport_ready is 1 while the current video line's media path can carry video; the video
// encoder sends pictures only then.
#include "pjlib/os.h"
#include "pjmedia/transport.h"

#include <atomic>
#include <list>

struct op_key;

extern pj_mutex_t* gb_au_tp_lock;
extern pj_mutex_t* gb_vids_tp_lock;
extern pj_mutex_t* tbuf_opkey_lock;
extern pjmedia_transport* gb_au_tp;
extern void* gb_vids;
extern std::list<op_key*>* tbuf_opkey_list;
extern std::atomic<int> vid_transport_ready;
