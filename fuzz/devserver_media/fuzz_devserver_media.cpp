// libFuzzer target for devserver's checks of uploaded files: any bytes are read as a PNG, a JPEG, an AMR voice
// message and an MP4 or QuickTime movie. Nothing may crash, hang, read past the input or allocate for more
// pixels than the limits allow (the run's memory limit catches a full-picture buffer); a type found by sniffing
// is one the bytes decode as.
#include "Media.h"
#include "Picture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool png = devserver::decodesAs(bytes, devserver::PictureType::Png);
    const bool jpeg = devserver::decodesAs(bytes, devserver::PictureType::Jpeg);
    const auto sniffed = devserver::pictureTypeOf(bytes);
    if (sniffed.has_value() != (png || jpeg))
        std::abort();
    devserver::isAmrAudio(bytes);
    devserver::isMovie(bytes);
    return 0;
}
