/*
 * Walks an upload from one length to the next, AMR frames or media boxes, and accepts it only if
 * the last one ends exactly where the data ends. Just the structure is checked; no sound or image
 * is decoded. Each size is compared with the bytes left before the position moves, so it cannot
 * run past the end.
 */
#include "Media.h"

#include <cstdint>

namespace devserver {

namespace {

constexpr char kAmrMagic[] = "#!AMR\n";
constexpr std::size_t kAmrMagicSize = 6;

// Speech bytes after an AMR-NB storage header byte; -1 for a reserved frame type.
int amrFrameBytes(std::uint8_t header)
{
    // Indexed by the frame type in bits 3 to 6: header 0x3C gives type 7, so 31 speech bytes and a
    // 32-byte frame. Type 15 is a header alone.
    static constexpr int sizes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, -1, -1, -1, -1, -1, -1, 0};
    return sizes[(header >> 3) & 0x0F];
}

std::uint64_t bigEndian(const std::string& bytes, std::size_t at, int count)
{
    // The caller has checked that COUNT bytes exist at AT; 00 00 00 18 gives 24.
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

bool isBoxType(const std::string& bytes, std::size_t at)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison.
    for (std::size_t i = at; i < at + 4; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7e)
            return false;
    return true;
}

} // namespace

bool isAmrAudio(const std::string& bytes)
{
    // The magic with no frame after it is refused too.
    if (bytes.size() <= kAmrMagicSize || bytes.compare(0, kAmrMagicSize, kAmrMagic) != 0)
        return false;
    std::size_t at = kAmrMagicSize;
    while (at < bytes.size()) {
        const auto header = static_cast<std::uint8_t>(bytes[at]);
        // The storage format's header byte: padding bits 7, 1 and 0 are zero.
        const int speech = amrFrameBytes(header);
        if ((header & 0x83) != 0 || speech < 0 || bytes.size() - at - 1 < static_cast<std::size_t>(speech))
            return false;
        at += 1 + static_cast<std::size_t>(speech);
    }
    return true;
}

bool isMovie(const std::string& bytes)
{
    static constexpr const char* kQuickTimeFirst[] = {"moov", "mdat", "wide", "free", "skip", "pnot"};
    std::size_t at = 0;
    bool moov = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8 || !isBoxType(bytes, at + 4))
            return false;
        std::uint64_t size = bigEndian(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16)
                return false;
            size = bigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at; // the last box runs to the end of the file
        }
        // A size below its own header would stall or misalign the walk. Comparing with the bytes
        // left, not adding to the position, keeps a huge 64-bit size from overflowing.
        if (size < header || size > bytes.size() - at)
            return false;
        const std::string type = bytes.substr(at + 4, 4);
        if (at == 0) {
            bool first = type == "ftyp" && size >= 16;
            for (const char* t : kQuickTimeFirst)
                first = first || type == t;
            if (!first)
                return false;
        }
        moov = moov || type == "moov";
        at += static_cast<std::size_t>(size);
    }
    // Empty input skips the loop and is refused here.
    return moov;
}

} // namespace devserver
