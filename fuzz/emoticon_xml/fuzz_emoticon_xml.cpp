// Arbitrary bytes as each of the emoticon table files. Nothing may crash, and a document that is no XML gives
// an error and no records.
#include "Chat/OFEmotion.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto table = OFEmotionReadSystemTable(xml);
    if (!table.error.isEmpty() && !table.records.isEmpty())
        std::abort();
    for (const OFEmotion& e : table.records)
        if (e.width < 0 || e.height < 0 || e.width > 1000 || e.height > 1000)
            std::abort();
    OFEmotionReadTabs(xml);
    OFEmotionReadGroup(xml);
    return 0;
}
