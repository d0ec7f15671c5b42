// The service's private headers: flag lookups, the feature list, network types, the token value.
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

// Gives each test its own pool and an empty feature list. That list belongs to the process and not
// to the pool, so releasing the pool does not reset it.
class ServiceHdrTest : public ::testing::Test {
protected:
    void SetUp() override { pool_ = pj_pool_create(nullptr, "svc", 4000, 4000, nullptr); }
    // Without the clear, names added by one test would still be there when the next one expects an
    // empty list.
    void TearDown() override
    {
        pj_pool_release(pool_);
        pjsip_ktrl_feature_clear();
    }
    // Each header in extra must end with CRLF; the CRLF added here closes the header block, so an
    // empty extra gives a complete request.
    pjsip_msg* request(const std::string& extra)
    {
        texts_.push_back("UPDATE sip:a@10.0.0.1 SIP/2.0\r\nCSeq: 3 UPDATE\r\n" + extra + "\r\n");
        return pjsip_parse_msg(pool_, texts_.back().data(), texts_.back().size(), nullptr);
    }
    pj_pool_t* pool_ = nullptr;
    // A list, because its strings stay in place when more are added, so the buffer given to the
    // parser remains valid for the whole test.
    std::list<std::string> texts_;
};

TEST_F(ServiceHdrTest, KtrlFlagLookup)
{
    struct Row {
        const char* headers;
        const char* flag;
        int expected;
    };
    // The lookup ignores case and covers every entry of every P-KTRL-Flag header, but not the same
    // word in another header.
    const Row rows[] = {
        {"P-KTRL-Flag: Reset_RT\r\n", "reset_rt", 1},
        {"P-KTRL-Flag: relocate\r\n", "reset_rt", 0},
        {"P-KTRL-Flag: relocate, reset_rt\r\n", "reset_rt", 1},
        {"P-KTRL-Flag: ChangedMedia\r\nP-KTRL-Flag: reset_rt\r\n", "reset_rt", 1},
        {"P-KTRL-Flag: reset_rt,,\r\n", "reset_rt", 0}, // does not parse: no flag
        {"Require: reset_rt\r\n", "reset_rt", 0},
        {"", "reset_rt", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.headers);
        pjsip_msg* m = request(r.headers);
        // Holds for the malformed row too: a bad flag list does not make the whole message fail to
        // parse.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(pjsip_msg_has_ktrl_flag(m, r.flag), r.expected);
    }
}

TEST_F(ServiceHdrTest, AddedFlagsFormOneListHeader)
{
    pjsip_msg* m = request("");
    ASSERT_NE(m, nullptr);
    const char* first[] = {"reset_rt"};
    const char* second[] = {"relocate"};
    auto* h = pjsip_msg_add_ktrl_flags(pool_, m, first);
    ASSERT_NE(h, nullptr);
    // The second call extends the header already in the message and returns it, so there is still
    // one header, now with two values.
    EXPECT_EQ(pjsip_msg_add_ktrl_flags(pool_, m, second), h);
    EXPECT_EQ(h->count, 2u);
    char buf[200];
    const int n = pjsip_hdr_print_on(h, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "P-KTRL-Flag: reset_rt, relocate");
    EXPECT_EQ(pjsip_msg_has_ktrl_flag(m, "RELOCATE"), 1);
}

TEST_F(ServiceHdrTest, FeatureListKeepsDistinctNamesUpTo32)
{
    EXPECT_EQ(pjsip_ktrl_feature_hdr_clone(pool_), nullptr);
    EXPECT_TRUE(pjsip_ktrl_feature_add("f0"));
    EXPECT_FALSE(pjsip_ktrl_feature_add("f0"));
    EXPECT_TRUE(pjsip_ktrl_feature_add("F0")); // compared exactly
    // f0 and F0 are already in, so f1 to f30 bring the list to 32, its limit.
    for (int i = 1; i < 31; ++i)
        EXPECT_TRUE(pjsip_ktrl_feature_add("f" + std::to_string(i)));
    EXPECT_FALSE(pjsip_ktrl_feature_add("f31")); // the 33rd distinct name
    auto* h = pjsip_ktrl_feature_hdr_clone(pool_);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 32u);
    EXPECT_EQ(h->name, "P-KTRL-Feature");
    // Names keep the order in which they were added.
    EXPECT_EQ(h->values[1], "F0");
}

TEST(ServiceHdr, NetworkTypes)
{
    EXPECT_EQ(pjsip_sdk_nettype_name(0), "nt_unknown");
    EXPECT_EQ(pjsip_sdk_nettype_name(7), "nt_4gmobile");
    EXPECT_EQ(pjsip_sdk_nettype_name(0x105), "nt_3gtelecomm"); // the low byte
    EXPECT_EQ(pjsip_sdk_nettype_name(9), "nt_unknown");
    // Types 1 and 2 share code 1, so from type 2 on the code is one less than the type. Type 9 is
    // outside the table and gives 0.
    const unsigned codes[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(pjsip_sdk_nettype_code(t), codes[t]) << t;
    EXPECT_EQ(pjsip_sdk_nettype_code(9), 0u);
    EXPECT_EQ(pjsip_sdk_nettype_name(pjsip_sdk_nettype_code(2)), "nt_adsl"); // Wi-Fi
}

TEST(ServiceHdr, TokenValueAndRegistrarError)
{
    EXPECT_EQ(pjsip_ext_token_value("family.example.com", "tk"), "r=\"family.example.com\", t=\"tk\"");
    // The match is on the beginning of the text and is case-sensitive; anything may follow it.
    EXPECT_TRUE(pjsip_registrar_error_too_many_contacts("Too many registered contacts (5)"));
    EXPECT_FALSE(pjsip_registrar_error_too_many_contacts("too many registered contacts"));
    EXPECT_FALSE(pjsip_registrar_error_too_many_contacts("Too many"));
    // One character for each bit of the two-byte binary form.
    EXPECT_EQ(PJSIP_SDK_CAPABILITY_VALUE.size(), 16u);
}

} // namespace
