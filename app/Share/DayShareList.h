#pragma once
// DayShareList: one day of one user's shares, as the user share list shows them: the day's label ("今天", "昨天" or
// the day and the month's numeral, OLShareUI::dayFormat) and its shares, newest first. OLGroupSharesByDay walks the
// shares newest first (by creation time) and starts a new day whenever the label changes, so two shares of the same
// day and month in different years that follow each other share one day.
#include "Manager/Model/OLShare.h"

#include <QList>
#include <QString>

struct DayShareList {
    QString dayFormat;
    QList<OLSharePtr> shareList;
};

// SHARES newest first (createAt descending); shares of one time keep their order.
QList<OLSharePtr> OLSortSharesByTime(QList<OLSharePtr> shares);
QList<DayShareList> OLGroupSharesByDay(const QList<OLSharePtr>& shares);
