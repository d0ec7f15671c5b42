/*
 * Builds a table of hand-written packets, each with the exact SIP text it must read as.
 * read_cases() returns the rows by value, and a test suite turns each row into one test, using the
 * row's name as the test name and for printing. The rows hold only while the codec is started with
 * the domain list that CodecTest sets, because some packets name a host by its index in that list.
 * The packets are spelled out as bytes and not made by the writer, so a mistake shared by reader
 * and writer would still show.
 */
#pragma once
// The binary reader's packet vectors: each packet with the SIP text it translates to, or none where the
// packet is refused as a whole. The translation tests check the text; the direct reading is checked
// against the text path on the same packets.
#include "sipbin_test_util.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sipbintest {

// One packet and its whole expected output. The comparison is exact, so the text must include the
// short header names the reader uses (v, f, t, i, m, c, l) and the final blank line, which line()
// adds for rows with a single header.
struct ReadCase {
    // Also the suffix of the test name, so it must be unique in the table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // The complete packet with its 02 and 16-bit length. packet() computes that length; rows that
    // need a wrong one write it by hand, such as 02 00 09 followed by only three bytes. Domain ids
    // index the list set by CodecTest: 52 00 is family.example.com, 52 01 is
    // sip.family.example.com, and 52 04 is refused because that entry is empty.
    std::vector<std::uint8_t> packet;
    // No partial text is expected from a refused packet, even when earlier attributes were
    // readable. An attribute that writes nothing is a different case: 20 01 is accepted and leaves
    // only a CRLF.
    std::optional<std::string> text; // nullopt: the packet is refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Failures then show the name, not a dump of the packet.
inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The text of one header attribute inside a message: the header line and the message's closing CRLF CRLF.
inline std::string line(const std::string& header) { return header + "\r\n\r\n"; }

// clang-format off
inline std::vector<ReadCase> read_cases()
{
    // Ports are stored XORed with 0x2112: 32 D6 gives 0x13C4, which is 5060, and 21 12 gives 0,
    // which reads as a bare rport. Bit fields read from the lowest bit, so 5C 00 03 becomes 11
    // followed by fourteen zeros. Nesting is counted from the message's children: 10, 55, 2D, 4F
    // are four levels and are read, while one more 2D makes five and is refused. Some headers
    // carry no value, so 54 always reads back as the same Allow list, whatever was sent.
    return {
        ReadCase{"RequestLineAndContentLength", hex("02 00 0A 08 05 26 01 2C 01 4F 13 00 00"),
                 "INVITE sip: SIP/2.0\r\nMax-Forwards: 70\r\nl: 0\r\n\r\n"},
        ReadCase{"BodyLastEndsWithoutClosing",
                 packet(cat(hex("08 05 26 09 2C 01 4F 12 02 13 00 02 4E 00 02"), bytes_of("hi"))),
                 "MESSAGE sip: SIP/2.0\r\nMax-Forwards: 70\r\nc: text/plain\r\nl: 2\r\n\r\nhi"},
        ReadCase{"SessionExpiresUas", packet(hex("3E 07 08 02")), line("Session-Expires: 1800;refresher=uas")},
        ReadCase{"SessionExpiresNoRefresher", packet(hex("3E 07 08 00")), line("Session-Expires: 1800")},
        ReadCase{"SessionExpiresUnknownRefresher", packet(hex("3E 07 08 09")), line("Session-Expires: 1800")},
        ReadCase{"KtrlFlagZeroRefused", packet(hex("22 00 00")), std::nullopt},
        ReadCase{"KtrlFlags", packet(hex("22 08 21")), line("P-KTRL-Flag: nowakeup,reset_rt,GSLBRelayPath")},
        ReadCase{"ViaWithBareRport", packet(hex("0B 0B 30 2B 12 A4 43 31 32 D6 34 21 12")),
                 line("v: SIP/2.0/TCP 10.0.0.1:5060;rport")},
        ReadCase{"ViaUdpRportReceivedPjBranch",
                 packet(hex("27 24 30 2B 12 A4 43 31 32 D6 34 32 D6 39 2B 12 A4 40"
                            " 35 00112233445566778899AABBCCDDEEFF 38 01 78")),
                 line("v: SIP/2.0/UDP 10.0.0.1:5060;rport=5060;received=10.0.0.2"
                      ";branch=z9hG4bKPj00112233445566778899aabbccddeeff;i=x")},
        ReadCase{"KamBranch", packet(hex("0B 12 30 2B 12 A4 43 31 32 D6 48 00 00 00 2A 00 00 00 01 00")),
                 line("v: SIP/2.0/TCP 10.0.0.1:5060;branch=z9hG4bKa2.1.0")},
        ReadCase{"CommonBranch", packet(cat(hex("0B 10 30 2B 12 A4 43 31 32 D6 33 06"), bytes_of("-abc12"))),
                 line("v: SIP/2.0/TCP 10.0.0.1:5060;branch=z9hG4bK-abc12")},
        ReadCase{"CallIdUpperCaseReadsLower", packet(hex("0E 0123456789ABCDEF0123456789ABCDEF")),
                 line("i: 0123456789abcdef0123456789abcdef")},
        ReadCase{"RequireBits", packet(hex("3F 00 05")), line("Require: 100rel,timer")},
        ReadCase{"RequireZeroRefused", packet(hex("3F 00 00")), std::nullopt},
        ReadCase{"StatusLinePhraseId", packet(hex("1F 06 57 02 5E 59 01 96")), line("SIP/2.0 606 Not Acceptable")},
        ReadCase{"StatusLinePhraseText", packet(cat(hex("1F 09 57 00 C8 58 04"), bytes_of("Fine"))),
                 line("SIP/2.0 200 Fine")},
        ReadCase{"PhraseIdPast709Refused", packet(hex("1F 06 57 00 C8 59 02 C6")), std::nullopt},
        ReadCase{"FromWithUriAndTag",
                 packet(hex("0C 13 2D 08 4F 2E 03 626F62 52 00 3A 0011223344556677")),
                 line("f: <sip:bob@family.example.com>;tag=0011223344556677")},
        ReadCase{"ToWithOpaqueTag",
                 packet(cat(hex("0D 0E 2D 03 4F 52 01 FE 07"), bytes_of("tag=xyz"))),
                 line("t: <sip:sip.family.example.com>;tag=xyz")},
        ReadCase{"ContactEntry",
                 packet(cat(cat(hex("10 00 1C 55 1A 2D 0A 4F 30 2B 12 A4 43 31 32 D6 32 3D 00 00 0E 10 3C 05"),
                                bytes_of("<urn>")),
                            hex("3B 01"))),
                 line("m: <sip:10.0.0.1:5060;transport=tcp>;expires=3600;+sip.instance=\"<urn>\";reg-id=1")},
        ReadCase{"RouteWithLr", packet(hex("0A 06 2D 04 4F 52 01 37")),
                 line("Route: <sip:sip.family.example.com;lr>")},
        ReadCase{"CseqAndRack", packet(hex("0F 00 00 00 02 0B 14 00 00 00 01 00 00 00 02 01")),
                 "CSeq: 2 REGISTER\r\nRack: 1 2 INVITE\r\n\r\n"},
        ReadCase{"CseqUnknownMethodRefused", packet(hex("0F 00 00 00 02 0D")), std::nullopt},
        ReadCase{"ExpiresSigned", packet(hex("18 FF FF FF FF")), line("Expires: -1")},
        ReadCase{"LossyHeadersReadBackFixed", packet(hex("54 47 5B")),
                 "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS\r\n"
                 "Supported: replaces, 100rel, timer, norefersub, path, outbound\r\n"
                 "Accept: text/plain, application/im-iscomposing+xml\r\n\r\n"},
        ReadCase{"ContentEncoding", packet(hex("5A 00")), line("Content-Encoding: deflate")},
        ReadCase{"ContentEncodingUnknownRefused", packet(hex("5A 07")), std::nullopt},
        ReadCase{"Capability", packet(hex("5C 00 03")), line("P-SDK-Capability: 1100000000000000")},
        ReadCase{"NetType", packet(hex("5D 07")), line("P-SDK-NetType: nt_4gmobile")},
        ReadCase{"NetTypeUnknownPrefixAlone", packet(hex("5D 09")), line("P-SDK-NetType: ")},
        ReadCase{"ExtToken", packet(cat(hex("21 00 07 56 00 4D 00 02"), bytes_of("tk"))),
                 line("P-Ext-Token: r=\"family.example.com\",t=\"tk\"")},
        ReadCase{"DigestCredential",
                 packet(cat(cat(hex("1E 20 16 00 44 01"), bytes_of("a")),
                            hex("45 03 4F 52 00 46 00112233445566778899AABBCCDDEEFF 29 01 2B 00 0A"))),
                 line("Authorization: Digest realm=\"family.example.com\",username=\"a\",uri=\"sip:family.example.com\","
                      "response=\"00112233445566778899aabbccddeeff\",qop=auth,nc=0000000a")},
        ReadCase{"ReasonHeader", packet(cat(hex("24 0B 49 01 4A 00 10 4B 04"), bytes_of("busy"))),
                 line("Reason: Q.850;cause=16;text=\"busy\"")},
        ReadCase{"UserAgentEmptyAllowed", packet(hex("11 00")), line("User-Agent: ")},
        ReadCase{"OpaqueEmptyRefused", packet(hex("FE 00")), std::nullopt},
        ReadCase{"VersionWritesNothing", packet(hex("20 01 13 00 00")), "\r\nl: 0\r\n\r\n"},
        ReadCase{"UnsetDomainIdRefused", packet(hex("0A 04 2D 02 52 04")), std::nullopt},
        ReadCase{"ChildIdTwoRefused", packet(hex("02 00 00")), std::nullopt},
        ReadCase{"ChildIdFiveRefused", packet(hex("05 00")), std::nullopt},
        ReadCase{"UnassignedIdRefused", packet(hex("5E 00")), std::nullopt},
        ReadCase{"UnassignedId253Refused", packet(hex("FD 00")), std::nullopt},
        ReadCase{"NestedRunsPastItsLength", packet(hex("0A 02 2D 04 4F 52 01 37")), std::nullopt},
        ReadCase{"NestedLengthZero", packet(hex("0A 00")), std::nullopt},
        ReadCase{"MessageLengthZero", hex("02 00 00"), std::nullopt},
        ReadCase{"MessageLongerThanPacket", hex("02 00 09 13 00 00"), std::nullopt},
        ReadCase{"TruncatedFixedValue", packet(hex("13 00")), std::nullopt},
        ReadCase{"BodyLengthZeroRefused", packet(hex("4E 00 00")), std::nullopt},
        ReadCase{"FourLevelsRead", packet(hex("10 00 05 55 03 2D 01 4F")), line("m: <sip:>")},
        ReadCase{"FiveLevelsRefused", packet(hex("10 00 07 55 05 2D 03 2D 01 4F")), std::nullopt}};
}
// clang-format on

} // namespace sipbintest
