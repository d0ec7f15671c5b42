// Feeds any text (as UTF-8) to the recipients' number rule: the answer is null or a phone number the modem takes
// (digits, a leading "+" at most), and a number it gave keeps its form when given again. Nothing may crash.
#include "MFPhoneNumber.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString in = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString out = MFNormalizedPhoneNumber(in);
    if (out.isNull())
        return 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const bool digit = out[i] >= u'0' && out[i] <= u'9';
        if (!digit && !(i == 0 && out[i] == u'+'))
            std::abort();
    }
    if (out == QLatin1String("+") || MFNormalizedPhoneNumber(out) != out)
        std::abort();
    return 0;
}
