/*
 * Reads and writes multipart message bodies, held as a boundary string and a singly linked chain
 * of parts, each with its own header list and body. pjsip_multipart_parse builds that chain from
 * text and installs printMultipart and cloneMultipart as the body's print and clone functions. The
 * address of printMultipart also marks a body as multipart, so the accessors test it before they
 * cast the body's data. Parsed part bodies point into the caller's buffer, which therefore has to
 * outlive them.
 */
#include "pjsip/sip_multipart.h"
#include "pjsip/sip_parser.h"
#include "sip_print_util.h"

#include "pjlib/string.h"

#include <cstring>

using pjsip_detail::BufWriter;

namespace {

// Writes for each part the delimiter line, the headers, an empty line, the body and a line end,
// then the closing delimiter. The line end after the body is the one that pjsip_multipart_parse
// takes off again, so a body comes back with the same bytes.
int printMultipart(pjsip_msg_body* body, char* buf, pj_size_t size)
{
    auto* mp = static_cast<pjsip_multipart_data*>(body->data);
    BufWriter w(buf, size);
    for (pjsip_multipart_part* part = mp->first; part; part = part->next) {
        w.put("--");
        w.put(mp->boundary);
        w.put("\r\n");
        if (part->body && !part->body->content_type.type.empty()) {
            w.put("Content-Type: ");
            w.putWith([&](char* b, pj_size_t s) { return pjsip_media_type_print(b, s, &part->body->content_type); });
            w.put("\r\n");
        }
        for (pjsip_hdr* h = part->hdr.next; h != &part->hdr; h = h->next) {
            // The type was written above from the body's own content_type; printing the listed
            // header as well would give the part two Content-Type lines.
            if (h->type == PJSIP_H_CONTENT_TYPE)
                continue;
            w.putWith([&](char* b, pj_size_t s) { return h->vptr->print_on(h, b, s); });
            w.put("\r\n");
        }
        w.put("\r\n");
        if (part->body)
            w.putWith([&](char* b, pj_size_t s) { return part->body->print_body(part->body, b, s); });
        w.put("\r\n");
    }
    w.put("--");
    w.put(mp->boundary);
    w.put("--\r\n");
    return w.result();
}

// Deep copy: boundary, headers and part bodies are all cloned into the given pool, and the parts
// are appended through last so that they keep their order. The length argument goes unused because
// the chain describes itself.
void* cloneMultipart(pj_pool_t* pool, const void* data, unsigned)
{
    const auto* src = static_cast<const pjsip_multipart_data*>(data);
    auto* mp = pj_pool_new<pjsip_multipart_data>(pool);
    mp->boundary = pj_strdup_sv(pool, src->boundary);
    for (pjsip_multipart_part* sp = src->first; sp; sp = sp->next) {
        auto* part = pj_pool_new<pjsip_multipart_part>(pool);
        pj_list_init(&part->hdr);
        for (pjsip_hdr* h = sp->hdr.next; h != &sp->hdr; h = h->next)
            pj_list_push_back(&part->hdr, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
        part->body = sp->body ? pjsip_msg_body_clone(pool, sp->body) : nullptr;
        if (mp->last)
            mp->last->next = part;
        else
            mp->first = part;
        mp->last = part;
    }
    return mp;
}

// Finds "--boundary" at a line start from pos; returns its position or npos.
size_t findDelimiter(std::string_view data, std::string_view delim, size_t pos)
{
    while (true) {
        size_t i = data.find(delim, pos);
        if (i == std::string_view::npos)
            return i;
        if (i == 0 || data[i - 1] == '\n')
            return i;
        pos = i + 1;
    }
}

} // namespace

// The print function serves as the type tag: a body that prints through any other function is not
// treated as multipart, whatever its content type says.
bool pjsip_body_is_multipart(const pjsip_msg_body* body) { return body && body->print_body == &printMultipart; }

pjsip_multipart_part* pjsip_multipart_get_first_part(const pjsip_msg_body* body)
{
    return pjsip_body_is_multipart(body) ? static_cast<pjsip_multipart_data*>(body->data)->first : nullptr;
}

pjsip_multipart_part* pjsip_multipart_get_next_part(const pjsip_msg_body* body, pjsip_multipart_part* part)
{
    return pjsip_body_is_multipart(body) && part ? part->next : nullptr;
}

// Returns null unless the text has a usable boundary, at least one part and a closing delimiter.
// Text before the first delimiter and after the closing one is ignored. A part that is itself
// multipart stays plain text, since nothing here descends into it.
pjsip_msg_body* pjsip_multipart_parse(pj_pool_t* pool, const char* buf, pj_size_t len, const pjsip_media_type* ctype)
{
    pjsip_param* bp = pjsip_param_find(&ctype->param, "boundary");
    if (!bp || bp->value.empty())
        return nullptr;
    std::string_view boundary = bp->value;
    // The header parser keeps parameter values as written, quotes included, while the delimiter
    // lines in the body carry the bare boundary.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 70)
        return nullptr;
    std::string delim = "--";
    delim.append(boundary);

    std::string_view data(buf, len);
    auto* mp = pj_pool_new<pjsip_multipart_data>(pool);
    mp->boundary = pj_strdup_sv(pool, boundary);
    size_t pos = findDelimiter(data, delim, 0);
    if (pos == std::string_view::npos)
        return nullptr;
    while (true) {
        size_t after = pos + delim.size();
        // With boundary "b", a line starting "--b--" ends the body and "--b" alone opens a part.
        // Text that runs out before the closing form is refused further down.
        if (data.substr(after, 2) == "--")
            break; // closing delimiter
        // skip the rest of the delimiter line
        size_t lf = data.find('\n', after);
        if (lf == std::string_view::npos)
            return nullptr;
        size_t start = lf + 1;
        size_t next = findDelimiter(data, delim, start);
        if (next == std::string_view::npos)
            return nullptr;
        // The line end before the next delimiter belongs to the delimiter.
        size_t partEnd = next;
        // Takes off one line end at most, LF first and then its CR: "abc", CR, LF before the
        // delimiter leaves "abc". Comparing with start keeps an empty part from reaching back into
        // its delimiter line.
        if (partEnd > start && data[partEnd - 1] == '\n')
            --partEnd;
        if (partEnd > start && data[partEnd - 1] == '\r')
            --partEnd;
        std::string_view part = data.substr(start, partEnd - start);

        auto* mpart = pj_pool_new<pjsip_multipart_part>(pool);
        pj_list_init(&mpart->hdr);
        // Part headers up to an empty line.
        size_t hp = 0;
        pjsip_media_type mt;
        // Each pass takes one physical line. If no empty line turns up, the whole part is headers
        // and its body is empty; a line without a colon fails the entire multipart.
        while (hp < part.size()) {
            size_t e = part.find('\n', hp);
            std::string_view line = part.substr(hp, e == std::string_view::npos ? part.size() - hp : e - hp);
            size_t lineLen = line.size() + (e == std::string_view::npos ? 0 : 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            hp += lineLen;
            if (line.empty())
                break;
            size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                return nullptr;
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            pjsip_hdr* h = pjsip_parse_hdr_to_list(pool, name, line.substr(colon + 1), &mpart->hdr);
            if (!h)
                return nullptr;
            // Remembered for the body object made after the loop; if the part repeats the header,
            // the last one counts.
            if (h->type == PJSIP_H_CONTENT_TYPE)
                mt = static_cast<pjsip_ctype_hdr*>(h)->media;
        }
        auto* body = pj_pool_new<pjsip_msg_body>(pool);
        body->content_type = mt;
        std::string_view bytes = hp < part.size() ? part.substr(hp) : std::string_view();
        // Not a copy: the body refers to bytes inside buf. With nothing after the headers, the
        // pointer is null and the length 0.
        body->data = const_cast<char*>(bytes.data());
        body->len = static_cast<unsigned>(bytes.size());
        body->print_body = &pjsip_print_text_body;
        body->print_bin = pjsip_text_body_print_bin.load();
        body->clone_data = &pjsip_clone_text_data;
        mpart->body = body;
        if (mp->last)
            mp->last->next = mpart;
        else
            mp->first = mpart;
        mp->last = mpart;
        pos = next;
    }
    if (!mp->first)
        return nullptr;
    auto* body = pj_pool_new<pjsip_msg_body>(pool);
    body->content_type = *ctype;
    body->data = mp;
    body->len = static_cast<unsigned>(len);
    body->print_body = &printMultipart;
    body->print_bin = nullptr;
    body->clone_data = &cloneMultipart;
    return body;
}
