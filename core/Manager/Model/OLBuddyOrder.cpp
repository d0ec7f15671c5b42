#include "OLBuddyOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {
// A read-only view of S's characters (no copy): valid while S lives, which covers every call here.
icu::UnicodeString unicodeOf(const QString& s)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(s.utf16()), int32_t(s.size()));
}

// Code-point order (UTF-16 code units order surrogates before U+E000..U+FFFF; code points do not).
int compareCodePoints(const QString& a, const QString& b)
{
    return unicodeOf(a).compareCodePointOrder(unicodeOf(b));
}

// The thread's collator for LOCALE, made once per locale name.
const OLOrderNameCollator& collatorFor(const QLocale& locale)
{
    thread_local std::map<QString, std::unique_ptr<OLOrderNameCollator>> collators;
    std::unique_ptr<OLOrderNameCollator>& c = collators[locale.name()];
    if (!c)
        c = std::make_unique<OLOrderNameCollator>(locale);
    return *c;
}
} // namespace

QString orderName(const OLBuddy& buddy)
{
    if (!buddy.aliasPinyin().isEmpty())
        return buddy.aliasPinyin();
    if (!buddy.namePinyin().isEmpty())
        return buddy.namePinyin();
    return buddy.mobile();
}

struct OLOrderNameCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

OLOrderNameCollator::OLOrderNameCollator(const QLocale& locale) : m_impl(std::make_unique<Impl>())
{
    // QLocale names "zh_CN"; ICU takes the same form. "C" has no collation of its own: the root one serves.
    const QByteArray name = locale.language() == QLocale::C ? QByteArray("root") : locale.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    m_impl->collator.reset(icu::Collator::createInstance(icu::Locale(name.constData()), status));
    if (U_FAILURE(status) || !m_impl->collator) {
        status = U_ZERO_ERROR;
        m_impl->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (m_impl->collator)
        m_impl->collator->setStrength(icu::Collator::SECONDARY);
}

OLOrderNameCollator::~OLOrderNameCollator() = default;

int OLOrderNameCollator::compare(const QString& a, const QString& b) const
{
    if (m_impl->collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = m_impl->collator->compare(unicodeOf(a), unicodeOf(b), status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL)
            return r == UCOL_LESS ? -1 : 1;
    }
    const int tie = compareCodePoints(a, b);
    return tie < 0 ? -1 : tie > 0 ? 1 : 0;
}

size_t OLOrderNameCollator::appendSortKey(const QString& text, std::vector<uint8_t>& keys, size_t at) const
{
    if (!m_impl->collator) {
        const QByteArray utf8 = text.toUtf8();
        keys.resize(at + size_t(utf8.size()));
        std::memcpy(keys.data() + at, utf8.constData(), size_t(utf8.size()));
        return size_t(utf8.size());
    }
    const icu::UnicodeString u = unicodeOf(text);
    int32_t n = m_impl->collator->getSortKey(u, keys.data() + at, int32_t(keys.size() - at));
    if (n > int32_t(keys.size() - at)) {
        keys.resize(at + size_t(n));
        n = m_impl->collator->getSortKey(u, keys.data() + at, n);
    }
    const size_t length = n > 0 ? size_t(n) - 1 : 0; // without the closing zero byte
    keys.resize(at + length);
    return length;
}

QByteArray OLOrderNameCollator::sortKey(const QString& text) const
{
    std::vector<uint8_t> key(size_t(text.size()) * 4 + 16);
    const size_t length = appendSortKey(text, key, 0);
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(length));
}

int OLBuddyCompareOrderName(const OLBuddy& a, const OLBuddy& b, const QLocale& locale)
{
    return collatorFor(locale).compare(orderName(a), orderName(b));
}

QList<OLBuddyPtr> OLBuddySortByOrderName(QList<OLBuddyPtr> list, const QLocale& locale)
{
    const OLOrderNameCollator& collator = collatorFor(locale);
    // Every key goes into one buffer (no allocation per person); a slot names its key's place and its person.
    struct Slot {
        size_t at;
        size_t length;
        qsizetype index;
    };
    std::vector<uint8_t> keys;
    keys.reserve(size_t(list.size()) * 24);
    std::vector<Slot> order;
    order.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString name = list[i] ? orderName(*list[i]) : QString();
        const size_t at = keys.size();
        keys.resize(at + size_t(name.size()) * 4 + 16);
        const size_t length = collator.appendSortKey(name, keys, at);
        order.push_back({at, length, i});
    }
    std::sort(order.begin(), order.end(), [&](const Slot& x, const Slot& y) {
        const int c = std::memcmp(keys.data() + x.at, keys.data() + y.at, std::min(x.length, y.length));
        if (c != 0)
            return c < 0;
        if (x.length != y.length)
            return x.length < y.length;
        // Equal keys: the names differ only in case or width (code points decide) or are equal (list order).
        const OLBuddyPtr& a = list[x.index];
        const OLBuddyPtr& b = list[y.index];
        const int tie = a && b ? compareCodePoints(orderName(*a), orderName(*b)) : 0;
        return tie != 0 ? tie < 0 : x.index < y.index;
    });
    QList<OLBuddyPtr> out;
    out.reserve(list.size());
    for (const Slot& slot : order)
        out.append(std::move(list[slot.index]));
    return out;
}
