#pragma once
// The drift-bottle screens of the storyboard "DriftBottle".
void OLRegisterDriftBottleScenes();
