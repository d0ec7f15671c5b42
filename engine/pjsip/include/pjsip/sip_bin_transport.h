#pragma once
// What the transport layer does differently while the binary SIP switch (pjsip_cfg()->use_sip_bin) is
// on: the encoding of outgoing messages, the processing of received binary packets (framing,
// keep-alives, the checks every received message passes), the keep-alive bytes of new TCP
// connections and the alphabet of the stack's unique strings. The transports call these.
#include "pjsip/sip_bin_msg.h"

#include <functional>
#include <string_view>

// Prints `msg` into buf[0..size) in the form the switch shows now (binary packet or SIP text) and
// writes a zero byte after it. `len` receives the printed length. PJSIP_EMSGTOOLONG when the message
// cannot be printed (nothing is sent then). Give buffers of SIP_BIN_PKT_BUF_SIZE bytes. `may_deflate`:
// the receiver takes compressed bodies in SIP text (the binary form is only spoken to the service).
pj_status_t pjsip_msg_encode(const pjsip_msg* msg, char* buf, pj_size_t size, pj_size_t* len, bool may_deflate = true);

// The keep-alive bytes a TCP connection takes when it is created: the binary ping 02 00 00 while the
// switch is on, else CRLF CRLF. A connection keeps them when the switch changes later.
std::string_view pjsip_tcp_keepalive_data();

// Fills str with len characters of the stack's unique-string alphabet (0-9, a-z, A-Z, "-", "."); while
// the switch is on only its first 16 characters, so Call-IDs, tags and branches are lower-case hex and
// pack into the binary form.
char* pjsip_create_unique_string(char* str, pj_size_t len);

// Where received bytes came from.
struct pjsip_sip_bin_rx_source {
    bool is_datagram = false;
    std::string_view transport; // "TCP", "UDP"
    std::string_view addr;      // dotted address text
    int port = 0;
};

// Receives the outcome of each packet: a message that passed the checks (status 0), or the status a
// packet was refused with (PJSIP_EMISSINGHDR, PJSIP_EINVALIDSTATUS, PJSIP_ERXOVERFLOW; msg null), and
// the packet's size in bytes. The message lives in the pool given to the processing until the
// callback returns.
using pjsip_sip_bin_rx_cb = std::function<void(pjsip_msg* msg, pj_status_t status, pj_size_t size)>;

// Processes the binary packets in buf[0..len): frames them (a datagram is one packet), skips
// keep-alives without answering them, reads each packet back into a message, fills the top Via of a
// request with the source address (received) and port (an rport without value), and reports each
// outcome. Writes a zero byte at buf[len] (buf must hold len + 1 bytes). Returns the bytes processed;
// the rest of a stream waits for more data. A full buffer of PJSIP_MAX_PKT_LEN bytes that cannot be
// framed is reported as PJSIP_ERXOVERFLOW and counted as processed. `pool` is reset after each packet.
pj_size_t pjsip_process_sip_bin_packets(char* buf, pj_size_t len, const pjsip_sip_bin_rx_source& src,
                                        pj_pool_t* pool, const pjsip_sip_bin_rx_cb& cb);
