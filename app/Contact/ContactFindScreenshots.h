#pragma once
// Screenshots of the finding screens over the discovery fixtures' people (devserver/fixtures/discovery_people.json):
// the search page's five layouts with the strip of people one may know, people nearby full and empty, the may-know
// list, the recommended friends, the reminder entry page and the date picker.
#include "Manager/Model/OLMayknow.h"
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderContactFindScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The twelve people the demo user may know, as the discovery fixture names them.
QList<OLMayknowPtr> OLScreenshotMayknowPeople();
