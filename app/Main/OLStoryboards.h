#pragma once
// The application's storyboards: every scene the shell and the screens ask for, registered by storyboard name
// and identifier. Scenes whose screens are not built yet are placeholders showing their names; the work that
// builds a screen registers its factory over the placeholder.
#include <QStringList>

void OLRegisterStoryboards();
// Names of the 35 cached storyboards, in the interface's order.
QStringList OLCachedStoryboardNames();
