// The synthetic pattern's block code and the YUV4MPEG2 reader and writer.
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Only builds the path and creates nothing. The process id keeps test programs running at the same
// time off each other's files; within one process the names must differ, and each test removes its
// own file.
std::string temp(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("ol-videodev-" + std::to_string(::getpid()) + "-" + name)).string();
}

TEST(VideoPattern, NumbersSurviveAndDamageIsRefused)
{
    std::vector<std::uint8_t> pic(352 * 288 * 3 / 2);
    // The ends of the 16-bit range and values between them; 4660 is 0x1234, so its four nibbles
    // all differ and a swapped pair would show.
    for (unsigned n : {0u, 1u, 255u, 4660u, 65535u}) {
        pjmedia_vid_pattern_fill(n, 352, 288, pic.data());
        EXPECT_EQ(pjmedia_vid_pattern_read(pic.data(), 352, 288), int(n));
    }
    // one data block flipped: the check nibble no longer matches
    pjmedia_vid_pattern_fill(4660, 352, 288, pic.data());
    // Inverts the luma of the sixteenth 16x16 block in the top row: columns 240 to 255 of rows 0
    // to 15.
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned c = 0; c < 16; ++c)
            pic[r * 352 + 15 * 16 + c] ^= 0xff;
    EXPECT_EQ(pjmedia_vid_pattern_read(pic.data(), 352, 288), -1);
    // a picture too narrow for the code
    EXPECT_EQ(pjmedia_vid_pattern_read(pic.data(), 100, 288), -1);
}

TEST(Y4mFiles, WrittenPicturesReadBack)
{
    const std::string p = temp("rt.y4m");
    std::vector<std::uint8_t> a(352 * 288 * 3 / 2), b;
    {
        // The inner scope ends the writer's life before the reader opens the same file.
        pjmedia_y4m_writer w;
        ASSERT_TRUE(w.open(p, 352, 288, 20, 1));
        for (unsigned n = 0; n < 3; ++n) {
            pjmedia_vid_pattern_fill(n, 352, 288, a.data());
            EXPECT_TRUE(w.write(a.data(), a.size()));
        }
        EXPECT_FALSE(w.write(a.data(), a.size() - 1));  // another size is refused
    }
    pjmedia_y4m_reader r;
    ASSERT_TRUE(r.open(p)) << r.error();
    EXPECT_EQ(r.width(), 352u);
    EXPECT_EQ(r.fps_num(), 20u);
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(r.next(b)) << r.error();
        EXPECT_EQ(pjmedia_vid_pattern_read(b.data(), 352, 288), n);
    }
    // Three pictures were accepted, so a fourth read must fail; this also shows that the refused
    // write added no picture.
    EXPECT_FALSE(r.next(b));
    std::filesystem::remove(p);
}

TEST(Y4mFiles, BadHeadersAndCutPicturesAreRefused)
{
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"not y4m", "RIFF W352 H288"},
        {"no height", "YUV4MPEG2 W352 F20:1"},
        {"odd width", "YUV4MPEG2 W351 H288"},
        {"huge", "YUV4MPEG2 W100000 H288"},
        {"4:4:4", "YUV4MPEG2 W352 H288 C444"},
        {"zero rate", "YUV4MPEG2 W352 H288 F0:1"},
        {"sign in size", "YUV4MPEG2 W-352 H288"},
    };
    for (const Case& c : cases) {
        // A new reader for each header, so an error text cannot be left over from the case before.
        pjmedia_y4m_reader r;
        EXPECT_FALSE(r.parse_header(c.header)) << c.name;
        EXPECT_FALSE(r.error().empty()) << c.name;
    }
    const std::string p = temp("cut.y4m");
    // A 16x16 4:2:0 picture takes 16 * 16 * 3 / 2 = 384 bytes, and only 100 follow the FRAME line.
    // The temporary stream closes the file at the end of this statement, before it is opened
    // below.
    std::ofstream(p, std::ios::binary) << "YUV4MPEG2 W16 H16\nFRAME\n" << std::string(100, 'x');
    pjmedia_y4m_reader r;
    // The header is whole, so opening succeeds and the cut shows only when the picture is read.
    ASSERT_TRUE(r.open(p)) << r.error();
    std::vector<std::uint8_t> pic;
    EXPECT_FALSE(r.next(pic));
    EXPECT_EQ(r.error(), "the file ends inside a picture");
    std::filesystem::remove(p);
}

} // namespace
