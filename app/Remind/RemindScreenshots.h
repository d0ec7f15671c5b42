#pragma once
// Screenshots of the reminder screens with the service's data (the demo user signed in): the list holding the
// user's reminders (two are added when it holds none), a reminder's detail and the setting screens opened on its
// values. The empty list and the new reminder are drawn with every scene.
#include <functional>

class UIView;
class UIWindow;
class QString;

int OLRenderRemindScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
