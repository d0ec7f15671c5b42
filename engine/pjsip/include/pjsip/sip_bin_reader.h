#pragma once
// Reading binary SIP: framing of packets on a stream, and translation of a packet's attribute tree back
// into SIP text, which the SIP text parser then reads as if it had arrived as text.
#include "pjsip/sip_bin.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Translates one nested attribute (at the top, the message attribute 2) and everything below it into
// SIP text. `avail` is the number of packet bytes available at `attr`; `consumed` receives the bytes of
// the whole attribute, `text_len` the text written. Nesting deeper than SIP_BIN_MAX_NESTING fails.
bool sip_bin_scan_nested_attr(const std::uint8_t* attr, std::size_t avail, std::size_t* consumed, char* text,
                              std::size_t text_space, std::size_t* text_len);

// Translates a whole packet into SIP text (at most SIP_BIN_TEXT_AREA - 1 characters); false when the
// packet cannot be read.
bool sip_bin_packet_to_text(const std::uint8_t* pkt, std::size_t len, std::string* text);

// Frames the next binary packet in `buf`: 0 with `msg_size` set (3 for a keep-alive), PJSIP_EPARTIALMSG
// when more bytes are needed, PJSIP_EMISSINGHDR when the bytes are not binary SIP. A datagram is one
// packet as a whole.
pj_status_t pjsip_find_sip_bin_msg(const char* buf, std::size_t len, pj_bool_t is_datagram, std::size_t* msg_size);

// True for the 3-byte ping and pong packets.
bool sip_bin_is_keepalive(const char* pkt, std::size_t len);
