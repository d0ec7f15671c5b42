#pragma once
// Engine settings: built-in defaults, then the engine JSON configuration file, then the engine
// configuration record's optional strings. Discovery results are written back to the file.
#include "pjlib/types.h"

#include <cstdint>
#include <string>
#include <vector>

struct EngineSettings {
    // Discovery ("host:port") per server type; deployment addresses, so settings with empty defaults.
    std::string gslb_server_production;     // key "gslb_server_4"
    std::string gslb_server_test;           // key "gslb_server_5"
    std::string gslb_server_development;    // key "gslb_server_6"
    std::string gslb_transport = "tcp";     // "tcp" or "udp"
    unsigned gslb_timeout_ms = 5000;
    unsigned gslb_retry_ms = 3000;          // pause between failed discovery rounds
    // Built-in addresses used after more than three failed discovery rounds.
    std::string hardcode_edge_proxy;
    std::string hardcode_relay;
    std::string log_upload_path = "/log/upload";
    // The service's salt of the account password digest (deployment setting, empty by default).
    std::string password_salt;
    // The credential of an account given only a password: 0 the salted digest MD5(password + salt), as the
    // service's registrar holds it; 1 the password itself, for a standard registrar (HA1 from user, realm and
    // password). Other values are refused when the file is read.
    unsigned password_credential = 0;
    // The voice engine's sound: "default" (the sound card, or silence without one), "null" or
    // "file:IN.wav,OUT.wav".
    std::string audio_device = "default";
    // Share of the received media packets every new media transport drops, 0..100 (loss simulation).
    unsigned media_rx_drop_pct = 0;
    // SRTP of the accounts' calls: 0 disabled, 1 optional (RTP/AVP with crypto lines), 2 mandatory
    // (RTP/SAVP). Other values are refused when the file is read.
    unsigned use_srtp = 0;
    // Video calls: packets go inside RED with parity packets (1) or plain (0); lost packets are asked for again
    // with NACKs (1) or not (0).
    unsigned video_fec = 0;
    unsigned video_nack = 1;
    // Video packets leave through the paced sender, at least 10 ms apart (1), or at once (0).
    unsigned video_pacing = 1;
    // The relays' port (UDP and TCP) for relay paths that name only addresses; a local relay runs on a
    // free port, so tests set it.
    unsigned relay_port = 8080;
    unsigned relay_proto = 0;               // relay sessions over 0 UDP, 1 TCP
    // The TURN server's long-term credential and transport (0 UDP, 1 TCP) for the ICE transports' relayed
    // candidates; discovery names the server ("turn").
    std::string turn_user;
    std::string turn_password;
    unsigned turn_proto = 0;
    // Tests that block the direct media path: "host:port" or "host:port-port" entries; every media socket
    // drops datagrams to or from any other address. Empty: no filter.
    std::string test_media_allow;

    // Values that discovery updates and that are written back.
    std::string edge_proxy;
    std::string stun;
    std::string turn;
    std::string relay;
    std::string pubaddr_relay;
    std::string log_server;
    int nat_strategy = -1;
    unsigned use_sip_bin = 0;
    int upload_log = 0;

    std::vector<std::uint16_t> check_ports; // empty: the port scanner's own list
};

// Reads the JSON file into SETTINGS (members absent from the file keep their values). Returns 0,
// KTRL_EIO when the file cannot be read, KTRL_EINVAL when it is not a JSON object or a member has the
// wrong type (SETTINGS is then unchanged).
pj_status_t engine_config_load(const std::string& path, EngineSettings* settings);
// Writes every member to the file (atomically: a temporary file renamed over it). Returns 0 or KTRL_EIO.
pj_status_t engine_config_save(const std::string& path, const EngineSettings& settings);
// The discovery address of a server type (4, 5, 6), or empty.
std::string engine_config_gslb_server(const EngineSettings& settings, int server_type);
