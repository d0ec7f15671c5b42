// The binary print of the message model's headers, bodies and messages, and packets read back into
// messages (directly, or through SIP text for what the direct reading leaves to it).
#include "pjsip/sip_bin_msg.h"

#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_bin_writer.h"
#include "sip_bin_codec.h"
#include "sip_bin_util.h"

#include "pjlib/string.h"

#include <charconv>
#include <cstring>

namespace {

// Converts SIP messages from the pjsip model to a binary form and back. Printing works through
// function slots: sipbin::install_model_hooks has to fill print_bin in the header operation tables
// before pjsip_sip_bin_msg_print can write a header, because the message printer reaches the
// functions here only through those slots. The header printers gather model fields, in small views
// where there are several, and leave the byte layout to the sip_bin_print_ functions; a -1 from a
// printer means the item can't be written. Reading tries a direct reader first and goes through
// SIP text only when that yields no message.
constexpr const char* kSender = "sip_bin_msg.c";

// What the binary form keeps of a URI; false for a scheme other than sip and sips.
bool uri_view(const pjsip_uri* uri, sip_bin_uri_view* v)
{
    // A missing URI counts as one that can't be kept, so From, To and Contact printers return -1
    // for it.
    if (uri == nullptr)
        return false;
    const pjsip_sip_uri* s = pjsip_uri_as_sip(uri);
    if (s == nullptr) {
        const std::string_view scheme = pjsip_uri_get_scheme(pjsip_uri_get_uri(uri));
        SIP_BIN_LOG(3, (kSender, "sip bin encode Error:unsupported uri scheme:%.*s", static_cast<int>(scheme.size()),
                        scheme.data()));
        return false;
    }
    v->scheme = pjsip_uri_get_scheme(s);
    // The view's texts point into the URI, so the URI and the pool behind it must outlive every
    // use of the view.
    v->user = s->user;
    v->host = s->host;
    v->port = static_cast<std::uint16_t>(s->port);
    v->transport = s->transport_param;
    v->lr = s->lr_param != 0;
    // Only the presence of "ob" is kept; a value given with it is lost.
    v->ob = pjsip_param_find(&s->other_param, "ob") != nullptr;
    return true;
}

// Narrows to the int that the print slots return; a -1 passes through unchanged, so failures
// survive the cast.
int as_int(pj_ssize_t n) { return static_cast<int>(n); }

std::uint8_t* out(char* buf) { return reinterpret_cast<std::uint8_t*>(buf); }

// --- The binary print of each header type (the fourth slot of its operation table) ------------------

int generic_string_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_string_hdr*>(hdr);
    return as_int(sip_bin_print_string_hdr(h->name, pjsip_hdr_print_name(h), h->hvalue, out(buf), size));
}

int generic_int_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_int_hdr*>(hdr);
    // The two typed headers are written under their fixed names whatever h->name holds; other
    // integer headers go out under their own name.
    switch (h->type) {
    case PJSIP_H_MAX_FORWARDS: return as_int(sip_bin_print_int_hdr("Max-Forwards", h->ivalue, out(buf), size));
    case PJSIP_H_EXPIRES: return as_int(sip_bin_print_int_hdr("Expires", h->ivalue, out(buf), size));
    default: return as_int(sip_bin_print_int_hdr(h->name, h->ivalue, out(buf), size));
    }
}

int generic_array_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_generic_array_hdr*>(hdr);
    std::string_view name;
    switch (h->type) {
    case PJSIP_H_ACCEPT: name = "Accept"; break;
    case PJSIP_H_ALLOW: name = "Allow"; break;
    case PJSIP_H_SUPPORTED: name = "Supported"; break;
    case PJSIP_H_REQUIRE: name = "Require"; break;
    case PJSIP_H_OTHER: name = h->name; break;
    // A list type without a known name is refused, which fails the printing of the whole message.
    default: return -1;
    }
    // The span covers just the first h->count entries of the array, so unused places behind them
    // are not read.
    return as_int(sip_bin_print_list_hdr(name, std::span<const std::string_view>(h->values, h->count), out(buf), size));
}

int cid_print_bin(void* hdr, char* buf, pj_size_t size)
{
    return as_int(sip_bin_print_call_id(static_cast<pjsip_cid_hdr*>(hdr)->id, out(buf), size));
}

int clen_print_bin(void* hdr, char* buf, pj_size_t size)
{
    const int len = static_cast<pjsip_clen_hdr*>(hdr)->len;
    // The sign is checked before the cast, since -1 would otherwise turn into 4294967295.
    return len < 0 ? -1 : as_int(sip_bin_print_content_length(static_cast<std::uint32_t>(len), out(buf), size));
}

