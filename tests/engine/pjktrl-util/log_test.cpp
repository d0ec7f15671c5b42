/*
 * Exercises the event log, which writes one-line records and sets its file aside on rotation, and
 * the engine log, which takes pj_log output as well as lines written directly. The file-based
 * tests work in a directory of their own and read the results back as raw bytes. Event log tests
 * supply the clock, which fixes the time stamps, and they flush or rotate before reading because
 * lines may still be buffered. The process-wide logs are closed or stopped at the end of the tests
 * that open them, as those logs outlive the test.
 */
#include "pjlib/errno.h"
#include "pjlib/log.h"
#include "pjktrl-util/ktrl_errno.h"
#include "pjktrl-util/ktrl_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF endings visible to the comparisons. A file that does not exist reads
// as an empty string, which lets a caller join the current file to a set-aside one even when the
// current one is absent.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests declare this ahead of their log, so a local log is destroyed first and the directory is
// removed after it.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // Process id and test name together keep runs in parallel from sharing a directory;
        // anything left there by an earlier run is removed first.
        path = fs::temp_directory_path() /
               ("ktrl_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The 123 milliseconds make the stamp end in .123, so a dropped fraction would show.
const auto kT0 = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123LL));

ktrl::EventLog::Options options_in(const TempDir& dir)
{
    ktrl::EventLog::Options o;
    o.dir = dir.path.string();
    o.clock = [] { return kT0; };
    return o;
}

TEST(EventLog, LineCarriesPrefixNumberTimeSenderLetterTagAndText)
{
    TempDir dir;
    ktrl::EventLog log;
    ASSERT_EQ(log.open(options_in(dir)), PJ_SUCCESS);
    log.set_no("13800000000");
    EXPECT_EQ(log.write(2, "$Calling$0$1", "pjsua_call.c", "call state change to calling"), PJ_SUCCESS);
    log.flush();
    // The stamp is built with format_log_time because its text depends on the local time zone.
    // Level 2 appears as the letter e, and the tag precedes the text.
    EXPECT_EQ(read_file(log.current_path()), "KTRL[13800000000] " + ktrl::format_log_time(kT0) +
                                                 " pjsua_call.c e $Calling$0$1 call state change to calling\r\n");
}

// The stamp is the local date and time to the millisecond, whichever second the thread stamped before (the
// date of a second is kept between calls): each case against the C library's own conversion.
TEST(EventLog, StampsAreTheLocalTimeToTheMillisecond)
{
    using namespace std::chrono;
    const system_clock::time_point base = system_clock::from_time_t(1766300000); // a December day
    // The order matters. 999 and 1000 milliseconds lie on either side of a second's boundary, 30
    // hours moves to another date, and the next point goes back to the first second, where a date
    // kept from the later one would be wrong. The last jumps back to the epoch.
    const system_clock::time_point points[] = {
        base,
        base + milliseconds(7),
        base + milliseconds(999),
        base + milliseconds(1000),
        base + hours(30) + milliseconds(45),
        base + milliseconds(61),
        system_clock::from_time_t(0),
    };
    for (const auto& tp : points) {
        const std::time_t t = system_clock::to_time_t(tp);
        std::tm tm{};
        localtime_r(&t, &tm);
        char want[40];
        std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tm);
        char ms[8];
        // Only the part below a second is printed: base plus 1000 milliseconds gives .000 in the
        // following second.
        std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>(duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000));
        EXPECT_EQ(ktrl::format_log_time(tp), std::string(want) + ms);
    }
}

TEST(EventLog, LevelLetters)
{
    EXPECT_EQ(ktrl::EventLog::level_letter(0), 'w');
    EXPECT_EQ(ktrl::EventLog::level_letter(1), 'r');
    EXPECT_EQ(ktrl::EventLog::level_letter(2), 'e');
    EXPECT_EQ(ktrl::EventLog::level_letter(3), 't');
    // Levels outside 0 to 3, on either side, share the letter u.
    EXPECT_EQ(ktrl::EventLog::level_letter(4), 'u');
    EXPECT_EQ(ktrl::EventLog::level_letter(-1), 'u');
}

TEST(EventLog, LongLineIsCutAt800BytesAndEndsInCrLf)
{
    ktrl::EventLog::Options o;
    std::string line = ktrl::EventLog::build_line(o, "1", kT0, 0, "#1", "s", std::string(2000, 'x'));
    // The limit includes the line ending: 798 bytes of content and then CR LF make 800. The cut is
    // taken from the text, not from the ending.
    EXPECT_EQ(line.size(), ktrl::EventLog::kMaxLine);
    EXPECT_TRUE(line.ends_with("x\r\n"));
}

TEST(EventLog, NotActiveBeforeOpenAndAfterClose)
{
    TempDir dir;
    ktrl::EventLog log;
    EXPECT_EQ(log.write(0, "t", "s", "x"), KTRL_ELOGNOTACTIVE);
    ASSERT_EQ(log.open(options_in(dir)), PJ_SUCCESS);
    log.close();
    EXPECT_EQ(log.write(0, "t", "s", "x"), KTRL_ELOGNOTACTIVE);
}

