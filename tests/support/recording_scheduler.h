#pragma once
// A local-notification scheduler that records: what is scheduled now (cancelling empties it) and how many
// times everything was cancelled.
#include "Manager/OLRemind.h"

#include <QStringList>
#include <vector>

namespace oltest {

struct RecordingScheduler : OLLocalNotificationScheduler {
    std::vector<OLLocalNotification> scheduled;
    int cancels = 0;
    void scheduleLocalNotification(const OLLocalNotification& n) override { scheduled.push_back(n); }
    void cancelAllLocalNotifications() override
    {
        ++cancels;
        scheduled.clear();
    }
    QStringList bodies() const
    {
        QStringList out;
        for (const auto& n : scheduled)
            out << n.alertBody;
        return out;
    }
};

} // namespace oltest
