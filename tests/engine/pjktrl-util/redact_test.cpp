/*
 * Feeds redact_secrets a table of texts and compares the whole result, so text that should stay is
 * checked as strictly as text that should go. Each row becomes a test of its own, named after the
 * row.
 */
#include "pjktrl-util/ktrl_redact.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* in;
    const char* out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Redact : public ::testing::TestWithParam<Case> {};

TEST_P(Redact, Masks)
{
    EXPECT_EQ(ktrl::redact_secrets(GetParam().in), GetParam().out);
}

// A credential header loses its value up to the end of the line but keeps its spelling and the
// blanks before its colon. A body is masked from the blank line to "--end msg--" or the end of the
// text, and only after a SIP start line; an empty body gets no mask. The byte \xc1 is the letter A
// with its top bit set, so ignoring case must not turn it into a letter.
const Case kCases[] = {
    {"plain_text_untouched", "Force reg this accunt 0", "Force reg this accunt 0"},
    {"ext_token_header", "P-Ext-Token: r=\"kt\", t=\"abc123\"\r\n", "P-Ext-Token: ***\r\n"},
    {"authorization_any_case", "authorization : Digest username=\"u\", response=\"9f\"",
     "authorization : ***"},
    {"proxy_authorization", "Proxy-Authorization: Cookie t=\"x\"", "Proxy-Authorization: ***"},
    {"inline_in_summary", "info:x|P-Ext-Token: r=\"a\", t=\"b\"", "info:x|P-Ext-Token: ***"},
    {"www_authenticate_kept", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"",
     "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\""},
    {"request_body_masked",
     "RX 300 bytes from tcp 127.0.0.1:5060:\nMESSAGE sip:2@x SIP/2.0\r\nCall-ID: c1\r\nContent-Length: 11\r\n\r\n"
     "hello there\nsecond line\n--end msg--",
     "RX 300 bytes from tcp 127.0.0.1:5060:\nMESSAGE sip:2@x SIP/2.0\r\nCall-ID: c1\r\nContent-Length: 11\r\n\r\n"
     "***\n--end msg--"},
    {"response_body_to_end_of_text", "SIP/2.0 200 OK\r\nCSeq: 1 REGISTER\r\n\r\n{\"k\":1}",
     "SIP/2.0 200 OK\r\nCSeq: 1 REGISTER\r\n\r\n***"},
    {"headers_in_message_masked", "REGISTER sip:x SIP/2.0\r\nAuthorization: Digest a=1\r\n\r\n",
     "REGISTER sip:x SIP/2.0\r\nAuthorization: ***\r\n\r\n"},
    {"text_after_end_msg_kept", "INFO sip:x SIP/2.0\n\nbody\n--end msg--\nnext line",
     "INFO sip:x SIP/2.0\n\n***\n--end msg--\nnext line"},
    {"blank_line_outside_message_kept", "a\n\nb", "a\n\nb"},
    // The header is found at the first colon it stands before, past URIs' colons and blanks.
    {"after_other_colons", "From: <sip:1@x>;tag=a Authorization\t : Digest r=1", "From: <sip:1@x>;tag=a Authorization\t : ***"},
    {"name_without_its_colon_kept", "no Authorization here", "no Authorization here"},
    {"name_and_colon_alone", "Authorization:", "Authorization: ***"},
    {"other_byte_not_folded", "\xc1uthorization: x", "\xc1uthorization: x"},
};

// GoogleTest needs row names that are unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Redact, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