TEST(EventLog, SecretsAreRedactedBeforeWriting)
{
    TempDir dir;
    ktrl::EventLog log;
    ASSERT_EQ(log.open(options_in(dir)), PJ_SUCCESS);
    // The header stands in the middle of the text, after a bar, so masking must not depend on its
    // being at the start of a line.
    log.write(1, "MESSAGE", "pjsua_core.c", "info:x|P-Ext-Token: r=\"kt\", t=\"topsecret\"");
    log.flush();
    std::string text = read_file(log.current_path());
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
    EXPECT_NE(text.find("P-Ext-Token: ***"), std::string::npos);
}

TEST(EventLog, RotateSetsTheFileAsideAndTheNextLineStartsANewOne)
{
    TempDir dir;
    ktrl::EventLog log;
    std::vector<std::pair<std::string, int>> rotated;
    auto o = options_in(dir);
    o.on_rotated = [&](const std::string& path, int flag) { rotated.emplace_back(path, flag); };
    ASSERT_EQ(log.open(o), PJ_SUCCESS);
    log.set_no(std::string(50, '9'));  // kept to 40 characters
    log.write(2, "$CallDis$0$2", "pjsua_call.c", "first");
    // There is no flush before this, so rotate itself has to write out the buffered line before it
    // sets the file aside.
    std::string aside = log.rotate(1);
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(aside.ends_with("_" + std::string(40, '9') + ".log")) << aside;
    EXPECT_NE(read_file(aside).find("first"), std::string::npos);
    // The handler has already run when rotate returns, and it gets the same path and the flag that
    // was passed in.
    ASSERT_EQ(rotated.size(), 1u);
    EXPECT_EQ(rotated[0], std::make_pair(aside, 1));

    log.write(2, "$Calling$0$1", "pjsua_call.c", "second");
    log.flush();
    std::string current = read_file(log.current_path());
    EXPECT_NE(current.find("second"), std::string::npos);
    EXPECT_EQ(current.find("first"), std::string::npos);
    std::string second_aside = log.rotate(0);
    EXPECT_NE(second_aside, aside);  // same clock, still a distinct name
    EXPECT_EQ(log.rotated_files().size(), 2u);
    EXPECT_EQ(log.rotate(0), "");  // nothing written since
}

TEST(EventLog, FileIsBoundedBySizeAndOnlyTheNewestSetAsideFilesStay)
{
    TempDir dir;
    ktrl::EventLog log;
    auto o = options_in(dir);
    auto t = kT0;
    // Each call moves the clock on by a millisecond, so successive lines and rotations see
    // different times.
    o.clock = [&t] { return t += std::chrono::milliseconds(1); };
    o.buffer_limit = 1; // every line goes to the file at once
    // Lines here take roughly 75 bytes, so 200 of them come to about 15000 and force around seven
    // rotations, more than the three files that are kept.
    o.max_file_bytes = 2000;
    o.max_rotated_files = 3;
    int sizeRotations = 0;
    // Only rotations caused by size are counted; the comparison adds 1 or 0.
    o.on_rotated = [&](const std::string&, int flag) { sizeRotations += flag == ktrl::EventLog::kSizeRotation; };
    ASSERT_EQ(log.open(o), PJ_SUCCESS);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(log.write(2, "$Msg$0$1", "pjsua_im.c", "received message " + std::to_string(i)), PJ_SUCCESS);
    log.flush();
    std::error_code ec;
    EXPECT_LT(fs::file_size(log.current_path(), ec), 2000u); // (absent right after a rotation)
    EXPECT_GE(sizeRotations, 5);
    const auto aside = log.rotated_files();
    ASSERT_EQ(aside.size(), 3u);
    for (const auto& f : aside)
        EXPECT_LT(fs::file_size(f), 2000u + ktrl::EventLog::kMaxLine);
    // The newest lines are kept (in the current file or the newest set-aside one), the oldest are gone.
    EXPECT_NE((read_file(aside.back()) + read_file(log.current_path())).find("received message 199\r\n"),
              std::string::npos);
    // The list runs from oldest to newest, so the front file is the oldest that remains, and the
    // first message must have gone with an earlier one.
    EXPECT_EQ(read_file(aside.front()).find("received message 0\r\n"), std::string::npos);
}

