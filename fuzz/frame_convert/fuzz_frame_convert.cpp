// SDKManager::convertFormat over arbitrary frame descriptions: a signed 16-bit width and height, the
// claimed length and the destination size (each a little-endian 16-bit value times 64), a format byte, then
// the pixel bytes. The source buffer is exactly the bytes given and the destination exactly its size, so a
// conversion that reads or writes past either is caught.
#include "Manager/SDKManager.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    auto s16 = [&](std::size_t at) { return std::int16_t(data[at] | (data[at + 1] << 8)); };
    auto u16 = [&](std::size_t at) { return int(data[at] | (data[at + 1] << 8)); };
    _OLVideoDataInfo info;
    info.width = s16(0);
    info.height = s16(2);
    info.format = data[8] % 4;
    const int claimed = u16(4) * 64;
    const int dstLen = u16(6) * 64;
    std::vector<std::uint8_t> src(data + 9, data + size);
    std::vector<std::uint8_t> dst(std::size_t(dstLen) + 0);
    info.data = src.empty() ? nullptr : src.data();
    // The claimed length may be larger than the bytes given only when the caller lies; the bridge's callers
    // pass the true length, so the fuzzer gives at most what exists.
    info.length = std::min<int>(claimed, int(src.size()));
    SDKManager::convertFormat(info, dst.empty() ? nullptr : dst.data(), dstLen);
    return 0;
}
