// Feeds outside bytes to the readers of the user-agent layer:
// - the RSeq and RAck values of reliable provisional responses;
// - the digest challenge: the bytes are the header lines of a 401/407 answer to a REGISTER, and the
//   client builds the authorised retry, again with the same answer (the cache's stale rule), then
//   pre-authorises a fresh request from its cache;
// - the binary SIP stream as a TCP transport frames it and as a datagram, each packet read back into a
//   message and checked.
// Nothing may crash, hang or read past the input.
#include "pjlib/log.h"
#include "pjsip-ua/sip_inv.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_bin_msg.h"
#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_bin_transport.h"
#include "pjsip/sip_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kRequest[] = "REGISTER sip:example.com SIP/2.0\r\n"
                        "Via: SIP/2.0/TCP 127.0.0.1:5060;rport;branch=z9hG4bKold\r\n"
                        "From: <sip:alice@example.com>;tag=1\r\n"
                        "To: <sip:alice@example.com>\r\n"
                        "Call-ID: reg1\r\n"
                        "CSeq: 7 REGISTER\r\n"
                        "Content-Length: 0\r\n\r\n";

void readRseqRack(std::string_view text)
{
    pj_uint32_t rseq = 0, cseq = 0;
    std::string method;
    pjsip_parse_rseq(text, &rseq);
    pjsip_parse_rack(text, &rseq, &cseq, &method);
}

void answerChallenge(std::string_view headers)
{
    pj::PoolPtr pool = pj::makePool("fuzz-auth", 4000, 4000);
    pjsip_auth_clt_sess sess;
    pjsip_auth_clt_init(&sess);
    sess.make_cnonce = [] { return std::string("0a4f113b"); };
    pjsip_cred_info cred;
    cred.realm = "example.com";
    cred.username = "alice";
    cred.data = "pw1";
    pjsip_cred_info any;
    any.realm = "*";
    any.username = "bob";
    any.data = "0123456789abcdef0123456789abcdef";
    any.data_type = PJSIP_CRED_DATA_DIGEST;
    pjsip_auth_clt_set_credentials(&sess, {cred, any});

    std::string req(kRequest);
    pjsip_msg* request = pjsip_parse_msg(pool.get(), req.data(), req.size(), nullptr);
    const bool proxy = !headers.empty() && (headers.front() & 1);
    std::string rsp = std::string("SIP/2.0 ") + (proxy ? "407" : "401") +
                      " Challenge\r\n"
                      "Via: SIP/2.0/TCP 127.0.0.1:5060;rport;branch=z9hG4bKold\r\n"
                      "From: <sip:alice@example.com>;tag=1\r\n"
                      "To: <sip:alice@example.com>;tag=2\r\n"
                      "Call-ID: reg1\r\n"
                      "CSeq: 7 REGISTER\r\n";
    rsp.append(headers);
    rsp.append("Content-Length: 0\r\n\r\n");
    pjsip_msg* response = pjsip_parse_msg(pool.get(), rsp.data(), rsp.size(), nullptr);
    if (!request || !response)
        return;
    pjsip_msg* retry = nullptr;
    if (pjsip_auth_clt_reinit_req(&sess, response, request, pool.get(), &retry) != PJ_SUCCESS || !retry)
        return;
    static char out[PJSIP_MAX_PKT_LEN + 1];
    pjsip_msg_print(retry, out, PJSIP_MAX_PKT_LEN);
    pjsip_msg* again = nullptr;
    pjsip_auth_clt_reinit_req(&sess, response, retry, pool.get(), &again);
    std::string fresh(kRequest);
    if (pjsip_msg* next = pjsip_parse_msg(pool.get(), fresh.data(), fresh.size(), nullptr))
        pjsip_auth_clt_init_req(&sess, pool.get(), next);
}

void processStream(const std::uint8_t* data, std::size_t size, bool datagram)
{
    std::vector<char> buf(size + 1);
    if (size)
        std::memcpy(buf.data(), data, size);
    pj::PoolPtr pool = pj::makePool("fuzz-bin", 4000, 4000);
    pjsip_sip_bin_rx_source src;
    src.is_datagram = datagram;
    src.transport = datagram ? "UDP" : "TCP";
    src.addr = "10.0.0.9";
    src.port = 5060;
    std::size_t seen = 0;
    const std::size_t done = pjsip_process_sip_bin_packets(buf.data(), size, src, pool.get(),
                                                           [&](pjsip_msg*, pj_status_t, pj_size_t n) { seen += n; });
    if (done > size || seen > size)
        std::abort(); // never more than was given
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    pjsip_errno_init();
    sip_bin_init();
    sip_bin_set_sip_domains({"family.example.com", "sip.family.example.com", "", "", "", ""});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readRseqRack(text);
    answerChallenge(text);
    processStream(data, size, false);
    processStream(data, size, true);
    return 0;
}
