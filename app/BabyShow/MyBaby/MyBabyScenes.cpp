/*
 * Ties scene names on three storyboards to functions that create the screens, so that they can be
 * instantiated by board and name. It has to run before the first such look-up.
 */
#include "MyBabyScenes.h"

#include "BabyShowActivityInviteViewController.h"
#include "HotMyFavoriteVC.h"
#include "MyBabyVC.h"

void OLRegisterMyBabyScenes()
{
    UIStoryboard::registerScene("ChildrenPresentation", "MyBabyVC", [] { return new MyBabyVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "MyHotMomVC", [] { return new MyHotMomVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "babyActivityInvite", [] { return new BabyShowActivityInviteViewController; });
    UIStoryboard::registerScene("ChildrenPresentation", "babyActivityTactic", [] { return new BabyShowActivityTacticViewController; });
    UIStoryboard::registerScene("BabyActivity", "babyActivity", [] { return new BabayShowActivityViewController; });
    // The same controller is registered under two boards because a scene is looked up within its
    // board.
    UIStoryboard::registerScene("BabyActivity", "babyActivityTactic", [] { return new BabyShowActivityTacticViewController; });
    UIStoryboard::registerScene("HotMomShow", "HotMyFavoriteVC", [] { return new HotMyFavoriteVC; });
}
