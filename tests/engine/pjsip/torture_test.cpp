// The RFC 4475 torture messages, each handled as the set's EXPECTED.md says: valid ones accepted
// with the listed facts read exactly, invalid ones refused, none crashing or reading past the input
// (each file is parsed from an exactly sized heap copy, so AddressSanitizer sees any over-read).
#include "pjsip/sip_errno.h"
#include "clone_paths.h"
#include "pjsip/sip_multipart.h"
#include "pjsip/sip_parser.h"

#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Binary mode keeps CR LF pairs and null bytes as they are in the file. A file that cannot be
// opened gives an empty string, which HandledAsExpected reports as a failure.
std::string readFile(const std::string& name)
{
    std::ifstream f(oltest::sourcePath("tests/engine/pjsip/data/rfc4475/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Finds the header of type t at position nth, counted from 0, or null if there are fewer. Each
// search resumes behind the last match, so nth = 1 takes two searches. T must be the struct that
// belongs to t, as the cast is not checked.
template <typename T>
T* hdr(pjsip_msg* m, pjsip_hdr_e t, int nth = 0)
{
    void* h = nullptr;
    for (int i = 0; i <= nth; ++i) {
        h = pjsip_msg_find_hdr(m, t, h ? static_cast<pjsip_hdr*>(h)->next : nullptr);
        if (!h)
            return nullptr;
    }
    return static_cast<T*>(h);
}

// Finds the first header of that name, for headers the parser keeps as plain text. The cast would
// be wrong for a name that has a struct of its own, such as Via.
pjsip_generic_string_hdr* named(pjsip_msg* m, std::string_view name)
{
    return static_cast<pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(m, name, nullptr));
}

// Also looks through a name-addr to the URI inside it, so the cases use it on header URIs with or
// without a display name.
const pjsip_sip_uri* sipUri(const pjsip_uri* u) { return u ? pjsip_uri_as_sip(u) : nullptr; }
// Null for a bare URI without angle brackets, so reading display through the result also requires
// that the header was parsed as a name-addr.
const pjsip_name_addr* nameAddr(const pjsip_uri* u)
{
    return u && PJSIP_URI_IS_NAME_ADDR(u) ? static_cast<const pjsip_name_addr*>(u) : nullptr;
}
// Counts parsed headers of one type, resuming each search behind the last match.
unsigned count(pjsip_msg* m, pjsip_hdr_e t)
{
    unsigned n = 0;
    for (void* h = pjsip_msg_find_hdr(m, t, nullptr); h; h = pjsip_msg_find_hdr(m, t, static_cast<pjsip_hdr*>(h)->next))
        ++n;
    return n;
}

// One message of the set. facts runs only when accept is true and the message was parsed; it stays
// null for messages that must be refused.
struct Case {
    const char* file;
    bool accept;
    std::function<void(pjsip_msg*)> facts;
};

// An ASSERT inside a facts function leaves only that function, so the print and parse check in
// HandledAsExpected still runs. The ASSERTs stand where a null pointer would be read next. Adding
// or removing a row also means changing the number in EveryFileOfTheSetHasACase.
const Case kCases[] = {
    {"wsinv.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.req.method.id, PJSIP_INVITE_METHOD);
         auto* ru = sipUri(m->line.req.uri);
         EXPECT_EQ(ru->user, "vivekg");
         EXPECT_EQ(ru->host, "chair-dnrc.example.com");
         ASSERT_NE(pjsip_param_find(&ru->other_param, "unknownparam"), nullptr);
         auto* to = hdr<pjsip_to_hdr>(m, PJSIP_H_TO);
         EXPECT_EQ(to->tag, "1918181833n");
         EXPECT_EQ(sipUri(to->uri)->user, "vivekg");
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         // The enclosing quotes are gone, but the backslash before the inner quote stays: display
         // names are not unescaped.
         EXPECT_EQ(nameAddr(from->uri)->display, "J Rosenberg \\\"");
         EXPECT_EQ(sipUri(from->uri)->host, "example.com");
         EXPECT_EQ(from->tag, "98asjd8");
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 68);
         auto* cseq = hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ);
         EXPECT_EQ(cseq->cseq, 9);
         EXPECT_EQ(cseq->method.id, PJSIP_INVITE_METHOD);
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, "wsinv.ndaksdj@192.0.2.1");
         // Checked first, because hdr returns null for a missing index and the lines below read
         // through v0 to v2. Index 0 is the topmost Via.
         ASSERT_EQ(count(m, PJSIP_H_VIA), 3u);
         auto* v0 = hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 0);
         auto* v1 = hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 1);
         auto* v2 = hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 2);
         EXPECT_EQ(v0->transport, "UDP");
         EXPECT_EQ(v0->sent_by.host, "192.0.2.2");
         // This branch lacks the z9hG4bK prefix of current SIP and must still be read as it
         // stands.
         EXPECT_EQ(v0->branch_param, "390skdjuw");
         EXPECT_EQ(v1->transport, "TCP");
         EXPECT_EQ(v1->sent_by.host, "spindle.example.com");
         EXPECT_EQ(v1->branch_param, "z9hG4bK9ikj8");
         EXPECT_EQ(v2->sent_by.host, "192.168.255.111");
         EXPECT_EQ(v2->branch_param, "z9hG4bK30239");
         // Present with an empty value is different from absent, so the pointer is checked before
         // the value.
         ASSERT_NE(named(m, "Subject"), nullptr);
         EXPECT_EQ(named(m, "Subject")->hvalue, "");
         EXPECT_EQ(named(m, "NewFangledHeader")->hvalue, "newfangled value continued newfangled value");
         EXPECT_EQ(named(m, "UnknownHeaderWithUnusualValue")->hvalue, ";;,,;;,;");
         auto* route = hdr<pjsip_route_hdr>(m, PJSIP_H_ROUTE);
         auto* rsip = sipUri(route->name_addr.uri);
         EXPECT_EQ(rsip->host, "services.example.com");
         // lr has a field of its own, while unknown parameters go to other_param, including those
         // without a value.
         EXPECT_TRUE(rsip->lr_param);
         EXPECT_EQ(pjsip_param_find(&rsip->other_param, "unknownwith")->value, "value");
         EXPECT_NE(pjsip_param_find(&rsip->other_param, "unknown-no-value"), nullptr);
         auto* ct = hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT);
         EXPECT_EQ(nameAddr(ct->uri)->display, "Quoted string \"\"");
         EXPECT_EQ(sipUri(ct->uri)->user, "jdrosen");
         EXPECT_EQ(pjsip_param_find(&ct->other_param, "newparam")->value, "newvalue");
         EXPECT_NE(pjsip_param_find(&ct->other_param, "secondparam"), nullptr);
         // q1000 holds q in thousandths, so 330 stands for q=0.33.
         EXPECT_EQ(ct->q1000, 330);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 150u);
     }},
    {"intmeth.dat", true,
     [](pjsip_msg* m) {
         // A method the parser does not know keeps its full name, which must come out the same in
         // the request line and in CSeq.
         const std::string_view method = "!interesting-Method0123456789_*+`.%indeed'~";
         EXPECT_EQ(m->line.req.method.name, method);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->method.name, method);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 139122385);
         auto* ru = sipUri(m->line.req.uri);
         // The semicolons, slash and question mark belong to the user part here. Only the colon
         // ends it, and the password then runs up to the '@' before the host.
         EXPECT_EQ(ru->user, "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*");
         EXPECT_EQ(ru->passwd, "&it+has=1,weird!*pas$wo~d_too.(doesn't-it)");
         EXPECT_EQ(ru->host, "example.com");
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->branch_param, "z9hG4bK-.!%66*_+`'~");
         auto* to = nameAddr(hdr<pjsip_to_hdr>(m, PJSIP_H_TO)->uri);
         // The length is given because a null byte sits in the middle and would end an ordinary
         // literal. It is 5 bytes up to the BEL, 6 up to the null and 6 up to the DEL, 17 in all.
         EXPECT_EQ(to->display, std::string_view("BEL:\x07 NUL:\0 DEL:\x7f", 17));
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(nameAddr(from->uri)->display, "token1~` token2'+_ token3*%!.-");
         EXPECT_EQ(sipUri(from->uri)->user, "mundane");
         EXPECT_EQ(from->tag, "_token~1'+`*%!-.");
         auto* fp = pjsip_param_find(&from->other_param, "fromParam''~+*_!.-%");
         ASSERT_NE(fp, nullptr);
         // Parameter values keep their surrounding quotes, unlike display names. The bytes above
         // ASCII are compared one by one, without any conversion.
         EXPECT_EQ(fp->value, "\"\xd1\x80\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0\xd1\x8e\xd1\x89\xd0\xb8\xd0\xb9\"");
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, "intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{");
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 255);
         auto* ext = named(m, "extensionHeader-!.%*+_`'~");
         ASSERT_NE(ext, nullptr);
         // Bytes above ASCII in an unknown header also come through unchanged.
         EXPECT_EQ(ext->hvalue, "\xef\xbb\xbf\xe5\xa4\xa7\xe5\x81\x9c\xe9\x9b\xbb");
         EXPECT_EQ(m->body, nullptr);
     }},
    {"esc01.dat", true,
     [](pjsip_msg* m) {
         auto* ru = sipUri(m->line.req.uri);
         // The user part itself contains ':' and '@' once unescaped. The URI must be split before
         // unescaping, or the host would come out as example.com instead of example.net.
         EXPECT_EQ(ru->user, "sips:user@example.com");
         EXPECT_EQ(ru->host, "example.net");
         EXPECT_EQ(sipUri(hdr<pjsip_to_hdr>(m, PJSIP_H_TO)->uri)->user, "user");
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(sipUri(from->uri)->user, "I have spaces");
         EXPECT_EQ(from->tag, "938");
         EXPECT_NE(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID), nullptr);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->content_type.type, "application");
         EXPECT_EQ(m->body->content_type.subtype, "sdp");
         EXPECT_EQ(m->body->len, 150u);
         auto* ct = sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT)->uri);
         EXPECT_EQ(ct->user, "caller");
         EXPECT_TRUE(ct->lr_param);
         // Unlike user parts, this parameter value stays escaped: "%41" is not turned into "A".
         EXPECT_EQ(pjsip_param_find(&ct->other_param, "name")->value, "value%41");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 234234);
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 87);
     }},
    {"escnull.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.req.method.id, PJSIP_REGISTER_METHOD);
         // 5 bytes, a null and 5 more make 11. An unescaped null is part of the user name, so
         // every comparison here goes by length.
         const std::string_view nul("null-\0-null", 11);
         EXPECT_EQ(sipUri(hdr<pjsip_to_hdr>(m, PJSIP_H_TO)->uri)->user, nul);
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(sipUri(from->uri)->user, nul);
         EXPECT_EQ(from->tag, "839923423");
         ASSERT_EQ(count(m, PJSIP_H_CONTACT), 2u);
         // The users of the two contacts are one and two null bytes. Code that stopped at the
         // first null would see both as empty.
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT, 0)->uri)->user, std::string_view("\0", 1));
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT, 1)->uri)->user, std::string_view("\0\0", 2));
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT, 1)->uri)->host, "host5.example.com");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 14398234);
         EXPECT_EQ(m->body, nullptr);
     }},
    {"esc02.dat", true,
     [](pjsip_msg* m) {
         // Methods are not unescaped. "%47" and "%45" would make this REGISTER, but it must remain
         // an unknown method with the name as written.
         EXPECT_EQ(m->line.req.method.name, "RE%47IST%45R");
         EXPECT_EQ(m->line.req.method.id, PJSIP_OTHER_METHOD);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->method.name, "RE%47IST%45R");
         EXPECT_EQ(nameAddr(hdr<pjsip_to_hdr>(m, PJSIP_H_TO)->uri)->display, "%Z%45");
         EXPECT_EQ(nameAddr(hdr<pjsip_from_hdr>(m, PJSIP_H_FROM)->uri)->display, "%Z%45");
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->branch_param, "z9hG4bK209%fzsnel234");
         // Only two contacts count. The third stands under "C%6Fntact", which is not unescaped to
         // Contact and so stays an unknown header with plain text.
         ASSERT_EQ(count(m, PJSIP_H_CONTACT), 2u);
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT, 0)->uri)->user, "alias1");
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT, 1)->uri)->user, "alias3");
         ASSERT_NE(named(m, "C%6Fntact"), nullptr);
         EXPECT_EQ(named(m, "C%6Fntact")->hvalue, "<sip:alias2@host2.example.com>");
     }},
    {"lwsdisp.dat", true,
     [](pjsip_msg* m) {
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(nameAddr(from->uri)->display, "caller");
         EXPECT_EQ(sipUri(from->uri)->user, "caller");
         EXPECT_EQ(from->tag, "323");
         EXPECT_EQ(m->line.req.method.id, PJSIP_OPTIONS_METHOD);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 60);
     }},
    {"longreq.dat", true,
     [](pjsip_msg* m) {
         // The long values are rebuilt from their repeated pieces instead of being written out.
         // This one is 22 + 10 * 7 + 11 = 103 characters.
         std::string disp = "I have a user name of ";
         for (int i = 0; i < 10; ++i)
             disp += "extreme";
         disp += " proportion";
         auto* to = hdr<pjsip_to_hdr>(m, PJSIP_H_TO);
         EXPECT_EQ(nameAddr(to->uri)->display, disp);
         EXPECT_EQ(sipUri(to->uri)->port, 6000);
         std::string fromUser;
         for (int i = 0; i < 5; ++i)
             fromUser += "amazinglylongcallername";
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(sipUri(from->uri)->user, fromUser);
         // The tag is 2 + 50 * 3 + 3 = 155 characters and must come back whole, not cut to a fixed
         // size.
         std::string tag = "12";
         for (int i = 0; i < 50; ++i)
             tag += "982";
         tag += "424";
         EXPECT_EQ(from->tag, tag);
         std::string cid = "longreq.one";
         for (int i = 0; i < 20; ++i)
             cid += "really";
         cid += "longcallid";
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, cid);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 3882340);
         // The indexes run from 0 to 33, so the last Via below is number 33.
         ASSERT_EQ(count(m, PJSIP_H_VIA), 34u);
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 0)->sent_by.host, "sip33.example.com");
         auto* last = hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 33);
         EXPECT_EQ(last->sent_by.host, "host.example.com");
         EXPECT_EQ(last->recvd_param, "192.0.2.5");
         // 4 + 50 * 4 + 11 = 215 characters of branch, in the last of the 34 Via headers.
         std::string branch = "very";
         for (int i = 0; i < 50; ++i)
             branch += "long";
         branch += "branchvalue";
         EXPECT_EQ(last->branch_param, branch);
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 70);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 150u);
     }},
    {"dblreq.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.req.method.id, PJSIP_REGISTER_METHOD);
         // The input goes on after the first message. Those bytes must not be taken for its body;
         // StreamFramingOfBadLengths checks the same file for where the first message ends.
         EXPECT_EQ(m->body, nullptr);
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, "dblreq.0ha0isndaksdj99sdfafnl3lk233412");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 8);
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 8);
         EXPECT_EQ(sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT)->uri)->user, "j.user");
     }},
    {"semiuri.dat", true,
     [](pjsip_msg* m) {
         auto* ru = sipUri(m->line.req.uri);
         // The semicolon and '@' are part of the user name, so no URI parameter may be split off
         // and the host is what follows the last '@'.
         EXPECT_EQ(ru->user, "user;par=u@example.net");
         EXPECT_EQ(ru->host, "example.com");
         EXPECT_TRUE(ru->other_param.empty());
         auto* acc = hdr<pjsip_accept_hdr>(m, PJSIP_H_ACCEPT);
         // Makes sure that values[5] exists before the first and last entries are compared.
         ASSERT_EQ(acc->count, 6u);
         EXPECT_EQ(acc->values[0], "application/sdp");
         EXPECT_EQ(acc->values[5], "message/sipfrag");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 8);
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 3);
     }},
    {"transports.dat", true,
     [](pjsip_msg* m) {
         ASSERT_EQ(count(m, PJSIP_H_VIA), 5u);
         // Transport names are kept as text, so names the stack has no transport for are read as
         // well.
         const char* tp[] = {"UDP", "SCTP", "TLS", "UNKNOWN", "TCP"};
         const char* host[] = {"t1.example.com", "t2.example.com", "t3.example.com", "t4.example.com", "t5.example.com"};
         for (int i = 0; i < 5; ++i) {
             EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, i)->transport, tp[i]);
             EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, i)->sent_by.host, host[i]);
         }
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, "transports.kijh4akdnaqjkwendsasfdj");
     }},
    {"mpart01.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.req.method.name, "MESSAGE");
         auto* v = hdr<pjsip_via_hdr>(m, PJSIP_H_VIA);
         EXPECT_EQ(v->sent_by.port, 5070);
         // 0 means that rport is there without a value, as a client sends it to ask for the port
         // to be filled in.
         EXPECT_EQ(v->rport_param, 0);
         EXPECT_EQ(v->branch_param, "z9hG4bK-d87543-4dade06d0bdb11ee-1--d87543-");
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID)->id, "3d9485ad0c49859b@Zmx1ZmZ5LW1hYy0xNi5sb2NhbA..");
         // The part functions below need a multipart body, so the test of this message stops here
         // if it is not one.
         ASSERT_TRUE(pjsip_body_is_multipart(m->body));
         EXPECT_EQ(m->body->len, 553u);
         auto* p1 = pjsip_multipart_get_first_part(m->body);
         ASSERT_NE(p1, nullptr);
         EXPECT_EQ(p1->body->content_type.subtype, "plain");
         // The part's data is measured by len, not by a closing null, so the comparison also shows
         // that no line break of the boundary was taken in.
         EXPECT_EQ(std::string_view(static_cast<char*>(p1->body->data), p1->body->len), "Hello");
         auto* p2 = pjsip_multipart_get_next_part(m->body, p1);
         ASSERT_NE(p2, nullptr);
         EXPECT_EQ(p2->body->content_type.subtype, "octet-stream");
         EXPECT_EQ(p2->body->len, 342u);
     }},
    {"unreason.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.status.code, 200);
         // The first 14 characters are plain ASCII and are compared apart from the rest, which
         // must arrive byte for byte.
         EXPECT_EQ(m->line.status.reason.substr(0, 14), "= 2**3 * 5**2 ");
         EXPECT_EQ(m->line.status.reason.substr(14),
                   "\xd0\xbd\xd0\xbe \xd1\x81\xd1\x82\xd0\xbe \xd0\xb4\xd0\xb5\xd0\xb2\xd1\x8f\xd0\xbd\xd0\xbe\xd1\x81"
                   "\xd1\x82\xd0\xbe \xd0\xb4\xd0\xb5\xd0\xb2\xd1\x8f\xd1\x82\xd1\x8c - \xd0\xbf\xd1\x80\xd0\xbe\xd1\x81"
                   "\xd1\x82\xd0\xbe\xd0\xb5");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 35);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 154u);
     }},
    {"noreason.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(m->line.status.code, 100);
         // A status line without a reason text is valid and gives an empty string.
         EXPECT_EQ(m->line.status.reason, "");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 35);
     }},
    {"badinv01.dat", false, nullptr},
    {"clerr.dat", false, nullptr},
    {"ncl.dat", false, nullptr},
    {"scalar02.dat", false, nullptr},
    {"scalarlg.dat", false, nullptr},
    {"quotbal.dat", false, nullptr},
    {"ltgtruri.dat", false, nullptr},
    {"lwsruri.dat", false, nullptr},
    {"lwsstart.dat", false, nullptr},
    {"trws.dat", false, nullptr},
    {"escruri.dat", false, nullptr},
    {"baddate.dat", true, [](pjsip_msg* m) { EXPECT_NE(named(m, "Date"), nullptr); }},
    {"regbadct.dat", false, nullptr},
    {"badaspec.dat", false, nullptr},
    {"baddn.dat", false, nullptr},
    {"badvers.dat", false, nullptr},
    {"mismatch01.dat", false, nullptr},
    {"mismatch02.dat", false, nullptr},
    {"bigcode.dat", false, nullptr},
    {"badbranch.dat", true,
     [](pjsip_msg* m) {
         // The branch is the bare prefix with nothing behind it. The parser accepts that and
         // leaves any judgement to the layers above.
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->branch_param, "z9hG4bK");
         EXPECT_EQ(m->line.req.method.id, PJSIP_OPTIONS_METHOD);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 8);
     }},
    {"insuf.dat", true,
     [](pjsip_msg* m) {
         // Missing mandatory headers do not make the parser refuse a message. They come back as
         // null, so whoever uses a parsed message must check for them.
         EXPECT_EQ(hdr<pjsip_to_hdr>(m, PJSIP_H_TO), nullptr);
         EXPECT_EQ(hdr<pjsip_from_hdr>(m, PJSIP_H_FROM), nullptr);
         EXPECT_EQ(hdr<pjsip_cid_hdr>(m, PJSIP_H_CALL_ID), nullptr);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 193942);
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->branch_param, "z9hG4bKkdj.insuf");
     }},
    {"unkscm.dat", true,
     [](pjsip_msg* m) {
         // An unknown scheme keeps its spelling, capitals included, and everything behind the
         // colon is kept unparsed as content. The cast below is right only because the scheme is
         // neither a SIP one nor inside a name-addr.
         const pjsip_uri* u = m->line.req.uri;
         EXPECT_EQ(pjsip_uri_get_scheme(u), "nobodyKnowsThisScheme");
         EXPECT_EQ(static_cast<const pjsip_other_uri*>(u)->content, "totallyopaquecontent");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 3923423);
     }},
    {"novelsc.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(pjsip_uri_get_scheme(m->line.req.uri), "soap.beep");
         // The slashes are content too; the parser does not look for a host in an unknown scheme.
         EXPECT_EQ(static_cast<const pjsip_other_uri*>(m->line.req.uri)->content, "//192.0.2.103:3002");
     }},
    {"unksm2.dat", true,
     [](pjsip_msg* m) {
         // Schemes other than SIP are accepted in To, From and Contact as well as in the request
         // line.
         EXPECT_EQ(pjsip_uri_get_scheme(hdr<pjsip_to_hdr>(m, PJSIP_H_TO)->uri), "isbn");
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(pjsip_uri_get_scheme(from->uri), "http");
         EXPECT_EQ(from->tag, "3234233");
         EXPECT_EQ(pjsip_uri_get_scheme(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT)->uri), "name");
     }},
    {"bext01.dat", true,
     [](pjsip_msg* m) {
         // The parser only lists the required extensions. Whether they are supported does not
         // affect acceptance here.
         auto* req = hdr<pjsip_require_hdr>(m, PJSIP_H_REQUIRE);
         ASSERT_NE(req, nullptr);
         EXPECT_EQ(req->count, 2u);
         EXPECT_EQ(req->values[0], "nothingSupportsThis");
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->transport, "TLS");
     }},
    {"invut.dat", true,
     [](pjsip_msg* m) {
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->content_type.subtype, "unknownformat");
         EXPECT_EQ(m->body->len, 40u);
     }},
    {"regaut01.dat", true,
     [](pjsip_msg* m) {
         auto* a = named(m, "Authorization");
         ASSERT_NE(a, nullptr);
         // The credentials of an unknown scheme are kept as the header's plain text.
         EXPECT_EQ(a->hvalue, "NoOneKnowsThisScheme opaque-data=here");
     }},
    {"multi01.dat", true,
     [](pjsip_msg* m) {
         // Repeated headers that should occur once are all kept, and the message is accepted. A
         // repeated Content-Length is treated more strictly, as the mcl01.dat row shows.
         EXPECT_EQ(count(m, PJSIP_H_CSEQ), 2u);
         EXPECT_EQ(count(m, PJSIP_H_CALL_ID), 2u);
         EXPECT_EQ(count(m, PJSIP_H_TO), 2u);
         EXPECT_EQ(hdr<pjsip_from_hdr>(m, PJSIP_H_FROM, 1)->tag, "2923420123");
         EXPECT_EQ(count(m, PJSIP_H_MAX_FORWARDS), 2u);
     }},
    {"mcl01.dat", false, nullptr},
    {"bcast.dat", true,
     [](pjsip_msg* m) {
         // The broadcast address is read like any other; parsing makes no decision about where a
         // response may go.
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA, 1)->sent_by.host, "255.255.255.255");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 35);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 154u);
     }},
    {"zeromf.dat", true,
     [](pjsip_msg* m) { EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS)->ivalue, 0); }},
    {"cparam01.dat", true,
     [](pjsip_msg* m) {
         // Without angle brackets a parameter belongs to the Contact header, so the URI must have
         // none. The next case is the reverse.
         auto* c = hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT);
         EXPECT_FALSE(PJSIP_URI_IS_NAME_ADDR(c->uri));
         EXPECT_EQ(sipUri(c->uri)->user, "+19725552222");
         EXPECT_EQ(sipUri(c->uri)->host, "gw1.example.net");
         EXPECT_TRUE(sipUri(c->uri)->other_param.empty());
         EXPECT_NE(pjsip_param_find(&c->other_param, "unknownparam"), nullptr);
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 2);
     }},
    {"cparam02.dat", true,
     [](pjsip_msg* m) {
         auto* c = hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT);
         // Inside the angle brackets the same parameter belongs to the URI, and the header has
         // none.
         EXPECT_NE(pjsip_param_find(&sipUri(c->uri)->other_param, "unknownparam"), nullptr);
         EXPECT_TRUE(c->other_param.empty());
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 3);
     }},
    {"regescrt.dat", true,
     [](pjsip_msg* m) {
         auto* u = sipUri(hdr<pjsip_contact_hdr>(m, PJSIP_H_CONTACT)->uri);
         // A header embedded in a URI stays a parameter of that URI, with its value unescaped. It
         // must not turn into a Route header of the message itself, which the count of 0 checks.
         auto* r = pjsip_param_find(&u->header_param, "Route");
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(r->value, "<sip:sip.example.com>");
         EXPECT_EQ(count(m, PJSIP_H_ROUTE), 0u);
     }},
    {"sdp01.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(hdr<pjsip_accept_hdr>(m, PJSIP_H_ACCEPT)->values[0], "text/nobodyKnowsThis");
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 150u);
     }},
    {"inv2543.dat", true,
     [](pjsip_msg* m) {
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->sent_by.host, "iftgw.example.com");
         // Old-style messages may lack a branch and a tag. A missing parameter reads as an empty
         // string, while a missing header, as Max-Forwards below, is a null pointer.
         EXPECT_EQ(hdr<pjsip_via_hdr>(m, PJSIP_H_VIA)->branch_param, "");
         EXPECT_EQ(hdr<pjsip_from_hdr>(m, PJSIP_H_FROM)->tag, "");
         EXPECT_EQ(hdr<pjsip_max_fwd_hdr>(m, PJSIP_H_MAX_FORWARDS), nullptr);
         auto* to = hdr<pjsip_to_hdr>(m, PJSIP_H_TO);
         // The same parameter sits in different places: in To it belongs to the header, in From to
         // the URI.
         EXPECT_NE(pjsip_param_find(&to->other_param, "user"), nullptr);
         auto* from = hdr<pjsip_from_hdr>(m, PJSIP_H_FROM);
         EXPECT_EQ(sipUri(from->uri)->user_param, "phone");
         auto* rr = hdr<pjsip_rr_hdr>(m, PJSIP_H_RECORD_ROUTE);
         EXPECT_EQ(sipUri(rr->name_addr.uri)->maddr_param, "ss1.example.com");
         EXPECT_EQ(hdr<pjsip_cseq_hdr>(m, PJSIP_H_CSEQ)->cseq, 56);
         ASSERT_NE(m->body, nullptr);
         EXPECT_EQ(m->body->len, 105u);
     }},
    {"test.dat", false, nullptr},
};

