#pragma once
// Screenshots of the greeting writer and the relatives screens fed by the address book: the writer with a greeting
// typed for a stranger, the address book's relatives in their lettered sections, the add-relatives screen
// with the service's check applied and the may-know page with nobody to recommend yet.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderRelativesScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
