#pragma once
// The scenes of the screenshot program (familyclient-screenshots, screenshots_main.cpp): scripts/screenshots renders
// them to PNG files and the scene check tests check them as a person would see them. The shipped program holds none
// of this code: the renderers (OLScreenshots.cpp, ServiceScreenshots.cpp and each feature's *Screenshots.cpp) are
// that program's own sources.
#include "uikit/UIGeometry.h"

#include <QString>
#include <QTextStream>
#include <functional>

class UIView;

// Hands every registered scene and a few shell states, shown offscreen and laid out, to VISIT with the scene's
// name ("Board_Scene", "Shell_alert"...); returns how many VISIT took (answered true).
using OLSceneVisitor = std::function<bool(UIView* view, const QString& name)>;
int OLRenderScenes(const OLSceneVisitor& visit);
// Renders every scene into FOLDER, one PNG each named after the scene; returns the count.
int OLRenderScreenshots(const QString& folder);
// Checks every scene as a person would see it (UICheckScene) in a window of SIZE points (the screen's default size
// when empty), printing one line "SCENE: VIEW: PROBLEM" a fault to OUT; returns the number of scenes checked.
int OLCheckScenes(const CGSize& size, QTextStream& out);
