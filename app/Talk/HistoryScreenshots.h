#pragma once
// Screenshots of a person's call records and of the history list (with entries and empty), each fed by a record
// source of demo entries.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderHistoryScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
