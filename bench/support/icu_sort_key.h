#pragma once
// The anchors' collation work: ICU's sort key of one text as a byte string (std::string compares its bytes
// unsigned, as sort keys are compared; a vector of bytes sorts the same, but GCC 12 at -O3 takes its comparison for
// an overlong read).
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <string>

namespace olbench {
inline std::string sortKey(const icu::Collator& collator, const icu::UnicodeString& text)
{
    std::string key(size_t(text.length()) * 4 + 16, '\0');
    int32_t n = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (n > int32_t(key.size())) {
        key.resize(size_t(n));
        n = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), n);
    }
    key.resize(size_t(n));
    return key;
}
} // namespace olbench
