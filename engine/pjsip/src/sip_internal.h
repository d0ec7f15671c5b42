#pragma once
// What the stack's own files share about the endpoint and the transport manager.
#include "pjsip/sip_endpoint.h"

#include <asio.hpp>

asio::io_context& pjsip_endpt_io(pjsip_endpoint* endpt);
// Runs the endpoint's transmit hooks (modules) for tdata; a non-zero status stops the send.
pj_status_t pjsip_endpt_on_tx(pjsip_endpoint* endpt, pjsip_tx_data* tdata);
// Gives a request its top Via (with a new branch when it has none), picks the next hop and, when
// that is an address, the transport, and fills the Via's transport and sent-by. PJ_EPENDING when the
// next hop (hop) is a name: resolve it, then call pjsip_endpt_prepare_request_to.
pj_status_t pjsip_endpt_prepare_request(pjsip_endpoint* endpt, pjsip_tx_data* tdata, pjsip_transport** tp,
                                        pj_sockaddr_in* dst, pjsip_host_info* hop);
// The transport of the type to dst for the request, and its top Via filled for that transport.
pj_status_t pjsip_endpt_prepare_request_to(pjsip_endpoint* endpt, pjsip_tx_data* tdata, pjsip_transport_type_e type,
                                           const pj_sockaddr_in& dst, pjsip_transport** tp);
// Sends a prepared request over tp; a result known at once reaches cb before this returns.
pj_status_t pjsip_endpt_send_prepared(pjsip_transport* tp, pjsip_tx_data* tdata, const pj_sockaddr_in& dst,
                                      void* token, pjsip_tp_send_callback cb);
