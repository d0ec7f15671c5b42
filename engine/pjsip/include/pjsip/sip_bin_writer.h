#pragma once
// Writing binary SIP. The SIP message model's header and body objects describe themselves through the
// plain views below and call these writers from their binary print operation; the packet writer puts
// the start line, the headers and the body part together.
//
// Header writers return the bytes written, 0 when the header is left out of the binary form, or -1 on
// failure (the value cannot be carried, or there is no room). Nothing is written beyond `space`.
#include "pjsip/sip_bin.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the binary form keeps of a SIP URI (user, method, ttl, maddr, other and header parameters and
// the password are left out).
struct sip_bin_uri_view {
    std::string_view scheme; // must begin with "sip"
    std::string_view user;
    std::string_view host;
    std::uint16_t port = 0;
    std::string_view transport; // only "tcp" is carried
    bool lr = false;
    bool ob = false; // "ob" among the other parameters
};

struct sip_bin_via_view {
    std::string_view transport; // "tcp" or "udp", case-insensitive
    std::string_view host;      // must be an IPv4 literal
    std::uint16_t port = 0;
    int rport = -1; // -1 no rport parameter, 0 rport without a value
    std::string_view received;
    std::string_view branch;
    bool has_i = false;
    std::string_view i;
};

struct sip_bin_fromto_view {
    sip_bin_uri_view uri; // written without port and transport
    std::string_view tag;
};

struct sip_bin_contact_view {
    sip_bin_uri_view uri;
    bool expires_set = false;
    std::int64_t expires = 0;
    std::string_view instance; // "+sip.instance" as written, quotes included
    bool has_reg_id = false;
    std::uint32_t reg_id = 0;
};

struct sip_bin_credential_view {
    std::string_view realm;
    std::string_view username;
    std::string_view nonce;
    std::string_view uri_text;           // the "uri" parameter as written
    const sip_bin_uri_view* uri = nullptr; // its parse; null when it did not parse as a URI
    std::string_view response;
    std::string_view cnonce;
    std::string_view qop;
    std::string_view nc; // eight hexadecimal digits
};

// --- Attribute writers (the handler table's writers, typed) ---------------------------------------

bool sip_bin_generic_string_param_encode(std::uint8_t id, std::string_view text, std::uint8_t* pos, std::size_t space,
                                         std::size_t* out_len);
bool sip_bin_generic_ext_string_param_encode(std::uint8_t id, std::string_view text, std::uint8_t* pos,
                                             std::size_t space, std::size_t* out_len);
bool sip_bin_generic_short_id_encode(std::uint8_t id, std::uint32_t number, std::uint8_t* pos, std::size_t space,
                                     std::size_t* out_len);
bool sip_bin_generic_ipv4_addr_encode(std::uint8_t id, std::string_view addr, std::uint8_t* pos, std::size_t space,
                                      std::size_t* out_len);
bool sip_bin_generic_hex_guid_encode(std::uint8_t id, std::string_view hex, std::uint8_t* pos, std::size_t space,
                                     std::size_t* out_len);
bool sip_bin_uri_encode(std::uint8_t id, const sip_bin_uri_view& uri, std::uint8_t* pos, std::size_t space,
                        std::size_t* out_len);
bool sip_bin_generic_authorization_encode(std::uint8_t id, const sip_bin_credential_view& cred, std::uint8_t* pos,
                                          std::size_t space, std::size_t* out_len);

// True when `text` is a dotted-decimal IPv4 address; `addr` receives it in host order.
bool sip_bin_parse_ipv4(std::string_view text, std::uint32_t* addr);

// --- Header writers (the binary print of each header type) ---------------------------------------

