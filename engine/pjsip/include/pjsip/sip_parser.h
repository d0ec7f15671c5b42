#pragma once
// The SIP text parser: a scanner over the message with a registry of header parsers (full and
// compact names, case-insensitive). A syntax error anywhere drops the whole message and records
// why (the exception, line, column and the header being parsed). A body marked "deflate"
// (Content-Encoding or e) is inflated before it becomes the message body.
#include "pjsip/sip_msg.h"

#include <string>
#include <vector>

constexpr int PJSIP_SYN_ERR_EXCEPTION = 1;
constexpr int PJSIP_EINVAL_ERR_EXCEPTION = 2;

struct pjsip_parser_err_report {
    int except_code = PJSIP_SYN_ERR_EXCEPTION;
    pj_status_t status = 0; // the stack status that best describes the fault
    int line = 0;           // 1-based
    int col = 0;            // 1-based
    std::string hname;      // the header being parsed, empty in the start line or the body
    std::string reason;     // a short text saying what was wrong
};
using pjsip_parser_err_list = std::vector<pjsip_parser_err_report>;

const char* pjsip_except_name(int except_code); // "PJSIP_SYN_ERR_EXCEPTION", ...

// Parses one message from buf[0..size). The texts of the message point into the pool or into buf,
// so buf must outlive the message. Content-Length, when present, bounds the body (the rest of the
// input is ignored); without it the body is the rest of the input. Returns null when there is no
// message; errors (when err is given) then say why.
pjsip_msg* pjsip_parse_msg(pj_pool_t* pool, const char* buf, pj_size_t size, pjsip_parser_err_list* err);
// As pjsip_parse_msg, but a header that does not parse (a NUL byte in it included) is kept as its text, a
// generic string header of its name, so that a request refused by pjsip_parse_msg can still be answered 400
// (its Via lines copied as they were written). Null when the start line, the framing or the body fail.
pjsip_msg* pjsip_parse_msg_salvage(pj_pool_t* pool, const char* buf, pj_size_t size);

// Parses one header value as the header hname would be parsed in a message (for example a flag list
// with the "Require" grammar). Returns the first header object, or null on a syntax error.
pjsip_hdr* pjsip_parse_hdr(pj_pool_t* pool, std::string_view hname, std::string_view value);

// Parses one header value as pjsip_parse_hdr does and moves every header object it yields, in order,
// to the end of list (a message's or a multipart part's header list). Returns the first object, or
// null on a syntax error (list unchanged). The objects keep views into value: it must live as long
// as pool.
pjsip_hdr* pjsip_parse_hdr_to_list(pj_pool_t* pool, std::string_view hname, std::string_view value, pjsip_hdr* list);

// Parses one header line, "name: value" without its line end, exactly as the message parser reads a
// header inside a message, and appends the objects to list. False (list unchanged) when the line holds
// a line end or a bare NUL byte, or does not parse.
bool pjsip_parse_hdr_line(pj_pool_t* pool, std::string_view line, pjsip_hdr* list);

// Parses a URI as written inside angle brackets (name-addr form), or null.
pjsip_uri* pjsip_parse_uri(pj_pool_t* pool, std::string_view text);

// Framing on a stream: the size of the first complete message in buf. PJSIP_EPARTIALMSG when more
// bytes are needed, PJSIP_EMISSINGHDR when the headers carry no Content-Length, PJSIP_EINVALIDHDR
// when Content-Length is not a number or two values differ (the stream cannot be framed any more).
// On a datagram the whole buffer is the message.
pj_status_t pjsip_find_msg(const char* buf, pj_size_t size, pj_bool_t is_datagram, pj_size_t* msg_size);

// Extension headers: a parser for an extra header name. It receives the value (LWS unfolded) and
// returns a header object from the pool, or null when the value does not parse.
using pjsip_parse_hdr_func = pjsip_hdr* (*)(pj_pool_t* pool, std::string_view name, std::string_view value);
pj_status_t pjsip_register_hdr_parser(const char* hname, const char* hshortname, pjsip_parse_hdr_func fptr);