int cseq_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_cseq_hdr*>(hdr);
    return as_int(sip_bin_print_cseq(static_cast<std::uint32_t>(h->cseq), h->method.name, out(buf), size));
}

int ctype_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_ctype_hdr*>(hdr);
    return as_int(sip_bin_print_content_type(h->media.type, h->media.subtype, out(buf), size));
}

int fromto_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_fromto_hdr*>(hdr);
    sip_bin_fromto_view v;
    if (!uri_view(h->uri, &v.uri))
        return -1;
    v.tag = h->tag;
    // The type picks the identifier: a header that isn't marked as From is written as To.
    return as_int(sip_bin_print_fromto(h->type == PJSIP_H_FROM ? SIP_BIN_FROM : SIP_BIN_TO, v, out(buf), size));
}

int routing_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_routing_hdr*>(hdr);
    sip_bin_uri_view v;
    if (!uri_view(&h->name_addr, &v)) {
        SIP_BIN_LOG(3, (kSender, "sip bin Routing hdr encode Error: uri is not acceptable!"));
        return -1;
    }
    // A header that isn't marked as Record-Route is written as Route.
    const std::uint8_t id = h->type == PJSIP_H_RECORD_ROUTE ? SIP_BIN_RR : SIP_BIN_ROUTE;
    return as_int(sip_bin_print_routing(id, v, out(buf), size));
}

int contact_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_contact_hdr*>(hdr);
    sip_bin_contact_view v;
    // A "*" contact is refused before its URI is looked at.
    if (h->star || !uri_view(h->uri, &v.uri))
        return -1;
    // The flag tells whether an expiry was given; v.expires is filled in either case and then
    // holds the "not specified" marker if none was.
    v.expires_set = h->expires != PJSIP_EXPIRES_NOT_SPECIFIED;
    v.expires = h->expires;
    if (const pjsip_param* p = pjsip_param_find(&h->other_param, "+sip.instance"))
        v.instance = p->value;
    if (const pjsip_param* p = pjsip_param_find(&h->other_param, "reg-id")) {
        // The whole value must be a number: "12" gives 12, while "12x" stops at the x, and an
        // empty or too large value sets an error. Each of these failures refuses the header
        // instead of dropping the parameter.
        auto r = std::from_chars(p->value.data(), p->value.data() + p->value.size(), v.reg_id);
        if (r.ec != std::errc() || r.ptr != p->value.data() + p->value.size())
            return -1;
        v.has_reg_id = true;
    }
    return as_int(sip_bin_print_contact(v, out(buf), size));
}

int via_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_via_hdr*>(hdr);
    sip_bin_via_view v;
    v.transport = h->transport;
    v.host = h->sent_by.host;
    v.port = static_cast<std::uint16_t>(h->sent_by.port);
    v.rport = h->rport_param;
    v.received = h->recvd_param;
    v.branch = h->branch_param;
    if (const pjsip_param* p = pjsip_param_find(&h->other_param, "i")) {
        // Presence is kept apart from the value, so an "i" without a value still differs from no
        // "i" at all.
        v.has_i = true;
        v.i = p->value;
    }
    return as_int(sip_bin_print_via(v, out(buf), size));
}

// The pool a credential's URI is parsed into: one per thread, emptied after each parse (a pool made
// and released per message cost more than the parse).
class AuthUriPool {
public:
    ~AuthUriPool() { pj_pool_release(pool_); }
    // Creates the pool on first use. After a failed creation it returns null and tries again on
    // the next call.
    pj_pool_t* get()
    {
        if (pool_ == nullptr)
            pool_ = sip_bin_pool_create("tmp_auth_uri_encode", 512, 256);
        return pool_;
    }

private:
    pj_pool_t* pool_ = nullptr;
};

