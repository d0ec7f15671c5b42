/*
 * Copies a core reminder field by field into a UIKit local notification and posts it through the
 * shared application.
 */
#include "Common/OLApplicationNotifications.h"

#include "Base/OLFactory.h"
#include "Manager/OLRemindManager.h"

void OLApplicationNotificationScheduler::scheduleLocalNotification(const OLLocalNotification& notification)
{
    UIApplication::sharedApplication()->scheduleLocalNotification(toUILocalNotification(notification));
}

void OLApplicationNotificationScheduler::cancelAllLocalNotifications()
{
    UIApplication::sharedApplication()->cancelAllLocalNotifications();
}

UILocalNotificationPtr OLApplicationNotificationScheduler::toUILocalNotification(const OLLocalNotification& notification)
{
    auto n = std::make_shared<UILocalNotification>();
    n->fireDate = notification.fireDate;
    n->alertBody = notification.alertBody;
    n->alertAction = notification.alertAction;
    // Only the exact word "default" is swapped for the system constant; another name, even an
    // empty one, passes through unchanged.
    n->soundName = notification.soundName == QLatin1String("default") ? UILocalNotificationDefaultSoundName
                                                                       : notification.soundName;
    n->applicationIconBadgeNumber = notification.badge;
    n->userInfo = notification.userInfo;
    return n;
}

void OLInstallApplicationNotificationScheduler()
{
    // The manager receives a bare pointer, so the scheduler is static: it outlives this call, and
    // a repeated install hands over the same object.
    static OLApplicationNotificationScheduler scheduler;
    if (auto* reminders = dynamic_cast<OLRemindManager*>(OLFactory::GetInstance()->remindManager()))
        reminders->setScheduler(&scheduler);
}
