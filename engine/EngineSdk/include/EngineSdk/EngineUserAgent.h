#pragma once
// What the engine frame needs of the SIP user agent. The command handlers call only this interface, so
// that the frame runs on the real user agent or, in tests, on a fake one. The user agent reports back
// through EngineUserAgentObserver from any of its threads; the frame turns each report into an engine event.
#include "EngineSdk/EngineSdk.h"
#include "pjlib/types.h"
#include "pjsua/pjsua_call.h"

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
    bool plain_password = false;            // an account given only a password authenticates with it as it is
                                            // (engine JSON "password_credential" 1)
    int log_level = 4;                      // the engine log's level, applied by the user agent's start
    std::string audio_device = "default";   // the media engine's sound (engine JSON "audio_device")
    std::string config_dir;                 // the folder of the engine JSON file (the media engine's "config.xml")
    unsigned rx_drop_pct = 0;               // received media packets dropped, in % (engine JSON "media_rx_drop_pct")
    int use_srtp = 0;                       // the accounts' SRTP use (engine JSON "use_srtp")
    bool video_fec = false;                 // video packets inside RED with parity packets (engine JSON "video_fec")
    bool video_nack = true;                 // lost video packets asked for again (engine JSON "video_nack")
    bool video_pacing = true;               // video packets through the paced sender (engine JSON "video_pacing")
    unsigned relay_port = 8080;             // the relays' port (engine JSON "relay_port")
    unsigned relay_proto = 0;               // relay sessions over 0 UDP, 1 TCP (engine JSON "relay_proto")
    std::string test_media_allow;           // media address filter of tests (engine JSON "test_media_allow")
    std::string turn_user, turn_password;   // the TURN credential (engine JSON "turn_user", "turn_password")
    unsigned turn_proto = 0;                // TURN over 0 UDP, 1 TCP (engine JSON "turn_proto")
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
    std::string gslb_server;                // the discovery service ("host:port"), asked for relay paths
};

// An outgoing call.
struct EngineUaCall {
    std::string to_number;
    pjsua_call_setting setting;
    std::vector<std::string> ktrl_flags;    // further "P-KTRL-Flag" values ("nowakeup" after a wake-up notify)
};

// A change of a call's INVITE session state.
struct EngineUaCallState {
    int call_id = -1;
    int inv_state = 0;                      // pjsip_inv_state
    int code = 0;                           // the call's last status code
    std::string reason;                     // and its text
    bool peer_final = false;                // DISCONNECTED by the peer's final response (not a local timer)
    std::string sip_call_id;
};

// An incoming INVITE the user agent accepted (answered 100, not yet ringing).
struct EngineUaIncomingCall {
    int call_id = -1;
    std::string from_number;
    std::string to_number;
    std::string sip_call_id;
    bool video = false;                     // the offer carries a main video line
    bool random_call = false;               // the INVITE's P-KTRL-Flag names "randomcall"
};

// Engine events of the media-change notifications of an unanswered incoming any-channel call.
constexpr int ENGINE_EVENT_MEDIA_CHANGED_UPDATE = 8208;     // an UPDATE from the peer completed
constexpr int ENGINE_EVENT_MEDIA_CHANGED_UPDATE_OK = 8209;  // our UPDATE got its "ChangedMedia" answer

class EngineUserAgentObserver {
public:
    virtual ~EngineUserAgentObserver() = default;
    virtual void onUaRegState(int acc_id, const EngineUaRegState& state) = 0;
    virtual void onUaIncomingIm(int acc_id, const EngineUaIncomingIm& im) = 0;
    virtual void onUaImStatus(int acc_id, const EngineUaImStatus& status) = 0;
    virtual void onUaIncomingCall(int acc_id, const EngineUaIncomingCall& call) = 0;
    virtual void onUaCallState(const EngineUaCallState& state) = 0;
    // An INFO "application/app_info+json" received on the call (already answered 200).
    virtual void onUaCallAppInfo(int call_id, const std::string& body) = 0;
    // The wait for a callee's wake-up ended (the user parts of the call's From and To, and its Call-ID).
    virtual void onUaWaitWakeupTimeout(const std::string& local_user, const std::string& remote_user,
                                       const std::string& sip_call_id) = 0;
    // ENGINE_EVENT_MEDIA_CHANGED_UPDATE or ENGINE_EVENT_MEDIA_CHANGED_UPDATE_OK.
    virtual void onUaCallMediaChanged(int call_id, int event) = 0;
    // The audio path's network quality level of the running call.
    virtual void onUaNetworkIndication(int level) = 0;
    // The one-second figures of a call's video stream: decoded pictures per second and decoded kbit/s.
    virtual void onUaVideoRates(int call_id, int fps, int kbps) { (void)call_id, (void)fps, (void)kbps; }
    // A call's data stream is made and attached to its transport: sends on the data channel can go from now.
    virtual void onUaDataChannelReady(int call_id) { (void)call_id; }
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

    // ---- calls (ids are the user agent's call ids) ----
    virtual pj_status_t makeCall(int acc_id, const EngineUaCall& call, int* call_id) = 0;
    // code 180 rings; 200 answers with the setting (null: the call's own).
    virtual pj_status_t answerCall(int call_id, int code, const pjsua_call_setting* setting) = 0;
    // code 0: the default for the call's state; reason may be empty.
    virtual pj_status_t hangupCall(int call_id, int code, const std::string& reason) = 0;
    // An UPDATE with a new offer after taking the audio and video switches from the setting; options 1
    // marks it "ChangedMedia".
    virtual pj_status_t updateCallMedia(int call_id, const pjsua_call_setting& setting, unsigned options) = 0;
    virtual pj_status_t sendAppInfo(int call_id, const std::string& body) = 0;
    // Ends a caller's call that waits for the callee's wake-up without reporting its end, with the given
    // "Reason" header value; PJ_EINVALIDOP when the call is not waiting.
    virtual pj_status_t clearWakeupWait(int call_id, const std::string& reason_header) = 0;
    // The network changed: calls end, the accounts unregister and the transports are made again (with
    // network_up false, name lookups in progress are dropped too). Registration then waits for
    // discovery. Runs on the engine's event thread and may block it for the unregistration wait.
    virtual void networkChanged(bool /*network_up*/) {}
};

// The user agent EngineSdk_EngineInit creates: the pjsua user agent unless another factory is set. With the
// factory cleared (null) the engine does not start.
using EngineUserAgentFactory = std::function<std::unique_ptr<EngineUserAgent>()>;
void EngineSdk_SetUserAgentFactory(EngineUserAgentFactory factory);
