#pragma once
// The engine's SIP user agent: one process-wide instance with its endpoint, transports, worker
// threads, accounts (registration through pjsip_regc) and the pager (MESSAGE). Calls plug in later
// through the same lock, callback table and account list.
//
// Threads and locks: the worker threads poll the endpoint (sockets and timers); callbacks run on
// them, or on the scanner's thread for the port scan, never with the user-agent lock held. Every
// operation takes the user-agent lock ("pjsua") first; the order is user agent, then dialog, then
// transaction.
//
// Logging: the message logger writes each SIP message sent or received to the engine log (its text
// only while the binary switch is off, with credential values and bodies redacted) and a one-line
// summary to the engine event log.
#include "pjsip/sip_auth.h"
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_reg.h"
#include "pjsip/sip_transaction.h"
#include "pjmedia-sdp/sdp.h"
#include "pjsua/pjsua_call.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class pjmedia_transport;

using pjsua_acc_id = int;
using pjsua_call_id = int;
using pjsua_transport_id = int;
using pjsua_vid_win_id = int;

class pjmedia_vid_stream;
class pjmedia_dat_stream;
class pjmedia_port;
struct pjmedia_vid_bi_info;
struct pjsua_aud_bi_info;

constexpr int PJSUA_INVALID_ID = -1;
constexpr int PJSUA_MAX_ACC = 10;
constexpr const char* PJSUA_ENGINE_VERSION = "2.7.1";
// The registrar refused: the account has too many registered contacts.
constexpr int PJSUA_REG_STATUS_TOO_MANY_CONTACTS = 700;

enum pjsua_state { PJSUA_STATE_NULL, PJSUA_STATE_CREATED, PJSUA_STATE_INIT, PJSUA_STATE_STARTING, PJSUA_STATE_RUNNING,
                   PJSUA_STATE_CLOSING };

// Registration result handed to on_reg_state2: the client's parameter, then the 2xx body.
struct pjsua_reg_info {
    pjsip_regc_cbparam* cbparam = nullptr;
    std::string content_type; // "type/subtype" of a received 2xx body (at most 255 characters), else empty
    std::string body;
};

struct pjsua_callback {
    // Registration state (worker thread).
    void (*on_reg_state2)(pjsua_acc_id acc_id, pjsua_reg_info* info) = nullptr;
    // An incoming MESSAGE, already answered 200 (worker thread).
    void (*on_pager2)(pjsua_call_id call_id, const std::string& from, const std::string& to,
                      const std::string& contact, const std::string& mime_type, const std::string& body,
                      pjsip_rx_data* rdata, pjsua_acc_id acc_id) = nullptr;
    // The outcome of pjsua_im_send: the final answer (rdata) or a local failure (rdata null).
    void (*on_pager_status2)(pjsua_call_id call_id, const std::string& to, const std::string& body, void* user_data,
                             int status, const std::string& reason, pjsip_tx_data* tdata, pjsip_rx_data* rdata,
                             pjsua_acc_id acc_id) = nullptr;

