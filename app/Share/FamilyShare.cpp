/*
 * Makes the family feed page from the share storyboard, falling back to a directly constructed
 * controller when the storyboard or a page of the right type is missing, so callers need no null
 * check.
 */
#include "Share/FamilyShare.h"

#include "OrvaleFaceAppDelegate.h"

FamilyShareViewController* makeFamilyShare()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->shareStory() : UIStoryboard::storyboardWithName(QStringLiteral("Share"));
    auto* page = qobject_cast<FamilyShareViewController*>(
        story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("familyshare")) : nullptr);
    return page ? page : new FamilyShareViewController;
}
