/*
 * Registers a factory for each contest scene under its storyboard and identifier; it has to run
 * before the scenes are looked up, and each factory returns a new controller.
 */
#include "ContestScenes.h"

#include "BabyShowVC.h"
#include "ChildrenPresentationVC.h"
#include "HotMomTabVController.h"

void OLRegisterContestScenes()
{
    UIStoryboard::registerScene("ChildrenPresentation", "BabyActivityHome", [] { return new ChildrenPresentationVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "BabyShowVC", [] { return new BabyShowVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "PhotoListVC", [] { return new PhotoListVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "BabyShowFilterVC", [] { return new BabyShowFilterVC; });
    UIStoryboard::registerScene("HotMomShow", "HotMomTab", [] { return new HotMomTabVController; });
}
