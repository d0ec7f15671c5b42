#pragma once
// What the dialog and the user-agent layer share.
#include "pjsip/sip_dialog.h"

// The dialog and server transaction a received message was dispatched with (kept in the message's
// pool, under the user-agent layer's module slot).
struct sip_rdata_dlg_info {
    pjsip_dialog* dlg = nullptr;
    pjsip_transaction* tsx = nullptr;
};
void sip_rdata_set(pjsip_rx_data* rdata, pjsip_dialog* dlg, pjsip_transaction* tsx);
sip_rdata_dlg_info sip_rdata_get(pjsip_rx_data* rdata);

inline void sip_dlg_mark_used(pjsip_dialog* dlg) { dlg->in_use = true; }
inline bool sip_dlg_is_used(const pjsip_dialog* dlg) { return dlg->in_use; }

// Called by the user-agent layer with the dialog found for a message or transaction.
void sip_dlg_on_rx_request(pjsip_dialog* dlg, pjsip_rx_data* rdata);
void sip_dlg_on_tsx_state(pjsip_dialog* dlg, pjsip_transaction* tsx, pjsip_event* e);
void sip_dlg_on_stray_response(pjsip_dialog* dlg, pjsip_rx_data* rdata);
void sip_dlg_free(pjsip_dialog* dlg);
