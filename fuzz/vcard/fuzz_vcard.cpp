// Feeds bytes to the vCard reader: nothing may crash, hang or read past the data; every person it answers has a
// name or a number, and no more numbers than a card may keep.
#include "ABVCard.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ABVCardResult r = ABReadVCards(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const ABPerson& p : r.people) {
        if (p.phones.isEmpty() && p.firstName.isNull() && p.lastName.isNull())
            std::abort();
        if (p.phones.size() > kMaxVCardPhones)
            std::abort();
        for (const QString& phone : p.phones)
            if (phone.isEmpty())
                std::abort();
    }
    return 0;
}