int authorization_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_authorization_hdr*>(hdr);
    const pjsip_digest_credential& d = h->credential.digest;
    // This name is tested before the type, so such a header is printed from realm and username
    // alone even if its type is neither of the two accepted below.
    if (h->name == "P-Ext-Token")
        return as_int(sip_bin_print_ext_token(d.realm, d.username, out(buf), size));
    bool proxy;
    if (h->type == PJSIP_H_AUTHORIZATION)
        proxy = false;
    else if (h->type == PJSIP_H_PROXY_AUTHORIZATION)
        proxy = true;
    else
        return -1;
    sip_bin_credential_view v;
    v.realm = d.realm;
    v.username = d.username;
    v.nonce = d.nonce;
    // The raw text goes along with the parsed form: if the URI doesn't parse or isn't sip or sips,
    // v.uri is left unset and the text is all the printer gets.
    v.uri_text = d.uri;
    v.response = d.response;
    v.cnonce = d.cnonce;
    v.qop = d.qop;
    v.nc = d.nc;
    // Declared outside the block below because v.uri points to it until the print call has
    // finished.
    sip_bin_uri_view uri;
    // Stays null when the credential has no URI, which also skips the reset at the end.
    pj_pool_t* pool = nullptr;
    if (!d.uri.empty()) {
        static thread_local AuthUriPool uri_pool;
        pool = uri_pool.get();
        if (pool == nullptr)
            return -1;
        const pjsip_uri* parsed = pjsip_parse_uri(pool, d.uri);
        if (parsed != nullptr && uri_view(parsed, &uri))
            v.uri = &uri;
    }
    // The result is held in a variable so that the pool can be emptied after the print and before
    // the return.
    const int n = as_int(sip_bin_print_authorization(proxy, v, out(buf), size));
    if (pool != nullptr)
        pj_pool_reset(pool); // the view's texts point into it: emptied once they are written
    return n;
}

int sess_expires_print_bin(void* hdr, char* buf, pj_size_t size)
{
    auto* h = static_cast<pjsip_sess_expires_hdr*>(hdr);
    return as_int(sip_bin_print_session_expires(h->sess_expires, h->refresher, out(buf), size));
}

int min_se_print_bin(void* hdr, char* buf, pj_size_t size)
{
    return as_int(sip_bin_print_min_se(static_cast<pjsip_min_se_hdr*>(hdr)->min_se, out(buf), size));
}

// Binary print of a body created from text: 78, the 16-bit length, the data.
int text_body_print_bin(pjsip_msg_body* body, char* buf, pj_size_t size)
{
    if (body == nullptr || body->data == nullptr)
        return -1;
    return as_int(
        sip_bin_print_body_data(std::string_view(static_cast<const char*>(body->data), body->len), out(buf), size));
}

// Pairs a header type's shared operation table with the function that goes into its binary print
// slot.
struct Slot {
    pjsip_hdr_vptr* vptr;
    pjsip_hdr_print_fptr print_bin;
};

// Retry-After and the challenge headers keep an empty slot: a message holding them cannot be printed
// in binary form.
const Slot kSlots[] = {
    {&pjsip_generic_string_hdr_vptr, generic_string_print_bin},
    {&pjsip_generic_int_hdr_vptr, generic_int_print_bin},
    {&pjsip_generic_array_hdr_vptr, generic_array_print_bin},
    {&pjsip_cid_hdr_vptr, cid_print_bin},
    {&pjsip_clen_hdr_vptr, clen_print_bin},
    {&pjsip_cseq_hdr_vptr, cseq_print_bin},
    {&pjsip_contact_hdr_vptr, contact_print_bin},
    {&pjsip_ctype_hdr_vptr, ctype_print_bin},
    {&pjsip_fromto_hdr_vptr, fromto_print_bin},
    {&pjsip_routing_hdr_vptr, routing_print_bin},
    {&pjsip_via_hdr_vptr, via_print_bin},
    {&pjsip_authorization_hdr_vptr, authorization_print_bin},
    {&pjsip_sess_expires_hdr_vptr, sess_expires_print_bin},
    {&pjsip_min_se_hdr_vptr, min_se_print_bin},
};

} // namespace

// Sets or clears the slots in the shared operation tables, so it takes effect for existing headers
// of these types as well as new ones. With the hooks off, pjsip_sip_bin_msg_print returns -1 at
// the first header whose slot it needs.
void sipbin::install_model_hooks(bool on)
{
    for (const Slot& s : kSlots)
        s.vptr->print_bin = on ? s.print_bin : nullptr;
    pjsip_text_body_print_bin.store(on ? text_body_print_bin : nullptr);
}

