#include "Share/ShareScenes.h"

#include "Share/AnonymFilterShareViewController.h"
#include "Share/AnonymShareViewController.h"
#include "Share/FamilyShareViewController.h"
#include "uikit/UIKit.h"

void OLRegisterShareScenes()
{
    // The family feed; the navigation hands a family share to open on its own page as the property "share".
    UIStoryboard::registerScene("Share", "familyshare", [] { return new FamilyShareViewController; });
    // The anonymous feed; the navigation hands a share for its own page as "share", a user for the own list as
    // "shareUserID".
    UIStoryboard::registerScene("Share", "anonymshare", [] { return new AnonymShareViewController; });
    // The anonymous feed's three pages under their segmented bar: the share container's anonymous page.
    UIStoryboard::registerScene("Share", "anonymFilterShareList", [] { return new AnonymFilterShareViewController; });
}
