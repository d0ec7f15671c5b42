/*
 * Registers a factory that makes a new flowers controller per call.
 */
#include "FlowerScenes.h"

#include "FlowerViewController.h"

void OLRegisterFlowerScenes()
{
    UIStoryboard::registerScene("Setting", "FlowerView", [] { return new FlowerViewController; });
}
