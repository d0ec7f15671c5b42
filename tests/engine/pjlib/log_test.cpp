#include "pjlib/log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
std::vector<std::pair<int, std::string>> g_lines;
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
    EXPECT_LT(g_lines[0].second.size(), 4001u);
    EXPECT_EQ(g_lines[0].second.back(), '\n');
}
