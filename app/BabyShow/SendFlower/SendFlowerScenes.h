#pragma once
// The contest flowers' scenes: "SenfFlower" of "ChildrenPresentation", "FlowerRecevieVC" and "SendFlowersVC" of
// "HotMomShow".
void OLRegisterSendFlowerScenes();
