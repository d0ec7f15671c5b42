#pragma once
// Helpers of the binary SIP tests: packets written as hex text, the codec started per test.
#include "pjsip/sip_bin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sipbintest {

// "02 00 0A 08" -> bytes; blanks are ignored.
inline std::vector<std::uint8_t> hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A message packet (02, 16-bit length) around the given children.
inline std::vector<std::uint8_t> packet(const std::vector<std::uint8_t>& children)
{
    std::vector<std::uint8_t> p = {0x02, static_cast<std::uint8_t>(children.size() >> 8),
                                   static_cast<std::uint8_t>(children.size())};
    return cat(p, children);
}

inline std::string to_hex(const std::uint8_t* p, std::size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline const std::array<std::string, SIP_BIN_DOMAIN_COUNT> kTestDomains = {
    "family.example.com", "sip.family.example.com", "im.family.example.com", "", "", ""};

// Starts the codec with the test domains for the life of a test.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sip_bin_init(), PJ_SUCCESS);
        sip_bin_set_sip_domains(kTestDomains);
        pjsip_cfg()->compress_body = true;
    }
    void TearDown() override
    {
        sip_bin_set_sip_domains({});
        sip_bin_deinit();
    }
};

} // namespace sipbintest
