#include "Share/ShareScenes.h"

#include "Share/FamilyShareViewController.h"
#include "uikit/UIKit.h"

void OLRegisterShareScenes()
{
    // The family feed; the navigation hands a family share to open on its own page as the property "share".
    UIStoryboard::registerScene("Share", "familyshare", [] { return new FamilyShareViewController; });
}
