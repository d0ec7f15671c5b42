// Arbitrary text as "config.xml".
#include <mediaengine/media_config.h>

#include <cstddef>
#include <cstdint>

// Parses the input once as a media configuration and returns 0 whatever the result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input has no closing NUL, so its size must go along.
    voe::media_config c = voe::media_config_parse(reinterpret_cast<const char*>(data), size);
    return c.fecenabled == 12345 ? 0 : 0;
}
