/*
 * Binds two scene identifiers of the "FYMain" storyboard to factories, each of which builds a new
 * controller per call.
 */
#include "MainScenes.h"

#include "Common/BaseViewController.h"
#include "FYMainViewController.h"
#include "MainViewController.h"

void OLRegisterMainScenes()
{
    UIStoryboard::registerScene("FYMain", "FYMainNavigation", [] { return new SideNavigationController(new FYMainViewController); });
    UIStoryboard::registerScene("FYMain", "MainTab", [] { return new MainViewController; });
}
