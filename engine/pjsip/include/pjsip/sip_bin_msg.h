#pragma once
// Binary SIP for the message model: the binary print of a whole message, and a received packet read
// back into a message through SIP text. The binary print slots of the header operation tables and of
// text bodies are filled by sip_bin_init and emptied by the last sip_bin_deinit.
#include "pjsip/sip_bin.h"
#include "pjsip/sip_msg.h"
#include "pjsip/sip_parser.h"

// Prints `msg` as one binary packet into buf[0..size); the packet is at most size - 1 bytes and a zero
// byte follows it (give a SIP_BIN_PKT_BUF_SIZE buffer for packets of up to PJSIP_MAX_PKT_LEN). Returns
// the packet length, or -1 when the message cannot be carried (a header without a binary form, a
// value the form cannot hold, no room).
pj_ssize_t pjsip_sip_bin_msg_print(const pjsip_msg* msg, char* buf, pj_size_t size);

// Translates a packet into SIP text (kept in `pool`) and parses it with the SIP text parser. Null when
// the packet cannot be read or the text does not parse (`err`, when given, then says why).
pjsip_msg* pjsip_parse_sip_bin_msg(pj_pool_t* pool, const char* pkt, pj_size_t len, pjsip_parser_err_list* err);
