/*
 * Turns a name into plain Latin letters with a transliterator kept per thread, handing the name
 * back unchanged whenever that fails.
 */
#include "OLPinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

QString OLPinyinOf(const QString& name)
{
    if (name.isEmpty())
        return name;
    // Made once per thread: making a transliterator reads its rules, which costs far more than one name.
    thread_local const std::unique_ptr<icu::Transliterator> toLatin = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance(icu::UnicodeString(u"Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        // A failed creation is kept as null as well, so the thread does not try again and its
        // later names come back unchanged.
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    if (!toLatin)
        return name;
    icu::UnicodeString text(reinterpret_cast<const char16_t*>(name.utf16()), int32_t(name.size()));
    toLatin->transliterate(text);
    if (text.isBogus() || text.isEmpty())
        return name;
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
