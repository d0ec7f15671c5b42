#pragma once
// The order of people in the lists: each person is sorted by its order name (the alias pinyin when set, else the
// name pinyin when set, else the mobile number), compared by the locale's collation at secondary strength (case
// and width do not count, accents do), two order names the collation holds equal falling back to code-point
// order, so no two different names ever compare equal and a sorted list has one fixed order.
//
// One comparison of two people is OLBuddyCompareOrderName; a whole list sorts by the collation's sort keys
// (OLBuddySortByOrderName), one key per person, which gives the same order at a fraction of the cost.
#include "Manager/Model/OLBuddy.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// aliasPinyin when not empty, else namePinyin when not empty, else mobile.
QString orderName(const OLBuddy& buddy);

// The collation of order names for one locale (a root collation when ICU has none for it). Not shared between
// threads: each thread makes its own.
class OLOrderNameCollator {
public:
    explicit OLOrderNameCollator(const QLocale& locale = QLocale());
    ~OLOrderNameCollator();
    OLOrderNameCollator(const OLOrderNameCollator&) = delete;
    OLOrderNameCollator& operator=(const OLOrderNameCollator&) = delete;

    // Negative, 0 or positive as A sorts before, with or after B; 0 only for equal strings.
    int compare(const QString& a, const QString& b) const;
    // The collation's key of TEXT: keys compare (as bytes) as the collation compares the texts.
    QByteArray sortKey(const QString& text) const;
    // The same key written into KEYS from AT on (KEYS grows as needed and ends with the key); answers its length.
    size_t appendSortKey(const QString& text, std::vector<uint8_t>& keys, size_t at) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Negative, 0 or positive as A's order name sorts before, with or after B's in LOCALE (the caller passes the
// current locale); 0 only for equal order names.
int OLBuddyCompareOrderName(const OLBuddy& a, const OLBuddy& b, const QLocale& locale);

// LIST in order-name order (the order OLBuddyCompareOrderName gives), by sort keys; equal order names keep
// their order.
QList<OLBuddyPtr> OLBuddySortByOrderName(QList<OLBuddyPtr> list, const QLocale& locale = QLocale());
