#pragma once
// The input filters of the entry screens: each judges one proposed edit of a text field (the current text, the
// range to replace and the replacement) and refuses an edit whose replacement has characters outside the field's
// set or whose result would be too long. Deleting always passes the character test. Lengths count UTF-16 units,
// as the platform's text does.
#include "uikit/UIGeometry.h"

#include <QString>

struct OLInputFilter {
    enum Chars { Any, Digits, AsciiNoSpace };
    Chars chars = Any;
    int maxLength = 0;

    bool accepts(const QString& current, const NSRange& range, const QString& replacement) const;
};

// One password length limit for registration and the password change: 20 characters, so that every password the
// registration takes can also be typed as the old password when changing it.
inline constexpr int kOLPasswordMaxLength = 20;
inline constexpr int kOLPasswordMinLength = 6;
inline constexpr int kOLMobileLength = 11;
inline constexpr int kOLSmsCodeLength = 4;
inline constexpr int kOLDisplayNameMaxLength = 16;

namespace OLInputFilters {
inline constexpr OLInputFilter mobile{OLInputFilter::Digits, kOLMobileLength};
inline constexpr OLInputFilter smsCode{OLInputFilter::Digits, kOLSmsCodeLength};
inline constexpr OLInputFilter displayName{OLInputFilter::Any, kOLDisplayNameMaxLength};
inline constexpr OLInputFilter password{OLInputFilter::AsciiNoSpace, kOLPasswordMaxLength};
} // namespace OLInputFilters