pj_ssize_t sip_bin_print_via(const sip_bin_via_view& via, std::uint8_t* pos, std::size_t space);
// `id` is SIP_BIN_FROM or SIP_BIN_TO.
pj_ssize_t sip_bin_print_fromto(std::uint8_t id, const sip_bin_fromto_view& h, std::uint8_t* pos, std::size_t space);
// `id` is SIP_BIN_ROUTE or SIP_BIN_RR.
pj_ssize_t sip_bin_print_routing(std::uint8_t id, const sip_bin_uri_view& uri, std::uint8_t* pos, std::size_t space);
pj_ssize_t sip_bin_print_contact(const sip_bin_contact_view& c, std::uint8_t* pos, std::size_t space);
pj_ssize_t sip_bin_print_call_id(std::string_view id, std::uint8_t* pos, std::size_t space);
pj_ssize_t sip_bin_print_cseq(std::uint32_t cseq, std::string_view method, std::uint8_t* pos, std::size_t space);
pj_ssize_t sip_bin_print_content_length(std::uint32_t len, std::uint8_t* pos, std::size_t space);
// `type` and `subtype` of the Content-Type; parameters are left out.
pj_ssize_t sip_bin_print_content_type(std::string_view type, std::string_view subtype, std::uint8_t* pos,
                                      std::size_t space);
// Integer headers: Expires is carried, Max-Forwards left out, any other name fails.
pj_ssize_t sip_bin_print_int_hdr(std::string_view name, std::int64_t value, std::uint8_t* pos, std::size_t space);
// String headers by exact name; other names travel opaque. `print_name` is the name the text printer
// would use (the compact form where one exists).
pj_ssize_t sip_bin_print_string_hdr(std::string_view name, std::string_view print_name, std::string_view value,
                                    std::uint8_t* pos, std::size_t space);
// List headers (Accept, Allow, Supported, Content-Encoding, Require, P-KTRL-Feature, P-KTRL-Flag).
pj_ssize_t sip_bin_print_list_hdr(std::string_view name, std::span<const std::string_view> values, std::uint8_t* pos,
                                  std::size_t space);
// Authorization and Proxy-Authorization (Digest credentials).
pj_ssize_t sip_bin_print_authorization(bool proxy, const sip_bin_credential_view& cred, std::uint8_t* pos,
                                       std::size_t space);
pj_ssize_t sip_bin_print_ext_token(std::string_view realm, std::string_view token, std::uint8_t* pos,
                                   std::size_t space);
pj_ssize_t sip_bin_print_session_expires(std::uint32_t seconds, std::string_view refresher, std::uint8_t* pos,
                                         std::size_t space);
pj_ssize_t sip_bin_print_min_se(std::uint32_t seconds, std::uint8_t* pos, std::size_t space);
// An opaque header: `name`, ": " and `value` as 254 or 255.
pj_ssize_t sip_bin_print_opaque_hdr(std::string_view name, std::string_view value, std::uint8_t* pos,
                                    std::size_t space);
// The binary form of a body: 78, the 16-bit length, the data; -1 when it does not fit or is empty.
pj_ssize_t sip_bin_print_body_data(std::string_view data, std::uint8_t* pos, std::size_t space);

// --- Packet writer --------------------------------------------------------------------------------

// Puts one packet together in a caller's buffer. The buffer holds the packet and the zero byte written
// after it, so a packet is at most `size - 1` bytes (PJSIP_MAX_PKT_LEN in a SIP_BIN_PKT_BUF_SIZE buffer).
class sip_bin_packet_writer {
public:
    sip_bin_packet_writer(std::uint8_t* buf, std::size_t size);

    bool ok() const { return ok_; }
    std::uint8_t* pos() { return buf_ + len_; }
    std::size_t space() const { return ok_ ? limit_ - len_ : 0; }

    bool request_line(std::string_view method, const sip_bin_uri_view& uri);
    bool status_line(int code, std::string_view reason);
    // Accounts for a header's binary print of `n` bytes at pos(); negative fails the packet.
    bool header_written(pj_ssize_t n);
    // The body part of a message without a body: Content-Length 0.
    bool no_body();
    // The body part: `content_type` is "type/subtype" (empty when the body has none); `data` is the
    // body's data. Deflates bodies of SIP_BIN_COMPRESS_MIN_BIN bytes or more while compression is on.
    bool body(std::string_view content_type, std::string_view data);
    // Stores the length and the trailing zero; the packet length, or -1 when any step failed.
    pj_ssize_t finish();

private:
    bool fail();
    std::uint8_t* buf_;
    std::size_t limit_; // bytes the packet may use
    std::size_t len_ = 3;
    bool ok_ = true;
};
