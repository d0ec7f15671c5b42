/*
 * Ties each of three view controllers to a storyboard scene name, so a later lookup by storyboard
 * and identifier can build the page.
 */
#include "DriftBottleScenes.h"

#include "BottleTextViewController.h"
#include "BottleViewController.h"
#include "MybottleViewController.h"

void OLRegisterDriftBottleScenes()
{
    UIStoryboard::registerScene("DriftBottle", "BottleView", [] { return new BottleViewController; });
    UIStoryboard::registerScene("DriftBottle", "BottleTextView", [] { return new BottleTextViewController; });
    UIStoryboard::registerScene("DriftBottle", "Mybottle", [] { return new MybottleViewController; });
}