    // ---- calls (worker and timer threads, the call's dialog locked) ----
    // The call's INVITE session changed state (e: the event, may be null).
    void (*on_call_state)(pjsua_call_id call_id, pjsip_event* e) = nullptr;
    // A new incoming call, already answered 100; answer it with pjsua_call_answer*. Without this
    // callback the call is refused 480.
    void (*on_incoming_call)(pjsua_acc_id acc_id, pjsua_call_id call_id, pjsip_rx_data* rdata) = nullptr;
    // The call's media changed after a negotiation.
    void (*on_call_media_state)(pjsua_call_id call_id) = nullptr;
    // INFO "application/app_info+json" received (already answered 200): the body as text, then as
    // pointer and length.
    void (*on_call_rx_app_info)(pjsua_call_id call_id, const char* body) = nullptr;
    void (*on_call_rx_app_info2)(pjsua_call_id call_id, const char* body, unsigned len) = nullptr;
    // A media-control INFO asked to pause (0) or resume (1) the decoder.
    void (*on_call_media_control)(pjsua_call_id call_id, int op) = nullptr;
    // An offer/answer negotiation failed: called with phase 0 and then 1.
    void (*on_call_sdp_neg_failed)(pjsua_call_id call_id, int phase, int value) = nullptr;
    // The wait for a sleeping callee's wake-up ended: the user parts of the local and remote URIs
    // (null when the URI is not a SIP URI) and the Call-ID.
    void (*on_wait_wakeup_timeout)(const char* local_user, const char* remote_user, const char* call_id) = nullptr;
    // The final response to an INFO sent with pjsua_call_send_request.
    void (*on_call_info_status)(pjsua_call_id call_id, const std::string& to, const std::string& body,
                                void* user_data, int status, const std::string& reason) = nullptr;
    // An UPDATE received during an unanswered incoming any-channel call completed.
    void (*on_call_media_changed_update)(pjsua_call_id call_id) = nullptr;
    // An UPDATE sent during an unanswered incoming any-channel call got a final "ChangedMedia" answer.
    void (*on_call_media_changed_update_ok)(pjsua_call_id call_id) = nullptr;
    // The audio path's network indication level (0..3).
    void (*on_network_indication)(int level) = nullptr;
    // The voice path's media transport changed its path (events 1..3) or ended its channel (event 5),
    // from the transport's receive thread; the result goes back to the transport.
    int (*on_call_channel_type)(pjsua_call_id call_id, int event) = nullptr;
    int (*on_call_channel_end)(pjsua_call_id call_id) = nullptr;
    // The periodic audio statistics of the call in progress (the endpoint's timer thread).
    void (*on_aud_bi_info)(pjsua_call_id call_id, const pjsua_aud_bi_info* info) = nullptr;
    // ---- media set-up (none installed by the engine) ----
    // A media line's transport changed state (info: media index, new state, status 0).
    void (*on_call_media_transport_state)(pjsua_call_id call_id, const pjsua_med_tp_state_info* info) = nullptr;
    // The local offer or answer was built (rem_sdp null for an offer).
    void (*on_call_sdp_created)(pjsua_call_id call_id, pjmedia_sdp_session* sdp, pj_pool_t* pool,
                                const pjmedia_sdp_session* rem_sdp) = nullptr;
    // The application may wrap a new media transport: returns the transport to use (base_tp or a
    // new one that then owns base_tp).
    pjmedia_transport* (*on_create_media_transport)(pjsua_call_id call_id, unsigned media_idx,
                                                    pjmedia_transport* base_tp, unsigned flags) = nullptr;

    // ---- video channels ----
    // (on_call_sdp_neg_failed also gets (call, 0 audio / 1 video, 1) after a failed media step and
    // (call, code 2..6, level) for a video stream's network indication.)
    // A video stream's decoding side (slot 10) or capture side (slot 15) was set up, on window wid
    // (SIP worker).
    void (*on_vid_dec_stream_created)(pjsua_call_id call_id, pjmedia_vid_stream* strm, unsigned med_idx,
                                      pjsua_vid_win_id wid, const pjmedia_port* port) = nullptr;
    void (*on_vid_enc_stream_created)(pjsua_call_id call_id, pjmedia_vid_stream* strm, unsigned med_idx,
                                      pjsua_vid_win_id wid, const pjmedia_port* port) = nullptr;
    // The data channel of the pseudo role is ready (slot 16, SIP worker).
    void (*on_dat_channel_ready)(pjsua_call_id call_id, pjmedia_dat_stream* strm) = nullptr;
    // Three stream events (slots 61 to 63) and the bit-rate statistics (slot 67), from media threads.
    void (*on_vid_stream_event1)(pjsua_call_id call_id, unsigned med_idx, int value) = nullptr;
    void (*on_vid_stream_event2)(pjsua_call_id call_id, unsigned med_idx, int value) = nullptr;
    void (*on_vid_stream_event3)(pjsua_call_id call_id, unsigned med_idx, int value) = nullptr;
    void (*on_vid_bi_info)(pjsua_call_id call_id, const pjmedia_vid_bi_info* info) = nullptr;
    // A render port showed its first decoded frame (called with 0); the engine installs none.
    void (*on_first_frame)(int value) = nullptr;
};

