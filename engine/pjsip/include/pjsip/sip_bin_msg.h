#pragma once
// Binary SIP for the message model: the binary print of a whole message, and a received packet read
// back into a message. The binary print slots of the header operation tables and of
// text bodies are filled by sip_bin_init and emptied by the last sip_bin_deinit.
#include "pjsip/sip_bin.h"
#include "pjsip/sip_msg.h"
#include "pjsip/sip_parser.h"

// Prints `msg` as one binary packet into buf[0..size); the packet is at most size - 1 bytes and a zero
// byte follows it (give a SIP_BIN_PKT_BUF_SIZE buffer for packets of up to PJSIP_MAX_PKT_LEN). Returns
// the packet length, or -1 when the message cannot be carried (a header without a binary form, a
// value the form cannot hold, no room).
pj_ssize_t pjsip_sip_bin_msg_print(const pjsip_msg* msg, char* buf, pj_size_t size);

// Reads a packet into a message: directly where the direct reading takes the packet, else through its
// SIP text. Either way the message is the one the packet's text parses to, and a packet that does not
// read is refused alike. Null when the packet cannot be read or its text does not parse (`err`, when
// given, then says why).
pjsip_msg* pjsip_parse_sip_bin_msg(pj_pool_t* pool, const char* pkt, pj_size_t len, pjsip_parser_err_list* err);

// The reference reading: the packet translated into SIP text (kept in `pool`) and parsed by the SIP
// text parser.
pjsip_msg* pjsip_parse_sip_bin_msg_through_text(pj_pool_t* pool, const char* pkt, pj_size_t len,
                                                pjsip_parser_err_list* err);

// The direct reading alone: the message built from the attributes without a text, or null where it
// leaves the packet to the reference reading (anything its text parser would not read literally, and
// every packet that does not read).
pjsip_msg* sip_bin_read_msg_direct(pj_pool_t* pool, const char* pkt, pj_size_t len);
