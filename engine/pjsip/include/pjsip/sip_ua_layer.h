#pragma once
// The user-agent layer: one module per endpoint (priority after the transaction layer) that keeps
// the table of dialogs and hands them what belongs to them:
//   - requests carrying a To tag are matched by Call-ID and local tag; an unknown dialog gets 481
//     (an ACK is dropped); a request with a CSeq below the last one seen gets 500;
//   - a CANCEL is given to the dialog of the INVITE transaction it targets;
//   - events of the dialogs' transactions, and responses that no transaction took (2xx
//     retransmissions of an INVITE), go to the dialog and its usages.
// Requests that create dialogs (no To tag) pass on to the application modules.
#include "pjsip/sip_dialog.h"

#include <string>

struct pjsip_user_agent {
    pjsip_module mod; // the layer's module ("mod-ua")
    pjsip_endpoint* endpt = nullptr;
};

// Registers the user-agent layer with the endpoint (once per endpoint).
pj_status_t pjsip_ua_init_module(pjsip_endpoint* endpt, pjsip_user_agent** p_ua = nullptr);
// The layer of an endpoint, or null.
pjsip_user_agent* pjsip_ua_instance(pjsip_endpoint* endpt);
pjsip_endpoint* pjsip_ua_get_endpt(pjsip_user_agent* ua);
// Unregisters the layer; dialogs still alive are destroyed.
void pjsip_ua_destroy(pjsip_endpoint* endpt);
unsigned pjsip_ua_get_dlg_count(pjsip_user_agent* ua);

// The dialog with the Call-ID and local tag (null: none); with lock, it comes locked.
pjsip_dialog* pjsip_ua_find_dialog(pjsip_user_agent* ua, std::string_view call_id, std::string_view local_tag,
                                   bool lock);

// Used by the dialog itself.
pj_status_t pjsip_ua_register_dlg(pjsip_user_agent* ua, pjsip_dialog* dlg);
pj_status_t pjsip_ua_unregister_dlg(pjsip_user_agent* ua, pjsip_dialog* dlg);
