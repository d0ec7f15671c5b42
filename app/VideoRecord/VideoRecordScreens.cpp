#include "VideoRecordScreens.h"

#include "VideoPlayViewController.h"
#include "VideoRecordViewController.h"
#include "OrvaleFaceAppDelegate.h"

void OLRegisterVideoRecordScreens()
{
    UIStoryboard::registerScene(QStringLiteral("Chat"), QStringLiteral("VideoRecordView"),
                                [] { return new VideoRecordViewController; });
    UIStoryboard::registerScene(QStringLiteral("Chat"), QStringLiteral("VideoPlayView"),
                                [] { return new VideoPlayViewController; });
}

void OLVideoAlert(UIViewController* caller, const QString& message)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared()) {
        app->showAlert(caller, message);
        return;
    }
    auto* alert = new UIAlertView(QString(), message, nullptr, QStringLiteral("确定"));
    alert->show();
}
