#include "pjlib/errno.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

namespace {
constexpr pj_status_t kAtExitCode = 910001;
std::string atExitText(pj_status_t code) { return code == kAtExitCode ? "Read at exit" : ""; }
bool checkAtExit = false; // set by the test's own child only
// Runs as the program ends, after every exit handler registered later, the registry's own destruction among them
// (it is made after this one is registered, at the first registration): as a thread still running then does.
void readTextAtExit()
{
    if (checkAtExit && pj_strerror(kAtExitCode) != "Read at exit")
        std::_Exit(3);
}
const int atExitRegistered = std::atexit(&readTextAtExit);
} // namespace

// A thread that outlives main (an engine's discovery thread reporting a failed fetch as the program ends) reads a
// registered range's texts after the exit handlers have run.
TEST(PjErrnoDeathTest, RegisteredTextsStayReadableAfterTheExitHandlers)
{
    ASSERT_EQ(atExitRegistered, 0);
    EXPECT_EXIT(
        {
            pj_register_strerror(910000, 10, &atExitText);
            checkAtExit = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