struct pjsua_config {
    unsigned max_calls = 1;                   // call slots in use, at most PJSUA_MAX_CALLS
    unsigned thread_cnt = 1;                  // worker threads (0: the caller polls pjsua_handle_events)
    std::vector<std::string> nameserver;      // IPv4 literals only; anything else fails the start
    std::vector<std::string> outbound_proxy;  // "sip:host:port;transport=tcp"
    std::string user_agent;
    bool force_lr = true;
    pjsua_callback cb;
    // Service additions.
    std::uint32_t use_sip_bin = 0;            // 1: the process speaks binary SIP
    std::string forced_relay_path;            // overrides every call's relay path
};

struct pjsua_logging_config {
    bool msg_logging = true;
    unsigned level = 4;
    unsigned console_level = 4;
};

struct pjsua_media_config;

void pjsua_config_default(pjsua_config* cfg);
void pjsua_logging_config_default(pjsua_logging_config* cfg);

// flags bit 0: the base library is already initialised by the caller.
pj_status_t pjsua_create2(unsigned flags);
pj_status_t pjsua_init(const pjsua_config* cfg, const pjsua_logging_config* log_cfg, const pjsua_media_config* media_cfg);
pj_status_t pjsua_start();
// Unregisters the accounts (waiting for the answers up to their unregistration time-out), stops the
// threads and frees everything.
pj_status_t pjsua_destroy();
pjsua_state pjsua_get_state();
pjsip_endpoint* pjsua_get_pjsip_endpt();
// Polls the endpoint once for up to msec (for callers without worker threads, and tests).
int pjsua_handle_events(unsigned msec);

// An audio device as the audio device subsystem (PortAudio) lists it.
struct pjmedia_aud_dev_info {
    std::string name;
    std::string driver;  // the host API it belongs to
    unsigned input_count = 0;   // capture channels
    unsigned output_count = 0;  // playback channels
    unsigned default_samples_per_sec = 0;
};

// Fills info with the first min(*count, number of audio devices) devices, in the subsystem's order, and sets
// *count to how many were filled. PJ_EINVAL when info is null while *count is not 0, or count is null.
// The first call initialises PortAudio, which probes the sound system: no call path depends on it.
pj_status_t pjsua_aud_enum_devs(pjmedia_aud_dev_info info[], unsigned* count);

// The user-agent lock.
void PJSUA_LOCK();
void PJSUA_UNLOCK();

// The account password digest (see pjsip_auth_create_password_digest).
pj_status_t pjsua_create_password_digest(std::string* digest, std::string_view password);

// ---- transports ----------------------------------------------------------------------------------
struct pjsua_transport_config {
    unsigned port = 0;           // 0: any (media: the first RTP port tried, 0 for 40000)
    std::string bound_addr;      // IPv4 literal; empty: 0.0.0.0
    std::string public_addr;     // media: the address announced in place of the bound one; empty: none
    int qos_type = 0;            // media: traffic class asked for the RTP and RTCP sockets (0: none; not applied yet)
};
// Starts a listener (TCP) or socket (UDP); kept in the list the transport recovery makes again.
pj_status_t pjsua_transport_create(pjsip_transport_type_e type, const pjsua_transport_config* cfg,
                                   pjsua_transport_id* p_id);

// ---- media ---------------------------------------------------------------------------------------
// Media settings of the user agent (copied and normalised at pjsua_init).
struct pjsua_media_config {
    pjsua_transport_config rtp_cfg;  // RTP port (RTCP is port + 1), bound and public address, QoS
    unsigned tx_drop_pct = 0;        // loss simulation of every new media transport, 0..100
    unsigned rx_drop_pct = 0;
    int nat_type_in_sdp = 1;         // "X-nat": 0 none, 1 the type's number, 2 number and name
    // Jitter buffer of the video streams in ms (-1: the stream's default).
    int jb_init = -1;
    int jb_min_pre = -1;
    int jb_max_pre = -1;
    int jb_max = -1;
    // Relay and TURN servers and the TURN credential, copied for the transports.
    std::string turn_server;          // "host[:port]"
    std::string turn_username;
    std::string turn_password;
    std::string pub_relay_server;     // public-address relay server "host[:port]"
};

