#pragma once
// Multipart bodies (RFC 2046): the parts with their own headers and bodies. A parsed multipart body
// keeps its parts; printing writes them back between the boundary lines.
#include "pjsip/sip_msg.h"

struct pjsip_multipart_part {
    pjsip_multipart_part* next = nullptr;
    pjsip_hdr hdr; // sentinel of the part's headers (other than Content-Type)
    pjsip_msg_body* body = nullptr;
};

struct pjsip_multipart_data {
    std::string_view boundary;
    pjsip_multipart_part* first = nullptr;
    pjsip_multipart_part* last = nullptr;
};

// Parses the raw bytes of a multipart body with the given content type (its "boundary" parameter).
// Null when the boundary is missing or no part is found.
pjsip_msg_body* pjsip_multipart_parse(pj_pool_t* pool, const char* buf, pj_size_t len, const pjsip_media_type* ctype);
bool pjsip_body_is_multipart(const pjsip_msg_body* body);
pjsip_multipart_part* pjsip_multipart_get_first_part(const pjsip_msg_body* body);
pjsip_multipart_part* pjsip_multipart_get_next_part(const pjsip_msg_body* body, pjsip_multipart_part* part);
