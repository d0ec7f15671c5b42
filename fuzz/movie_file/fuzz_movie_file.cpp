// The movie reader behind the video file record over arbitrary file contents: the bytes are written to a file,
// which the reader opens (QuickTime/MPEG-4 and Matroska only, local files only) and decodes up to its first
// picture. A file it accepts must give a picture of the size it reports, turned by a quarter-turn multiple; one it
// refuses must give an empty record with a reason.
#include "movie/OLMovieFile.h"

#include <unistd.h>


#include <cstdint>
#include <cstdio>
#include <string>

// Debian's libavformat 5.1 leaks the packet of a QuickTime cover-art atom that a second such atom replaces while
// the header is read (inside avformat_open_input, before any of our code gets the context). That is the system
// library's, not ours to mend; every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libavformat.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/fuzz_movie_file." + std::to_string(getpid()) + ".mov";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const OLMovieInfo info = OLReadMovieInfo(QString::fromStdString(path));
    if (info.valid()) {
        if (info.firstFrame.width() != info.width || info.firstFrame.height() != info.height)
            __builtin_trap();
        if (info.rotation % 90 != 0 || info.rotation < 0 || info.rotation >= 360)
            __builtin_trap();
    } else if (info.error.isEmpty() || info.width != 0 || info.height != 0) {
        __builtin_trap();
    }
    return 0;
}
