#include "VideoRecordScreens.h"

#include "VideoPlayViewController.h"
#include "VideoRecordViewController.h"
#include "OrvaleFaceAppDelegate.h"

void OLVideoAlert(UIViewController* caller, const QString& message)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared()) {
        app->showAlert(caller, message);
        return;
    }
    auto* alert = new UIAlertView(QString(), message, nullptr, QStringLiteral("确定"));
    alert->show();
}
