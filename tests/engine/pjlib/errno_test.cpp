#include "pj/errno.h"

#include <gtest/gtest.h>

TEST(PjErrno, RangesAndTexts)
{
    EXPECT_EQ(PJ_ERRNO_START_STATUS, 70000);
    EXPECT_EQ(PJ_ERRNO_START_SYS, 120000);
    EXPECT_EQ(PJSIP_ERRNO_START, 171000);
    EXPECT_EQ(pj_strerror(PJ_SUCCESS), "Success");
    EXPECT_NE(pj_strerror(PJ_ERRNO_START_SYS + 2).find("No such file"), std::string::npos);
}
