#include "Pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace devserver {

std::string pinyinOf(const std::string& name)
{
    if (name.empty())
        return {};
    // One transliterator, made at the first call; transliterating is not safe on several threads at once.
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> toLatin;
    static bool made = false;
    std::lock_guard guard(lock);
    if (!made) {
        made = true;
        UErrorCode status = U_ZERO_ERROR;
        toLatin.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            toLatin.reset();
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    if (toLatin)
        toLatin->transliterate(text);
    std::string out;
    text.trim().toUTF8String(out);
    return out;
}

} // namespace devserver
