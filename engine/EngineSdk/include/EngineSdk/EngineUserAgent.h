#pragma once
// What the engine frame needs of the SIP user agent. The command handlers call only this interface, so
// that the frame runs on the real user agent or, in tests, on a fake one. The user agent reports back
// through EngineUserAgentObserver from any of its threads; the frame turns each report into an engine event.
#include "EngineSdk/EngineSdk.h"
#include "pj/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct EngineUaStartParam {
    bool use_sip_bin = false;
    std::vector<std::string> name_servers;  // empty: the system resolver
    std::string user_agent;
    std::string instance_id;
    bool standby = false;                   // engine mode 1: no transports
    std::string password_salt;              // appended to the password for the account password digest
};

// An outgoing MESSAGE. local_id travels with the request and comes back in its status report.
struct EngineUaIm {
    int local_id = 0;
    std::string to_number;                  // a user id, or "gp_" and a group id
    std::string content_type;
    std::string body;
    std::vector<std::string> ktrl_flags;    // "P-KTRL-Flag" values
};

struct EngineUaImStatus {
    int local_id = 0;
    int code = 0;                           // SIP status of the answer (or a local failure's)
    std::string reason;
    std::string message_tid;                // Call-ID followed by the CSeq number
    std::string server_time;                // the answer's "Timestamp" header, milliseconds
    std::string to_number;
    std::string content_type;
    std::string body;
};

struct EngineUaIncomingIm {
    std::string from_number;
    std::string to_number;
    std::string content_type;
    std::string body;
    std::string message_tid;
    std::string server_time;
};

struct EngineUaRegState {
    int code = 0;                           // SIP status; 700 for "too many registered contacts"
    std::string reason;
    int expires = 0;                        // 0 after an unregistration
    std::string content_type;               // body of a 2xx answer
    std::string body;
};

// Media and NAT settings of the accounts, from discovery.
struct EngineUaMediaSettings {
    int nat_strategy = -1;                  // 1: relay on, ICE off; 0: ICE on, relay off; other: unchanged
    std::string stun, turn, relay, pubaddr_relay;
};

class EngineUserAgentObserver {
public:
    virtual ~EngineUserAgentObserver() = default;
    virtual void onUaRegState(int acc_id, const EngineUaRegState& state) = 0;
    virtual void onUaIncomingIm(int acc_id, const EngineUaIncomingIm& im) = 0;
    virtual void onUaImStatus(int acc_id, const EngineUaImStatus& status) = 0;
};

class EngineUserAgent {
public:
    virtual ~EngineUserAgent() = default;
    // Creates and starts the user agent (the engine's base library is already running).
    virtual pj_status_t start(const EngineUaStartParam& param, EngineUserAgentObserver* observer) = 0;
    virtual void destroy() = 0;
    // Adds the account as the default account; registration waits for the edge proxy.
    virtual pj_status_t addAccount(const EngineSdkAccountConfiguration& cfg, int* acc_id) = 0;
    // Unregisters and removes the account.
    virtual pj_status_t delAccount(int acc_id) = 0;
    virtual pj_status_t forceReg(int acc_id) = 0;
    virtual pj_status_t sendIm(int acc_id, const EngineUaIm& im) = 0;
    // Installs "sip:host:port;transport=tcp" as the first outbound proxy.
    virtual void setOutboundProxy(const std::string& uri) = 0;
    virtual void setEdgeProxyKnown(bool known) = 0;
    virtual void setUseSipBin(bool on) = 0;
    // The "P-Ext-Token" value added to outgoing requests; empty: none.
    virtual void setExtTokenHeader(const std::string& value) = 0;
    virtual void applyMediaSettings(const EngineUaMediaSettings& settings) = 0;
};

// The user agent EngineSdk_EngineInit creates: the pjsua user agent unless another factory is set. With the
// factory cleared (null) the engine does not start.
using EngineUserAgentFactory = std::function<std::unique_ptr<EngineUserAgent>()>;
void EngineSdk_SetUserAgentFactory(EngineUserAgentFactory factory);
