// The camera's file source (OL_CAMERA=file:PATH) over arbitrary file contents: the bytes are written to a
// file, which the YUV4MPEG2 reader opens and reads picture by picture (rewinding once, as the looping source
// does); every picture it hands out is converted to BGRA as the source does. A picture must have exactly the
// size its header promises, and nothing may be read past the file or the picture.
#include "Manager/SDKManager.h"
#include "pjmedia-videodev/y4m.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/fuzz_y4m_file." + std::to_string(getpid()) + ".y4m";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    pjmedia_y4m_reader reader;
    if (!reader.open(path))
        return 0;
    std::vector<std::uint8_t> pic, bgra;
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 8 && reader.next(pic); ++n) {
            const std::size_t w = reader.width(), h = reader.height();
            if (pic.size() != w * h * 3 / 2)
                __builtin_trap();
            bgra.assign(w * h * 4, 0);
            _OLVideoDataInfo info;
            info.width = int(w);
            info.height = int(h);
            info.format = 2;
            info.data = pic.data();
            info.length = int(pic.size());
            SDKManager::convertFormat(info, bgra.data(), int(bgra.size()));
        }
        reader.rewind();
    }
    return 0;
}
