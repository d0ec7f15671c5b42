#pragma once
// The application's storyboards: every scene the shell and the screens ask for, registered by storyboard name
// and identifier. Scenes whose screens are not built yet are placeholders showing their names; each feature
// registers the factories of its built screens over the placeholders in its own app/<Feature>/<Feature>Scenes.cpp.
#include <QStringList>

void OLRegisterStoryboards();
// Names of the 35 cached storyboards, in the interface's order.
QStringList OLCachedStoryboardNames();
