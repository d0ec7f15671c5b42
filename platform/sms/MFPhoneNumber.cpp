/*
 * Checks and copies a phone number character by character; one unexpected character discards the
 * whole result.
 */
#include "MFPhoneNumber.h"

QString MFNormalizedPhoneNumber(const QString& number)
{
    QString out;
    const QString trimmed = number.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c >= u'0' && c <= u'9')
            out += c;
        else if (c == u'+' && i == 0)
            out += c;
        else if (c != u' ' && c != u'-' && c != u'.' && c != u'(' && c != u')')
            return QString();
    }
    if (out.isEmpty() || out == QLatin1String("+"))
        return QString();
    return out;
}
