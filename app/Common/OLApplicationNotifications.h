#pragma once
// The application's local notifications as the core's scheduler: reminders the reminder manager schedules become
// the shared UIApplication's local notifications, and its cancel-all cancels them. Installed at launch.
#include "Manager/OLRemind.h"

#include "uikit/UIApplication.h"

class OLApplicationNotificationScheduler : public OLLocalNotificationScheduler {
public:
    void scheduleLocalNotification(const OLLocalNotification& notification) override;
    void cancelAllLocalNotifications() override;

    // The UIKit form of one notification ("default" sound: the system's default sound).
    static UILocalNotificationPtr toUILocalNotification(const OLLocalNotification& notification);
};

// Hands the reminder manager of the registry the application's scheduler (nothing without the manager).
void OLInstallApplicationNotificationScheduler();
