/*
 * Finds links and phone numbers with one regular expression, then puts each raw hit through
 * stricter checks before it becomes a result. The factory keeps just the type bits handled here,
 * and matching reads that mask to drop hits of a kind that was not asked for. Result ranges count
 * from the start of the whole text, not of the searched range.
 */
#include "NSDataDetector.h"

#include <QRegularExpression>

std::optional<NSDataDetector> NSDataDetector::dataDetectorWithTypes(quint64 types)
{
    const quint64 known = types & (NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber);
    if (!known)
        return std::nullopt;
    return NSDataDetector(known);
}

QList<NSTextCheckingResult> NSDataDetector::matchesInString(const QString& text, NSRange range) const
{
    // One pass over both kinds, so that a link's digits never count as a phone number.
    static const QRegularExpression pattern(
        QStringLiteral("(?<link>\\b(?:(?:https?|ftp)://|www\\.)[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+)"
                       "|(?<phone>(?<![\\w+])\\+?\\(?\\d[\\d()\\-]{5,20}\\d(?!\\w))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<NSTextCheckingResult> out;
    const qsizetype from = qBound<qsizetype>(0, range.location, text.size());
    const qsizetype to = qBound<qsizetype>(from, range.location + range.length, text.size());
    // Only the tail is cut off: offsets stay those of TEXT, and the pattern's lookbehind still
    // sees the character before the range.
    const QString window = text.left(to);
    auto it = pattern.globalMatch(window, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.hasCaptured(QStringLiteral("link"))) {
            if (!(m_types & NSTextCheckingTypeLink))
                continue;
            QString s = m.captured(QStringLiteral("link"));
            // Sentence punctuation after an address is not part of it.
            while (!s.isEmpty() && QStringLiteral(".,;:!?)'\"]").contains(s.back()))
                s.chop(1);
            if (s.endsWith(QLatin1String("://")) || s.compare(QLatin1String("www."), Qt::CaseInsensitive) == 0)
                continue;
            const QString address = s.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + s : s;
            const QUrl url(address, QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty())
                continue;
            out.append({NSTextCheckingTypeLink, NSMakeRange(m.capturedStart(QStringLiteral("link")), s.size()), url, {}});
        } else {
            if (!(m_types & NSTextCheckingTypePhoneNumber))
                continue;
            const QString s = m.captured(QStringLiteral("phone"));
            int digits = 0;
            for (QChar c : s)
                digits += c.isDigit() ? 1 : 0;
            // The pattern counts characters, not digits, so "1-------2" gets this far and is
            // dropped here with 2 digits.
            if (digits < 7 || digits > 15 || s.count(QLatin1Char('(')) != s.count(QLatin1Char(')')))
                continue;
            out.append({NSTextCheckingTypePhoneNumber, NSMakeRange(m.capturedStart(QStringLiteral("phone")), s.size()), {}, s});
        }
    }
    return out;
}
