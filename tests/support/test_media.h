#pragma once
// Voice messages and movies of a given size whose containers are what the client records (for uploads the
// server checks): an AMR-NB file ("#!AMR\n", 4.75 kbit/s frames, NO_DATA frames to the exact size) and an MP4
// (ftyp, an empty moov, and an mdat of pseudo-random bytes to the exact size). The payload bytes follow `seed`.
#include <cstddef>
#include <cstdint>
#include <string>

namespace oltest {

inline std::string amrFile(std::size_t size, char seed)
{
    std::string b = "#!AMR\n";
    std::size_t i = 0;
    while (b.size() + 13 <= size) {
        b.push_back('\x04'); // frame type 0, quality bit set
        for (int k = 0; k < 12; ++k, ++i)
            b.push_back(char(seed + i * 7));
    }
    while (b.size() < size)
        b.push_back('\x7c'); // NO_DATA
    return b;
}

inline std::string movieFile(std::size_t size, char seed)
{
    auto box = [](std::uint32_t length, const char* type) {
        std::string h;
        for (int shift = 24; shift >= 0; shift -= 8)
            h.push_back(char((length >> shift) & 0xff));
        return h + type;
    };
    std::string b = box(24, "ftyp") + "isom" + std::string("\0\0\2\0", 4) + "isommp41";
    b += box(8, "moov");
    const std::size_t whole = size > b.size() + 8 ? size : b.size() + 8;
    b += box(std::uint32_t(whole - b.size()), "mdat");
    for (std::size_t i = 0; b.size() < whole; ++i)
        b.push_back(char(seed + i * 7));
    return b;
}

} // namespace oltest
