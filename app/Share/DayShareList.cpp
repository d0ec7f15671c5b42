/*
 * Sorts shares newest first and cuts the sorted run into days; nulls drop out and an empty list
 * gives no days.
 */
#include "Share/DayShareList.h"

#include "Share/OLShare+NewUI.h"

#include <algorithm>

QList<OLSharePtr> OLSortSharesByTime(QList<OLSharePtr> shares)
{
    // Nulls must go before the sort, since its comparison dereferences both sides.
    shares.removeAll(nullptr);
    std::stable_sort(shares.begin(), shares.end(), [](const OLSharePtr& a, const OLSharePtr& b) { return a->createAt() > b->createAt(); });
    return shares;
}

QList<DayShareList> OLGroupSharesByDay(const QList<OLSharePtr>& shares)
{
    QList<DayShareList> days;
    for (const OLSharePtr& s : OLSortSharesByTime(shares)) {
        const QString label = OLShareUI::dayFormat(*s);
        if (days.isEmpty() || days.last().dayFormat != label)
            days.append(DayShareList{label, {}});
        days.last().shareList.append(s);
    }
    return days;
}
