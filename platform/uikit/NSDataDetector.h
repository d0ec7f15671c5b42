#pragma once
// NSDataDetector: finds web links and phone numbers in plain text (the two kinds of text that the screens make
// tappable). Web links start with a scheme of the web ("http://", "https://", "ftp://") or "www."; phone numbers
// are 7 to 15 digits, with an optional leading "+" and inner '-' or parentheses.
#include "UIGeometry.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

enum NSTextCheckingType : quint64 {
    NSTextCheckingTypeLink = 1ull << 5,
    NSTextCheckingTypePhoneNumber = 1ull << 11,
};

struct NSTextCheckingResult {
    quint64 resultType = 0;
    NSRange range;
    QUrl URL;            // a link's address ("www." gets "http://")
    QString phoneNumber; // a phone number as written
    bool operator==(const NSTextCheckingResult&) const = default;
};

class NSDataDetector {
public:
    // A detector for TYPES; none when TYPES names no kind this detector knows.
    static std::optional<NSDataDetector> dataDetectorWithTypes(quint64 types);
    quint64 checkingTypes() const { return m_types; }
    // Every match inside RANGE of TEXT, in text order, not overlapping.
    QList<NSTextCheckingResult> matchesInString(const QString& text, NSRange range) const;
    QList<NSTextCheckingResult> matchesInString(const QString& text) const
    {
        return matchesInString(text, NSMakeRange(0, text.size()));
    }

private:
    explicit NSDataDetector(quint64 types) : m_types(types) {}
    quint64 m_types = 0;
};