// Runs one test for each row of kCases. These appear as Rfc4475/Torture, apart from the plain
// Torture tests further down.
class Torture : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(Torture, HandledAsExpected)
{
    const Case& c = GetParam();
    std::string bytes = readFile(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // An exact-size heap copy: any read past the input is caught by AddressSanitizer.
    std::unique_ptr<char[]> exact(new char[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    // The pool owns the parsed messages. Declared after exact, it is released first, so the input
    // bytes outlive whatever was parsed from them.
    pj::PoolPtr pool = pj::makePool("torture");
    pjsip_parser_err_list errors;
    pjsip_msg* m = pjsip_parse_msg(pool.get(), exact.get(), bytes.size(), &errors);
    // A refusal has two parts: no message, and at least one recorded error. The ASSERT keeps
    // errors[0] from being read in an empty list, and the return keeps the facts from running.
    if (!c.accept) {
        EXPECT_EQ(m, nullptr) << c.file << " must be refused";
        ASSERT_FALSE(errors.empty()) << c.file << " must record why";
        std::cout << c.file << ": " << errors[0].reason << " (line " << errors[0].line << ", header '"
                  << errors[0].hname << "')\n";
        return;
    }
    // The error list can be empty even when this fails, so each field is read only after a check.
    ASSERT_NE(m, nullptr) << c.file << ": " << (errors.empty() ? "" : errors[0].reason) << " line "
                          << (errors.empty() ? 0 : errors[0].line) << " col " << (errors.empty() ? 0 : errors[0].col)
                          << " header " << (errors.empty() ? "" : errors[0].hname);
    if (c.facts)
        c.facts(m);
    // A message that was accepted prints and parses back.
    std::string out(16000, '\0');
    pj_ssize_t n = pjsip_msg_print(m, out.data(), out.size());
    // A result of zero or less means that the message did not fit or could not be printed. It must
    // stop here, since a negative n would become a huge size_t below.
    ASSERT_GT(n, 0) << c.file;
    pjsip_parser_err_list again;
    // Checks only that the printed text parses, not that the facts still hold. The second message
    // comes from the same pool and goes with it.
    EXPECT_NE(pjsip_parse_msg(pool.get(), out.data(), static_cast<size_t>(n), &again), nullptr)
        << c.file << ": " << (again.empty() ? "" : again[0].reason) << "\n"
        << out.substr(0, static_cast<size_t>(n));
}

// The test name is the file name up to the dot, as in wsinv for wsinv.dat, because test names may
// not contain dots. Two files with the same stem would clash.
INSTANTIATE_TEST_SUITE_P(Rfc4475, Torture, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.file;
    return n.substr(0, n.find('.'));
});

TEST(Torture, EveryFileOfTheSetHasACase)
{
    // The number is fixed, so a row lost from the table fails here instead of going unnoticed.
    EXPECT_EQ(std::size(kCases), 50u);
}

TEST(Torture, StreamFramingOfBadLengths)
{
    pj_size_t size = 0;
    // These lengths are wrong in themselves, and more bytes would not help, so the stream gets an
    // error instead of a request to wait.
    for (const char* f : {"ncl.dat", "mcl01.dat"}) {
        std::string b = readFile(f);
        EXPECT_EQ(pjsip_find_msg(b.data(), b.size(), PJ_FALSE, &size), PJSIP_EINVALIDHDR) << f;
    }
    std::string clerr = readFile("clerr.dat");
    // The same file is refused when parsed as a whole message. On a stream the announced length is
    // not reached yet, so the answer is to wait for more.
    EXPECT_EQ(pjsip_find_msg(clerr.data(), clerr.size(), PJ_FALSE, &size), PJSIP_EPARTIALMSG);
    std::string dbl = readFile("dblreq.dat");
    ASSERT_EQ(pjsip_find_msg(dbl.data(), dbl.size(), PJ_FALSE, &size), PJ_SUCCESS);
    // The file holds more than one message, and size must cover only the first, so that the caller
    // can continue behind it.
    EXPECT_LT(size, dbl.size());
}

TEST(Torture, StreamFramingWaitsForWholeMessages)
{
    // "l" is the short form of Content-Length. The headers with their empty line take 33 bytes and
    // the body 5, so the message is 38 bytes long.
    const std::string msg = "OPTIONS sip:a@b SIP/2.0\r\nl: 5\r\n\r\nhello";
    pj_size_t size = 0;
    // Tries every shorter length, from empty input to 37 bytes. Up to 32 the headers are
    // incomplete; from 33 on only the body is short. Each must ask for more data and not fail.
    for (size_t cut = 0; cut < msg.size(); ++cut)
        EXPECT_EQ(pjsip_find_msg(msg.data(), cut, PJ_FALSE, &size), PJSIP_EPARTIALMSG) << cut;
    ASSERT_EQ(pjsip_find_msg(msg.data(), msg.size(), PJ_FALSE, &size), PJ_SUCCESS);
    EXPECT_EQ(size, msg.size());
    const std::string two = msg + msg;
    ASSERT_EQ(pjsip_find_msg(two.data(), two.size(), PJ_FALSE, &size), PJ_SUCCESS);
    // With 76 bytes waiting, only the first 38 are reported.
    EXPECT_EQ(size, msg.size());
    const std::string noBody = "OPTIONS sip:a@b SIP/2.0\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(pjsip_find_msg(noBody.data(), noBody.size(), PJ_FALSE, &size), PJ_SUCCESS);
    // A length of 0 ends the message right after the empty line, with nothing more to wait for.
    EXPECT_EQ(size, noBody.size());
    const std::string noLength = "OPTIONS sip:a@b SIP/2.0\r\nTo: <sip:a@b>\r\n\r\n";
    // The headers are complete but give no length. On a stream nothing else marks the end of the
    // body, so this is an error and not a partial message.
    EXPECT_EQ(pjsip_find_msg(noLength.data(), noLength.size(), PJ_FALSE, &size), PJSIP_EMISSINGHDR);
}