// Writes the start line, the headers in list order, then the body or the mark for none, and closes
// the packet with finish(). The first part that can't be written ends the call with -1, and buf
// may by then hold the beginning of a packet.
pj_ssize_t pjsip_sip_bin_msg_print(const pjsip_msg* msg, char* buf, pj_size_t size)
{
    sip_bin_packet_writer w(out(buf), size);
    if (msg->type == PJSIP_REQUEST_MSG) {
        sip_bin_uri_view uri;
        if (!uri_view(msg->line.req.uri, &uri) || !w.request_line(msg->line.req.method.name, uri))
            return -1;
    } else if (!w.status_line(msg->line.status.code, msg->line.status.reason)) {
        return -1;
    }
    // The list is circular with msg->hdr as its head, so the walk ends on returning there and an
    // empty list runs no iteration.
    for (pjsip_hdr* h = msg->hdr.next; h != &msg->hdr; h = h->next) {
        // Content-Length, and Content-Type when there is a body, come from the body part below (as in
        // the text form).
        if (h->type == PJSIP_H_CONTENT_LENGTH || (msg->body && h->type == PJSIP_H_CONTENT_TYPE))
            continue;
        // Checked before the call: a header with an empty slot fails the message instead of being
        // left out silently.
        if (h->vptr == nullptr || h->vptr->print_bin == nullptr) {
            SIP_BIN_LOG(3, (kSender, "sip bin encode Error: header %.*s has no binary form",
                            static_cast<int>(h->name.size()), h->name.data()));
            return -1;
        }
        // The printer writes straight into the packet at the writer's current position. Its
        // result, -1 included, must go to header_written before the next header, as that is how
        // the writer learns how much was added.
        if (!w.header_written(h->vptr->print_bin(h, reinterpret_cast<char*>(w.pos()), w.space())))
            return -1;
    }
    if (msg->body == nullptr)
        return w.no_body() ? w.finish() : -1;

    pjsip_msg_body* body = msg->body;
    // The body is printed here first because the writer takes its content type and data
    // separately. The buffer is per thread, so parallel prints don't overwrite each other, and a
    // body that doesn't fit in it can't be sent.
    static thread_local char scratch[SIP_BIN_BODY_SCRATCH];
    const int n = body->print_bin ? body->print_bin(body, scratch, sizeof scratch) : -1;
    // One identifier byte and two length bytes come before the data, so anything shorter,
    // including -1, is a failure. For a body of 5 bytes n is 8 and data starts at scratch + 3 with
    // length 5; n of 3 is a valid empty body.
    if (n < 3)
        return -1;
    const std::string_view data(scratch + 3, static_cast<std::size_t>(n) - 3);
    std::string ctype;
    if (!body->content_type.type.empty()) {
        // Reserves the exact length to append without regrowth: "application" and "sdp" need 11 +
        // 1 + 3 = 15. With an empty type the string stays empty and is passed on so.
        ctype.reserve(body->content_type.type.size() + 1 + body->content_type.subtype.size());
        ctype.append(body->content_type.type).append("/").append(body->content_type.subtype);
    }
    return w.body(ctype, data) ? w.finish() : -1;
}

// Expands the packet into SIP text and hands that to the ordinary parser. Null comes back if the
// area can't be allocated, the packet can't be scanned, or the text parser gives no message; only
// the last step has access to err.
pjsip_msg* pjsip_parse_sip_bin_msg_through_text(pj_pool_t* pool, const char* pkt, pj_size_t len,
                                                pjsip_parser_err_list* err)
{
    // Taken from the caller's pool, so the text lasts as long as the message parsed from it.
    auto* text = static_cast<char*>(pj_pool_alloc(pool, SIP_BIN_TEXT_AREA));
    if (text == nullptr)
        return nullptr;
    std::size_t consumed = 0;
    std::size_t n = 0;
    // The scan is offered one byte less than the area, which leaves room for the terminator at
    // text[n] even when the text fills its limit.
    if (!sip_bin_scan_nested_attr(reinterpret_cast<const std::uint8_t*>(pkt), len, &consumed, text,
                                  SIP_BIN_TEXT_AREA - 1, &n))
        return nullptr;
    text[n] = '\0';
    return pjsip_parse_msg(pool, text, n, err);
}

pjsip_msg* pjsip_parse_sip_bin_msg(pj_pool_t* pool, const char* pkt, pj_size_t len, pjsip_parser_err_list* err)
{
    // A null here is no final failure, only the signal to try the text route. The direct reader
    // isn't given err, so the list can receive entries only from that second attempt.
    pjsip_msg* msg = sip_bin_read_msg_direct(pool, pkt, len);
    if (msg == nullptr)
        msg = pjsip_parse_sip_bin_msg_through_text(pool, pkt, len, err);
    // Bodies carry private content: only their size is logged.
    if (msg != nullptr && msg->body != nullptr && msg->body->len > 0)
        SIP_BIN_LOG(4, (kSender, "binary message body of %u bytes", msg->body->len));
    return msg;
}
