// Video channels of the user agent.
#include "pjsua_call_rec.h"

namespace pjsua_detail {

pj_status_t vid_subsys_init() { return PJ_SUCCESS; }
pj_status_t vid_subsys_start() { return PJ_SUCCESS; }
pj_status_t vid_subsys_destroy() { return PJ_SUCCESS; }
void vid_stop_stream(CallMedia* m) { m->vid_stream = nullptr; }

} // namespace pjsua_detail
