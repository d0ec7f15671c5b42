// Binary SIP in the transport layer.
#include "pjsip/sip_bin_transport.h"

#include "pjsip/sip_bin_reader.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"

#include <cstdio>
#include <cstring>

namespace {

// Chooses between text and binary SIP for what the transport sends, by the use_sip_bin setting,
// and cuts received binary data into messages. pjsip_process_sip_bin_packets finds a message's
// size, parses it, checks it and hands it to the callback, then resets the pool and moves on. It
// returns how many bytes it used, so that the caller can keep the rest of a stream until more
// arrives.
constexpr const char* kSender = "sip_transport.c";

bool has_mandatory_headers(const pjsip_msg* msg)
{
    auto* cid = static_cast<const pjsip_cid_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CALL_ID, nullptr));
    return cid != nullptr && !cid->id.empty() && pjsip_msg_find_hdr(msg, PJSIP_H_FROM, nullptr) != nullptr &&
           pjsip_msg_find_hdr(msg, PJSIP_H_TO, nullptr) != nullptr &&
           pjsip_msg_find_hdr(msg, PJSIP_H_VIA, nullptr) != nullptr &&
           pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr) != nullptr;
}

void log_parse_errors(const pjsip_parser_err_list& err, pj_size_t size, const pjsip_sip_bin_rx_source& src)
{
    char text[129];
    std::size_t n = 0;
    text[0] = '\0';
    for (const auto& e : err) {
        if (n >= sizeof text - 1)
            break;
        const int w = std::snprintf(text + n, sizeof text - n, ": %s exception when parsing '%.*s' header on line %d col %d",
                                    pjsip_except_name(e.except_code), static_cast<int>(e.hname.size()), e.hname.data(),
                                    e.line, e.col);
        if (w < 0)
            break;
        // snprintf reports the length it wanted, not what fitted; the cap keeps n at the last
        // usable position, 128, so the next pass ends the loop.
        n = std::min(sizeof text - 1, n + static_cast<std::size_t>(w));
    }
    // The packet itself is not logged: it may carry credentials (Authorization, P-Ext-Token).
    PJ_LOG(1, (kSender, "Error processing %d bytes packet from %.*s %.*s:%d %.*s\n-- end of packet.",
               static_cast<int>(size), static_cast<int>(src.transport.size()), src.transport.data(),
               static_cast<int>(src.addr.size()), src.addr.data(), src.port, static_cast<int>(n), text));
}

} // namespace

pj_status_t pjsip_msg_encode(const pjsip_msg* msg, char* buf, pj_size_t size, pj_size_t* len, bool may_deflate)
{
    if (size == 0)
        return PJSIP_EMSGTOOLONG;
    // The text printer gets one byte less, and either way a result below size leaves room for the
    // zero at buf[n], which len does not count.
    const pj_ssize_t n = pjsip_cfg()->use_sip_bin ? pjsip_sip_bin_msg_print(msg, buf, size)
                                                  : pjsip_msg_print(msg, buf, size - 1, may_deflate);
    if (n < 0 || static_cast<pj_size_t>(n) >= size)
        return PJSIP_EMSGTOOLONG;
    buf[n] = '\0';
    *len = static_cast<pj_size_t>(n);
    return PJ_SUCCESS;
}

std::string_view pjsip_tcp_keepalive_data()
{
    // Holds zero bytes, so the view is built with an explicit size.
    static constexpr char kPing[] = {0x02, 0x00, 0x00};
    return pjsip_cfg()->use_sip_bin ? std::string_view(kPing, sizeof kPing) : std::string_view("\r\n\r\n");
}

char* pjsip_create_unique_string(char* str, pj_size_t len)
{
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
    // The low 4 bits pick from the first 16 characters, the lower-case hex digits, which the
    // binary writer can pack two to a byte; the low 6 bits use all 64. No terminating zero is
    // added.
    const int mask = pjsip_cfg()->use_sip_bin ? 0x0F : 0x3F;
    for (pj_size_t i = 0; i < len; ++i)
        str[i] = kAlphabet[pj_rand() & mask];
    return str;
}

pj_size_t pjsip_process_sip_bin_packets(char* buf, pj_size_t len, const pjsip_sip_bin_rx_source& src,
                                        pj_pool_t* pool, const pjsip_sip_bin_rx_cb& cb)
{
    // The buffer must have room for one byte beyond len.
    buf[len] = '\0';
    pj_size_t processed = 0;
    while (processed < len) {
        char* p = buf + processed;
        const pj_size_t remaining = len - processed;
        pj_size_t size = 0;
        if (pjsip_find_sip_bin_msg(p, remaining, src.is_datagram ? PJ_TRUE : PJ_FALSE, &size) != PJ_SUCCESS) {
            // An incomplete message waits in the buffer, unless it already fills the largest
            // packet size: it could not be completed then, so it is reported and dropped.
            if (remaining == PJSIP_MAX_PKT_LEN) {
                cb(nullptr, PJSIP_ERXOVERFLOW, remaining);
                processed = len;
            }
            break;
        }
        if (!src.is_datagram && sip_bin_is_keepalive(p, size)) {
            processed += size;
            continue;
        }
        pjsip_parser_err_list err;
        pjsip_msg* msg = pjsip_parse_sip_bin_msg(pool, p, size, &err);
        if (msg != nullptr && err.empty()) {
            if (!has_mandatory_headers(msg)) {
                cb(nullptr, PJSIP_EMISSINGHDR, size);
            } else if (msg->type == PJSIP_RESPONSE_MSG &&
                       (msg->line.status.code < 100 || msg->line.status.code >= 700)) {
                cb(nullptr, PJSIP_EINVALIDSTATUS, size);
            } else {
                if (msg->type == PJSIP_REQUEST_MSG) {
                    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_VIA, nullptr));
                    via->recvd_param = pj_strdup_sv(pool, src.addr);
                    if (via->rport_param == 0)
                        via->rport_param = src.port;
                }
                cb(msg, PJ_SUCCESS, size);
            }
        } else if (!err.empty()) {
            log_parse_errors(err, size, src);
        }
        // The message and the strings made for it live in the pool, so the callback must not keep
        // them after it returns.
        pj_pool_reset(pool);
        processed += size;
    }
    return processed;
}
