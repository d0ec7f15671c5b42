#pragma once
// The older timeline's screens of the storyboard "Dynamic".
void OLRegisterDynamicScenes();
