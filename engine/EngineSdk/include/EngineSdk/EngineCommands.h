#pragma once
// Pieces of the command layer that are pure functions of their input (used by the handlers, and by tests).
#include "EngineSdk/EngineSdk.h"

#include <string>
#include <vector>

namespace enginesdk {

// CPU fields outside their ranges take their fallbacks (cores 1..6 else 1, MHz 800..5000 else 800,
// MIPS 1..1000 else 500); the DNS server is dropped outside DNS modes 0 and 2.
void validate_configuration(EngineSdkEngineConfiguration* cfg);

// The "P-Ext-Token" value: r="<realm>", t="<token>".
std::string ext_token_value(const std::string& token, const std::string& realm);

// "P-KTRL-Flag" values of a MESSAGE by its context value: 1 "MsgInSession", 2 "MsgInDialog", else none.
std::vector<std::string> im_send_flags(int context);

// The SIP network-type code (0..7) of an engine network type.
int sip_net_type(int engine_net_type);

// The outbound proxy URI of an edge proxy "host:port", or empty for anything else.
std::string edge_proxy_uri(const std::string& host_port);

} // namespace enginesdk
