#pragma once
// Registers the shell's containers: "FYMainNavigation" of "FYMain" (the side navigation around the home screen, the
// root the shell switches to) and "MainTab" (the tab screen, made the root where it is wanted).
void OLRegisterMainScenes();
