#pragma once
// Pieces of the command layer that are pure functions of their input (used by the handlers, and by tests).
#include "EngineSdk/EngineSdk.h"
#include "pjsua/pjsua_call.h"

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

// The user agent's call setting of a call: audio from the engine's audio switch and the configuration,
// one (role, enabled) pair per video channel the engine supports (main first, then slides, then the data
// channel), the auto-answer request when 1 or more, and the random-call flag.
pjsua_call_setting call_setting(const EngineSdkCallConfiguration& call, const EngineSdkEngineConfiguration& engine);

// The engine call state to report for an INVITE session state, or -1 when the change is not reported
// (an incoming call is reported once, as 1, when it arrives; CONNECTING is not reported).
int call_state_of(int inv_state, bool outgoing);

// How a call ended, from what the user agent knows when it reports DISCONNECTED.
struct CallEnd {
    int code = 0;              // the call's last status code
    std::string reason;        // its text
    bool outgoing = false;
    bool connected = false;    // the call had been connected
    bool local_end = false;    // ended by EngineSdk_EndCall
    bool peer_final = false;   // the code came in the peer's final response
    bool wakeup_timeout = false; // the wait for the callee's wake-up ran out
};
int call_end_reason(const CallEnd& end);

// The "Call-ID" named by a wake-up notify body {"callId": "..."}; empty when the body is not such an object.
std::string ktrl_notify_call_id(const std::string& body);

} // namespace enginesdk
