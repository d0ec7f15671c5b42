#pragma once
// A name's pinyin sort name, for people the service has not named in Latin letters (the address book's cards).
#include <QString>

// NAME in Latin letters without accents ("张三" gives "zhang san"): ICU's "Han-Latin; Latin-ASCII"
// transliteration. A name the transliteration cannot handle (or an empty one) is answered as it is. Any thread
// (each has its own transliterator).
QString OLPinyinOf(const QString& name);
