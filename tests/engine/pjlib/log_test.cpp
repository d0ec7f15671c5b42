/*
 * Checks what the logger hands to its sink: which levels pass, how the prefix is laid out and
 * where a long line is cut. The fixture installs a capturing function and level 4 before each
 * test, so a PJ_LOG call ends up as a level and text pair in a shared list that the test then
 * inspects. The sink and the level belong to the logger and not to the fixture, which is why they
 * are set again after each test.
 */
#include "pjlib/log.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {
// Global because the sink is a plain function with no argument through which it could reach the
// fixture.
std::vector<std::pair<int, std::string>> g_lines;
// Takes exactly len bytes, so it doesn't depend on a terminating zero.
void capture(int level, const char* data, int len) { g_lines.emplace_back(level, std::string(data, len)); }

struct LogCapture : ::testing::Test {
    void SetUp() override
    {
        g_lines.clear();
        pj_log_set_log_func(&capture);
        pj_log_set_level(4);
    }
    void TearDown() override
    {
        pj_log_set_log_func(nullptr);
        pj_log_set_level(5);
    }
};
} // namespace

TEST_F(LogCapture, LevelTextsSenderAndFiltering)
{
    const char* texts[] = {"FATAL:", "ERROR:", " WARN:", " INFO:", "DEBUG:", "TRACE:", "DETRC:"};
    for (int i = 0; i <= 6; ++i)
        EXPECT_STREQ(pj_log_level_text(i), texts[i]);

    PJ_LOG(1, ("endpoint", "value %d", 42));
    // Level 5 lies above the fixture's limit of 4, so only the level 1 line arrives.
    PJ_LOG(5, ("endpoint", "too detailed"));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].first, 1);
    const std::string& line = g_lines[0].second;
    EXPECT_NE(line.find("ERROR: endpoint"), std::string::npos) << line;
    EXPECT_NE(line.find("value 42\n"), std::string::npos) << line;
}

TEST_F(LogCapture, LongLineIsCutAndStillEndsTheLine)
{
    std::string big(10000, 'x');
    PJ_LOG(3, ("s", "%s", big.c_str()));
    ASSERT_EQ(g_lines.size(), 1u);
    // The limit of 4000 covers the whole line, prefix and line end included, so fewer than 4000 of
    // the x characters survive.
    EXPECT_LT(g_lines[0].second.size(), 4001u);
    EXPECT_EQ(g_lines[0].second.back(), '\n');
}

// The prefix: the local time to the millisecond, the level's text and the sender padded to 16 columns (a longer
// one is kept up to 200 characters), then the text.
TEST_F(LogCapture, PrefixHoldsTheTimeTheLevelAndThePaddedSender)
{
    // Must outlive the table, which keeps only its c_str() pointer.
    const std::string longSender(300, 's');
    const struct {
        const char* sender;
        std::string shownAs;
    } cases[] = {
        {"endpoint", "endpoint         "},
        {"", std::string(17, ' ')},
        {nullptr, std::string(17, ' ')},
        {"sixteen_letters_", "sixteen_letters_ "},
        {"pjsua_call_ktrl.cpp", "pjsua_call_ktrl.cpp "},
        {longSender.c_str(), std::string(200, 's') + " "},
    };
    // The padded sender is followed by one separating space: "endpoint" has 8 letters, 8 spaces
    // fill it to 16, and one more makes 17 characters. A sender of 16 or more gets just that one
    // space.
    for (const auto& c : cases) {
        g_lines.clear();
        PJ_LOG(1, (c.sender, "value %d", 42));
        ASSERT_EQ(g_lines.size(), 1u);
        const std::string& line = g_lines[0].second;
        SCOPED_TRACE(line);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(([0-2]\d):([0-5]\d):([0-6]\d)\.(\d{3}) ERROR: (.*)value 42\n)")));
        EXPECT_EQ(m[5].str(), c.shownAs);
    }
}
