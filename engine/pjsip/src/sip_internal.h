#pragma once
// What the stack's own files share about the endpoint and the transport manager.
#include "pjsip/sip_endpoint.h"

#include <asio.hpp>

asio::io_context& pjsip_endpt_io(pjsip_endpoint* endpt);
// Runs the endpoint's transmit hooks (modules) for tdata; a non-zero status stops the send.
pj_status_t pjsip_endpt_on_tx(pjsip_endpoint* endpt, pjsip_tx_data* tdata);
// Picks the next hop and transport of a request and fills its top Via (transport, sent-by, rport,
// a new branch when it has none).
pj_status_t pjsip_endpt_prepare_request(pjsip_endpoint* endpt, pjsip_tx_data* tdata, pjsip_transport** tp,
                                        pj_sockaddr_in* dst);
