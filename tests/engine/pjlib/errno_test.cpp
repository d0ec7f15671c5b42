#include "pjlib/errno.h"

#include <gtest/gtest.h>

TEST(PjErrno, RangesAndTexts)
{
    EXPECT_EQ(PJ_ERRNO_START_STATUS, 70000);
    EXPECT_EQ(PJ_ERRNO_START_SYS, 120000);
    EXPECT_EQ(PJSIP_ERRNO_START, 171000);
    EXPECT_EQ(pj_strerror(PJ_SUCCESS), "Success");
    EXPECT_NE(pj_strerror(PJ_ERRNO_START_SYS + 2).find("No such file"), std::string::npos);
}

namespace {
std::string sampleText(pj_status_t code) { return code == 900001 ? "Sample failure" : ""; }
} // namespace

TEST(PjErrno, BaseCodesAndRegisteredRanges)
{
    EXPECT_EQ(PJ_EINVAL, 70004);
    EXPECT_EQ(PJ_ENOMEM, 70007);
    EXPECT_EQ(PJ_EPENDING, 70002);
    EXPECT_NE(pj_strerror(PJ_EINVAL).find("PJ_EINVAL"), std::string::npos);
    EXPECT_EQ(PJ_STATUS_FROM_OS(57), 120057);
    EXPECT_EQ(PJ_STATUS_TO_OS(120057), 57);

    EXPECT_EQ(pj_register_strerror(900000, 1000, &sampleText), PJ_SUCCESS);
    EXPECT_EQ(pj_register_strerror(900500, 1000, &sampleText), PJ_EEXISTS);
    EXPECT_EQ(pj_register_strerror(900000, 0, &sampleText), PJ_EINVAL);
    EXPECT_EQ(pj_strerror(900001), "Sample failure");
    EXPECT_EQ(pj_strerror(900002), "Unknown error 900002");
}
