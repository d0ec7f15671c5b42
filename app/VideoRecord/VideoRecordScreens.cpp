/*
 * Shows alerts and opens the recorder for other screens, using the application delegate when there
 * is one and a fallback when there is none.
 */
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

bool OLPushVideoRecorder(UINavigationController* nav, QObject* guard, std::function<void(const QString& path)> finish)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const UIStoryboardPtr story = app ? app->chatStory() : UIStoryboard::storyboardWithName(QStringLiteral("Chat"));
    auto* recorder = qobject_cast<VideoRecordViewController*>(
        story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("VideoRecordView")) : nullptr);
    if (!recorder || !nav) {
        // Frees a recorder that has no stack to go on; deleting null is harmless when the recorder
        // itself is missing.
        delete recorder;
        return false;
    }
    // The QPointer turns null when the guard is destroyed, so a recording that ends later does not
    // call into a dead owner.
    recorder->setRecordFinish([owner = QPointer<QObject>(guard), finish = std::move(finish)](const QString& path) {
        if (owner && !path.isEmpty())
            finish(path);
    });
    nav->pushViewController(recorder, true);
    return true;
}
