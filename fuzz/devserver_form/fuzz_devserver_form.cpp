// libFuzzer target for devserver's url-encoded form reader: any body decodes, one field per '&'-separated
// piece, and no decoded text is longer than its encoded piece.
#include "Form.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const devserver::FormFields fields = devserver::decodeUrlEncoded(body);
    const size_t pieces = body.empty() ? 0 : static_cast<size_t>(std::count(body.begin(), body.end(), '&')) + 1;
    if (fields.size() != pieces)
        std::abort();
    size_t decoded = 0;
    for (const auto& [name, value] : fields)
        decoded += name.size() + value.size();
    if (decoded > body.size())
        std::abort();
    return 0;
}
