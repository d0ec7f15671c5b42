#pragma once
// Screenshots of the group and quiz screens over devserver's group fixtures.
#include <functional>

class UIView;
class UIWindow;
class QString;

int OLRenderGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
