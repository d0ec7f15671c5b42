#pragma once
// The pinyin of names the service answers ("pinyin", "aliasPinyin"): ICU's Han-Latin transliteration without
// tone marks, syllables apart ("老爸" gives "lao ba"); Latin letters and digits pass unchanged.
#include <string>

namespace devserver {

// The pinyin of the UTF-8 text NAME; empty for an empty name.
std::string pinyinOf(const std::string& name);

} // namespace devserver
