#pragma once
// Screenshots of the older timeline's posting screen: a recorded clip being uploaded (its first picture, the words
// and the upload's progress) and a forward of the fixture's video share.
#include <functional>

class UIView;
class UIWindow;
class QString;

int OLRenderDynamicScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