// Relay settings of the calls, from discovery and the engine's settings.
struct pjsua_relay_settings {
    bool enabled = false;        // the relay strategy: every new media line gets a relay transport
    std::string relay;           // "host[:port]": the relay
    std::string pubaddr_relay;   // "host[:port]": the public-address server (empty: the relay)
    std::string gslb_server;     // "host:port": the discovery service, asked for relay paths
    unsigned relay_port = 8080;  // the relays' port where a path names only addresses
    int proto = 0;               // relay sessions over 0 UDP, 1 TCP
};
void pjsua_media_set_relay_settings(const pjsua_relay_settings& s);
pjsua_relay_settings pjsua_media_get_relay_settings();

// ICE settings of the calls, from discovery and the engine's settings. The TURN credential is the media
// configuration's (turn_username, turn_password).
struct pjsua_ice_settings {
    bool enabled = false;        // the ICE strategy: every new media line (relay off) gets an ICE transport
    std::string stun;            // "a.b.c.d[:port]" (3478 by default); empty: no server-reflexive candidates
    std::string turn;            // "a.b.c.d[:port]" (3479 by default); empty: no relayed candidates
    int turn_proto = 0;          // TURN over 0 UDP, 1 TCP
};
void pjsua_media_set_ice_settings(const pjsua_ice_settings& s);
pjsua_ice_settings pjsua_media_get_ice_settings();

// Whether the current video line's media path can carry video (the video encoder reads it).
int pjsua_media_is_video_path_ready();
// Switches the bit-rate controller's periodic status line (the discovery answer's upload-log flag).
void pjsua_media_set_bitctrl_log(int flag);
// Splits a TURN server text "host[:port]": port 0 without ":", PJ_EINVAL for a port outside 1..65535
// or an empty host.
pj_status_t pjsua_media_parse_turn_server(std::string_view text, std::string* host, unsigned* port);

// ---- network change ------------------------------------------------------------------------------
// The three operations below are for the thread that drives the user agent (the engine's event
// thread): never from a callback or a worker thread (PJ_EINVALIDOP), never with the user-agent lock held.
//
// Lets go of the transports after a network change: ends the calls, unregisters the registered
// accounts, waits for the answers (50 ms steps, up to the longest unregistration time-out of those
// sent, and one second in all at least), then destroys the endpoint's transport manager with its
// listeners and connections. The accounts stay; they register again when asked (discovery forces it).
pj_status_t pjsua_release_transport();
// A new transport manager with the listeners pjsua_transport_create made (same address and port; 0
// picks a new port), the transport state handling and the engine's keep-alive interval. On failure the
// endpoint may lack a transport manager or a listener: nothing can be sent until a later recovery.
pj_status_t pjsua_recover_transport();
// DNS off: destroys the endpoint's resolver; lookups in progress fail with PJ_ECANCELLED.
pj_status_t pjsua_switch_dns_off();
// How the unregistration waits pass: by default the endpoint is polled (no worker threads) or the
// thread sleeps (the workers poll). Tests hand in a step of their manual clock; null restores it.
void pjsua_set_busy_sleep(std::function<void(unsigned msec)> fn);

// ---- service control ----------------------------------------------------------------------------
// Flips the process-wide binary SIP switch.
void pjsua_ktrl_set_use_sip_bin(bool on);
// Discovery installed the edge proxy (1) or starts again (0); registration waits while it is 0.
void pjsua_ktrl_set_edge_proxy_known(int known);
int pjsua_ktrl_edge_proxy_known();
// Replaces the first outbound proxy ("sip:host:port;transport=tcp"); PJSIP_EINVALIDURI when it does not parse.
pj_status_t pjsua_ktrl_set_outbound_proxy(const std::string& uri);
std::vector<std::string> pjsua_ktrl_outbound_proxies();
// The "P-Ext-Token" value added to every outgoing request; empty: none.
void pjsua_ktrl_set_ext_token(const std::string& value);

