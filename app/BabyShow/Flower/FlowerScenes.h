#pragma once
// The flowers history's scene: "FlowerView" of "Setting".
void OLRegisterFlowerScenes();
