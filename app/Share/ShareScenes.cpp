#include "Share/ShareScenes.h"

#include "Share/AnonymFilterShareViewController.h"
#include "Share/AnonymShareViewController.h"
#include "Share/FamilyShareViewController.h"
#include "Share/MessageBoxViewController.h"
#include "Share/RealtimeCommentViewController.h"
#include "Share/SelectFilterAllVC.h"
#include "Share/ShareAliasPopViewController.h"
#include "Share/SelectFilterOrderVC.h"
#include "Share/ShareFoundViewController.h"
#include "Share/ShareListViewController.h"
#include "Share/SharePlayViewController.h"
#include "Share/ShareTextViewController.h"
#include "Share/ShareViewController.h"
#include "uikit/UIKit.h"

void OLRegisterShareScenes()
{
    // The family feed; the navigation hands a family share to open on its own page as the property "share".
    UIStoryboard::registerScene("Share", "familyshare", [] { return new FamilyShareViewController; });
    // The share container: the home screen's share page.
    UIStoryboard::registerScene("Share", "shareList", [] { return new ShareViewController; });
    // The message box: the container's message page.
    UIStoryboard::registerScene("MessageBox", "MessageBoxList", [] { return new MessageBoxViewController; });
    // The found page: the container's right page.
    UIStoryboard::registerScene("Share", "ShareFound", [] { return new ShareFoundViewController; });
    // The new comments on the user's shares in one feed.
    UIStoryboard::registerScene("Share", "RealtimeCommentView", [] { return new RealtimeCommentViewController; });
    // The anonymous feed's filter panels.
    UIStoryboard::registerScene("SelectFilter", "SelectFilterAllVC", [] { return new SelectFilterAllVC; });
    UIStoryboard::registerScene("SelectFilter", "SelectFilterOrderVC", [] { return new SelectFilterOrderVC; });
    // The anonymous feed; the navigation hands a share for its own page as "share", a user for the own list as
    // "shareUserID".
    UIStoryboard::registerScene("Share", "anonymshare", [] { return new AnonymShareViewController; });
    // The anonymous feed's three pages under their segmented bar: the share container's anonymous page.
    UIStoryboard::registerScene("Share", "anonymFilterShareList", [] { return new AnonymFilterShareViewController; });
    // The share composer; an opener passes its settings with updateParams, a forward the share as "share".
    UIStoryboard::registerScene("Share", "ShareTextView", [] { return new ShareTextViewController; });
    // The alias popup, opened over its caller by the application delegate.
    UIStoryboard::registerScene("Share", "aliasPop", [] { return new ShareAliasPopViewController; });
    // A share's first picture on black; a video share's play button there opens its movie.
    UIStoryboard::registerScene("Share", "SharePlayView", [] { return new SharePlayViewController; });
    // The older share list. Nothing of the application opens it (the share container keeps "shareList"); an owner
    // sets its delegate and hands it the shares.
    UIStoryboard::registerScene("Share", "shareListOld", [] { return new ShareListViewController; });
}
