/*
 * Creates the anonymous feed's screens from their storyboard scenes, or constructs the class
 * directly when the scene gives none.
 */
#include "Share/AnonymShare.h"

#include "OrvaleFaceAppDelegate.h"

namespace {

// Null when there is no storyboard or the scene's screen is not a Screen; both makers below then
// fall back.
template <class Screen>
Screen* instantiate(const char* scene)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->shareStory() : UIStoryboard::storyboardWithName(QStringLiteral("Share"));
    return qobject_cast<Screen*>(story ? story->instantiateViewControllerWithIdentifier(QString::fromLatin1(scene)) : nullptr);
}

} // namespace

AnonymShareViewController* makeAnonymShare(int channel)
{
    auto* page = instantiate<AnonymShareViewController>("anonymshare");
    if (!page)
        page = new AnonymShareViewController;
    page->para().setChannel(channel);
    return page;
}

AnonymFilterShareViewController* makeAnonymFilterShare()
{
    auto* pages = instantiate<AnonymFilterShareViewController>("anonymFilterShareList");
    return pages ? pages : new AnonymFilterShareViewController;
}
