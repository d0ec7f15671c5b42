#pragma once
// One request/answer exchange with the discovery service over TCP or UDP.
#include "pjgslb/gslb_msg.h"

#include <cstdint>
#include <string>

enum class gslb_transport { tcp, udp };

struct gslb_server {
    std::string host;
    std::uint16_t port = 0;
    gslb_transport transport = gslb_transport::tcp;
};

// "host:port" (IPv4 or a name) into *SERVER's host and port; false for anything else.
bool gslb_parse_host_port(const std::string& text, std::string* host, std::uint16_t* port);

// Sends REQ and waits for the answer of the same sequence number and of the answering type (request type + 1).
// Returns 0 with *RSP filled, PJ_GSLB_ECONNECT, PJ_GSLB_ETIMEOUT, PJ_GSLB_ECLOSED or a decoding error.
pj_status_t gslb_query(const gslb_server& server, const gslb_msg& req, gslb_msg* rsp, unsigned timeout_ms);