TEST(EventLog, ProcessWideOperations)
{
    TempDir dir;
    // Until the shared log is opened, the printf-style entry point reports the same code as a
    // local log that is not open.
    EXPECT_EQ(ktrl_engine_log_write(0, "t", "s", "%d", 1), KTRL_ELOGNOTACTIVE);
    ASSERT_EQ(ktrl::event_log().open(options_in(dir)), PJ_SUCCESS);
    ktrl_engine_log_set_no("42");
    EXPECT_EQ(ktrl_engine_log_write(3, "media_channel_init", "pjsua_media.c", "Failed|call_id(%d)", 7), PJ_SUCCESS);
    ktrl_engine_log_flush();
    EXPECT_NE(read_file(ktrl::event_log().current_path()).find("KTRL[42] "), std::string::npos);
    ktrl_engine_log_rotate(0);
    EXPECT_EQ(ktrl::event_log().rotated_files().size(), 1u);
    // Closing here ends the shared log's use of a directory that is about to be removed.
    ktrl::event_log().close();
}

TEST(EngineLog, ReceivesPjLogLinesRedactedAndFiltered)
{
    TempDir dir;
    ktrl::EngineLog::Options o;
    o.path = (dir.path / "engine.txt").string();
    // With level 4, the level 5 line below must be dropped while the level 1 and level 4 lines
    // pass.
    ASSERT_EQ(ktrl::engine_log_start(o, 4), PJ_SUCCESS);
    PJ_LOG(1, ("pj_engine", "bad thing %d", 7));
    PJ_LOG(5, ("pj_engine", "too detailed"));
    // One dump carries both kinds of secret, a credential header and a message body, and only the
    // body's words and the header's value may disappear.
    PJ_LOG(4, ("pjsua_core.c", "TX:\nMESSAGE sip:1@x SIP/2.0\r\nAuthorization: Digest x\r\n\r\nprivate words\n--end msg--"));
    ktrl::engine_log().flush();
    ktrl::engine_log_stop();
    // The pj_log level is process-wide, so it is set for the tests that run after this one.
    pj_log_set_level(5);
    std::string text = read_file(o.path);
    EXPECT_NE(text.find("ERROR: pj_engine"), std::string::npos) << text;
    EXPECT_NE(text.find("bad thing 7\n"), std::string::npos);
    EXPECT_EQ(text.find("too detailed"), std::string::npos);
    EXPECT_EQ(text.find("private words"), std::string::npos);
    EXPECT_NE(text.find("Authorization: ***"), std::string::npos);
    // Stopping the engine log must leave pj_log with some output function.
    EXPECT_NE(pj_log_get_log_func(), nullptr);
}

// Lines are written by a thread of the log's own, in batches: each logging thread's lines keep their order, every
// line reaches the file without a flush, and those still queued when the log closes are written by the close.
TEST(EngineLog, LinesOfSeveralThreadsReachTheFileInTheirOrderWithoutAFlush)
{
    TempDir dir;
    const std::string path = (dir.path / "engine.txt").string();
    constexpr int kThreads = 4, kLines = 300;
    // Returns once its threads have been joined, so by then each write_line call has returned,
    // whether or not its line is in the file yet.
    auto write_all = [](ktrl::EngineLog& log, int round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t, round] {
                for (int i = 0; i < kLines; ++i)
                    log.write_line("r" + std::to_string(round) + " t" + std::to_string(t) + " line " +
                                   std::to_string(i) + " Authorization: Digest secret" + std::to_string(i));
            });
        for (auto& th : threads)
            th.join();
    };
    auto in_order = [&](const std::string& text, int round) {
        for (int t = 0; t < kThreads; ++t) {
            size_t at = 0;
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "r" + std::to_string(round) + " t" + std::to_string(t) + " line " +
                                         std::to_string(i) + " Authorization: ***\n";
                at = text.find(line, at);
                if (at == std::string::npos)
                    return false;
            }
        }
        return true;
    };
    ktrl::EngineLog log;
    ASSERT_EQ(log.open({path, false}), PJ_SUCCESS);
    write_all(log, 1);
    // The writer works in the background, so the file is polled every 5 milliseconds. The 20
    // seconds only bound a failing run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!in_order(read_file(path), 1) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(in_order(read_file(path), 1));
    // No wait follows this round, so lines may still be queued when close is called. The round
    // number in the text keeps lines of round 1 from satisfying the second check.
    write_all(log, 2);
    log.close();
    const std::string text = read_file(path);
    EXPECT_TRUE(in_order(text, 2));
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(EngineStatus, CodesPrintTheirTexts)
{
    EXPECT_EQ(KTRL_ERRNO_START, 670000);
    EXPECT_EQ(KTRL_EPORTNOTREADY, 670006);
    // KTRL_ERRNO_END is exclusive: each code below it needs a text, and END itself must have none.
    for (pj_status_t s = KTRL_ERRNO_START; s < KTRL_ERRNO_END; ++s)
        EXPECT_FALSE(ktrl_strerror(s).empty()) << s;
    EXPECT_TRUE(ktrl_strerror(KTRL_ERRNO_END).empty());
    ktrl_errno_register();
    // The second call is deliberate: registering again must not upset the lookup that follows.
    ktrl_errno_register();
    EXPECT_EQ(pj_strerror(KTRL_ENOPORT), ktrl_strerror(KTRL_ENOPORT));
}

} // namespace
