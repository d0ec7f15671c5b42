// Audio side of the user agent. The voice path of the media pipeline plugs in here; until then a
// call's audio line has a transport and a negotiated description but no stream.
#include "pjsua_call_rec.h"

namespace pjsua_detail {

pj_status_t aud_subsys_init() { return PJ_SUCCESS; }
pj_status_t aud_subsys_start() { return PJ_SUCCESS; }
pj_status_t aud_subsys_destroy() { return PJ_SUCCESS; }
void aud_stop_stream(CallMedia* m) { m->aud_stream = nullptr; }

} // namespace pjsua_detail
