#include "MyBabyScenes.h"

#include "MyBabyVC.h"

void OLRegisterMyBabyScenes()
{
    UIStoryboard::registerScene("ChildrenPresentation", "MyBabyVC", [] { return new MyBabyVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "MyHotMomVC", [] { return new MyHotMomVC; });
}
