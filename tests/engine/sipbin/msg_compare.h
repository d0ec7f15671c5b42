/*
 * Compares two parsed messages field by field and returns a text that names the first mismatch, so
 * an assertion against "" shows what differs. Start lines are checked first, then both header
 * lists are walked in step, then the bodies. URIs, headers and media types are compared as printed
 * text, and one that fails to print becomes a marker, so two values that both fail to print count
 * as equal.
 */
#pragma once
// Two messages of the model compared as a reader of them sees them: the start line, every header in
// order (its type, operation table, names and printed text) and the body (content type, data and
// operations). Shared by the binary SIP tests and the binary reader's fuzz target.
#include "pjsip/sip_msg.h"

#include <string>
#include <string_view>

namespace sipbintest {

inline std::string printed_uri(pjsip_uri_context_e ctx, const pjsip_uri* uri)
{
    if (uri == nullptr)
        return "(none)";
    char buf[5000];
    const int n = pjsip_uri_print(ctx, uri, buf, sizeof buf);
    return n < 0 ? "(unprintable)" : std::string(buf, static_cast<std::size_t>(n));
}

inline std::string printed_hdr(const pjsip_hdr* h)
{
    char buf[5000];
    const int n = pjsip_hdr_print_on(const_cast<pjsip_hdr*>(h), buf, sizeof buf);
    return n < 0 ? "(unprintable)" : std::string(buf, static_cast<std::size_t>(n));
}

inline std::string printed_media(const pjsip_media_type& m)
{
    char buf[1000];
    const int n = pjsip_media_type_print(buf, sizeof buf, &m);
    return n < 0 ? "(unprintable)" : std::string(buf, static_cast<std::size_t>(n));
}

// Empty when the messages agree, else the first difference.
inline std::string msg_difference(const pjsip_msg* a, const pjsip_msg* b)
{
    // Two null messages agree: a packet refused by both readings is a match, and past these two
    // checks both pointers can be dereferenced.
    if ((a == nullptr) != (b == nullptr))
        return a == nullptr ? "only the second is a message" : "only the first is a message";
    if (a == nullptr)
        return {};
    if (a->type != b->type)
        return "message type";
    if (a->type == PJSIP_REQUEST_MSG) {
        if (a->line.req.method.name != b->line.req.method.name || a->line.req.method.id != b->line.req.method.id)
            return "method";
        const std::string ua = printed_uri(PJSIP_URI_IN_REQ_URI, a->line.req.uri);
        const std::string ub = printed_uri(PJSIP_URI_IN_REQ_URI, b->line.req.uri);
        if (ua != ub)
            return "request URI: " + ua + " / " + ub;
    } else if (a->line.status.code != b->line.status.code || a->line.status.reason != b->line.status.reason) {
        return "status line";
    }
    const pjsip_hdr* ha = a->hdr.next;
    const pjsip_hdr* hb = b->hdr.next;
    // Each list is a ring closed by the message's own hdr member. The loop runs until both walks
    // are back at their sentinel, so when one list is shorter the check below reports the extra
    // header.
    for (int i = 0; ha != &a->hdr || hb != &b->hdr; ++i, ha = ha->next, hb = hb->next) {
        const std::string at = "header " + std::to_string(i) + ": ";
        if (ha == &a->hdr || hb == &b->hdr)
            return at + (ha == &a->hdr ? "only in the second: " + printed_hdr(hb) : "only in the first: " + printed_hdr(ha));
        const std::string pa = printed_hdr(ha);
        const std::string pb = printed_hdr(hb);
        // Equal text is not enough: headers that print alike but differ in type or operation table
        // would behave differently when cloned or printed later.
        if (ha->type != hb->type || ha->vptr != hb->vptr || ha->name != hb->name || ha->sname != hb->sname || pa != pb)
            return at + pa + " / " + pb;
    }
    if ((a->body == nullptr) != (b->body == nullptr))
        return a->body == nullptr ? "body only in the second" : "body only in the first";
    if (a->body != nullptr) {
        const pjsip_msg_body& x = *a->body;
        const pjsip_msg_body& y = *b->body;
        if (printed_media(x.content_type) != printed_media(y.content_type))
            return "body content type";
        // Views built with explicit lengths compare bytes past an embedded zero too.
        if (std::string_view(static_cast<const char*>(x.data), x.len) !=
            std::string_view(static_cast<const char*>(y.data), y.len))
            return "body data";
        if (x.print_body != y.print_body || x.print_bin != y.print_bin || x.clone_data != y.clone_data)
            return "body operations";
    }
    return {};
}

} // namespace sipbintest