// ---- accounts ------------------------------------------------------------------------------------
struct pjsua_acc_config {
    std::string id;                         // "sip:user@domain"
    std::string reg_uri;                    // "sip:domain"; empty: no registration
    std::vector<std::string> proxy;         // the account's own Route set, after the outbound proxies
    bool register_on_acc_add = true;
    unsigned reg_timeout = 300;             // seconds asked for
    unsigned unreg_timeout = 4000;          // ms to wait for an unregistration at shut-down
    unsigned reg_retry_interval = 300;      // seconds; 0: no re-registration scheduled at all (forced ones included)
    unsigned reg_first_retry_interval = 0;  // seconds; 0: reg_retry_interval
    bool drop_calls_on_reg_fail = false;
    std::vector<pjsip_cred_info> cred_info;
    std::string force_contact;              // empty: built from the transport
    int vid_cap_dev = 0;
    // Media transport choice: relay first, then ICE, then plain UDP (the engine frame sets the user
    // agent's relay and ICE settings from discovery; these switch them on for one account).
    bool relay_enabled = false;
    bool ice_enabled = false;
    bool turn_enabled = false;
    std::string turn_server;                // "host[:port]"
    bool ipv6_media = false;                // not supported yet: the media set-up refuses it
    int use_srtp = 0;                       // 0 disabled, 1 optional (RTP/AVP with crypto lines), 2 mandatory (RTP/SAVP)
    int srtp_secure_signaling = 0;          // minimum signalling security level for SRTP
    bool vid_in_auto_show = true;           // show the render window of incoming video
    int vid_rend_dev = 0;
    // Video channels.
    bool vid_out_auto_transmit = true;      // send video as soon as the stream is set up
    struct {
        int method = 1;
        unsigned bandwidth = 0;
    } vid_stream_rc_cfg;                    // rate control handed to each video stream
};
void pjsua_acc_config_default(pjsua_acc_config* cfg);

struct pjsua_acc_info {
    pjsua_acc_id id = PJSUA_INVALID_ID;
    bool is_default = false;
    std::string acc_uri;
    bool has_registration = false;
    int expires = 0;       // seconds the binding lasts; 0: not registered
    int status = 0;        // last registration status (700: too many contacts)
    std::string status_text;
};

pj_status_t pjsua_acc_add(const pjsua_acc_config* cfg, pj_bool_t is_default, pjsua_acc_id* p_acc_id);
pj_status_t pjsua_acc_del(pjsua_acc_id acc_id);
pj_status_t pjsua_acc_modify(pjsua_acc_id acc_id, const pjsua_acc_config* cfg);
pj_bool_t pjsua_acc_is_valid(pjsua_acc_id acc_id);
pj_status_t pjsua_acc_get_info(pjsua_acc_id acc_id, pjsua_acc_info* info);
pjsua_acc_id pjsua_acc_get_default();
// Registers (renew) or unregisters; returns 0 without doing anything while the edge proxy is unknown.
pj_status_t pjsua_acc_set_registration(pjsua_acc_id acc_id, pj_bool_t renew);
// Cancels a pending re-registration and re-registers now; PJ_EINVAL for an unknown account or one without registrar.
pj_status_t pjsua_acc_force_reg(pjsua_acc_id acc_id);

// ---- instant messages ----------------------------------------------------------------------------
struct pjsua_msg_data {
    std::vector<std::pair<std::string, std::string>> hdr_list; // extra headers
    std::vector<std::string> ktrl_flags;                       // "P-KTRL-Flag" values
    std::string content_type;                                  // "type/subtype" of msg_body (requests of a call)
    std::string msg_body;
};
// Sends a MESSAGE from the account to `to` ("sip:..."); the outcome comes through on_pager_status2
// with user_data. A 401/407 is answered once with the account's credentials.
pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const std::string& to, const std::string& mime_type,
                          const std::string& content, const pjsua_msg_data* msg_data, void* user_data);

#include "pjsua/pjsua_vid.h"
