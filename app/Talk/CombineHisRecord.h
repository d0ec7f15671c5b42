#pragma once
// One row of the history list: a run of neighbouring entries with the same person and kind, shown by its first
// (newest) entry, with the ids of every entry it stands for.
#include <QList>
#include <QString>
#include <memory>

class CombineHisRecord {
public:
    qint64 historyId = 0;
    int historyType = 0;
    QString displayTime; // "HH:mm"
    QString mobileNo;
    QList<qint64> combineHisIds;
    QString content;
    int unreadIMMsgCount = 0;
    int msgType = -1;
};

using CombineHisRecordPtr = std::shared_ptr<CombineHisRecord>;
