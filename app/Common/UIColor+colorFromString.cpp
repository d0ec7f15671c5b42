#include "UIColor+colorFromString.h"

#include <charconv>

namespace {

// The leading number of PART: spaces skipped, an optional sign, the longest decimal number; 0 without one.
double leadingNumber(const QString& part)
{
    const QByteArray text = part.toLatin1();
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0;
    const auto r = std::from_chars(p, end, value, std::chars_format::general);
    return r.ec == std::errc() ? value : 0;
}

} // namespace

std::optional<UIColor> colorFromString(const QString& text)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    return UIColor::colorWithRed(leadingNumber(parts[0]), leadingNumber(parts[1]), leadingNumber(parts[2]), leadingNumber(parts[3]));
}
