/*
 * Makes a LoopbackTcpServer handler that decodes the bytes received so far and encodes a reply
 * around a stored answer.
 */
#pragma once
// A loopback discovery service for tests: answers each server-information request with a fixed answer.
#include "ktrl_loopback_server.h"
#include "pjgslb/gslb_msg.h"

namespace ktrltest {

inline LoopbackTcpServer::Handler gslb_answer(gslb_server_info_response answer)
{
    return [answer](const std::string& received) -> std::optional<std::string> {
        gslb_msg req;
        size_t rest = 0;
        // A failed decode counts as an incomplete request, so the server reads more and tries
        // again with all bytes.
        if (gslb_msg_decode(&req, reinterpret_cast<const std::uint8_t*>(received.data()), received.size(), &rest) !=
            PJ_SUCCESS)
            return std::nullopt;
        gslb_msg rsp;
        gslb_msg_create(&rsp, GSLB_MSG_SERVER_INFO_RESPONSE, 1);
        // The reply repeats the request's sequence number.
        rsp.seq = req.seq;
        rsp.server_info_rsp = answer;
        std::uint8_t buf[GSLB_MSG_BUF_LEN];
        size_t len = 0;
        gslb_msg_encode(&rsp, buf, sizeof buf, &len);
        return std::string(reinterpret_cast<char*>(buf), len);
    };
}

} // namespace ktrltest
