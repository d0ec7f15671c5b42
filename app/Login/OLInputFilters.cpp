/*
 * Judges an edit before the field applies it: the new characters first, then the length it would
 * leave.
 */
#include "OLInputFilters.h"

bool OLInputFilter::accepts(const QString& current, const NSRange& range, const QString& replacement) const
{
    for (const QChar c : replacement) {
        const bool ok = chars == Any || (chars == Digits && c >= u'0' && c <= u'9')
                        || (chars == AsciiNoSpace && c.unicode() <= 127 && c != u' ');
        if (!ok)
            return false;
    }
    // With maxLength 11, replacing 2 of 11 characters by 3 gives 12, which is refused.
    const qint64 after = qint64(current.size()) - qint64(range.length) + qint64(replacement.size());
    return after <= maxLength;
}
