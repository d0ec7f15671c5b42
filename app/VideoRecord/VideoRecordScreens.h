#pragma once

#include <QPointer>

#include <functional>

class QString;
class UINavigationController;
class UIViewController;
// An alert with "确定" through the application delegate (the same alert without one, as in tests).
void OLVideoAlert(UIViewController* caller, const QString& message);
// Pushes the recorder (the Chat storyboard's "VideoRecordView") on NAV; FINISH gets each recorded file that is not
// empty while GUARD lives. False, and nothing pushed, without a recorder or a stack.
bool OLPushVideoRecorder(UINavigationController* nav, QObject* guard, std::function<void(const QString& path)> finish);
