/*
 * Registers a factory for each flower screen under its storyboard and scene names; this has to run
 * before a storyboard is asked for them.
 */
#include "SendFlowerScenes.h"

#include "FlowerRecevieVC.h"
#include "SendFlowerViewController.h"
#include "SendFlowersVC.h"

void OLRegisterSendFlowerScenes()
{
    UIStoryboard::registerScene("ChildrenPresentation", "SenfFlower", [] { return new SendFlowerViewController; });
    UIStoryboard::registerScene("HotMomShow", "FlowerRecevieVC", [] { return new FlowerRecevieVC; });
    UIStoryboard::registerScene("HotMomShow", "SendFlowersVC", [] { return new SendFlowersVC; });
}
